#include "service/CollectorService.h"

#include "core/store/DayStore.h"
#include "platform/Clock.h"
#include "platform/TickWait.h"
#include "service/CollectorParts.h"
#include "service/EventLog.h"

#include "tests/TestFiles.h"
#include "tests/service/CollectorTestBase.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kestova {
namespace {

// The tests that run a collector on the real default data folder take turns:
// ctest runs them side by side, and a second collector on one data folder is
// refused.
class DefaultDataDirTurn {
public:
    DefaultDataDirTurn() : fd_(::open("/tmp/kestova-tests-default-data-folder.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666))
    {
        if (fd_ >= 0)
            ::flock(fd_, LOCK_EX);
    }
    ~DefaultDataDirTurn()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    DefaultDataDirTurn(const DefaultDataDirTurn&) = delete;
    DefaultDataDirTurn& operator=(const DefaultDataDirTurn&) = delete;

private:
    int fd_;
};

using test::ReadBytes;
using test::WriteBytes;

// Records what the life cycle asks of the parts built elsewhere.
class RecordingParts : public CollectorParts {
public:
    void ResetStore(const std::string& today) override { calls.push_back("ResetStore " + today); }
    bool CleanupDue() const override { return cleanupDue; }
    void ClearCleanupDue() override { cleanupDue = false; }
    void ResetSources() override { calls.push_back("ResetSources"); }
    void ApplySocket(int n) override { calls.push_back("ApplySocket " + std::to_string(n)); }
    void CloseSources() override { calls.push_back("CloseSources"); }
    void PumpTick() override
    {
        calls.push_back("PumpTick");
        if (onPump)
            onPump();
    }
    void StoreFramedReports() override { calls.push_back("StoreFramedReports"); }
    bool OpenViewerLink(uint16_t port, std::string& error) override
    {
        calls.push_back("OpenViewerLink " + std::to_string(port));
        error = "port in use";
        return linkOpens;
    }
    void CloseViewerLink() override { calls.push_back("CloseViewerLink"); }

    std::vector<std::string> calls;
    bool cleanupDue = false;
    bool linkOpens = true;
    std::function<void()> onPump;
};

class CollectorServiceTest : public test::CollectorTestBase {
protected:
    void SetUp() override
    {
        CollectorTestBase::SetUp();
        clock_.Set(QDateTime(QDate(2026, 12, 14), QTime(10, 20, 30)));
    }
    void TearDown() override
    {
        service_.reset();
        CollectorTestBase::TearDown();
    }

    void WriteSettings(const std::string& extra = {})
    {
        WriteBytes(programDir_ + "KestovacSC.INI", "[Preferences]\r\nDataDir=" + dataDir_ + "\r\nServerPort=6123\r\n"
                                                       + extra + "[Status]\r\nStatusDir=" + statusDir_ + "\r\n");
    }
    TKestova_Service& Make(bool local = true, bool startParameters = false)
    {
        ServiceEnvironment env;
        env.ProgramFolder = programDir_;
        env.HasStartParameters = startParameters;
        env.IsLocalFolder = [local](const std::string&) { return local; };
        env.FallbackFolder = root_ + "fallback/";
        service_ = std::make_unique<TKestova_Service>(env, parts_);
        return *service_;
    }
    std::string Status() const { return ReadBytes(statusDir_ + "Global.ini"); }
    std::string Settings() const { return ReadBytes(programDir_ + "KestovacSC.INI"); }

    RecordingParts parts_;
    std::unique_ptr<TKestova_Service> service_;
};

TEST_F(CollectorServiceTest, StartReadsSettingsLoadsTablesAndPublishesStatus)
{
    WriteSettings();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dataDir_)));
    WriteBytes(dataDir_ + "Kestova.Exc", "EXCH01=NORTH\r\nEXCH02=SOUTH\r\n");
    WriteBytes(dataDir_ + "Kestova.Fil", "REPORTGROUPDELETETIME00=05,1,G0\r\n");
    WriteBytes(dataDir_ + "Kestova.RRN", " 00168 07 05 Y\r\n");

