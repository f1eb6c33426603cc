#include "service/store/CollectorStore.h"

#include "core/Tables.h"
#include "core/ThreadStringList.h"
#include "core/store/DayStore.h"
#include "core/store/ReportHeader.h"
#include "core/store/StoreFormat.h"
#include "platform/Clock.h"
#include "platform/ErrorLog.h"

#include "tests/StoreTestHelpers.h"
#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <QDir>
#include <QTemporaryDir>

#include <string>
#include <vector>


namespace kestova {
namespace {

using Bytes = std::string;
using Lines = std::vector<std::string>;
using test::HeaderLine;
using test::PathExists;
constexpr auto* B = &test::ByteString;

Bytes Substituted(const Bytes& text)
{
    Bytes out;
    for (char c : text)
        out += static_cast<char>(SubstituteByte(static_cast<uint8_t>(c)));
    return out;
}

// As the pump hands a report over: STX marker, header, lines, the ETX line
// and two empty lines.
Lines Handed(const Lines& report)
{
    Lines lines = {"\x02"};
    lines.insert(lines.end(), report.begin(), report.end());
    lines.insert(lines.end(), {"END\x03", "", ""});
    return lines;
}

class CollectorStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        SetCurrentClock(&clock_);
        settings_.DataDir = tmp_.path().toStdString() + "/";
        tables_.ExchangeNames[0] = "All Exchanges";
        tables_.ExchangeNames[2] = "NORTH";
        tables_.RrnCount = 2;
        tables_.RrnTable[2] = T_Rrn_Lst{168, 5, 0, 0};
    }
    void TearDown() override { SetCurrentClock(nullptr); }

    CollectorStore& Store()
    {
        if (!store_)
            store_ = std::make_unique<CollectorStore>(settings_, tables_);
        return *store_;
    }
    void Put(const Lines& lines)
    {
        list_.Clear();
        for (const auto& l : lines)
            list_.Add(l);
        Store().PutReportInFile(list_);
    }
    std::string Day(const std::string& date = "20261214") const { return DayFolder(settings_.DataDir, date); }
    std::string Index(const std::string& date = "20261214") const { return ReportIndexFile(Day(date), date); }
    // The viewer's readers, by the index record's flags alone.
    Lines ReadBack(int32_t recNo, const std::string& date = "20261214") const
    {
        return test::ReadStoredReport(settings_.DataDir, tables_.ExchangeNames, date, recNo);
    }

    ManualClock clock_{QDateTime(QDate(2026, 12, 14), QTime(12, 0))};
    QTemporaryDir tmp_;
    CollectorStoreSettings settings_;
    ClassificationTables tables_;
    std::unique_ptr<CollectorStore> store_;
    TThreadStringList list_;
};

const std::string kAlarm = "***  ALARM =0042.   0168";

