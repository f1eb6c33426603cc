// The multi-port intake against fake exchanges on loopback: connection
// cycle, dialogues, keep-alives, Apply and the pump into the store.
#include "Recorders.h"
#include "core/multiport/MultiPortIntake.h"
#include "core/multiport/ZmpProtocol.h"
#include "core/port/ReportFraming.h"
#include "platform/Clock.h"
#include "platform/TickWait.h"
#include "tests/EventSpin.h"
#include "fakeexchange/FakeExchange.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace kestova;
using namespace kestova::test;
using namespace std::string_literals;

namespace {

const std::string S(1, '\x02');
const std::string E(1, '\x03');

class RecordingHost : public MultiPortHost {
public:
    bool ProgramClosing() const override { return closing; }
    void WriteTerminal(const std::string& text) override { terminal += text; }
    void SetStatusLine2(const std::string& text) override { status = text; }
    bool WriteMultiPortSection() override
    {
        ++sectionWrites;
        return true;
    }
    void LogError(const std::string& text) override { errors.push_back(text); }
    bool closing = false;
    std::vector<std::string> errors;
    std::string terminal;
    std::string status;
    int sectionWrites = 0;
};

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

class Intake : public ::testing::Test {
protected:
    Intake()
    {
        SetCurrentClock(&clock);
        SetTickWaiter(&waiter);
        names[1] = "EXCH-A";
    }
    ~Intake() override
    {
        engine.reset();
        SetTickWaiter(nullptr);
        SetCurrentClock(nullptr);
    }
    void Source(int n, uint16_t port, const std::string& logOn = {}, bool zmp = false, bool mmc = false)
    {
        settings.MultiPortSources[static_cast<std::size_t>(n)] = {true, "127.0.0.1", static_cast<int16_t>(port), logOn,
                                                                  zmp, mmc};
    }
    void Create()
    {
        engine = std::make_unique<MultiPortIntake>(settings, names, sink, mpq, reportLines, lock, host);
        engine->SetScriptPause([this](int ticks) { pauses.push_back(ticks); });
    }
    // Serves events (and runs the pump) until done() or a few seconds passed.
    bool Spin(const std::function<bool()>& done, bool pump = true)
    {
        return SpinUntil(done, pump ? std::function<void()>([this] { engine->Timer10MsecTimer(); }) : nullptr);
    }
    void Serve(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            engine->Timer10MsecTimer();
        }
    }
    bool Connected(int n) { return engine->PortState(n) == 1 && engine->Socket(n).Connected(); }
    // Ticks the connection cycle until source n is connected.
    bool TickUntilConnected(int n, int ticks = 40)
    {
        for (int t = 0; t < ticks; ++t) {
            engine->Timer01secTimer();
            if (Spin([&] { return Connected(n) || !engine->Socket(n).Opened(); }) && Connected(n))
                return true;
        }
        return false;
    }
    // Source 1 as an MMC source of the fake exchange, logged in as SMITH.
    bool ConnectMmcSource(const FakeExchange& fake)
    {
        settings.ZmpLogin.Userid = "SMITH";
        settings.ZmpLogin.Password = "SECRET";
        Source(1, fake.Port(), {}, false, true);
        Create();
        return TickUntilConnected(1);
    }
    // Source 1 sends one report on "GO" (and more on "MORE"); true once it
    // is received, with no pump pass to frame it.
    bool ReceiveOneReport(FakeExchange& fake, const std::string& more = {})
    {
        if (!fake.Listen())
            return false;
        fake.Expect("GO").Send(FakeExchange::Report("EXCH-A", {"*** ALARM ONE"}));
        if (!more.empty())
            fake.Expect("MORE").Send(more);
        fake.Silence();
        Source(1, fake.Port());
        Create();
        if (!TickUntilConnected(1))
            return false;
        engine->Socket(1).Send("GO");
        return Spin([&] { return !engine->Channel(1).ReceiveBuffer.empty(); }, false);
    }
    std::string LogText() const
    {
        std::string all;
        for (const auto& l : engine->EventLog())
            all += l + "\n";
        return all;
    }

    ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(12, 34, 56))};
    ManualTickWaiter waiter{clock};
    ViewerSettings settings;
    ExchangeNameList names{};
    RecordingSink sink;
    TThreadStringList mpq, reportLines;
    std::mutex lock;
    RecordingHost host;
    std::vector<int> pauses;
    std::unique_ptr<MultiPortIntake> engine;
};

std::vector<std::string> Stored(const std::string& exchange, const std::vector<std::string>& body)
{
    std::vector<std::string> lines{S, FakeExchange::HeaderLine(exchange)};
    lines.insert(lines.end(), body.begin(), body.end());
    lines.push_back(E);
    return lines;
}

} // namespace

TEST_F(Intake, PlainSourceTypesItsScriptAndDeliversReports)
{
    FakeExchange fake;
    ASSERT_TRUE(fake.Listen());
    fake.Expect("D^")
        .Send(FakeExchange::Report("EXCH-A", {"*** ALARM ONE"}) + FakeExchange::Report("EXCH-A", {"  * NOTE TWO"}))
        .Silence();
    Source(1, fake.Port(), "AB^MC^xD^~");
    Create();
    ASSERT_TRUE(TickUntilConnected(1));
    ASSERT_TRUE(Spin([&] { return sink.reports.size() == 2; }));
    EXPECT_EQ(sink.reports[0], Stored("EXCH-A", {"*** ALARM ONE"}));
    EXPECT_EQ(sink.reports[1], Stored("EXCH-A", {"  * NOTE TWO"}));
    EXPECT_EQ(pauses, (std::vector<int>{9}));
    ASSERT_TRUE(Spin([&] { return fake.Received().size() >= 10; }));
    EXPECT_EQ(fake.Received(), "AB\rC^xD^\x06\x06");
    // Every pass of the cycle acknowledges a connected plain source.
    for (int t = 0; t < 4 && fake.Received().size() < 11; ++t) {
        engine->Timer01secTimer();
        Serve(20);
    }
    EXPECT_EQ(fake.Received(), "AB\rC^xD^\x06\x06\x06");

    EXPECT_NE(LogText().find("26/12/14-12:34:56 Opening Port 01 EXCH-A\n"), std::string::npos);
    EXPECT_NE(LogText().find(" Port 01 Opened EXCH-A\n"), std::string::npos);
    EXPECT_EQ(engine->Row(1).HostColour, EditColour::Yellow);
    EXPECT_EQ(engine->Row(1).LogOnColour, EditColour::Yellow);
    EXPECT_EQ(host.terminal.find(FakeExchange::HeaderLine("EXCH-A") + "\r\n"), 0u);
}

TEST_F(Intake, DroppedReportIsLoggedAndStillAcknowledgedAfterTheStoredOne)
{
    FakeExchange fake;
    ASSERT_TRUE(fake.Listen());
    fake.Send(FakeExchange::Report("EXCH-A", {}) + FakeExchange::Report("EXCH-A", {"*** ALARM ONE"})).Silence();
    Source(1, fake.Port());
    Create();
    ASSERT_TRUE(TickUntilConnected(1));
    ASSERT_TRUE(Spin([&] { return fake.Received() == "\x06\x06"; }));
    EXPECT_EQ(sink.reports, std::vector<std::vector<std::string>>{Stored("EXCH-A", {"*** ALARM ONE"})});
    EXPECT_EQ(host.errors, std::vector<std::string>{"MultiPort 01: 1 report dropped: 1 of three lines or fewer"});
}

