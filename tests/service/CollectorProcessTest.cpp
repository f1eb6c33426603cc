// The collector program itself, started as a process in a temporary folder.

#include "core/store/DayStore.h"
#include "core/store/StoreFormat.h"
#include "tests/TestFiles.h"
#include "fakeexchange/FakeExchange.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include <string>
#include <vector>

namespace kestova {
namespace {

using test::ReadBytes;
using test::WriteBytes;

// Upper bound for each single wait on a start, a finish, a file or a socket. The two long
// streaming tests pass their own larger bounds, 30000 and 60000 ms.
constexpr int WaitMs = 15000;

// The messages of event lines, without what precedes them: the time stamp
// and tabbed fields of the file sink, or the time stamp and type of stderr.
std::string Messages(const std::string& text, char before)
{
    std::string out;
    // Only lines that end in '\n' are looked at. Text after the last newline, such as a line still
    // being written, is left out of the result.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            break;
        // The cut is made after the last separator in the line, so a separator inside the message
        // would cut the message itself. With ':' the stderr line "x Information: Kestova Service
        // started\n" gives " Kestova Service started\n", with its leading space kept.
        const std::size_t cut = text.rfind(before, end);
        out += text.substr(cut == std::string::npos || cut < at ? at : cut + 1, end + 1 - (cut + 1));
        at = end + 1;
    }
    return out;
}

// Each test gets a fresh temporary folder holding a copy of the program, and an environment whose
// home, config and event log all point inside that folder. The tests then read the event log and
// status files from there.
class CollectorProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // root_ ends in '/', so every later path is built by plain concatenation.
        ASSERT_TRUE(tmp_.isValid());
        root_ = tmp_.path().toStdString() + "/";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root_ + "program")));
        // The program keeps its settings beside itself, so it runs from a copy.
        program_ = root_ + "program/KestovaService";
        // The copy lands in a folder that is new for each test, so the target name is never
        // already taken.
        ASSERT_TRUE(QFile::copy(KESTOVA_SERVICE_EXE, QString::fromStdString(program_)));
        // Starting from the system environment keeps variables such as PATH. Only the home, the
        // config location and the event log file are redirected.
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("HOME", QString::fromStdString(root_ + "home"));
        env_.insert("XDG_CONFIG_HOME", QString::fromStdString(root_ + "config"));
        env_.insert("KESTOVA_EVENT_LOG", QString::fromStdString(root_ + "events.log"));
        // The process keeps its own copy of the environment, so any test that inserts more
        // variables into env_ must call setProcessEnvironment again, as the install tests do.
        process_.setProcessEnvironment(env_);
        process_.setProgram(QString::fromStdString(program_));
    }
    void TearDown() override
    {
        // An assertion that fails returns before the test's own SIGTERM, so a run may still be
        // alive here; killing it keeps it from outliving the temporary folder.
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    // Port 0 makes the system choose a free loopback port. The probe closes when it goes out of
    // scope, so the port is only free at that moment; nothing holds it until the collector binds.
    static uint16_t FreePort()
    {
        QTcpServer probe;
        EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        return probe.serverPort();
    }

    // Meant for runs that end by themselves. If a run times out, only the EXPECT fails, and
    // exitCode is read anyway.
    int Run(const QStringList& args)
    {
        process_.setArguments(args);
        process_.start();
        EXPECT_TRUE(process_.waitForFinished(WaitMs));
        return process_.exitCode();
    }

    // Declared before process_, so process_ is destroyed first and the program is gone before the
    // folder is removed.
    QTemporaryDir tmp_;
    std::string root_;
    std::string program_;
    QProcessEnvironment env_;
    QProcess process_;
};

