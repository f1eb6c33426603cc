/*
 * Tests the retention clean-up of the report store and the navigation over its day folders, on a
 * temporary data folder with a manual clock and tick waiter installed as the current ones.
 * HousekeepingTest builds month, day and exchange folders through the store's own path helpers and
 * writes small files into them. Its Run sets DeleteOldDue, calls DeleteOldReports and expects the
 * flag cleared. Most deletions take two runs: data files expire in the first, and the index and
 * the emptied folders go in the next. DayNavigationTest reuses the fixture to write index files
 * and step through days and records.
 */
#include "core/store/Housekeeping.h"

#include "core/Tables.h"
#include "core/store/DayFiles.h"
#include "core/store/DayStore.h"
#include "core/store/DayWriter.h"
#include "core/store/StoreFormat.h"
#include "platform/Clock.h"
#include "platform/DiskSpace.h"
#include "platform/TickWait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace kestova {
namespace {

class HousekeepingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        root_ = tmp_.path().toStdString() + "/";
        dataDir_ = root_ + "data/";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dataDir_)));
        // Today is 2024-05-20 in every test, so 3 months of retention put the limit at 20240220,
        // and 0 months put it at today itself.
        clock_.Set(QDateTime(QDate(2024, 5, 20), QTime(12, 0)));
        // Both are installed for the code under test; TearDown sets them back to null so that no
        // later test keeps pointers into this fixture once it is destroyed.
        SetCurrentClock(&clock_);
        SetTickWaiter(&waiter_);
        // Slot 0 names the folder that holds reports for all exchanges, which
        // JudgesExchangeSubFoldersByNumberAndByName expects to be emptied like the others.
        tables_.ExchangeNames[0] = "All Exchanges";
    }
    void TearDown() override
    {
        SetTickWaiter(nullptr);
        SetCurrentClock(nullptr);
    }

    // The parent folders are made first, so a path into a day or exchange folder that does not
    // exist yet still works; by default the file holds one byte.
    static void Write(const std::string& path, const std::string& bytes = "x")
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(QString::fromStdString(path)).path()));
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
    }
    static bool Exists(const std::string& path)
    {
        // lstat, not stat, so a symbolic link is checked itself rather than followed, and it
        // counts as existing even when its target is gone.
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0;
    }
    std::string Day(const std::string& yyyymmdd) const { return DayFolder(dataDir_, yyyymmdd); }
    // Arms the due flag as a timer would and checks that the run clears it, whatever the run
    // deleted.
    void Run()
    {
        state_.DeleteOldDue = true;
        // The false is the argument that, when true, makes the call only clear the flag, as
        // HalvikOnlyClearsTheFlag shows.
        DeleteOldReports(dataDir_, tables_, false, state_);
        EXPECT_FALSE(state_.DeleteOldDue);
    }

    QTemporaryDir tmp_;
    std::string root_;
    std::string dataDir_;
    ManualClock clock_;
    // Declared after clock_ because it is built from it; it counts the ticks waited, which the
    // tests read back.
    ManualTickWaiter waiter_{clock_};
    ClassificationTables tables_;
    HousekeepingState state_;
};

TEST_F(HousekeepingTest, RetentionLimitMovesTheMonthBack)
{
    // The limit is a whole number of months back on the same day. For example, 20240131 one month
    // back is 20231231, and 27 months before 20240315 is 2 years and 3 months back, which gives
    // 20211215.
    EXPECT_EQ(RetentionLimit("20240520", 3), "20240220");
    EXPECT_EQ(RetentionLimit("20240520", 0), "20240520");
    EXPECT_EQ(RetentionLimit("20240131", 1), "20231231");
    EXPECT_EQ(RetentionLimit("20240315", 27), "20211215");
}

