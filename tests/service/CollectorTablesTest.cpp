#include "service/CollectorTables.h"

#include "core/store/DayStore.h"
#include "platform/Clock.h"
#include "platform/ErrorLog.h"

#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace kestova {
namespace {

using test::WriteBytes;

class CollectorTablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        dataDir_ = tmp_.path().toStdString() + "/data/";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dataDir_)));
        SetCurrentClock(&clock_);
        tables_.InitStoreBuffers();
        tables_.ResetRetention();
        tables_.ResetExchangesAndFilters();
    }
    void TearDown() override { SetCurrentClock(nullptr); }

    void Today(int y, int m, int d) { clock_.Set(QDateTime(QDate(y, m, d), QTime(12, 0))); }

    static void Put(const std::string& path)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(QString::fromStdString(path)).path()));
        WriteBytes(path, "x");
    }
    static bool Exists(const std::string& path)
    {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0;
    }
    std::string Day(const std::string& yyyymmdd) const { return DayFolder(dataDir_, yyyymmdd); }
    bool Walk()
    {
        return tables_.CleanupOldDays(dataDir_, [this] {
            ++pauses_;
            return stopAfter_ > 0 && pauses_ >= stopAfter_;
        });
    }

    QTemporaryDir tmp_;
    std::string dataDir_;
    ManualClock clock_;
    CollectorStoreTables tables_;
    int pauses_ = 0;
    int stopAfter_ = 0;
};

TEST_F(CollectorTablesTest, ExchangeAndRetentionLinesIncludingGroupZero)
{
    WriteBytes(dataDir_ + "Kestova.Exc", "EXCH00=ZERO NAME\r\nEXCH07=SEVEN\r\nEXCH64=SIXTYFOUR\r\n");
    WriteBytes(dataDir_ + "Kestova.Fil", "REPORTGROUPDELETETIME00=03,1,G0\r\nREPORTGROUPDELETETIME05=12,1,G5\r\n");
    tables_.LoadExchangesAndFilters(dataDir_);
    const ClassificationTables& t = tables_.Tables();
    EXPECT_EQ(t.ExchangeNames[0], "ZERO NAME");
    EXPECT_EQ(t.ExchangeNames[7], "SEVEN");
    EXPECT_EQ(t.ExchangeNames[64], "");
    EXPECT_EQ(t.DeleteMonths[0], 3);
    EXPECT_EQ(t.DeleteMonths[5], 12);
    EXPECT_EQ(t.DeleteMonths[6], 60);
}

TEST_F(CollectorTablesTest, MissingTablesLeaveTheDefaults)
{
    tables_.LoadRrnTable(dataDir_);
    tables_.LoadExchangesAndFilters(dataDir_);
    const ClassificationTables& t = tables_.Tables();
    EXPECT_EQ(t.RrnCount, 1);
    EXPECT_EQ(t.ExchangeNames[0], "All Exchanges");
    for (int g = 0; g <= 40; ++g)
        EXPECT_EQ(t.DeleteMonths[static_cast<std::size_t>(g)], 60) << g;
}

TEST_F(CollectorTablesTest, RetentionByGroupFromTheTable)
{
    tables_.Tables().DeleteMonths[5] = 12;
    tables_.Tables().DeleteMonths[0] = 0;
    const std::string group5 = ReportDataFile(Day("20080101"), "20080101", 5);
    const std::string group0 = ReportDataFile(Day("20081231") + "All Exchanges/", "20081231", 0);
    const std::string group45 = ReportDataFile(Day("20040101"), "20040101", 45);
    const std::string todays = ReportDataFile(Day("20090101") + "All Exchanges/", "20090101", 0);
    for (const auto& f : {group5, group0, group45, todays})
        Put(f);

    Today(2009, 1, 1);
    EXPECT_TRUE(Walk());
    EXPECT_TRUE(Exists(group5));  // the limit is its own date
    EXPECT_FALSE(Exists(group0));
    EXPECT_TRUE(Exists(todays));  // kept for no months is kept today
    EXPECT_TRUE(Exists(group45));  // 60 months for a group the table does not cover

    Today(2009, 1, 2);
    EXPECT_TRUE(Walk());
    EXPECT_FALSE(Exists(group5));
    EXPECT_FALSE(Exists(Day("20080101")));
    EXPECT_FALSE(Exists(dataDir_ + "M200801"));
    EXPECT_FALSE(Exists(group45));
}

// A retention table that is there but does not read says nothing about how
// long the days are kept: the walk deletes none rather than go by 60 months.
TEST_F(CollectorTablesTest, UnreadableRetentionTableDeletesNothing)
{
    ASSERT_EQ(::symlink("/proc/self/mem", (dataDir_ + "Kestova.Fil").c_str()), 0);
    tables_.LoadExchangesAndFilters(dataDir_);
    ErrorText().Take();
    const std::string old = ReportDataFile(Day("20040101"), "20040101", 5);
    Put(old);

    Today(2009, 1, 2);  // the day after its 60 months
    Walk();
    EXPECT_TRUE(Exists(old));
}

