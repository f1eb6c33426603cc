#include <gtest/gtest.h>

#include "callout/CallOutFiles.h"
#include "callout/CallOutPlayer.h"
#include "platform/Clock.h"
#include "tests/FileSizeLimit.h"
#include "tests/TestFiles.h"

#include <QTemporaryDir>

#include <filesystem>

namespace kestova {
namespace {

class CallOutPlayerTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    std::string dir = tmp.path().toStdString() + "/";
    ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(12, 0))};
    CallOutFiles files{dir, clock};
    std::string playDay;
    int32_t playRecNo = -1;
    std::vector<std::string> log;
    int beeps = 0;
    CallOutPlayer player{files, playDay, playRecNo, [this](const std::string& t) { log.push_back(t); },
                         [this] { ++beeps; }};

    // Stores an alarm as written on `day` of December 2026 with `pending` bits
    // and the RRN as its marker.
    void Store(int day, uint8_t pending, int16_t rrn, std::vector<std::string> lines = {"HDR", "body"})
    {
        const QDateTime keep = clock.Now();
        clock.Set(QDateTime(QDate(2026, 12, day), QTime(10, 0)));
        TCallOutRecord r;
        r.Pending = pending;
        r.Rrn = rrn;
        ASSERT_TRUE(files.AppendAlarm(r, lines, "msg"));
        clock.Set(keep);
    }
    uint8_t PendingOf(const char* day, int32_t recNo)
    {
        TCallOutRecord r;
        EXPECT_TRUE(files.ReadRecord(day, recNo, r));
        return r.Pending;
    }
};

TEST_F(CallOutPlayerTest, WalkMovesOneRecordAndBouncesAtTheEnds)
{
    Store(12, 7, 1);  // the day before yesterday: never seen
    Store(13, 2, 2);
    Store(13, 1, 3);  // not voice: ends a walk in either direction
    Store(13, 2, 4);
    Store(14, 2, 5);

    ASSERT_TRUE(player.GetFirstReport(2));
    EXPECT_EQ(player.PlayCallOutRecord.Rrn, 2);
    EXPECT_EQ(player.ReportText, (std::vector<std::string>{"HDR", "body<>msg"}));
    EXPECT_FALSE(player.GetNextReport(2));  // record 1 waits only for e-mail
    EXPECT_TRUE(player.PlayAtLast);
    EXPECT_EQ(player.PlayCallOutRecord.Rrn, 2);
    ASSERT_TRUE(player.GetPreviousReport(2));  // after running off, the same record again
    EXPECT_EQ(player.PlayCallOutRecord.Rrn, 2);
    EXPECT_FALSE(player.GetPreviousReport(2));  // yesterday's first
    EXPECT_TRUE(player.PlayAtFirst);

    // From yesterday's last across to today's, and off today's end.
    playDay = "20261213";
    playRecNo = 2;
    player.PlayAtFirst = player.PlayAtLast = false;
    ASSERT_TRUE(player.GetNextReport(2));
    EXPECT_EQ(playDay, "20261214");
    EXPECT_EQ(player.PlayCallOutRecord.Rrn, 5);
    EXPECT_FALSE(player.GetNextReport(2));
    ASSERT_TRUE(player.GetPreviousReport(2));
    EXPECT_EQ(player.PlayCallOutRecord.Rrn, 5);
    ASSERT_TRUE(player.GetPreviousReport(2));
    EXPECT_EQ(playDay, "20261213");
    EXPECT_EQ(player.PlayCallOutRecord.Rrn, 4);

    player.CountActiveReports(2);
    EXPECT_EQ(player.ActiveReportCount, 3);
    player.CountActiveReports(7);
    EXPECT_EQ(player.ActiveReportCount, 4);
}