TEST_F(HousekeepingTest, DeletesDataFilesOlderThanTheirGroupsRetention)
{
    // With today 20240520, group 5 keeps files from 20240220 on and group 6 keeps only today's. A
    // file dated on the limit itself stays, so feb20 and may20 survive.
    tables_.DeleteMonths[5] = 3;
    tables_.DeleteMonths[6] = 0;
    const std::string feb19 = ReportDataFile(Day("20240219"), "20240219", 5);
    const std::string feb20 = ReportDataFile(Day("20240220"), "20240220", 5);
    const std::string may19 = ReportDataFile(Day("20240519"), "20240519", 6);
    const std::string may20 = ReportDataFile(Day("20240520"), "20240520", 6);
    const std::string feb19Index = ReportIndexFile(Day("20240219"), "20240219");
    for (const auto& f : {feb19, feb20, may19, may20, feb19Index})
        Write(f);

    Run();
    EXPECT_FALSE(Exists(feb19));
    EXPECT_TRUE(Exists(feb20));
    EXPECT_FALSE(Exists(may19));
    EXPECT_TRUE(Exists(may20));
    // The day's last data file went in this run, so its index stays until the next.
    EXPECT_TRUE(Exists(feb19Index));
    // The number of ticks the run waited between its steps, pinned so that any change to its
    // pacing shows up here.
    EXPECT_EQ(waiter_.TicksWaited(), 1861);

    // The second run finds the day with no data file left, so the index and then the day folder
    // go.
    Run();
    EXPECT_FALSE(Exists(feb19Index));
    EXPECT_FALSE(Exists(Day("20240219")));
    EXPECT_TRUE(Exists(feb20));
}

TEST_F(HousekeepingTest, IndexAndStatisticsGoOnlyWithTheLastJudgedFile)
{
    // Day without data files: index and statistics files go, then the folders.
    const std::string empty = Day("20240301");
    for (const char* ext : {".IDX", ".H05", ".T64"})
        Write(empty + "20240301" + ext);
    // Day with a kept data file: statistics are never judged by age.
    const std::string kept = Day("20240302");
    for (const char* ext : {".IDX", ".H05", ".T05", ".01"})
        Write(kept + "20240302" + ext);
    // Group 0's retention (1 month) judges the files whose extension is no group.
    const std::string old = Day("20240410");
    const std::string recent = Day("20240425");
    for (const char* ext : {".IDM", ".Cmd", ".05.new", ".B05"})
        Write(old + "20240410" + ext);
    Write(recent + "20240425.IDM");
    // A file of an unknown group is not judged: it stays, and its day counts
    // as one without judged files.
    const std::string unknown = Day("20230101");
    Write(unknown + "20230101.61");
    Write(unknown + "20230101.IDX");
    // A file whose name does not begin with a date is not the store's.
    const std::string foreign = Day("20240411") + "0README.DOC";
    Write(foreign);

    // The empty day loses its index and statistics files and then its folder. The kept day loses
    // nothing, because it still has a data file.
    Run();
    EXPECT_FALSE(Exists(empty));
    for (const char* ext : {".IDX", ".H05", ".T05", ".01"})
        EXPECT_TRUE(Exists(kept + "20240302" + ext)) << ext;
    for (const char* ext : {".IDM", ".Cmd", ".05.new", ".B05"})
        EXPECT_FALSE(Exists(old + "20240410" + ext)) << ext;
    EXPECT_FALSE(Exists(old));
    EXPECT_TRUE(Exists(recent + "20240425.IDM"));
    // The group 61 file is never judged, so it stays, while the index of its day goes as if the
    // day held no judged files.
    EXPECT_TRUE(Exists(unknown + "20230101.61"));
    EXPECT_FALSE(Exists(unknown + "20230101.IDX"));
    EXPECT_TRUE(Exists(foreign));
}

// The collector's pause after a listing asks the run to end: no later day
// is judged.
TEST_F(HousekeepingTest, AListingThatAsksToEndStopsTheRun)
{
    // With 0 months, both the 19th and the 18th are past the limit, so only the early end keeps
    // the 18th.
    tables_.DeleteMonths[5] = 0;
    const std::string yesterday = ReportDataFile(Day("20240519"), "20240519", 5);
    const std::string before = ReportDataFile(Day("20240518"), "20240518", 5);
    Write(yesterday);
    Write(before);
    RetentionRules rules = ViewerRetentionRules(tables_.DeleteMonths);
    // The listing asks to end, so RunRetention returns false. Since yesterday's file is gone while
    // the 18th's stays, the newer day was listed and judged first.
    rules.AfterListing = [] { return true; };
    EXPECT_FALSE(RunRetention(dataDir_, tables_.ExchangeNames, rules));
    EXPECT_FALSE(Exists(yesterday));
    EXPECT_TRUE(Exists(before));
}