    TKestova_Service& s = Make();
    ASSERT_TRUE(s.ServiceStart());
    EXPECT_EQ(parts_.calls,
              (std::vector<std::string>{"ResetStore 20261214", "ResetSources", "OpenViewerLink 6123"}));
    EXPECT_EQ(s.ApplyCountdown(), 4);
    EXPECT_NE(Settings().find("ZippedReports=TRUE\r\n"), std::string::npos);
    EXPECT_EQ(s.StoreTables().Tables().DeleteMonths[0], 5);
    EXPECT_EQ(s.StoreTables().Tables().RrnCount, 2);
    EXPECT_EQ(Status(), "[General]\r\nStateSince=20261214102030\r\nMultiStatus=" + std::string(32, '0')
                            + "\r\nReportReceived=" + std::string(256, '0') + "\r\nExchangeName=NORTH"
                            + std::string(13, ' ') + "SOUTH" + std::string(13 + 30 * 18, ' ') + "\r\n");
    EXPECT_EQ(Events(), "2026-12-14 10:20:30\tInformation\t0\t0\tKestova Service started\n");
}

// Shared routines note their failures in the error text; the collector's
// place for them is the event log, as for exceptions out of its timers.
TEST_F(CollectorServiceTest, FailuresReachTheEventLog)
{
    WriteSettings();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dataDir_)));
    WriteBytes(dataDir_ + "Kestova.Exc", "EXCH-1=BAD\r\n");
    TKestova_Service& s = Make();
    ASSERT_TRUE(s.ServiceStart());
    parts_.onPump = [] { throw std::runtime_error("pump failed"); };
    s.Timer10MsecTimer();
    EXPECT_EQ(Events(), "2026-12-14 10:20:30\tError\t0\t0\tReadSettings+ \n"
                        "2026-12-14 10:20:30\tInformation\t0\t0\tKestova Service started\n"
                        "2026-12-14 10:20:30\tError\t0\t0\tpump failed\n");
    parts_.calls.clear();
    s.Timer10MsecTimer();  // the timer runs on
    EXPECT_EQ(parts_.calls, std::vector<std::string>{"PumpTick"});
}

// The next pass is due 10 ms after this one began, so the pump's period is
// not stretched by its own work; one that took the whole period is followed
// at once.
TEST_F(CollectorServiceTest, ThePumpsNextPassIsDueTenMillisecondsAfterThisOneBegan)
{
    WriteSettings();
    TKestova_Service& s = Make();
    ASSERT_TRUE(s.ServiceStart());
    EXPECT_EQ(s.PumpWaitMs(), 10);
    for (const auto& [took, wait] : std::vector<std::pair<int, int>>{{0, 10}, {3, 7}, {9, 1}, {10, 0}, {250, 0}}) {
        parts_.onPump = [this, took] { clock_.AdvanceMs(took); };
        s.Timer10MsecTimer();
        EXPECT_EQ(s.PumpWaitMs(), wait) << "a pass of " << took << " ms";
    }
}