TEST_F(CollectorStoreTest, PackedEntryInTheExchangeFolderByteForByte)
{
    Put(Handed({HeaderLine("NORTH"), kAlarm}));

    Bytes text;
    ASSERT_TRUE(test::UnpackEntry(test::ReadBytes(Day() + "NORTH/20261214.05"), text));
    EXPECT_EQ(text, HeaderLine("NORTH") + "\r\n" + kAlarm + "\r\nEND\r\n\r\n\r\n");

    const Bytes record = B({6, '1', '1', '3', '0', '0', '0', 8, '2', '0', '2', '6', '1', '2', '1', '4',
                            0, 0, 0, 0,  // Position: the first byte of the file
                            5,           // Group
                            0xA8, 0,     // Rrn 168
                            2,           // Exchange NORTH
                            7, 0,        // Lines: 5 stored lines + 2
                            42, 0,       // SeqNo
                            0x39,        // 01h, 08h, 10h, 20h
                            0, 0, 3,     // PrintState, Reserved, Urgency
                            0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(test::ReadBytes(Index()), record);
    EXPECT_EQ(list_.Count(), 5);  // the caller empties it
    EXPECT_EQ(ReadBack(0), (Lines{HeaderLine("NORTH"), kAlarm, "END", "", ""}));
}

TEST_F(CollectorStoreTest, PlainEntryWhenZippedReportsIsOff)
{
    settings_.ZippedReports = false;
    Put(Handed({HeaderLine("NORTH"), kAlarm}));

    // STX CR LF CR LF, every line substituted with CR LF, ETX CR LF CR LF,
    // blanks up to the 63rd byte of the last record and a CR.
    const Bytes stream = "\x02\r\n\r\n" + Substituted(HeaderLine("NORTH")) + "\r\n" + Substituted(kAlarm) + "\r\n" +
                         Substituted("END") + "\r\n\r\n\r\n\x03\r\n\r\n";
    ASSERT_EQ(stream.size(), 89u);
    EXPECT_EQ(test::ReadBytes(Day() + "NORTH/20261214.05"), stream + Bytes(38, ' ') + "\r");
    const auto rec = ReadIndexRecord(Index(), 0);
    EXPECT_EQ(rec->Flags, 0x59);  // 01h, 08h, 10h, 40h
    EXPECT_EQ(int{rec->Position}, 0);
    EXPECT_EQ(ReadBack(0), (Lines{HeaderLine("NORTH"), kAlarm, "END", "", ""}));

    // With run codes the viewer reads it the same.
    settings_.Compress = true;
    store_.reset();
    Put(Handed({HeaderLine("NORTH", "2026-12-14", "11:31:00"), kAlarm}));
    EXPECT_EQ(ReadIndexRecord(Index(), 1)->Flags, 0x19);
    EXPECT_EQ(int{ReadIndexRecord(Index(), 1)->Position}, 2);
    EXPECT_EQ(ReadBack(1), (Lines{HeaderLine("NORTH", "2026-12-14", "11:31:00"), kAlarm, "END", "", ""}));
}

TEST_F(CollectorStoreTest, LongLineFlagCountsEightyTwoInPackedEntries)
{
    const struct {
        bool zipped;
        std::size_t length;
        bool longFlag;
    } cases[] = {{true, 82, false}, {true, 83, true}, {false, 80, false}, {false, 81, true}};
    for (const auto& c : cases) {
        settings_.ZippedReports = c.zipped;
        store_.reset();
        Put(Handed({HeaderLine("NORTH"), kAlarm, std::string(c.length, 'w') + "  "}));
        EXPECT_EQ((Store().IndexRecNew.Flags & IdxFlagLongLine) != 0, c.longFlag) << c.zipped << " " << c.length;
    }
}

TEST_F(CollectorStoreTest, DateTestAndLinesBeforeTheHeader)
{
    clock_.Set(QDateTime(QDate(2026, 12, 14), QTime(12, 7, 3)));
    // 25 hours away: the error line goes on top and today's day is used.
    const std::string late = HeaderLine("NORTH", "2026-12-15", "13:10:00");
    Put(Handed({late, kAlarm}));
    EXPECT_TRUE(Store().DateTimeError);
    EXPECT_EQ(ReadBack(0), (Lines{"  Date-Time Error !!  2026-12-14  12:07:03", late, kAlarm, "END", "", ""}));
    EXPECT_EQ(Store().IndexRecNew.TimeText(), "120703");
    EXPECT_EQ(int{Store().IndexRecNew.Lines}, 8);
    EXPECT_EQ(Store().CurrentFolder, Day() + "NORTH/");

    // 24 hours away is accepted and filed under its own day.
    Put(Handed({HeaderLine("NORTH", "2026-12-15", "12:59:00"), kAlarm}));
    EXPECT_FALSE(Store().DateTimeError);
    EXPECT_EQ(ReadIndexRecord(Index("20261215"), 0)->TimeText(), "125900");

    // A day 35 in the header is an error, not a folder.
    Put(Handed({HeaderLine("NORTH", "2026-12-35"), kAlarm}));
    EXPECT_TRUE(Store().DateTimeError);
    EXPECT_FALSE(PathExists(settings_.DataDir + "M202612/Day35"));
    EXPECT_EQ(IndexRecordCount(Index()), 2);

    // Lines before the header go; number, urgency and exchange were read
    // from the lines as handed over.
    Put({"\x02", "SOME NOISE", HeaderLine("NORTH", "2026-12-14", "10:00:00"), kAlarm, "END\x03", "", ""});
    EXPECT_FALSE(Store().DateTimeError);
    EXPECT_EQ(Store().IndexRecNew.Exchange, 0);
    EXPECT_EQ(int{Store().IndexRecNew.Rrn}, 0);
    EXPECT_EQ(Store().CurrentFolder, Day() + "All Exchanges/");
    EXPECT_EQ(ReadBack(0), (Lines{HeaderLine("NORTH", "2026-12-14", "10:00:00"), kAlarm, "END", "", ""}));
}

TEST_F(CollectorStoreTest, UnknownNamesAndNumbers)
{
    Put(Handed({HeaderLine("WEST"), "***  ALARM =0001.   0999"}));
    EXPECT_TRUE(PathExists(Day() + "All Exchanges/20261214.00"));
    Put(Handed({HeaderLine(""), "PLAIN", "NO = 04445"}));
    EXPECT_EQ(Store().IndexRecNew.Exchange, 0);
    EXPECT_EQ(int{Store().IndexRecNew.Rrn}, 4445);
    EXPECT_EQ(Store().IndexRecNew.Group, 0);
    Put(Handed({HeaderLine("NORTH"), "*** ANOMALY =0001.   0168"}));
    EXPECT_EQ(int{Store().IndexRecNew.Rrn}, 48);
}

// The exchange list keeps leading blanks and a hand-edited file may add
// trailing ones; the viewer files such an exchange under its number and its
// trimmed name, and a report the collector stores must land there too.
TEST_F(CollectorStoreTest, ExchangeNamesWithBlanksFileAsTheViewerFilesThem)
{
    tables_.ExchangeNames[5] = " EAST";
    tables_.ExchangeNames[6] = "WEST  ";
    const struct {
        const char* header;
        int exchange;
        const char* folder;
    } cases[] = {{"EAST", 5, "EAST/"}, {"WEST", 6, "WEST/"}, {"NORTH", 2, "NORTH/"}};
    for (const auto& c : cases) {
        Put(Handed({HeaderLine(c.header), kAlarm}));
        EXPECT_EQ(int{Store().IndexRecNew.Exchange}, c.exchange) << c.header;
        EXPECT_EQ(Store().CurrentFolder, Day() + c.folder) << c.header;
        EXPECT_EQ(FindExchange(HeaderLine(c.header), tables_.ExchangeNames, true), c.exchange) << c.header;
    }
    EXPECT_TRUE(PathExists(Day() + "EAST/20261214.05"));
    EXPECT_FALSE(PathExists(Day() + "All Exchanges"));
}

TEST_F(CollectorStoreTest, AnExchangeRenamedInLetterCaseOnlyKeepsItsDayInOneFolder)
{
    tables_.ExchangeNames[2] = "North";
    Put(Handed({HeaderLine("North", "2026-12-14", "10:00:00"), "FIRST"}));
    tables_.ExchangeNames[2] = "NORTH";
    Put(Handed({HeaderLine("NORTH", "2026-12-14", "11:00:00"), "SECOND"}));

    EXPECT_EQ(QDir(QString::fromStdString(Day())).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"North"});
    EXPECT_EQ(ReadBack(0)[1], "FIRST");
    EXPECT_EQ(ReadBack(1)[1], "SECOND");
}

// The operator renames the exchange's folder of the day in letter case: the
// next pass's reports go into it, not into a folder made again beside it.
TEST_F(CollectorStoreTest, AFolderRenamedInLetterCaseDuringTheDayTakesTheNextReports)
{
    Put(Handed({HeaderLine("NORTH", "2026-12-14", "10:00:00"), "FIRST"}));
    ASSERT_EQ(::rename((Day() + "NORTH").c_str(), (Day() + "North").c_str()), 0);
    Put(Handed({HeaderLine("NORTH", "2026-12-14", "11:00:00"), "SECOND"}));

    EXPECT_EQ(QDir(QString::fromStdString(Day())).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"North"});
    EXPECT_EQ(ReadBack(1)[1], "SECOND");
}