// The viewer's stop: what a source sent before it, read or still waiting
// on the socket, is stored and acknowledged before the socket closes.
TEST_F(Intake, StopStoresAndAcknowledgesWhatWasReceived)
{
    FakeExchange fake;
    const std::string second = FakeExchange::Report("EXCH-A", {"*** ALARM TWO"});
    // One report read, the next left on the socket; no pump pass came before the stop.
    ASSERT_TRUE(ReceiveOneReport(fake, second));
    QTcpSocket& socket = engine->Socket(1).Socket();
    socket.blockSignals(true);
    engine->Socket(1).Send("MORE");
    const bool unread = Spin([&] { return socket.bytesAvailable() == static_cast<qint64>(second.size()); }, false);
    socket.blockSignals(false);
    ASSERT_TRUE(unread);
    ASSERT_TRUE(sink.reports.empty());

    host.closing = true;
    engine->FormDestroy();
    EXPECT_EQ(sink.reports, (std::vector<std::vector<std::string>>{Stored("EXCH-A", {"*** ALARM ONE"}),
                                                                   Stored("EXCH-A", {"*** ALARM TWO"})}));
    EXPECT_TRUE(Spin([&] { return fake.Received() == "GOMORE\x06\x06"; }, false)) << fake.Received();
}

// The stop answers a ZMP log-in prompt that came with the last bytes: it
// serves no events meanwhile, so nothing is read from a source that it has
// framed already, only to be dropped with the intake.
TEST_F(Intake, StopReadsNothingItDoesNotStore)
{
    QTcpServer plain, zmp;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost));
    ASSERT_TRUE(zmp.listen(QHostAddress::LocalHost));
    Source(1, plain.serverPort());
    Source(2, 23, {}, true);
    Create();
    engine->SetZmpPort(zmp.serverPort());
    ASSERT_TRUE(TickUntilConnected(1));
    ASSERT_TRUE(TickUntilConnected(2));
    QTcpSocket* peer1 = plain.nextPendingConnection();
    QTcpSocket* peer2 = zmp.nextPendingConnection();
    ASSERT_TRUE(peer1 && peer2);
    peer1->write(QByteArray::fromStdString(FakeExchange::Report("EXCH-A", {"*** BEFORE THE STOP"})));
    peer2->write(QByteArray::fromStdString(FakeExchange::Frame(0x02, "PASSWORD:"s + E)));
    ASSERT_TRUE(Spin([&] { return !engine->Channel(1).ReceiveBuffer.empty() && !engine->Channel(2).ReceiveBuffer.empty(); },
                     false));

    // Source 1 sends again while the stop would wait to answer source 2.
    struct SendingMeanwhile : TickWaiter {
        std::function<void()> meanwhile;
        void Wait(int ticks, const std::function<bool()>& until) override
        {
            if (meanwhile)
                std::exchange(meanwhile, nullptr)();
            for (int i = 0; i < ticks && !(until && until()); ++i)
                QCoreApplication::processEvents();
        }
    } sendingMeanwhile;
    sendingMeanwhile.meanwhile = [&] {
        peer1->write(QByteArray::fromStdString(FakeExchange::Report("EXCH-A", {"*** DURING THE STOP"})));
        SpinUntil([&] { return !engine->Channel(1).ReceiveBuffer.empty(); }, {}, 1000);
    };
    SetTickWaiter(&sendingMeanwhile);
    engine->FormDestroy();
    SetTickWaiter(&waiter);
    EXPECT_EQ(sink.reports, std::vector<std::vector<std::string>>{Stored("EXCH-A", {"*** BEFORE THE STOP"})});
    EXPECT_EQ(engine->Channel(1).ReceiveBuffer, "");
}

// The cycle's ACK to a connected source waits while a report the source has
// ended is received but not framed yet: the source would take it for that
// report's ACK before the report is stored.
TEST_F(Intake, CycleAckWaitsForAReceivedReportNotYetStored)
{
    FakeExchange fake;
    ASSERT_TRUE(ReceiveOneReport(fake));

    for (int t = 0; t < 3; ++t)
        engine->Timer01secTimer();
    SpinUntil([] { return false; }, {}, 200);  // lets anything sent arrive
    EXPECT_TRUE(sink.reports.empty());
    EXPECT_EQ(fake.Received(), "GO");

    ASSERT_TRUE(Spin([&] { return sink.reports.size() == 1; }));
    EXPECT_TRUE(Spin([&] { return fake.Received() == "GO\x06"; }, false)) << fake.Received();
}

// Nor while a framed report waits for a busy store.
TEST_F(Intake, CycleAckWaitsForAFramedReportTheStoreHasNotTaken)
{
    FakeExchange fake;
    ASSERT_TRUE(ReceiveOneReport(fake));
    sink.blocked = true;
    ASSERT_TRUE(Spin([&] { return engine->Channel(1).ReceiveBuffer.empty() && engine->Channel(1).Acks.Waiting(); }));
    for (int t = 0; t < 3; ++t)
        engine->Timer01secTimer();
    SpinUntil([] { return false; }, {}, 200);  // lets anything sent arrive
    EXPECT_EQ(fake.Received(), "GO");

    sink.blocked = false;
    ASSERT_TRUE(Spin([&] { return sink.reports.size() == 1; }));
    EXPECT_TRUE(Spin([&] { return fake.Received() == "GO\x06"; }, false)) << fake.Received();
}

// A source that drops in the middle of a report: the cut report ends with
// that connection and is stored then, not only once (if ever) the source
// comes back.
TEST_F(Intake, AReportCutByALostConnectionIsStoredWithoutWaitingForTheNext)
{
    FakeExchange fake;
    ASSERT_TRUE(fake.Listen());
    const std::string whole = FakeExchange::Report("EXCH-A", {"*** ALARM ONE"});
    const std::string cut = S + "\r\n" + FakeExchange::HeaderLine("EXCH-A") + "\r\nLINE ONE\r\nLINE TWO\r\nHALF";
    fake.ForConnection(0).Expect("GO").Send(whole + cut).Drop().ForEveryConnection().Silence();
    Source(1, fake.Port());
    Create();
    ASSERT_TRUE(TickUntilConnected(1));
    engine->Socket(1).Send("GO");
    ASSERT_TRUE(Spin([&] { return engine->PortState(1) == 3; }));
    Serve(200);
    EXPECT_EQ(sink.reports,
              (std::vector<std::vector<std::string>>{Stored("EXCH-A", {"*** ALARM ONE"}),
                                                     Stored("EXCH-A", {"LINE ONE", "LINE TWO", "HALF"})}));
}

