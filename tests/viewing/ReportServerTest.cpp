// The report server against real client sockets on loopback.
#include "core/ThreadStringList.h"
#include "core/multiport/MultiPortChannel.h"
#include "platform/Clock.h"
#include "platform/ErrorLog.h"
#include "tests/EventSpin.h"
#include "tests/NoFreeDescriptors.h"
#include "tests/TestFiles.h"
#include "tests/viewing/ServerTestHost.h"
#include "viewing/ReportServer.h"
#include "viewing/ServerCommand.h"
#include "viewing/ServerFeed.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestova {
namespace {

using test::SpinUntil;

using test::FreePort;

struct Server : ::testing::Test {
    ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(10, 20, 30))};
    ServerState state;
    test::ServerTestHost host;
    std::unique_ptr<ReportServer> server;
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    uint16_t port = 0;

    void SetUp() override
    {
        QLocale::setDefault(QLocale::c());
        server = std::make_unique<ReportServer>(state, host, clock);
        port = FreePort();
        ASSERT_TRUE(server->Listen(port));
    }

    QTcpSocket& Connect(const QHostAddress& from = {})
    {
        auto socket = std::make_unique<QTcpSocket>();
        if (!from.isNull())
            socket->bind(from);
        socket->connectToHost(QHostAddress::LocalHost, port);
        clients.push_back(std::move(socket));
        return *clients.back();
    }
    bool AllConnected()
    {
        return SpinUntil([&] {
            return std::all_of(clients.begin(), clients.end(),
                               [](const auto& c) { return c->state() == QAbstractSocket::ConnectedState; });
        });
    }
    // The server has settled on n clients.
    bool Count(int n)
    {
        return SpinUntil([&] { return server->ServerConnCount() == n; });
    }
    // Queues the feed entries [first, end) of a report (STX, its lines, ETX):
    // a report whose rest is queued after a pass went out.
    void QueueFeedEntries(const std::vector<std::string>& lines, int first, int end)
    {
        TThreadStringList whole;
        AppendServerFeed(whole, lines);
        for (int i = first; i < std::min(end, whole.Count()); ++i)
            state.ServerSendQueue.Add(whole.Get(i));
    }
    static std::string Stamp(const char* time = "10:20:30")
    {
        return "[" + QLocale::c().toString(QDate(2026, 12, 14), QLocale::ShortFormat).toStdString() + " " + time + "]";
    }
};