// The other program keeps writing today's files while the clean-up runs: a
// group the viewer's table does not judge must not cost today its index.
TEST_F(HousekeepingTest, TodaysIndexStaysWhileAWriterFillsAnUnjudgedGroup)
{
    const std::string today = Day("20240520");
    DayFiles files;
    MadeFolders made;
    int stored = 0;
    // Each call appends a report of group 61 to today's data file and index through StoreInDay, as
    // the writing program would; stored counts the calls.
    auto store = [&](const std::string& hhnnss) {
        T_ReportIndex_rec rec;
        rec.SetTime(hhnnss);
        rec.SetDate("20240520");
        rec.Group = 61;
        const std::vector<std::string> lines = {"    REPORT " + hhnnss + "  2024-05-20", "***  ALARM", "  END"};
        ASSERT_TRUE(StoreInDay(made, files, today, today, "20240520.61", "20240520.IDX", rec, lines, StoreOptions{})
                        .ok());
        ++stored;
    };
    store("080000");
    store("090000");

    // The clean-up runs between the writes. Afterwards the index must hold all three records, and
    // each must read back from the data file.
    Run();
    store("130000");

    const std::vector<T_ReportIndex_rec> recs = ReadIndexFile(ReportIndexFile(today, "20240520"));
    EXPECT_EQ(recs.size(), static_cast<std::size_t>(stored));
    for (const T_ReportIndex_rec& rec : recs)
        EXPECT_TRUE(ReadReportEntry(ReportDataFile(today, "20240520", 61), rec)) << rec.TimeText();
}

// The table sets groups 1 to 40; a report of a higher group is kept for the
// default time, as the collector keeps it, not emptied the day after.
TEST_F(HousekeepingTest, GroupAboveTheTableIsNotDeletedTheNextDay)
{
    // Group 45 has no retention of its own in the table, and the test expects both the data file
    // and its day's index to outlast the run.
    const std::string yesterday = ReportDataFile(Day("20240519"), "20240519", 45);
    const std::string index = ReportIndexFile(Day("20240519"), "20240519");
    Write(yesterday);
    Write(index);

    Run();
    EXPECT_TRUE(Exists(yesterday));
    EXPECT_TRUE(Exists(index));
}

TEST_F(HousekeepingTest, JudgesExchangeSubFoldersByNumberAndByName)
{
    tables_.DeleteMonths[5] = 3;
    // The blanks around the name are trimmed, so the named folder is "North/", as the assert below
    // checks.
    tables_.ExchangeNames[3] = "  North  ";
    tables_.ExchangeNames[4] = "..";  // unsafe: stands for folder "04"
    // Slot 64 has a name but is asked for by number only (IdxFlagSubDir without
    // IdxFlagNamedSubDir), so its folder is "64/".
    tables_.ExchangeNames[64] = "South";
    const std::string day = Day("20240210");
    const std::string byNumber = day + ExchangeSubDir(7, IdxFlagSubDir, tables_.ExchangeNames);
    const std::string lastByNumber = day + ExchangeSubDir(64, IdxFlagSubDir, tables_.ExchangeNames);
    ASSERT_EQ(lastByNumber, day + "64/");
    Write(ReportDataFile(lastByNumber, "20240210", 5));
    const std::string byName = day + ExchangeSubDir(3, IdxFlagSubDir | IdxFlagNamedSubDir, tables_.ExchangeNames);
    ASSERT_EQ(byName, day + "North/");
    Write(ReportDataFile(byNumber, "20240210", 5));
    Write(ReportDataFile(byName, "20240210", 5));
    // The folder named after slot 0 is judged like any other exchange folder.
    Write(ReportDataFile(day + "All Exchanges/", "20240210", 5));
    Write(ReportIndexFile(day, "20240210"));
    // 20240225 is after the limit 20240220, so this file in a named folder stays through both
    // runs.
    const std::string keptByName = ReportDataFile(Day("20240225") + "North/", "20240225", 5);
    Write(keptByName);
    // Would be judged if ".." were taken as a sub-folder of the day folder.
    const std::string inMonth = MonthFolder(dataDir_, "20240210") + "20240101.05";
    Write(inMonth);

    Run();
    EXPECT_FALSE(Exists(byNumber));
    EXPECT_FALSE(Exists(ReportDataFile(lastByNumber, "20240210", 5)));
    EXPECT_FALSE(Exists(byName));
    EXPECT_FALSE(Exists(day + "All Exchanges/"));
    // The index outlives its day's last data file by one run, as in the test of group retention.
    EXPECT_TRUE(Exists(ReportIndexFile(day, "20240210")));
    EXPECT_TRUE(Exists(keptByName));
    EXPECT_TRUE(Exists(inMonth));

    Run();
    EXPECT_FALSE(Exists(day));
    EXPECT_TRUE(Exists(keptByName));
}