// A connection ended with a report received but not framed yet, and the
// cycle connects again before a pump pass: the report is stored, and the
// new connection owes no ACK for it.
TEST_F(Intake, WhatTheLastConnectionSentIsStoredWhenTheNextOpensBeforeAPass)
{
    FakeExchange fake;
    ASSERT_TRUE(ReceiveOneReport(fake));
    engine->Socket(1).Close();
    bool again = false;
    for (int t = 0; t < 40 && !again; ++t) {
        engine->Timer01secTimer();
        again = SpinUntil([&] { return Connected(1); }, {}, 300);
    }
    ASSERT_TRUE(again);
    ASSERT_TRUE(Spin([&] { return sink.reports.size() == 1; }));
    EXPECT_EQ(sink.reports, (std::vector<std::vector<std::string>>{Stored("EXCH-A", {"*** ALARM ONE"})}));
    SpinUntil([] { return false; }, {}, 200);  // lets anything sent arrive
    EXPECT_EQ(fake.Received(0), "GO");
    EXPECT_EQ(fake.Received(1), "");
}

TEST_F(Intake, RefusedSourceIsRetriedWithGrowingPauses)
{
    uint16_t closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    Source(1, closedPort);
    Create();
    std::vector<int> attempts;
    for (int tick = 1; tick <= 16; ++tick) {
        engine->Timer01secTimer();
        if (engine->Socket(1).Opened()) {
            attempts.push_back(tick);
            ASSERT_TRUE(Spin([&] { return !engine->Socket(1).Opened(); }, false));
        }
    }
    EXPECT_EQ(attempts, (std::vector<int>{1, 4, 9, 16}));
    EXPECT_EQ(engine->ConnectPauseBase(), 9);
    EXPECT_EQ(host.status, " Error 10061 MultiPort=01");
    EXPECT_EQ(Count(host.terminal, "\r\n01: Remote Disconnect"), 4);
    EXPECT_EQ(Count(host.terminal, "\r\n01: Winsock Error : (10061) Connection refused"), 4);
    EXPECT_EQ(Count(LogText(), " Opening Port 01 EXCH-A"), 1);
    EXPECT_EQ(Count(LogText(), " Port 01 Remote Disconnect EXCH-A"), 4);
    EXPECT_EQ(Count(LogText(), " Error "), 0);
    EXPECT_EQ(engine->Row(1).NameColour, EditColour::Red);
    EXPECT_TRUE(engine->Row(1).NameTextWhite);
}

// An address the socket cannot take (a host name, a mistyped number) fails
// each attempt like an unreachable source: shown, and retried after the
// growing pause; only an empty address is passed over without a word.
TEST_F(Intake, AnAddressThatIsNoAddressIsReportedAtEachAttempt)
{
    for (const char* address : {"exchange-one", "10.0.0.300"}) {
        SCOPED_TRACE(address);
        host.terminal.clear();
        settings.MultiPortSources[1] = {true, address, 23, {}, false, false};
        Create();
        std::vector<int> attempts;
        for (int tick = 1; tick <= 9; ++tick) {
            engine->Timer01secTimer();
            if (engine->Socket(1).Opened()) {
                attempts.push_back(tick);
                ASSERT_TRUE(Spin([&] { return !engine->Socket(1).Opened(); }, false));
            }
        }
        EXPECT_EQ(attempts, (std::vector<int>{1, 4, 9}));
        EXPECT_EQ(host.status, " Error 10022 MultiPort=01");
        EXPECT_EQ(Count(host.terminal, "\r\n01: Winsock Error : (10022) Invalid argument"), 3);
        EXPECT_EQ(engine->Row(1).HostColour, EditColour::Red);
        EXPECT_EQ(engine->Row(1).NameColour, EditColour::Red);
        engine.reset();
    }
}

class ZmpIntake : public Intake {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.Listen());
        settings.ZmpLogin.Userid = "SMITH";
        settings.ZmpLogin.Password = "SECRET";
        settings.ZmpLogin.Ldev = "ABCD";
        Source(1, 23, {}, true);
    }
    void Start()
    {
        Create();
        engine->SetZmpPort(fake.Port());
    }
    FakeExchange fake{FakeMode::Zmp};
};

TEST_F(ZmpIntake, LogsInAndDeliversFramedReportsSplitAnywhere)
{
    const std::string report = FakeExchange::Report("EXCH-A", {"*** ALARM", "    SEQ=0007   TRUNK    17"});
    const std::string compressed = FakeExchange::CompressBlanks(report);
    fake.SendRaw(FakeExchange::Frame(0x07, ""))
        .Expect(ZmpPollAnswer())
        .SendSplit(compressed, {1, 5, 7, 20})
        .Send(FakeExchange::Report("EXCH-A", {"  * SECOND"}))
        .Silence();
    Start();
    ASSERT_TRUE(TickUntilConnected(1));
    ASSERT_TRUE(Spin([&] { return sink.reports.size() == 2; }));
    EXPECT_EQ(sink.reports[0], Stored("EXCH-A", {"*** ALARM", "    SEQ=0007   TRUNK    17"}));
    EXPECT_EQ(sink.reports[1], Stored("EXCH-A", {"  * SECOND"}));

    const std::string routing = "397:1=ABCD,2=-1,3=H'0022,4=0,5=0033,6=0,7=0011,8=0,9=2,10,OUTPUT=1000&XRTIO;\r";
    const std::string expected = "\x06\x00\x00\x04\x01\x00\x80\x01"s + ZmpDataFrame("QZKW\r") + ZmpDataFrame("MM\r")
                                 + ZmpDataFrame("SMITH\r") + ZmpDataFrame("SECRET\r") + ZmpDataFrame(routing)
                                 + "\x06\x00\x00\x02\x08\x00"s;
    EXPECT_EQ(fake.Received(), expected);
    // The cycle's ACK is plain text's: a ZMP source gets no bare byte.
    for (int t = 0; t < 12; ++t)
        engine->Timer01secTimer();
    SpinUntil([] { return false; }, {}, 200);
    EXPECT_EQ(fake.Received(), expected);
    EXPECT_EQ(settings.ZMP_Process, 384);
    EXPECT_EQ(engine->Row(1).LogOnText, "0011/0022/0033");
    EXPECT_EQ(engine->Channel(1).LoginState, 0);
}

// A prompt or the banner cut over two data frames is read whole: cut, the
// user id prompt took the routing command for its answer and the log-in
// never ended.
TEST_F(ZmpIntake, PromptsCutOverTwoFramesAreAnswered)
{
    fake.SplitPrompts = true;
    fake.Send(FakeExchange::Report("EXCH-A", {"*** ALARM"})).Silence();
    Start();
    ASSERT_TRUE(TickUntilConnected(1));
    ASSERT_TRUE(Spin([&] { return sink.reports.size() == 1; }));
    EXPECT_EQ(sink.reports[0], Stored("EXCH-A", {"*** ALARM"}));
    const std::string routing = "397:1=ABCD,2=-1,3=H'0022,4=0,5=0033,6=0,7=0011,8=0,9=2,10,OUTPUT=1000&XRTIO;\r";
    EXPECT_EQ(fake.Received(), "\x06\x00\x00\x04\x01\x00\x80\x01"s + ZmpDataFrame("QZKW\r") + ZmpDataFrame("MM\r")
                                   + ZmpDataFrame("SMITH\r") + ZmpDataFrame("SECRET\r") + ZmpDataFrame(routing));
    EXPECT_EQ(engine->Row(1).LogOnText, "0011/0022/0033");
}

