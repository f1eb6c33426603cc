/*
 * Drives the report handlers with made-up report text and checks three results: the bytes left in
 * a temporary data folder, the command requests a recording sender receives, and the error text
 * left behind. The fixture builds one handler set over that folder with fixed exchange names, a
 * settings object, a command list, the recording sender and a clock frozen at 2024-03-01 10:15:42.
 * Run loads a report into a thread string list and calls one handler through a member pointer.
 * Tests change settings_ and cmdList_ after handlers_ is built and expect the handlers to see the
 * change. Free tests cover the shared parsing pieces, the command-list split and the file modes of
 * day-folder files.
 */
#include "analysis/ReportHandlers.h"
#include "analysis/HandlerReport.h"
#include "analysis/MonitorIndex.h"

#include "core/Settings.h"
#include "core/ThreadStringList.h"
#include "platform/Clock.h"
#include "platform/CopyDataBlock.h"
#include "platform/ErrorLog.h"

#include "tests/FileSizeLimit.h"
#include "tests/StoreTestHelpers.h"
#include "tests/TestFiles.h"
#include "tests/analysis/ReportTextBuilder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace kestova {
namespace {

using Lines = std::vector<std::string>;
using test::HeaderLine;
using test::PathExists;
using test::Place;
using test::PlacePeriod;
using test::ReadBytes;

// One call to the sender, kept field by field; the defaulted equality lets whole vectors of
// requests be compared in a single EXPECT_EQ.
struct Request {
    std::string Title;
    uint16_t Code;
    uint32_t Kind;
    std::string Payload;
    bool operator==(const Request&) const = default;
};

// Stands in for the command sender and keeps every request in the order it was sent, so tests can
// check both content and sequence.
class RecordingSender final : public CommandRequestSender {
public:
    void Send(const std::string& title, uint16_t code, uint32_t kind, const std::string& payload) override
    {
        Sent.push_back({title, code, kind, payload});
    }
    // Tests that loop over cases clear this before each run so each case sees only its own
    // requests.
    std::vector<Request> Sent;
};

class ReportHandlersTest : public ::testing::Test {
protected:
    // Exchange 7 is the default in Run and gives the ".H07"-style suffixes; exchange 9 has a slash
    // in its name, which the hand-over tests expect to come out as an underscore in file names.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        names_[7] = "NORTH";
        names_[9] = "SOUTH/EAST";
        // Take empties the error text, so every test starts from nothing and a later Take or Empty
        // sees only what that test's handlers left.
        ErrorText().Take();
    }

    // The handlers over a report, as the store's chains hand it on.
    using Handler = void (ReportHandlers::*)(const HandledReport&);
    void Run(Handler handler, Lines lines, int exchange = 7, bool dateTimeError = false)
    {
        T_ReportIndex_rec rec;
        // The record carries the exchange number the handler uses for names and file suffixes; 0
        // is used below for an exchange with no name.
        rec.Exchange = static_cast<uint8_t>(exchange);
        list_.Clear();
        for (auto& line : lines)
            list_.Add(line);
        (handlers_.*handler)(HandledReport{rec, list_, dateTimeError});
    }

    std::string File(const std::string& relative) { return ReadBytes(dataDir_ + relative); }

    QTemporaryDir dir_;
    // Members are built in declaration order, so dir_ already has its path when this is computed;
    // the trailing slash lets tests append relative paths directly.
    std::string dataDir_ = dir_.path().toStdString() + "/";
    ViewerSettings settings_;
    ExchangeNameList names_{};
    Lines cmdList_;
    RecordingSender sender_;
    // All hand-over file names and statistics dates come from this fixed time, so expected names
    // can be written out in full.
    ManualClock clock_{QDateTime(QDate(2024, 3, 1), QTime(10, 15, 42))};
    TThreadStringList list_;
    // Declared last so the folder, settings, names, command list, sender and clock it is built
    // from all exist before it.
    ReportHandlers handlers_{ReportHandlerParts{dataDir_, settings_, names_, cmdList_, sender_, clock_}};
};

// ---- The shared pieces ----

