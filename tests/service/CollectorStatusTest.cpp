/*
 * Tests the collector's status values (fixed-width fields per source, a change flag, a timestamp
 * taken from the current clock) and their save to and load from a Global.ini file. Tests that
 * stamp install a clock with SetCurrentClock and must reset it to nullptr afterwards, since the
 * clock is shared by everything that asks for the time.
 */
#include "service/CollectorStatus.h"

#include "platform/Clock.h"

#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/stat.h>

namespace kestova {
namespace {

using test::ReadBytes;
using test::WriteBytes;

// Slot 0 and slot 33 fall outside the published names, and slot 2 is longer than the 18 characters
// each name gets.
ExchangeNameList Names()
{
    ExchangeNameList names{};
    names[0] = "All Exchanges";
    names[1] = "NORTH";
    names[2] = "A NAME LONGER THAN EIGHTEEN";
    names[33] = "NOT PUBLISHED";
    return names;
}

TEST(CollectorStatusTest, ValuesKeepTheirWidthsAndPositions)
{
    TParameters p;
    p.ResetSources(Names());
    EXPECT_EQ(p.MultiStatus(), std::string(32, '0'));
    EXPECT_EQ(p.ReportReceived(), std::string(256, '0'));
    // Sources 1 to 32 each take 18 characters, padded or cut: 32 × 18 = 576 in all.
    EXPECT_EQ(p.ExchangeName(), "NORTH" + std::string(13, ' ') + "A NAME LONGER THAN" + std::string(30 * 18, ' '));
    EXPECT_FALSE(p.Changed());

    p.SetSourceState(3, '2');
    p.SetReceivedCount(3, 70000);
    p.SetReceivedCount(5, 1);
    p.SetSourceState(33, '1');  // no such source
    EXPECT_EQ(p.MultiStatus(), "002" + std::string(29, '0'));
    // Each source takes 8 zero-padded digits, so source n starts at (n − 1) × 8: source 3 at 16,
    // source 5 at 32.
    EXPECT_EQ(p.ReportReceived().substr(16, 8), "00070000");
    EXPECT_EQ(p.ReportReceived().substr(32, 8), "00000001");
    EXPECT_EQ(p.ReportReceived().size(), 256u);
    // TakeChanged reports the flag and clears it, so a second call sees false.
    EXPECT_TRUE(p.TakeChanged());
    EXPECT_FALSE(p.TakeChanged());

    p.SetAllSourceStates('0');
    EXPECT_EQ(p.MultiStatus(), std::string(32, '0'));
}

// A clock that moves on by a second at every reading.
class TickingClock final : public Clock {
public:
    explicit TickingClock(QDateTime start) : now_(std::move(start)) {}
    // Each reading returns the moment, then moves on a second, so reading the date and the time
    // separately would give two different moments.
    QDateTime Now() const override
    {
        const QDateTime now = now_;
        now_ = now_.addSecs(1);
        return now;
    }
    int64_t ElapsedMs() const override { return 0; }

private:
    mutable QDateTime now_;
};

// The date and the time are of one moment, also across midnight.
TEST(CollectorStatusTest, StateSinceIsOneMomentAtMidnight)
{
    TickingClock clock(QDateTime(QDate(2026, 12, 14), QTime(23, 59, 59)));
    SetCurrentClock(&clock);
    TParameters p;
    p.Stamp();
    SetCurrentClock(nullptr);
    // Read as two moments, the date would stay the 14th while the time turned to 00:00:00.
    EXPECT_EQ(p.StateSince(), "20261214235959");
}

class StatusFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        // Neither folder exists, so Save has to create the whole path.
        dir_ = tmp_.path().toStdString() + "/status/sub/";
        clock_.Set(QDateTime(QDate(2026, 12, 14), QTime(8, 5, 9)));
        SetCurrentClock(&clock_);
    }
    void TearDown() override { SetCurrentClock(nullptr); }

    QTemporaryDir tmp_;
    std::string dir_;
    ManualClock clock_;
};

TEST_F(StatusFileTest, SavesTheFourValuesForEveryoneToRead)
{
    TParameters p;
    p.ResetSources(Names());
    p.Stamp();
    p.SetSourceState(1, '3');
    TApplParams params = TApplParams::ForCollector(dir_);
    ASSERT_EQ(params.FileName(), dir_ + "Global.ini");
    ASSERT_TRUE(params.Save(p));

    EXPECT_EQ(ReadBytes(dir_ + "Global.ini"), "[General]\r\n"
                                              "StateSince=20261214080509\r\n"
                                              "MultiStatus=3"
                                                  + std::string(31, '0') + "\r\nReportReceived=" + std::string(256, '0')
                                                  + "\r\nExchangeName=" + p.ExchangeName() + "\r\n");
    struct stat st {};
    ASSERT_EQ(::stat((dir_ + "Global.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    // Loading gives back what was stored; a missing key gives its default.
    TParameters loaded;
    // An entry for a key the file does not hold must leave the others loading as stored.
    params.Values.push_back({"NoSuchProperty", "Other", "x", ""});
    params.Load(loaded);
    EXPECT_EQ(loaded.MultiStatus(), p.MultiStatus());
    WriteBytes(dir_ + "Global.ini", "");
    params.Load(loaded);
    EXPECT_EQ(loaded.StateSince(), "timesince");
}

TEST_F(StatusFileTest, SaveReportsAFolderThatCannotBeWritten)
{
    // A plain file where a folder must go makes creating the path fail.
    const std::string blocker = tmp_.path().toStdString() + "/file";
    WriteBytes(blocker, "x");
    TParameters p;
    TApplParams params = TApplParams::ForCollector(blocker + "/status");
    EXPECT_FALSE(params.Save(p));
}

} // namespace
} // namespace kestova