TEST_F(Server, TwentyFourClientsAtOnceAndTheTwentyFifthRefused)
{
    for (int i = 0; i < 24; ++i)
        Connect();
    ASSERT_TRUE(AllConnected());
    ASSERT_TRUE(Count(24));
    EXPECT_EQ(server->ServerBox().front(),
              "(  1)127.0.0.1 Connection Successful" + Stamp() + "Nbr. Connections :   1");
    EXPECT_EQ(server->ServerBox().back(),
              "( 24)127.0.0.1 Connection Successful" + Stamp() + "Nbr. Connections :  24");
    QTcpSocket& extra = Connect();
    ASSERT_TRUE(SpinUntil([&] { return extra.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(server->ServerConnCount(), 24);
    EXPECT_EQ(server->ServerBox().size(), 24u);

    clients[0]->disconnectFromHost();
    ASSERT_TRUE(Count(23));
    EXPECT_EQ(server->ServerBox().back(), "(  1) Connection released" + Stamp() + "Nbr. Connections :  23");
    // The freed slot takes the next client.
    Connect();
    ASSERT_TRUE(Count(24));
    EXPECT_EQ(state.ServerSlots[1], 25);
}

TEST_F(Server, ActiveListRefusesOthersSilentlyAndTheyNeverCount)
{
    QTemporaryDir dir;
    const std::string sec = dir.path().toStdString() + "/Kestova.sec";
    test::WriteBytes(sec, "X,127.0.0.1,here\r\nx,127.0.0.2,lower case flag\r\n");
    server->LoadIpAddressList(sec, true);
    EXPECT_EQ(server->IpWhiteList(), std::vector<std::string>{"127.0.0.1"});
    for (int i = 0; i < 24; ++i)
        Connect();
    ASSERT_TRUE(Count(24));
    // Refused clients come and go: the count and the slots stay as they are.
    for (int i = 0; i < 3; ++i) {
        QTcpSocket& other = Connect(QHostAddress("127.0.0.2"));
        ASSERT_TRUE(SpinUntil([&] { return other.state() == QAbstractSocket::UnconnectedState; }));
    }
    EXPECT_EQ(server->ServerConnCount(), 24);
    EXPECT_EQ(server->ServerBox().size(), 24u);
    QTcpSocket& extra = Connect();
    ASSERT_TRUE(SpinUntil([&] { return extra.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(server->ServerConnCount(), 24);

    // Security off (or an empty list): everyone.
    server->LoadIpAddressList(sec, false);
    EXPECT_TRUE(server->IpWhiteList().empty());
    clients[0]->disconnectFromHost();
    ASSERT_TRUE(Count(23));
    Connect(QHostAddress("127.0.0.2"));
    ASSERT_TRUE(Count(24));
}

// A list that is there but cannot be read must not open the server to
// everyone, as a missing or empty one does.
TEST_F(Server, SecurityListThatCannotBeReadLetsNobodyIn)
{
    QTemporaryDir dir;
    const std::string sec = dir.path().toStdString() + "/Kestova.sec";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(sec)));
    ErrorText().Take();
    server->LoadIpAddressList(sec, true);
    EXPECT_NE(ErrorText().Take().find("LoadIpAddressList+ "), std::string::npos);
    QTcpSocket& refused = Connect();
    ASSERT_TRUE(SpinUntil([&] { return refused.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(server->ServerConnCount(), 0);

    // Saved as UTF-16: no address in it can be read.
    const std::string utf16 = dir.path().toStdString() + "/utf16.sec";
    test::WriteBytes(utf16, std::string("\xFF\xFEX\0,\0" "1\0" "2\0" "7\0.\0" "0\0.\0" "0\0.\0" "1\0\r\0\n\0", 28));
    server->LoadIpAddressList(utf16, true);
    EXPECT_NE(ErrorText().Take().find("LoadIpAddressList+ "), std::string::npos);
    QTcpSocket& refusedToo = Connect();
    ASSERT_TRUE(SpinUntil([&] { return refusedToo.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(server->ServerConnCount(), 0);

    server->LoadIpAddressList(dir.path().toStdString() + "/missing.sec", true);
    Connect();
    EXPECT_TRUE(Count(1));
}

// Entries that are all switched off name no client that may come in: with
// security on, that is nobody, not everybody as with no list at all.
TEST_F(Server, SecurityListWithNoActiveEntryLetsNobodyIn)
{
    QTemporaryDir dir;
    const std::string sec = dir.path().toStdString() + "/Kestova.sec";
    test::WriteBytes(sec, "0,127.0.0.1,switched off\r\nx,127.0.0.1,lower case flag\r\n");
    server->LoadIpAddressList(sec, true);
    QTcpSocket& refused = Connect();
    ASSERT_TRUE(SpinUntil([&] { return refused.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(server->ServerConnCount(), 0);

    test::WriteBytes(sec, "");
    server->LoadIpAddressList(sec, true);
    Connect();
    EXPECT_TRUE(Count(1));
}

// Switching security on, or an address off, takes effect for the clients
// already connected too: an address no longer admitted gets no more reports.
TEST_F(Server, ClientsNoLongerAdmittedAreCutWhenTheListIsLoaded)
{
    QTemporaryDir dir;
    const std::string sec = dir.path().toStdString() + "/Kestova.sec";
    test::WriteBytes(sec, "X,127.0.0.1,here\r\n0,127.0.0.2,switched off\r\n");
    QTcpSocket& kept = Connect();
    QTcpSocket& revoked = Connect(QHostAddress("127.0.0.2"));
    ASSERT_TRUE(AllConnected());
    ASSERT_TRUE(Count(2));
    server->LoadIpAddressList(sec, true);
    ASSERT_TRUE(SpinUntil([&] { return revoked.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(Count(1));
    EXPECT_EQ(server->ServerBox().back(), "(  2) Connection released" + Stamp() + "Nbr. Connections :   1");
    QueueFeedEntries({"    HDR", "LINE"}, 0, 4);
    server->HandleServerBuffer();
    EXPECT_TRUE(SpinUntil([&] { return kept.bytesAvailable() > 0; }));
    EXPECT_EQ(kept.state(), QAbstractSocket::ConnectedState);

    // A list that cannot be read admits nobody, connected or not.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(sec)));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(sec)));
    ErrorText().Take();
    server->LoadIpAddressList(sec, true);
    ErrorText().Take();
    EXPECT_TRUE(SpinUntil([&] { return kept.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(Count(0));
}

TEST_F(Server, FeedArrivesByteForByteJoinedIntoSends)
{
    QTcpSocket& a = Connect();
    QTcpSocket& b = Connect();
    ASSERT_TRUE(AllConnected());
    ASSERT_TRUE(Count(2));
    AppendServerFeed(state.ServerSendQueue, {"HEADER LINE  ", std::string(300, 'x'), "tab\t\x01", ""});
    const std::string expected = "\x02\r\nHEADER LINE\r\n" + std::string(253, 'x') + "\r\ntab\r\n\r\n\x03\r\n";
    server->HandleServerBuffer();
    EXPECT_EQ(state.ServerSendQueue.Count(), 0);
    for (QTcpSocket* c : {&a, &b}) {
        QByteArray got;
        ASSERT_TRUE(SpinUntil([&] {
            got += c->readAll();
            return got.size() >= static_cast<qsizetype>(expected.size());
        }));
        EXPECT_EQ(got.toStdString(), expected);
    }
    // More than one send holds leaves in the same pass.
    for (int i = 0; i < 5; ++i)
        state.ServerSendQueue.Add(std::string(500, 'a'));
    server->HandleServerBuffer();
    EXPECT_EQ(state.ServerSendQueue.Count(), 0);
}

// A report sent over two passes reaches a client that connects between them
// from the next report on: a tail without its start would be framed as a
// report of its own.
TEST_F(Server, ClientJoiningMidReportStartsAtTheNextReport)
{
    QTcpSocket& early = Connect();
    ASSERT_TRUE(AllConnected());
    ASSERT_TRUE(Count(1));
    std::vector<std::string> longReport;
    for (int i = 0; i < 30; ++i)
        longReport.push_back("LINE " + std::to_string(i) + std::string(90, 'z'));
    QueueFeedEntries(longReport, 0, 16);
    server->HandleServerBuffer();

    QTcpSocket& late = Connect();
    ASSERT_TRUE(AllConnected());
    ASSERT_TRUE(Count(2));
    QueueFeedEntries(longReport, 16, 32);
    AppendServerFeed(state.ServerSendQueue, {"NEXT REPORT"});
    while (state.ServerSendQueue.Count() > 0)
        server->HandleServerBuffer();

    std::string whole = "\x02\r\n";
    for (const std::string& line : longReport)
        whole += line + "\r\n";
    whole += "\x03\r\n";
    const std::string next = "\x02\r\nNEXT REPORT\r\n\x03\r\n";
    QByteArray gotEarly, gotLate;
    ASSERT_TRUE(SpinUntil([&] {
        gotEarly += early.readAll();
        gotLate += late.readAll();
        return gotEarly.size() >= static_cast<qsizetype>(whole.size() + next.size()) &&
               gotLate.size() >= static_cast<qsizetype>(next.size());
    }));
    EXPECT_EQ(gotEarly.toStdString(), whole + next);
    EXPECT_EQ(gotLate.toStdString(), next);
}

// The server stopped part way through a report and started again: a client
// of the new server gets the next report whole, never the old one's tail.
TEST_F(Server, RestartedServerSendsNoTailOfTheReportItStoppedIn)
{
    QTcpSocket& before = Connect();
    ASSERT_TRUE(AllConnected());
    ASSERT_TRUE(Count(1));
    std::vector<std::string> longReport;
    for (int i = 0; i < 30; ++i)
        longReport.push_back("LINE " + std::to_string(i) + std::string(90, 'z'));
    QueueFeedEntries(longReport, 0, 16);
    server->HandleServerBuffer();
    QueueFeedEntries(longReport, 16, 32);

    server->CloseConnections();
    server.reset();
    EXPECT_TRUE(SpinUntil([&] { return before.state() == QAbstractSocket::UnconnectedState; }));
    server = std::make_unique<ReportServer>(state, host, clock);
    ASSERT_TRUE(server->Listen(port));
    clients.clear();
    QTcpSocket& after = Connect();
    ASSERT_TRUE(AllConnected());
    ASSERT_TRUE(Count(1));
    AppendServerFeed(state.ServerSendQueue, {"NEXT REPORT"});
    while (state.ServerSendQueue.Count() > 0)
        server->HandleServerBuffer();

    const std::string next = "\x02\r\nNEXT REPORT\r\n\x03\r\n";
    QByteArray got;
    ASSERT_TRUE(SpinUntil([&] {
        got += after.readAll();
        return got.size() >= static_cast<qsizetype>(next.size());
    }));
    EXPECT_EQ(got.toStdString(), next);
}

// Reports stored faster than one send holds must not wait in the queue for
// later passes: a burst would reach the clients later and later while the
// queue grows.
TEST_F(Server, EverythingQueuedLeavesInOnePassInReportOrder)
{
    QTcpSocket& c = Connect();
    ASSERT_TRUE(AllConnected());
    ASSERT_TRUE(Count(1));
    std::string expected;
    for (int r = 0; r < 3; ++r) {
        std::vector<std::string> lines;
        for (int i = 0; i < 40; ++i)
            lines.push_back("R" + std::to_string(r) + " LINE " + std::to_string(i) + std::string(60, '.'));
        AppendServerFeed(state.ServerSendQueue, lines);
        expected += "\x02\r\n";
        for (const std::string& l : lines)
            expected += l + "\r\n";
        expected += "\x03\r\n";
    }
    ASSERT_GT(expected.size(), 4u * ServerSendChunk);
    server->HandleServerBuffer();
    EXPECT_EQ(state.ServerSendQueue.Count(), 0);
    QByteArray got;
    ASSERT_TRUE(SpinUntil([&] {
        got += c.readAll();
        return got.size() >= static_cast<qsizetype>(expected.size());
    }));
    EXPECT_EQ(got.toStdString(), expected);
}

TEST_F(Server, ClientThatStopsReadingIsClosedAndHoldsNobody)
{
    QTcpSocket& slow = Connect();
    // It takes in no more than this: the rest stays with the server.
    slow.setReadBufferSize(4096);
    ASSERT_TRUE(Count(1));
    QTcpSocket& fast = Connect();
    ASSERT_TRUE(AllConnected());
    ASSERT_TRUE(Count(2));
    // More than both sockets' kernel buffers hold.
    const std::string big(32 * 1024 * 1024, 'r');
    state.ServerSendQueue.Add(big);
    server->HandleServerBuffer();
    qsizetype fastGot = 0;
    ASSERT_TRUE(SpinUntil([&] {
        fastGot += fast.readAll().size();
        return fastGot == static_cast<qsizetype>(big.size());
    }, {}, 30000));
    EXPECT_GT(server->PendingOutput(1), 0);
    EXPECT_EQ(server->ServerConnCount(), 2);

    clock.AdvanceMs(ServerDrainMs + 100);
    server->StartSending();
    ASSERT_TRUE(Count(1));
    EXPECT_EQ(server->ServerBox()[server->ServerBox().size() - 2],
              "(  1)127.0.0.1 Output not taken, connection closed" + Stamp("10:20:46"));
    EXPECT_EQ(server->ServerBox().back(), "(  1) Connection released" + Stamp("10:20:46") + "Nbr. Connections :   1");
    // The reader goes on receiving.
    AppendServerFeed(state.ServerSendQueue, {"NEXT"});
    QByteArray got;
    ASSERT_TRUE(SpinUntil([&] {
        got += fast.readAll();
        return got == "\x02\r\nNEXT\r\n\x03\r\n";
    }));
    EXPECT_EQ(fast.state(), QAbstractSocket::ConnectedState);
    EXPECT_GT(slow.bytesAvailable(), 0);
}

// A client on a slow line that keeps taking its output is not closed while
// a burst drains, however long that takes: only one that takes nothing is.
TEST_F(Server, ClientThatKeepsTakingItsOutputStaysThroughALongDrain)
{
    QTcpSocket& slow = Connect();
    slow.setReadBufferSize(4096);
    ASSERT_TRUE(AllConnected());
    ASSERT_TRUE(Count(1));
    const std::string big(32 * 1024 * 1024, 'r');
    state.ServerSendQueue.Add(big);
    server->HandleServerBuffer();
    server->StartSending();
    qsizetype got = 0;
    const auto take = [&](qsizetype bytes) {
        const qsizetype until = got + bytes;
        return SpinUntil([&] {
            got += slow.read(64 * 1024).size();
            return got >= until;
        }, {}, 30000);
    };
    ASSERT_TRUE(take(1024 * 1024));
    for (int step = 0; step < 4; ++step) {
        clock.AdvanceMs(ServerDrainMs / 2);
        ASSERT_TRUE(take(1024 * 1024)) << step;
        ASSERT_GT(server->PendingOutput(1), 0) << step;
    }
    EXPECT_EQ(server->ServerConnCount(), 1);
    EXPECT_EQ(slow.state(), QAbstractSocket::ConnectedState);

    // It stops taking: closed once that has lasted the time.
    EXPECT_TRUE(SpinUntil([&] { return server->ServerConnCount() == 0; }, [&] { clock.AdvanceMs(1000); }));
    EXPECT_GE(clock.ElapsedMs(), 2 * ServerDrainMs + ServerDrainMs);
}

// A client that takes its output, but slower than reports come, falls
// further behind all the time: what waits for it is bounded, and it is
// closed once that is full, with the reader beside it untouched.
TEST_F(Server, ClientFallingEverFurtherBehindIsClosedAtItsBacklogBound)
{
    QTcpSocket& slow = Connect();
    slow.setReadBufferSize(4096);
    ASSERT_TRUE(Count(1));
    QTcpSocket& fast = Connect();
    ASSERT_TRUE(AllConnected());
    ASSERT_TRUE(Count(2));
    const std::vector<std::string> report(64 * 1024, std::string(120, 'b'));
    const qsizetype reportBytes = 3 + 64 * 1024 * 122 + 3;
    qsizetype fastGot = 0;
    int64_t mostPending = 0;
    for (int step = 0; step < 24 && server->ServerConnCount() == 2; ++step) {
        AppendServerFeed(state.ServerSendQueue, report);
        server->HandleServerBuffer();
        mostPending = std::max(mostPending, server->PendingOutput(1));
        ASSERT_TRUE(SpinUntil([&] {
            fastGot += fast.readAll().size();
            return fastGot == (step + 1) * reportBytes;
        }, {}, 30000)) << step;
        // It takes more than a send's worth each time.
        qsizetype slowGot = 0;
        ASSERT_TRUE(SpinUntil([&] {
            slowGot += slow.read(64 * 1024).size();
            return slowGot >= 64 * 1024 || slow.state() != QAbstractSocket::ConnectedState;
        }, {}, 30000)) << step;
        clock.AdvanceMs(ServerDrainMs / 2);
    }
    EXPECT_LE(mostPending, ServerMaxBacklog);
    EXPECT_GT(mostPending, ServerMaxBacklog / 2);
    ASSERT_EQ(server->ServerConnCount(), 1);
    EXPECT_EQ(state.ServerSlots[1], 0);
    EXPECT_TRUE(server->ServerBox()[server->ServerBox().size() - 2].starts_with(
        "(  1)127.0.0.1 Output not taken, connection closed["));
    EXPECT_EQ(fast.state(), QAbstractSocket::ConnectedState);
}

TEST_F(Server, CommandsFeedChannel33OnlyInMultiPortMode)
{
    QTcpSocket& c = Connect();
    ASSERT_TRUE(AllConnected());
    ASSERT_TRUE(Count(1));
    host.multi = false;
    c.write("GIVESTATUS\rsetexchstatus=1" + QByteArray(64, '0') + "\r");
    SpinUntil([] { return false; }, {}, 300);
    EXPECT_TRUE(state.ServerExchStatus[1]);
    host.multi = true;
    c.write("setexchstatus=1" + QByteArray(64, '0') + "\r");
    c.write("GIVESTA");
    ASSERT_TRUE(SpinUntil([&] { return !state.ServerExchStatus[1]; }));
    EXPECT_EQ(host.channel.Queue.Count(), 0);
    c.write("TUS\r");
    ASSERT_TRUE(SpinUntil([&] { return host.channel.ChannelReportCount == 1; }));
    EXPECT_EQ(host.channel.Queue.Count(), 77);
    EXPECT_EQ(host.channel.Queue.Get(8), "        EXCH00=1 ");
    EXPECT_EQ(host.channel.Queue.Get(9), "        EXCH01=0 ");
    // No behaviour list: nothing is built.
    c.write("GIVELATESTBHI\r");
    c.write("GIVESTATUS\r");
    ASSERT_TRUE(SpinUntil([&] { return host.channel.ChannelReportCount == 2; }));
    EXPECT_EQ(host.channel.Queue.Count(), 2 * 77);
}

// A client's main port acknowledges every report it was sent; those ACKs
// come before its next command on the same line.
TEST_F(Server, CommandAfterTheClientsAcknowledgementsIsObeyed)
{
    QTcpSocket& c = Connect();
    ASSERT_TRUE(AllConnected());
    ASSERT_TRUE(Count(1));
    c.write(QByteArray(300, '\x06'));
    c.write("setexchstatus=1" + QByteArray(64, '0') + "\r");
    ASSERT_TRUE(SpinUntil([&] { return !state.ServerExchStatus[1]; }));
    c.write(QByteArray(3000, '\x06'));
    c.write("GIVESTATUS\r");
    ASSERT_TRUE(SpinUntil([&] { return host.channel.ChannelReportCount == 1; }));
    EXPECT_EQ(host.channel.Queue.Get(9), "        EXCH01=0 ");
}

// Outside input of any shape: a client that says nothing, one that sends a
// megabyte without a line end, NULs and bytes above 127. Its long line
// is cut into lines of at most the limit, its next command is still obeyed,
// and the others are served.
TEST_F(Server, OddInputFromOneClientLeavesTheOthersServed)
{
    QTcpSocket& silent = Connect();
    QTcpSocket& odd = Connect();
    ASSERT_TRUE(AllConnected());
    ASSERT_TRUE(Count(2));
    QByteArray junk(1024 * 1024, 'Z');
    junk[100] = '\0';
    junk[200] = '\xFF';
    odd.write(junk);
    odd.write("\r");
    odd.write(QByteArray("\xE9\0giveStatus\r", 13));
    ASSERT_TRUE(SpinUntil([&] { return host.channel.ChannelReportCount == 1; }, {}, 10000));
    odd.write(QByteArray(5000, '\0') + "\rsetexchstatus=1" + QByteArray(64, '0') + "\r");
    ASSERT_TRUE(SpinUntil([&] { return !state.ServerExchStatus[1]; }));
    AppendServerFeed(state.ServerSendQueue, {"NEXT"});
    server->HandleServerBuffer();
    QByteArray got;
    ASSERT_TRUE(SpinUntil([&] {
        got += silent.readAll();
        return got == "\x02\r\nNEXT\r\n\x03\r\n";
    }));
    EXPECT_EQ(server->ServerConnCount(), 2);
}

// Every client leaving at once, some with a reset while output waits for
// them: each slot comes free, so a full house can connect again.
TEST_F(Server, ClientsLeavingAtOnceFreeEverySlot)
{
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 24; ++i)
            Connect();
        ASSERT_TRUE(Count(24));
        state.ServerSendQueue.Add(std::string(8 * 1024 * 1024, 'q'));
        server->HandleServerBuffer();
        for (auto& c : clients)
            round == 0 ? c->disconnectFromHost() : c->abort();
        ASSERT_TRUE(Count(0)) << round;
        clients.clear();
    }
    EXPECT_EQ(state.ServerSlots, decltype(state.ServerSlots){});
    for (int i = 0; i < 24; ++i)
        Connect();
    EXPECT_TRUE(Count(24));
}

// A client machine that vanished without a word (a power cut, a cable
// pulled) sends no FIN: the kernel's probes must free its slot, not the
// default two hours.
TEST_F(Server, ClientThatVanishedWithoutAWordIsReleased)
{
    server->SetKeepAlive({.IdleSeconds = 1, .IntervalSeconds = 1, .Probes = 1});
    QTcpSocket& client = Connect();
    ASSERT_TRUE(AllConnected());
    ASSERT_TRUE(Count(1));
    // In repair mode the close sends nothing: the far end is simply gone.
    const int on = 1;
    if (::setsockopt(static_cast<int>(client.socketDescriptor()), IPPROTO_TCP, TCP_REPAIR, &on, sizeof on) != 0)
        GTEST_SKIP() << "closing a connection without a word needs CAP_NET_ADMIN";
    client.abort();
    EXPECT_TRUE(Count(0));
    EXPECT_EQ(state.ServerSlots, decltype(state.ServerSlots){});
}

// A client may send pseudo report requests faster than channel 33 takes
// them: once it is full, a request costs no build of a report, so a flood
// of them does not hold the viewer.
TEST_F(Server, RequestsWhileChannel33IsFullBuildNothing)
{
    struct CountingHost : test::ServerTestHost {
        mutable int read = 0;
        std::vector<std::string> BehaviorList() const override
        {
            ++read;
            return std::vector<std::string>(3000, std::string(60, 'b'));
        }
    } counting;
    ReportServer server2(state, counting, clock);
    const uint16_t port2 = FreePort();
    ASSERT_TRUE(server2.Listen(port2));
    counting.channel.ChannelReportCount = PseudoReportLimit - 1;
    QTcpSocket c;
    c.connectToHost(QHostAddress::LocalHost, port2);
    ASSERT_TRUE(SpinUntil([&] { return server2.ServerConnCount() == 1; }));
    QByteArray flood;
    for (int i = 0; i < 200; ++i)
        flood += i % 2 ? "GIVESTATUS\r" : "GIVELATESTBHI\r";
    c.write(flood + "setexchstatus=1" + QByteArray(64, '0') + "\r");
    ASSERT_TRUE(SpinUntil([&] { return !state.ServerExchStatus[1]; }, {}, 60000));
    EXPECT_EQ(counting.read, 1);
    EXPECT_EQ(counting.channel.ChannelReportCount, PseudoReportLimit);
    EXPECT_EQ(counting.channel.Queue.Count(), 8 + 3000 + 3);
    EXPECT_EQ(counting.channel.Queue.Get(1).substr(0, 22), "    BEHAVIOR OVERVIEW ");
}

TEST_F(Server, PortInUseIsReportedAndAnotherPortListens)
{
    ReportServer second(state, host, clock);
    EXPECT_FALSE(second.Listen(port));
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_TRUE(host.errors[0].starts_with("Server cannot listen on port " + std::to_string(port)));
    EXPECT_EQ(second.ServerBox().back(), host.errors[0]);
    // The log keeps the newest 100 lines.
    for (int i = 0; i < 100; ++i)
        second.Listen(port);
    EXPECT_EQ(second.ServerBox().size(), 100u);
    const uint16_t other = FreePort();
    EXPECT_TRUE(second.ChangePort(other));
    QTcpSocket c;
    c.connectToHost(QHostAddress::LocalHost, other);
    ASSERT_TRUE(SpinUntil([&] { return second.ServerConnCount() == 1; }));
}

// A client that comes while the viewer has no descriptor free cannot be
// taken then; the server must take clients again once one is free.
TEST_F(Server, ClientComingWhileNoDescriptorIsFreeIsTakenOnceOneIs)
{
    // The retry's length is not what is tested; a short one spares the wait.
    server->SetAcceptRetryMs(20);
    const int raw = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(raw, 0);
    {
        test::NoFreeDescriptors none;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(raw, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
        ASSERT_TRUE(SpinUntil([&] {
            return !server->ServerBox().empty() && server->ServerBox().back().starts_with(" Connection Failed!");
        }));
    }
    EXPECT_TRUE(Count(1));
    // Later clients are taken as before, without a failure of their own.
    Connect();
    EXPECT_TRUE(Count(2));
    Connect();
    EXPECT_TRUE(Count(3));
    EXPECT_EQ(std::count_if(server->ServerBox().begin(), server->ServerBox().end(),
                            [](const std::string& line) { return line.starts_with(" Connection Failed!"); }),
              1);
    ::close(raw);
}

} // namespace
} // namespace kestova