TEST_F(CollectorStoreTest, IndexInTimeOrder)
{
    for (const char* time : {"11:00:00", "12:00:00", "11:00:00", "10:00:00"})
        Put(Handed({HeaderLine("NORTH", "2026-12-14", time), "PLAIN " + std::string(time)}));
    std::vector<std::string> order;
    for (int i = 0; i < 4; ++i)
        order.push_back(ReadBack(i)[1]);
    EXPECT_EQ(order, (std::vector<std::string>{"PLAIN 10:00:00", "PLAIN 11:00:00", "PLAIN 11:00:00", "PLAIN 12:00:00"}));
    EXPECT_EQ(Store().IndexCount, 3);
    // The equal time went after the first one.
    EXPECT_EQ(int{ReadIndexRecord(Index(), 1)->Position}, 0);
}

// A busy day passes the 32,767 records a 16-bit count would hold: the next
// records are appended and moved into time order like the first ones.
TEST_F(CollectorStoreTest, DayIndexGoesOnPastThirtyTwoThousandRecords)
{
    Put(Handed({HeaderLine("NORTH", "2026-12-14", "11:00:00"), kAlarm}));
    const Bytes first = test::ReadBytes(Index());
    ASSERT_EQ(first.size(), 40u);
    Bytes filled;
    for (int i = 0; i < 32766; ++i)
        filled += first;
    test::WriteBytes(Index(), filled);

    Put(Handed({HeaderLine("NORTH", "2026-12-14", "11:30:00"), "RECORD 32767"}));
    EXPECT_EQ(Store().IndexCount, 32766);
    Put(Handed({HeaderLine("NORTH", "2026-12-14", "11:40:00"), "RECORD 32768"}));
    EXPECT_EQ(Store().IndexCount, 32767);
    Put(Handed({HeaderLine("NORTH", "2026-12-14", "10:00:00"), "EARLIEST"}));
    EXPECT_EQ(Store().IndexCount, 32768);

    ASSERT_EQ(IndexRecordCount(Index()), 32769);
    EXPECT_EQ(ReadBack(0)[1], "EARLIEST");
    EXPECT_EQ(ReadBack(32767)[1], "RECORD 32767");
    EXPECT_EQ(ReadBack(32768)[1], "RECORD 32768");
    EXPECT_EQ(test::ReadBytes(Index()).substr(40, 40), first);  // the older ones moved up by one
}