TEST(HandlerPiecesTest, CutsFieldsAndPeriods)
{
    // Columns count from 1: column 2 with length 3 gives "bcd"; a length past the end shortens the
    // result and a start past the end gives an empty string.
    EXPECT_EQ(Cut("abcdef", 2, 3), "bcd");
    EXPECT_EQ(Cut("abcdef", 5, 10), "ef");  // past the end: shorter
    EXPECT_EQ(Cut("abc", 3, 2), "c");  // from the last column
    EXPECT_EQ(Cut("abc", 4, 2), "");
    EXPECT_EQ(Cut("", 1, 2), "");

    // A count is valid only as optional blanks on the left, an optional sign, then decimal digits
    // to the last column; trailing blanks, letters, a lone sign and hexadecimal forms fail.
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {{"      1234", true}, {"-12", true}, {"+7", true},   {"1234      ", false},
                 {"", false},         {"   ", false}, {"12a", false}, {"-", false},
                 // Ten columns hold counts past 32 bits.
                 {"3000000000", true}, {" -9999999999", true}, {"30000000 0", false},
                 // Digits only: no hexadecimal form passes as a count.
                 {"       $1F", false}, {"      0x10", false}, {"-$5", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsValidInteger(c.text), c.valid) << '"' << c.text << '"';
    // An invalid field is replaced by the ten-column -1 marker; a valid one comes back with its
    // columns unchanged.
    EXPECT_EQ(RawField("12        ", kMinusOne10), "        -1");
    EXPECT_EQ(RawField("9999999999", kMinusOne10), "9999999999");
    EXPECT_EQ(TrimmedField("  12  ", kMinusOne10), "12");
    // Only the first comma becomes a point, after the blanks are trimmed: " 1,5,2 " gives "1.5,2".
    EXPECT_EQ(DecimalField(" 1,5,2 "), "1.5,2");
    // A point is not accepted in a number field, so " 1.5 " falls back to -1.
    EXPECT_EQ(NumberField(" 1.5 "), "-1");

    Lines lines(2);
    lines[0] = HeaderLine("N", "2024-03-01");
    Place(lines, 1, 1, " 905 5 9  ");
    // ReportView is built over this named reference to the lines.
    std::vector<std::string>& l = lines;
    T_ReportIndex_rec rec;
    const ReportView view(rec, l, false);
    // The hour is read from the two columns at the third argument and the minute from the two at
    // the fourth; a blank in either pair comes out as 0.
    EXPECT_EQ(PeriodTime(view, 1, 1, 3), "0905");  // " 9" + "05"
    EXPECT_EQ(PeriodTime(view, 1, 1, 5), "0905");  // " 9" + " 5"
    EXPECT_EQ(PeriodTime(view, 1, 11, 13), "");    // past the line
    EXPECT_EQ(PeriodTime(view, 5, 1, 3), "");      // past the report
}

// The date comes from the header; an end time of 2400 moves it to the day before, across the leap
// day and across the year end. Any date that is not a real calendar day, or that holds non-digits
// or year 0, gives an empty string.
TEST(HandlerPiecesTest, StatisticsDateIsACalendarDateOrNothing)
{
    struct Case {
        std::string date;
        const char* end;
        const char* expected;
    } cases[] = {
        {"2024-03-01", "1000", "20240301"}, {"2024-03-01", "2400", "20240229"}, {"2025-01-01", "2400", "20241231"},
        {"2024-02-30", "1000", ""},         {"../..-/..", "1000", ""},          {"2024-1a-01", "1000", ""},
        {"0000-01-01", "1000", ""},
    };
    for (const auto& c : cases) {
        Lines lines = {HeaderLine("N", c.date)};
        T_ReportIndex_rec rec;
        EXPECT_EQ(StatisticsDate(ReportView(rec, lines, false), c.end), c.expected) << c.date;
    }
    // With the store's own header on top, report line 0 is the one below it.
    Lines shifted = {HeaderLine("Date-Time Error", "2026-12-14"), HeaderLine("N", "2024-03-01")};
    T_ReportIndex_rec rec;
    const ReportView view(rec, shifted, true);
    EXPECT_EQ(StatisticsDate(view, "1000"), "20240301");
    EXPECT_EQ(view.Line(1), "");
}

// ---- Hourly statistics ----

Lines HourlyReport(const std::string& date, const std::string& begin, const std::string& end)
{
    Lines l(38);
    l[0] = HeaderLine("NORTH", date, "10:00:05");
    PlacePeriod(l, 8, begin, end, 25, 30, 38, 43);
    Place(l, 27, 8, "       101");
    Place(l, 27, 66, "       102");
    Place(l, 37, 8, "103       ");  // left-aligned: no number
    Place(l, 37, 66, "       104");
    // A sign is allowed, so a negative count is kept as printed.
    Place(l, 30, 47, "      -105");
    Place(l, 27, 33, "       106");
    Place(l, 32, 47, "       107");
    Place(l, 37, 33, "       108");
    // The last field is read as eleven columns from column 33, so a valid value keeps the blank
    // before it; an invalid one becomes the ten-column -1.
    Place(l, 15, 34, "1234567890");
    return l;
}

TEST_F(ReportHandlersTest, HourlyRecordsAreAppendedByteForByte)
{
    Run(&ReportHandlers::ExtractHourlyReport, HourlyReport("2024-03-01", "0900", "1000"));
    // Blanks in the period times read as zeros, so " 9 5" to "10 0" is written as 0905 to 1000;
    // the second record is appended after the first.
    Run(&ReportHandlers::ExtractHourlyReport, HourlyReport("2024-03-01", " 9 5", "10 0"), 7, false);
    const std::string first = "0900,1000,07,       101,       102,        -1,       104,      -105,       106,"
                              "       107,       108, 1234567890\r\n";
    const std::string second = "0905,1000,07,       101,       102,        -1,       104,      -105,       106,"
                               "       107,       108, 1234567890\r\n";
    EXPECT_EQ(File("M202403/Day01/20240301.H07"), first + second);

    // A period ending at midnight belongs to the day before.
    Run(&ReportHandlers::ExtractHourlyReport, HourlyReport("2024-03-01", "2300", "2400"));
    EXPECT_EQ(File("M202402/Day29/20240229.H07").substr(0, 13), "2300,2400,07,");

    // The store's header on top: the same record from one line further down.
    Lines shifted = HourlyReport("2024-03-02", "0900", "1000");
    shifted.insert(shifted.begin(), HeaderLine("  Date-Time Error !!", "2026-12-14"));
    // The shifted report carries the date 2024-03-02, so the same record lands in the Day02 file.
    Run(&ReportHandlers::ExtractHourlyReport, shifted, 7, true);
    EXPECT_EQ(File("M202403/Day02/20240302.H07"), first);

    // A short last field and a line past the report's end.
    Lines shortReport = HourlyReport("2024-03-03", "0900", "1000");
    shortReport[15] = "";
    shortReport.resize(30);
    Run(&ReportHandlers::ExtractHourlyReport, shortReport);
    EXPECT_EQ(File("M202403/Day03/20240303.H07"),
              "0900,1000,07,       101,       102,        -1,        -1,        -1,       106,"
              "        -1,        -1,        -1\r\n");
    // Missing lines and short fields are not errors: the error text stays empty.
    EXPECT_TRUE(ErrorText().Empty());
}

TEST_F(ReportHandlersTest, HourlyReportsWithoutAHeaderOrADateWriteNothing)
{
    Lines noHeader = HourlyReport("2024-03-01", "0900", "1000");
    // Blanking this one character of the header line is enough for the handler to treat the report
    // as having no header.
    noHeader[0][26] = ' ';
    Lines badDate = HourlyReport("2024-03-01", "0900", "1000");
    // The ten characters from index 22 of the header line hold the date; overwriting them leaves
    // no readable date.
    badDate[0].replace(22, 10, "../.-../..");
    Lines noDay = HourlyReport("2024-02-30", "0900", "1000");
    for (const Lines& l : {noHeader, badDate, noDay})
        Run(&ReportHandlers::ExtractHourlyReport, l);
    EXPECT_FALSE(std::filesystem::exists(dataDir_ + "M202403"));
    EXPECT_FALSE(std::filesystem::exists(dataDir_ + "M202402"));
    // None of the three reports creates even a folder: the data folder stays empty.
    EXPECT_EQ(std::filesystem::directory_iterator(dataDir_), std::filesystem::directory_iterator());
}

TEST_F(ReportHandlersTest, AnHourlyFileThatCannotBeOpenedLeavesTheErrorText)
{
    // A plain file where the month folder should be makes the handler unable to create the path to
    // its file.
    test::WriteBytes(dataDir_ + "M202403", "a file where the month folder belongs");
    Run(&ReportHandlers::ExtractHourlyReport, HourlyReport("2024-03-01", "0900", "1000"));
    // The failure leaves only the handler's name in the error text; it does not throw.
    EXPECT_EQ(ErrorText().Take(), "ExtractHourlyReport+ ");
    Run(&ReportHandlers::ExtractBSC8361Report, HourlyReport("2024-03-01", "0900", "1000"));
    EXPECT_TRUE(ErrorText().Empty());  // the others write nothing and go on
}

TEST_F(ReportHandlersTest, GermanHourlyReportGivesThreeLines)
{
    Lines l(26);
    l[0] = HeaderLine("NORTH", "2024-03-01");
    PlacePeriod(l, 10, "0900", "1000", 31, 34, 50, 53);
    for (int n = 16; n <= 24; ++n) {
        Place(l, n, 40, "         " + std::to_string(n));
        Place(l, n, 53, "        " + std::to_string(n + 100));
    }
    Place(l, 20, 66, "          5");  // D: only this one is a number
    Run(&ReportHandlers::ExtractGermanHourlyReport, l);
    // The exchange number as it stands; only the file name has two digits.
    const std::string m = "         -1,";
    EXPECT_EQ(File("M202403/Day01/20240301.H07"),
              "B,0900,1000,7,         16,         17,         18,         19,         20,         21,         22,"
              "         23,         24,\r\n"
              "G,0900,1000,7,        116,        117,        118,        119,        120,        121,        122,"
              "        123,        124,\r\n"
              "D,0900,1000,7," + m + m + m + m + "          5," + m + m + m + m + "\r\n");
}

Lines QxrHeaderForm(const std::string& dateLine)
{
    Lines l(45);
    l[0] = HeaderLine("NORTH", "2024-01-05");
    Place(l, 5, 8, "ACTIVATE-MOBILE-HOURREP");
    Place(l, 12, 1, dateLine);
    Place(l, 14, 25, "09:00");
    Place(l, 14, 33, "10:00");
    Place(l, 18, 23, "      1200");
    Place(l, 17, 70, "97 ");
    Place(l, 21, 43, "  12      ");
    Place(l, 44, 43, "     44");
    return l;
}

TEST_F(ReportHandlersTest, MobileHourlyHeaderFormGoesToTheMonthFolderWithItsTitle)
{
    // A one-digit month is still read as January, so this run and the next write the same record.
    Run(&ReportHandlers::ExtractHourlyReportQXR, QxrHeaderForm("    DATE: 2024-1-05 "));
    Run(&ReportHandlers::ExtractHourlyReportQXR, QxrHeaderForm("    DATE: 2024-01-05"));
    // A behaviour that is no number is written as 100.
    Lines noBehavior = QxrHeaderForm("    DATE: 2024-01-05");
    Place(noBehavior, 17, 70, "n/a");
    Run(&ReportHandlers::ExtractHourlyReportQXR, noBehavior);
    // The valid fields are trimmed, while each of the thirteen missing ones keeps the ten-column
    // -1 marker.
    const std::string m = "        -1,";
    std::string record = "NORTH,2024-01-05,09:00,10:00,1200,97,12,";
    for (int i = 0; i < 13; ++i)
        record += m;
    record += "44,\r\n";
    std::string recordWith100 = record;
    recordWith100.replace(recordWith100.find(",97,"), 4, ",100,");
    // The file lies in the month folder with no day folder, and the title line is written only
    // when the file is new, so three records share one title.
    EXPECT_EQ(File("M202401/20240105.H07"),
              "Name,Date,Begin,End,Attempts,Behavior,Term,MS-Term,Orig-Term,Inc-Term,MS,MS-MS,Orig,Orig-MS,"
              "MS(Term),Inc,Inc-MS,MS-Outg,Orig-Outg,Inc-Outg,Outg\r\n" +
                  record + record + recordWith100);

    // The date line is report text: no date, no file.
    Run(&ReportHandlers::ExtractHourlyReportQXR, QxrHeaderForm("    DATE: ../../x/ab"));
    // Month 13 is no date either, so neither report adds a file.
    Run(&ReportHandlers::ExtractHourlyReportQXR, QxrHeaderForm("    2024-13-01"));
    // The data folder's first entry is still the month folder, which holds only the one file.
    EXPECT_EQ(std::filesystem::directory_iterator(dataDir_)->path().filename(), "M202401");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dataDir_ + "M202401"),
                            std::filesystem::directory_iterator()),
              1);
}

