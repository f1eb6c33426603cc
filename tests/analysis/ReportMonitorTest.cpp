// The report monitor on days written by the store's own writer in both entry
// kinds: re-reading a stored report, recording matches in the day monitor
// index, and a store matching that runs while a day rebuild waits.

#include "analysis/ReportMonitor.h"

#include "core/Settings.h"
#include "core/Tables.h"
#include "core/ThreadStringList.h"
#include "core/store/DayStore.h"
#include "core/store/StoreFormat.h"
#include "tests/StoreTestHelpers.h"
#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstring>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

namespace kestova {
namespace {

using Lines = std::vector<std::string>;
constexpr const char* kDate = "20261214";

std::string Bytes(const T_ReportIndex_rec& rec)
{
    return std::string(reinterpret_cast<const char*>(&rec), sizeof rec);
}

struct Row {
    std::string Bytes;
    int32_t RecNo;
    MonitorMatch Match;
};

class RecordingScreen final : public MonitorScreen {
public:
    bool Stopped = false;
    std::vector<Row> Rows;
    std::function<void()> OnRow;  // window messages that run while a row is made

    bool MonitorStopped() const override { return Stopped; }
    void PutReportInMonitorScreen(const T_ReportIndex_rec& rec, int32_t recNo, const MonitorMatch& match) override
    {
        Rows.push_back({kestova::Bytes(rec), recNo, match});
        if (OnRow)
            OnRow();
    }
    bool InitOverView(int) override { return true; }
};

class ReportMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        dataDir_ = tmp_.path().toStdString() + "/";
        day_ = DayFolder(dataDir_, kDate);
        tables_.ExchangeNames[1] = "NORTH";
        tables_.RrnTable[static_cast<std::size_t>(++tables_.RrnCount)] = T_Rrn_Lst{168, 5, 0, 0};
        monitorDay_ = kDate;
    }

    ReportMonitor& Monitor()
    {
        if (!monitor_) {
            monitor_ = std::make_unique<ReportMonitor>(ReportMonitorParts{
                dataDir_, settings_, tables_, monitorDay_, [] { return false; }, [this] { ++beeps_; }});
            monitor_->SetScreen(&screen_);
        }
        return *monitor_;
    }
    void Triggers(const std::string& text)
    {
        test::WriteBytes(dataDir_ + "Kestova.Mon", text);
        Monitor().ReadTriggerStrings();
    }

    // Stores lines through the store's writer (data entry and index record);
    // the record as the day index holds it.
    T_ReportIndex_rec Store(const Lines& lines, bool packed, const std::string& time = "113000",
                            uint8_t subDir = 0)
    {
        T_ReportIndex_rec rec;
        rec.SetDate(kDate);
        rec.SetTime(time);
        rec.Rrn = 168;
        rec.Group = 5;
        rec.Exchange = 1;
        rec.Flags = subDir;
        const std::string folder = day_ + ExchangeSubDir(rec.Exchange, subDir, tables_.ExchangeNames);
        QDir().mkpath(QString::fromStdString(folder));
        StoreOptions options;
        options.ZippedReports = packed;
        const StoreEntryResult r = StoreReportEntry(ReportDataFile(folder, kDate, rec.Group), IndexFile(), rec, lines, options);
        EXPECT_TRUE(r.ok());
        return *ReadIndexRecord(IndexFile(), r.Index.RecNo);
    }
    std::string IndexFile() const { return ReportIndexFile(day_, kDate); }
    std::string Idm() const { return MonitorIndexFile(day_, kDate); }

    QTemporaryDir tmp_;
    std::string dataDir_, day_, monitorDay_;
    ViewerSettings settings_;
    ClassificationTables tables_;
    RecordingScreen screen_;
    int beeps_ = 0;
    std::unique_ptr<ReportMonitor> monitor_;
};