TEST_F(CollectorServiceTest, FirstSourcePassAfterFourSecondsRewritesMultiPort)
{
    WriteSettings("[MultiPort]\r\nZmpUserid=op\r\nZmpLdev=ld1\r\nSocket02Active=TRUE\r\nSocket02Port=0\r\n"
                  "Socket03Port=0\r\nSocket05Active=YES\r\n");
    TKestova_Service& s = Make();
    ASSERT_TRUE(s.ServiceStart());
    parts_.calls.clear();
    for (int i = 0; i < 3; ++i)
        s.Timer1SecTimer();
    EXPECT_TRUE(parts_.calls.empty());
    s.Timer1SecTimer();
    EXPECT_EQ(parts_.calls, (std::vector<std::string>{"ApplySocket 2", "ApplySocket 5"}));

    const std::string text = Settings();
    for (const char* line : {"ZmpUserid=OP\r\n", "ZmpLdev=LD1\r\n", "Socket02Port=23\r\n", "Socket03Port=23\r\n",
                             "Socket05Active=TRUE\r\n", "MMC_32=FALSE\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;

    // A hand edit of the section is overwritten by the next minute's pass.
    WriteBytes(programDir_ + "KestovacSC.INI",
               std::string(text).replace(text.find("Socket05Active=TRUE"), 19, "Socket05Active=FALSE"));
    s.Timer60SecTimer();
    EXPECT_NE(Settings().find("Socket05Active=TRUE\r\n"), std::string::npos);
}

TEST_F(CollectorServiceTest, SourceChangesArePublishedWithinASecond)
{
    WriteSettings();
    TKestova_Service& s = Make();
    ASSERT_TRUE(s.ServiceStart());
    clock_.Set(QDateTime(QDate(2026, 12, 14), QTime(10, 21, 0)));
    s.Parameters()->SetSourceState(3, '2');
    s.Parameters()->SetReceivedCount(3, 2);
    s.Timer1SecTimer();
    const std::string status = Status();
    EXPECT_NE(status.find("StateSince=20261214102100\r\n"), std::string::npos);
    EXPECT_NE(status.find("MultiStatus=002" + std::string(29, '0') + "\r\n"), std::string::npos);
    EXPECT_NE(status.find("ReportReceived=" + std::string(16, '0') + "00000002"), std::string::npos);
}

TEST_F(CollectorServiceTest, EmptyDataDirUsesTheDefaultInBothReads)
{
    const DefaultDataDirTurn turn;
    WriteBytes(programDir_ + "KestovacSC.INI",
               "[Preferences]\r\nDataDir=\r\nServerPort=6123\r\n[Status]\r\nStatusDir=" + statusDir_ + "\r\n");
    TKestova_Service& s = Make();
    ASSERT_TRUE(s.ServiceStart());
    EXPECT_EQ(s.Settings().DataDir, DefaultCollectorDataDir);
    EXPECT_NE(Settings().find(std::string("DataDir=") + DefaultCollectorDataDir + "\r\n"), std::string::npos);
}

TEST_F(CollectorServiceTest, ProgramFolderThatCannotServeHandsOverToTheFallback)
{
    const DefaultDataDirTurn turn;
    WriteSettings();
    const std::string fallback = root_ + "fallback/";
    {
        TKestova_Service& s = Make(false, false);
        ASSERT_TRUE(s.ServiceStart());
        // The preferences went to the program folder; everything else comes
        // from the fallback folder, which holds no file yet.
        EXPECT_EQ(s.ProgramDir(), fallback);
        EXPECT_EQ(s.Settings().DataDir, DefaultCollectorDataDir);
        EXPECT_NE(Settings().find("ZippedReports=TRUE"), std::string::npos);
        for (int i = 0; i < 4; ++i)
            s.Timer1SecTimer();
        EXPECT_NE(ReadBytes(fallback + "KestovacSC.INI").find("[MultiPort]"), std::string::npos);
        EXPECT_EQ(Settings().find("[MultiPort]"), std::string::npos);
    }
    TKestova_Service& withParameters = Make(false, true);
    ASSERT_TRUE(withParameters.ServiceStart());
    EXPECT_EQ(withParameters.ProgramDir(), programDir_);
    EXPECT_EQ(withParameters.Settings().DataDir, dataDir_);
}

TEST_F(CollectorServiceTest, UnwritableStatusFileIsLoggedOnceAndCollectionGoesOn)
{
    WriteBytes(root_ + "blocker", "x");
    statusDir_ = root_ + "blocker/status/";
    WriteSettings();
    TKestova_Service& s = Make();
    ASSERT_TRUE(s.ServiceStart());
    s.Parameters()->SetSourceState(1, '1');
    s.Timer1SecTimer();
    const std::string events = Events();
    const std::string message = "\tError\t0\t0\tCannot write the status file " + statusDir_ + "Global.ini";
    ASSERT_NE(events.find(message), std::string::npos) << events;
    EXPECT_EQ(events.find(message), events.rfind(message));
    parts_.calls.clear();
    s.Timer10MsecTimer();
    EXPECT_EQ(parts_.calls, std::vector<std::string>{"PumpTick"});

    // Once it has worked in between, a new failure is logged again.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(root_ + "blocker")));
    s.Parameters()->SetSourceState(1, '2');
    s.Timer1SecTimer();
    ASSERT_TRUE(QDir(QString::fromStdString(root_ + "blocker")).removeRecursively());
    WriteBytes(root_ + "blocker", "x");
    s.Parameters()->SetSourceState(1, '3');
    s.Timer1SecTimer();
    const std::string later = Events();
    EXPECT_NE(later.rfind(message), later.find(message)) << later;
}

// A change that could not be published is published once the file can be
// written again, not only at the next change.
TEST_F(CollectorServiceTest, StatusThatCouldNotBeWrittenIsPublishedOnceItCanBe)
{
    WriteBytes(root_ + "blocker", "x");
    statusDir_ = root_ + "blocker/status/";
    WriteSettings();
    TKestova_Service& s = Make();
    ASSERT_TRUE(s.ServiceStart());
    s.Parameters()->SetSourceState(1, '3');
    s.Timer1SecTimer();
    ASSERT_TRUE(QFile::remove(QString::fromStdString(root_ + "blocker")));
    s.Timer1SecTimer();
    EXPECT_NE(Status().find("MultiStatus=3" + std::string(31, '0') + "\r\n"), std::string::npos) << Status();

    // Nor does the start's publication wait for a change of some source.
    service_.reset();
    ASSERT_TRUE(QDir(QString::fromStdString(root_ + "blocker")).removeRecursively());
    WriteBytes(root_ + "blocker", "x");
    TKestova_Service& again = Make();
    ASSERT_TRUE(again.ServiceStart());
    ASSERT_TRUE(QFile::remove(QString::fromStdString(root_ + "blocker")));
    clock_.Set(QDateTime(QDate(2026, 12, 14), QTime(10, 21, 0)));
    again.Timer1SecTimer();
    EXPECT_NE(Status().find("StateSince=20261214102100\r\nMultiStatus=" + std::string(32, '0') + "\r\n"),
              std::string::npos)
        << Status();
}

// A password made with another user's key (a run as another user) cannot be
// read here: the log-ins go without it, and the event log says why.
TEST_F(CollectorServiceTest, PasswordThatCannotBeReadIsLoggedAtTheStart)
{
    WriteSettings("[MultiPort]\r\nZmpPassword=ENC1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\r\n");
    TKestova_Service& s = Make();
    ASSERT_TRUE(s.ServiceStart());
    EXPECT_EQ(s.Settings().ZmpLogin.Password, "");
    const std::string message = "\tWarning\t0\t0\tZmpPassword in " + programDir_
                                + "KestovacSC.INI cannot be read with this user's key: enter it again\n";
    EXPECT_NE(Events().find(message), std::string::npos) << Events();
}

// The log leaves out refused connections: a port of that number must not
// take the reason with it.
TEST_F(CollectorServiceTest, StartFailsWhenTheViewerPortCannotBeHad)
{
    for (const std::string port : {"6123", "10061"}) {
        SCOPED_TRACE(port);
        WriteBytes(programDir_ + "KestovacSC.INI", "[Preferences]\r\nDataDir=" + dataDir_ + "\r\nServerPort=" + port
                                                       + "\r\n[Status]\r\nStatusDir=" + statusDir_ + "\r\n");
        WriteBytes(root_ + "events.log", "");
        parts_.linkOpens = false;
        TKestova_Service& s = Make();
        EXPECT_FALSE(s.ServiceStart());
        EXPECT_NE(Events().find("\tError\t0\t0\tCannot listen for viewers on 127.0.0.1:" + port + ": port in use\n"),
                  std::string::npos)
            << Events();
        service_.reset();
    }
}

// A second collector started on the same status file (the operator's TEST
// run beside the service) must leave the running one's status alone.
TEST_F(CollectorServiceTest, SecondCollectorOnTheSameStatusStopsAndWritesNothing)
{
    WriteSettings();
    TKestova_Service& first = Make();
    ASSERT_TRUE(first.ServiceStart());
    first.Parameters()->SetSourceState(3, '2');
    first.Parameters()->SetReceivedCount(3, 7);
    first.Timer1SecTimer();
    const std::string published = Status();

    clock_.Set(QDateTime(QDate(2026, 12, 14), QTime(11, 0, 0)));
    RecordingParts otherParts;
    {
        ServiceEnvironment env;
        env.ProgramFolder = programDir_;
        env.IsLocalFolder = [](const std::string&) { return true; };
        TKestova_Service second(env, otherParts);
        EXPECT_FALSE(second.ServiceStart());
        EXPECT_EQ(otherParts.calls, std::vector<std::string>{});
    }
    EXPECT_EQ(Status(), published);
    EXPECT_NE(Events().find("\tError\t0\t0\tAnother collector is running with the status folder " + statusDir_ + "\n"),
              std::string::npos)
        << Events();

    // Once the first has gone, a collector starts there again.
    service_.reset();
    TKestova_Service& again = Make();
    EXPECT_TRUE(again.ServiceStart());
}

// A collector set up beside another (its own program and status folders)
// but on the same data folder would write the same day files and indexes:
// it stops before it stores or publishes anything.
TEST_F(CollectorServiceTest, SecondCollectorOnTheSameDataFolderStopsAndWritesNothing)
{
    WriteSettings();
    TKestova_Service& first = Make();
    ASSERT_TRUE(first.ServiceStart());

    const std::string otherProgram = root_ + "other/";
    const std::string otherStatus = root_ + "other-status/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(otherProgram)));
    WriteBytes(otherProgram + "KestovacSC.INI", "[Preferences]\r\nDataDir=" + dataDir_
                                                    + "\r\nServerPort=6124\r\n[Status]\r\nStatusDir=" + otherStatus
                                                    + "\r\n");
    RecordingParts otherParts;
    {
        ServiceEnvironment env;
        env.ProgramFolder = otherProgram;
        env.IsLocalFolder = [](const std::string&) { return true; };
        TKestova_Service second(env, otherParts);
        EXPECT_FALSE(second.ServiceStart());
        EXPECT_EQ(otherParts.calls, std::vector<std::string>{});
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(otherStatus + "Global.ini")));
    EXPECT_NE(Events().find("\tError\t0\t0\tAnother collector is running with the data folder " + dataDir_ + "\n"),
              std::string::npos)
        << Events();

    // One folder for both is one collector's, not two.
    service_.reset();
    WriteBytes(programDir_ + "KestovacSC.INI", "[Preferences]\r\nDataDir=" + dataDir_
                                                   + "\r\nServerPort=6123\r\n[Status]\r\nStatusDir=" + dataDir_
                                                   + "\r\n");
    EXPECT_TRUE(Make().ServiceStart()) << Events();
}

// Text that is no port number converts to 0, which would listen on any free
// port where no viewer looks: such a value takes the default as numbers do,
// and the log says so.
TEST_F(CollectorServiceTest, ServerPortThatIsNoPortNumberListensOnTheDefault)
{
    struct Case {
        std::string text;
        int port;
        bool warned;
    };
    for (const Case& c : std::vector<Case>{{"abc", 5757, true},
                                           {"", 5757, false},
                                           {"70000", 5757, true},
                                           {"-1", 5757, true},
                                           {"12x", 5757, true},
                                           {"6124", 6124, false},
                                           {"40000", 40000, false},
                                           {"0", 0, false}}) {
        WriteBytes(programDir_ + "KestovacSC.INI", "[Preferences]\r\nDataDir=" + dataDir_ + "\r\nServerPort=" + c.text
                                                       + "\r\n[Status]\r\nStatusDir=" + statusDir_ + "\r\n");
        WriteBytes(root_ + "events.log", "");
        parts_.calls.clear();
        ASSERT_TRUE(Make().ServiceStart()) << c.text;
        EXPECT_EQ(parts_.calls.back(), "OpenViewerLink " + std::to_string(c.port)) << c.text;
        const std::string warning = "\tWarning\t0\t0\tServerPort " + c.text + " in " + programDir_
                                    + "KestovacSC.INI is no port number: listening on 5757\n";
        EXPECT_EQ(Events().find(warning) != std::string::npos, c.warned) << c.text << "\n" << Events();
        service_.reset();
    }
}

// Defaults in place of a settings file that is there but cannot be read
// would run the collector without its sources, on another store.
TEST_F(CollectorServiceTest, SettingsFileThatCannotBeReadStopsTheStart)
{
    WriteSettings();
    const std::string file = programDir_ + "KestovacSC.INI";
    ASSERT_TRUE(QFile::remove(QString::fromStdString(file)));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(file)));
    TKestova_Service& s = Make();
    EXPECT_FALSE(s.ServiceStart());
    EXPECT_NE(Events().find("\tError\t0\t0\tCannot read the settings file " + file + ": Is a directory\n"),
              std::string::npos)
        << Events();
    EXPECT_EQ(parts_.calls, std::vector<std::string>{});
}

