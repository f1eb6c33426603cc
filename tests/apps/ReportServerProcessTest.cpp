// Two viewer programs, offscreen on loopback: a server viewer in multi-port
// mode fed by an exchange, and a client viewer whose TCP main port connects to
// its report server. A probe connection beside the client viewer reads the
// feed byte for byte and speaks for the server filter window (the real window
// and client logic, in this process); the security list admits 127.0.0.1 only.

#include "core/Settings.h"
#include "core/Tables.h"
#include "core/ThreadStringList.h"
#include "core/store/DayStore.h"
#include "core/store/StoreFormat.h"
#include "platform/Clock.h"
#include "tests/StoreTestHelpers.h"
#include "tests/TestFiles.h"
#include "tests/apps/ViewerProgram.h"
#include "tests/viewing/ServerTestHost.h"
#include "viewing/ReportServing.h"
#include "viewing/ServerState.h"
#include "viewing/widgets/ServerFilterForm.h"
#include "viewing/widgets/ServerWindows.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace kestova {
namespace {

using test::ReadBytes;
using test::WriteBytes;

constexpr int WaitMs = 30000;

using test::FreeLowPort;
using test::ListenLow;

std::string Feed(const std::vector<std::string>& lines)
{
    std::string text = "\x02\r\n";
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text + "\x03\r\n";
}

// The complete reports in a feed, each without its STX and ETX lines; what
// follows the last ETX stays in bytes.
std::vector<std::vector<std::string>> TakeReports(std::string& bytes)
{
    std::vector<std::vector<std::string>> reports;
    for (;;) {
        const std::size_t start = bytes.find("\x02\r\n");
        const std::size_t end = bytes.find("\x03\r\n", start == std::string::npos ? 0 : start);
        if (start == std::string::npos || end == std::string::npos)
            return reports;
        std::vector<std::string> lines;
        for (std::size_t at = start + 3; at < end;) {
            const std::size_t crlf = bytes.find("\r\n", at);
            lines.push_back(bytes.substr(at, crlf - at));
            at = crlf + 2;
        }
        reports.push_back(std::move(lines));
        bytes.erase(0, end + 3);
    }
}

// The line under the header: urgency, sequence number, report number 11.
std::string Alarm(int seq)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "***  ALARM =%04d.   0011", seq);
    return buf;
}

struct NoHost : ServerHost {
    ExchangeNameList names{};
    bool UseMulti() const override { return false; }
    MultiPortChannel* Channel33() override { return nullptr; }
    const ExchangeNameList& ExchangeNames() const override { return names; }
};

class ReportServerProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        root_ = tmp_.path().toStdString() + "/";
        program_ = root_ + "program/";
        ASSERT_NO_FATAL_FAILURE(test::CopyViewerProgram(program_, {"Kestova.RRN", "Kestova.Fil", "Kestova.Snd"}));
        WriteBytes(program_ + "Kestova.Exc", "EXCH01=NORTH\r\nEXCH02=SOUTH\r\n");
        env_ = test::OffscreenEnvironment(root_);
    }
    void TearDown() override { test::KillRunning({&server_, &client_}); }
    std::string DataFolder(const char* name, const std::string& ini)
    {
        const std::string dir = root_ + name + "/";
        EXPECT_TRUE(QDir().mkpath(QString::fromStdString(dir)));
        WriteBytes(dir + "Kestovac.INI", ini);
        return dir;
    }
    void Start(QProcess& p, const std::string& dataDir)
    {
        p.setProcessEnvironment(env_);
        p.setProgram(QString::fromStdString(program_ + "Kestova"));
        // Both viewers run from one program folder: the second one beside the first.
        p.setArguments({"/skip", QString::fromStdString(dataDir)});
        p.start();
        ASSERT_TRUE(p.waitForStarted(WaitMs));
    }
    void Stop(QProcess& p) { test::StopViewer(p, WaitMs); }

    QTemporaryDir tmp_;
    std::string root_, program_;
    QProcessEnvironment env_;
    QProcess server_, client_;
};