TEST_F(ZmpIntake, KeepAliveOnceFifteenSecondsAfterConnect)
{
    fake.Silence();  // logged in, no report yet: the state stays at 7
    Start();
    ASSERT_TRUE(TickUntilConnected(1));
    ASSERT_TRUE(Spin([&] { return fake.LoggedIn(); }));
    const std::size_t before = fake.Received().size();
    for (int s = 0; s < 30; ++s)
        engine->SupervisorTime1Timer();
    ASSERT_TRUE(Spin([&] { return fake.Received().size() > before; }));
    EXPECT_EQ(fake.Received().substr(before), ZmpKeepAlive());
    EXPECT_EQ(engine->Channel(1).LoginState, 0);
}

TEST_F(ZmpIntake, ReconnectForgetsTheHalfFrameOfTheLostConnection)
{
    const std::string report = FakeExchange::Report("EXCH-A", {"*** AFTER RECONNECT"});
    fake.ForConnection(0).SendRaw(FakeExchange::Frame(0x02, report).substr(0, 20)).Pause(30).Drop();
    fake.ForEveryConnection().Send(report).Silence();
    Start();
    ASSERT_TRUE(TickUntilConnected(1));
    ASSERT_TRUE(Spin([&] { return engine->PortState(1) == 3; }));
    EXPECT_NE(host.terminal.find("\r\n01: Remote Disconnect"), std::string::npos);
    ASSERT_TRUE(TickUntilConnected(1));
    ASSERT_TRUE(Spin([&] { return sink.reports.size() == 1; }));
    EXPECT_EQ(sink.reports[0], Stored("EXCH-A", {"*** AFTER RECONNECT"}));
    EXPECT_EQ(fake.Connections(), 2);
}

TEST_F(ZmpIntake, StalledLogInIsTimedOutIntoAReconnect)
{
    fake.StallLogin = true;
    Start();
    ASSERT_TRUE(TickUntilConnected(1));
    for (int s = 0; s < LoginTimeoutSeconds; ++s)
        engine->SupervisorTime1Timer();
    EXPECT_EQ(engine->PortState(1), 3);
    EXPECT_NE(LogText().find(" Port 01 Login Timeout EXCH-A\n"), std::string::npos);
    ASSERT_TRUE(TickUntilConnected(1));
    ASSERT_TRUE(Spin([&] { return fake.Connections() == 2; }, false));
}

// An exchange whose output is still routed to this connection sends reports
// without a log-in; the log-in is not needed then, and the time-out must not
// cut the working connection.
TEST_F(Intake, AZmpSourceDeliveringReportsWithoutALogInIsNotTimedOut)
{
    FakeExchange fake;  // speaks no test monitor: frames only as scripted
    ASSERT_TRUE(fake.Listen());
    fake.SendRaw(FakeExchange::Frame(0x02, FakeExchange::Report("EXCH-A", {"*** ALARM"}))).Silence();
    Source(1, 23, {}, true);
    Create();
    engine->SetZmpPort(fake.Port());
    ASSERT_TRUE(TickUntilConnected(1));
    ASSERT_TRUE(Spin([&] { return sink.reports.size() == 1; }));
    for (int s = 0; s < 2 * LoginTimeoutSeconds; ++s)
        engine->SupervisorTime1Timer();
    Serve(50);
    EXPECT_TRUE(Connected(1));
    EXPECT_EQ(fake.Connections(), 1);
    EXPECT_EQ(LogText().find("Login Timeout"), std::string::npos) << LogText();
}

// A source that keeps polling and never reads the answers: each poll's
// answer would wait in our memory, as much as the source cares to send.
// While more than two passes' worth waits for the store, a source is not
// read: what it sends waits in the socket, and is read once the queue is
// down again.
TEST_F(Intake, ASourceIsNotReadWhileTheStoreIsBehind)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    Source(1, server.serverPort());
    Create();
    ASSERT_TRUE(TickUntilConnected(1));
    QTcpSocket* peer = server.nextPendingConnection();
    ASSERT_NE(peer, nullptr);
    std::vector<std::string> waiting;
    for (int i = 0; i < HeldQueueLines; ++i)
        waiting.push_back("    WAITING LINE " + std::to_string(i));
    for (const std::string& line : Stored("EXCH-A", waiting))
        mpq.Add(line);
    peer->write(QByteArray::fromStdString(FakeExchange::Report("EXCH-A", {"  * NOTE TWO"})));
    ASSERT_TRUE(peer->waitForBytesWritten(3000));
    ASSERT_TRUE(engine->Socket(1).Socket().waitForReadyRead(3000));
    EXPECT_TRUE(engine->Channel(1).ReceiveBuffer.empty());
    EXPECT_TRUE(engine->Socket(1).HasUnread());
    ASSERT_TRUE(Spin([&] { return sink.reports.size() == 2; }));
    EXPECT_EQ(sink.reports[1], Stored("EXCH-A", {"  * NOTE TWO"}));
}

TEST_F(Intake, AZmpSourceThatNeverReadsItsPollAnswersIsDropped)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTcpSocket* peer = nullptr;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        peer = server.nextPendingConnection();
        // Reads nothing: what we send stays in the kernel's buffers.
        peer->setReadBufferSize(1);
        peer->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    });
    Source(1, 23, {}, true);
    Create();
    engine->SetZmpPort(server.serverPort());
    ASSERT_TRUE(TickUntilConnected(1));
    ASSERT_TRUE(Spin([&] { return peer != nullptr; }, false));
    engine->Socket(1).Socket().setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
    std::string polls;
    const std::string poll = FakeExchange::Frame(0x07, "");
    while (polls.size() < 1024u * 1024)
        polls += poll;
    peer->write(polls.data(), static_cast<qint64>(polls.size()));
    qint64 mostUnsent = 0;
    constexpr qint64 bound = SourceBacklogLimit;
    SpinUntil([&] { return mostUnsent > bound || !Connected(1); },
              [&] {
                  engine->Timer10MsecTimer();
                  mostUnsent = std::max(mostUnsent, engine->Socket(1).Socket().bytesToWrite());
              });
    Serve(20);
    EXPECT_FALSE(Connected(1));
    EXPECT_LE(mostUnsent, bound);
    EXPECT_NE(LogText().find(" Port 01 Remote Disconnect"), std::string::npos) << LogText();
    EXPECT_NE(host.terminal.find("01: Winsock Error : (10055)"), std::string::npos) << host.terminal;
}

