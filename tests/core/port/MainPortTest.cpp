// The main port against real peers: a TCP exchange written here on loopback,
// a serial exchange on a socat pty pair, and the collector's link stand-in.
// Timer work is driven by calling the tick methods.

#include "core/Advars.h"
#include "core/Settings.h"
#include "core/port/MainPort.h"
#include "platform/Clock.h"
#include "platform/ErrorLog.h"
#include "platform/TickWait.h"
#include "service/ServiceLink.h"
#include "tests/EventSpin.h"
#include "tests/TestFiles.h"
#include "tests/core/port/PortTestDoubles.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <termios.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestova {
namespace {

constexpr int WaitMs = 5000;
const QByteArray ACK("\x06", 1);

std::string Header(const std::string& name = "KESTOVA TEST")
{
    std::string padded = name;
    padded.resize(17, ' ');
    return "    " + padded + " 2026-12-14  12:34:56  MO";
}

QByteArray Report(const std::string& name = "KESTOVA TEST")
{
    return QByteArray::fromStdString("\x02\r\n" + Header(name) + "\r\n\r\n*** 1234 TRUNK ALARM\r\nLINE TWO OF TEXT\r\n" +
                                     "LINE THREE\r\n\x03");
}

// An exchange on a loopback address: accepts one connection at a time.
class ExchangePeer {
public:
    bool Listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0)
    {
        if (!server.listen(address, port))
            return false;
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            conn = server.nextPendingConnection();
            receivedOn.push_back({});
            QObject::connect(conn, &QTcpSocket::readyRead, [this, c = conn, n = accepted] {
                const QByteArray bytes = c->readAll();
                received += bytes;
                receivedOn[n] += bytes;
            });
            ++accepted;
        });
        return true;
    }
    std::string Port() const { return std::to_string(server.serverPort()); }
    bool WaitConnected()
    {
        return QTest::qWaitFor([this] { return conn && conn->state() == QAbstractSocket::ConnectedState; }, WaitMs);
    }
    void Send(const QByteArray& bytes)
    {
        conn->write(bytes);
        conn->flush();
    }
    bool WaitReceived(const QByteArray& bytes)
    {
        return QTest::qWaitFor([&] { return received == bytes; }, WaitMs);
    }
    void Drop()
    {
        conn->disconnectFromHost();
        conn = nullptr;
    }

    QTcpServer server;
    QTcpSocket* conn = nullptr;
    int accepted = 0;
    QByteArray received;
    std::vector<QByteArray> receivedOn;  // per connection, in the order accepted
};

class PtyPair;

class MainPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        dir = tmp.path().toStdString() + "/";
        file.LoadSettings(dir);
        SetCurrentClock(&clock);
        SetTickWaiter(&waiter);
        port.SetDataDir(dir);
        port.SetDisplay(&display);
        port.SetSelector(&selector);
        QObject::connect(&port, &MainPort::DataReceived, [this](const QByteArray& b) { arrived += b; });
        Advars().NetPortOpenFailed = false;
        ErrorText().Take();
    }
    void TearDown() override
    {
        SetTickWaiter(nullptr);
        SetCurrentClock(nullptr);
        Advars().NetPortOpenFailed = false;
    }

    // on: a port of the test's own instead of the fixture's.
    void OpenTcp(const std::string& addresses, const std::string& ports, MainPort* on = nullptr)
    {
        values.ComPortName = "COMA";
        values.IPAddress = addresses;
        values.IpPort = ports;
        (on ? *on : port).OpenComPort();
    }
    bool WaitConnected(bool connected = true, MainPort* on = nullptr)
    {
        const MainPort& p = on ? *on : port;
        return QTest::qWaitFor([&] { return p.TcpConnected == connected; }, WaitMs);
    }
    // The port on the link to a collector listening on loopback, connected.
    bool OpenCollectorLink(ServiceLink& collector)
    {
        if (!collector.Listen(0))
            return false;
        port.SetServiceLinkPort(collector.ServerPort());
        values.ComPortName = "COMC";
        port.OpenComPort();
        return WaitConnected();
    }
    // COM7 on a new pty pair, open at both ends.
    bool OpenCom7(PtyPair& pty);
    // A TCP link to a new exchange on loopback, connected at both ends.
    bool ConnectTo(ExchangePeer& exchange, MainPort* on = nullptr)
    {
        if (!exchange.Listen())
            return false;
        OpenTcp("127.0.0.1", exchange.Port(), on);
        return exchange.WaitConnected() && WaitConnected(true, on);
    }
    // The 1 s stages after a lost link, up to the reopen 7 ticks later.
    void RunReconnection()
    {
        for (int tick = 0; tick < 10; ++tick) {
            port.IpInitCounterStage();
            const bool counting = port.OpenPortDelayTimer > 0;
            port.OpenPortDelayTimerStage();
            port.IpInitCounterLStage();
            if (counting && port.OpenPortDelayTimer == 0)
                return;
        }
    }
    // Ticks until nothing more arrives and the peer has written all it
    // will, the unframed input staying within the held input's bound.
    void TickUntilHeldBack(const std::function<void()>& tick, const std::function<bool()>& peerWriting)
    {
        qsizetype last = -1;
        for (int quiet = 0, round = 0; quiet < 5 && round < 250; ++round) {
            QTest::qWait(20);
            tick();
            quiet = arrived.size() == last && !peerWriting() ? quiet + 1 : 0;
            last = arrived.size();
            ASSERT_LE(port.Intake().HeldCharacters(), HeldInputLimit + PortBufferSize)
                << "after " << arrived.size() << " bytes";
        }
    }
    std::string Link(const std::string& address, const std::string& p) const
    {
        return "(Own IP=" + LocalAddressText() + ")->(" + address + ":" + p + ")";
    }

    ManualClock clock;
    ManualTickWaiter waiter{clock};
    QTemporaryDir tmp;
    std::string dir;
    ViewerSettings values;
    ViewerSettingsFile file{values};
    test::RecordingSink sink;
    test::RecordingDisplay display;
    test::ScriptedSelector selector;
    MainPort port{file, sink};
    QByteArray arrived;
};

TEST(AddressLists, EntriesWrapEachByItsOwnLength)
{
    struct Case {
        std::string addresses, ports;
        bool list;
        std::vector<std::string> pairs;  // entries for index 1, 2, 3 (after NextAddressIndex)
    };
    const std::vector<Case> cases = {
        {"10.0.0.1|10.0.0.2", "23|2323", true, {"10.0.0.1:23", "10.0.0.2:2323", "10.0.0.1:23"}},
        {"10.0.0.1", "23|2323", true, {"10.0.0.1:23", "10.0.0.1:2323", "10.0.0.1:23"}},
        {"10.0.0.1|10.0.0.2|10.0.0.3", "23", true, {"10.0.0.1:23", "10.0.0.2:23", "10.0.0.3:23"}},
        {"a||b|", "1|", true, {"a:1", "b:1", "a:1"}},
        {"10.0.0.1", "23", false, {"10.0.0.1:23", "10.0.0.1:23", "10.0.0.1:23"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormsAddressList(c.addresses, c.ports), c.list) << c.addresses;
        int index = 1;
        for (const std::string& expected : c.pairs) {
            const auto [address, p] = AddressListEntry(c.addresses, c.ports, index);
            EXPECT_EQ(address + ":" + p, expected) << c.addresses << " / " << c.ports << " #" << index;
            index = NextAddressIndex(c.addresses, c.ports, index);
        }
    }
    EXPECT_EQ(AddressListEntry("", "", 1), (std::pair<std::string, std::string>("127.0.0.1", "telnet")));
}

TEST(PortHelpers, NamesParityAndServices)
{
    EXPECT_EQ(EvenParity7('A'), '\x41');  // two one-bits
    EXPECT_EQ(EvenParity7('C'), '\xC3');  // three
    EXPECT_EQ(EvenParity7('\xC3'), '\xC3');  // the bit is set, not toggled
    EXPECT_EQ(EvenParity7('\xE9'), '\x69');  // four one-bits: bit 7 cleared
    EXPECT_EQ(SerialPortNumber("COM1"), 1);
    EXPECT_EQ(SerialPortNumber("COM12"), 12);
    EXPECT_EQ(SerialPortNumber("COMA"), -1);
    EXPECT_EQ(SerialDevicePath("", 1), "/dev/ttyS0");
    EXPECT_EQ(SerialDevicePath("", 0), "");
    EXPECT_EQ(ResolveServicePort("Telnet"), 23);
    EXPECT_EQ(ResolveServicePort("5757"), 5757);
    EXPECT_EQ(ResolveServicePort("70000"), std::nullopt);
    EXPECT_EQ(ResolveServicePort("0"), std::nullopt);
    EXPECT_EQ(ResolveServicePort("nosuchservice"), std::nullopt);
}

TEST_F(MainPortTest, TcpExchangeReportIsAcknowledgedAndFramed)
{
    ExchangePeer exchange;
    ASSERT_TRUE(ConnectTo(exchange));
    EXPECT_EQ(display.panels[1], "TCP/IP");
    EXPECT_EQ(display.panels[2], " IP Connected " + Link("127.0.0.1", exchange.Port()));
    EXPECT_TRUE(display.active);
    EXPECT_EQ(port.IpInitCounter, 0);

    exchange.Send(Report());
    // Framing waits for the 100 ms tick, the ACK for the report's store.
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived == Report(); }, WaitMs));
    QTest::qWait(20);
    EXPECT_TRUE(exchange.received.isEmpty());
    EXPECT_TRUE(sink.reports.empty());
    port.Timer100MsecTimer();
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].lines.size(), 5u);
    EXPECT_EQ(sink.reports[0].lines[0], Header());
    ASSERT_TRUE(exchange.WaitReceived(ACK));

    // Keep-alive: one ACK after 60 s without input, again 60 s later.
    for (int s = 0; s < 59; ++s)
        port.KeepAliveSecondTick();
    QTest::qWait(20);
    EXPECT_EQ(exchange.received, ACK);
    port.KeepAliveSecondTick();
    ASSERT_TRUE(exchange.WaitReceived(ACK + ACK));
    // Input restarts the count.
    for (int s = 0; s < 30; ++s)
        port.KeepAliveSecondTick();
    exchange.Send("x");
    ASSERT_TRUE(QTest::qWaitFor([&] { return port.AckSeconds == 0; }, WaitMs));
}

TEST_F(MainPortTest, SevenDataBitsOnANetworkPortSendEvenParity)
{
    ExchangePeer exchange;
    ASSERT_TRUE(exchange.Listen());
    values.DataBits1 = 7;
    OpenTcp("127.0.0.1", exchange.Port());
    ASSERT_TRUE(WaitConnected());
    ASSERT_TRUE(exchange.WaitConnected());
    EXPECT_TRUE(port.SevenBitPort);
    port.Putstring1("AC");
    EXPECT_TRUE(exchange.WaitReceived(QByteArray("\x41\xC3", 2)));
}