// While a FileSizeLimit lives, writes beyond the given size fail, as on a full disk.
TEST_F(ReportHandlersTest, AFullDiskLeavesNoPartOfARecordInTheFile)
{
    const std::string path = dataDir_ + "M202403/Day01/20240301.H07";
    Run(&ReportHandlers::ExtractHourlyReport, HourlyReport("2024-03-01", "0900", "1000"));
    const std::string before = ReadBytes(path);
    ASSERT_FALSE(before.empty());
    {
        // The disk fills half way through the next record.
        test::FileSizeLimit fullDisk(before.size() + 20);
        // Twenty bytes of room is less than one record, so this record cannot be written whole.
        Run(&ReportHandlers::ExtractHourlyReport, HourlyReport("2024-03-01", "1000", "1100"));
    }
    EXPECT_EQ(ErrorText().Take(), "ExtractHourlyReport+ ");
    // The file is back to its earlier bytes: no part of the failed record remains.
    EXPECT_EQ(ReadBytes(path), before);
    // The next record follows the last whole one.
    Run(&ReportHandlers::ExtractHourlyReport, HourlyReport("2024-03-01", "1100", "1200"));
    // The next record starts exactly where the last whole one ended.
    EXPECT_EQ(ReadBytes(path).substr(before.size(), 13), "1100,1200,07,");

    // A new file whose title did not fit is no file: the next one gets it.
    {
        // Twenty bytes cannot hold the title line of a new header-form file.
        test::FileSizeLimit fullDisk(20);
        Run(&ReportHandlers::ExtractHourlyReportQXR, QxrHeaderForm("    DATE: 2024-01-05"));
    }
    // The half-written new file is removed, so the next run finds no file and writes the title
    // again.
    EXPECT_FALSE(PathExists(dataDir_ + "M202401/20240105.H07"));
    Run(&ReportHandlers::ExtractHourlyReportQXR, QxrHeaderForm("    DATE: 2024-01-05"));
    EXPECT_EQ(File("M202401/20240105.H07").substr(0, 10), "Name,Date,");
}