// A source with the MMC flag too speaks ZMP: the MMC keep-alive still sends
// its ESC, but the ZMP test monitor answers no MMC dialogue, so it must not
// be taken for a stalled log-in and the working connection dropped.
TEST_F(ZmpIntake, TheMmcKeepAliveDoesNotDropASourceThatSpeaksZmp)
{
    settings.MultiPortSources[1].MMC = true;
    fake.Silence();
    Start();
    ASSERT_TRUE(TickUntilConnected(1));
    ASSERT_TRUE(Spin([&] { return fake.LoggedIn(); }));
    for (int m = 0; m < 25; ++m)
        engine->Timer1Minute1Timer();
    ASSERT_TRUE(Spin([&] { return fake.Received().back() == '\x1B'; }));
    for (int s = 0; s < 2 * LoginTimeoutSeconds; ++s)
        engine->SupervisorTime1Timer();
    Serve(50);
    EXPECT_TRUE(Connected(1));
    EXPECT_EQ(fake.Connections(), 1);
    EXPECT_EQ(LogText().find("Login Timeout"), std::string::npos) << LogText();
}

// Nor does that ESC start the ZMP log-in again: a report that mentions a
// password must not be answered with the monitor password.
TEST_F(ZmpIntake, AReportAfterTheMmcKeepAliveGetsNoLogInAnswers)
{
    settings.MultiPortSources[1].MMC = true;
    fake.Expect("\x1B").Send(FakeExchange::Report("EXCH-A", {"*** PASSWORD CHANGED", "    USER SMITH"})).Silence();
    Start();
    ASSERT_TRUE(TickUntilConnected(1));
    ASSERT_TRUE(Spin([&] { return fake.LoggedIn(); }));
    const std::size_t before = fake.Received().size();
    for (int m = 0; m < 25; ++m)
        engine->Timer1Minute1Timer();
    ASSERT_TRUE(Spin([&] { return sink.reports.size() == 1; }));
    Serve(50);
    EXPECT_EQ(sink.reports[0], Stored("EXCH-A", {"*** PASSWORD CHANGED", "    USER SMITH"}));
    EXPECT_EQ(fake.Received().substr(before), "\x1B");
}

TEST_F(Intake, MmcDialogueDropsOnlyTheRepeatedAnswer)
{
    FakeExchange fake(FakeMode::Mmc);
    ASSERT_TRUE(fake.Listen());
    fake.Send(FakeExchange::Report("EXCH-A", {"*** BEFORE", "    SEQ=0041"})
              + FakeExchange::Report("ANSWER", {"    ROUTING DONE", "    SEQ=0042  OK"})
              + FakeExchange::Report("EXCH-A", {"*** AFTER", "    SEQ=0043"}))
        .Silence();
    settings.ZmpLogin.Userid = "SMITH";
    settings.ZmpLogin.Password = "SECRET";
    settings.ZmpLogin.Ldev = "ABCD";
    Source(1, fake.Port(), {}, false, true);
    Create();
    ASSERT_TRUE(TickUntilConnected(1));
    ASSERT_TRUE(Spin([&] { return sink.reports.size() == 2; }));
    EXPECT_EQ(sink.reports[0], Stored("EXCH-A", {"*** BEFORE", "    SEQ=0041"}));
    EXPECT_EQ(sink.reports[1], Stored("EXCH-A", {"*** AFTER", "    SEQ=0043"}));
    EXPECT_EQ(engine->Channel(1).LoginState, 0);
    EXPECT_EQ(fake.Received().substr(0, 14), "\x1BSMITH;SECRET;");
    EXPECT_NE(fake.Received().find("10,OUTPUT=1000&XRTIO;\x06"), std::string::npos);  // no CR after the command

    // 25 quiet minutes: ESC again, and the dialogue starts anew.
    for (int m = 0; m < 25; ++m)
        engine->Timer1Minute1Timer();
    ASSERT_TRUE(Spin([&] { return Count(fake.Received(), "\x1B") == 2; }));
    EXPECT_EQ(engine->Channel(1).LoginState, 1);
}

// An MMC source whose last read ends on a CR (its LF late, or lines ended
// LF CR) and then falls quiet: that CR holds no report end, so the cycle
// still acknowledges the connected source.
TEST_F(Intake, CycleAckIsNotWithheldByAnMmcReadEndingOnACr)
{
    FakeExchange fake(FakeMode::Mmc);
    ASSERT_TRUE(fake.Listen());
    fake.Send(FakeExchange::Report("ANSWER", {"    ROUTING DONE", "    SEQ=0042  OK"})
              + FakeExchange::Report("EXCH-A", {"*** AFTER", "    SEQ=0043"}) + "\r")
        .Silence();
    settings.ZmpLogin.Userid = "SMITH";
    settings.ZmpLogin.Password = "SECRET";
    settings.ZmpLogin.Ldev = "ABCD";
    Source(1, fake.Port(), {}, false, true);
    Create();
    ASSERT_TRUE(TickUntilConnected(1));
    ASSERT_TRUE(Spin([&] { return sink.reports.size() == 1 && engine->Channel(1).LoginState == 0; }));
    Serve(50);
    const int acks = Count(fake.Received(), "\x06");

    for (int t = 0; t < 40 && Count(fake.Received(), "\x06") == acks; ++t) {
        engine->Timer01secTimer();
        Serve(20);
    }
    EXPECT_GT(Count(fake.Received(), "\x06"), acks) << engine->Channel(1).WorkBuffer.size();
}

// An MMC source that sends a report at once and drops while the viewer
// waits to send its ESC: no dialogue starts on the ended connection, and
// the report is stored.
TEST_F(Intake, AnMmcSourceThatDropsBeforeItsEscKeepsWhatItSent)
{
    QTcpServer exchange;
    ASSERT_TRUE(exchange.listen(QHostAddress::LocalHost));
    Source(1, exchange.serverPort(), {}, false, true);
    Create();
    struct EscWait : TickWaiter {
        std::function<void()> dropping;
        void Wait(int ticks, const std::function<bool()>& until) override
        {
            for (int i = 0; i < ticks && !(until && until()); ++i) {
                if (ticks == 9 && i == 0)
                    dropping();
                QCoreApplication::processEvents();
            }
        }
    } escWait;
    escWait.dropping = [&] {
        ASSERT_TRUE(exchange.hasPendingConnections() || exchange.waitForNewConnection(3000));
        QTcpSocket* peer = exchange.nextPendingConnection();
        peer->write(QByteArray::fromStdString(FakeExchange::Report("EXCH-A", {"*** ALARM ONE"})));
        peer->disconnectFromHost();
        ASSERT_TRUE(Spin([&] { return engine->PortState(1) == 3; }, false));
    };
    SetTickWaiter(&escWait);
    engine->Timer01secTimer();
    ASSERT_TRUE(Spin([&] { return !sink.reports.empty(); }));
    SetTickWaiter(&waiter);
    EXPECT_EQ(sink.reports, std::vector<std::vector<std::string>>{Stored("EXCH-A", {"*** ALARM ONE"})});
    EXPECT_EQ(engine->Channel(1).LoginState, 0);
}

