#include "analysis/BehaviorLines.h"
#include "analysis/BehaviorReload.h"
#include "analysis/KpiValues.h"

#include "core/Settings.h"
#include "core/Tables.h"
#include "core/ThreadStringList.h"
#include "core/store/DayStore.h"
#include "core/store/StoreFormat.h"
#include "platform/Clock.h"
#include "platform/ErrorLog.h"
#include "platform/SoundOutput.h"

#include "tests/FileSizeLimit.h"
#include "tests/GroupAccounts.h"
#include "tests/TestFiles.h"
#include "tests/UnreadPipe.h"
#include "tests/analysis/BehaviorReports.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace kestova {
namespace {

using Lines = std::vector<std::string>;
using test::ReadBytes;
using test::Rrn35;
using test::Rrn35Report;

// A report with only the SSF lines: 1000 seized, 400 failed (60 %).
Lines SsfReport(const std::string& time)
{
    Rrn35 ssf;
    ssf.Behavior = false;
    ssf.Time = time;
    ssf.A732 = 1000;
    ssf.A734 = 400;
    return Rrn35Report(ssf);
}

LineAt Over(const Lines& lines)
{
    static const std::string none;
    return [&lines](int n) -> const std::string& {
        return n >= 0 && static_cast<std::size_t>(n) < lines.size() ? lines[static_cast<std::size_t>(n)] : none;
    };
}

class BehaviorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        names_[1] = "NORTH";
        names_[2] = "SOUTH";
        settings_.BehaviorBringToFront = false;
        windowOpen_ = true;
        ErrorText().Take();
    }

    BehaviorParts Parts()
    {
        return {dataDir_, settings_, names_, tables_, sounds_, behaviorBox_, beepCycle_, vlr_,
                [this] { return windowOpen_; }};
    }

    void Feed(const Lines& lines, uint8_t exchange = 1)
    {
        T_ReportIndex_rec rec;
        rec.Rrn = 35;
        rec.Exchange = exchange;
        rec.Lines = static_cast<int16_t>(lines.size());
        TThreadStringList list;
        list.AddLines(lines);
        // The KPI step first, as the subsystem runs them.
        const HandledReport report{rec, list, false};
        indicator_.GetBehaviorValues(report, kpi_.GetBehaviorValues(report));
    }

    QTemporaryDir tmp_;
    std::string dataDir_ = tmp_.path().toStdString() + "/";
    ViewerSettings settings_;
    ExchangeNameList names_{};
    ClassificationTables tables_;
    NullSoundOutput sounds_;
    std::vector<std::string> behaviorBox_;
    int beepCycle_ = 0;
    bool windowOpen_ = false;
    std::array<T_ExchValue_rec, ExchangeCount> vlr_{};
    std::array<T_KpiTimer, ExchangeCount> kpiTimers_{};
    KpiValues kpi_{KpiParts{dataDir_, settings_, names_, kpiTimers_, vlr_}};
    BehaviorIndicator indicator_{Parts()};
};

// --- Values ----------------------------------------------------------------

TEST(BehaviorValues, SsfFormulaAndBhiRule)
{
    struct Case {
        std::optional<int64_t> a732, a734, expected;
    };
    const Case cases[] = {
        {1000, 100, 90},      // (1000 - 100) x 100 div 1000
        {std::nullopt, 5, 100},  // no 732 line: difference and divisor 1
        {100, 300, 1},        // more failed than seized: at least 1, div 100 -> 1
        {std::nullopt, std::nullopt, std::nullopt},  // no 734 line: no SSF
        {9999999999, 1, 99},  // ten digits stay whole
    };
    for (const Case& c : cases) {
        Rrn35 spec;
        spec.Behavior = false;
        spec.A732 = c.a732;
        spec.A734 = c.a734;
        const Lines lines = Rrn35Report(spec);
        EXPECT_EQ(SsfPercent(Over(lines), 16, static_cast<int>(lines.size()) - 1), c.expected);
    }

    BehaviorCounters c;
    c.Index = 250;
    EXPECT_EQ(c.Bhi(false), 250);  // total 0: the index itself
    EXPECT_EQ(c.Bhi(true), 100);
    c.Total = 1000;
    EXPECT_EQ(c.Bhi(false), 25);
}

TEST(BehaviorValues, FortyCountedLinesAreNeededAndCountsAreSixtyFourBit)
{
    for (const int counted : {39, 40}) {
        Rrn35 spec;
        spec.Counted = counted;
        spec.Attempts = 9999999999;
        spec.Index = 8000000000;
        const Lines lines = Rrn35Report(spec);
        const BehaviorCounters c = CountBehaviorCounters(Over(lines), 17, static_cast<int>(lines.size()) - 1);
        EXPECT_EQ(c.CountedLines, counted);
        EXPECT_EQ(c.Enough(), counted == 40);
        EXPECT_EQ(c.Total, 9999999999);
        EXPECT_EQ(c.Bhi(false), 80);
    }
}