TEST_F(MainPortTest, NetworkLogInIsAnsweredFromTheSettings)
{
    ExchangePeer exchange;
    ASSERT_TRUE(exchange.Listen());
    values.D44ReportsViaIp = true;
    values.IpUsername = "OPER";
    values.IpUserpassword = "SECRET";
    OpenTcp("127.0.0.1", exchange.Port());
    ASSERT_TRUE(WaitConnected());
    ASSERT_TRUE(exchange.WaitConnected());
    EXPECT_EQ(port.LoginEscTicks, 10);
    for (int tick = 0; tick < 9; ++tick)
        port.Timer100MsecTimer();
    QTest::qWait(20);
    EXPECT_TRUE(exchange.received.isEmpty());
    port.Timer100MsecTimer();
    ASSERT_TRUE(exchange.WaitReceived("\x1B"));
    EXPECT_TRUE(port.Framer().LoginEscSent);

    auto answer = [&](const QByteArray& from, const QByteArray& expected) {
        exchange.received.clear();
        exchange.Send(from);
        EXPECT_TRUE(QTest::qWaitFor([&] { return arrived.endsWith(from); }, WaitMs));
        port.Timer100MsecTimer();
        EXPECT_TRUE(exchange.WaitReceived(expected)) << exchange.received.toStdString();
    };
    answer("\r\n" + QByteArray(16, 'B') + "F3F3/F1F1/F2F2 D44\r\n\x17",
           "397:1=10010,2=-1,3=H'F1F1,4=0,5=F2F2,6=0,7=F3F3,8=0,9=2,10,output=1000&xrtio;");
    answer("USERID <", "OPER;");
    answer("\r\nPASSWORD <", "SECRET;");
    answer("\r\nWELCOME TO THE EXCHANGE\r\n\x03", ACK);
    EXPECT_TRUE(port.Framer().SeqArmed);
    answer("\x17", ";");
}

// An exchange that echoes each answer and asks the next question on the same
// line: every prompt is answered once, also when a refused log-in asks again.
TEST_F(MainPortTest, PromptsOnOneEchoedLineAreEachAnsweredOnce)
{
    ExchangePeer exchange;
    values.D44ReportsViaIp = true;
    values.IpUsername = "OPER";
    values.IpUserpassword = "SECRET";
    ASSERT_TRUE(ConnectTo(exchange));

    auto answer = [&](const QByteArray& from, const QByteArray& expected) {
        exchange.received.clear();
        exchange.Send(from);
        ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.endsWith(from); }, WaitMs));
        port.Timer100MsecTimer();
        EXPECT_TRUE(exchange.WaitReceived(expected)) << exchange.received.toStdString();
    };
    answer("USERID <", "OPER;");
    answer("OPER;PASSWORD <", "SECRET;");
    answer(";NOT ACCEPTED USERID <", "OPER;");
    answer("OPER;PASSWORD <", "SECRET;");
}

// The exchange asks for the answer-back and waits for it: nothing follows
// the ESC ENQ until the answer is there.
TEST_F(MainPortTest, AnswerBackGoesOutWithoutWaitingForTheLineEnd)
{
    ExchangePeer exchange;
    ASSERT_TRUE(ConnectTo(exchange));
    exchange.Send("WHO ARE YOU \x1B\x05");
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.endsWith("\x1B\x05"); }, WaitMs));
    port.Timer100MsecTimer();
    EXPECT_TRUE(exchange.WaitReceived(QByteArray("\x02KESTOVA01\r\x04", 12))) << exchange.received.toHex().toStdString();
}

// An exchange that keeps asking for the answer-back and reads nothing: the
// answers must not pile up behind the port's output buffer without end.
TEST_F(MainPortTest, AnswersToAnExchangeThatReadsNothingStayWithinTheOutputBuffer)
{
    ExchangePeer exchange;
    ASSERT_TRUE(ConnectTo(exchange));
    QObject::disconnect(exchange.conn, &QTcpSocket::readyRead, nullptr, nullptr);
    exchange.conn->setReadBufferSize(1);
    exchange.conn->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    auto* link = port.findChild<QTcpSocket*>();
    ASSERT_NE(link, nullptr);
    link->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
    const QByteArray asks = QByteArray("\x1B\x05").repeated(100000);
    exchange.Send(asks);
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.size() == asks.size(); }, WaitMs));
    port.Timer100MsecTimer();
    EXPECT_LE(link->bytesToWrite(), PortBufferSize);
    EXPECT_EQ(ErrorText().Take(), "Putstring1+");

    // Refused whole: the exchange reads answers, never the half of one.
    const QByteArray answer("\x02KESTOVA01\r\x04", 12);
    QByteArray got = exchange.conn->readAll();
    const int fd = static_cast<int>(exchange.conn->socketDescriptor());
    EXPECT_TRUE(QTest::qWaitFor([&] {
        char buf[65536];
        for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0;)
            got.append(buf, n);
        return link->bytesToWrite() == 0 && !got.isEmpty() && got.size() % answer.size() == 0;
    }, WaitMs));
    ASSERT_GT(got.size(), 0);
    EXPECT_EQ(got, answer.repeated(got.size() / answer.size()));
}

// Prompts of a link that dropped while a partner held the input are framed
// only after the reconnection: their answers (user name, password, the
// answer-back, the ETB's ";") must not go to the new link, which asked for
// none of them.
TEST_F(MainPortTest, PromptsOfALostLinkAreNotAnsweredOnTheNext)
{
    ExchangePeer exchange;
    values.D44ReportsViaIp = true;
    values.IpUsername = "OPER";
    values.IpUserpassword = "SECRET";
    ASSERT_TRUE(ConnectTo(exchange));
    bool held = true;
    port.InputHold = [&] { return held; };
    const QByteArray prompts("USERID <\r\nPASSWORD <\r\nHELLO \x1B\x05\r\n\x17");
    exchange.Send(prompts);
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived == prompts; }, WaitMs));
    exchange.Drop();
    ASSERT_TRUE(WaitConnected(false));

    RunReconnection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return exchange.accepted == 2; }, WaitMs));
    ASSERT_TRUE(WaitConnected());
    held = false;
    port.Timer100MsecTimer();
    QTest::qWait(50);
    EXPECT_TRUE(exchange.receivedOn[1].isEmpty()) << exchange.receivedOn[1].toStdString();

    // The new link's own prompt is answered.
    exchange.Send("USERID <");
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.endsWith("USERID <"); }, WaitMs));
    port.Timer100MsecTimer();
    EXPECT_TRUE(QTest::qWaitFor([&] { return exchange.receivedOn[1] == "OPER;"; }, WaitMs))
        << exchange.receivedOn[1].toStdString();
}

TEST_F(MainPortTest, LostLinkIsRetriedOnTheNextPairOfTheLists)
{
    ExchangePeer a, b;
    ASSERT_TRUE(a.Listen(QHostAddress("127.0.0.1")));
    ASSERT_TRUE(b.Listen(QHostAddress("127.0.0.2")));
    OpenTcp("127.0.0.1|127.0.0.2", a.Port() + "|" + b.Port());
    ASSERT_TRUE(a.WaitConnected());
    ASSERT_TRUE(WaitConnected());

    a.Drop();
    ASSERT_TRUE(WaitConnected(false));
    EXPECT_TRUE(port.WinsockClosed);
    EXPECT_EQ(port.IpInitCounter, 1);
    EXPECT_EQ(port.IpInitCounterL, 30);
    EXPECT_EQ(display.panels[2], " IP DisConnect received " + Link("127.0.0.1", a.Port()));

    display.panel2History.clear();
    port.IpInitCounterStage();
    EXPECT_EQ(port.IpInitCounter, 99);
    EXPECT_EQ(port.OpenPortDelayTimer, 6);
    EXPECT_FALSE(port.IsOpen());
    for (int n = 5; n >= 0; --n)
        port.OpenPortDelayTimerStage();
    ASSERT_EQ(display.panel2History.size(), 6u);
    EXPECT_EQ(display.panel2History[0], " Opening of TCP/IP delayed by 5 Seconds->(127.0.0.1:" + a.Port() + ")");
    EXPECT_EQ(display.panel2History[5], " Opening of TCP/IP delayed by 0 Seconds->(127.0.0.1:" + a.Port() + ")");
    EXPECT_EQ(port.IpInitCounter, 0);
    EXPECT_EQ(port.IpAddressIndex, 2);
    ASSERT_TRUE(b.WaitConnected());
    ASSERT_TRUE(WaitConnected());

    // About 30 s after the reopen one ACK goes out.
    for (int s = 0; s < 29; ++s)
        port.IpInitCounterLStage();
    QTest::qWait(20);
    EXPECT_TRUE(b.received.isEmpty());
    port.IpInitCounterLStage();
    EXPECT_TRUE(b.WaitReceived(ACK));

    b.Drop();
    ASSERT_TRUE(WaitConnected(false));
    RunReconnection();
    ASSERT_TRUE(a.WaitConnected());
    EXPECT_EQ(port.IpAddressIndex, 1);
}

// The exchange drops the link in the middle of a report, right after a whole
// one: the cut report ends with its connection, the whole one is stored, and
// its ACK does not go to the next connection, which carries its own text.
TEST_F(MainPortTest, NothingOfALostConnectionJoinsTheNext)
{
    ExchangePeer exchange;
    ASSERT_TRUE(ConnectTo(exchange));
    const QByteArray cut = QByteArray::fromStdString("\x02" + Header("CUT") + "\r\nLINE ONE\r\nLINE TWO\r\nHALF LI");
    exchange.Send(Report("WHOLE") + cut);
    exchange.Drop();
    ASSERT_TRUE(WaitConnected(false));
    EXPECT_EQ(arrived, Report("WHOLE") + cut);

    RunReconnection();
    ASSERT_TRUE(exchange.WaitConnected());
    ASSERT_TRUE(WaitConnected());
    exchange.received.clear();
    exchange.Send("EXCHANGE BANNER LINE OF THE NEW LINK\r\n" + Report("NEXT"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.endsWith(Report("NEXT")); }, WaitMs));
    port.Timer100MsecTimer();
    ASSERT_EQ(sink.reports.size(), 3u);
    EXPECT_EQ(sink.reports[0].lines[0], Header("WHOLE"));
    EXPECT_EQ(sink.reports[1].lines,
              (std::vector<std::string>{Header("CUT"), "LINE ONE", "LINE TWO", "HALF LI"}));
    EXPECT_EQ(sink.reports[1].flags, FlagsEndedByEtx);
    EXPECT_EQ(sink.reports[2].lines[0], Header("NEXT"));
    EXPECT_EQ(sink.reports[2].lines.size(), 5u);
    ASSERT_TRUE(exchange.WaitReceived(ACK));
    QTest::qWait(50);
    EXPECT_EQ(exchange.received, ACK);
}