// Saved as UTF-16, the file holds no setting in the form read here: the
// collector would run on defaults and its first write would spoil the file.
TEST_F(CollectorServiceTest, SettingsFileSavedAsUtf16StopsTheStartAndIsKept)
{
    const std::string file = programDir_ + "KestovacSC.INI";
    const std::string saved = test::Utf16("[Preferences]\r\nDataDir=" + dataDir_ + "\r\nServerPort=6123\r\n");
    WriteBytes(file, saved);
    TKestova_Service& s = Make();
    EXPECT_FALSE(s.ServiceStart());
    EXPECT_NE(Events().find("\tError\t0\t0\tCannot read the settings file " + file + ": "
                            + std::strerror(EILSEQ) + "\n"),
              std::string::npos)
        << Events();
    EXPECT_EQ(parts_.calls, std::vector<std::string>{});
    EXPECT_EQ(ReadBytes(file), saved);
}

// A stray zero byte alone is no UTF-16: the file the first start writes from
// it must read at the next start too.
TEST_F(CollectorServiceTest, SettingsFileOfAZeroByteStartsAgainAfterItsFirstWrite)
{
    // No DataDir in it: both starts use the default folder, which other
    // tests' collectors lock too.
    const DefaultDataDirTurn turn;
    WriteBytes(programDir_ + "KestovacSC.INI", std::string(1, '\0'));
    ASSERT_TRUE(Make().ServiceStart());
    service_.reset();
    EXPECT_TRUE(Make().ServiceStart()) << Events();
    EXPECT_EQ(Events().find("Cannot read the settings file"), std::string::npos) << Events();
}