TEST_F(CollectorStoreTest, CleanupIsArmedOncePerNewDay)
{
    Put(Handed({HeaderLine("NORTH"), kAlarm}));
    EXPECT_FALSE(Store().CleanupDue);
    clock_.Set(QDateTime(QDate(2026, 12, 15), QTime(0, 1)));
    Put(Handed({HeaderLine("NORTH", "2026-12-15", "00:00:30"), kAlarm}));
    EXPECT_TRUE(Store().CleanupDue);
    Store().CleanupDue = false;
    Put(Handed({HeaderLine("NORTH", "2026-12-15", "00:00:40"), kAlarm}));
    EXPECT_FALSE(Store().CleanupDue);
    EXPECT_EQ(Store().LastStoreDay, "20261215");

    // A start arms one walk, so a collector started again every day before
    // its first report of the day still walks; its reports that day arm none.
    clock_.Set(QDateTime(QDate(2026, 12, 16), QTime(0, 5)));
    Store().ResetStore("20261216");
    EXPECT_TRUE(Store().CleanupDue);
    Store().CleanupDue = false;
    Put(Handed({HeaderLine("NORTH", "2026-12-16", "00:04:00"), kAlarm}));
    EXPECT_FALSE(Store().CleanupDue);
}

TEST_F(CollectorStoreTest, ViewerLockAroundEveryStore)
{
    std::vector<std::string> steps;
    bool stopping = false;
    Store().WaitViewerLock = [&] { steps.push_back(Store().StoreBlocked ? "wait+blocked" : "wait"); };
    Store().NotifyViewerLock = [&] { steps.push_back(Store().StoreBlocked ? "notify+blocked" : "notify"); };
    Store().ServiceStopping = [&] { return stopping; };

    Put(Handed({HeaderLine("NORTH"), kAlarm}));
    Put({"\x02", HeaderLine("NORTH")});  // too short: still told
    Put({"\x02", "a", "b", HeaderLine("NORTH"), "x"});  // fewer than 3 lines after dropping
    stopping = true;
    Put(Handed({HeaderLine("NORTH"), kAlarm}));
    EXPECT_EQ(steps, (std::vector<std::string>{"wait", "notify", "wait", "notify", "wait", "notify"}));
    EXPECT_EQ(IndexRecordCount(Index()), 1);
    EXPECT_FALSE(Store().StoreBlocked);
}