// A crash part way through a write leaves a last line without its end; the
// next record must start a line of its own, not be glued onto that one.
TEST_F(ReportHandlersTest, ARecordAfterALineCutByACrashStartsItsOwnLine)
{
    const std::string record = "0900,1000,07,       101,       102,        -1,       104,      -105,       106,"
                               "       107,       108, 1234567890\r\n";
    const std::string path = dataDir_ + "M202403/Day01/20240301.H07";
    std::filesystem::create_directories(dataDir_ + "M202403/Day01");
    struct Case {
        const char* left;   // what the crash left in the file
        const char* added;  // what ends it before the new record
    } cases[] = {{"0800,0900,07,       1", "\r\n"}, {"0800,0900,07,\r", "\n"}, {"0800,0900,07,\r\n", ""}};
    for (const Case& c : cases) {
        test::WriteBytes(path, c.left);
        Run(&ReportHandlers::ExtractHourlyReport, HourlyReport("2024-03-01", "0900", "1000"));
        EXPECT_EQ(ReadBytes(path), std::string(c.left) + c.added + record) << c.left;
    }
}

// The plain form has no title line; its date comes from the header, and an end time of 2400 moves
// the file to the Day29 folder of February.
TEST_F(ReportHandlersTest, MobileHourlyPlainForm)
{
    Lines l(31);
    l[0] = HeaderLine("NORTH", "2024-03-01");
    PlacePeriod(l, 9, "2300", "2400", 24, 28, 34, 38);
    Place(l, 17, 8, "        17");
    Place(l, 11, 29, "      1111");
    Place(l, 26, 46, "  26  ");
    Run(&ReportHandlers::ExtractHourlyReportQXR, l);
    const std::string m = "        -1,";
    // The exchange is written as "7"; the first and last fields are trimmed while the ninth keeps
    // its columns.
    EXPECT_EQ(File("M202402/Day29/20240229.H07"),
              "2300,2400,7,17," + m + m + m + m + m + m + m + "      1111," + m + m + "26,\r\n");
}

// ---- Trunk-group and BSC statistics ----

TEST_F(ReportHandlersTest, SwissTrunkReportWidensTheBwOgLineForTheLaterSteps)
{
    Lines l(22);
    l[0] = HeaderLine("NORTH", "2024-03-01");
    Place(l, 9, 1, "   JOBNBR");
    PlacePeriod(l, 10, "0900", "1000", 38, 41, 57, 60);
    // A row of the exchange's printout, one column short after column 27.
    Place(l, 17, 11, "0001");
    Place(l, 17, 21, "BW OG ");
    Place(l, 17, 29, "   12,5        ");
    Place(l, 17, 44, "     7      ");
    Place(l, 17, 57, "              99   ");
    Place(l, 18, 30, "   13");
    Place(l, 18, 75, "8");
    // A line of exactly 70 characters is not read as a row.
    l[19] = std::string(70, 'x');  // exactly 70: no row
    Place(l, 21, 9, "--------");
    const std::string original = l[17];
    Run(&ReportHandlers::ExtractSwissTKGReport, l);
    EXPECT_EQ(File("M202403/Day01/20240301.T07"), "0900,1000,07,0001,BW OG ,12,5,13,7,,99,8\r\n");
    // The handler writes a blank after column 27 into the list itself, so steps that later read
    // list_ see the widened line.
    EXPECT_EQ(list_.Get(17), original.substr(0, 27) + " " + original.substr(27));
    // The row's second line is left as it was.
    EXPECT_EQ(list_.Get(18), l[18]);
}

// The plain layout reads its columns one further left than the job-number
// one; the store's header on top moves every line one down.
TEST_F(ReportHandlersTest, SwissTrunkReportInThePlainLayout)
{
    Lines l(21);
    l[0] = HeaderLine("NORTH", "2024-04-01");
    PlacePeriod(l, 10, "0900", "1000", 38, 41, 57, 60);
    Place(l, 16, 11, "0001");
    Place(l, 16, 20, "ROUTE12");
    Place(l, 16, 31, "        12,5  ");
    Place(l, 16, 46, "   7        ");
    Place(l, 16, 59, "  99              ");
    Place(l, 17, 31, "13");
    Place(l, 17, 46, " 8");
    Place(l, 17, 59, "100");
    l[18] = std::string(70, 'x');  // exactly 70: no row
    Place(l, 20, 9, "--------");
    // The store's header is inserted on top and Run is told so, so every report line is read one
    // further down.
    l.insert(l.begin(), HeaderLine("  Date-Time Error !!", "2026-12-14"));
    Run(&ReportHandlers::ExtractSwissTKGReport, l, 7, true);
    EXPECT_EQ(File("M202404/Day01/20240401.T07"), "0900,1000,07,0001,ROUTE12,12,5,13,7,8,99,100\r\n");
}

// A results row of the trunk-group report: 134 characters, values of ten
// columns from column 26 on.
std::string ResultsRow(const std::string& name, int base, std::size_t size = 134)
{
    // Builds a 134-character row with the name from column 9; value k is right-aligned to end at
    // index 25 + 11k + 9. For example k = 0 and base 100 put "100" at indices 32 to 34.
    std::string row(134, ' ');
    row.replace(8, name.size(), name);
    for (int k = 0; k < 10; ++k) {
        const std::string v = std::to_string(base + k);
        row.replace(static_cast<std::size_t>(25 + 11 * k + 10) - v.size(), v.size(), v);
    }
    // Cutting the row shorter drops the values past the new length: at 80, only k = 0 to 4 still
    // fit, since k = 5 ends at index 89.
    row.resize(size);
    return row;
}