TEST_F(CollectorServiceTest, MinuteTimerRunsTheDueRetentionWalk)
{
    WriteSettings();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dataDir_)));
    WriteBytes(dataDir_ + "Kestova.Fil", "REPORTGROUPDELETETIME03=01,1,G3\r\n");
    const std::string old = ReportDataFile(DayFolder(dataDir_, "20260101") + "All Exchanges/", "20260101", 3);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(QString::fromStdString(old)).path()));
    WriteBytes(old, "x");
    TKestova_Service& s = Make();
    ASSERT_TRUE(s.ServiceStart());

    s.Timer60SecTimer();
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(old)));
    parts_.cleanupDue = true;
    s.Timer60SecTimer();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(old)));
    EXPECT_FALSE(parts_.cleanupDue);
}

// Reports are stored while the walk lets other work run; a new day that one
// of them begins asks for a walk of its own.
TEST_F(CollectorServiceTest, NewDayBegunDuringTheWalkIsWalkedToo)
{
    WriteSettings();
    WriteBytes(dataDir_ + "Kestova.Fil", "REPORTGROUPDELETETIME03=01,1,G3\r\n");
    const std::string kept = ReportDataFile(DayFolder(dataDir_, "20261214") + "All Exchanges/", "20261214", 3);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(QString::fromStdString(kept)).path()));
    WriteBytes(kept, "x");
    TKestova_Service& s = Make();
    ASSERT_TRUE(s.ServiceStart());
    parts_.cleanupDue = true;
    bool begun = false;
    QTimer::singleShot(0, [&] {
        begun = true;
        parts_.cleanupDue = true;
    });
    s.Timer60SecTimer();
    ASSERT_TRUE(begun);
    EXPECT_TRUE(parts_.cleanupDue);
}