TEST_F(CollectorProcessTest, TestModeRunsTheServiceAndStopsCleanlyOnSigterm)
{
    const uint16_t port = FreePort();
    const std::string status = root_ + "status/Global.ini";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root_ + "data")));
    // The exchange list file lives in the data folder, with CRLF line ends like the settings file.
    WriteBytes(root_ + "data/Kestova.Exc", "EXCH01=NORTH\r\n");
    WriteBytes(root_ + "program/KestovacSC.INI", "[Preferences]\r\nDataDir=" + root_ + "data\r\nServerPort="
                                                     + std::to_string(port) + "\r\n[Status]\r\nStatusDir=" + root_
                                                     + "status\r\n");
    process_.setArguments({"TEST"});
    process_.start();
    ASSERT_TRUE(process_.waitForStarted(WaitMs));
    // The status file is written before the collector listens for viewers. It is therefore the
    // first sign that the run got through its start-up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(QString::fromStdString(status)); }, WaitMs));
    // The name is looked for together with the run of spaces that follows it in the status file.
    EXPECT_NE(ReadBytes(status).find("ExchangeName=NORTH" + std::string(13, ' ')), std::string::npos);
    EXPECT_NE(ReadBytes(root_ + "program/KestovacSC.INI").find("DataDir=" + root_ + "data/\r\n"), std::string::npos);

    // A viewer on this computer gets the store lock. The start is logged once
    // the collector listens for viewers; its status file comes before that.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ReadBytes(root_ + "events.log").find("Kestova Service started") != std::string::npos; }, WaitMs));
    // Connecting is only tried after the "started" event, since that event is logged once the
    // viewer port is open.
    QTcpSocket viewer;
    viewer.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(viewer.waitForConnected(WaitMs));
    viewer.write(QByteArray("\x0E\x02", 2));
    QByteArray got;
    // The reply may arrive split over several reads, so the bytes are gathered until two are
    // there.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            got += viewer.readAll();
            return got.size() >= 2;
        },
        WaitMs));
    // The answer to the two-byte request must be exactly the two grant bytes, with nothing else
    // before them.
    EXPECT_EQ(got, QByteArray("\x0E\x03", 2));

    ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
    // SIGTERM asks for the orderly stop; a crash or a kill by signal would show as CrashExit on
    // the next line.
    ASSERT_TRUE(process_.waitForFinished(WaitMs));
    EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
    const std::string err = process_.readAllStandardError().toStdString();
    EXPECT_EQ(process_.exitCode(), 0) << err;
    // After the stop the status file is still there, and its MultiStatus value is all zeros.
    EXPECT_NE(ReadBytes(status).find("MultiStatus=" + std::string(32, '0') + "\r\n"), std::string::npos);
    // In the foreground each event is also a line on stderr.
    EXPECT_EQ(Messages(ReadBytes(root_ + "events.log"), '\t'), "Kestova Service started\nKestova Service stopped\n");
    // On stderr the message follows the last ':' of its line, which is why each message keeps a
    // leading space.
    EXPECT_EQ(Messages(err, ':'), " Kestova Service started\n Kestova Service stopped\n") << err;
    EXPECT_NE(err.find(" Information: Kestova Service started\n"), std::string::npos) << err;
}

// The terminal of a foreground run goes away (SIGHUP): the collector stops
// in order, as for SIGTERM. A run started with the hang-up ignored (nohup)
// keeps running.
TEST_F(CollectorProcessTest, HangUpStopsTheForegroundRunInOrderUnlessIgnored)
{
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root_ + "data")));
    WriteBytes(root_ + "program/KestovacSC.INI", "[Preferences]\r\nDataDir=" + root_ + "data\r\nServerPort="
                                                     + std::to_string(FreePort()) + "\r\n[Status]\r\nStatusDir="
                                                     + root_ + "status\r\n");
    const std::string events = root_ + "events.log";
    // This counts every "started" in the log's messages, so it grows by one with each run, since
    // the log is never emptied between the two runs.
    auto startedTimes = [&] {
        const std::string all = Messages(ReadBytes(events), '\t');
        int n = 0;
        for (std::size_t at = all.find("started"); at != std::string::npos; at = all.find("started", at + 1))
            ++n;
        return n;
    };
    process_.setArguments({"TEST"});
    // The modifier runs in the child before exec. An ignored signal stays ignored across exec, so
    // the collector starts with SIGHUP already ignored.
    process_.setChildProcessModifier([] { std::signal(SIGHUP, SIG_IGN); });
    process_.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return startedTimes() == 1; }, WaitMs));
    ::kill(static_cast<pid_t>(process_.processId()), SIGHUP);
    // Still running half a second after the hang-up means the ignored SIGHUP did not end it.
    ASSERT_FALSE(process_.waitForFinished(500));
    ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
    // SIGTERM ends the first run so the same QProcess can start the second one.
    ASSERT_TRUE(process_.waitForFinished(WaitMs));

    // Clearing the modifier means the second run no longer starts with SIGHUP set to be ignored.
    process_.setChildProcessModifier({});
    process_.start();
    // The count must reach two, because the first run's "started" is still in the log.
    ASSERT_TRUE(QTest::qWaitFor([&] { return startedTimes() == 2; }, WaitMs));
    ::kill(static_cast<pid_t>(process_.processId()), SIGHUP);
    ASSERT_TRUE(process_.waitForFinished(WaitMs));
    EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process_.exitCode(), 0);
    // Both runs logged their start and their stop, so the hang-up took the same orderly path as
    // SIGTERM.
    EXPECT_EQ(Messages(ReadBytes(events), '\t'),
              "Kestova Service started\nKestova Service stopped\nKestova Service started\nKestova Service stopped\n");
}