TEST_F(ReportMonitorTest, ReReadingTakesTheHeaderAndTheLinesTheTriggersReach)
{
    Triggers("|00|02|CMD\r\n|01|01|OTHER|00|00|V|00|00|00|00|00|00|-\r\n");
    const Lines report = {test::HeaderLine("NORTH"), "***  ALARM =0042.   0168", "\x1b[4wCMD LINE", "LINE 3", "LINE 4"};
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "64-byte records");
        const T_ReportIndex_rec rec = Store(report, packed);
        if (packed) {
            // A packed entry is read whole, as it was stored.
            EXPECT_EQ(Monitor().ReadMonitorReport(rec), report);
        } else {
            EXPECT_EQ(Monitor().ReadMonitorReport(rec),
                      (Lines{test::HeaderLine("NORTH") + " Report Group:05 RRN:00168     0", report[1], "    CMD LINE"}));
            settings_.Halvik = true;
            EXPECT_EQ(Monitor().ReadMonitorReport(rec).front(), test::HeaderLine("NORTH") + "     0");
            settings_.Halvik = false;
        }
        const MonitorMatch m = Monitor().GetReport(rec);
        EXPECT_TRUE(m.MonitorMatchFound);
        EXPECT_EQ(m.MonitorCommandText, packed ? "\x1b[4wCMD" : "CMD");
    }
    // With a command in the header's added text.
    Triggers("|00|00|Group:05\r\n");
    const T_ReportIndex_rec rec = Store(report, false);
    EXPECT_EQ(Monitor().GetReport(rec).MonitorCommandText, "Group:05");
}

// The report lies in the sub-folder its writer named after the exchange; the
// table now spells the name in other letter case and the report is read all
// the same.
TEST_F(ReportMonitorTest, TheExchangeFolderIsFoundWhateverTheNamesLetterCase)
{
    const Lines report = {test::HeaderLine("NORTH"), "***  ALARM =0042.   0168", "LINE 2"};
    const T_ReportIndex_rec rec = Store(report, true, "113000", IdxFlagSubDir | IdxFlagNamedSubDir);
    ASSERT_TRUE(test::PathExists(day_ + "NORTH"));
    tables_.ExchangeNames[1] = "North";
    EXPECT_EQ(Monitor().ReadMonitorReport(rec), report);
}

TEST_F(ReportMonitorTest, AMissingTriggerFileKeepsTheTable)
{
    Triggers("|01|03|CMD\r\n|01|09|MORE\r\n");
    ::unlink((dataDir_ + "Kestova.Mon").c_str());
    Monitor().ReadTriggerStrings();
    EXPECT_EQ(Monitor().Triggers()->MonitorCount, 2);
    EXPECT_EQ(Monitor().Triggers()->MonitorMaxLine, 9);
    test::WriteBytes(dataDir_ + "KESTOVA.MON", "|01|04|ONE\r\n");
    Monitor().ReadTriggerStrings();
    EXPECT_EQ(Monitor().Triggers()->MonitorCount, 1);
    EXPECT_EQ(Monitor().Triggers()->MonitorMaxLine, 4);
}

TEST_F(ReportMonitorTest, DamagedEntriesReadAsNothing)
{
    Triggers("|00|09|LINE\r\n");
    const T_ReportIndex_rec good = Store({test::HeaderLine("NORTH"), "***  ALARM =0042.   0168", "LINE 2", "LINE 3"}, false);
    ASSERT_TRUE(Monitor().GetReport(good).MonitorMatchFound);

    struct Case {
        const char* what;
        void (*spoil)(T_ReportIndex_rec&);
        int beeps;
    };
    const Case cases[] = {
        {"a position behind the end of the file", [](T_ReportIndex_rec& r) { r.Position = 500; }, 1},
        {"a packed flag on a 64-byte entry", [](T_ReportIndex_rec& r) { r.Flags |= IdxFlagPacked; }, 0},
        {"a line count that misses the entry's end", [](T_ReportIndex_rec& r) { r.Lines = 3; }, 0},
        {"a data file that is not there", [](T_ReportIndex_rec& r) { r.Group = 7; }, 0},
    };
    for (const Case& c : cases) {
        T_ReportIndex_rec rec = good;
        c.spoil(rec);
        beeps_ = 0;
        EXPECT_EQ(Monitor().ReadMonitorReport(rec), Lines{}) << c.what;
        EXPECT_FALSE(Monitor().GetReport(rec).MonitorMatchFound) << c.what;
        EXPECT_EQ(beeps_, c.beeps * 2) << c.what;
    }
    settings_.Halvik = true;
    T_ReportIndex_rec behind = good;
    behind.Position = 500;
    beeps_ = 0;
    Monitor().GetReport(behind);
    EXPECT_EQ(beeps_, 0);

    // A count past the end of the file gives the lines the file still has.
    T_ReportIndex_rec longer = good;
    longer.Lines = 200;
    settings_.Halvik = false;
    Lines read = Monitor().ReadMonitorReport(longer);
    ASSERT_GE(read.size(), 4u);
    read.resize(4);
    EXPECT_EQ(read, (Lines{test::HeaderLine("NORTH") + " Report Group:05 RRN:00168     0", "***  ALARM =0042.   0168", "LINE 2", "LINE 3"}));
}