TEST(BehaviorValues, LineFileLineAndOverviewRowAreByteExact)
{
    const std::string header = Rrn35Report({}).front();
    const std::string start = BehaviorLineStart(header, header, 1000, 79);
    T_ExchValue_rec vlr{"1415", "20240105", " 123456"};
    const std::string line = start + SsfPart(" 60") + OccupancyPart(vlr);
    //                  1234567890123456789012345678901234567890123456789012345678901234567890123456789012
    EXPECT_EQ(line, "2024-01-05  14:31:40 NORTH                 1000  79% 60%  123456 14:15 2024-01-05");
    // Positions 22-40 take the name and the first blank of the attempts;
    // 57-64 the occupancy's leading blank and its seven characters.
    EXPECT_EQ(BehaviorFileLine(line), "2024-01-05 ; 14:31:40 ; NORTH               ;   1000 ;  79% ;   123456 ; 14:15 ; "
                                      "2024-01-05");
    EXPECT_EQ(BehaviorDayFileName(line), "20240105.TXT");
    EXPECT_EQ(OccupancyPart({}), "");
    for (const char* bad : {"2024-02-30", "2024-1-05 ", "abcd-ef-gh"})
        EXPECT_EQ(BehaviorDayFileName(std::string(bad) + line.substr(10)), "") << bad;

    // 300,000 x 10000 needs more than 32 bits; a counter above the total
    // keeps the last four digits of its hundredths.
    BehaviorCounters c;
    c.Total = 300000;
    c.Counts[0] = 300000;  // C883: 100.00 %
    c.Counts[1] = 450000;  // C1170: 15000 hundredths -> "50.00"
    const std::string row = OverviewRow(line, c);
    EXPECT_EQ(row.substr(0, 62), "2024-01-05 ; 14:31:40 ; NORTH               ;   1000 ;  79% ; ");
    EXPECT_EQ(row.substr(62, 36), "  300000 ;00.00% ;  450000 ;50.00% ;");
    EXPECT_EQ(row.substr(row.size() - 18), "       0 ;00.00% ;");
    // A ten-digit counter shows the widest count of its column, not its
    // last eight digits.
    c.Counts[2] = 1234567890;  // C1011
    EXPECT_EQ(OverviewRow(line, c).substr(98, 18), "99999999 ;22.63% ;");
    EXPECT_TRUE(OverviewHeader().starts_with(" Date      ; Time     ;  Exchange Name      ;  Total ;   %  ;     C883 ;"));
    EXPECT_TRUE(OverviewHeader().ends_with("   C3673 ;    %  ;   C3671 ;    %  ;"));
}