// Whatever read a foreground run's stderr has gone (a pager quit): events
// still reach the log, and the run still stops in order.
TEST_F(CollectorProcessTest, ForegroundRunOutlivesTheReaderOfItsStderr)
{
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root_ + "data")));
    WriteBytes(root_ + "program/KestovacSC.INI", "[Preferences]\r\nDataDir=" + root_ + "data\r\nServerPort="
                                                     + std::to_string(FreePort()) + "\r\n[Status]\r\nStatusDir="
                                                     + root_ + "status\r\n");
    const std::string events = root_ + "events.log";
    process_.setArguments({"TEST"});
    // A pipe whose reading end is already closed.
    process_.setChildProcessModifier([] {
        int ends[2];
        if (::pipe(ends) == 0) {
            ::close(ends[0]);
            ::dup2(ends[1], STDERR_FILENO);
        }
    });
    process_.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadBytes(events).find("started") != std::string::npos; }, WaitMs));
    // Still running after 300 ms, with its start event already logged, means the write to the
    // broken stderr did not end the run.
    ASSERT_FALSE(process_.waitForFinished(300)) << "ended by its first event on stderr";
    ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
    ASSERT_TRUE(process_.waitForFinished(WaitMs));
    EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process_.exitCode(), 0);
    // The log still has both events, so losing stderr did not stop the file sink.
    EXPECT_EQ(Messages(ReadBytes(events), '\t'), "Kestova Service started\nKestova Service stopped\n");
}

TEST_F(CollectorProcessTest, TakenViewerPortEndsTheForegroundRunWithItsReasonOnStderr)
{
    // Listening on every address keeps the port taken for the whole test. The collector then fails
    // to listen on loopback with the same port.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::Any, 0));
    WriteBytes(root_ + "program/KestovacSC.INI", "[Preferences]\r\nDataDir=" + root_ + "data\r\nServerPort="
                                                     + std::to_string(taken.serverPort()) + "\r\n[Status]\r\nStatusDir="
                                                     + root_ + "status\r\n");
    // Run returns here because the collector gives up with exit code 1 rather than waiting for the
    // port.
    EXPECT_EQ(Run({"TEST"}), 1);
    const std::string err = process_.readAllStandardError().toStdString();
    // The message names the address and port and ends in ": ", after which comes the reason.
    EXPECT_NE(err.find(" Error: Cannot listen for viewers on 127.0.0.1:" + std::to_string(taken.serverPort()) + ": "),
              std::string::npos)
        << err;
    // The start is only logged once the viewer port is open, so a failed listen never logs it.
    EXPECT_EQ(err.find("Kestova Service started"), std::string::npos) << err;

    // As a service its events go to the log, not to a terminal.
    EXPECT_EQ(Run({}), 1);
    EXPECT_EQ(process_.readAllStandardError(), "");
    const std::string events = ReadBytes(root_ + "events.log");
    // The first and last finds differ only when the text occurs at least twice. That means one
    // from the foreground run and one from the service run, both in the same log.
    EXPECT_NE(events.find("Cannot listen"), events.rfind("Cannot listen")) << events;  // once a run
}