// A live link closed by the viewer (a reopen after the port options, or the
// stop): a whole report that came before the close is stored and its ACK
// goes out on the connection that carried it, so the exchange does not send
// it again.
TEST_F(MainPortTest, AWholeReportReceivedBeforeTheViewerClosesTheLinkIsAcknowledged)
{
    ExchangePeer exchange;
    ASSERT_TRUE(ConnectTo(exchange));
    exchange.Send(Report());
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived == Report(); }, WaitMs));

    port.OpenComPort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return exchange.accepted == 2; }, WaitMs));
    port.Timer100MsecTimer();
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].lines[0], Header());
    EXPECT_TRUE(exchange.WaitReceived(ACK)) << exchange.received.toHex().toStdString();
}

// The same reopen while a partner holds the port input: the close waits a
// while for the hold to end, then stores the report and sends its ACK on
// the connection that carried it. A hold that outlasts the wait keeps the
// report unframed; its ACK then goes to neither connection.
TEST_F(MainPortTest, AReopenWhileTheInputIsHeldAcknowledgesOnceTheHoldEnds)
{
    ExchangePeer exchange;
    ASSERT_TRUE(ConnectTo(exchange));
    bool held = true;
    port.InputHold = [&] { return held; };
    exchange.Send(Report("RELEASED"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived == Report("RELEASED"); }, WaitMs));

    std::size_t storedWhileHeld = 99;
    QTimer::singleShot(0, [&] {  // the partner's release, during the close
        storedWhileHeld = sink.reports.size();
        held = false;
    });
    port.OpenComPort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return exchange.accepted == 2; }, WaitMs));
    ASSERT_TRUE(WaitConnected());
    port.Timer100MsecTimer();
    QTest::qWait(50);
    EXPECT_EQ(exchange.receivedOn[0], ACK) << exchange.receivedOn[0].toHex().toStdString();
    EXPECT_EQ(storedWhileHeld, 0u);
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].lines[0], Header("RELEASED"));
    EXPECT_TRUE(exchange.receivedOn[1].isEmpty()) << exchange.receivedOn[1].toHex().toStdString();

    // A hold that does not end: the close waits its bounded while only.
    held = true;
    exchange.Send(Report("HELD"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.endsWith(Report("HELD")); }, WaitMs));
    const int before = waiter.TicksWaited();
    port.OpenComPort();
    EXPECT_LE(waiter.TicksWaited() - before, 2 * ClosePortTicks);
    EXPECT_EQ(sink.reports.size(), 1u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return exchange.accepted == 3; }, WaitMs));
    ASSERT_TRUE(WaitConnected());
    held = false;
    port.Timer100MsecTimer();
    ASSERT_EQ(sink.reports.size(), 2u);
    EXPECT_EQ(sink.reports[1].lines[0], Header("HELD"));
    QTest::qWait(50);
    EXPECT_TRUE(exchange.receivedOn[1].isEmpty()) << exchange.receivedOn[1].toHex().toStdString();
    EXPECT_TRUE(exchange.receivedOn[2].isEmpty()) << exchange.receivedOn[2].toHex().toStdString();
}

TEST_F(MainPortTest, ShorterPortListWrapsOnItsOwn)
{
    ExchangePeer a, b;
    ASSERT_TRUE(a.Listen(QHostAddress("127.0.0.1")));
    ASSERT_TRUE(b.Listen(QHostAddress("127.0.0.2"), a.server.serverPort()));
    OpenTcp("127.0.0.1|127.0.0.2", a.Port());
    ASSERT_TRUE(a.WaitConnected());
    a.Drop();
    ASSERT_TRUE(WaitConnected(false));
    RunReconnection();
    EXPECT_TRUE(b.WaitConnected());
    EXPECT_EQ(port.CurrentAddress() + ":" + port.CurrentService(), "127.0.0.2:" + a.Port());
}

TEST_F(MainPortTest, RefusedConnectionShowsTheWinsockErrorAndRetries)
{
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    const std::string p = std::to_string(closedPort);
    OpenTcp("127.0.0.1", p);
    ASSERT_TRUE(QTest::qWaitFor([&] { return port.IpInitCounter == 1; }, WaitMs));
    EXPECT_EQ(display.terminal, "\r\nWinsock Error : (10061) Connection refused\r\n");
    EXPECT_EQ(display.panels[2], " Error 10061 " + Link("127.0.0.1", p));
    EXPECT_EQ(port.IpInitCounterL, 30);

    // The retry goes to the same place and meets the exchange now listening.
    ExchangePeer exchange;
    ASSERT_TRUE(exchange.Listen(QHostAddress::LocalHost, closedPort));
    RunReconnection();
    EXPECT_TRUE(exchange.WaitConnected());
}

TEST_F(MainPortTest, OpenThatFailsAtOnceStillSchedulesTheNextAttempt)
{
    ExchangePeer exchange;
    ASSERT_TRUE(exchange.Listen());
    OpenTcp("127.0.0.1|127.0.0.1", "nosuchservice|" + exchange.Port());
    EXPECT_TRUE(Advars().NetPortOpenFailed);
    EXPECT_EQ(ErrorText().Peek(), "OpenComPort+ ");
    EXPECT_EQ(display.terminal, "\r\nWinsock Error : (10022) Invalid argument\r\n");
    EXPECT_EQ(port.IpInitCounter, 1);
    RunReconnection();
    EXPECT_TRUE(exchange.WaitConnected());

    // A failure in the reconnection stage itself schedules the next one too.
    exchange.Drop();
    ASSERT_TRUE(WaitConnected(false));
    ErrorText().Take();
    RunReconnection();
    EXPECT_EQ(ErrorText().Peek(), "Timer1SecTimer+ OpenPortDelayTimer");
    EXPECT_EQ(port.IpInitCounter, 1);
    RunReconnection();
    EXPECT_TRUE(exchange.WaitConnected());
}

TEST_F(MainPortTest, CollectorLinkCarriesSummariesAndTheStoreLockWithoutAck)
{
    ServiceLink collector;
    ASSERT_TRUE(collector.Listen(0));
    port.SetServiceLinkPort(collector.ServerPort());
    values.ComPortName = "COMC";
    values.IPAddress = "192.0.2.7";
    values.IpPort = "23";
    port.OpenComPort();
    ASSERT_TRUE(WaitConnected());
    EXPECT_EQ(values.IPAddress, "127.0.0.1");
    EXPECT_EQ(values.IpPort, std::to_string(collector.ServerPort()));
    EXPECT_EQ(display.panels[1], "Service");

    port.RequestStoreLock();
    EXPECT_TRUE(port.StoreLockPending);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !port.StoreLockPending; }, WaitMs));
    EXPECT_TRUE(collector.ViewerHoldsLock());
    // The grant ends in ETX, which gets no ACK on this link: the collector
    // sees the release right after the request.
    port.ReleaseStoreLock();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !collector.ViewerHoldsLock(); }, WaitMs));
    EXPECT_EQ(collector.BytesReceived(), 4);

    arrived.clear();
    ASSERT_TRUE(collector.SendToAllClients("KESTOVA TEST 12:34:56 SUMMARY\r\n"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return arrived == "KESTOVA TEST 12:34:56 SUMMARY\r\n"; }, WaitMs));
}

// The port dialog stores the TCP address list it shows before the collector
// link opens, so the file keeps that list; a dialog left with Cancel reads
// it back. A lost collector link still comes back to the collector.
TEST_F(MainPortTest, ALostCollectorLinkComesBackToTheCollectorAfterTheSettingsAreReadAgain)
{
    ServiceLink collector;
    ASSERT_TRUE(collector.Listen(0));
    const uint16_t collectorPort = collector.ServerPort();
    port.SetServiceLinkPort(collectorPort);
    ExchangePeer exchange;
    ASSERT_TRUE(exchange.Listen());
    test::WriteBytes(dir + "Kestovac.INI", "[Port]\r\nComPort1=COMC\r\nIPAddress=127.0.0.1|127.0.0.1\r\nIpPort="
                                               + exchange.Port() + "|" + exchange.Port() + "\r\n");
    file.LoadSettings(dir);
    port.OpenComPort();
    ASSERT_TRUE(WaitConnected());

    file.LoadSettings(dir);
    collector.Close();
    ASSERT_TRUE(WaitConnected(false));
    ASSERT_TRUE(collector.Listen(collectorPort));
    RunReconnection();
    EXPECT_TRUE(QTest::qWaitFor([&] { return collector.ViewerCount() == 1; }, WaitMs));
    EXPECT_EQ(exchange.accepted, 0);
}

// Around a walk of the day index: the grant is awaited at most 50 ticks, then
// the walk reads anyway; the release is always sent.
TEST_F(MainPortTest, DayStoreLockWaitsAtMostFiftyTicksForTheGrant)
{
    port.LockDayStore(true);  // not the collector link: nothing to wait for
    EXPECT_FALSE(port.StoreLockPending);
    EXPECT_EQ(waiter.TicksWaited(), 0);

    // The collector link is down: no grant can come, and the walk reads at once.
    QTcpServer gone;
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
    port.SetServiceLinkPort(gone.serverPort());
    gone.close();
    values.ComPortName = "COMC";
    port.OpenComPort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return port.IpInitCounter > 0; }, WaitMs));  // refused
    port.LockDayStore(true);
    EXPECT_EQ(waiter.TicksWaited(), 0);
    port.LockDayStore(false);
    EXPECT_FALSE(port.StoreLockPending);

    ServiceLink collector;
    ASSERT_TRUE(OpenCollectorLink(collector));
    port.LockDayStore(true);
    EXPECT_FALSE(port.StoreLockPending);
    EXPECT_LT(waiter.TicksWaited(), 50);
    EXPECT_TRUE(collector.ViewerHoldsLock());
    port.LockDayStore(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !collector.ViewerHoldsLock(); }, WaitMs));

    // Another viewer holds the store and never lets go.
    QTcpSocket other;
    other.connectToHost(QHostAddress::LocalHost, collector.ServerPort());
    ASSERT_TRUE(other.waitForConnected(WaitMs));
    other.write(QByteArray("\x0E\x02", 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.bytesAvailable() == 2; }, WaitMs));
    const int before = waiter.TicksWaited();
    port.LockDayStore(true);
    EXPECT_TRUE(port.StoreLockPending);
    EXPECT_EQ(waiter.TicksWaited() - before, StoreLockGrantWaits);
    EXPECT_EQ(collector.CountInState(ServiceLink::LockWaiting), 1);
    port.LockDayStore(false);
    EXPECT_FALSE(port.StoreLockPending);
    const int64_t sent = collector.BytesReceived();
    EXPECT_TRUE(QTest::qWaitFor([&] { return collector.BytesReceived() == sent + 2; }, WaitMs));
}

// A link that drops while the grant is awaited can bring no grant: the walk
// reads at once instead of waiting out the rest.
TEST_F(MainPortTest, DayStoreLockStopsWaitingWhenTheCollectorLinkDrops)
{
    ServiceLink collector;
    ASSERT_TRUE(OpenCollectorLink(collector));
    QTcpSocket other;  // holds the store, so no grant comes before the drop
    other.connectToHost(QHostAddress::LocalHost, collector.ServerPort());
    ASSERT_TRUE(other.waitForConnected(WaitMs));
    other.write(QByteArray("\x0E\x02", 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.bytesAvailable() == 2; }, WaitMs));

    QTimer::singleShot(0, [&] { collector.Close(); });
    const int before = waiter.TicksWaited();
    port.LockDayStore(true);
    EXPECT_FALSE(port.TcpConnected);
    EXPECT_LT(waiter.TicksWaited() - before, StoreLockGrantWaits);
    port.LockDayStore(false);
    EXPECT_FALSE(port.StoreLockPending);
}