TEST(BehaviorValues, ColourRule)
{
    const std::string base = std::string(48, ' ');
    struct Case {
        const char* bhiSsf;  // positions 49-55
        int threshold;
        bool red;
    };
    const Case cases[] = {
        {" 79%   ", 80, true},  {" 80%   ", 80, false}, {" 85% 60", 80, true},
        {" 85% 80", 80, false}, {"  9%   ", 10, true},  {"abc%   ", 10, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BehaviorLineRed(base + c.bhiSsf + "%", c.threshold), c.red) << c.bhiSsf;
}

// --- Live feed ---------------------------------------------------------------

TEST_F(BehaviorTest, SsfFirstThenBehaviourGivesOneLineWithTheSsf)
{
    Feed(SsfReport("14:30:05"));
    EXPECT_EQ(indicator_.QuarterHourValue(1).Value, " 60");
    EXPECT_TRUE(behaviorBox_.empty());

    Rrn35 beh;
    beh.Time = "14:31:40";
    vlr_[1] = {"1415", "20240105", "  12345"};
    Feed(Rrn35Report(beh));
    ASSERT_EQ(behaviorBox_.size(), 1u);
    EXPECT_EQ(behaviorBox_[0], "2024-01-05  14:31:40 NORTH                 1000  80% 60%   12345 14:15 2024-01-05");
    EXPECT_EQ(indicator_.QuarterHourValue(1).Value, "");
    EXPECT_EQ(ReadBytes(dataDir_ + "BHI/20240105.TXT"),
              "2024-01-05 ; 14:31:40 ; NORTH               ;   1000 ;  80% ;    12345 ; 14:15 ; 2024-01-05\r\n");
}

TEST_F(BehaviorTest, BehaviourFirstWaitsAndTheLaterSsfFillsTheListsNotTheFile)
{
    Feed(Rrn35Report({}));  // 14:31:40
    ASSERT_TRUE(indicator_.BehaviorBox().Count() == 1);
    EXPECT_EQ(behaviorBox_[0].substr(52, 4), "   %");
    EXPECT_EQ(indicator_.QuarterHourValue(1).Value, "???%");
    indicator_.BehaviorBox().SelectLast();
    ASSERT_TRUE(indicator_.Zoom());
    ASSERT_EQ(indicator_.ZoomBox1().Count(), 1);
    const std::string file = ReadBytes(dataDir_ + "BHI/20240105.TXT");

    Feed(SsfReport("14:32:00"));
    EXPECT_EQ(behaviorBox_[0].substr(52, 4), " 60%");
    EXPECT_EQ(indicator_.ZoomBox1().Lines()[0].substr(52, 4), " 60%");
    EXPECT_EQ(indicator_.QuarterHourValue(1).Value, "");
    EXPECT_EQ(ReadBytes(dataDir_ + "BHI/20240105.TXT"), file);  // as first written

    // Another exchange's waiting line is not this one's.
    Rrn35 south;
    south.Name = "SOUTH";
    south.Time = "14:46:00";
    Feed(Rrn35Report(south), 2);
    Feed(SsfReport("14:47:00"), 1);
    EXPECT_EQ(behaviorBox_[1].substr(52, 4), "   %");
    EXPECT_EQ(indicator_.QuarterHourValue(1).Value, " 60");
}

// A report of one quarter hour whose partner never came pairs with no
// line of the same quarter hour on another day, in either order.
TEST_F(BehaviorTest, SsfAndBehaviourLinesPairOnlyOnTheSameDay)
{
    Feed(SsfReport("14:30:05"));  // 2024-01-05, its behaviour report lost
    Rrn35 nextDay;
    nextDay.Date = "2024-01-06";
    Feed(Rrn35Report(nextDay));  // 14:31:40
    ASSERT_EQ(behaviorBox_.size(), 1u);
    EXPECT_EQ(behaviorBox_[0].substr(52, 4), "   %");
    EXPECT_EQ(indicator_.QuarterHourValue(1).Value, "???%");

    // A line that waits takes no SSF of the same quarter hour a day later.
    Rrn35 south;
    south.Name = "SOUTH";
    Feed(Rrn35Report(south), 2);  // 2024-01-05 14:31:40
    Rrn35 ssf;
    ssf.Name = "SOUTH";
    ssf.Behavior = false;
    ssf.Date = "2024-01-06";
    ssf.Time = "14:32:00";
    ssf.A732 = 1000;
    ssf.A734 = 400;
    Feed(Rrn35Report(ssf), 2);
    ASSERT_EQ(behaviorBox_.size(), 2u);
    EXPECT_EQ(behaviorBox_[1].substr(52, 4), "   %");
    EXPECT_EQ(indicator_.QuarterHourValue(2).Value, " 60");
    EXPECT_EQ(indicator_.QuarterHourValue(2).Stamp, "2024-01-06");
}

// Values wider than their columns keep the line's positions and their size:
// a BHI of 1000 is no BHI of 0 drawn red.
TEST_F(BehaviorTest, ValuesWiderThanTheirColumnsShowTheirLimit)
{
    struct Case {
        int64_t attempts, index;
        const char* attemptsBhi;  // positions 40-52
    };
    const Case cases[] = {
        {0, 1000, "       0 999%"},            // total 0: the index itself
        {0, -1000, "       0 -99%"},
        {123456789, 0, "99999999   0%"},
        {-123456789, 0, "-9999999   0%"},
    };
    settings_.BehaviorAlarmValue = 80;
    settings_.BehaviorValLimited = false;
    for (const Case& c : cases) {
        Rrn35 spec;
        spec.Attempts = c.attempts;
        spec.Index = c.index;
        Feed(Rrn35Report(spec));
        const std::string& line = behaviorBox_.back();
        EXPECT_EQ(line.substr(39, 13), c.attemptsBhi) << c.attempts << " " << c.index;
        EXPECT_EQ(line.size(), 56u);
    }
    EXPECT_FALSE(BehaviorLineRed(behaviorBox_[0], 80));

    // An SSF above 100 (a negative count of failed seizures) likewise.
    Feed(Rrn35Report({}));  // waits for its SSF
    Rrn35 ssf;
    ssf.Behavior = false;
    ssf.Time = "14:32:00";
    ssf.A732 = 10;
    ssf.A734 = -1000;
    Feed(Rrn35Report(ssf));
    EXPECT_EQ(behaviorBox_.back().substr(52, 4), "999%");
}

TEST_F(BehaviorTest, InvalidHeaderDateWritesNoDayFile)
{
    Rrn35 spec;
    spec.Date = "2024-13-05";
    Feed(Rrn35Report(spec));
    spec.Date = "../../etc/";
    Feed(Rrn35Report(spec));
    EXPECT_EQ(behaviorBox_.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(dataDir_ + "BHI"));
}

// The folder the KPI lines use, spelt as it is on disk.
TEST_F(BehaviorTest, DayFileGoesIntoAnExistingFolderOfOtherCase)
{
    ASSERT_TRUE(std::filesystem::create_directory(dataDir_ + "bhi"));
    Feed(Rrn35Report({}));
    EXPECT_TRUE(std::filesystem::exists(dataDir_ + "bhi/20240105.TXT"));
    EXPECT_FALSE(std::filesystem::exists(dataDir_ + "BHI"));
}

TEST_F(BehaviorTest, WarningOnlyStrictlyBelowThresholdWaveOrBeeps)
{
    settings_.BehaviorAlarmValue = 80;
    Rrn35 at;
    at.Index = 800;  // BHI 80
    Feed(Rrn35Report(at));
    EXPECT_EQ(beepCycle_, 0);
    EXPECT_TRUE(sounds_.Waves.empty());

    Rrn35 below;
    below.Index = 790;  // BHI 79
    Feed(Rrn35Report(below));
    EXPECT_EQ(beepCycle_, 1);  // no wave of sound 9
    EXPECT_TRUE(sounds_.Waves.empty());

    test::WriteBytes(dataDir_ + "warn.wav", "RIFF");
    tables_.SoundTable[9].WaveFile = "warn.wav";
    Feed(Rrn35Report(below));
    EXPECT_EQ(beepCycle_, 0);
    EXPECT_EQ(sounds_.Waves, std::vector<std::string>{dataDir_ + "warn.wav"});

    settings_.PlaySound = false;
    Feed(Rrn35Report(below));
    EXPECT_EQ(sounds_.Waves.size(), 1u);
    indicator_.StopSound();
    EXPECT_FALSE(sounds_.WavePlaying());
}

TEST_F(BehaviorTest, ListLimitsFollowingAndNoLineWithoutWindow)
{
    for (int i = 0; i < 3001; ++i)
        indicator_.BehaviorBox().Add(std::to_string(i));
    EXPECT_EQ(behaviorBox_.size(), 3000u);
    EXPECT_EQ(behaviorBox_.front(), "1");
    for (int i = 0; i < 501; ++i)
        indicator_.ZoomBox1().Add(std::to_string(i));
    EXPECT_EQ(indicator_.ZoomBox1().Count(), 500);

    // A selection among the last 17 lines follows the newest one.
    indicator_.BehaviorBox().Select(2990);
    Feed(Rrn35Report({}));
    EXPECT_EQ(indicator_.BehaviorBox().Selected(), 2999);
    indicator_.BehaviorBox().Select(100);
    Feed(Rrn35Report({}));
    EXPECT_EQ(indicator_.BehaviorBox().Selected(), 99);  // its line moved up

    windowOpen_ = false;
    const std::string last = behaviorBox_.back();
    Feed(Rrn35Report({}));
    EXPECT_EQ(behaviorBox_.back(), last);
}

TEST_F(BehaviorTest, ExtractBhiDataReplacesTheListFromLineEight)
{
    indicator_.BehaviorBox().Add("kept");
    settings_.BehaviorValues = true;
    Lines report(8, "x");
    indicator_.ExtractBHIData(report);
    EXPECT_EQ(behaviorBox_, std::vector<std::string>{"kept"});

    report.push_back("        " + std::string(100, 'A') + "tail");
    report.push_back("short");
    indicator_.ExtractBHIData(report);
    EXPECT_EQ(behaviorBox_, std::vector<std::string>{std::string(100, 'A')});
    EXPECT_EQ(indicator_.BehaviorBox().Selected(), 0);

    settings_.BehaviorValues = false;
    indicator_.ExtractBHIData(Lines(9, std::string(60, 'B')));
    EXPECT_EQ(behaviorBox_.size(), 1u);
}

// A list loaded from another viewer while zoomed: the zoom shows that list's
// lines of the exchange, as Save writes them.
TEST_F(BehaviorTest, ExtractBhiDataWhileZoomedRefillsTheZoomList)
{
    settings_.BehaviorValues = true;
    const auto line = [](const std::string& time, const std::string& exchange) {
        std::string l = "2026-12-14  " + time + " " + exchange;
        l.resize(60, ' ');
        return l + " 100  90%";
    };
    indicator_.BehaviorBox().Add(line("09:01:00", "NORTH"));
    indicator_.BehaviorBox().Add(line("09:01:00", "SOUTH"));
    indicator_.BehaviorBox().Select(0);
    ASSERT_TRUE(indicator_.Zoom());
    ASSERT_EQ(indicator_.ZoomBox1().Lines(), std::vector<std::string>{line("09:01:00", "NORTH")});

    Lines report(8, "x");
    for (const char* time : {"10:01:00", "10:16:00"}) {
        report.push_back("        " + line(time, "NORTH"));
        report.push_back("        " + line(time, "SOUTH"));
    }
    indicator_.ExtractBHIData(report);
    EXPECT_TRUE(indicator_.Zoomed());
    EXPECT_EQ(indicator_.ZoomBox1().Lines(),
              (std::vector<std::string>{line("10:01:00", "NORTH"), line("10:16:00", "NORTH")}));
    EXPECT_EQ(indicator_.ZoomBox1().Selected(), 1);
}

TEST_F(BehaviorTest, ThresholdSpinStopsAtTenAndHundred)
{
    settings_.BehaviorAlarmValue = 99;
    indicator_.ThresholdUp();
    indicator_.ThresholdUp();
    EXPECT_EQ(settings_.BehaviorAlarmValue, 100);
    settings_.BehaviorAlarmValue = 11;
    indicator_.ThresholdDown();
    indicator_.ThresholdDown();
    EXPECT_EQ(settings_.BehaviorAlarmValue, 10);
}

// --- Reload --------------------------------------------------------------------

class BehaviorReloadTest : public BehaviorTest {
protected:
    BehaviorReloadLinks Links()
    {
        BehaviorReloadLinks links;
        links.ShowReport = [this](const T_ReportIndex_rec& rec) -> const Lines* {
            shown_.push_back(rec.Rrn);
            if (onShow_)
                onShow_();
            view_ = reports_.at(rec.SeqNo);
            return &view_;
        };
        links.CurrentExchange = [this] { return exchange_; };
        links.ReturnOnline = [this] { ++online_; };
        return links;
    }

    // An RRN 35 report of 5 January 2024 at time (hh:mm:ss), or its SSF lines
    // alone, as reports_[seq], with its record in that day's index.
    void StoreRrn35(int seq, const std::string& time, bool ssfOnly = false)
    {
        const std::string dayFolder = DayFolder(dataDir_, "20240105");
        std::filesystem::create_directories(dayFolder);
        Rrn35 r;
        r.Time = time;
        reports_[seq] = ssfOnly ? SsfReport(time) : Rrn35Report(r);
        T_ReportIndex_rec rec;
        rec.Rrn = 35;
        rec.Exchange = 1;
        rec.SeqNo = static_cast<uint16_t>(seq);
        rec.Position = seq;
        rec.Lines = static_cast<int16_t>(reports_[seq].size());
        rec.SetDate("20240105");
        rec.SetTime(time.substr(0, 2) + time.substr(3, 2) + time.substr(6, 2));
        ASSERT_TRUE(InsertIndexRecord(ReportIndexFile(dayFolder, "20240105"), rec).Ok);
    }

    std::map<int, Lines> reports_;
    Lines view_;
    std::vector<int> shown_;
    std::function<void()> onShow_;
    uint8_t exchange_ = 0;
    int online_ = 0;
    bool busy_ = false;
};

TEST_F(BehaviorReloadTest, DateSpinStepsADayAndStopsAtTheDayAfterToday)
{
    ManualClock clock(QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
    SetCurrentClock(&clock);
    BehaviorReload reload(Parts(), indicator_, busy_, Links());
    reload.DateDown();
    EXPECT_EQ(reload.ReloadDate(), "20240229");
    for (int i = 0; i < 3; ++i)
        reload.DateUp();
    EXPECT_EQ(reload.ReloadDate(), "20240302");
    EXPECT_TRUE(reload.CheckDate("00010101"));
    reload.DateDown();
    EXPECT_EQ(reload.ReloadDate(), "00010101");
    SetCurrentClock(nullptr);
}

TEST_F(BehaviorReloadTest, TwinsNeverReadPastTheViewAndTakeTheLastOffset)
{
    BehaviorReload reload(Parts(), indicator_, busy_, Links());
    T_ReportIndex_rec rec;
    rec.Rrn = 6080;
    rec.Exchange = 1;
    rec.Lines = 40;
    for (int offset : {0, 1, 2}) {
        reload.GetVlrOccupancy(rec, test::VlrReport("20240105", "1415", " 765432", offset));
        EXPECT_EQ(reload.BehVlrOccupancy(1).Value, " 765432") << offset;
        EXPECT_EQ(reload.BehVlrOccupancy(1).Time, "1415");
        EXPECT_EQ(reload.BehVlrOccupancy(1).Stamp, "20240105");
    }
    // Short views: nothing read beyond their end, nothing found.
    reload.GetVlrOccupancy(rec, Lines(13, std::string(8, ' ') + "TOTAL NUMBER SUB"));
    rec.Rrn = 35;
    const Lines full = Rrn35Report({});
    reload.GetBehaviorValues(rec, Lines(full.begin(), full.begin() + 20));
    EXPECT_EQ(reload.ReloadBox().Count(), 0);
    EXPECT_EQ(ErrorText().Take(), "");
}

// The zoom lets events run after each line; one that empties the list (the
// exchange selection) ends the zoom instead of leaving it on gone lines.
TEST_F(BehaviorReloadTest, AZoomStopsWhenItsListIsEmptiedMeanwhile)
{
    BehaviorReloadLinks links = Links();
    BehaviorReload* reloadPtr = nullptr;
    int events = 0;
    links.ProcessEvents = [&] {
        if (++events == 2)
            reloadPtr->ExchangeSelectClick();
    };
    BehaviorReload reload(Parts(), indicator_, busy_, links);
    reloadPtr = &reload;
    for (int i = 0; i < 5; ++i)
        reload.ReloadBox().Add("2024-01-05  14:31:40 NORTH                 1000  80%   %  line " + std::to_string(i));
    reload.ReloadBox().Select(0);
    reload.ZoomReload();
    EXPECT_EQ(reload.ReloadBox().Count(), 0);
    EXPECT_EQ(reload.ReloadBox1().Count(), 0);
    EXPECT_EQ(indicator_.ListMode(), kReloadList);
    EXPECT_EQ(reload.Controls().ButtonCaption, "Reload");
}

// A second zoom asked for while one fills its list (a click on "Zoom" or an
// Enter in the list meanwhile) must not fill it a second time behind it.
TEST_F(BehaviorReloadTest, AZoomAskedForWhileOneRunsListsEachLineOnce)
{
    BehaviorReloadLinks links = Links();
    BehaviorReload* reloadPtr = nullptr;
    int events = 0;
    links.ProcessEvents = [&] {
        if (++events == 2)
            reloadPtr->ReloadBtnClick("20240105");
    };
    BehaviorReload reload(Parts(), indicator_, busy_, links);
    reloadPtr = &reload;
    for (int i = 0; i < 5; ++i) {
        const std::string name = i % 2 ? "SOUTH" : "NORTH";
        reload.ReloadBox().Add("2024-01-05  14:31:40 " + name + std::string(18 - name.size(), ' ') + "1000  80%   %  " +
                               std::to_string(i));
    }
    reload.ReloadBox().Select(0);
    reload.UnzoomReload();  // the button reads "Zoom"
    reload.ZoomReload();
    ASSERT_EQ(reload.ReloadBox1().Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(reload.ReloadBox1().Lines()[static_cast<std::size_t>(i)], reload.ReloadBox().Lines()[2u * i]);
    EXPECT_EQ(indicator_.ListMode(), kReloadZoomList);
    EXPECT_EQ(reload.Controls().ButtonCaption, "Unzoom");
}

// Reports stored while today is reloaded reach the reload too: the Current
// list it replaces already shows them.
TEST_F(BehaviorReloadTest, ReloadOfTodayReachesReportsStoredMeanwhile)
{
    ManualClock clock(QDateTime(QDate(2024, 1, 5), QTime(15, 0)));
    SetCurrentClock(&clock);
    StoreRrn35(1, "14:01:00");
    StoreRrn35(2, "14:16:00");
    // One goes in behind the reload's place, one (an exchange's clock a
    // little behind) before it, moving the records after it on by one.
    onShow_ = [&] {
        if (reports_.size() == 2) {
            StoreRrn35(3, "14:31:00");
            Feed(reports_[3]);
            StoreRrn35(4, "14:00:30");
            Feed(reports_[4]);
        }
    };
    BehaviorReload reload(Parts(), indicator_, busy_, Links());
    EXPECT_TRUE(reload.ReloadBtnClick("20240105"));
    SetCurrentClock(nullptr);

    EXPECT_EQ(shown_.size(), 4u);
    std::vector<std::string> times;
    for (const std::string& line : behaviorBox_)
        times.push_back(line.substr(12, 8));
    std::sort(times.begin(), times.end());
    EXPECT_EQ(times, (std::vector<std::string>{"14:00:30", "14:01:00", "14:16:00", "14:31:00"}));
}

// The reload lets events run while it shows each report; going to the other
// page and back meanwhile must not let a second reload start inside it: that
// one would empty the list and leave the view on another report, so the
// first reload's lines would come twice and from the wrong report.
TEST_F(BehaviorReloadTest, NoSecondReloadStartsWhileOneRuns)
{
    StoreRrn35(1, "14:01:00");
    StoreRrn35(2, "14:16:00");
    BehaviorReload* reloadPtr = nullptr;
    bool buttonEnabled = true;
    onShow_ = [&] {
        if (shown_.size() != 1)
            return;
        indicator_.SetListMode(kCurrentList);
        reloadPtr->PageShown();
        buttonEnabled = reloadPtr->Controls().ButtonEnabled;
        reloadPtr->ReloadBtnClick("20240105");
    };
    BehaviorReload reload(Parts(), indicator_, busy_, Links());
    reloadPtr = &reload;
    EXPECT_TRUE(reload.ReloadBtnClick("20240105"));

    EXPECT_FALSE(buttonEnabled);
    EXPECT_EQ(shown_.size(), 2u);
    ASSERT_EQ(reload.ReloadBox().Count(), 2);
    EXPECT_EQ(reload.ReloadBox().Lines()[0].substr(12, 8), "14:01:00");
    EXPECT_EQ(reload.ReloadBox().Lines()[1].substr(12, 8), "14:16:00");
    EXPECT_FALSE(busy_);
    EXPECT_TRUE(reload.Controls().ButtonEnabled);
}

// Each reload writes the overview anew, also over one copied in with
// another spelling of its name.
TEST_F(BehaviorReloadTest, TheOverviewFileIsRewrittenWhateverTheCaseOfItsName)
{
    std::filesystem::create_directories(dataDir_ + "BHI");
    test::WriteBytes(dataDir_ + "BHI/overview.txt", "an old row\r\n");
    StoreRrn35(1, "14:31:40");

    BehaviorReload reload(Parts(), indicator_, busy_, Links());
    reload.DoBhiOverView = true;
    EXPECT_TRUE(reload.ReloadBtnClick("20240105"));
    ASSERT_EQ(reload.ReloadBox().Count(), 1);
    std::string overview;
    for (const auto& entry : std::filesystem::directory_iterator(dataDir_ + "BHI"))
        if (entry.path().filename() != "20240105.TXT")
            overview += ReadBytes(entry.path().string());
    const std::string header = OverviewHeader() + "\r\n";
    EXPECT_EQ(overview.substr(0, header.size()), header);
    EXPECT_EQ(overview.find("an old row"), std::string::npos);
    EXPECT_EQ(std::count(overview.begin(), overview.end(), '\n'), 2);
}

// The window goes while the reload lets events run (the viewer is closed
// meanwhile): the reload ends there rather than show the rest of the day's
// reports in the view of a closing viewer.
TEST_F(BehaviorReloadTest, AReloadEndsWhenItsWindowGoes)
{
    StoreRrn35(1, "14:01:00");
    StoreRrn35(2, "14:16:00");
    StoreRrn35(3, "14:31:00");
    onShow_ = [&] { windowOpen_ = false; };
    BehaviorReload reload(Parts(), indicator_, busy_, Links());
    EXPECT_TRUE(reload.ReloadBtnClick("20240105"));
    EXPECT_EQ(shown_.size(), 1u);
    EXPECT_EQ(reload.ReloadBox().Count(), 0);
    EXPECT_FALSE(busy_);
    EXPECT_TRUE(reload.Controls().ButtonEnabled);
}

// A cancelled reload leaves a line waiting for its SSF; the next reload of
// the day must pair that line's SSF as a first reload does, not take the
// stale wait as its own and leave the line without it.
TEST_F(BehaviorReloadTest, AReloadAfterACancelledOnePairsTheSsfAsAFirstOne)
{
    StoreRrn35(1, "14:31:40");
    StoreRrn35(2, "14:32:00", true);
    BehaviorReload* reloadPtr = nullptr;
    onShow_ = [&] {
        if (shown_.size() == 2)
            reloadPtr->CancelClick();
    };
    BehaviorReload reload(Parts(), indicator_, busy_, Links());
    reloadPtr = &reload;
    EXPECT_TRUE(reload.ReloadBtnClick("20240105"));
    ASSERT_EQ(reload.ReloadBox().Count(), 1);
    EXPECT_EQ(reload.ReloadBox().Lines()[0].substr(52, 4), "   %");

    onShow_ = nullptr;
    EXPECT_TRUE(reload.ReloadBtnClick("20240105"));
    ASSERT_EQ(reload.ReloadBox().Count(), 1);
    EXPECT_EQ(reload.ReloadBox().Lines()[0].substr(52, 4), " 60%");
}

TEST_F(BehaviorReloadTest, ReloadWithoutIndexRestoresControlsAndRefusesBadDates)
{
    BehaviorReload reload(Parts(), indicator_, busy_, Links());
    // No index file for the day: the controls come back all the same.
    EXPECT_TRUE(reload.ReloadBtnClick("20240105"));
    EXPECT_FALSE(busy_);
    EXPECT_TRUE(reload.Controls().DateEnabled);
    EXPECT_TRUE(reload.Controls().SelectVisible);
    EXPECT_FALSE(reload.Controls().CancelVisible);
    EXPECT_EQ(online_, 1);
    for (int i = 0; i < 5001; ++i)
        reload.ReloadBox().Add(std::to_string(i));
    EXPECT_EQ(reload.ReloadBox().Count(), 5000);
    EXPECT_FALSE(reload.ReloadBtnClick("20240230"));  // no such date
}

// A named pipe chosen as the file to save to is told as a failed save at
// once rather than holding the window until someone reads it.
TEST(BehaviorListSave, APipeAsTheFileFailsAtOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const bool append : {false, true}) {
        SCOPED_TRACE(append);
        test::UnreadPipe pipe(dir.filePath("list.txt").toStdString());
        ASSERT_TRUE(pipe.Made());
        EXPECT_FALSE(SaveBehaviorList({"12:00 LINE"}, dir.filePath("list.txt").toStdString(), append));
        pipe.Returned();
        EXPECT_FALSE(pipe.Rescued());
    }
}

// A full disk leaves the chosen file as it was, whether the list was to
// replace it or to be appended, and the next save with room succeeds.
TEST(BehaviorListSave, AFullDiskLeavesTheFileAsItWas)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("list.txt").toStdString();
    const std::string old(20, 'o');
    const Lines list(3, "12:00 " + std::string(60, 'x'));
    const std::string fresh = dir.filePath("fresh.txt").toStdString();
    ASSERT_TRUE(SaveBehaviorList(list, fresh, false));
    const std::string saved = ReadBytes(fresh);
    ASSERT_GT(saved.size(), 40u);
    for (const bool append : {false, true}) {
        SCOPED_TRACE(append);
        test::WriteBytes(path, old);
        {
            test::FileSizeLimit full(old.size() + 40);
            EXPECT_FALSE(SaveBehaviorList(list, path, append));
        }
        EXPECT_EQ(ReadBytes(path), old);
        EXPECT_TRUE(SaveBehaviorList(list, path, append));
        EXPECT_EQ(ReadBytes(path), (append ? old : std::string()) + saved);
    }
}

// A list saved over one another operator made, in a folder they share
// without handing its group down (or one where only owners may replace a
// file): the file stays its maker's, and both go on saving to it.
TEST(BehaviorListSave, AListAnotherOperatorMadeStaysTheirs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "other accounts need root";
    for (const mode_t folderMode : {0777, 01777}) {
        SCOPED_TRACE(folderMode == 01777 ? "sticky folder" : "open folder");
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(::chmod(dir.path().toStdString().c_str(), folderMode), 0);
        const std::string path = dir.filePath("list.txt").toStdString();
        test::WriteBytes(path, "old\r\n");
        ASSERT_EQ(::chown(path.c_str(), test::kFirstOperator, test::kSharedGroup), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
        const auto save = [&path](const char* line) {
            return [&path, line] { return SaveBehaviorList({line}, path, false); };
        };
        EXPECT_EQ(test::RunAsGroupAccount(test::kSecondOperator, save("12:00 SECOND")), 0);
        EXPECT_EQ(test::RunAsGroupAccount(test::kFirstOperator, save("12:00 FIRST")), 0);
        EXPECT_EQ(ReadBytes(path), BehaviorFileLine("12:00 FIRST") + "\r\n");
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, test::kFirstOperator);
        EXPECT_EQ(st.st_gid, test::kSharedGroup);
        EXPECT_EQ(st.st_mode & 0777, 0664u);
    }
}

// A list file that has a second name keeps it: both names show the list,
// and a full disk still leaves it as it was.
TEST(BehaviorListSave, AListWithASecondNameKeepsIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("list.txt").toStdString();
    const std::string other = dir.filePath("shared.txt").toStdString();
    test::WriteBytes(path, "old\r\n");
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    {
        test::FileSizeLimit full(10);
        EXPECT_FALSE(SaveBehaviorList({"12:00 NEW"}, path, false));
    }
    EXPECT_EQ(ReadBytes(other), "old\r\n");
    ASSERT_TRUE(SaveBehaviorList({"12:00 NEW"}, path, false));
    EXPECT_EQ(ReadBytes(path), BehaviorFileLine("12:00 NEW") + "\r\n");
    EXPECT_EQ(ReadBytes(other), BehaviorFileLine("12:00 NEW") + "\r\n");
}

} // namespace
} // namespace kestova