TEST_F(CollectorProcessTest, InstallAndUninstallThroughSystemctl)
{
    const std::string systemctl = root_ + "systemctl";
    // The fake systemctl appends its arguments, with no tool name in front, to the calls file.
    // That is why the systemctl lines in the expected calls are bare.
    WriteBytes(systemctl, "#!/bin/sh\necho \"$*\" >> '" + root_ + "calls'\n");
    ASSERT_EQ(::chmod(systemctl.c_str(), 0755), 0);
    // The user and the ownership are recorded, not made.
    for (const std::string tool : {"useradd", "chown"}) {
        WriteBytes(root_ + tool, "#!/bin/sh\necho \"" + tool + " $*\" >> '" + root_ + "calls'\n");
        ASSERT_EQ(::chmod((root_ + tool).c_str(), 0755), 0);
    }
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root_ + "units")));
    // These variables point the installer at the fake tools and at a unit folder inside the
    // temporary folder.
    env_.insert("KESTOVA_UNIT_DIR", QString::fromStdString(root_ + "units"));
    env_.insert("KESTOVA_SYSTEMCTL", QString::fromStdString(systemctl));
    env_.insert("KESTOVA_USERADD", QString::fromStdString(root_ + "useradd"));
    env_.insert("KESTOVA_CHOWN", QString::fromStdString(root_ + "chown"));
    process_.setProcessEnvironment(env_);
    // The folders to hand over are those of the settings beside the program.
    WriteBytes(root_ + "program/KestovacSC.INI",
               "[Preferences]\r\nDataDir=" + root_ + "data\r\n[Status]\r\nStatusDir=" + root_ + "status\r\n");

    // "silent" makes the install print nothing on stdout, as checked on the next line.
    EXPECT_EQ(Run({"-install", "silent"}), 0) << process_.readAllStandardError().toStdString();
    EXPECT_EQ(process_.readAllStandardOutput(), "");
    const std::string unit = ReadBytes(root_ + "units/KestovaService.service");
    EXPECT_NE(unit.find("ExecStart=\"" + program_ + "\"\n"), std::string::npos) << unit;
    // Neither folder existed before; the install made both.
    EXPECT_TRUE(QDir(QString::fromStdString(root_ + "data")).exists());
    EXPECT_TRUE(QDir(QString::fromStdString(root_ + "status")).exists());
    const std::string calls = ReadBytes(root_ + "calls");
    // The comparison starts at the first chown, so whatever useradd recorded before it is not
    // checked. For each folder there is a recursive chown limited to files owned by root, then a
    // chown of the folder itself, and then the three systemctl calls in order.
    EXPECT_EQ(calls.substr(calls.find("chown")),
              "chown -R --from=root kestova:kestova -- " + root_ + "data\nchown kestova:kestova -- " + root_
                  + "data\nchown -R --from=root kestova:kestova -- " + root_ + "status\nchown kestova:kestova -- "
                  + root_ + "status\ndaemon-reload\nenable KestovaService.service\nstart KestovaService.service\n");
    // The calls file is emptied so that the uninstall's calls would not mix with the install's.
    WriteBytes(root_ + "calls", "");

    // The uppercase UNINSTALL is accepted. It prints its result on stdout even though it is not
    // asked to be silent.
    EXPECT_EQ(Run({"UNINSTALL"}), 0);
    EXPECT_EQ(process_.readAllStandardOutput(), "Service uninstalled successfully\n");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(root_ + "units/KestovaService.service")));
    const std::string events = ReadBytes(root_ + "events.log");
    EXPECT_NE(events.find("Kestova Service installed"), std::string::npos);
    EXPECT_NE(events.find("Kestova Service uninstall successful"), std::string::npos);
}

// The collector makes its folders by the bytes of their names; a name that
// is not UTF-8 (a Latin-1 letter) would be handed over as a folder of another
// name, leaving the service unable to write its own.
TEST_F(CollectorProcessTest, InstallRefusesAFolderNameThatIsNotUtf8)
{
    // Here systemctl is also a prefixed fake, so any call at all would show in the calls file.
    for (const std::string tool : {"systemctl", "useradd", "chown"}) {
        WriteBytes(root_ + tool, "#!/bin/sh\necho \"" + tool + " $*\" >> '" + root_ + "calls'\n");
        ASSERT_EQ(::chmod((root_ + tool).c_str(), 0755), 0);
    }
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root_ + "units")));
    env_.insert("KESTOVA_UNIT_DIR", QString::fromStdString(root_ + "units"));
    env_.insert("KESTOVA_SYSTEMCTL", QString::fromStdString(root_ + "systemctl"));
    env_.insert("KESTOVA_USERADD", QString::fromStdString(root_ + "useradd"));
    env_.insert("KESTOVA_CHOWN", QString::fromStdString(root_ + "chown"));
    process_.setProcessEnvironment(env_);
    // Only one folder name is bad in each pass, so the refusal is tied to that single key.
    for (const std::string key : {"DataDir", "StatusDir"}) {
        SCOPED_TRACE(key);
        // The byte \xe9 standing alone is not valid UTF-8.
        const std::string data = key == "DataDir" ? root_ + "d\xe9" : root_ + "data";
        const std::string status = key == "StatusDir" ? root_ + "st\xe9" : root_ + "status";
        WriteBytes(root_ + "program/KestovacSC.INI",
                   "[Preferences]\r\nDataDir=" + data + "\r\n[Status]\r\nStatusDir=" + status + "\r\n");
        // Exit code 2 marks this refusal, unlike the code 1 of a failed run.
        EXPECT_EQ(Run({"-install", "silent"}), 2);
        EXPECT_NE(process_.readAllStandardError().toStdString().find("is not UTF-8"), std::string::npos);
        // Nothing is recorded, so the refusal comes before any user, ownership or systemctl call.
        // No unit file is written either.
        EXPECT_EQ(ReadBytes(root_ + "calls"), "");
        EXPECT_FALSE(QFile::exists(QString::fromStdString(root_ + "units/KestovaService.service")));
    }
}

