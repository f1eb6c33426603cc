// The collector program itself, started as a process in a temporary folder.

#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <string>

namespace kestova {
namespace {

using test::ReadBytes;
using test::WriteBytes;

constexpr int WaitMs = 15000;

class CollectorProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        root_ = tmp_.path().toStdString() + "/";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root_ + "program")));
        // The program keeps its settings beside itself, so it runs from a copy.
        program_ = root_ + "program/KestovaService";
        ASSERT_TRUE(QFile::copy(KESTOVA_SERVICE_EXE, QString::fromStdString(program_)));
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("HOME", QString::fromStdString(root_ + "home"));
        env_.insert("XDG_CONFIG_HOME", QString::fromStdString(root_ + "config"));
        env_.insert("KESTOVA_EVENT_LOG", QString::fromStdString(root_ + "events.log"));
        process_.setProcessEnvironment(env_);
        process_.setProgram(QString::fromStdString(program_));
    }
    void TearDown() override
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    static uint16_t FreePort()
    {
        QTcpServer probe;
        EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        return probe.serverPort();
    }

    int Run(const QStringList& args)
    {
        process_.setArguments(args);
        process_.start();
        EXPECT_TRUE(process_.waitForFinished(WaitMs));
        return process_.exitCode();
    }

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
    WriteBytes(root_ + "data/Kestova.Exc", "EXCH01=NORTH\r\n");
    WriteBytes(root_ + "program/KestovacSC.INI", "[Preferences]\r\nDataDir=" + root_ + "data\r\nServerPort="
                                                     + std::to_string(port) + "\r\n[Status]\r\nStatusDir=" + root_
                                                     + "status\r\n");
    process_.setArguments({"TEST"});
    process_.start();
    ASSERT_TRUE(process_.waitForStarted(WaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(QString::fromStdString(status)); }, WaitMs));
    EXPECT_NE(ReadBytes(status).find("ExchangeName=NORTH" + std::string(13, ' ')), std::string::npos);
    EXPECT_NE(ReadBytes(root_ + "program/KestovacSC.INI").find("DataDir=" + root_ + "data/\r\n"), std::string::npos);

    // A viewer on this computer gets the store lock.
    QTcpSocket viewer;
    viewer.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(viewer.waitForConnected(WaitMs));
    viewer.write(QByteArray("\x0E\x02", 2));
    QByteArray got;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            got += viewer.readAll();
            return got.size() >= 2;
        },
        WaitMs));
    EXPECT_EQ(got, QByteArray("\x0E\x03", 2));

    ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
    ASSERT_TRUE(process_.waitForFinished(WaitMs));
    EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process_.exitCode(), 0) << process_.readAllStandardError().toStdString();
    EXPECT_NE(ReadBytes(status).find("MultiStatus=" + std::string(32, '0') + "\r\n"), std::string::npos);
    EXPECT_EQ(ReadBytes(root_ + "events.log"), "");
}

TEST_F(CollectorProcessTest, InstallAndUninstallThroughSystemctl)
{
    const std::string systemctl = root_ + "systemctl";
    WriteBytes(systemctl, "#!/bin/sh\necho \"$*\" >> '" + root_ + "calls'\n");
    ASSERT_EQ(::chmod(systemctl.c_str(), 0755), 0);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root_ + "units")));
    env_.insert("KESTOVA_UNIT_DIR", QString::fromStdString(root_ + "units"));
    env_.insert("KESTOVA_SYSTEMCTL", QString::fromStdString(systemctl));
    process_.setProcessEnvironment(env_);

    EXPECT_EQ(Run({"-install", "silent"}), 0);
    EXPECT_EQ(process_.readAllStandardOutput(), "");
    const std::string unit = ReadBytes(root_ + "units/KestovaService.service");
    EXPECT_NE(unit.find("ExecStart=\"" + program_ + "\"\n"), std::string::npos) << unit;
    EXPECT_EQ(ReadBytes(root_ + "calls"), "daemon-reload\nenable KestovaService.service\nstart KestovaService.service\n");

    EXPECT_EQ(Run({"UNINSTALL"}), 0);
    EXPECT_EQ(process_.readAllStandardOutput(), "Service uninstalled successfully\n");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(root_ + "units/KestovaService.service")));
    const std::string events = ReadBytes(root_ + "events.log");
    EXPECT_NE(events.find("Kestova Service installed"), std::string::npos);
    EXPECT_NE(events.find("Kestova Service uninstall successful"), std::string::npos);
}

} // namespace
} // namespace kestova