// The collector's lock grant is still read while a held input has stopped
// the reading: the day-store walk gets its lock, and nothing is lost.
TEST_F(MainPortTest, AHeldCollectorLinkStillTakesTheLockGrant)
{
    ServiceLink collector;
    ASSERT_TRUE(OpenCollectorLink(collector));
    bool held = true;
    port.InputHold = [&] { return held; };
    QByteArray all;
    for (int n = 0; all.size() < 4 * qsizetype(HeldInputLimit); ++n)
        all += QByteArray::fromStdString("KESTOVA TEST 12:34:56 SUMMARY " + std::to_string(n) + "\r\n");
    ASSERT_TRUE(collector.SendToAllClients(all.toStdString()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return port.Intake().HeldCharacters() >= HeldInputLimit; }, WaitMs));
    QTest::qWait(20);
    const int before = waiter.TicksWaited();
    port.LockDayStore(true);
    EXPECT_FALSE(port.StoreLockPending);
    EXPECT_LT(waiter.TicksWaited() - before, StoreLockGrantWaits);
    port.LockDayStore(false);
    held = false;
    for (int round = 0; round < 500 && arrived.size() < all.size() + 2; ++round) {
        port.Timer100MsecTimer();
        QTest::qWait(1);
    }
    arrived.replace(QByteArray("\x0E\x03", 2), QByteArray());  // the grant, wherever it came
    EXPECT_EQ(arrived, all);
}

TEST_F(MainPortTest, ClosePortWaitsForTheDisconnect)
{
    ExchangePeer exchange;
    ASSERT_TRUE(exchange.Listen());
    OpenTcp("127.0.0.1", exchange.Port());
    ASSERT_TRUE(WaitConnected());
    port.ClosePort();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(port.WinsockClosed);
    EXPECT_FALSE(port.TcpConnected);
    EXPECT_LT(waiter.TicksWaited(), 90);
}

// The keep-alive ACK after a quiet minute waits while a received report is
// not stored yet (port input held by a partner, or a busy store): the
// exchange would take it for that report's ACK.
TEST_F(MainPortTest, KeepAliveAckWaitsForAReceivedReportNotYetStored)
{
    ExchangePeer exchange;
    ASSERT_TRUE(ConnectTo(exchange));
    bool held = true;
    port.InputHold = [&] { return held; };
    const auto quietMinute = [&] {
        for (int s = 0; s < 60; ++s)
            port.KeepAliveSecondTick();
        port.Timer100MsecTimer();
        QTest::qWait(50);
    };

    exchange.Send(Report("HELD"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived == Report("HELD"); }, WaitMs));
    quietMinute();
    EXPECT_TRUE(sink.reports.empty());
    EXPECT_TRUE(exchange.received.isEmpty()) << "input held, sent: " << exchange.received.toHex().toStdString();

    held = false;
    sink.blocked = true;
    quietMinute();
    EXPECT_TRUE(port.Framer().PortStorePending);
    EXPECT_TRUE(exchange.received.isEmpty()) << "store busy, sent: " << exchange.received.toHex().toStdString();

    sink.blocked = false;
    port.Framer().StorePendingReport();
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_TRUE(exchange.WaitReceived(ACK));
}

// A report whose write failed stays in its list and is offered again by the
// idle pass; the next report waits behind it, and each ACK leaves only once
// its own report is stored.
TEST_F(MainPortTest, AReportTheStoreKeepsIsAcknowledgedOnlyOnceStored)
{
    ExchangePeer exchange;
    ASSERT_TRUE(ConnectTo(exchange));
    sink.keep = 2;
    exchange.Send(Report("FIRST") + Report("SECOND"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived == Report("FIRST") + Report("SECOND"); }, WaitMs));
    port.Timer100MsecTimer();
    EXPECT_TRUE(port.Framer().PortStorePending);
    port.Framer().StorePendingReport();
    port.Timer100MsecTimer();
    QTest::qWait(50);
    EXPECT_TRUE(sink.reports.empty());
    EXPECT_TRUE(exchange.received.isEmpty()) << "kept, sent: " << exchange.received.toHex().toStdString();

    port.Framer().StorePendingReport();
    ASSERT_TRUE(exchange.WaitReceived(ACK));
    port.Timer100MsecTimer();
    ASSERT_TRUE(exchange.WaitReceived(ACK + ACK));
    ASSERT_EQ(sink.reports.size(), 2u);
    EXPECT_EQ(sink.reports[0].lines, (std::vector<std::string>{Header("FIRST"), "", "*** 1234 TRUNK ALARM",
                                                               "LINE TWO OF TEXT", "LINE THREE"}));
    EXPECT_EQ(sink.reports[1].lines[0], Header("SECOND"));
}

// While a report is kept the link is left unread beyond the held input's
// bound, and the wait is no silence: the end-of-text time-out does not cut
// the report behind it. Once the store takes it, every report follows whole,
// in order, each acknowledged.
TEST_F(MainPortTest, AKeptReportHoldsTheLinkAndTheEtxTimeOutUntilItIsStored)
{
    ExchangePeer exchange;
    ASSERT_TRUE(ConnectTo(exchange));
    sink.keep = 1000000;
    const auto tick = [&] {
        port.Timer100MsecTimer();
        port.Framer().StorePendingReport();
    };
    const QByteArray secondHead =
        QByteArray::fromStdString("\x02\r\n" + Header("SECOND") + "\r\n\r\n*** 1234 TRUNK ALARM\r\nLINE TWO OF TEXT\r\n");
    exchange.Send(Report("FIRST") + secondHead);
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived == Report("FIRST") + secondHead; }, WaitMs));
    for (int n = 0; n < 60; ++n)
        tick();

    constexpr int Flood = 3000;
    QByteArray rest("LINE THREE\r\n\x03");
    for (int n = 0; n < Flood; ++n)
        rest += Report("FLOOD " + std::to_string(n));
    exchange.Send(rest);
    ASSERT_NO_FATAL_FAILURE(TickUntilHeldBack(tick, [&] { return exchange.conn->bytesToWrite() > 0; }));
    EXPECT_LT(arrived.size(), Report("FIRST").size() + secondHead.size() + rest.size());
    EXPECT_TRUE(sink.reports.empty());
    EXPECT_TRUE(exchange.received.isEmpty());

    sink.keep = 0;
    for (int round = 0; round < 2000 && sink.reports.size() < std::size_t(Flood + 2); ++round) {
        tick();
        QTest::qWait(1);
    }
    ASSERT_EQ(sink.reports.size(), std::size_t(Flood + 2));
    const auto lines = [](const std::string& name) {
        return std::vector<std::string>{Header(name), "", "*** 1234 TRUNK ALARM", "LINE TWO OF TEXT", "LINE THREE"};
    };
    EXPECT_EQ(sink.reports[0].lines, lines("FIRST"));
    EXPECT_EQ(sink.reports[1].lines, lines("SECOND"));
    for (int n = 0; n < Flood; ++n)
        ASSERT_EQ(sink.reports[n + 2].lines, lines("FLOOD " + std::to_string(n))) << "report " << n;
    EXPECT_TRUE(exchange.WaitReceived(ACK.repeated(Flood + 2))) << exchange.received.size();
}

// Reports too short to be stored are counted and told in the error log, at
// most once a minute and, at the stop, whatever the minute. Text between
// reports (a banner) is no report.
TEST_F(MainPortTest, ReportsTooShortToStoreAreLoggedOnceAMinuteAndAtTheStop)
{
    ExchangePeer exchange;
    ASSERT_TRUE(ConnectTo(exchange));
    const QByteArray shortReport =
        QByteArray::fromStdString("\x02\r\n" + Header("SHORT") + "\r\nONE MORE LINE OF TEXT\r\n\x03");
    const auto feed = [&](const QByteArray& bytes) {
        arrived.clear();
        exchange.Send(bytes);
        ASSERT_TRUE(QTest::qWaitFor([&] { return arrived == bytes; }, WaitMs));
        port.Timer100MsecTimer();
    };
    const auto told = [&](const std::string& text) {
        const std::string log = test::ReadBytes(dir + "Errorlog.txt");
        int count = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    };
    const std::string one = "MainPort: 1 report dropped: 1 of three lines or fewer";

    ASSERT_NO_FATAL_FAILURE(feed("WELCOME TO THE TEST EXCHANGE\r\n" + shortReport + Report("FIRST")));
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(told(one), 1);

    ASSERT_NO_FATAL_FAILURE(feed(shortReport + shortReport + Report("SECOND")));
    ASSERT_EQ(sink.reports.size(), 2u);
    EXPECT_EQ(told("MainPort:"), 1);
    clock.AdvanceMs(60000);
    port.Timer100MsecTimer();
    EXPECT_EQ(told("MainPort: 2 reports dropped: 2 of three lines or fewer"), 1);

    ASSERT_NO_FATAL_FAILURE(feed(shortReport));
    port.CloseForExit();
    EXPECT_EQ(told(one), 2) << test::ReadBytes(dir + "Errorlog.txt");
    EXPECT_EQ(sink.reports.size(), 2u);
}

// At a stop with a report the store still keeps, the reports received behind
// it go unstored too, and the log counts every one of them.
TEST_F(MainPortTest, TheStopCountsEveryReportLeftUnstoredBehindAKeptOne)
{
    ExchangePeer exchange;
    ASSERT_TRUE(ConnectTo(exchange));
    sink.keep = 1000;
    const QByteArray sent = Report("FIRST") + Report("SECOND") + Report("THIRD");
    exchange.Send(sent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived == sent; }, WaitMs));
    port.Timer100MsecTimer();
    ASSERT_TRUE(port.Framer().PortStorePending);

    // A report whose write failed is not stored by waiting, as a busy
    // store's is: the stop does not wait for it.
    const int before = waiter.TicksWaited();
    port.CloseForExit();
    EXPECT_LT(waiter.TicksWaited() - before, ClosePortTicks);
    const std::string log = test::ReadBytes(dir + "Errorlog.txt");
    EXPECT_NE(log.find("MainPort: 3 reports dropped: 3 not stored before the stop"), std::string::npos) << log;
    EXPECT_TRUE(sink.reports.empty());
    EXPECT_TRUE(exchange.received.isEmpty());
}