// The viewer keeps the retention table while the collector runs for months:
// a time lengthened since the start keeps the reports it now covers.
TEST_F(CollectorTablesTest, WalkGoesByTheRetentionTableAsItStandsNow)
{
    WriteBytes(dataDir_ + "Kestova.Fil", "REPORTGROUPDELETETIME05=01,1,G5\r\n");
    tables_.LoadExchangesAndFilters(dataDir_);
    const std::string group5 = ReportDataFile(Day("20090110"), "20090110", 5);
    const std::string group0 = ReportDataFile(Day("20090110"), "20090110", 0);
    Put(group5);
    Put(group0);
    Today(2009, 4, 15);

    WriteBytes(dataDir_ + "Kestova.Fil", "REPORTGROUPDELETETIME05=24,1,G5\r\n");
    EXPECT_TRUE(Walk());
    EXPECT_TRUE(Exists(group5));
    EXPECT_TRUE(Exists(group0));  // a group the table leaves out keeps 60 months

    WriteBytes(dataDir_ + "Kestova.Fil", "REPORTGROUPDELETETIME05=02,1,G5\r\n");
    EXPECT_TRUE(Walk());
    EXPECT_FALSE(Exists(group5));
    EXPECT_TRUE(Exists(group0));
}

TEST_F(CollectorTablesTest, DayFilesGoOnlyOnceNoDataFileIsLeft)
{
    tables_.Tables().ExchangeNames[3] = "SOUTH";
    const std::string day = Day("20090110");
    const std::string data = ReportDataFile(day + "SOUTH/", "20090110", 2);
    Put(data);
    for (const char* name : {"20090110.IDX", "20090110.POP", "20090110.H05", "20090110.t64"})
        Put(day + name);

    Today(2009, 2, 15);
    tables_.Tables().DeleteMonths[2] = 1;
    EXPECT_TRUE(Walk());
    EXPECT_FALSE(Exists(data));
    EXPECT_TRUE(Exists(day + "20090110.IDX"));  // its data file was still judged in this walk

    EXPECT_TRUE(Walk());
    for (const char* name : {"20090110.IDX", "20090110.POP", "20090110.H05", "20090110.t64"})
        EXPECT_FALSE(Exists(day + name)) << name;
    EXPECT_FALSE(Exists(dataDir_ + "M200901"));
}

// Files an administrator left in the store are none of its data files: the
// walk keeps them whatever their names sort against, and goes on past them.
TEST_F(CollectorTablesTest, FilesNotNamedByADateAreLeftAlone)
{
    const std::string day = Day("20090110");
    const std::vector<std::string> foreign = {day + "0README", day + "1999-old.txt", day + ".hidden",
                                              day + "All Exchanges/00notes.05", day + "All Exchanges/2009"};
    for (const std::string& f : foreign)
        Put(f);
    const std::string data = ReportDataFile(day + "All Exchanges/", "20090110", 0);
    Put(data);
    Put(day + "20090110.IDX");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dataDir_ + "M2009xx/Dayzz")));
    tables_.Tables().DeleteMonths[0] = 0;

    Today(2009, 1, 11);
    EXPECT_TRUE(Walk());
    EXPECT_TRUE(Walk());
    EXPECT_FALSE(Exists(data));
    EXPECT_FALSE(Exists(day + "20090110.IDX"));  // no data file is left beside the foreign ones
    for (const std::string& f : foreign)
        EXPECT_TRUE(Exists(f)) << f;
    EXPECT_TRUE(Exists(dataDir_ + "M2009xx/Dayzz"));
}

// Reports are stored while the walk lets other work run: a late report of a
// day whose index the walk found without data files keeps that index.
TEST_F(CollectorTablesTest, ReportStoredDuringAPauseKeepsItsDaysIndex)
{
    const std::string day = Day("20090110");
    const std::string index = day + "20090110.IDX";
    const std::string late = ReportDataFile(day + "All Exchanges/", "20090110", 0);
    Put(index);
    Today(2009, 1, 11);
    EXPECT_TRUE(tables_.CleanupOldDays(dataDir_, [&] {
        if (!Exists(late))
            Put(late);
        return false;
    }));
    EXPECT_TRUE(Exists(late));
    EXPECT_TRUE(Exists(index));
}

TEST_F(CollectorTablesTest, APauseThatAsksToStopEndsTheWalkAtOnce)
{
    const std::string day = Day("20090110");
    Put(day + "20090110.IDX");
    Put(ReportDataFile(day + "01/", "20090110", 2));
    Put(ReportDataFile(day + "02/", "20090110", 2));
    tables_.Tables().DeleteMonths[2] = 0;
    Today(2009, 2, 15);

    stopAfter_ = 1;
    EXPECT_FALSE(Walk());
    EXPECT_EQ(pauses_, 1);
    EXPECT_FALSE(Exists(ReportDataFile(day + "01/", "20090110", 2)));
    EXPECT_TRUE(Exists(ReportDataFile(day + "02/", "20090110", 2)));
    EXPECT_TRUE(Exists(day + "01"));
    EXPECT_TRUE(Exists(day + "20090110.IDX"));
}

} // namespace
} // namespace kestova