// A name changed in letter case only still names its exchange's folders of
// the days before: their files expire like any other.
TEST_F(HousekeepingTest, JudgesAnExchangeFolderWhateverTheCaseOfItsNameNow)
{
    tables_.DeleteMonths[5] = 3;
    // The table now spells the name in capitals, while the day's folder is "North"; the expired
    // file in it must still be found.
    tables_.ExchangeNames[3] = "NORTH";
    const std::string day = Day("20240210");
    const std::string expired = ReportDataFile(day + "North/", "20240210", 5);
    Write(expired);
    Write(ReportIndexFile(day, "20240210"));

    Run();
    EXPECT_FALSE(Exists(expired));
    Run();
    EXPECT_FALSE(Exists(day));
}

// An exchange renamed (or cleared) in the table leaves its days' data in the
// folder of its former name, which the run does not judge: such a day keeps
// its index while that folder holds files.
TEST_F(HousekeepingTest, IndexStaysWhileAFolderOfAFormerNameHoldsFiles)
{
    tables_.ExchangeNames[3] = "North";
    const std::string day = Day("20240210");
    const std::string former = ReportDataFile(day + "Nort/", "20240210", 5);
    Write(former);
    Write(ReportIndexFile(day, "20240210"));
    // A day whose only sub-folder is empty: no folder holds files, so its index goes in the first
    // run.
    const std::string emptied = Day("20240211");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(emptied + "Gone")));
    Write(ReportIndexFile(emptied, "20240211"));

    Run();
    EXPECT_TRUE(Exists(ReportIndexFile(day, "20240210")));
    EXPECT_TRUE(Exists(former));
    EXPECT_FALSE(Exists(ReportIndexFile(emptied, "20240211")));
}

TEST_F(HousekeepingTest, NeverFollowsLinksOutOfTheDataFolder)
{
    // Every group keeps only today's files, so anything older stays only because a link was not
    // followed.
    tables_.DeleteMonths.fill(0);
    const std::string outside = root_ + "outside/";
    const std::vector<std::string> outsideFiles = {outside + "20200101.05", outside + "20200101.IDX",
                                                   outside + "20200101.H05", outside + "Day12/20200101.05"};
    for (const auto& f : outsideFiles)
        Write(f);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(outside + "Day13")));

    // Links at every level of the store: month, day, exchange sub-folder, file.
    const std::string month = MonthFolder(dataDir_, "20240312");
    // MonthFolder ends in a slash; the slash is cut off so that the month folder itself becomes a
    // link to outside.
    ASSERT_EQ(::symlink(outside.c_str(), month.substr(0, month.size() - 1).c_str()), 0);
    const std::string day = Day("20240210");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(day)));
    const std::string linkedDay = Day("20240211");
    ASSERT_EQ(::symlink(outside.c_str(), linkedDay.substr(0, linkedDay.size() - 1).c_str()), 0);
    // Links inside a real day folder: an exchange sub-folder "07" to outside, "08" to an empty
    // folder outside, and a data file to a file outside.
    ASSERT_EQ(::symlink(outside.c_str(), (day + "07").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "Day13").c_str(), (day + "08").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "20200101.05").c_str(), (day + "20240210.05").c_str()), 0);

    Run();
    for (const auto& f : outsideFiles)
        EXPECT_TRUE(Exists(f)) << f;
    EXPECT_TRUE(Exists(outside + "Day13"));
    // The links themselves stay too; the test expects the run to remove neither the links nor
    // their targets.
    EXPECT_TRUE(Exists(day + "07"));
    EXPECT_TRUE(Exists(day + "20240210.05"));

    // A folder named outside the data folder is refused outright.
    EXPECT_FALSE(DeleteExpiredFiles(dataDir_, outside, "20240520", tables_.DeleteMonths));
    EXPECT_FALSE(DeleteExpiredFiles(dataDir_, dataDir_ + "../outside/", "20240520", tables_.DeleteMonths));
    EXPECT_FALSE(DeleteExpiredFiles(dataDir_, day + "07/", "20240520", tables_.DeleteMonths));
    for (const auto& f : outsideFiles)
        EXPECT_TRUE(Exists(f)) << f;
}