TEST_F(ReportHandlersTest, TrunkGroupReportInItsFourLayouts)
{
    const auto results = [](bool outgoing) {
        Lines l(outgoing ? 20 : 22);
        l[0] = HeaderLine("NORTH", "2024-03-01");
        Place(l, 5, 1, " ACTIVATE-TKG-REPORT");
        Place(l, 8, 1, " - R E S U L T S -");
        PlacePeriod(l, 11, "0900", "1000", 24, 27, 32, 35);
        if (outgoing)
            Place(l, 13, 1, " OUTGOING");
        const int first = outgoing ? 16 : 17;
        l[static_cast<std::size_t>(first)] = ResultsRow("ROUTE,A", 100);
        l[static_cast<std::size_t>(first + 1)] = ResultsRow("", 200);
        l[static_cast<std::size_t>(first + 2)] = outgoing ? " END OF REPORT" : ResultsRow("", 300, 80);
        return l;
    };
    Run(&ReportHandlers::ExtractTKG7403Report, results(true));
    // The name is written as "+ROUTE.A", its comma turned into a point, and the values of each
    // column's lines follow one another.
    std::string out = "0900,1000,07,O,+ROUTE.A,";
    for (int k = 0; k < 10; ++k)
        out += std::to_string(100 + k) + "," + std::to_string(200 + k) + ",";
    EXPECT_EQ(File("M202403/Day01/20240301.T07"), out + "\r\n");

    // A row of fewer than 134 characters ends the table.
    std::filesystem::remove(dataDir_ + "M202403/Day01/20240301.T07");
    Lines shortRow = results(true);
    // A first row one character short ends the table before any row, so no record is written.
    shortRow[16].resize(133);
    Run(&ReportHandlers::ExtractTKG7403Report, shortRow);
    EXPECT_EQ(File("M202403/Day01/20240301.T07"), "");

    std::filesystem::remove(dataDir_ + "M202403/Day01/20240301.T07");
    Run(&ReportHandlers::ExtractTKG7403Report, results(false));
    std::string in = "0900,1000,07,I,+ROUTE.A,";
    for (int k = 0; k < 5; ++k)  // from 300 on the third line: only its first 80 columns exist
        in += std::to_string(100 + k) + "," + std::to_string(200 + k) + "," + std::to_string(300 + k) + ",";
    for (int k = 5; k < 10; ++k)
        in += std::to_string(100 + k) + "," + std::to_string(200 + k) + ",";
    EXPECT_EQ(File("M202403/Day01/20240301.T07"), in + "\r\n");
    // The prefix "0900,1000,07,I,+ROUTE.A," has five commas; five columns of three values and five
    // of two add 25.
    EXPECT_EQ(std::count(in.begin(), in.end(), ','), 5 + 25);

    // The new layout: one line per row, number fields.
    Lines n(27);
    n[0] = HeaderLine("NORTH", "2024-03-02");
    Place(n, 5, 1, " ACTIVATE-TKG-REPORT");
    Place(n, 10, 1, " O U T G O I N G");
    PlacePeriod(n, 16, "0900", "1000", 25, 28, 33, 36);
    n[25] = ResultsRow("TG12", 10);
    // "1,5" is no count, so the second value of the new layout becomes -1.
    Place(n, 25, 37, "  1,5     ");
    Place(n, 26, 10, "========");
    Run(&ReportHandlers::ExtractTKG7403Report, n);
    EXPECT_EQ(File("M202403/Day02/20240302.T07"), "0900,1000,07,O,TG12,10,-1,12,13,14,15,16,17,18,19,\r\n");
    // Incoming: the first five columns only.
    Lines in5 = n;
    in5[0] = HeaderLine("NORTH", "2024-03-05");
    // Clearing the " O U T G O I N G" line makes the same report incoming, which keeps only the
    // first five values.
    in5[10].clear();
    Run(&ReportHandlers::ExtractTKG7403Report, in5);
    EXPECT_EQ(File("M202403/Day05/20240305.T07"), "0900,1000,07,I,TG12,10,-1,12,13,14,\r\n");

    // The old layouts, with and without "T R A F F I C".
    Lines old(17);
    old[0] = HeaderLine("NORTH", "2024-03-03");
    PlacePeriod(old, 9, "0900", "1000", 20, 24, 32, 36);
    Place(old, 15, 3, "ROUTE NORTH");
    Place(old, 15, 21, "    12");
    Place(old, 15, 28, "        100");
    Place(old, 15, 40, "       abc");
    Place(old, 15, 52, "   12,345");
    Place(old, 15, 62, "  12,5");
    Place(old, 16, 10, "--------");
    Run(&ReportHandlers::ExtractTKG7403Report, old);
    // "abc" becomes -1 and "12,345" becomes "12.345"; the incoming record keeps field 6 as
    // printed, comma included.
    EXPECT_EQ(File("M202403/Day03/20240303.T07"), "0900,1000,07,I,ROUTE NORTH,12,100,-1,12.345,12,5\r\n");

    // Outgoing: fields 7 to 10 follow field 6.
    Place(old, 10, 1, " O U T G O I N G");
    old[0] = HeaderLine("NORTH", "2024-03-06");
    Place(old, 15, 62, "    5,678");
    Place(old, 15, 72, "          7");
    Place(old, 15, 84, "          8");
    Place(old, 15, 96, "          9");
    Place(old, 15, 108, "         10");
    Run(&ReportHandlers::ExtractTKG7403Report, old);
    // In the outgoing record, field 6 has its comma turned into a point and the four later fields
    // are added.
    EXPECT_EQ(File("M202403/Day06/20240306.T07"), "0900,1000,07,O,ROUTE NORTH,12,100,-1,12.345,5.678,7,8,9,10\r\n");

    Lines traffic(17);
    traffic[0] = HeaderLine("NORTH", "2024-03-04");
    Place(traffic, 10, 1, " O U T G O I N G   T R A F F I C");
    PlacePeriod(traffic, 9, "0900", "1000", 24, 28, 35, 39);
    Place(traffic, 15, 10, "TG01");
    Place(traffic, 15, 27, "    5");
    Place(traffic, 15, 58, "   12,50");
    Place(traffic, 15, 114, "        99");
    Run(&ReportHandlers::ExtractTKG7403Report, traffic);
    // A blank field 6 still has its sixth column made a point.
    EXPECT_EQ(File("M202403/Day04/20240304.T07"), "0900,1000,07,O,TG01,5,-1,-1,12.50,.,-1,-1,-1,99\r\n");
}