TEST_F(CollectorServiceTest, StopRunsInOrderAndStoresFramedReportsBeforeFreeing)
{
    WriteSettings();
    TKestova_Service& s = Make();
    ASSERT_TRUE(s.ServiceStart());
    s.Parameters()->SetSourceState(4, '2');
    s.TestLoopActive = true;
    bool stopped = false;
    QObject::connect(&s, &TKestova_Service::Stopped, [&] { stopped = true; });
    parts_.calls.clear();

    clock_.Set(QDateTime(QDate(2026, 12, 14), QTime(10, 45, 0)));
    s.ServiceStop();
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(s.TestLoopActive);
    EXPECT_TRUE(s.ServiceStopping());
    EXPECT_TRUE(s.StoreClosed());
    EXPECT_EQ(s.Run(), nullptr);
    EXPECT_EQ(parts_.calls, (std::vector<std::string>{"CloseSources", "CloseViewerLink", "StoreFramedReports"}));
    EXPECT_EQ(waiter_.TicksWaited(), 1);
    s.Timer1SecTimer();  // nothing runs after a stop
    s.Timer10MsecTimer();
    EXPECT_EQ(parts_.calls.size(), 3u);

    // The end of the program saves the stopped sources, with the time they stopped.
    service_.reset();
    EXPECT_NE(Status().find("MultiStatus=" + std::string(32, '0') + "\r\n"), std::string::npos);
    EXPECT_NE(Status().find("StateSince=20261214104500\r\n"), std::string::npos) << Status();
}