TEST_F(ReportMonitorTest, MatchesAreCopiedIntoTheDayMonitorIndex)
{
    Triggers("|01|03|CMD\r\n");
    EXPECT_FALSE(Monitor().PutReportInMonitor(false, Store({test::HeaderLine("NORTH"), "NO MATCH", "X"}, false), day_, kDate)
                     .MonitorMatchFound);
    EXPECT_FALSE(test::PathExists(Idm()));

    std::string want;
    for (int n = 0; n < 10; ++n) {
        T_ReportIndex_rec rec = Store({test::HeaderLine("NORTH"), "***  ALARM =0042.   0168", "CMD " + std::to_string(n)}, n % 2 == 1,
                                      "1130" + std::to_string(10 + n));
        rec.Reserved = 0x5A;  // never copied
        EXPECT_TRUE(Monitor().PutReportInMonitor(false, rec, day_, kDate).MonitorMatchFound);
        EXPECT_EQ(Monitor().MonitorIndexRecNo(), n);
        rec.Reserved = 0;
        want += Bytes(rec);
        if (n == 0) {
            EXPECT_EQ(test::ReadBytes(Idm()), want) << "the day's first match makes the file";
        }
    }
    EXPECT_EQ(test::ReadBytes(Idm()), want);
    EXPECT_EQ(test::ReadBytes(Idm())[30 + 40 * 9], '\0');
    ASSERT_EQ(screen_.Rows.size(), 10u);
    EXPECT_EQ(screen_.Rows[9].RecNo, 9);
    EXPECT_EQ(screen_.Rows[9].Match.MonitorCommandText, "CMD");

    // A torn last record is overwritten by the next copy.
    test::WriteBytes(Idm(), want + "partial");
    const T_ReportIndex_rec more = Store({test::HeaderLine("NORTH"), "x", "CMD 10"}, false, "113100");
    Monitor().PutReportInMonitor(false, more, day_, kDate);
    EXPECT_EQ(test::ReadBytes(Idm()), want + Bytes(more));
    EXPECT_EQ(Monitor().MonitorIndexRecNo(), 10);
}

TEST_F(ReportMonitorTest, RowsOnlyForTheShownDayWhileRunning)
{
    Triggers("|01|03|CMD\r\n");
    const Lines report = {test::HeaderLine("NORTH"), "x", "CMD"};
    screen_.Stopped = true;
    Monitor().PutReportInMonitor(true, Store(report, false, "113001"), day_, kDate, report);
    screen_.Stopped = false;
    monitorDay_ = "20261215";
    Monitor().PutReportInMonitor(true, Store(report, false, "113002"), day_, kDate, report);
    EXPECT_TRUE(screen_.Rows.empty());
    EXPECT_EQ(test::ReadBytes(Idm()).size(), 80u) << "recorded all the same";
}

