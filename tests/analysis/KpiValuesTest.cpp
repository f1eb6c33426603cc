// KPI collection: the windows RRN 35 reports open, the items they and the
// VLR reports add, and the day file the one-minute tick writes.

#include "analysis/KpiValues.h"

#include "core/Settings.h"
#include "core/ThreadStringList.h"
#include "platform/ErrorLog.h"

#include "tests/StoreTestHelpers.h"
#include "tests/TestFiles.h"
#include "tests/analysis/ReportTextBuilder.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <string>
#include <vector>

namespace kestova {
namespace {

using Lines = std::vector<std::string>;
using test::Place;

// A counter line: code in columns 9-12, a label after it, the count in
// columns 100-109.
std::string CounterLine(int code, const std::string& count, const std::string& label = "COUNTER")
{
    Lines line{""};
    char digits[8];
    std::snprintf(digits, sizeof digits, "%4d", code);
    Place(line, 0, 9, std::string(digits) + " " + label);
    std::string value = count;
    value.insert(0, value.size() < 10 ? 10 - value.size() : 0, ' ');
    Place(line, 0, 100, value);
    return line[0];
}

struct Counter {
    int Code;
    std::string Count;
};

// An RRN 35 report: the period line at list line 12 (OUTPERD with period
// hh/mm cuts given), the counter lines from report line 17 (the first one
// marks the behaviour index when marked), and three closing lines.
Lines Rrn35(const std::vector<Counter>& counters, const std::string& periodA = "15", const std::string& periodB = "00",
            bool marked = true)
{
    Lines lines(17, "  TEXT");
    lines[0] = test::HeaderLine("NORTH", "2024-01-05", "14:17:00");
    Place(lines, 12, 8, "OUTPERD");
    Place(lines, 12, 27, periodA);
    Place(lines, 12, 35, periodB);
    if (marked)
        lines.push_back(CounterLine(883, "0", "CS MORTR MSC"));
    for (const Counter& c : counters)
        lines.push_back(CounterLine(c.Code, c.Count));
    for (int i = 0; i < 3; ++i)
        lines.push_back("  END");
    return lines;
}

// n counted lines: one attempt counter, one index counter, the rest of
// code 3626 (counted only); the 883 mark line counts too.
std::vector<Counter> CountedLines(int n, const std::string& attempts, const std::string& index)
{
    std::vector<Counter> c = {{645, attempts}, {1170, index}};
    while (static_cast<int>(c.size()) + 1 < n)
        c.push_back({3626, "1"});
    return c;
}

class KpiValuesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        names_[0] = "";
        names_[7] = "NORTH";
        names_[64] = "A NAME LONGER THAN SIXTEEN";
        ErrorText().Take();
    }

    // The handler over a report of exchange ex stored at date and time.
    std::optional<BehaviorIndex> Behavior(const Lines& lines, const std::string& time = "141700", int ex = 7,
                                          const std::string& date = "20240105")
    {
        T_ReportIndex_rec rec = Record(lines, time, ex, date);
        TThreadStringList list;
        list.AddLines(lines);
        return kpi_.GetBehaviorValues(HandledReport{rec, list, false});
    }
    void Vlr(const Lines& lines, int ex = 7)
    {
        T_ReportIndex_rec rec = Record(lines, "142000", ex, "20240105");
        TThreadStringList list;
        list.AddLines(lines);
        kpi_.GetVlrOccupancy(HandledReport{rec, list, false});
    }
    static T_ReportIndex_rec Record(const Lines& lines, const std::string& time, int ex, const std::string& date)
    {
        T_ReportIndex_rec rec;
        rec.SetTime(time);
        rec.SetDate(date);
        rec.Exchange = static_cast<uint8_t>(ex);
        rec.Rrn = 35;
        rec.Lines = static_cast<int16_t>(lines.size());
        return rec;
    }
    T_KpiTimer& Slot(int ex = 7) { return timers_[static_cast<std::size_t>(ex)]; }
    std::string KpiFile(const std::string& date = "20240105")
    {
        return test::ReadBytes(dataDir_ + "BHI/Kpi_" + date + ".TXT");
    }

    QTemporaryDir dir_;
    std::string dataDir_ = dir_.path().toStdString() + "/";
    ViewerSettings settings_;
    ExchangeNameList names_{};
    std::array<T_KpiTimer, ExchangeCount> timers_{};
    std::array<T_ExchValue_rec, ExchangeCount> vlr_{};
    KpiValues kpi_{KpiParts{dataDir_, settings_, names_, timers_, vlr_}};
};