TEST_F(CollectorServiceTest, ShutdownLeavesTheLastSourceStatus)
{
    WriteSettings();
    TKestova_Service& s = Make();
    ASSERT_TRUE(s.ServiceStart());
    s.Parameters()->SetSourceState(4, '2');
    s.ServiceShutdown();
    service_.reset();
    EXPECT_NE(Status().find("MultiStatus=0002" + std::string(28, '0') + "\r\n"), std::string::npos);
}

// A stop that arrives while a handler waits inside its work (the store
// writer's wait for viewers processes events) frees nothing under it.
TEST_F(CollectorServiceTest, StopDuringAHandlerCompletesAfterIt)
{
    WriteSettings();
    TKestova_Service& s = Make();
    ASSERT_TRUE(s.ServiceStart());
    bool runAliveAfterStop = false;
    parts_.onPump = [&] {
        s.ServiceStop();
        runAliveAfterStop = s.Run() != nullptr && !s.StoreClosed();
    };
    bool stopped = false;
    QObject::connect(&s, &TKestova_Service::Stopped, [&] { stopped = true; });

    s.Timer10MsecTimer();
    EXPECT_TRUE(runAliveAfterStop);
    EXPECT_FALSE(stopped);
    QCoreApplication::processEvents();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(s.Run(), nullptr);
    EXPECT_EQ(parts_.calls.back(), "StoreFramedReports");
}

} // namespace
} // namespace kestova