TEST_F(ReportHandlersTest, BscReportWithItsSummaryRow)
{
    // A BSC row line: name from column 9, value from column 26, and "2,5" around column 37; the
    // second line of a row has an empty name and value.
    const auto row = [](const std::string& name, const std::string& value) {
        std::string r(72, ' ');
        r.replace(8, name.size(), name);
        r.replace(25, value.size(), value);
        r.replace(36, 5, " 2,5 ");
        return r;
    };
    Lines l(28);
    l[0] = HeaderLine("NORTH", "2024-03-01");
    PlacePeriod(l, 14, "0900", "1000", 25, 28, 33, 36);
    l[22] = row("BSC1", "   1,25");
    l[23] = row("", "");
    l[24] = std::string(70, 'x');  // exactly 70: no row
    Place(l, 26, 9, "========");
    l[27] = row(" SUMM", "   9");
    Run(&ReportHandlers::ExtractBSC8361Report, l);
    // The summary row's second line lies past the report: its fields are empty.
    EXPECT_EQ(File("M202403/Day01/20240301.B07"),
              "0900,1000,07,BSC1,1.25,2.5,2.5,,,,,,\r\n"
              "0900,1000,07,SUMM,9,2.5,,,,,,,\r\n");
    // A row after the table without "SUMM" is no summary.
    l[0] = HeaderLine("NORTH", "2024-03-02");
    // The last row now carries no "SUMM", so it is skipped.
    l[27] = row(" TOTL", "   9");
    Run(&ReportHandlers::ExtractBSC8361Report, l);
    EXPECT_EQ(File("M202403/Day02/20240302.B07"), "0900,1000,07,BSC1,1.25,2.5,2.5,,,,,,\r\n");
}

// ---- Hand-over files and command requests ----

Lines OverflowReport(const std::string& en)
{
    Lines l(22, "  LINE");
    l[0] = HeaderLine("NORTH", "2024-03-01");
    Place(l, 12, 3, "ORG/INC EN      :");
    Place(l, 12, 26, en);
    return l;
}

TEST_F(ReportHandlersTest, CallOverflowHandOverAndRequest)
{
    settings_.CallOverFlowDir = dataDir_ + "flow";
    // The list line's name may carry blanks around it; its fourth field is the request title, and
    // the others follow the file name in the payload.
    cmdList_ = {"SOUTH|a|b|Other|d|e", " NORTH |F2|F3|D44Com 7|F5|F6"};
    Run(&ReportHandlers::ExtractCallOverFlow, OverflowReport("1-2-3"));
    // A second hand-over in the same second gets the suffix A, so the first file is not
    // overwritten.
    Run(&ReportHandlers::ExtractCallOverFlow, OverflowReport("4-5-6"));  // the same second
    const std::string first = dataDir_ + "flow/NORTH_20240301101515" "42.flw";
    const std::string second = dataDir_ + "flow/NORTH_20240301101515" "42A.flw";
    std::string bytes;
    for (const auto& line : OverflowReport("1-2-3"))
        bytes += line + "\r\n";
    // The hand-over file holds every report line, each ended with CRLF.
    EXPECT_EQ(ReadBytes(first), bytes);
    EXPECT_TRUE(PathExists(second));
    EXPECT_EQ(sender_.Sent, (std::vector<Request>{
                                {"D44Com 7", 2, CommandMessage, "NORTH|" + first + "|F2|F3|F5|F6|DISPLAY-CONN:EN=1-2-3;"},
                                {"D44Com 7", 2, CommandMessage, "NORTH|" + second + "|F2|F3|F5|F6|DISPLAY-CONN:EN=4-5-6;"},
                            }));

    struct Case {
        const char* what;
        Lines lines;
        int exchange;
        const char* file;  // the hand-over file's name
        const char* error;
    } cases[] = {
        {"exchange 0", OverflowReport("1-2-3"), 0, "UnKnownExchange_2024030110151542.flw", ""},
        {"no EN line", Lines(22, "  LINE"), 7, "NORTH_2024030110151542B.flw", ""},
        {"EN with a command in it", OverflowReport("1;EXEC:X"), 7, "NORTH_2024030110151542C.flw",
         "ExtractCallOverFlow+ EN unfit for a command"},
        {"exchange without a list line", OverflowReport("1-2-3"), 9, "SOUTH_EAST_2024030110151542.flw", ""},
    };
    for (const auto& c : cases) {
        sender_.Sent.clear();
        Run(&ReportHandlers::ExtractCallOverFlow, c.lines, c.exchange);
        EXPECT_TRUE(PathExists(dataDir_ + "flow/" + c.file)) << c.what;
        EXPECT_TRUE(sender_.Sent.empty()) << c.what;
        EXPECT_EQ(ErrorText().Take(), c.error) << c.what;
    }
}