// The installed service runs as its own user, who may read the program's
// folder but not write it: it runs with the settings put beside the program,
// the ones the installation handed its folders over by.
TEST_F(CollectorProcessTest, ServiceUserRunsWithTheSettingsBesideTheProgram)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can run the collector as another user";
    // The user and group id the folders are handed to and the run switches to.
    constexpr uid_t user = 65534;
    // The other user must be able to pass through the temporary folder to reach the program and
    // its folders.
    ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
    for (const char* folder : {"data", "status", "home"}) {
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root_ + folder)));
        // Home is handed over too, since the event log and the config folder are placed under it
        // below.
        ASSERT_EQ(::chown((root_ + folder).c_str(), user, user), 0);
    }
    const std::string settings = root_ + "program/KestovacSC.INI";
    WriteBytes(settings, "[Preferences]\r\nDataDir=" + root_ + "data\r\nServerPort=" + std::to_string(FreePort())
                             + "\r\n[Status]\r\nStatusDir=" + root_ + "status\r\n");
    ASSERT_EQ(::chmod(settings.c_str(), 0644), 0);
    // The program folder and the settings stay owned by root. The service user can read them but
    // not write them.
    ASSERT_EQ(::chmod((root_ + "program").c_str(), 0755), 0);
    env_.insert("KESTOVA_EVENT_LOG", QString::fromStdString(root_ + "home/events.log"));
    env_.insert("XDG_CONFIG_HOME", QString::fromStdString(root_ + "home/config"));
    process_.setProcessEnvironment(env_);
    // setpriv sets the real and effective user and group, drops extra groups, and then execs the
    // program. Because it execs, processId is the collector's own, and the SIGTERM below reaches
    // the collector.
    process_.setProgram("setpriv");
    process_.setArguments({"--reuid=65534", "--regid=65534", "--clear-groups", QString::fromStdString(program_),
                           "TEST"});
    process_.start();
    ASSERT_TRUE(process_.waitForStarted(WaitMs));
    const std::string status = root_ + "status/Global.ini";
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(QString::fromStdString(status)); }, WaitMs))
        << process_.readAllStandardError().toStdString();
    // No copy of the settings appeared in the user's home, so the run used the settings beside the
    // program.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(root_ + "home/Kestova/KestovacSC.INI")));
    ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
    ASSERT_TRUE(process_.waitForFinished(WaitMs));
    const std::string err = process_.readAllStandardError().toStdString();
    EXPECT_EQ(process_.exitCode(), 0) << err;
    // The status file written in the status folder shows that the handed-over folder was writable
    // by this user.
    EXPECT_NE(ReadBytes(status).find("MultiStatus=" + std::string(32, '0') + "\r\n"), std::string::npos) << err;
}

// An administrator's foreground run as root on the same program folder
// leaves the settings as the service's user could read and write them.
TEST_F(CollectorProcessTest, RootTestRunLeavesTheSettingsToTheServiceUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can hand a file to another user";
    constexpr uid_t user = 65534;
    // Each case is one owner and mode given to the settings file before a foreground run as root.
    struct Case {
        uid_t owner;
        mode_t mode;
    };
    // These cases are: root's file readable by all, the user's file private, and the user's file
    // readable by its group.
    for (const Case c : {Case{0, 0644}, Case{user, 0600}, Case{user, 0640}}) {
        SCOPED_TRACE(std::to_string(c.owner) + " " + std::to_string(c.mode));
        const std::string settings = root_ + "program/KestovacSC.INI";
        WriteBytes(settings, "[Preferences]\r\nDataDir=" + root_ + "data\r\nServerPort=" + std::to_string(FreePort())
                                 + "\r\n[Status]\r\nStatusDir=" + root_ + "status\r\n");
        ASSERT_EQ(::chown(settings.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(settings.c_str(), c.mode), 0);
        // The log is emptied so the wait below sees this pass's start and not an earlier one's.
        WriteBytes(root_ + "events.log", "");
        process_.setArguments({"TEST"});
        process_.start();
        ASSERT_TRUE(process_.waitForStarted(WaitMs));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return ReadBytes(root_ + "events.log").find("Kestova Service started") != std::string::npos; },
            WaitMs));
        ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
        ASSERT_TRUE(process_.waitForFinished(WaitMs));
        ASSERT_EQ(process_.exitCode(), 0);
        // The run wrote the settings back (the missing keys).
        EXPECT_NE(ReadBytes(settings).find("ZippedReports=TRUE"), std::string::npos);
        // The rewrite must keep the file's owner, group and mode. The group is set to the same
        // number as the owner by the chown above.
        struct stat st {};
        ASSERT_EQ(::stat(settings.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.owner);
        EXPECT_EQ(st.st_gid, c.owner);
        // The mask keeps the permission bits and drops the file type bits of st_mode.
        EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
}