// A walk that goes on past midnight: the day it started on is now yesterday
// and is walked before the new day; skipping it would leave its records to
// be cleared unplayed.
TEST_F(CallOutPlayerTest, WalkOverMidnightGoesThroughTheNewYesterday)
{
    Store(13, 2, 1);
    Store(14, 2, 2);
    ASSERT_TRUE(player.GetFirstReport(2));
    EXPECT_EQ(player.PlayCallOutRecord.Rrn, 1);

    clock.Set(QDateTime(QDate(2026, 12, 15), QTime(0, 1)));
    Store(15, 2, 3);
    ASSERT_TRUE(player.GetNextReport(2));
    EXPECT_EQ(playDay, "20261214");
    EXPECT_EQ(player.PlayCallOutRecord.Rrn, 2);
    ASSERT_TRUE(player.GetNextReport(2));
    EXPECT_EQ(playDay, "20261215");
    EXPECT_EQ(player.PlayCallOutRecord.Rrn, 3);
    EXPECT_FALSE(player.GetNextReport(2));

    // A new yesterday without records is passed over.
    clock.Set(QDateTime(QDate(2026, 12, 17), QTime(0, 1)));
    Store(17, 2, 4);
    playDay = "20261215";
    playRecNo = 0;
    player.PlayAtLast = false;
    ASSERT_TRUE(player.GetNextReport(2));
    EXPECT_EQ(playDay, "20261217");
    EXPECT_EQ(player.PlayCallOutRecord.Rrn, 4);
}

// After the clock is put back across midnight the files of the day it had
// reached come after today's: their records are walked, counted and cleared.
TEST_F(CallOutPlayerTest, DayWrittenBeforeTheClockWasSetBackIsWalkedAfterToday)
{
    Store(14, 2, 1);
    Store(15, 2, 2);
    Store(16, 2, 3);
    ASSERT_TRUE(player.GetFirstReport(2));
    EXPECT_EQ(player.PlayCallOutRecord.Rrn, 1);
    ASSERT_TRUE(player.GetNextReport(2));
    EXPECT_EQ(playDay, "20261215");
    ASSERT_TRUE(player.GetNextReport(2));
    EXPECT_EQ(playDay, "20261216");
    EXPECT_EQ(player.PlayCallOutRecord.Rrn, 3);
    EXPECT_FALSE(player.GetNextReport(2));
    ASSERT_TRUE(player.GetPreviousReport(2));
    ASSERT_TRUE(player.GetPreviousReport(2));
    EXPECT_EQ(player.PlayCallOutRecord.Rrn, 2);

    player.CountActiveReports(2);
    EXPECT_EQ(player.ActiveReportCount, 3);
    player.SetRecordsAsPlayed(2);
    EXPECT_EQ(PendingOf("20261216", 0), 0);
    EXPECT_EQ(playDay, "20261216");
    EXPECT_EQ(playRecNo, 0);
    EXPECT_FALSE(player.GetFirstReport(2));
}

TEST_F(CallOutPlayerTest, SetRecordsAsPlayedClearsOnlyWhatChanges)
{
    Store(12, 7, 1);
    Store(13, 1, 2);
    Store(14, 7, 3);
    player.SetRecordsAsPlayed(4);
    EXPECT_EQ(log, (std::vector<std::string>{" Report set to SendToPc send, 20261214 000"}));
    EXPECT_EQ(PendingOf("20261213", 0), 1);
    log.clear();
    player.SetRecordsAsPlayed(3);
    EXPECT_EQ(log, (std::vector<std::string>{" Report set to Email+Voice send, 20261213 000",
                                             " Report set to Email+Voice send, 20261214 000"}));
    EXPECT_EQ(PendingOf("20261214", 0), 0);
    EXPECT_EQ(PendingOf("20261213", 0), 0);
    EXPECT_EQ(PendingOf("20261212", 0), 7);
    EXPECT_EQ(playDay, "20261214");
    EXPECT_EQ(playRecNo, 0);
}

// A record that cannot be written back still waits, and the next run sends
// it again: the log must not say it was set.
TEST_F(CallOutPlayerTest, SetRecordsAsPlayedLogsAFailedWriteAsAnError)
{
    Store(13, 1, 1);
    Store(14, 7, 2);
    Store(14, 4, 3);
    {
        test::FileSizeLimit noWrites(0);
        player.SetRecordsAsPlayed(4);
    }
    EXPECT_EQ(log, (std::vector<std::string>{" Error, report not set to SendToPc send, 20261214 000",
                                             " Error, report not set to SendToPc send, 20261214 001"}));
    EXPECT_EQ(PendingOf("20261214", 0), 7);
    EXPECT_EQ(PendingOf("20261214", 1), 4);
}