// A new host applied while an MMC connect waits to send its ESC: the source
// is switched off and on and connects anew inside that wait. The new
// connection starts its own dialogue; the old wait must not send a second
// ESC on it.
TEST_F(Intake, AnMmcConnectMadeDuringTheLastOnesEscWaitGetsOneEsc)
{
    FakeExchange first, second;
    ASSERT_TRUE(first.Listen());
    ASSERT_TRUE(second.Listen(0, "127.0.0.2"));
    first.Silence();
    second.Silence();
    Source(1, first.Port(), {}, false, true);
    Create();
    engine->Timer01secTimer();
    for (int t = 0; t < 5; ++t)
        engine->Timer01secTimer();  // the connect is slow: its pause runs out first
    struct EscWait : TickWaiter {
        std::function<void()> once;
        void Wait(int ticks, const std::function<bool()>& until) override
        {
            if (ticks == 9 && once)
                std::exchange(once, nullptr)();
            for (int i = 0; i < ticks && !(until && until()); ++i)
                QCoreApplication::processEvents();
        }
    } escWait;
    escWait.once = [&] {
        engine->Row(1).Host = "127.0.0.2";
        engine->Row(1).PortText = std::to_string(second.Port());
        engine->ApplyClick();
        ASSERT_TRUE(Spin([&] { return Connected(1) && engine->Channel(1).LoginState == 1; }, false));
    };
    SetTickWaiter(&escWait);
    ASSERT_TRUE(Spin([&] { return !escWait.once && Connected(1); }, false));
    SetTickWaiter(&waiter);
    SpinUntil([] { return false; }, {}, 200);  // lets anything sent arrive
    EXPECT_EQ(first.Received(), "");
    EXPECT_EQ(second.Received(), "\x1B");
}

// The same for a ZMP log-in answer: the connection it was for ended and the
// next opened while it waited; the next must not get it.
TEST_F(Intake, AZmpAnswerIsNotSentOnAConnectionOpenedWhileItWaited)
{
    FakeExchange first, second;
    ASSERT_TRUE(first.Listen());
    ASSERT_TRUE(second.Listen(first.Port(), "127.0.0.2"));
    first.SendRaw(FakeExchange::Frame(0x02, "MONITOR PASSWORD:\r\n")).Silence();
    second.Silence();
    Source(1, 23, {}, true);
    Create();
    engine->SetZmpPort(first.Port());
    engine->Timer01secTimer();
    ASSERT_TRUE(Spin([&] { return Connected(1) && !engine->Channel(1).ReceiveBuffer.empty(); }, false));
    for (int t = 0; t < 10; ++t)
        engine->Timer01secTimer();  // the pause of the last attempt runs out
    struct AnswerWait : TickWaiter {
        std::function<void()> once;
        void Wait(int ticks, const std::function<bool()>& until) override
        {
            if (ticks == 2 && once)
                std::exchange(once, nullptr)();
            for (int i = 0; i < ticks && !(until && until()); ++i)
                QCoreApplication::processEvents();
        }
    } answerWait;
    answerWait.once = [&] {
        engine->Row(1).Host = "127.0.0.2";
        engine->ApplyClick();
        ASSERT_TRUE(Spin([&] { return Connected(1) && engine->Channel(1).LoginState == 1; }, false));
    };
    SetTickWaiter(&answerWait);
    engine->Timer10MsecTimer();
    SetTickWaiter(&waiter);
    ASSERT_FALSE(answerWait.once);
    SpinUntil([] { return false; }, {}, 200);  // lets anything sent arrive
    EXPECT_EQ(second.Received(), ZmpSessionOpen(384));
    EXPECT_EQ(engine->Channel(1).LoginState, 1);
}

// The operator switches a source off while the cycle waits to open it: it
// is not opened all the same, to deliver reports while its row shows it off
// and to be closed, not connected, when it is next switched on.
TEST_F(Intake, ASourceSwitchedOffWhileItsAttemptWaitsIsNotOpened)
{
    FakeExchange fake;
    ASSERT_TRUE(fake.Listen());
    fake.Send(FakeExchange::Report("EXCH-A", {"*** ALARM ONE"})).Silence();
    Source(1, fake.Port());
    Create();
    struct OpenWait : TickWaiter {
        std::function<void()> once;
        void Wait(int ticks, const std::function<bool()>&) override
        {
            if (ticks == 3 && once)
                std::exchange(once, nullptr)();
        }
    } openWait;
    openWait.once = [&] { engine->ActClicked(1, false); };
    SetTickWaiter(&openWait);
    engine->Timer01secTimer();
    SetTickWaiter(&waiter);
    ASSERT_FALSE(openWait.once);
    Serve(300);
    EXPECT_FALSE(engine->Socket(1).Opened());
    EXPECT_EQ(fake.Connections(), 0);
    EXPECT_TRUE(sink.reports.empty());
    EXPECT_EQ(engine->PortState(1), 2);
}

TEST_F(Intake, ApplyReconnectsChangedRowsInTwoPasses)
{
    FakeExchange first, second;
    ASSERT_TRUE(first.Listen());
    ASSERT_TRUE(second.Listen(0, "127.0.0.2"));
    first.Silence();
    second.Silence();
    Source(1, first.Port());
    Create();
    ASSERT_TRUE(TickUntilConnected(1));

    // The port alone is stored without reconnecting.
    engine->Row(1).PortText = "  1234";
    engine->ApplyClick();
    EXPECT_EQ(settings.MultiPortSources[1].Port, 1234);
    EXPECT_TRUE(Connected(1));
    EXPECT_FALSE(engine->DeferredApply());

    // A new host: the first pass switches off, the tick it runs switches on.
    engine->Row(1).Host = "127.0.0.2";
    engine->Row(1).PortText = std::to_string(second.Port());
    engine->ApplyClick();
    EXPECT_NE(LogText().find(" Port 01 Remote Disconnect EXCH-A\n"), std::string::npos);
    ASSERT_TRUE(Spin([&] { return second.Connections() == 1 && Connected(1); }));
    EXPECT_EQ(settings.MultiPortSources[1].Address, "127.0.0.2");
    EXPECT_EQ(host.sectionWrites, 6);
}

// A new address applied while a report is cut mid-line: the line the
// source had begun, part framed and part not yet, stays the cut report's
// last line, whole.
TEST_F(Intake, ApplyingANewAddressKeepsTheCutReportsLastLine)
{
    QTcpServer first, second;
    ASSERT_TRUE(first.listen(QHostAddress::LocalHost));
    ASSERT_TRUE(second.listen(QHostAddress("127.0.0.2")));
    Source(1, first.serverPort());
    Create();
    ASSERT_TRUE(TickUntilConnected(1));
    ASSERT_TRUE(first.hasPendingConnections() || first.waitForNewConnection(3000));
    QTcpSocket* peer = first.nextPendingConnection();
    peer->write(QByteArray::fromStdString(S + "\r\n" + FakeExchange::HeaderLine("EXCH-A") + "\r\nLINE ONE\r\nHAL"));
    ASSERT_TRUE(Spin([&] { return engine->Channel(1).LineBuffer == "HAL"; }));
    peer->write("F");
    ASSERT_TRUE(Spin([&] { return engine->Channel(1).ReceiveBuffer == "F"; }, false));

    engine->Row(1).Host = "127.0.0.2";
    engine->Row(1).PortText = std::to_string(second.serverPort());
    engine->ApplyClick();
    ASSERT_TRUE(Spin([&] { return sink.reports.size() == 1; }));
    EXPECT_EQ(sink.reports[0], Stored("EXCH-A", {"LINE ONE", "HALF"}));
}