// The whole collector: sources in the three modes, the day store and a
// viewer on the link that takes and releases the store lock meanwhile.
TEST_F(CollectorProcessTest, EveryReportOfEverySourceIsStoredAndAnnouncedOnce)
{
    using test::FakeExchange;
    using test::FakeMode;
    // The date and time go into each report's header. The today string picks the day folder the
    // store writes to.
    const QDateTime now = QDateTime::currentDateTime();
    const std::string date = now.toString("yyyy-MM-dd").toStdString();
    const std::string time = now.toString("hh:mm:ss").toStdString();
    const std::string today = now.toString("yyyyMMdd").toStdString();

    struct Exchange {
        std::string name;
        FakeMode mode;
        std::unique_ptr<FakeExchange> fake;
        std::vector<std::vector<std::string>> reports;  // the lines of each, from the header on
    };
    std::vector<Exchange> exchanges;
    exchanges.push_back({"PLAIN-ONE", FakeMode::Plain, nullptr, {}});
    exchanges.push_back({"MMC-TWO", FakeMode::Mmc, nullptr, {}});
    exchanges.push_back({"ZMP-THREE", FakeMode::Zmp, nullptr, {}});
    constexpr int perSource = 6;
    // multiPort starts with the Zmp log-on keys; the socket keys of each source are added in the
    // loop.
    std::string exc, multiPort = "ZmpUserid=SMITH\r\nZmpPassword=SECRET\r\nZmpLdev=ABCD\r\n";
    uint16_t zmpPort = 0;
    for (std::size_t i = 0; i < exchanges.size(); ++i) {
        Exchange& x = exchanges[i];
        x.fake = std::make_unique<FakeExchange>(x.mode);
        ASSERT_TRUE(x.fake->Listen());
        std::string script;
        for (int r = 1; r <= perSource; ++r) {
            // The token ties each line to one report, for example "PLA1" for the first report of
            // PLAIN-ONE or "ZMP6" for the last of ZMP-THREE.
            const std::string token = x.name.substr(0, 3) + std::to_string(r);
            const std::vector<std::string> body = {"*** " + token + " ALARM", "    TRUNK GROUP " + std::to_string(r),
                                                   "    CIRCUIT STATE FAULTY", "    line five",
                                                   "    REMOTE END " + token};
            script += FakeExchange::Report(x.name, body, date, time);
            if (x.mode == FakeMode::Mmc && r == 2)  // the log-in's answer again: not a report to keep
                script += FakeExchange::Report("ANSWER", {"    ROUTING DONE", "    SEQ=0042  OK"}, date, time);
            // This builds the lines the store is expected to keep: the header line, the five body
            // lines, then the three closing lines given here.
            std::vector<std::string> stored = {FakeExchange::HeaderLine(x.name, date, time)};
            stored.insert(stored.end(), body.begin(), body.end());
            stored.insert(stored.end(), {"\x03", "", ""});
            x.reports.push_back(stored);
        }
        // Sent in awkward pieces, with a pause in the middle.
        x.fake->SendSplit(script.substr(0, script.size() / 2), {7, 100, 333}).Pause(200).Send(script.substr(script.size() / 2)).Silence();
        // The source numbers are built as "0" plus a digit, which gives the keys 01 to 03 and only
        // holds for up to nine sources.
        const std::string nn = "0" + std::to_string(i + 1);
        multiPort += "Socket" + nn + "Active=TRUE\r\nSocket" + nn + "Address=localhost\r\nSocket" + nn + "Port="
                     + std::to_string(x.fake->Port()) + "\r\n";
        if (x.mode == FakeMode::Mmc)
            multiPort += "MMC_" + nn + "=TRUE\r\n";
        // Only one source is in Zmp mode, so a single zmpPort is enough for KESTOVA_ZMP_PORT.
        if (x.mode == FakeMode::Zmp) {
            multiPort += "Zmp_" + nn + "=TRUE\r\n";
            zmpPort = x.fake->Port();
        }
        exc += "EXCH" + nn + "=" + x.name + "\r\n";
    }
    const uint16_t viewerPort = FreePort();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root_ + "data")));
    WriteBytes(root_ + "data/Kestova.Exc", exc);
    WriteBytes(root_ + "program/KestovacSC.INI", "[Preferences]\r\nDataDir=" + root_ + "data\r\nServerPort="
                                                     + std::to_string(viewerPort) + "\r\n[MultiPort]\r\n" + multiPort
                                                     + "[Status]\r\nStatusDir=" + root_ + "status\r\n");
    // This is set before start, on the environment the process copies.
    env_.insert("KESTOVA_ZMP_PORT", QString::number(zmpPort));
    process_.setProcessEnvironment(env_);
    // The slash form of the test argument also starts a foreground run.
    process_.setArguments({"/test"});
    process_.start();
    ASSERT_TRUE(process_.waitForStarted(WaitMs));

    QTcpSocket viewer;
    // The viewer port only opens after start-up. Each try waits 200 ms and is repeated until it
    // connects.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            viewer.connectToHost(QHostAddress::LocalHost, viewerPort);
            return viewer.waitForConnected(200);
        },
        WaitMs));

    // The viewer asks for the store, holds it a little, lets go, and again.
    const std::string indexFile = ReportIndexFile(DayFolder(root_ + "data/", today), today);
    // With three sources of six reports each, the total is 18.
    const int total = perSource * static_cast<int>(exchanges.size());
    QByteArray received;
    int grants = 0;
    bool holding = false;
    QElapsedTimer phase;
    phase.start();
    viewer.write(QByteArray("\x0E\x02", 2));
    // A small loop of states is polled here. A grant seen while not holding starts a hold. After
    // 150 ms of holding the viewer lets go. After 100 ms without a new grant the viewer asks
    // again, which also repeats a request still waiting for its grant.
    const bool done = QTest::qWaitFor(
        [&] {
            received += viewer.readAll();
            // Only bytes from the collector are in received, so the count of grant pairs does not
            // include the viewer's own releases.
            const int granted = static_cast<int>(received.count(QByteArray("\x0E\x03", 2)));
            if (!holding && granted > grants) {
                grants = granted;
                holding = true;
                phase.restart();
            } else if (holding && phase.elapsed() > 150) {
                viewer.write(QByteArray("\x0E\x03", 2));
                holding = false;
                phase.restart();
            } else if (!holding && grants == granted && phase.elapsed() > 100 && granted == grants) {
                viewer.write(QByteArray("\x0E\x02", 2));
                phase.restart();
            }
            // Done means the index has every report, one CRLF summary has arrived per report, and
            // the viewer is not holding the lock, so nothing is still waiting on it.
            return IndexRecordCount(indexFile) == total && received.count("\r\n") == total && !holding;
        },
        30000);
    ASSERT_TRUE(done) << IndexRecordCount(indexFile) << " stored, summaries: " << received.toStdString();
    // More than one grant shows the lock was taken and released while reports were still arriving.
    EXPECT_GT(grants, 1);

    ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
    ASSERT_TRUE(process_.waitForFinished(WaitMs));
    EXPECT_EQ(process_.exitCode(), 0) << process_.readAllStandardError().toStdString();
    EXPECT_EQ(Messages(ReadBytes(root_ + "events.log"), '\t'), "Kestova Service started\nKestova Service stopped\n");

    // Each exchange's reports in its own folder, in the order sent, byte for byte.
    for (const Exchange& x : exchanges) {
        std::string expected;
        for (const auto& lines : x.reports)
            expected += *BuildPackedEntry(lines);
        EXPECT_EQ(ReadBytes(ReportDataFile(DayFolder(root_ + "data/", today) + x.name + "/", today, 0)), expected)
            << x.name;
    }
    // One summary line per report.
    received.replace(QByteArray("\x0E\x03", 2), QByteArray());
    const QList<QByteArray> summaries = received.split('\n');
    for (const Exchange& x : exchanges)
        for (int r = 1; r <= perSource; ++r) {
            // The single-digit report numbers make a token such as "MMC2 ALARM" unique, so each
            // one should match exactly one summary.
            const QByteArray token = QByteArray::fromStdString(x.name.substr(0, 3) + std::to_string(r) + " ALARM");
            const auto count = std::count_if(summaries.begin(), summaries.end(),
                                             [&](const QByteArray& line) { return line.contains(token); });
            EXPECT_EQ(count, 1) << token.toStdString();
        }
}