// A stop that comes before the event loop noticed the connection the kernel
// made: what the exchange sent on it is still read, stored and acknowledged.
TEST_F(MainPortTest, ExitReadsALinkWhoseConnectionWasNotYetNoticed)
{
    QTcpServer exchange;
    ASSERT_TRUE(exchange.listen(QHostAddress::LocalHost, 0));
    OpenTcp("127.0.0.1", std::to_string(exchange.serverPort()));
    // No event is handled from here on: the port still thinks it connects.
    ASSERT_TRUE(exchange.waitForNewConnection(WaitMs));
    std::unique_ptr<QTcpSocket> link(exchange.nextPendingConnection());
    link->write(Report());
    ASSERT_TRUE(link->waitForBytesWritten(WaitMs));
    ASSERT_FALSE(port.TcpConnected);

    port.CloseForExit();
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].lines[0], Header());
    QByteArray acks;
    while (acks.isEmpty() && link->waitForReadyRead(WaitMs))
        acks += link->readAll();
    EXPECT_EQ(acks, ACK);
}

// The program's close cuts a report half received: it is stored as far as
// it came, as its ETX would have ended it; a cut stub is no report.
TEST_F(MainPortTest, ExitStoresTheReportItCuts)
{
    const struct {
        QByteArray sent;
        std::vector<std::string> stored;
    } cases[] = {
        {QByteArray::fromStdString("\x02" + Header("CUT") + "\r\nLINE ONE\r\nLINE TWO\r\nHALF LI"),
         {Header("CUT"), "LINE ONE", "LINE TWO", "HALF LI"}},
        {QByteArray::fromStdString("\x02" + Header("STUB") + "\r\nLINE ON"), {}},
    };
    for (const auto& c : cases) {
        sink.reports.clear();
        arrived.clear();
        ExchangePeer exchange;
        ASSERT_TRUE(ConnectTo(exchange));
        exchange.Send(c.sent);
        ASSERT_TRUE(QTest::qWaitFor([&] { return arrived == c.sent; }, WaitMs));
        port.CloseForExit();
        if (c.stored.empty()) {
            EXPECT_TRUE(sink.reports.empty());
            continue;
        }
        ASSERT_EQ(sink.reports.size(), 1u);
        EXPECT_EQ(sink.reports[0].lines, c.stored);
        EXPECT_EQ(sink.reports[0].flags, 0x00);
    }
}

// A report that arrives while the stop stores the one before it: both are
// stored, and each ACK reaches the exchange before the link closes.
TEST_F(MainPortTest, ExitAcknowledgesAReportThatArrivesWhileItStores)
{
    class HookedSink final : public ReportSink {
    public:
        bool StoreBlocked() const override { return false; }
        void PutReportInFile(TThreadStringList& lines, uint8_t) override
        {
            stored.push_back(lines.Get(0));
            lines.Clear();
            if (afterStore)
                std::exchange(afterStore, nullptr)();
        }
        std::function<void()> afterStore;
        std::vector<std::string> stored;
    } hooked;
    MainPort stopping{file, hooked};
    ExchangePeer exchange;
    ASSERT_TRUE(ConnectTo(exchange, &stopping));
    exchange.Send(Report("FIRST"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stopping.Intake().ComLineList.size() > 5; }, WaitMs));
    hooked.afterStore = [&] {
        exchange.Send(Report("SECOND"));
        QTest::qSleep(50);  // in the viewer's socket, not yet seen by its events
    };

    stopping.CloseForExit();
    EXPECT_EQ(hooked.stored, (std::vector<std::string>{Header("FIRST"), Header("SECOND")}));
    EXPECT_TRUE(exchange.WaitReceived(ACK + ACK)) << exchange.received.toHex().toStdString();
}

// ---------------------------------------------------------------------------

TEST_F(MainPortTest, UnterminatedReportIsClosedAfterTheEtxTimeOut)
{
    auto feed = [&](int lines) {
        std::string text = "\x02" + Header() + "\r\n";
        for (int i = 1; i < lines; ++i)
            text += "LINE " + std::to_string(i) + "\r\n";
        for (char c : text)
            port.Framer().Communicate(c);
    };
    feed(4);
    for (int tick = 0; tick < 100; ++tick)
        port.Timer100MsecTimer();
    EXPECT_TRUE(sink.reports.empty());
    EXPECT_EQ(port.Framer().ReportLines.Count(), 4);

    feed(5);  // the STX closes the four lines
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].flags, 0x02);
    for (int tick = 0; tick < 51; ++tick)
        port.Timer100MsecTimer();
    EXPECT_EQ(sink.reports.size(), 1u);
    port.Timer100MsecTimer();
    ASSERT_EQ(sink.reports.size(), 2u);
    EXPECT_EQ(sink.reports[1].lines.size(), 5u);
    EXPECT_EQ(sink.reports[1].flags, 0x00);
}

// A report dropped past the character limit ends at its silence as a kept
// one would: text after the silence begins the next report.
TEST_F(MainPortTest, AReportDroppedAtTheCharacterLimitEndsAtTheEtxTimeOut)
{
    const auto feed = [&](const std::string& text) {
        port.Intake().Take(text, false);
        port.Timer100MsecTimer();
    };
    feed("\x02" + Header("LONG") + "\r\n");
    const std::string line = std::string(250, 'X') + "\r\n";
    for (std::size_t fed = 0; fed <= ReportCharLimit; fed += line.size() - 2)
        feed(line);
    ASSERT_EQ(port.Framer().ReportLines.Count(), 0);
    for (int tick = 0; tick < 52; ++tick)
        port.Timer100MsecTimer();
    feed(Header("AFTER") + "\r\nLINE TWO OF TEXT\r\nLINE THREE\r\nLINE FOUR\r\n\x03");
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].lines,
              (std::vector<std::string>{Header("AFTER"), "LINE TWO OF TEXT", "LINE THREE", "LINE FOUR"}));
}

// A held input that stopped reading the link in the middle of a report: the
// exchange is silent because it waits for its ACKs, not because a report
// lost its ETX. The text still in the link is not cut off by a time-out.
TEST_F(MainPortTest, TheEtxTimeOutDoesNotCutAReportLeftUnreadInTheLink)
{
    ExchangePeer exchange;
    ASSERT_TRUE(ConnectTo(exchange));
    bool held = false;
    port.InputHold = [&] { return held; };
    auto part = [](const std::string& name, int from, int to) {
        std::string text = from == 0 ? "\x02" + Header(name) + "\r\n" : "";
        for (int i = std::max(from, 1); i <= to; ++i)
            text += name + " LINE " + std::to_string(i) + "\r\n";
        return QByteArray::fromStdString(to == 9 ? text + "\x03" : text);
    };
    const QByteArray open = part("OPEN", 0, 5);
    exchange.Send(open);
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived == open; }, WaitMs));
    port.Timer100MsecTimer();
    ASSERT_EQ(port.Framer().ReportLines.Count(), 6);

    // Read whole up to just below the bound, then a report's start that
    // reaches it; the report's end stays in the link.
    held = true;
    QByteArray first = part("OPEN", 6, 9);
    int reports = 0;
    while (first.size() + part("R" + std::to_string(reports), 0, 9).size() < qsizetype(HeldInputLimit))
        first += part("R" + std::to_string(reports++), 0, 9);
    exchange.Send(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived == open + first; }, WaitMs));
    const QByteArray cut = part("CUT", 0, 8);
    exchange.Send(cut);
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived == open + first + cut; }, WaitMs));
    ASSERT_GE(port.Intake().HeldCharacters(), HeldInputLimit);
    const QByteArray rest = part("CUT", 9, 9);
    exchange.Send(rest);
    ASSERT_TRUE(QTest::qWaitFor([&] { return port.InputWaiting() == rest.size(); }, WaitMs));
    for (int tick = 0; tick < 60; ++tick)
        port.Timer100MsecTimer();

    held = false;
    for (int round = 0; round < 100 && !arrived.endsWith(rest); ++round) {
        port.Timer100MsecTimer();
        QTest::qWait(1);
    }
    port.Timer100MsecTimer();
    ASSERT_EQ(sink.reports.size(), std::size_t(reports + 2));
    EXPECT_EQ(sink.reports.front().lines.size(), 10u);
    EXPECT_EQ(sink.reports.back().lines.front(), Header("CUT"));
    EXPECT_EQ(sink.reports.back().lines.back(), "CUT LINE 9");
}

// A report left open when a partner holds the input: its time-out ETX is put
// in the line list once, not at every tick for as long as the hold lasts.
TEST_F(MainPortTest, TheEtxTimeOutOfAHeldInputIsQueuedOnce)
{
    bool held = false;
    port.InputHold = [&] { return held; };
    std::string text = "\x02" + Header() + "\r\n";
    for (int i = 1; i < 5; ++i)
        text += "LINE " + std::to_string(i) + "\r\n";
    for (char c : text)
        port.Framer().Communicate(c);
    held = true;
    for (int tick = 0; tick < 1200; ++tick)  // two minutes
        port.Timer100MsecTimer();
    EXPECT_EQ(port.Intake().ComLineList.size(), 1u);
    EXPECT_TRUE(sink.reports.empty());
    held = false;
    port.Timer100MsecTimer();
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].lines.size(), 5u);
    EXPECT_EQ(sink.reports[0].flags, FlagsEndedByEtx);
    EXPECT_TRUE(port.Intake().ComLineList.empty());
}

TEST_F(MainPortTest, HalvikReportEndsAfterHalfASecondOfSilence)
{
    values.Halvik = true;
    for (char c : std::string("    ABCDE\r\n        continued text\r\n        more text here\r\n"))
        port.Framer().Communicate(c);
    port.HalvikSilenceTicks = 5;
    for (int tick = 0; tick < 4; ++tick)
        port.Timer100MsecTimer();
    EXPECT_TRUE(sink.reports.empty());
    port.Timer100MsecTimer();
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].flags, 0x10);
    EXPECT_TRUE(port.Framer().SkipShortLines);
}

// Silence ends a report being dropped over the character limit as it ends
// one being kept: the text after it begins the next report.
TEST_F(MainPortTest, HalvikSilenceEndsTheDropOfAnOverlongReport)
{
    values.Halvik = true;
    auto feed = [&](const std::string& text) {
        for (char c : text)
            port.Framer().Communicate(c);
    };
    const std::string line = "        " + std::string(200, 'X') + "\r\n";
    feed("    LONGR OVERLONG REPORT\r\n");
    for (std::size_t kept = 0; kept <= ReportCharLimit; kept += line.size() - 2)
        feed(line);
    ASSERT_TRUE(port.Framer().DroppingOverLimit());
    port.HalvikSilenceTicks = 5;
    for (int tick = 0; tick < 5; ++tick)
        port.Timer100MsecTimer();
    EXPECT_FALSE(port.Framer().DroppingOverLimit());

    feed("        continued after the silence\r\n        second line of it\r\n        third line of it\r\n"
         "        fourth line of it\r\n");
    port.HalvikSilenceTicks = 5;
    for (int tick = 0; tick < 5; ++tick)
        port.Timer100MsecTimer();
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].lines.front(), "        continued after the silence");
    EXPECT_EQ(sink.reports[0].flags, FlagsEndedBySilence);
}