// The operator takes a ZMP source out of ZMP mode while frames it sent are
// still to be framed: they are framed as the frames they are, and the
// report they carry is stored whole.
TEST_F(Intake, ChangingTheModeOfALiveSourceFramesWhatItSentInTheOldMode)
{
    QTcpServer exchange;
    ASSERT_TRUE(exchange.listen(QHostAddress::LocalHost));
    Source(1, 23, {}, true);
    Create();
    engine->SetZmpPort(exchange.serverPort());
    ASSERT_TRUE(TickUntilConnected(1));
    ASSERT_TRUE(exchange.hasPendingConnections() || exchange.waitForNewConnection(3000));
    QTcpSocket* peer = exchange.nextPendingConnection();
    const std::vector<std::string> body = {"*** ALARM    ONE", "    TRUNK GROUP    17"};
    const std::string report = FakeExchange::CompressBlanks(FakeExchange::Report("EXCH-A", body));
    const std::string frames = FakeExchange::Frame(0x02, report.substr(0, 30)) + FakeExchange::Frame(0x02, report.substr(30));
    peer->write(QByteArray::fromStdString(frames));
    ASSERT_TRUE(Spin([&] { return engine->Channel(1).ReceiveBuffer.size() == frames.size(); }, false));

    engine->ToggleZmp(1, false);
    ASSERT_TRUE(Spin([&] { return !sink.reports.empty(); }));
    Serve(50);
    EXPECT_EQ(sink.reports, std::vector<std::vector<std::string>>{Stored("EXCH-A", body)});
}

// A ZMP source switched to MMC soon after its ZMP connect: the ZMP
// keep-alive of that connection is not sent on the MMC one, nor does it
// end the MMC log-in.
TEST_F(Intake, AZmpKeepAliveDoesNotOutliveItsConnection)
{
    FakeExchange fake;
    ASSERT_TRUE(fake.Listen());
    fake.Silence();
    Source(1, fake.Port(), {}, true);
    Create();
    engine->SetZmpPort(fake.Port());
    ASSERT_TRUE(TickUntilConnected(1));
    engine->ToggleMmc(1, true);
    engine->ActClicked(1, true);
    ASSERT_TRUE(TickUntilConnected(1));
    for (int s = 0; s < 20; ++s)
        engine->SupervisorTime1Timer();
    SpinUntil([] { return false; }, {}, 200);  // lets anything sent arrive
    EXPECT_EQ(fake.Received(1), "\x1B");
    EXPECT_EQ(engine->Channel(1).LoginState, 1);
}

TEST_F(Intake, LongExchangeNameIsKeptAndDoesNotReconnect)
{
    FakeExchange fake;
    ASSERT_TRUE(fake.Listen());
    fake.Silence();
    Source(1, fake.Port());
    Create();
    ASSERT_TRUE(TickUntilConnected(1));
    engine->Row(1).Name = "  A VERY LONG EXCHANGE NAME ";
    engine->ApplyClick();
    ASSERT_TRUE(TickUntilConnected(1));
    EXPECT_EQ(names[1], "A VERY LONG EXCHAN");
    EXPECT_EQ(engine->Row(1).Name, "A VERY LONG EXCHAN");
    for (int t = 0; t < 10; ++t) {
        engine->Timer01secTimer();
        EXPECT_FALSE(engine->DeferredApply());
    }
    EXPECT_EQ(fake.Connections(), 2);
    EXPECT_TRUE(Connected(1));
}

// A log-on text with "/" in it is typed at connect, but neither kept in the
// settings nor taken for a change of the row.
TEST_F(Intake, ALogOnTextWithASlashIsTypedButNotKept)
{
    FakeExchange fake;
    ASSERT_TRUE(fake.Listen());
    fake.Silence();
    Source(1, fake.Port(), "OLD^M");
    Create();
    engine->Row(1).LogOnText = "USER/PW^M";
    engine->ApplyClick();
    EXPECT_FALSE(engine->DeferredApply());
    ASSERT_TRUE(TickUntilConnected(1));
    ASSERT_TRUE(Spin([&] { return fake.Received().size() >= 8; }));
    EXPECT_EQ(fake.Received().substr(0, 8), "USER/PW\r");
    EXPECT_EQ(settings.MultiPortSources[1].LogOn, "OLD^M");
    EXPECT_EQ(fake.Connections(), 1);
}

// Switching a source on and off logs a line each time; the log keeps the
// newest 100 lines, the oldest going first.
TEST_F(Intake, TheEventLogKeepsItsNewestHundredLines)
{
    settings.MultiPortSources[1] = {false, "", 23, {}, false, false};
    Create();
    for (int i = 0; i < 60; ++i) {
        engine->ActClicked(1, true);
        engine->ActClicked(1, false);
    }
    const auto& log = engine->EventLog();
    ASSERT_EQ(log.size(), 100u);
    EXPECT_EQ(Count(LogText(), " Opening Port 01 EXCH-A\n"), 50);
    EXPECT_EQ(Count(LogText(), " Closing Port 01 EXCH-A\n"), 50);
    EXPECT_NE(log.back().find(" Closing Port 01"), std::string::npos);
    EXPECT_NE(log.front().find(" Opening Port 01"), std::string::npos);
}

TEST_F(Intake, ApplyTakesTheLogInEdits)
{
    settings.ZmpLogin.Password = "OLD";
    // A port above 32767 from the settings file, held in 16 bits.
    settings.MultiPortSources[4].Port = static_cast<int16_t>(40000);
    Create();
    EXPECT_EQ(engine->Edits().Password, PasswordMask);
    EXPECT_EQ(engine->Row(4).PortText, "40000");
    engine->Edits().Userid = "abcdefghij";
    engine->Edits().Ldev = "ldev";
    engine->ApplyClick();
    EXPECT_EQ(settings.ZmpLogin.Userid, "ABCDEFGH");
    EXPECT_EQ(engine->Edits().Userid, "ABCDEFGH");
    EXPECT_EQ(settings.ZmpLogin.Ldev, "LDEV");
    EXPECT_EQ(settings.ZmpLogin.Password, "OLD");
    engine->Edits().Password = "";
    engine->ApplyClick();
    EXPECT_EQ(settings.ZmpLogin.Password, "");
    EXPECT_EQ(engine->Edits().Password, "");
    engine->Row(2).PortText = "";
    engine->Row(3).PortText = "99999";
    engine->ApplyClick();
    EXPECT_EQ(engine->Row(2).PortText, "23");
    EXPECT_EQ(settings.MultiPortSources[3].Port, 23);
    EXPECT_EQ(engine->Row(4).PortText, "40000");
    EXPECT_EQ(static_cast<uint16_t>(settings.MultiPortSources[4].Port), 40000);
}