TEST_F(ReportMonitorTest, ANewReportReachesLinesARereadOneDoesNot)
{
    // Command in line 1, verify in the same line, extract 1 four lines on:
    // beyond MonitorMaxLine (3), so only the new report has it.
    Triggers("|01|03|CMD|00|00|CMD|04|01|06|01|01|06\r\n");
    const Lines report = {test::HeaderLine("NORTH"), "CMD", "SECOND", "THIRD", "FOURTH", "FIFTH"};
    const T_ReportIndex_rec rec = Store(report, false);
    const MonitorMatch fresh = Monitor().PutReportInMonitor(true, rec, day_, kDate, report);
    EXPECT_EQ(fresh.MonitorExtract1, "FIFTH");
    EXPECT_EQ(fresh.MonitorExtract2, "SECOND");
    const MonitorMatch reread = Monitor().GetReport(rec);
    EXPECT_EQ(reread.MonitorExtract1, "");
    EXPECT_EQ(reread.MonitorExtract2, "SECOND");
}

// The store keeps no blanks at a line's end: a row made as the report comes
// in shows what the same report shows once its day is rebuilt.
TEST_F(ReportMonitorTest, ANewReportsExtractsKeepNoTrailingBlanksTheStoreDrops)
{
    Triggers("|01|03|CMD|00|00|CMD|00|01|12|01|01|12\r\n");
    const Lines report = {test::HeaderLine("NORTH"), "CMD  X      ", "Y    "};
    for (const bool packed : {false, true}) {
        const T_ReportIndex_rec rec = Store(report, packed, packed ? "113001" : "113000");
        TThreadStringList list;
        list.AddLines(report);
        screen_.Rows.clear();
        Monitor().PutReportInMonitor1(1, rec, kDate, day_, list, false);
        ASSERT_EQ(screen_.Rows.size(), 1u);
        const MonitorMatch reread = Monitor().GetReport(rec);
        EXPECT_EQ(reread.MonitorExtract1, "CMD  X") << packed;
        EXPECT_EQ(reread.MonitorExtract2, "Y") << packed;
        EXPECT_EQ(screen_.Rows[0].Match.MonitorExtract1, reread.MonitorExtract1) << packed;
        EXPECT_EQ(screen_.Rows[0].Match.MonitorExtract2, reread.MonitorExtract2) << packed;
    }
}

// A line longer than the store keeps: text past its cut matches nothing, as
// it would not once the day is rebuilt.
TEST_F(ReportMonitorTest, ANewReportMatchesOnlyWhatTheStoreKeepsOfALongLine)
{
    Triggers("|01|01|TAIL\r\n");
    for (const std::size_t lead : {kMaxReportLine - 4, kMaxReportLine - 3}) {
        SCOPED_TRACE(lead);
        const Lines report = {test::HeaderLine("NORTH"), std::string(lead, 'x') + "TAIL", "Y"};
        const T_ReportIndex_rec rec = Store(report, false, lead % 2 ? "113001" : "113000");
        TThreadStringList list;
        list.AddLines(report);
        screen_.Rows.clear();
        Monitor().PutReportInMonitor1(1, rec, kDate, day_, list, false);
        const bool kept = lead + 4 <= kMaxReportLine;
        EXPECT_EQ(screen_.Rows.size(), kept ? 1u : 0u);
        EXPECT_EQ(Monitor().GetReport(rec).MonitorMatchFound, kept);
    }
}

TEST_F(ReportMonitorTest, TheStoresNewLinesComeFromItsListBelowAnErrorLine)
{
    Triggers("|00|00|2020-01-01\r\n");
    const Lines report = {"    NORTH             2020-01-01  11:30:00", "x", "y"};
    const T_ReportIndex_rec rec = Store(report, false);
    TThreadStringList list;
    list.AddLines({test::HeaderLine("NORTH"), report[0], report[1], report[2]});
    Monitor().PutReportInMonitor1(1, rec, kDate, day_, list, true);
    ASSERT_EQ(screen_.Rows.size(), 1u);
    EXPECT_EQ(screen_.Rows[0].Match.MonitorCommandText, "2020-01-01");
    Monitor().PutReportInMonitor1(1, Store(report, false, "113001"), kDate, day_, list, false);
    EXPECT_EQ(screen_.Rows.size(), 1u) << "the error line is not the header";
}