// Once silence has ended such a drop, the exchange's own password prompt is
// no report text and gets its answer.
TEST_F(MainPortTest, HalvikPasswordPromptAfterTheSilenceThatEndsADropIsAnswered)
{
    ExchangePeer exchange;
    values.Halvik = true;
    values.D44ReportsViaIp = true;
    values.IpUserpassword = "SECRET";
    ASSERT_TRUE(ConnectTo(exchange));
    const std::string line = "        " + std::string(200, 'X') + "\r\n";
    for (char c : "    LONGR OVERLONG REPORT\r\n" + line)
        port.Framer().Communicate(c);
    for (std::size_t kept = 0; kept <= ReportCharLimit; kept += line.size() - 2)
        for (char c : line)
            port.Framer().Communicate(c);
    ASSERT_TRUE(port.Framer().DroppingOverLimit());
    port.HalvikSilenceTicks = 5;
    for (int tick = 0; tick < 5; ++tick)
        port.Timer100MsecTimer();
    ASSERT_FALSE(port.Framer().DroppingOverLimit());

    exchange.received.clear();
    exchange.Send("PASSWORD <");
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.endsWith("PASSWORD <"); }, WaitMs));
    port.Timer100MsecTimer();
    EXPECT_TRUE(exchange.WaitReceived("SECRET;")) << exchange.received.toStdString();
}

// Silence is counted from the last line the framer saw: lines of the report
// that wait in the held line list keep it open, and it ends half a second
// after they are framed.
TEST_F(MainPortTest, HalvikSilenceWaitsForTheLinesTheHeldInputKeeps)
{
    values.Halvik = true;
    bool held = false;
    port.InputHold = [&] { return held; };
    for (char c : std::string("    ABCDE\r\n        continued text\r\n        more text here\r\n"))
        port.Framer().Communicate(c);
    held = true;
    port.Intake().Take("        last line of it\r\n", false);
    port.HalvikSilenceTicks = 5;
    for (int tick = 0; tick < 20; ++tick)
        port.Timer100MsecTimer();
    EXPECT_TRUE(sink.reports.empty());

    held = false;
    for (int tick = 0; tick < 4; ++tick)
        port.Timer100MsecTimer();
    EXPECT_TRUE(sink.reports.empty());
    port.Timer100MsecTimer();
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].lines, (std::vector<std::string>{"    ABCDE", "        continued text",
                                                               "        more text here", "        last line of it"}));
    EXPECT_EQ(sink.reports[0].flags, FlagsEndedBySilence);
}

// A link that ends is silence for good: the report it was sending ends as
// the silence ends it, short or long.
TEST_F(MainPortTest, HalvikReportCutByTheEndOfItsLinkEndsAsItsSilenceWould)
{
    values.Halvik = true;
    const std::vector<std::vector<std::string>> reports = {
        {"    ABCDE FIRST REPORT", "        continued text", "        more text here"},
        {"    FGHIJ NEXT REPORT", "        continued text", "        more text here", "        and more", "        the end"},
    };
    for (const auto& lines : reports) {
        SCOPED_TRACE(lines.size());
        sink.reports.clear();
        ExchangePeer exchange;
        ASSERT_TRUE(ConnectTo(exchange));
        std::string text;
        for (const std::string& line : lines)
            text += line + "\r\n";
        exchange.Send(QByteArray::fromStdString(text));
        exchange.Drop();
        ASSERT_TRUE(WaitConnected(false));
        port.Timer100MsecTimer();
        ASSERT_EQ(sink.reports.size(), 1u);
        EXPECT_EQ(sink.reports[0].lines, lines);
        EXPECT_EQ(sink.reports[0].flags, FlagsEndedBySilence);
        port.ClosePort();
    }
}

TEST_F(MainPortTest, ImportPauseCountsDownAndHoldsForChannel33)
{
    ImportPacingState pacing;
    port.SetImportPacing(&pacing);
    pacing.SetImportActive(true);
    pacing.SetImportPause(2);
    port.Timer100MsecTimer();
    EXPECT_TRUE(pacing.ImportActive());
    port.Timer100MsecTimer();
    EXPECT_EQ(pacing.ImportPause(), 0);
    EXPECT_FALSE(pacing.ImportActive());

    // While the import is read (no pause) nothing ends it.
    pacing.SetImportActive(true);
    port.Timer100MsecTimer();
    EXPECT_TRUE(pacing.ImportActive());

    values.UseMulti = true;
    pacing.SetImportPause(1);
    pacing.SetChannel33Count(25);
    port.Timer100MsecTimer();
    EXPECT_EQ(pacing.ImportPause(), 1);
    EXPECT_EQ(pacing.Channel33Count(), 25);
    pacing.SetChannel33Count(9);
    port.Timer100MsecTimer();
    EXPECT_EQ(pacing.Channel33Count(), 0);
    EXPECT_EQ(pacing.ImportPause(), 2);
    port.Timer100MsecTimer();
    port.Timer100MsecTimer();
    EXPECT_FALSE(pacing.ImportActive());
}

TEST_F(MainPortTest, InputHoldPausesTheLineDrain)
{
    bool hold = true;
    port.InputHold = [&] { return hold; };
    port.Intake().Take("\x02" + Header() + "\r\nL1\r\nL2\r\nL3\r\n\x03", false);
    port.Timer100MsecTimer();
    EXPECT_TRUE(sink.reports.empty());
    hold = false;
    port.Timer100MsecTimer();
    EXPECT_EQ(sink.reports.size(), 1u);
}

// A partner that holds the port input for long while a fast exchange sends:
// the port stops reading once the held lines reach their bound, so the rest
// waits in the link, not in memory. Once the hold ends every report is
// stored in order and each ACK follows its store.
TEST_F(MainPortTest, AHeldInputStopsReadingTheLinkAndLosesNothingOnRelease)
{
    ExchangePeer exchange;
    ASSERT_TRUE(ConnectTo(exchange));
    bool held = true;
    port.InputHold = [&] { return held; };
    constexpr int Reports = 6000;
    QByteArray all;
    for (int n = 0; n < Reports; ++n)
        all += Report("HELD " + std::to_string(n));
    exchange.Send(all);
    ASSERT_NO_FATAL_FAILURE(TickUntilHeldBack([&] { port.Timer100MsecTimer(); },
                                              [&] { return exchange.conn->bytesToWrite() > 0; }));
    EXPECT_LT(arrived.size(), all.size());
    EXPECT_TRUE(sink.reports.empty());
    EXPECT_TRUE(exchange.received.isEmpty());

    held = false;
    for (int round = 0; round < 2000 && sink.reports.size() < std::size_t(Reports); ++round) {
        port.Timer100MsecTimer();
        QTest::qWait(1);
    }
    EXPECT_EQ(arrived, all);
    ASSERT_EQ(sink.reports.size(), std::size_t(Reports));
    for (int n = 0; n < Reports; ++n) {
        const std::vector<std::string> expected = {Header("HELD " + std::to_string(n)), "",
                                                   "*** 1234 TRUNK ALARM", "LINE TWO OF TEXT", "LINE THREE"};
        ASSERT_EQ(sink.reports[n].lines, expected) << "report " << n;
        ASSERT_EQ(sink.reports[n].flags, FlagsEndedByEtx) << "report " << n;
    }
    EXPECT_TRUE(exchange.WaitReceived(ACK.repeated(Reports))) << exchange.received.size();
}

TEST_F(MainPortTest, NoPortKindOpensNothing)
{
    values.ComPortName = "COMB";
    port.OpenComPort();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(display.panels[1], "No Port");
    EXPECT_FALSE(display.active);
    values.UseMulti = true;
    port.OpenComPort();
    EXPECT_EQ(display.panels[1], "Multi Port");
    EXPECT_EQ(waiter.TicksWaited(), 40);
    for (int s = 0; s < 120; ++s)
        port.KeepAliveSecondTick();  // no ACK and no failure without a port
    EXPECT_EQ(port.OutputFree(), 0);
}

// ---------------------------------------------------------------------------

TEST_F(MainPortTest, ParametersDialogPausesTheReconnectionAndCancelResumesIt)
{
    values.ComPortName = "COMA";
    port.IpInitCounter = 0;
    port.OpenPortDelayTimer = 4;
    bool sawPaused = false;
    const auto outcome = port.ParametersItemClick(false, [&] {
        port.OpenPortDelayTimerStage();  // the 1 s timer runs on while the dialog is open
        sawPaused = port.OpenPortDelayTimer == 0 && port.IpInitCounter == 0;
        return false;
    });
    EXPECT_EQ(outcome, MainPort::ParametersOutcome::Cancelled);
    EXPECT_TRUE(sawPaused);
    EXPECT_EQ(port.OpenPortDelayTimer, 4);

    EXPECT_EQ(port.ParametersItemClick(true, [] { return true; }), MainPort::ParametersOutcome::NotYet);
    values.UseMulti = true;
    EXPECT_EQ(port.ParametersItemClick(false, [] { return true; }), MainPort::ParametersOutcome::ShowMultiPort);
}

// A link lost while the dialog is open starts its reconnection there; Cancel
// must not stop it half-way with the port closed.
TEST_F(MainPortTest, ParametersCancelKeepsAReconnectionTheDialogSawStart)
{
    ExchangePeer exchange;
    ASSERT_TRUE(ConnectTo(exchange));
    const auto outcome = port.ParametersItemClick(false, [&] {
        exchange.Drop();
        EXPECT_TRUE(WaitConnected(false));
        port.IpInitCounterStage();  // the 1 s timer runs on: the port closes
        port.OpenPortDelayTimerStage();
        return false;
    });
    EXPECT_EQ(outcome, MainPort::ParametersOutcome::Cancelled);
    EXPECT_EQ(port.OpenPortDelayTimer, 5);
    RunReconnection();
    EXPECT_TRUE(WaitConnected());
    EXPECT_EQ(exchange.accepted, 2);
}

TEST_F(MainPortTest, ParametersOkOpensTheNewKindAndCountsDownOnlyFromTcp)
{
    ServiceLink collector;
    ASSERT_TRUE(collector.Listen(0));
    port.SetServiceLinkPort(collector.ServerPort());
    values.ComPortName = "COMB";
    EXPECT_EQ(port.ParametersItemClick(false,
                                       [&] {
                                           values.ComPortName = "COMC";
                                           return true;
                                       }),
              MainPort::ParametersOutcome::Ok);
    EXPECT_EQ(waiter.TicksWaited(), 0);
    ASSERT_TRUE(WaitConnected());
    EXPECT_NE(test::ReadBytes(dir + "Kestovac.INI").find("ComPort1=COMC"), std::string::npos);

    ExchangePeer exchange;
    ASSERT_TRUE(exchange.Listen());
    values.ComPortName = "COMA";
    values.IPAddress = "127.0.0.1";
    values.IpPort = exchange.Port();
    port.OpenComPort();
    ASSERT_TRUE(exchange.WaitConnected());
    display.panel2History.clear();
    port.ParametersItemClick(false, [] { return true; });
    const auto counted = std::count_if(display.panel2History.begin(), display.panel2History.end(),
                                       [](const std::string& t) { return t.find("delayed by") != std::string::npos; });
    EXPECT_EQ(counted, 6);
    EXPECT_GE(waiter.TicksWaited(), 6 * 18);
    EXPECT_TRUE(QTest::qWaitFor([&] { return exchange.accepted == 2; }, WaitMs));
}