// A hand-over folder named relative lies in the data folder, and the request
// names the file there, not one beside wherever the viewer was started.
TEST_F(ReportHandlersTest, RelativeHandOverFolderLiesInTheDataFolder)
{
    QTemporaryDir elsewhere;
    const std::string before = QDir::currentPath().toStdString();
    // Changing the working directory shows that "flow" is resolved against the data folder, not
    // against wherever the process stands.
    ASSERT_EQ(::chdir(elsewhere.path().toUtf8().constData()), 0);
    settings_.CallOverFlowDir = "flow";
    cmdList_ = {"NORTH|F2|F3|D44Com 7|F5|F6"};
    Run(&ReportHandlers::ExtractCallOverFlow, OverflowReport("1-2-3"));
    ASSERT_EQ(::chdir(before.c_str()), 0);
    const std::string file = dataDir_ + "flow/NORTH_2024030110151542.flw";
    EXPECT_TRUE(PathExists(file));
    EXPECT_EQ(sender_.Sent, (std::vector<Request>{
                                {"D44Com 7", 2, CommandMessage, "NORTH|" + file + "|F2|F3|F5|F6|DISPLAY-CONN:EN=1-2-3;"}}));
    // Nothing was created in the working directory.
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

// A field left empty in the command list keeps the others in their places:
// the title stays the fourth field.
TEST(HandlerPiecesTest, CommandListFieldsKeepTheirPlacesAroundEmptyOnes)
{
    using Fields = std::vector<std::string>;
    // The fields after the name are returned in their places, with empty ones kept, missing
    // trailing ones empty and any past the sixth dropped.
    struct Case {
        const char* line;
        Fields fields;
    } cases[] = {
        {"NORTH||F3|D44Com|F5|F6", {"", "F3", "D44Com", "F5", "F6"}},
        {"NORTH|||D44Com||F6", {"", "", "D44Com", "", "F6"}},
        {"NORTH|F2|F3||F5|F6", {"F2", "F3", "", "F5", "F6"}},
        {"NORTH|F2|F3|D44Com", {"F2", "F3", "D44Com", "", ""}},
        {" NORTH |F2|F3|D44Com|F5|F6|more", {"F2", "F3", "D44Com", "F5", "F6"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommandListFields({"SOUTH|a|b|Other|d|e", c.line}, "NORTH"), c.fields) << c.line;
    // No line for the exchange gives an empty result, not five empty fields.
    EXPECT_EQ(CommandListFields({"SOUTH|a|b|Other|d|e"}, "NORTH"), Fields());
}

// A burst of hand-overs within one second: every request names the file
// that holds its own report, also once the letters run out.
TEST_F(ReportHandlersTest, EveryRequestNamesTheFileOfItsOwnReport)
{
    settings_.CallOverFlowDir = dataDir_ + "flow";
    cmdList_ = {"NORTH|F2|F3|D44Com 7|F5|F6"};
    // Thirty hand-overs in one second need more names than the single letters give, so a
    // two-letter suffix such as AA appears.
    for (int n = 0; n < 30; ++n)
        Run(&ReportHandlers::ExtractCallOverFlow, OverflowReport("1-" + std::to_string(n)));
    ASSERT_EQ(sender_.Sent.size(), 30u);
    EXPECT_TRUE(PathExists(dataDir_ + "flow/NORTH_2024030110151542AA.flw"));
    std::set<std::string> files;
    for (const Request& r : sender_.Sent) {
        // Every payload starts with "NORTH|", six characters, so the path runs from index 6 to the
        // next bar.
        const std::string path = r.Payload.substr(6, r.Payload.find('|', 6) - 6);
        // The EN runs from after "EN=" to just before the closing semicolon.
        const std::string en = r.Payload.substr(r.Payload.find("EN=") + 3, r.Payload.size() - r.Payload.find("EN=") - 4);
        EXPECT_TRUE(files.insert(path).second) << path;
        // Each named file must hold its own report's EN at a line end; the set check above rules
        // out two requests naming one file.
        EXPECT_NE(ReadBytes(path).find(en + "\r\n"), std::string::npos) << path << " " << en;
    }
    EXPECT_EQ(ErrorText().Take(), "");
}

Lines DisplayConnReport(const std::string& clf, const std::string& clb, const std::string& en, const std::string& nbr)
{
    Lines l(22, "  LINE");
    l[0] = HeaderLine("NORTH", "2024-03-01");
    Place(l, 5, 3, "CLF FLAG         =");
    Place(l, 5, 32, clf);
    Place(l, 6, 3, "CLB FLAG         =");
    Place(l, 6, 32, clb);
    Place(l, 8, 3, "EN PHYS (LOG)    =");
    Place(l, 8, 32, en);
    Place(l, 8, 50, nbr);
    Place(l, 9, 3, "EN PHYS (LOG)    =      OTHER");
    return l;
}

TEST_F(ReportHandlersTest, DisplayConnectionHandOverAndItsTwoRequests)
{
    // A trailing slash on the folder still gives a single slash in the file path.
    settings_.CallOverFlowDir = dataDir_ + "rls/";
    cmdList_ = {"NORTH|F2|F3|D44Com|F5|F6"};
    Run(&ReportHandlers::ExtractDisplayConn, DisplayConnReport("NO", "YES", "1-2-3 ", "  4711    "));
    const std::string path = dataDir_ + "rls/NORTH_2024030110151542.rls";
    EXPECT_TRUE(PathExists(path));
    const std::string head = "NORTH|" + path + "|F2|F3|F5|F6|";
    // Two requests of kind 4323, DISABLE then INIT. The EN keeps its trailing blank, while the NBR
    // is trimmed.
    EXPECT_EQ(sender_.Sent, (std::vector<Request>{
                                {"D44Com", 2, 4323, head + "DISABLE:SBLTYPE=SLIF,WTC=0,NA=1-2-3 ,NBR=4711;"},
                                {"D44Com", 2, 4323, head + "INIT:SBLTYPE=SLIF,NA=1-2-3 ,NBR=4711;"},
                            }));

    struct Case {
        const char* what;
        Lines lines;
        bool file;
        const char* error;
    } cases[] = {
        {"both flags NO", DisplayConnReport("NO", "NO", "1-2-3", "4711"), false, ""},
        {"empty EN", DisplayConnReport("YES", "YES", "", "4711"), false, ""},
        {"NBR with a separator", DisplayConnReport("YES", "NO", "1-2-3", "47,NA=9"), true,
         "ExtractDisplayConn+ EN or NBR unfit for a command"},
        {"EN with a control character", DisplayConnReport("YES", "NO", "1\x1b" "2", "4711"), true,
         "ExtractDisplayConn+ EN or NBR unfit for a command"},
    };
    for (const auto& c : cases) {
        sender_.Sent.clear();
        std::filesystem::remove_all(dataDir_ + "rls");
        Run(&ReportHandlers::ExtractDisplayConn, c.lines);
        EXPECT_EQ(std::filesystem::exists(dataDir_ + "rls"), c.file) << c.what;
        EXPECT_TRUE(sender_.Sent.empty()) << c.what;
        EXPECT_EQ(ErrorText().Take(), c.error) << c.what;
    }

    // A folder so long that the command would arrive cut: no request at all.
    settings_.CallOverFlowDir = dataDir_ + std::string(200, 'd');
    sender_.Sent.clear();
    Run(&ReportHandlers::ExtractDisplayConn, DisplayConnReport("YES", "NO", "1-2-3", "4711"));
    EXPECT_TRUE(sender_.Sent.empty());
    EXPECT_EQ(ErrorText().Take(), "ExtractDisplayConn+ request longer than 255 characters");

    // Without a hand-over folder the handler does nothing.
    settings_.CallOverFlowDir.clear();
    Run(&ReportHandlers::ExtractDisplayConn, DisplayConnReport("YES", "NO", "1-2-3", "4711"));
    EXPECT_TRUE(sender_.Sent.empty());
}

// A hand-over file the disk has no room for is no file, and no request
// sends the command program to it; the next hand-over, with room again,
// is written and announced.
TEST_F(ReportHandlersTest, AHandOverFileTheDiskCannotTakeIsNotAnnounced)
{
    settings_.CallOverFlowDir = dataDir_ + "flow";
    cmdList_ = {"NORTH|F2|F3|D44Com 7|F5|F6"};
    Run(&ReportHandlers::ExtractCallOverFlow, OverflowReport("1-2-3"));
    ASSERT_EQ(sender_.Sent.size(), 1u);
    sender_.Sent.clear();
    const std::string taken = dataDir_ + "flow/NORTH_2024030110151542.flw";
    const std::string full = dataDir_ + "flow/NORTH_2024030110151542A.flw";
    {
        // Thirty bytes cannot hold the hand-over file, so it is removed and never named in a
        // request; the error text names the file.
        test::FileSizeLimit fullDisk(30);
        Run(&ReportHandlers::ExtractCallOverFlow, OverflowReport("4-5-6"));
    }
    EXPECT_FALSE(PathExists(full));
    EXPECT_TRUE(sender_.Sent.empty());
    EXPECT_EQ(ErrorText().Take(), "ExtractCallOverFlow+ " + full + " not written");

    {
        // With no room at all, the display-connection file fails the same way; it goes into the
        // same folder as the flow files.
        test::FileSizeLimit fullDisk(0);
        Run(&ReportHandlers::ExtractDisplayConn, DisplayConnReport("YES", "NO", "1-2-3", "4711"));
    }
    EXPECT_FALSE(PathExists(dataDir_ + "flow/NORTH_2024030110151542.rls"));
    EXPECT_TRUE(sender_.Sent.empty());
    EXPECT_EQ(ErrorText().Take(), "ExtractDisplayConn+ " + dataDir_ + "flow/NORTH_2024030110151542.rls not written");

    // With room again, the next hand-over gets the A name the failed one would have had, and it is
    // announced.
    Run(&ReportHandlers::ExtractCallOverFlow, OverflowReport("7-8-9"));
    std::string bytes;
    for (const auto& line : OverflowReport("7-8-9"))
        bytes += line + "\r\n";
    EXPECT_EQ(ReadBytes(full), bytes);
    EXPECT_EQ(sender_.Sent, (std::vector<Request>{
                                {"D44Com 7", 2, CommandMessage, "NORTH|" + full + "|F2|F3|F5|F6|DISPLAY-CONN:EN=7-8-9;"},
                            }));
    EXPECT_TRUE(PathExists(taken));
}

// ---- The statistics programs ----

TEST_F(ReportHandlersTest, StatisticsProgramGetsTheDataFolderAsItsOneArgument)
{
    // A stub program that records its arguments, one a line.
    const std::string stub = dataDir_ + "PLAVEX.EXE";
    const std::string record = dataDir_ + "args.txt";
    // The stub writes its arguments to a temporary file and then renames it, so the poll below
    // never reads a half-written list.
    test::WriteBytes(stub, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record + ".tmp'\nmv '" +
                               record + ".tmp' '" + record + "'\n");
    ::chmod(stub.c_str(), 0755);
    // The program is asked for as "Plavex.exe" yet the stub is named PLAVEX.EXE; 0 means it was
    // started, and the data folder is its only argument.
    EXPECT_EQ(handlers_.StartStatisticsProgram("Plavex.exe"), 0);
    // The program may still be running when the call returns, so the test waits up to 500 × 10 ms
    // for its record.
    for (int i = 0; i < 500 && !PathExists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ReadBytes(record), dataDir_ + "\n");
    EXPECT_NE(handlers_.StartStatisticsProgram("PlavexG.exe"), 0);  // not there
}

// The store is shared by accounts of one group: the day folder's monitor
// index and statistics files let the group write when the umask does, as the
// store's own files do.
TEST(DayFolderFilesTest, TheMonitorIndexAndStatisticsFollowTheUmask)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string day = tmp.path().toStdString() + "/M202612/Day14/";
    // Each mask must give mode 0666 without the masked bits: 0002 gives 0664, and 0022 gives 0644.
    for (const mode_t mask : {mode_t{0002}, mode_t{0022}}) {
        const mode_t before = ::umask(mask);
        StatisticsFolders made;
        const bool statistics = AppendStatisticsRecords(made, day, "20261214.H01", "1\r\n", "title\r\n");
        const bool monitored = AppendMonitorIndexRecord(day + "20261214.IDM", T_ReportIndex_rec{}).has_value();
        ::umask(before);
        ASSERT_TRUE(statistics && monitored);
        for (const char* name : {"20261214.H01", "20261214.IDM"}) {
            struct stat st {};
            ASSERT_EQ(::stat((day + name).c_str(), &st), 0) << name;
            // Each file is removed after its check, so the second mask creates both files afresh
            // instead of reusing the first pair.
            EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << name;
            ::unlink((day + name).c_str());
        }
    }
}

} // namespace
} // namespace kestova