// The pump's passes store byte for byte what report-by-report stores do.
TEST_F(CollectorStoreTest, PassesStoreTheSameBytesAsReportByReport)
{
    const Lines times = {"11:30:00", "11:30:05", "11:29:00", "11:31:00", "11:00:00"};
    for (const bool zipped : {false, true}) {
        settings_.ZippedReports = zipped;
        Bytes stored[2];
        for (const int inPasses : {0, 1}) {
            QDir(QString::fromStdString(Day())).removeRecursively();
            store_.reset();
            for (std::size_t i = 0; i < times.size(); ++i) {
                if (inPasses && i % 2 == 0)
                    Store().BeginStorePass();
                Put(Handed({HeaderLine("NORTH", "2026-12-14", times[i]), kAlarm, "LINE " + std::to_string(i)}));
                if (inPasses && i % 2 == 1)
                    Store().EndStorePass();
            }
            if (inPasses)
                Store().EndStorePass();
            stored[inPasses] = test::ReadBytes(Day() + "NORTH/20261214.05") + test::ReadBytes(Index());
        }
        EXPECT_EQ(stored[1], stored[0]) << "ZippedReports " << zipped;
        EXPECT_EQ(ReadBack(0), (Lines{HeaderLine("NORTH", "2026-12-14", "11:00:00"), kAlarm, "LINE 4", "END", "", ""}));
    }
}

// A report whose data entry cannot be written waits in its list as it was
// handed over, lines above a late header included: once the way is clear it
// is filed where it would have been filed at once, by the number, urgency and
// exchange read from those lines.
TEST_F(CollectorStoreTest, AKeptReportIsFiledAsItsFirstTryReadIt)
{
    const std::string header = HeaderLine("NORTH", "2026-12-14", "10:00:00");
    const Lines handed = {"\x02", "SOME NOISE", header, kAlarm, "END\x03", "", ""};
    test::WriteBytes(settings_.DataDir + "M202612", "a file where the month folder belongs");
    Put(handed);
    ASSERT_TRUE(Store().ReportKept);
    EXPECT_EQ(list_.LockList(), (Lines{"SOME NOISE", header, kAlarm, "END\x03", "", ""}));
    list_.UnlockList();
    ErrorText().Take();

    ASSERT_EQ(std::remove((settings_.DataDir + "M202612").c_str()), 0);
    Store().PutReportInFile(list_);
    EXPECT_FALSE(Store().ReportKept);
    EXPECT_EQ(Store().IndexRecNew.Exchange, 0);
    EXPECT_EQ(int{Store().IndexRecNew.Rrn}, 0);
    EXPECT_EQ(Store().CurrentFolder, Day() + "All Exchanges/");
    EXPECT_EQ(ReadBack(0), (Lines{header, kAlarm, "END", "", ""}));
}