// The countdown names the link about to be opened: what was just entered
// (its first pair for lists), or the collector's place.
TEST_F(MainPortTest, ParametersCountdownNamesTheLinkAboutToBeOpened)
{
    ExchangePeer old;
    ASSERT_TRUE(ConnectTo(old));
    ExchangePeer next;
    ASSERT_TRUE(next.Listen(QHostAddress("127.0.0.2")));
    const struct {
        std::string kind, addresses, ports, shown;
    } cases[] = {
        {"COMA", "127.0.0.2", next.Port(), "127.0.0.2:" + next.Port()},
        {"COMA", "127.0.0.2|127.0.0.3", next.Port() + "|24", "127.0.0.2:" + next.Port()},
        {"COMA", "", "", "127.0.0.1:Telnet"},
        {"COMC", "127.0.0.2", next.Port(), "127.0.0.1:5757"},
    };
    for (const auto& c : cases) {
        values.ComPortName = "COMA";
        display.panel2History.clear();
        port.ParametersItemClick(false, [&] {
            values.ComPortName = c.kind;
            values.IPAddress = c.addresses;
            values.IpPort = c.ports;
            return true;
        });
        // The last link's own events may come first.
        const auto first = std::find_if(display.panel2History.begin(), display.panel2History.end(),
                                        [](const std::string& t) { return t.find("delayed by") != std::string::npos; });
        ASSERT_NE(first, display.panel2History.end()) << c.addresses;
        EXPECT_EQ(*first, " Opening of TCP/IP delayed by 5 Seconds->(" + c.shown + ")") << c.addresses;
    }
    EXPECT_GE(next.accepted, 1);
}

// Waits that keep the main window's 1 s timer running, one second per 18
// ticks, as the event loop does.
class SecondTimerWaiter final : public TickWaiter {
public:
    explicit SecondTimerWaiter(MainPort& port) : port_(port) {}
    void Wait(int ticks, const std::function<bool()>& until) override
    {
        for (int i = 0; i < ticks && !(until && until()); ++i) {
            QCoreApplication::processEvents();
            if (++ticks_ % 18 == 0)
                Second();
        }
    }
    void Second()
    {
        port_.IpInitCounterStage();
        port_.OpenPortDelayTimerStage();
        port_.IpInitCounterLStage();
    }

private:
    MainPort& port_;
    int ticks_ = 0;
};

TEST_F(MainPortTest, ParametersOkOnATcpLinkReopensItOnce)
{
    ExchangePeer exchange;
    ASSERT_TRUE(ConnectTo(exchange));

    SecondTimerWaiter seconds(port);
    SetTickWaiter(&seconds);
    port.ParametersItemClick(false, [] { return true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return exchange.accepted == 2; }, WaitMs));
    ASSERT_TRUE(WaitConnected());
    for (int s = 0; s < 10; ++s) {
        seconds.Second();
        QCoreApplication::processEvents();
    }
    SetTickWaiter(&waiter);
    QTest::qWait(50);
    EXPECT_EQ(exchange.accepted, 2);
    EXPECT_TRUE(port.TcpConnected);
}

TEST_F(MainPortTest, ParametersAfterAFailedNetworkOpenStartFromCom1)
{
    values.ComPortName = "COMA";
    Advars().NetPortOpenFailed = true;
    std::string seen;
    port.ParametersItemClick(false, [&] {
        seen = values.ComPortName;
        return false;
    });
    EXPECT_EQ(seen, "COM1");
    EXPECT_FALSE(Advars().NetPortOpenFailed);
}

// The failed link is given up for COM1: Cancel brings back no countdown of
// it, and nothing reconnects the network under the serial name.
TEST_F(MainPortTest, ParametersCancelAfterAFailedNetworkOpenReconnectsNothing)
{
    ExchangePeer exchange;
    ASSERT_TRUE(exchange.Listen());
    OpenTcp("127.0.0.1|127.0.0.1", "nosuchservice|" + exchange.Port());
    ASSERT_TRUE(Advars().NetPortOpenFailed);
    port.IpInitCounterStage();
    port.OpenPortDelayTimerStage();
    ASSERT_GT(port.OpenPortDelayTimer, 0);

    EXPECT_EQ(port.ParametersItemClick(false, [] { return false; }), MainPort::ParametersOutcome::Cancelled);
    EXPECT_EQ(values.ComPortName, "COM1");
    EXPECT_EQ(port.OpenPortDelayTimer, 0);
    display.panels[2].clear();
    RunReconnection();
    RunReconnection();
    QTest::qWait(50);
    EXPECT_EQ(exchange.accepted, 0);
    EXPECT_EQ(display.panels[2], "");
}

// An open that failed once and a link made since: the dialog has no reason
// to start again from COM1, and Cancel leaves the working link alone.
TEST_F(MainPortTest, ParametersAfterARecoveredNetworkOpenKeepTheLink)
{
    ExchangePeer exchange;
    ASSERT_TRUE(exchange.Listen());
    OpenTcp("127.0.0.1|127.0.0.1", "nosuchservice|" + exchange.Port());
    RunReconnection();
    ASSERT_TRUE(WaitConnected());
    std::string seen;
    port.ParametersItemClick(false, [&] {
        seen = values.ComPortName;
        return false;
    });
    EXPECT_EQ(seen, "COMA");
    EXPECT_EQ(values.ComPortName, "COMA");
    EXPECT_TRUE(port.TcpConnected);
}

// ---------------------------------------------------------------------------

// A socat pty pair: DIR/COMn is the viewer's end, DIR/peer the exchange's.
class PtyPair {
public:
    bool Start(const std::string& dir, int n)
    {
        viewerLink = dir + "COM" + std::to_string(n);
        peerLink = dir + "peer";
        socat.start(QStringLiteral("socat"),
                    {QString::fromStdString("pty,raw,echo=0,link=" + viewerLink),
                     QString::fromStdString("pty,raw,echo=0,link=" + peerLink)});
        if (!socat.waitForStarted(WaitMs))
            return false;
        return QTest::qWaitFor(
            [&] { return QFile::exists(QString::fromStdString(viewerLink)) && QFile::exists(QString::fromStdString(peerLink)); },
            WaitMs);
    }
    ~PtyPair()
    {
        peer.close();
        socat.terminate();
        socat.waitForFinished(WaitMs);
    }
    bool OpenPeer()
    {
        peer.setPortName(QFileInfo(QString::fromStdString(peerLink)).canonicalFilePath());
        return peer.open(QIODevice::ReadWrite);
    }
    void Send(const QByteArray& bytes)
    {
        peer.write(bytes);
        peer.flush();
    }
    bool WaitReceived(const QByteArray& bytes)
    {
        return QTest::qWaitFor(
            [&] {
                received += peer.readAll();
                return received == bytes;
            },
            WaitMs);
    }

    QProcess socat;
    QSerialPort peer;
    std::string viewerLink, peerLink;
    QByteArray received;
};

bool MainPortTest::OpenCom7(PtyPair& pty)
{
    if (!pty.Start(dir, 7))
        return false;
    values.ComPortName = "COM7";
    port.OpenComPort();
    return port.IsOpen() && pty.OpenPeer();
}

TEST_F(MainPortTest, SerialExchangeOnAPty)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Start(dir, 7));
    values.ComPortName = "COM7";
    values.BaudRate1 = 9600;
    values.DataBits1 = 7;
    values.Parity1 = 2;
    port.OpenComPort();
    ASSERT_TRUE(port.IsOpen());
    EXPECT_EQ(display.panels[1], "COM7 9600 7E1");
    EXPECT_EQ(display.panels[2], " F8:Activate Viewer");
    EXPECT_FALSE(port.SevenBitPort);  // the line's parity does it on serial
    ASSERT_TRUE(pty.OpenPeer());

    pty.Send(Report());
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived == Report(); }, WaitMs));
    port.Timer100MsecTimer();
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].lines[0], Header());
    ASSERT_TRUE(pty.WaitReceived(ACK));

    port.Putstring1("C");
    EXPECT_TRUE(pty.WaitReceived(ACK + "C"));
}

// The line as the device has it after the first open and after a change in
// the options dialog: speed, stop bits and parity sense, both flow controls
// with the configured XON/XOFF characters, and no character handling. (A pty
// keeps 8 data bits and no parity whatever is asked.)
TEST_F(MainPortTest, TheSerialLineIsSetAsConfiguredAtEachOpen)
{
    PtyPair pty;
    values.BaudRate1 = 9600;
    values.StopBits1 = 1;
    values.XonChar1 = 0x21;
    values.XoffChar1 = 0x23;
    ASSERT_TRUE(OpenCom7(pty));
    auto* serial = port.findChild<QSerialPort*>();
    ASSERT_NE(serial, nullptr);
    const auto expectLine = [&](speed_t speed, tcflag_t stopAndParity) {
        termios tio{};
        ASSERT_EQ(::tcgetattr(static_cast<int>(serial->handle()), &tio), 0);
        EXPECT_EQ(cfgetospeed(&tio), speed);
        EXPECT_EQ(cfgetispeed(&tio), speed);
        EXPECT_EQ(tio.c_cflag & (CSTOPB | PARODD), stopAndParity);
        EXPECT_NE(tio.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), tcflag_t(IXON | IXOFF));
        EXPECT_EQ(tio.c_cc[VSTART], 0x21);
        EXPECT_EQ(tio.c_cc[VSTOP], 0x23);
        EXPECT_EQ(tio.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u);
        EXPECT_EQ(tio.c_oflag & OPOST, 0u);
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    };
    ASSERT_NO_FATAL_FAILURE(expectLine(B9600, 0));

    port.ParametersItemClick(false, [&] {
        values.BaudRate1 = 19200;
        values.Parity1 = 1;
        values.StopBits1 = 2;
        return true;
    });
    ASSERT_TRUE(port.IsOpen());
    ASSERT_NO_FATAL_FAILURE(expectLine(B19200, CSTOPB | PARODD));
    EXPECT_EQ(display.panels[1], "COM7 19200 8O2");
}

TEST_F(MainPortTest, ASerialPortReopenedEndsTheReportItCut)
{
    PtyPair pty;
    ASSERT_TRUE(OpenCom7(pty));
    const QByteArray cut = QByteArray::fromStdString("\x02" + Header("CUT") + "\r\nLINE ONE\r\nLINE TWO\r\nHALF LI");
    pty.Send(cut);
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived == cut; }, WaitMs));

    port.OpenComPort();
    ASSERT_TRUE(port.IsOpen());
    pty.Send("NE LINE OF THE NEXT OPEN\r\n" + Report("NEXT"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.endsWith(Report("NEXT")); }, WaitMs));
    port.Timer100MsecTimer();
    ASSERT_EQ(sink.reports.size(), 2u);
    EXPECT_EQ(sink.reports[0].lines,
              (std::vector<std::string>{Header("CUT"), "LINE ONE", "LINE TWO", "HALF LI"}));
    EXPECT_EQ(sink.reports[1].lines[0], Header("NEXT"));
    EXPECT_EQ(sink.reports[1].lines.size(), 5u);
    EXPECT_TRUE(pty.WaitReceived(ACK));
}