TEST_F(ReportServerProcessTest, AClientViewerGetsTheFeedAndItsFilterWindowSteersIt)
{
    QTcpServer exchange;
    ASSERT_TRUE(ListenLow(exchange));
    const uint16_t serverPort = FreeLowPort();
    ASSERT_NE(serverPort, 0);
    const std::string serverDir = DataFolder(
        "server", "[Preferences]\r\nUseMulti=TRUE\r\nServerActive=TRUE\r\nSecurityActive=TRUE\r\nServerPort="
                      + std::to_string(serverPort) + "\r\n[MultiPort]\r\nSocket01Active=TRUE\r\nSocket01Address="
                      "127.0.0.1\r\nSocket01Port=" + std::to_string(exchange.serverPort()) + "\r\n");
    WriteBytes(serverDir + "Kestova.sec", "X,127.0.0.1,this computer\r\n");
    const std::string clientDir = DataFolder("client", "[Port]\r\nComPort1=COMA\r\nIPAddress=127.0.0.1\r\nIpPort="
                                                           + std::to_string(serverPort) + "\r\n");
    Start(server_, serverDir);
    ASSERT_TRUE(exchange.waitForNewConnection(WaitMs)) << ReadBytes(serverDir + "Errorlog.txt");
    QTcpSocket* link = exchange.nextPendingConnection();
    ASSERT_NE(link, nullptr);
    Start(client_, clientDir);

    const QDateTime now = QDateTime::currentDateTime();
    const std::string date = now.toString("yyyyMMdd").toStdString();
    int seq = 0;
    const auto report = [&](const std::string& exchangeName, const std::string& text) {
        return std::vector<std::string>{
            test::HeaderLine(exchangeName, now.toString("yyyy-MM-dd").toStdString(), now.toString("hh:mm:ss").toStdString()),
            Alarm(++seq),
            "  " + text};
    };
    const auto send = [&](const std::vector<std::string>& lines) {
        const std::string bytes = Feed(lines);
        link->write(bytes.data(), static_cast<qint64>(bytes.size()));
        link->flush();
    };
    const std::string clientIndex = ReportIndexFile(DayFolder(clientDir, date), date);
    const auto clientCount = [&] { return IndexRecordCount(clientIndex); };
    // The multi-port intake keeps the line that held the ETX, without it, as
    // the report's last line; the server forwards the report as stored.
    const auto served = [](std::vector<std::string> lines) {
        lines.emplace_back();
        return lines;
    };

    // The probe beside the client viewer.
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, serverPort);
    ASSERT_TRUE(probe.waitForConnected(WaitMs));
    std::string fed;
    QObject::connect(&probe, &QTcpSocket::readyRead, [&] { fed += probe.readAll().toStdString(); });

    // Until the client viewer's main port is connected nothing reaches it:
    // reports go until one is stored there.
    int warmUps = 0;
    while (clientCount() < 1 && warmUps < 20) {
        send(report("NORTH", "WARM UP"));
        ++warmUps;
        (void)QTest::qWaitFor([&] { return clientCount() >= 1; }, 3000);
    }
    ASSERT_GE(clientCount(), 1) << ReadBytes(clientDir + "Errorlog.txt");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        std::string copy = fed;
        return static_cast<int>(TakeReports(copy).size()) == warmUps;
    }, WaitMs));
    fed.clear();
    const int32_t base = clientCount();

    // Reports of both exchanges reach both clients, the client viewer stores them.
    const auto a = report("NORTH", "FAULT A");
    const auto b = report("SOUTH", "FAULT B");
    send(a);
    send(b);
    const std::string feedAB = Feed(served(a)) + Feed(served(b));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fed.size() >= feedAB.size(); }, WaitMs));
    EXPECT_EQ(fed, feedAB);
    fed.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return clientCount() == base + 2; }, WaitMs));
    ExchangeNameList names{};
    EXPECT_EQ(test::ReadStoredReport(clientDir, names, date, base), served(a));
    EXPECT_EQ(test::ReadStoredReport(clientDir, names, date, base + 1), served(b));

    // The server filter window on the probe's link: F2 asks for the status.
    ServerState state;
    ExchangeNameList clientNames{};
    std::array<std::string, GroupCount> groups{};
    ViewerSettings values;
    ViewerSettingsFile settings{values};
    NoHost host;
    QtServerWindows windows(settings, [this] { return root_; }, state, clientNames, groups);
    ReportServing serving({state, host, values, clientNames, [this] { return root_; },
                           {[&] { return probe.state() == QAbstractSocket::ConnectedState; },
                            [&](const std::string& text) { probe.write(text.data(), static_cast<qint64>(text.size())); }},
                           CurrentClock()},
                          windows);
    const auto readStatus = [&] {
        std::vector<std::vector<std::string>> got;
        if (!QTest::qWaitFor([&] { return !(got = TakeReports(fed)).empty(); }, WaitMs))
            return false;
        TThreadStringList lines;
        lines.AddLines(got.back());
        serving.ExtractServerStatusData(lines);
        return got.back().size() > 1 && got.back()[0].starts_with("    KESTOVA STATUS    ");
    };
    serving.ShowServerFilter();
    TServerFilterForm1* form = windows.FilterWindow();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(readStatus());
    EXPECT_EQ(form->UpdatingLabel1->text(), "Updated");
    EXPECT_TRUE(form->Button1->isEnabled());
    EXPECT_EQ(form->ExchangeList1->item(0)->text(), "01 : NORTH");
    EXPECT_EQ(form->ExchangeList1->item(1)->text(), "02 : SOUTH");
    EXPECT_EQ(form->ExchangeList1->item(1)->checkState(), Qt::Checked);

    // "Save States" with SOUTH unchecked stops it at the server; the status
    // the window asks for afterwards shows it.
    form->ExchangeList1->item(1)->setCheckState(Qt::Unchecked);
    form->Button1Click();
    ASSERT_TRUE(readStatus());
    EXPECT_EQ(form->ExchangeList1->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(form->ExchangeList1->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(form->UpdatingLabel1->text(), "Updated");
    EXPECT_EQ(form->Saved1->text(), "Saved");

    const auto c = report("SOUTH", "FAULT C");
    const auto d = report("NORTH", "FAULT D");
    send(c);
    send(d);
    const std::string feedD = Feed(served(d));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fed.size() >= feedD.size(); }, WaitMs));
    EXPECT_EQ(fed, feedD);
    fed.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return clientCount() == base + 3; }, WaitMs));
    EXPECT_EQ(test::ReadStoredReport(clientDir, names, date, base + 2), served(d));

    // Another viewer resets the server and asks for its status in one line;
    // the status reaches every client.
    QTcpSocket other;
    other.connectToHost(QHostAddress::LocalHost, serverPort);
    ASSERT_TRUE(other.waitForConnected(WaitMs));
    other.write("resetserver givestatus\r");
    other.flush();
    ASSERT_TRUE(readStatus());
    EXPECT_EQ(form->ExchangeList1->item(1)->checkState(), Qt::Checked);
    // "Get Names and States" asks again.
    serving.FilterClient().GetNamesAndStates1Click();
    ASSERT_TRUE(readStatus());

    // Only 127.0.0.1 is on the active list.
    QTcpSocket stranger;
    ASSERT_TRUE(stranger.bind(QHostAddress("127.0.0.2")));
    stranger.connectToHost(QHostAddress::LocalHost, serverPort);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stranger.state() == QAbstractSocket::UnconnectedState; }, WaitMs));
    EXPECT_EQ(probe.state(), QAbstractSocket::ConnectedState);

    serving.FreeServer1();
    Stop(client_);
    Stop(server_);
}

} // namespace
} // namespace kestova