// Sources that keep a window of reports not yet acknowledged, and a kill
// while a viewer holds the store lock, so that a write is waiting for it:
// every report a source got an ACK for is in the day store, whole.
TEST_F(CollectorProcessTest, KillLosesNoAcknowledgedReport)
{
    using test::FakeExchange;
    const QDateTime now = QDateTime::currentDateTime();
    const std::string date = now.toString("yyyy-MM-dd").toStdString();
    const std::string time = now.toString("hh:mm:ss").toStdString();
    const std::string today = now.toString("yyyyMMdd").toStdString();
    // With four sources of 400 reports and a window of 8, each source has at most 8 reports
    // without an ACK at any time.
    constexpr int sources = 4, perSource = 400, window = 8;

    std::vector<std::unique_ptr<FakeExchange>> fakes;
    std::vector<std::vector<std::vector<std::string>>> stored(sources);
    std::string exc, multiPort;
    for (int s = 0; s < sources; ++s) {
        const std::string name = "WINDOW-" + std::to_string(s + 1);
        auto& fake = *fakes.emplace_back(std::make_unique<FakeExchange>());
        ASSERT_TRUE(fake.Listen());
        for (int r = 0; r < perSource; ++r) {
            const std::vector<std::string> body = {"  * " + name + " REPORT " + std::to_string(r), "    SECOND LINE",
                                                   "    THIRD LINE"};
            // The first 8 reports go out at once. Each later report waits for one more ACK, so
            // report 8 (the ninth) waits for the first ACK.
            if (r >= window)
                fake.Expect("\x06");  // one report more for each ACK
            fake.Send(FakeExchange::Report(name, body, date, time));
            std::vector<std::string> lines = {FakeExchange::HeaderLine(name, date, time)};
            lines.insert(lines.end(), body.begin(), body.end());
            lines.insert(lines.end(), {"\x03", "", ""});
            stored[static_cast<std::size_t>(s)].push_back(std::move(lines));
        }
        fake.Silence();
        const std::string nn = "0" + std::to_string(s + 1);
        multiPort += "Socket" + nn + "Active=TRUE\r\nSocket" + nn + "Address=localhost\r\nSocket" + nn + "Port="
                     + std::to_string(fake.Port()) + "\r\n";
        exc += "EXCH" + nn + "=" + name + "\r\n";
    }
    const uint16_t viewerPort = FreePort();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root_ + "data")));
    WriteBytes(root_ + "data/Kestova.Exc", exc);
    // AllowAckn turns on the ACKs that the fakes wait for.
    WriteBytes(root_ + "program/KestovacSC.INI", "[Preferences]\r\nDataDir=" + root_ + "data\r\nServerPort="
                                                     + std::to_string(viewerPort) + "\r\n[MultiPort]\r\nAllowAckn=TRUE\r\n"
                                                     + multiPort + "[Status]\r\nStatusDir=" + root_ + "status\r\n");
    process_.setArguments({"TEST"});
    process_.start();
    ASSERT_TRUE(process_.waitForStarted(WaitMs));
    // Nothing but ACKs goes to a plain source without a log-on script.
    auto acks = [&](int s) {
        // The number of ACK bytes a source got equals the number of its reports the collector
        // acknowledged.
        const std::string sent = fakes[static_cast<std::size_t>(s)]->Received(0);
        return static_cast<int>(std::count(sent.begin(), sent.end(), '\x06'));
    };
    auto allAcks = [&] {
        int n = 0;
        for (int s = 0; s < sources; ++s)
            n += acks(s);
        return n;
    };
    // The kill comes only after a fifth of all reports are acknowledged, which here is 4 * 400 / 5
    // = 320 ACKs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return allAcks() >= sources * perSource / 5; }, 60000)) << allAcks();

    QTcpSocket viewer;
    viewer.connectToHost(QHostAddress::LocalHost, viewerPort);
    ASSERT_TRUE(viewer.waitForConnected(WaitMs));
    // The viewer takes the lock and keeps it, so the collector's next write to the store has to
    // wait.
    viewer.write(QByteArray("\x0E\x02", 2));
    QByteArray got;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        got += viewer.readAll();
        return got.contains(QByteArray("\x0E\x03", 2));
    }, WaitMs));
    QTest::qWait(400);  // the collector's next write waits for the viewer meanwhile
    ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
    ASSERT_TRUE(process_.waitForFinished(WaitMs));
    QTest::qWait(200);  // what was on its way to the sources

    const std::string day = DayFolder(root_ + "data/", today);
    int acknowledged = 0;
    for (int s = 0; s < sources; ++s) {
        const int a = acks(s);
        acknowledged += a;
        // A source that got all 400 ACKs would show the kill came after its stream ended, and that
        // source would test nothing.
        ASSERT_LT(a, perSource) << "not killed mid-stream";
        std::string expected;
        for (int r = 0; r < a; ++r)
            expected += *BuildPackedEntry(stored[static_cast<std::size_t>(s)][static_cast<std::size_t>(r)]);
        const std::string data = ReadBytes(ReportDataFile(day + "WINDOW-" + std::to_string(s + 1) + "/", today, 0));
        // The data may hold more than was acknowledged, namely reports stored but not yet ACKed.
        // So only the prefix of acknowledged reports is compared, and a shorter file fails the
        // comparison.
        EXPECT_EQ(data.substr(0, expected.size()), expected) << "source " << s + 1 << ": " << a << " acknowledged";
    }
    // The index may also count stored reports that were never ACKed, so it is checked only as a
    // lower bound.
    EXPECT_GE(IndexRecordCount(ReportIndexFile(day, today)), acknowledged);
}

} // namespace
} // namespace kestova
