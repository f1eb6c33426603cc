/*
 * Tests how the store reads report text. It finds the start of a field after blanks, and takes the
 * report number, sequence number and urgency from the lines under the header. It matches the
 * header's exchange name against the table, and reads and checks the header's date and time. It
 * also builds the line that marks a date-time error. Header lines come from the HeaderLine helper,
 * and DateCheck fixes now at 2026-12-14 12:40 so that the time-window checks have fixed bounds.
 */
#include "core/store/ReportHeader.h"

#include "tests/StoreTestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestova {
namespace {

using test::HeaderLine;

TEST(FindFirstCharAfterSpaceTest, Positions)
{
    // Positions count from 1. In "AB   CD" the blanks are 3 to 5 and C is 6, and 0 means that no
    // character follows a blank at or after the start.
    EXPECT_EQ(FindFirstCharAfterSpace("AB   CD", 1), 6);
    EXPECT_EQ(FindFirstCharAfterSpace("AB   CD", 4), 6);  // starting inside the blanks
    EXPECT_EQ(FindFirstCharAfterSpace("AB   CD", 6), 0);  // no blank after the start
    EXPECT_EQ(FindFirstCharAfterSpace("AB   ", 1), 0);
    EXPECT_EQ(FindFirstCharAfterSpace("", 1), 0);
}

struct HeaderCase {
    const char* what;
    std::vector<std::string> lines;
    int rrn, seq, urgency;
};

class HeaderParse : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderParse, FieldsFromTheLinesBelowTheHeader)
{
    const HeaderCase& c = GetParam();
    // In LastTwoLines mode, a "NO =" on either of the last two lines is read too, as the last two
    // cases show.
    const HeaderFields f = ParseReportHeader(c.lines, NoRrnSearch::LastTwoLines);
    EXPECT_EQ(f.Rrn, c.rrn);
    EXPECT_EQ(f.SeqNo, c.seq);
    EXPECT_EQ(f.Urgency, c.urgency);
}

const std::string H = HeaderLine("NORTH");

// In these cases the urgency follows the leading asterisks (*** gives 3, ** gives 2, * gives 1,
// none gives 0). The number 40000 comes back as -25536, that is 40000 - 65536, a signed 16-bit
// value.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderParse,
    ::testing::Values(
        HeaderCase{"anomaly wins", {H, "*** ANOMALY  =0042.   0168", "x"}, 48, 0, 3},
        HeaderCase{"sequence and number on line 1", {H, "***  ALARM =0042.   0168", "x"}, 168, 42, 3},
        HeaderCase{"'+' after the sequence", {H, " ** =0007+ 4445", "x"}, 4445, 7, 2},
        HeaderCase{"blank columns 5-19", {H, "  *" + std::string(16, ' ') + "0035 TEXT", "x"}, 35, 0, 1},
        HeaderCase{"'=' on line 1, fields on line 2", {H, "  UNIT=7/3", " ** SEQ=0099.  12345", "x"}, 12345, 99, 2},
        HeaderCase{"line 2 after '/' without a sequence", {H, "A/B", "***  SEQ=12", "x"}, 0, 0, 3},
        HeaderCase{"empty line 1", {H, "", "***  TEXT 04791 more"}, 4791, 0, 3},
        HeaderCase{"no layout", {H, "PLAIN TEXT LINE", "x"}, 0, 0, 0},
        HeaderCase{"'.' too early is no sequence", {H, "*** =004.  0168", "x"}, 0, 0, 0},
        HeaderCase{"five-digit number above 32767", {H, "", "***  TEXT 40000"}, -25536, 0, 3},
        HeaderCase{"NO = on the last two lines, the last wins",
                   {H, "***  ALARM =0042.   0168", "NO = 01234", "NO = 00567"}, 567, 42, 3},
        HeaderCase{"NO = only on the next-to-last", {H, "PLAIN", "NO = 01234  ", "END"}, 1234, 0, 0},
        HeaderCase{"missing lines read as empty", {H}, 0, 0, 0}),
    [](const auto& info) {
        // gtest accepts only letters, digits and underscores in parameter names, so every other
        // character of the description becomes '_'.
        std::string n;
        for (char c : std::string(info.param.what))
            n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return n;
    });

