#include "service/EventLog.h"

#include "core/ReportDrops.h"
#include "platform/Clock.h"

#include "tests/FileSizeLimit.h"
#include "tests/TestFiles.h"
#include "tests/UnreadPipe.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestova {
namespace {

// An event log writing to a file only, on a fixed clock.
class EventLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        SetCurrentClock(&clock);
        log.SetSyslog(false);
        log.SetFileSink(sink);
    }
    void TearDown() override { SetCurrentClock(nullptr); }

    QTemporaryDir tmp;
    const std::string sink = tmp.path().toStdString() + "/events.log";
    ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(9, 8, 7))};
    EventLogger log{"Kestova_Service_Test"};
};

TEST_F(EventLogTest, ConnectionRefusedAfterABlankIsDropped)
{
    log.LogMessage("Asynchronous socket error 10061");
    log.LogMessage("Asynchronous socket error (10061)");
    log.LogMessage("Kestova Service installed", EventSuccess, 0, 1);
    log.LogMessage("two\r\nlines", EventWarning);

    EXPECT_EQ(test::ReadBytes(sink), "2026-12-14 09:08:07\tError\t0\t0\tAsynchronous socket error (10061)\n"
                                     "2026-12-14 09:08:07\tSuccess\t0\t1\tKestova Service installed\n"
                                     "2026-12-14 09:08:07\tWarning\t0\t0\ttwo  lines\n");
}

// The refused connection is the one text left out: a count or a name that
// happens to hold the same number after a blank is an event like any other.
TEST_F(EventLogTest, OnlyTheRefusedConnectionIsDropped)
{

    DropTally drops;
    drops.Count(DropCause::NoHeader, 10061);
    const std::string dropped = "Source 05: " + drops.Take();
    log.LogMessage("Asynchronous socket error 10061 on source 05 (10.0.0.5:6123): Connection refused");
    log.LogMessage(dropped, EventWarning);
    log.LogMessage("Cannot write the settings file /srv/site 10061/KestovacSC.INI: Permission denied");

    EXPECT_EQ(test::ReadBytes(sink),
              "2026-12-14 09:08:07\tWarning\t0\t0\tSource 05: 10061 reports dropped: 10061 without a header line\n"
              "2026-12-14 09:08:07\tError\t0\t0\tCannot write the settings file /srv/site 10061/KestovacSC.INI: "
              "Permission denied\n");
}

// A line cut short by a full disk stays as it is, but the next event still
// starts a line of its own.
TEST_F(EventLogTest, TheLineAfterOneCutByAFullDiskStartsALineOfItsOwn)
{
    log.LogMessage("first", EventWarning);
    const std::string first = "2026-12-14 09:08:07\tWarning\t0\t0\tfirst\n";
    constexpr std::size_t room = 24;
    {
        test::FileSizeLimit full(first.size() + room);
        log.LogMessage("cut by the full disk");
        log.LogMessage("lost while the disk is full");
    }
    log.LogMessage("room again", EventInformation);

    const std::string cut = std::string("2026-12-14 09:08:07\tError\t0\t0\tcut by the full disk\n").substr(0, room);
    EXPECT_EQ(test::ReadBytes(sink), first + cut + "\n2026-12-14 09:08:07\tInformation\t0\t0\troom again\n");
}

// A named pipe in place of the log file, one the service may write to but
// not read (so that its write-only open is tried), must not hold the
// service until someone reads it: the event is dropped at once.
TEST_F(EventLogTest, APipeInPlaceOfTheLogFileDoesNotHoldTheService)
{
    test::UnreadPipe pipe(sink);
    ASSERT_TRUE(pipe.Made());
    ASSERT_EQ(::chmod(sink.c_str(), 0222), 0);
    ASSERT_EQ(::chmod(tmp.path().toStdString().c_str(), 0755), 0);
    // Root reads whatever the mode says: the open is tried by a user.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        log.LogMessage("into the pipe", EventWarning);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    pipe.Returned();
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "no user to open the pipe as";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(pipe.Rescued());
}

} // namespace
} // namespace kestova