TEST_F(KpiValuesTest, WindowsOpenInTheFirstEightMinutesOfAQuarter)
{
    const struct {
        const char* time;
        const char* prefix;  // nullptr: no window
    } cases[] = {
        {"140000", "20240105:1400;"}, {"140759", "20240105:1400;"}, {"140800", nullptr},
        {"141500", "20240105:1415;"}, {"142259", "20240105:1415;"}, {"142300", nullptr},
        {"143700", "20240105:1430;"}, {"144400", nullptr},          {"145200", "20240105:1445;"},
        {"145300", nullptr},          {"235959", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        Slot() = {};
        Behavior(Rrn35({}), c.time);
        EXPECT_EQ(Slot().Active, c.prefix ? 1 : 0);
        EXPECT_EQ(Slot().Countdown, c.prefix ? 11 : 0);
        EXPECT_EQ(Slot().Text.substr(0, 14), c.prefix ? c.prefix : "");
    }

    // An open window is not restarted by the next report.
    Slot() = {};
    Behavior(Rrn35({}), "140100");
    Slot().Countdown = 4;
    Behavior(Rrn35({}), "141600");
    EXPECT_EQ(Slot().Countdown, 4);
    EXPECT_EQ(Slot().Text.substr(0, 14), "20240105:1400;");

    // 13 lines or fewer: nothing at all.
    Slot() = {};
    Behavior(Lines(13, "  TEXT"), "140100");
    EXPECT_EQ(Slot().Active, 0);
}

TEST_F(KpiValuesTest, CountersComeOnlyFromPeriodReportsIntoAnOpenWindow)
{
    const std::vector<Counter> counters = {{645, "111"}, {3759, "222"}, {759, "333"}, {1234, "444"}};
    const std::string items = "C645=       111;C3759=       222;C759=       333;";
    const struct {
        const char* what;
        std::string a, b;
        bool open;
        std::string expected;
    } cases[] = {
        {"a period in the hour columns", "15", "00", true, items},
        {"a period in the minute columns", "00", "30", true, items},
        {"no period", "00", "00", true, ""},
        {"window closed", "15", "00", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Slot() = {};
        // Unmarked: no behaviour index, so only the counter items show.
        Behavior(Rrn35(counters, c.a, c.b, false), c.open ? "141700" : "141000");
        EXPECT_EQ(Slot().Text, (c.open ? "20240105:1415;" : "") + c.expected);
    }

    // Counters are read down to the third line from the end, not further.
    Slot() = {};
    Lines tail = Rrn35(counters, "15", "00", false);
    tail[tail.size() - 2] = CounterLine(902, "555");
    // So is a line that ends before column 109.
    tail.insert(tail.begin() + 17, CounterLine(903, "666").substr(0, 108));
    Behavior(tail);
    EXPECT_EQ(Slot().Text, "20240105:1415;" + items);

    // "OUTPERD" on list line 15 still marks a period; below it, nothing.
    Slot() = {};
    Lines last = Rrn35(counters, "00", "00", false);
    Place(last, 15, 8, "OUTPERD");
    Place(last, 15, 27, "15");
    Behavior(last);
    EXPECT_EQ(Slot().Text, "20240105:1415;" + items);
    Slot() = {};
    Lines late = Rrn35(counters, "00", "00", false);
    Place(late, 16, 8, "OUTPERD     15");
    Place(late, 16, 27, "15");
    Behavior(late);
    EXPECT_EQ(Slot().Text, "20240105:1415;");
}

TEST_F(KpiValuesTest, BehaviourIndexFromFortyCountedLinesInSixtyFourBits)
{
    const struct {
        const char* what;
        int lines;
        std::string attempts, index;
        bool limited;
        std::optional<std::string> catt, bhi;
    } cases[] = {
        {"39 lines", 39, "200", "50", true, std::nullopt, std::nullopt},
        {"40 lines", 40, "200", "50", true, "       200", "        25"},
        {"no attempts: the index itself", 40, "0", "250", false, "         0", "       250"},
        {"no attempts, limited", 40, "0", "250", true, "         0", "       100"},
        {"ten-digit counters", 40, "9000000000", "4500000000", true, "9000000000", "        50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        settings_.BehaviorValLimited = c.limited;
        Slot() = {};
        const auto index = Behavior(Rrn35(CountedLines(c.lines, c.attempts, c.index)));
        ASSERT_EQ(index.has_value(), c.catt.has_value());
        const std::string prefix = "20240105:1415;";
        const std::string counter = "C645=" + std::string(10 - c.attempts.size(), ' ') + c.attempts + ";";
        if (!c.catt) {
            EXPECT_EQ(Slot().Text, prefix + counter);
            continue;
        }
        EXPECT_EQ(Slot().Text, prefix + counter + "CATT=" + *c.catt + ";BHI=" + *c.bhi + ";");
        EXPECT_EQ(index->Total, std::stoll(c.attempts));
        EXPECT_EQ(index->Bhi, std::stoll(*c.bhi));
    }

    // A report without a period still gives the index for the behaviour
    // line, but adds nothing to the text, open window or not.
    Slot() = {};
    settings_.BehaviorValLimited = true;
    const auto index = Behavior(Rrn35(CountedLines(40, "400", "100"), "00", "00"), "141000");
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(index->Bhi, 25);
    EXPECT_EQ(Slot().Text, "");
}

// Sums of ten-digit counters pass ten digits; the line's columns stay ten
// wide and a large sum never reads as a small one.
TEST_F(KpiValuesTest, SumsWiderThanTheirColumnShowTheWidestValue)
{
    settings_.BehaviorValLimited = false;
    std::vector<Counter> counters = CountedLines(40, "9000000000", "0");
    counters.push_back({205, "9000000000"});
    counters.push_back({1011, "9999999999"});
    counters.push_back({1015, "9999999999"});
    Behavior(Rrn35(counters));
    const std::string& text = Slot().Text;
    const std::size_t at = text.find(";CATT=");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.substr(at), ";CATT=9999999999;BHI=       111;");

    // No attempts: the index itself, twenty billion, is the BHI.
    Slot() = {};
    counters = CountedLines(40, "0", "9999999999");
    counters.push_back({1011, "9999999999"});
    const auto index = Behavior(Rrn35(counters));
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(index->Bhi, 19999999998);
    EXPECT_NE(Slot().Text.find(";CATT=         0;BHI=9999999999;"), std::string::npos) << Slot().Text;
}

TEST_F(KpiValuesTest, VlrOccupancyIsKeptAndAddedToAnOpenWindow)
{
    // The occupancy report: the stamp line and the count under it.
    const auto report = [](bool shifted) {
        Lines lines(16, "  TEXT");
        const int at = shifted ? 12 : 11;
        Place(lines, at, 29, "2024-01-05");
        Place(lines, at, 41, "14:15");
        Place(lines, 12, 8, "TOTAL NUMBER SUB");
        if (shifted)
            Place(lines, 13, 8, "TOTAL NUMBER SUB");
        Place(lines, at + 1, 32, "  12345");
        return lines;
    };
    for (const bool shifted : {false, true}) {
        SCOPED_TRACE(shifted ? "marked on lines 12 and 13" : "marked on line 12");
        Slot() = {1, 5, "20240105:1415;"};
        vlr_[7] = {};
        Vlr(report(shifted));
        EXPECT_EQ(vlr_[7].Time, "1415");
        EXPECT_EQ(vlr_[7].Stamp, "20240105");
        EXPECT_EQ(vlr_[7].Value, "  12345");
        EXPECT_EQ(Slot().Text, "20240105:1415;VLROCC=     12345;");
    }

    // A count cut short by the line's end is kept, but gives no item.
    Slot() = {1, 5, "20240105:1415;"};
    Lines cut = report(false);
    cut[12].resize(36);
    Vlr(cut);
    EXPECT_EQ(vlr_[7].Value, "  123");
    EXPECT_EQ(Slot().Text, "20240105:1415;");

    // No window: the occupancy is kept, no item; 14 lines: nothing.
    Slot() = {};
    Vlr(report(false));
    EXPECT_EQ(Slot().Text, "");
    vlr_[7] = {};
    Lines shortReport = report(false);
    shortReport.resize(14);
    Vlr(shortReport);
    EXPECT_EQ(vlr_[7].Value, "");
}

TEST(KpiLine, ValuesAreFoundAsWholeItemsInFileOrder)
{
    // "C3759" stands before "C759": each column gets its own counter.
    const std::string text = "20240105:1415;C3759=        37;C759=         7;CATT=       100;VLROCC=     12345;";
    std::string line;
    AppendKpiValue(line, text, "C759");
    AppendKpiValue(line, text, "C59");
    EXPECT_EQ(line, "         7;9999999999;");

    line.clear();
    AppendKpiValue(line, "20240105:1415;C3759=        37;", "C759");
    EXPECT_EQ(line, "9999999999;");

    const std::string m = "9999999999;";
    EXPECT_EQ(KpiRecordLine("NORTH", text), "NORTH           ;20240105:1415;       100;" + m + "     12345;" + m + m +
                                                m + m + m + m + m + "        37;         7;" + m + m + "\r\n");
    EXPECT_EQ(KpiRecordLine("A NAME LONGER THAN SIXTEEN", "20240105:1415;").substr(0, 31),
              "A NAME LONGER TH;20240105:1415;");
}

TEST(KpiLine, OnlyAWholeWindowPrefixMakesALine)
{
    EXPECT_TRUE(HasKpiPrefix("20240105:1415;"));
    EXPECT_TRUE(HasKpiPrefix("20240229:2345;CATT=         1;"));
    for (const char* text : {"", "CATT=         1;", "20240105:1415", "20241305:1415;", "20230229:1400;",
                             "2024010A:1400;", "20240105 1400;", "20240105:2400;", "20240105:1410;"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(HasKpiPrefix(text));
    }
}

TEST_F(KpiValuesTest, TheEleventhTickWritesTheDayFileByteForByte)
{
    Behavior(Rrn35({{645, "9000000000"}, {3759, "37"}, {759, "7"}}), "141700", 7);
    Behavior(Rrn35({}), "140200", 64);
    Behavior(Rrn35({}), "140500", 0);
    for (int tick = 1; tick <= 10; ++tick)
        kpi_.MinuteTick();
    EXPECT_FALSE(test::PathExists(dataDir_ + "BHI/Kpi_20240105.TXT"));
    EXPECT_EQ(Slot(7).Countdown, 1);

    kpi_.MinuteTick();
    const std::string m = "9999999999;";
    const std::string header =
        "  Exchange Name ;   DateTime  ;  CallAtt ;   BHI    ;   VLROCC ;   C645   ;   C2016  ;   C3490  ;   C902   "
        ";   C903   ;   C3632  ;   C3633  ;   C3759  ;   C759   ;   C625   ;   C626   ;\r\n";
    const std::string empty = m + m + m + m + m + m + m + m + m + m + m + m + m + m + "\r\n";
    // Exchanges in order: 0, 7, 64.
    EXPECT_EQ(KpiFile(), header + "                ;20240105:1400;" + empty + "NORTH           ;20240105:1415;" + m +
                             m + m + "9000000000;" + m + m + m + m + m + m + "        37;         7;" + m + m +
                             "\r\n" + "A NAME LONGER TH;20240105:1400;" + empty);
    for (const int ex : {0, 7, 64}) {
        EXPECT_EQ(Slot(ex).Active, 0);
        EXPECT_EQ(Slot(ex).Text, "");
    }

    // The next window of the day appends its line without a header.
    const std::string before = KpiFile();
    Behavior(Rrn35({}), "143000", 7);
    for (int tick = 1; tick <= 11; ++tick)
        kpi_.MinuteTick();
    EXPECT_EQ(KpiFile(), before + "NORTH           ;20240105:1430;" + empty);
}

// A crash between making the day file and writing into it leaves it empty;
// its first line must still be the header the outside programs expect.
TEST_F(KpiValuesTest, ADayFileLeftEmptyGetsItsHeaderFirst)
{
    std::filesystem::create_directories(dataDir_ + "BHI");
    test::WriteBytes(dataDir_ + "BHI/Kpi_20240105.TXT", "");
    Behavior(Rrn35({}), "143000", 7);
    for (int tick = 1; tick <= 11; ++tick)
        kpi_.MinuteTick();
    const std::string m = "9999999999;";
    EXPECT_EQ(KpiFile(), KpiFileHeader + "NORTH           ;20240105:1430;" + m + m + m + m + m + m + m + m + m + m +
                             m + m + m + m + "\r\n");
}

TEST_F(KpiValuesTest, AWindowWithoutItsPrefixWritesNothing)
{
    for (const char* text : {"", "CATT=         1;BHI=        50;"}) {
        SCOPED_TRACE(text);
        Slot() = {1, 1, text};
        kpi_.MinuteTick();
        EXPECT_EQ(Slot().Active, 0);
        EXPECT_EQ(Slot().Text, "");
    }
    EXPECT_FALSE(test::PathExists(dataDir_ + "BHI/Kpi_.TXT"));
    EXPECT_FALSE(test::PathExists(dataDir_ + "BHI/Kpi_CATT=   .TXT"));
}

} // namespace
} // namespace kestova