TEST(HeaderParseRules, NumberSearchOfTheCollector)
{
    // Only when no number was found, over the last six lines, last first.
    const std::vector<std::string> found = {H, "***  ALARM =0042.   0168", "NO = 00567", "", ""};
    EXPECT_EQ(ParseReportHeader(found, NoRrnSearch::LastSixWhenNone).Rrn, 168);
    // Of nine lines, "NO = 00002" sits at index 3, the sixth from the end. Read last first, it is
    // the first "NO =" found.
    std::vector<std::string> lines = {H, "PLAIN", "NO = 00001", "NO = 00002", "a", "b", "c", "", ""};
    EXPECT_EQ(ParseReportHeader(lines, NoRrnSearch::LastSixWhenNone).Rrn, 2);
    lines.push_back("");  // NO = 00002 is now seventh from the end
    EXPECT_EQ(ParseReportHeader(lines, NoRrnSearch::LastSixWhenNone).Rrn, 0);
}

TEST(FindExchangeTest, NamesAndBlanks)
{
    // Slot 0 is filled, so a result of 0 cannot come from matching an empty name there.
    ExchangeNameList names{};
    names[0] = "All Exchanges";
    names[3] = "NORTH";
    names[7] = " NORTH ";
    names[9] = "SOUTH";
    names[12] = "SOUTH";
    // SOUTH is in slots 9 and 12, and the higher slot is returned.
    EXPECT_EQ(FindExchange(HeaderLine("SOUTH"), names, true), 12);  // the highest wins
    EXPECT_EQ(FindExchange(HeaderLine("NORTH"), names, true), 7);   // table names trimmed
    EXPECT_EQ(FindExchange(HeaderLine("NORTH"), names, false), 3);  // compared as they stand
    EXPECT_EQ(FindExchange(HeaderLine("WEST"), names, true), 0);
    // A blank name field must not match the empty slots.
    EXPECT_EQ(FindExchange(HeaderLine(""), names, true), 0);
    EXPECT_EQ(FindExchange(HeaderLine(""), names, false), 0);
    EXPECT_EQ(FindExchange("    ", names, true), 0);
}

TEST(HeaderDateTimeTest, OnlyRealDatesAndTimesPass)
{
    std::string date, time;
    // 2024 is a leap year, so February 29th passes; the result is in the store's yyyymmdd and
    // hhnnss forms.
    EXPECT_TRUE(HeaderDateTime(HeaderLine("X", "2024-02-29", "23:59:59"), date, time));
    EXPECT_EQ(date, "20240229");
    EXPECT_EQ(time, "235959");
    const struct {
        const char* date;
        const char* time;
    } bad[] = {{"2026-12-35", "11:30:00"}, {"2026-02-30", "11:30:00"}, {"2026-13-01", "11:30:00"},
               {"2026-00-10", "11:30:00"}, {"2026-12-/.", "11:30:00"}, {"../.-12-14", "11:30:00"},
               {"2026-12-14", "24:00:00"}, {"2026-12-14", "11:60:00"}, {"2026-12-14", "1 :30:00"},
               {"2026-12-1", "11:30:00"}};
    for (const auto& b : bad)
        EXPECT_FALSE(HeaderDateTime(HeaderLine("X", b.date, b.time), date, time)) << b.date << " " << b.time;
}

class DateCheck : public ::testing::Test {
protected:
    const QDateTime now{QDate(2026, 12, 14), QTime(12, 40)};
};