TEST_F(CallOutPlayerTest, TextLinesAreCutAndMissingTextIsReported)
{
    const std::string longLine(200, 'L');
    Store(14, 2, 1, {"HDR", "second", longLine});
    ASSERT_TRUE(player.GetFirstReport(2));
    EXPECT_EQ(player.ReportText, (std::vector<std::string>{"HDR", "second<>msg", std::string(152, 'L')}));

    // A record pointing past the file, and one whose text runs past it.
    TCallOutRecord r = player.PlayCallOutRecord;
    r.AlarmBlock = 9;
    player.PlayCallOutRecord = r;
    player.GetReportText();
    EXPECT_TRUE(player.ReportText.empty());
    r.AlarmBlock = 0;
    r.Lines = 40;
    player.PlayCallOutRecord = r;
    player.GetReportText();
    EXPECT_EQ(player.ReportText.size(), 5u);  // the three lines and two of the padding
    EXPECT_EQ(log, (std::vector<std::string>{
                       " Error, no report found at record-          9 of File 20261214.Alm",
                       " Error, no report found at record+          4 of File 20261214.Alm"}));
    EXPECT_EQ(beeps, 2);
}

TEST_F(CallOutPlayerTest, TextRunningIntoATornLastBlockIsReported)
{
    // 130 bytes of text: two whole blocks and a third; a crash leaves 100.
    Store(14, 2, 1, {"HDR", "second", std::string(100, 'L')});
    std::filesystem::resize_file(files.AlarmFile("20261214"), 100);
    ASSERT_TRUE(player.GetFirstReport(2));
    EXPECT_EQ(player.ReportText, (std::vector<std::string>{"HDR", "second<>msg"}));
    EXPECT_EQ(log, (std::vector<std::string>{" Error, no report found at record+          1 of File 20261214.Alm"}));
    EXPECT_EQ(beeps, 1);
}

// The record counts the text's lines in 16 bits: a longer report is called
// out with as many of its first lines as the count can name.
TEST_F(CallOutPlayerTest, AReportLongerThanTheLineCountIsCalledOutWithItsFirstLines)
{
    for (const std::size_t n : {std::size_t{32765}, std::size_t{32766}, std::size_t{65534}}) {
        SCOPED_TRACE(n);
        std::filesystem::remove_all(files.CallOutDir());
        std::vector<std::string> lines(n);
        for (std::size_t i = 0; i < n; ++i)
            lines[i] = std::to_string(i);
        Store(14, 2, 1, lines);
        ASSERT_TRUE(player.GetFirstReport(2));
        EXPECT_EQ(player.PlayCallOutRecord.Lines, std::min<int>(static_cast<int>(n) + 2, INT16_MAX));
        ASSERT_EQ(player.ReportText.size(), std::min<std::size_t>(n, 32765));
        EXPECT_EQ(player.ReportText[1], "1<>msg");
        EXPECT_EQ(player.ReportText.back(), std::to_string(player.ReportText.size() - 1));
    }
    EXPECT_TRUE(log.empty());
}

TEST_F(CallOutPlayerTest, LinesHoldingLineEndsReadBackWhole)
{
    // A report line may hold CR or LF; its text must not end the report early.
    Store(14, 2, 1, {"HDR", "second", "A\rB", "C\nD", "LAST"});
    ASSERT_TRUE(player.GetFirstReport(2));
    EXPECT_EQ(player.ReportText, (std::vector<std::string>{"HDR", "second<>msg", "A B", "C D", "LAST"}));
    EXPECT_TRUE(log.empty());
}

TEST_F(CallOutPlayerTest, NoFilesFindNothing)
{
    EXPECT_FALSE(player.GetFirstReport(7));
    EXPECT_EQ(playDay, "20261214");
    EXPECT_EQ(playRecNo, -1);
    EXPECT_FALSE(player.GetNextReport(7));
    player.SetRecordsAsPlayed(7);
    player.CountActiveReports(7);
    EXPECT_EQ(player.ActiveReportCount, 0);
    EXPECT_TRUE(log.empty());
}

} // namespace
} // namespace kestova