TEST_F(HousekeepingTest, HalvikOnlyClearsTheFlag)
{
    // With every group at 0 months, a normal run would delete this file.
    tables_.DeleteMonths.fill(0);
    const std::string old = ReportDataFile(Day("20240101"), "20240101", 5);
    Write(old);
    state_.DeleteOldDue = true;
    // With true, the call clears the flag without judging any file and without waiting a single
    // tick.
    DeleteOldReports(dataDir_, tables_, true, state_);
    EXPECT_FALSE(state_.DeleteOldDue);
    EXPECT_TRUE(Exists(old));
    EXPECT_EQ(waiter_.TicksWaited(), 0);
}

class DayNavigationTest : public HousekeepingTest {
protected:
    // With no bytes, the index file exists but holds no records.
    void Index(const std::string& day, const std::string& bytes = {})
    {
        Write(ReportIndexFile(Day(day), day), bytes);
    }
};

TEST_F(DayNavigationTest, GotoDaySearchesForwardUpToTheDayAfterToday)
{
    Index("20240510");
    Index("20240521");
    Index("20240522");
    DayNavigation nav;
    std::string monitorDay;
    nav.FollowMonitorDay = [&monitorDay](const std::string& day) { monitorDay = day; };

    // The search starts on the 5th and moves forward to the first day with an index.
    // FollowMonitorDay receives the day found.
    ASSERT_TRUE(GotoDay(nav, dataDir_, "20240505"));
    EXPECT_EQ(nav.CurrentDay, "20240510");
    EXPECT_EQ(monitorDay, "20240510");
    EXPECT_EQ(nav.CurrentDayFolder, Day("20240510"));

    // Text after the eight date digits is ignored, so the search starts at 20240511 and finds the
    // 21st.
    ASSERT_TRUE(GotoDay(nav, dataDir_, "20240511xyz"));
    EXPECT_EQ(nav.CurrentDay, "20240521");
    ASSERT_TRUE(GotoDay(nav, dataDir_, "20240522"));
    EXPECT_EQ(nav.CurrentDay, "20240522");

    // Without tomorrow's index the search stops there: the 22nd is not tried.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(ReportIndexFile(Day("20240521"), "20240521"))));
    ASSERT_TRUE(GotoDay(nav, dataDir_, "20240510"));
    // The search tries days only up to the 21st, the day after today, and finds nothing. A failed
    // call leaves CurrentDay and CurrentDayFolder as they were.
    EXPECT_FALSE(GotoDay(nav, dataDir_, "20240511"));
    EXPECT_EQ(nav.CurrentDay, "20240510");
    EXPECT_EQ(nav.CurrentDayFolder, Day("20240510"));

    // At most 365 days forward.
    Index("20230102");
    // 2022 has 365 days, so 20230101 is the 365th day after 20220101 and can be found, while
    // 20230102, the 366th, cannot.
    EXPECT_FALSE(GotoDay(nav, dataDir_, "20220101"));
    Index("20230101");
    ASSERT_TRUE(GotoDay(nav, dataDir_, "20220101"));
    EXPECT_EQ(nav.CurrentDay, "20230101");
}