// A report whose index record could not be written waits with its entry in
// the data file; when the walk deletes that file meanwhile (a group kept for
// 0 months), the next try writes the report again whole rather than a record
// that points at nothing.
TEST_F(CollectorStoreTest, AnOwedIndexRecordWhoseDataFileWentWritesTheReportAgain)
{
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Index())));
    Put(Handed({HeaderLine("NORTH"), kAlarm}));
    ASSERT_TRUE(Store().ReportKept);
    const std::string data = Day() + "NORTH/20261214.05";
    ASSERT_TRUE(PathExists(data));

    ASSERT_EQ(std::remove(data.c_str()), 0);
    ASSERT_TRUE(QDir().rmdir(QString::fromStdString(Index())));
    Store().PutReportInFile(list_);
    EXPECT_FALSE(Store().ReportKept);
    ASSERT_EQ(IndexRecordCount(Index()), 1);
    EXPECT_EQ(ReadBack(0), (Lines{HeaderLine("NORTH"), kAlarm, "END", "", ""}));
    ErrorText().Take();
}

// The same when the viewer's writer makes the data file again and fills it
// past the entry's place meanwhile: the record must not point at its report.
TEST_F(CollectorStoreTest, AnOwedIndexRecordWhoseDataFileWasMadeAgainWritesTheReportAgain)
{
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Index())));
    Put(Handed({HeaderLine("NORTH"), kAlarm}));
    ASSERT_TRUE(Store().ReportKept);
    const std::string data = Day() + "NORTH/20261214.05";
    ASSERT_EQ(std::remove(data.c_str()), 0);
    const Lines other = {HeaderLine("NORTH", "2026-12-14", "11:40:00"), kAlarm, "FROM THE VIEWER"};
    ASSERT_TRUE(AppendReportEntry(data, other, 0x18, StoreOptions{.ZippedReports = true}).ok());

    ASSERT_TRUE(QDir().rmdir(QString::fromStdString(Index())));
    Store().PutReportInFile(list_);
    EXPECT_FALSE(Store().ReportKept);
    ASSERT_EQ(IndexRecordCount(Index()), 1);
    EXPECT_EQ(ReadBack(0), (Lines{HeaderLine("NORTH"), kAlarm, "END", "", ""}));
    ErrorText().Take();
}

// A viewer that holds the store lock meets none of the day's files held open,
// and the writer waits for it holding no file lock.
TEST_F(CollectorStoreTest, FilesAreClosedWhileAViewerHoldsTheStoreLock)
{
    bool viewerHolds = false;
    std::vector<std::size_t> openAtWait;
    Store().ViewerHoldsLock = [&] { return viewerHolds; };
    Store().WaitViewerLock = [&] { openAtWait.push_back(Store().Files.OpenCount()); };

    Store().BeginStorePass();
    Put(Handed({HeaderLine("NORTH"), kAlarm}));
    Put(Handed({HeaderLine("NORTH", "2026-12-14", "11:30:01"), kAlarm}));
    EXPECT_EQ(Store().Files.OpenCount(), 2u);
    viewerHolds = true;
    Put(Handed({HeaderLine("NORTH", "2026-12-14", "11:30:02"), kAlarm}));
    EXPECT_EQ(openAtWait, (std::vector<std::size_t>{0, 2, 0}));
    Store().EndStorePass();
    EXPECT_EQ(Store().Files.OpenCount(), 0u);

    // Held open again between passes once the viewer has let go.
    viewerHolds = false;
    Store().BeginStorePass();
    Put(Handed({HeaderLine("NORTH", "2026-12-14", "11:30:03"), kAlarm}));
    Store().EndStorePass();
    EXPECT_EQ(Store().Files.OpenCount(), 2u);
    EXPECT_EQ(Store().Files.LockedCount(), 0u);
    EXPECT_EQ(IndexRecordCount(Index()), 4);
    EXPECT_EQ(ReadBack(3), (Lines{HeaderLine("NORTH", "2026-12-14", "11:30:03"), kAlarm, "END", "", ""}));

    Store().CloseFiles();
    EXPECT_EQ(Store().Files.OpenCount(), 0u);
}

} // namespace
} // namespace kestova