TEST_F(Intake, ChannelThirtyThreeCarriesImportedReports)
{
    Create();
    TThreadStringList list;
    for (const auto& l : Stored("IMPORTED", {"*** FROM FILE"}))
        list.Add(l);
    engine->FromFile33Read(list);
    EXPECT_EQ(list.Count(), 4);
    engine->Timer10MsecTimer();
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0], Stored("IMPORTED", {"*** FROM FILE"}));
}

// A pasted import has an STX line before each header and one ETX at its
// end: each report but the last is ended by the next one's start.
TEST_F(Intake, ImportedReportsEndedByTheNextStartAreNotLoggedAsDropped)
{
    settings.UseMulti = true;
    Create();
    FileReportFramer file(settings, sink);
    file.FromFile33Read = [this](TThreadStringList& list) { engine->FromFile33Read(list); };
    const std::string text = S + "\r\n" + FakeExchange::HeaderLine("FIRST") + "\r\n*** ONE\r\nline two\r\n" + S
                             + "\r\n" + FakeExchange::HeaderLine("SECOND") + "\r\n*** TWO\r\nline two\r\n" + E
                             + "\r\n";
    for (char c : text)
        file.CommunicateFile(c);
    for (int pass = 0; pass < 3; ++pass)
        engine->Timer10MsecTimer();
    ASSERT_EQ(sink.reports.size(), 2u);
    EXPECT_EQ(sink.reports[0], Stored("FIRST", {"*** ONE", "line two"}));
    EXPECT_EQ(sink.reports[1], Stored("SECOND", {"*** TWO", "line two"}));
    EXPECT_TRUE(host.errors.empty()) << host.errors.front();
}

TEST_F(Intake, ShortEchoShowsThreeLines)
{
    settings.ShortDisplayInOnline = true;
    Create();
    TThreadStringList list;
    for (const auto& l : Stored("SHORT", {"*** ALARM LINE TWO", "line 3", "    TRUNK GROUP  17", "line 5",
                                          "    CIRCUIT STATE FAULTY   ", "line 7"}))
        list.Add(l);
    engine->FromFile33Read(list);
    engine->Timer10MsecTimer();
    EXPECT_EQ(host.terminal, "SHORT" + std::string(14, ' ') + "12:00:00 ALARM LINE\r\n"
                             "  TRUNK GROUP  17 CIRCUIT STATE FAULTY\r\n" + std::string(44, '-') + "\r\n");
}

TEST_F(Intake, ThirtyTwoSourcesAtOnce)
{
    std::vector<std::unique_ptr<FakeExchange>> fakes;
    for (int n = 1; n <= MultiPortSourceCount; ++n) {
        fakes.push_back(std::make_unique<FakeExchange>());
        ASSERT_TRUE(fakes.back()->Listen());
        fakes.back()->Send(FakeExchange::Report("SOURCE" + std::to_string(n), {"*** ALARM"})).Silence();
        Source(n, fakes.back()->Port());
    }
    Create();
    for (int t = 0; t < 80 && sink.reports.size() < 32; ++t) {
        engine->Timer01secTimer();
        Serve(20);
    }
    ASSERT_EQ(sink.reports.size(), 32u);
    for (int n = 1; n <= MultiPortSourceCount; ++n)
        EXPECT_EQ(engine->PortState(n), 1);
}

// The ESC of the 25-minute keep-alive reaches a session that is still
// logged in and routed here: the report it sends next is stored, not taken
// for dialogue, and the connection is kept.
TEST_F(Intake, AReportDuringTheMmcKeepAliveDialogueIsStored)
{
    FakeExchange fake(FakeMode::Mmc);
    ASSERT_TRUE(fake.Listen());
    fake.Send(FakeExchange::Report("EXCH-A", {"*** BEFORE", "    SEQ=0041"}))
        .Expect("\x1B")
        .SendSplit(FakeExchange::Report("EXCH-A", {"*** DURING", "    SEQ=0044"}), {3, 20})
        .Silence();
    ASSERT_TRUE(ConnectMmcSource(fake));
    ASSERT_TRUE(Spin([&] { return sink.reports.size() == 1; }));
    for (int m = 0; m < 25; ++m)
        engine->Timer1Minute1Timer();
    ASSERT_TRUE(Spin([&] { return sink.reports.size() == 2; }));
    EXPECT_EQ(sink.reports[1], Stored("EXCH-A", {"*** DURING", "    SEQ=0044"}));
    for (int s = 0; s < LoginTimeoutSeconds + 1; ++s)
        engine->SupervisorTime1Timer();
    EXPECT_TRUE(Connected(1));
    EXPECT_EQ(fake.Connections(), 1);
}

// A report sent while the keep-alive dialogue runs may hold the prompts'
// words: neither the user id nor the password answers its text.
TEST_F(Intake, ReportTextDuringTheMmcDialogueIsNotAnswered)
{
    FakeExchange fake(FakeMode::Mmc);
    ASSERT_TRUE(fake.Listen());
    const std::vector<std::string> body = {"*** USERID <SMITH> CHANGED", "    NEW PASSWORD < SET", "    SEQ=0044"};
    fake.Send(FakeExchange::Report("EXCH-A", {"*** BEFORE", "    SEQ=0041"}))
        .Expect("\x1B")
        .SendSplit(FakeExchange::Report("EXCH-A", body), {3, 40})
        .Silence();
    ASSERT_TRUE(ConnectMmcSource(fake));
    ASSERT_TRUE(Spin([&] { return sink.reports.size() == 1; }));
    const std::size_t before = fake.Received().size();
    for (int m = 0; m < 25; ++m)
        engine->Timer1Minute1Timer();
    ASSERT_TRUE(Spin([&] { return sink.reports.size() == 2; }));
    Serve(50);
    EXPECT_EQ(sink.reports[1], Stored("EXCH-A", body));
    std::string sent = fake.Received().substr(before);
    std::erase(sent, '\x06');  // the reports' ACKs
    EXPECT_EQ(sent, "\x1B");
}

// The exchange refuses the routing command with an error line and a new
// prompt: no answer report comes, and the next report is stored, not taken
// for one.
TEST_F(Intake, AnMmcRoutingCommandRefusedWithoutAReportLosesNoReport)
{
    FakeExchange fake(FakeMode::Mmc);
    ASSERT_TRUE(fake.Listen());
    fake.RejectRouting = true;
    fake.Send(FakeExchange::Report("EXCH-A", {"*** AFTER", "    SEQ=0043"}))
        .Send(FakeExchange::Report("EXCH-A", {"*** LATER", "    SEQ=0044"}))
        .Silence();
    ASSERT_TRUE(ConnectMmcSource(fake));
    ASSERT_TRUE(Spin([&] { return sink.reports.size() == 2; }));
    EXPECT_EQ(sink.reports[0], Stored("EXCH-A", {"*** AFTER", "    SEQ=0043"}));
    EXPECT_EQ(sink.reports[1], Stored("EXCH-A", {"*** LATER", "    SEQ=0044"}));
    EXPECT_EQ(engine->Channel(1).LoginState, 0);
}