TEST_F(DayNavigationTest, PreviousAndNextDaySkipGaps)
{
    for (const char* day : {"20240401", "20240510", "20240520", "20240522", "20240523"})
        Index(day);
    tables_.ExchangeNames[7] = "South";
    DayNavigation nav;
    std::string monitorDay;
    nav.FollowMonitorDay = [&monitorDay](const std::string& day) { monitorDay = day; };
    // The start is set by hand; PreviousDay and NextDay move from CurrentDay to the nearest day
    // with an index.
    nav.CurrentDay = "20240510";
    nav.IndexRecView.Exchange = 7;
    nav.IndexRecView.Flags = IdxFlagSubDir;

    ASSERT_TRUE(PreviousDay(nav, dataDir_));
    EXPECT_EQ(nav.CurrentDay, "20240401");
    EXPECT_EQ(monitorDay, "20240401");
    EXPECT_EQ(nav.CurrentDayFolder, Day("20240401"));
    // No day before April 1st has an index, so the call fails and the day stays.
    EXPECT_FALSE(PreviousDay(nav, dataDir_));
    EXPECT_EQ(nav.CurrentDay, "20240401");

    ASSERT_TRUE(NextDay(nav, dataDir_, tables_.ExchangeNames));
    EXPECT_EQ(nav.CurrentDay, "20240510");
    // DataFileName becomes the day's sub-folder of exchange 7: "07/" when asked for by number, and
    // "South/" once IdxFlagNamedSubDir is set below.
    EXPECT_EQ(nav.DataFileName, Day("20240510") + "07/");
    nav.IndexRecView.Flags = IdxFlagSubDir | IdxFlagNamedSubDir;
    ASSERT_TRUE(NextDay(nav, dataDir_, tables_.ExchangeNames));
    EXPECT_EQ(nav.CurrentDay, "20240520");
    EXPECT_EQ(nav.DataFileName, Day("20240520") + "South/");
    ASSERT_TRUE(NextDay(nav, dataDir_, tables_.ExchangeNames));
    EXPECT_EQ(nav.CurrentDay, "20240522");
    EXPECT_FALSE(NextDay(nav, dataDir_, tables_.ExchangeNames));  // the 23rd is past today + 2
    EXPECT_EQ(nav.CurrentDay, "20240522");

    // Read as a number, no day of next month is within today + 2.
    clock_.Set(QDateTime(QDate(2024, 5, 31), QTime(12, 0)));
    Index("20240601");
    nav.CurrentDay = "20240531";
    EXPECT_FALSE(NextDay(nav, dataDir_, tables_.ExchangeNames));
}

// One index record, built byte by byte in the field order that the inline comments name. Five of
// them make the 200 bytes asserted below, so each record is 40 bytes.
std::string IndexRecord(const std::string& hhnnss)
{
    std::string rec;
    rec += '\x06';
    rec += hhnnss;
    rec += '\x08';
    rec += "20240520";
    rec += std::string("\x01\x00\x00\x00", 4);  // Position
    rec += '\x05';                               // Group
    rec += std::string("\x34\x12", 2);          // Rrn
    rec += '\x03';                               // Exchange
    rec += std::string("\x04\x00", 2);          // Lines
    rec += std::string("\x00\x00", 2);          // SeqNo
    rec += '\x18';                               // Flags
    rec += std::string(11, '\0');               // PrintState .. reserved
    return rec;
}

TEST_F(DayNavigationTest, GotoHourFindsTheTimeOrStopsNearIt)
{
    std::string bytes;
    for (const char* t : {"080000", "090000", "100000", "110000", "120000"})
        bytes += IndexRecord(t);
    ASSERT_EQ(bytes.size(), 200u);
    Index("20240520", bytes);
    DayNavigation nav;
    nav.DayIndexFile = ReportIndexFile(Day("20240520"), "20240520");

    struct Case {
        const char* time;
        bool found;
        int32_t recNo;
    };
    // An exact time gives true and its record. A missing time gives false and lands on the last
    // record before it, or on record 0 when the time is earlier than every record. Text after six
    // digits is ignored.
    for (const Case& c : {Case{"100000", true, 2}, Case{"080000", true, 0}, Case{"120000xx", true, 4},
                          Case{"085959", false, 0}, Case{"105000", false, 2}, Case{"235959", false, 4},
                          Case{"000000", false, 0}}) {
        // Reset before each case so that the check shows where GotoHour itself put the record
        // number.
        nav.CurrentRecNo = 99;
        EXPECT_EQ(GotoHour(nav, c.time), c.found) << c.time;
        EXPECT_EQ(nav.CurrentRecNo, c.recNo) << c.time;
        EXPECT_EQ(nav.LastRecNo, 4) << c.time;
    }

    // An index of no records gives LastRecNo -1 and CurrentRecNo 0.
    Index("20240519");
    nav.DayIndexFile = ReportIndexFile(Day("20240519"), "20240519");
    nav.CurrentRecNo = 3;
    EXPECT_FALSE(GotoHour(nav, "100000"));
    EXPECT_EQ(nav.CurrentRecNo, 0);
    EXPECT_EQ(nav.LastRecNo, -1);

    // A day whose index file does not exist also reads as no records.
    nav.DayIndexFile = ReportIndexFile(Day("20240518"), "20240518");
    EXPECT_FALSE(GotoHour(nav, "100000"));
    EXPECT_EQ(nav.LastRecNo, -1);
}