TEST_F(DateCheck, TwentyFourHoursOfTheDayAreAccepted)
{
    // The window counts whole hours. At 12:40 on the 14th, 12:59:59 on the 13th falls in hour 12,
    // exactly 24 hours back, while 11:00 is 25 hours back.
    const struct {
        const char* date;
        const char* time;
        bool error;
    } cases[] = {
        {"2026-12-13", "12:59:59", false},  // 24 hours before, counted in whole hours
        {"2026-12-13", "11:00:00", true},   // 25
        {"2026-12-15", "12:00:00", false},
        {"2026-12-15", "13:00:00", true},
        {"1980-12-14", "12:00:00", true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines = {HeaderLine("N", c.date, c.time), "a", "b"};
        const DateCheckResult r = CheckReportDate(lines, {}, now);
        EXPECT_EQ(r.DateTimeError, c.error) << c.date << " " << c.time;
    }
    // Without the clock test (an import), an old header keeps its date.
    std::vector<std::string> lines = {HeaderLine("N", "2020-01-02", "03:04:05"), "a"};
    // With ClockTest off, the date is checked only for being real, so a header from 2020 keeps its
    // date and time.
    const DateCheckResult r = CheckReportDate(lines, DateCheckRules{.ClockTest = false}, now);
    EXPECT_FALSE(r.DateTimeError);
    EXPECT_EQ(r.Date, "20200102");
    EXPECT_EQ(r.Time, "030405");
}

TEST_F(DateCheck, HeaderColumnsThatAreNoDateAreAnError)
{
    // Such columns would become folder names: "Day35", or "/" and "."
    for (const char* date : {"2026-12-35", "2026-1/-..", "../..-/."}) {
        std::vector<std::string> lines = {HeaderLine("N", date), "a", "b"};
        // On an error, Date is left empty, so no folder name is built from those columns.
        const DateCheckResult r = CheckReportDate(lines, DateCheckRules{.ClockTest = false}, now);
        EXPECT_TRUE(r.DateTimeError) << date;
        EXPECT_TRUE(r.Date.empty());
    }
}

TEST_F(DateCheck, LaterHeaderAndLoaderReports)
{
    const std::string h = HeaderLine("N");
    std::vector<std::string> lines = {"junk one", "junk two", h, "a", "b", "c"};
    DateCheckResult r = CheckReportDate(lines, DateCheckRules{.SearchLaterHeader = true}, now);
    EXPECT_FALSE(r.DateTimeError);
    EXPECT_EQ(lines, (std::vector<std::string>{h, "a", "b", "c"}));

    // The header must lie before the last two lines.
    lines = {"junk", "a", h, "b"};
    // Here the header is the next-to-last line, so the search does not reach it; the list keeps
    // all four lines.
    r = CheckReportDate(lines, DateCheckRules{.SearchLaterHeader = true}, now);
    EXPECT_TRUE(r.DateTimeError);
    EXPECT_EQ(lines.size(), 4u);

    // Without the search the lines stay and a "LOADER" line marks a loader report.
    lines = {"junk", h, "SYSTEM LOADER RUNNING", "b"};
    // The header is not on the first line, so the date check fails, and the "LOADER" line under it
    // sets LoaderReport.
    r = CheckReportDate(lines, DateCheckRules{.LoaderCheck = true}, now);
    EXPECT_TRUE(r.DateTimeError);
    EXPECT_TRUE(r.LoaderReport);
    EXPECT_EQ(lines.size(), 4u);
}

TEST(DateTimeErrorLineTest, DateAndTimeInTheHeaderColumns)
{
    const QDateTime now(QDate(2026, 12, 14), QTime(9, 5, 7));
    const std::string line = DateTimeErrorLine(now, false);
    // The error line has the header's layout, so IsHeaderLine accepts it and later code can read
    // it as a header.
    EXPECT_EQ(line, "  Date-Time Error !!  2026-12-14  09:05:07    ");
    EXPECT_TRUE(IsHeaderLine(line));
    EXPECT_EQ(DateTimeErrorLine(now, true), std::string(16, ' ') + " D44 Kestovaglance 2026-12-14  09:05:07    ");
}

} // namespace
} // namespace kestova