// A packed entry's position counts bytes, a plain one's 64-byte records: a
// plain report at record n of the file is another report than the packed
// one at byte n.
TEST_F(ReportMonitorTest, APlainReportAtTheNumberOfAPackedOnesByteIsRecordedToo)
{
    Triggers("|01|03|CMD\r\n");
    const Lines matching = {test::HeaderLine("NORTH"), "CMD", "x"};
    Store({test::HeaderLine("NORTH"), "FIRST", "x"}, false);
    const T_ReportIndex_rec packed = Store(matching, true, "113001");
    Monitor().PutReportInMonitor(true, packed, day_, kDate, matching);
    const std::string dataFile = ReportDataFile(day_, kDate, 5);
    while ((test::ReadBytes(dataFile).size() + 63) / 64 < static_cast<std::size_t>(packed.Position))
        Store({test::HeaderLine("NORTH"), "OTHER"}, false, "113002");
    const T_ReportIndex_rec plain = Store(matching, false, "113003");
    ASSERT_EQ(plain.Position, packed.Position);

    Monitor().PutReportInMonitor(true, plain, day_, kDate, matching);
    EXPECT_EQ(test::ReadBytes(Idm()), Bytes(packed) + Bytes(plain));
    EXPECT_EQ(screen_.Rows.size(), 2u);
}

// A day rebuild walks the day index and re-reads each report; meanwhile
// (window messages run while it makes a row) the store files a new matching
// report of the same day and records it. The report ends up once in the
// list and once in the monitor index, wherever the store's record landed.
TEST_F(ReportMonitorTest, AReportStoredDuringARebuildIsRecordedOnce)
{
    for (const char* landed : {"113000", "120000"}) {
        SCOPED_TRACE(landed);
        QDir(QString::fromStdString(day_)).removeRecursively();
        screen_.Rows.clear();
        Triggers("|01|03|CMD\r\n");
        Store({test::HeaderLine("NORTH", "2026-12-14", "11:40:00"), "CMD A", "x"}, false, "114000");
        Store({test::HeaderLine("NORTH", "2026-12-14", "11:41:00"), "NOTHING", "x"}, true, "114100");
        Store({test::HeaderLine("NORTH", "2026-12-14", "11:42:00"), "CMD B", "x"}, true, "114200");

        bool stored = false;
        screen_.OnRow = [&] {
            if (stored)
                return;
            stored = true;
            const Lines report = {test::HeaderLine("NORTH"), "CMD NEW", "x"};
            // The store writes the entry, records the match, then files the index record.
            const T_ReportIndex_rec rec = Store(report, false, landed);
            TThreadStringList list;
            list.AddLines(report);
            Monitor().PutReportInMonitor1(1, rec, kDate, day_, list, false);
        };
        ::unlink(Idm().c_str());
        for (int32_t i = 0; i < IndexRecordCount(IndexFile()); ++i) {
            T_ReportIndex_rec rec = *ReadIndexRecord(IndexFile(), i);
            rec.Reserved = 0;
            Monitor().PutReportInMonitor(false, rec, day_, kDate);
        }
        screen_.OnRow = nullptr;

        std::vector<std::string> commands;
        for (const Row& row : screen_.Rows)
            commands.push_back(row.Match.MonitorCommandText + " " + std::to_string(row.RecNo));
        EXPECT_EQ(commands, (Lines{"CMD 0", "CMD 1", "CMD 2"}));
        const std::string idm = test::ReadBytes(Idm());
        ASSERT_EQ(idm.size(), 120u);
        for (int n = 0; n < 3; ++n)
            EXPECT_EQ(idm.substr(40u * n, 40), screen_.Rows[n].Bytes);
        EXPECT_NE(idm.substr(0, 40), idm.substr(40, 40));
        EXPECT_NE(idm.substr(40, 40), idm.substr(80, 40));
        EXPECT_NE(idm.substr(0, 40), idm.substr(80, 40));
    }
}

} // namespace
} // namespace kestova