// What a crash or a clean-up can leave: a month folder without days, a day
// folder without its index, an index of no records, one with half a record.
TEST_F(DayNavigationTest, NavigationOverHalfMadeDays)
{
    Index("20240515");
    Write(ReportDataFile(Day("20240510"), "20240510", 5));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(MonthFolder(dataDir_, "20240401"))));
    // One whole record followed by 20 bytes of a second one that breaks off.
    Index("20240301", IndexRecord("080000") + std::string(20, '\x06'));
    DayNavigation nav;
    nav.CurrentDay = "20240520";

    // The 10th has a data file but no index, and April has a month folder with no days, so
    // PreviousDay passes over both.
    ASSERT_TRUE(PreviousDay(nav, dataDir_));
    EXPECT_EQ(nav.CurrentDay, "20240515");
    nav.DayIndexFile = ReportIndexFile(nav.CurrentDayFolder, nav.CurrentDay);
    EXPECT_FALSE(GotoHour(nav, "080000"));
    EXPECT_EQ(nav.CurrentRecNo, 0);
    EXPECT_EQ(nav.LastRecNo, -1);

    ASSERT_TRUE(PreviousDay(nav, dataDir_));
    EXPECT_EQ(nav.CurrentDay, "20240301");
    nav.DayIndexFile = ReportIndexFile(nav.CurrentDayFolder, nav.CurrentDay);
    EXPECT_TRUE(GotoHour(nav, "080000"));
    // Only the whole record counts: LastRecNo is 0, and the broken tail cannot be found.
    EXPECT_FALSE(GotoHour(nav, "090000"));
    EXPECT_EQ(nav.CurrentRecNo, 0);
    EXPECT_EQ(nav.LastRecNo, 0);

    ASSERT_TRUE(NextDay(nav, dataDir_, tables_.ExchangeNames));
    EXPECT_EQ(nav.CurrentDay, "20240515");
    // No day from April 1st to the 14th has an index, so the forward search lands on the 15th.
    ASSERT_TRUE(GotoDay(nav, dataDir_, "20240401"));
    EXPECT_EQ(nav.CurrentDay, "20240515");
}

TEST_F(HousekeepingTest, CheckDiskSpaceMeasuresTheTargetFolderOrTheDataFolder)
{
    // Free space moves while others write; these only tell the file systems apart.
    constexpr int32_t slackKB = 100 * 1024;
    const int32_t dataKB = FreeDiskKB(dataDir_);
    ASSERT_GE(dataKB, 0);
    // A drive-letter path, a bare file name and a path into a folder that does not exist all fall
    // back to the data folder's file system.
    EXPECT_NEAR(CheckDiskSpace("G:\\copy.txt", dataDir_), dataKB, slackKB);
    EXPECT_NEAR(CheckDiskSpace("copy.txt", dataDir_), dataKB, slackKB);
    EXPECT_NEAR(CheckDiskSpace(root_ + "missing/copy.txt", dataDir_), dataKB, slackKB);
    // Where /dev/shm exists it is a separate file system, so the target's own folder is the one
    // measured.
    if (QFileInfo(QStringLiteral("/dev/shm")).isDir()) {
        EXPECT_NEAR(CheckDiskSpace("/dev/shm/copy.txt", dataDir_), FreeDiskKB("/dev/shm"), slackKB);
    }
}

} // namespace
} // namespace kestova