// The held input on a serial line: what is left unread waits in the line's
// buffers and flow control holds the exchange back, so the port stops
// reading at the same bound as on a network link and loses nothing.
TEST_F(MainPortTest, AHeldInputStopsReadingASerialLineAndLosesNothingOnRelease)
{
    PtyPair pty;
    ASSERT_TRUE(OpenCom7(pty));
    bool held = true;
    port.InputHold = [&] { return held; };
    constexpr int Reports = 6000;
    QByteArray all;
    for (int n = 0; n < Reports; ++n)
        all += Report("SERIAL " + std::to_string(n));
    pty.Send(all);
    ASSERT_NO_FATAL_FAILURE(TickUntilHeldBack([&] { port.Timer100MsecTimer(); }, [] { return false; }));
    EXPECT_LT(arrived.size(), all.size());
    EXPECT_TRUE(sink.reports.empty());

    held = false;
    for (int round = 0; round < 4000 && sink.reports.size() < std::size_t(Reports); ++round) {
        port.Timer100MsecTimer();
        QTest::qWait(1);
    }
    EXPECT_EQ(arrived, all);
    ASSERT_EQ(sink.reports.size(), std::size_t(Reports));
    for (int n = 0; n < Reports; ++n)
        ASSERT_EQ(sink.reports[n].lines[0], Header("SERIAL " + std::to_string(n))) << "report " << n;
    EXPECT_TRUE(pty.WaitReceived(ACK.repeated(Reports))) << pty.received.size();
}

// A network peer that opens a report and then sends nothing but line ends:
// every empty line holds its place in the pending report, so they too meet
// the limit instead of piling up without bound.
TEST_F(MainPortTest, AReportOfEndlessEmptyLinesIsDroppedAtTheLimit)
{
    ExchangePeer exchange;
    ASSERT_TRUE(ConnectTo(exchange));
    const auto send = [&](const QByteArray& bytes) {
        arrived.clear();
        exchange.Send(bytes);
        // A megabyte comes in reads of a few kilobytes: a pause after each
        // would outlast the wait on a loaded machine.
        ASSERT_TRUE(test::SpinUntil([&] { return arrived.size() == bytes.size(); }, {}, WaitMs));
        port.Timer100MsecTimer();
    };
    ASSERT_NO_FATAL_FAILURE(send(QByteArray::fromStdString("\x02" + Header("ENDLESS") + "\r\n")));
    ASSERT_NO_FATAL_FAILURE(send(QByteArray("\r").repeated(static_cast<qsizetype>(ReportCharLimit) + 100)));
    EXPECT_LE(port.Framer().ReportLines.Count(), static_cast<int>(ReportCharLimit));
    EXPECT_NE(test::ReadBytes(dir + "Errorlog.txt").find("MainPort: 1 report dropped: 1 over 1,000,000 characters"),
              std::string::npos)
        << test::ReadBytes(dir + "Errorlog.txt");
    ASSERT_NO_FATAL_FAILURE(send(QByteArray("\x03") + Report("NEXT")));
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].lines[0], Header("NEXT"));
}

// A serial exchange that sends report text without an ETX and never falls
// silent: the pending report is dropped once it passes 1,000,000
// characters, counted and logged, and nothing of its tail is stored; the
// next report is stored whole, and every ETX still gets its ACK.
TEST_F(MainPortTest, AReportThatNeverEndsIsDroppedAtTheCharacterLimit)
{
    PtyPair pty;
    ASSERT_TRUE(OpenCom7(pty));
    const auto pendingChars = [&] {
        std::size_t n = 0;
        for (int i = 0; i < port.Framer().ReportLines.Count(); ++i)
            n += port.Framer().ReportLines.Get(i).size();
        return n;
    };
    const auto send = [&](const QByteArray& bytes) {
        arrived.clear();
        pty.Send(bytes);
        ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.size() == bytes.size(); }, WaitMs));
        port.Timer100MsecTimer();
    };
    const std::string line(250, 'X');
    ASSERT_NO_FATAL_FAILURE(send(QByteArray::fromStdString("\x02" + Header("ENDLESS") + "\r\n")));
    std::size_t most = 0;
    for (int chunk = 0; chunk < 110; ++chunk) {
        std::string text;
        for (int i = 0; i < 40; ++i)
            text += line + "\r\n";
        ASSERT_NO_FATAL_FAILURE(send(QByteArray::fromStdString(text)));
        most = std::max(most, pendingChars());
    }
    EXPECT_LE(most, 1000000u);
    EXPECT_NE(test::ReadBytes(dir + "Errorlog.txt").find("MainPort: 1 report dropped: 1 over 1,000,000 characters"),
              std::string::npos)
        << test::ReadBytes(dir + "Errorlog.txt");

    ASSERT_NO_FATAL_FAILURE(send(QByteArray::fromStdString(line + "\r\n\x03") + Report("NEXT")));
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].lines[0], Header("NEXT"));
    EXPECT_EQ(sink.reports[0].lines.size(), 5u);
    EXPECT_TRUE(pty.WaitReceived(ACK + ACK)) << pty.received.toHex().toStdString();
}

// The device went away (a USB adapter unplugged, the pty's other end
// closed): every read fails. The port is closed at the first failure so the
// event loop does not spin on it, what was received is still framed, the
// operator is told, and opening the port again works.
TEST_F(MainPortTest, ASerialDeviceThatWentAwayIsClosedAndCanBeOpenedAgain)
{
    PtyPair pty;
    ASSERT_TRUE(OpenCom7(pty));
    auto* serial = port.findChild<QSerialPort*>();
    ASSERT_NE(serial, nullptr);
    int failures = 0;
    QObject::connect(serial, &QSerialPort::errorOccurred, [&](QSerialPort::SerialPortError error) {
        if (error == QSerialPort::ReadError || error == QSerialPort::ResourceError)
            ++failures;
    });
    const QByteArray cut = QByteArray::fromStdString("\x02" + Header("CUT") + "\r\nLINE ONE\r\nLINE TWO\r\nHALF LI");
    pty.Send(Report("WHOLE") + cut);
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived == Report("WHOLE") + cut; }, WaitMs));

    pty.peer.close();
    pty.socat.terminate();
    ASSERT_TRUE(pty.socat.waitForFinished(WaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !serial->isOpen(); }, WaitMs)) << failures << " read failures";
    const int atClose = failures;
    QTest::qWait(50);
    EXPECT_EQ(failures, atClose);
    EXPECT_GE(atClose, 1);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(display.active);
    EXPECT_NE(display.panels[2].find("COM7"), std::string::npos) << display.panels[2];
    EXPECT_NE(display.terminal.find("COM7"), std::string::npos) << display.terminal;
    EXPECT_NE(test::ReadBytes(dir + "Errorlog.txt").find("MainPort: COM7"), std::string::npos);

    port.Timer100MsecTimer();
    ASSERT_EQ(sink.reports.size(), 2u);
    EXPECT_EQ(sink.reports[0].lines[0], Header("WHOLE"));
    EXPECT_EQ(sink.reports[1].lines,
              (std::vector<std::string>{Header("CUT"), "LINE ONE", "LINE TWO", "HALF LI"}));

    PtyPair again;
    ASSERT_TRUE(OpenCom7(again));
    again.Send(Report("AGAIN"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.endsWith(Report("AGAIN")); }, WaitMs));
    port.Timer100MsecTimer();
    ASSERT_EQ(sink.reports.size(), 3u);
    EXPECT_EQ(sink.reports[2].lines[0], Header("AGAIN"));
    EXPECT_TRUE(again.WaitReceived(ACK));
}

TEST_F(MainPortTest, MissingSerialPortAsksForAnother)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Start(dir, 7));
    ASSERT_TRUE(QFile::link(QStringLiteral("/nonexistent/tty"), QString::fromStdString(dir + "COM9")));
    values.ComPortName = "COM9";

    port.OpenComPort();  // the operator cancels
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(display.panels[1], "");
    ASSERT_EQ(selector.offered.size(), 1u);
    const auto& offered = selector.offered[0];
    EXPECT_NE(std::find(offered.begin(), offered.end(), "COM7"), offered.end());
    EXPECT_EQ(std::find(offered.begin(), offered.end(), "COM9"), offered.end());

    selector.answers.push_back("COM7");
    port.OpenComPort();
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(values.ComPortName, "COM7");
    EXPECT_NE(test::ReadBytes(dir + "Kestovac.INI").find("ComPort1=COM7"), std::string::npos);
}

// The viewer may start closing while the operator picks a port: the choice
// opens nothing then.
TEST_F(MainPortTest, APortChosenWhileTheViewerClosesIsNotOpened)
{
    class ClosingSelector final : public PortSelector {
    public:
        explicit ClosingSelector(bool& closing) : closing_(closing) {}
        std::optional<std::string> SelectPort(const std::vector<std::string>&) override
        {
            closing_ = true;
            return "COM7";
        }

    private:
        bool& closing_;
    };
    PtyPair pty;
    ASSERT_TRUE(pty.Start(dir, 7));
    ASSERT_TRUE(QFile::link(QStringLiteral("/nonexistent/tty"), QString::fromStdString(dir + "COM9")));
    bool closing = false;
    port.ProgramClosing = [&] { return closing; };
    ClosingSelector closingSelector(closing);
    port.SetSelector(&closingSelector);
    values.ComPortName = "COM9";

    port.OpenComPort();
    EXPECT_FALSE(port.IsOpen());
    auto* serial = port.findChild<QSerialPort*>();
    ASSERT_NE(serial, nullptr);
    EXPECT_FALSE(serial->isOpen());
    EXPECT_EQ(display.panels[1], "");
}

TEST_F(MainPortTest, SerialPortChosenInsteadOfATcpLink)
{
    ExchangePeer exchange;
    ASSERT_TRUE(ConnectTo(exchange));

    // A serial port that is not there, and the choice of another cancelled:
    // the port stays closed and the TCP link is not reconnected.
    values.ComPortName = "COM9";
    port.OpenComPort();
    EXPECT_FALSE(port.IsOpen());
    for (int s = 0; s < 10; ++s) {
        port.IpInitCounterStage();
        port.OpenPortDelayTimerStage();
        port.IpInitCounterLStage();
    }
    QTest::qWait(50);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(exchange.accepted, 1);

    // A serial port that opens acknowledges reports and keeps the link alive,
    // although the TCP link was the last one reported closed.
    PtyPair pty;
    ASSERT_TRUE(OpenCom7(pty));
    pty.Send(Report());
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.endsWith(Report()); }, WaitMs));
    port.Timer100MsecTimer();
    EXPECT_TRUE(pty.WaitReceived(ACK));
    for (int s = 0; s < 60; ++s)
        port.KeepAliveSecondTick();
    EXPECT_TRUE(pty.WaitReceived(ACK + ACK));
}

} // namespace
} // namespace kestova
