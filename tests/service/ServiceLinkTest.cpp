// The collector's end of the viewer link, driven by real viewer sockets on
// loopback.

#include "service/ServiceLink.h"

#include "core/ThreadStringList.h"
#include "platform/TickWait.h"
#include "service/EventLog.h"
#include "tests/EventSpin.h"
#include "tests/NoFreeDescriptors.h"
#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestova {
namespace {

const QByteArray Request("\x0E\x02", 2);
const QByteArray Release("\x0E\x03", 2);
const QByteArray Grant("\x0E\x03", 2);
constexpr int WaitMs = 3000;

// Counts the writer's ticks; each tick first runs the test's step for it,
// then serves the sockets briefly.
class StepTickWaiter : public TickWaiter {
public:
    void Wait(int ticks, const std::function<bool()>& until) override
    {
        for (int t = 0; t < ticks; ++t) {
            if (until && until())
                return;
            ++count;
            if (onTick)
                onTick(count);
            QTest::qWait(1);
        }
    }
    int count = 0;
    std::function<void(int)> onTick;
};

class ServiceLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetTickWaiter(&waiter);
        ASSERT_TRUE(link.Listen(0)) << link.ErrorString().toStdString();
    }
    void TearDown() override { SetTickWaiter(nullptr); }

    std::unique_ptr<QTcpSocket> Connect()
    {
        auto socket = std::make_unique<QTcpSocket>();
        const int before = link.ViewerCount();
        socket->connectToHost(QHostAddress::LocalHost, link.ServerPort());
        EXPECT_TRUE(socket->waitForConnected(WaitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return link.ViewerCount() == before + 1; }, WaitMs));
        return socket;
    }

    void Send(QTcpSocket& socket, const QByteArray& bytes)
    {
        const int64_t before = link.BytesReceived();
        socket.write(bytes);
        socket.flush();
        ASSERT_TRUE(QTest::qWaitFor([&] { return link.BytesReceived() >= before + bytes.size(); }, WaitMs));
    }

    // Everything the viewer gets until a fresh marker line from the collector
    // arrives. TCP keeps order, so a grant sent before the marker is in the
    // result; markers sent earlier for other viewers are left out.
    QByteArray ReceivedBeforeMarker(QTcpSocket& socket)
    {
        const std::string marker = "MARK" + std::to_string(++markers_) + "\r\n";
        const QByteArray line = QByteArray::fromStdString(marker);
        link.SendToAllClients(marker);
        QByteArray got;
        const bool arrived = QTest::qWaitFor(
            [&] {
                got += socket.readAll();
                return got.contains(line);
            },
            WaitMs);
        EXPECT_TRUE(arrived && got.endsWith(line)) << got.toHex().toStdString();
        got.truncate(got.indexOf(line));
        for (int k = 1; k < markers_; ++k)
            got.replace("MARK" + QByteArray::number(k) + "\r\n", QByteArray());
        return got;
    }

    QByteArray ReadBytes(QTcpSocket& socket, qsizetype n)
    {
        QByteArray got;
        const bool arrived = QTest::qWaitFor(
            [&] {
                got += socket.readAll();
                return got.size() >= n;
            },
            WaitMs);
        EXPECT_TRUE(arrived) << "got only " << got.size() << " of " << n << " bytes";
        return got;
    }

    int Holders() const { return link.CountInState(ServiceLink::LockHolder); }
    int Waiting() const { return link.CountInState(ServiceLink::LockWaiting); }

    StepTickWaiter waiter;
    ServiceLink link;

private:
    int markers_ = 0;
};

TEST_F(ServiceLinkTest, RequestWithoutHolderIsGrantedAtOnce)
{
    auto viewer = Connect();
    Send(*viewer, Request);
    EXPECT_EQ(ReceivedBeforeMarker(*viewer), Grant);
    EXPECT_EQ(Holders(), 1);

    // A second request from the holder changes nothing and sends nothing.
    Send(*viewer, Request);
    EXPECT_EQ(ReceivedBeforeMarker(*viewer), QByteArray());
    EXPECT_EQ(Holders(), 1);
    EXPECT_EQ(Waiting(), 0);

    Send(*viewer, Release);
    EXPECT_FALSE(link.ViewerHoldsLock());
    EXPECT_EQ(ReceivedBeforeMarker(*viewer), QByteArray());
}

// How the holder lets go: by the release command or by going away.
class ServiceLinkHandOverTest : public ServiceLinkTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ServiceLinkHandOverTest, WaitingViewersAreGrantedTogetherByThePump)
{
    const bool byDisconnect = GetParam();
    auto holder = Connect();
    auto second = Connect();
    auto third = Connect();
    Send(*holder, Request);
    ASSERT_EQ(ReadBytes(*holder, 2), Grant);
    Send(*second, Request);
    Send(*third, Request);
    EXPECT_EQ(Waiting(), 2);
    link.GrantWaitingViewers();
    EXPECT_EQ(ReceivedBeforeMarker(*second), QByteArray());

    if (byDisconnect) {
        holder->disconnectFromHost();
        ASSERT_TRUE(QTest::qWaitFor([&] { return link.ViewerCount() == 2; }, WaitMs));
    } else {
        Send(*holder, Release);
    }
    EXPECT_EQ(ReceivedBeforeMarker(*second), QByteArray());
    link.GrantWaitingViewers();
    EXPECT_EQ(ReceivedBeforeMarker(*second), Grant);
    EXPECT_EQ(ReceivedBeforeMarker(*third), Grant);
    EXPECT_EQ(Holders(), 2);

    // Side by side: the lock stays held until the last of them lets go.
    Send(*second, Release);
    EXPECT_TRUE(link.ViewerHoldsLock());
    Send(*third, Release);
    EXPECT_FALSE(link.ViewerHoldsLock());
}

INSTANTIATE_TEST_SUITE_P(ReleaseOrDisconnect, ServiceLinkHandOverTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Disconnect" : "Release"; });

// Bytes as the viewer writes them, one chunk per write; the collector must
// read them as one stream.
struct ByteStreamCase {
    const char* name;
    std::vector<QByteArray> chunks;
    bool granted;
};

class ServiceLinkByteStreamTest : public ServiceLinkTest, public ::testing::WithParamInterface<ByteStreamCase> {};

TEST_P(ServiceLinkByteStreamTest, RecognisesRequestAcrossReads)
{
    auto viewer = Connect();
    for (const auto& chunk : GetParam().chunks)
        Send(*viewer, chunk);
    EXPECT_EQ(ReceivedBeforeMarker(*viewer), GetParam().granted ? Grant : QByteArray());
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ServiceLinkByteStreamTest,
    ::testing::Values(ByteStreamCase{"SplitRequest", {QByteArray("\x0E"), QByteArray("\x02")}, true},
                      ByteStreamCase{"AmidText", {QByteArray("ab\x0E"), QByteArray("\x02xy")}, true},
                      ByteStreamCase{"RepeatedLead", {QByteArray("\x0E\x0E\x02")}, true},
                      ByteStreamCase{"ReversedOrder", {QByteArray("\x02\x0E")}, false},
                      ByteStreamCase{"ByteBetween", {QByteArray("\x0E"), QByteArray("A"), QByteArray("\x02")}, false},
                      ByteStreamCase{"ReleaseWithoutHolding", {Release}, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(ServiceLinkTest, LeadByteIsKeptPerConnection)
{
    auto first = Connect();
    auto second = Connect();
    Send(*first, QByteArray("\x0E"));
    Send(*second, QByteArray("\x02"));
    EXPECT_EQ(ReceivedBeforeMarker(*second), QByteArray());
    EXPECT_EQ(ReceivedBeforeMarker(*first), QByteArray());
}

TEST_F(ServiceLinkTest, HolderThatNeverReleasesIsRevokedAfterThirtyOneWaits)
{
    auto holder = Connect();
    auto other = Connect();
    Send(*holder, Request);
    ASSERT_EQ(ReadBytes(*holder, 2), Grant);

    link.WaitViewerLock();
    EXPECT_EQ(waiter.count, WriterLockWaits);
    EXPECT_FALSE(link.ViewerHoldsLock());
    link.NotifyViewerLock();
    EXPECT_EQ(ReceivedBeforeMarker(*holder), QByteArray());  // revoked without a word

    Send(*other, Request);
    EXPECT_EQ(ReceivedBeforeMarker(*other), Grant);
    // The revoked viewer's late release frees nothing of the new holder's.
    Send(*holder, Release);
    EXPECT_EQ(Holders(), 1);
}

// A viewer waits for its grant only so long, then reads and releases. A
// viewer still waiting that releases has withdrawn: a grant made to it later
// would be taken for the answer to its next request, and the writer would
// wait for a lock nobody knows it holds.
TEST_F(ServiceLinkTest, WaitingViewerThatReleasesIsNoLongerWaiting)
{
    auto holder = Connect();
    auto gaveUp = Connect();
    Send(*holder, Request);
    ASSERT_EQ(ReadBytes(*holder, 2), Grant);
    Send(*gaveUp, Request);
    ASSERT_EQ(Waiting(), 1);
    Send(*gaveUp, Release);
    EXPECT_EQ(Waiting(), 0);

    Send(*holder, Release);
    link.GrantWaitingViewers();
    EXPECT_EQ(ReceivedBeforeMarker(*gaveUp), QByteArray());
    EXPECT_FALSE(link.ViewerHoldsLock());
    link.WaitViewerLock();
    EXPECT_EQ(waiter.count, 0);
    link.NotifyViewerLock();

    // Its next request is answered as any other.
    Send(*gaveUp, Request);
    EXPECT_EQ(ReceivedBeforeMarker(*gaveUp), Grant);
}

TEST_F(ServiceLinkTest, WriterGoesOnAsSoonAsTheHolderReleases)
{
    auto holder = Connect();
    Send(*holder, Request);
    ASSERT_EQ(ReadBytes(*holder, 2), Grant);
    waiter.onTick = [&](int tick) {
        if (tick == 3)
            Send(*holder, Release);
    };
    link.WaitViewerLock();
    EXPECT_EQ(waiter.count, 3);
    EXPECT_TRUE(link.StoreWriting());
    link.NotifyViewerLock();
    EXPECT_FALSE(link.StoreWriting());
}

// A viewer that asks while the collector writes becomes the holder at once
// but is told only when the write is done; the writer must not wait for a
// lock it has not granted.
TEST_F(ServiceLinkTest, RequestDuringAWriteIsGrantedWhenItEndsAndDoesNotHoldItUp)
{
    auto holder = Connect();
    auto asker = Connect();
    auto later = Connect();
    Send(*holder, Request);
    ASSERT_EQ(ReadBytes(*holder, 2), Grant);
    waiter.onTick = [&](int tick) {
        if (tick == 2) {
            Send(*holder, Release);
            Send(*asker, Request);
        }
    };
    link.WaitViewerLock();
    EXPECT_EQ(waiter.count, 2);
    EXPECT_EQ(Holders(), 1);
    EXPECT_EQ(ReceivedBeforeMarker(*asker), QByteArray());

    // Meanwhile the write runs; the next asker waits behind the one before.
    Send(*later, Request);
    EXPECT_EQ(Waiting(), 1);
    link.GrantWaitingViewers();
    link.NotifyViewerLock();
    EXPECT_EQ(ReceivedBeforeMarker(*asker), Grant);
    EXPECT_EQ(ReceivedBeforeMarker(*later), QByteArray());
    link.GrantWaitingViewers();
    EXPECT_EQ(ReceivedBeforeMarker(*later), QByteArray());

    // The next write waits for the granted holder as for any other.
    waiter.count = 0;
    waiter.onTick = [&](int tick) {
        if (tick == 5)
            Send(*asker, Release);
    };
    link.WaitViewerLock();
    EXPECT_EQ(waiter.count, 5);
    link.NotifyViewerLock();
    link.GrantWaitingViewers();
    EXPECT_EQ(ReceivedBeforeMarker(*later), Grant);
}

// A viewer left waiting when the holder let go is not granted by the pump
// while a write runs, only after it.
TEST_F(ServiceLinkTest, WaitingViewerIsNotGrantedDuringAWrite)
{
    auto holder = Connect();
    auto asker = Connect();
    Send(*holder, Request);
    ASSERT_EQ(ReadBytes(*holder, 2), Grant);
    Send(*asker, Request);
    ASSERT_EQ(Waiting(), 1);
    Send(*holder, Release);
    link.WaitViewerLock();
    link.GrantWaitingViewers();
    EXPECT_EQ(ReceivedBeforeMarker(*asker), QByteArray());
    link.NotifyViewerLock();
    link.GrantWaitingViewers();
    EXPECT_EQ(ReceivedBeforeMarker(*asker), Grant);
}

// Batches: each takes lines while it is shorter than 1200 characters, so the
// line that reaches the limit still belongs to it.
TEST(JoinSummaryBatchesTest, LinesJoinWhileTheBatchIsShorterThanTheLimit)
{
    const std::string h(100, 'h');
    const struct {
        std::vector<std::string> lines;
        std::vector<std::string> batches;
    } cases[] = {
        {{}, {}},
        {{"a\r\n"}, {"a\r\n"}},
        // 13 lines of 100: the first 12 make 1200, the thirteenth goes alone.
        {std::vector<std::string>(13, h), {std::string(1200, 'h'), h}},
        {{std::string(1197, 'x'), "yyy", "z"}, {std::string(1197, 'x') + "yyy", "z"}},
        {{std::string(1199, 'x'), "yyy", "z"}, {std::string(1199, 'x') + "yyy", "z"}},
        {{std::string(1200, 'x'), "yyy", "z"}, {std::string(1200, 'x'), "yyyz"}},
        {{std::string(5000, 'x'), "y"}, {std::string(5000, 'x'), "y"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines = c.lines;
        EXPECT_EQ(JoinSummaryBatches(lines), c.batches) << c.lines.size() << " lines";
    }
}

// Every queued line leaves in the pass that finds it, whether or not a viewer
// listens.
TEST_F(ServiceLinkTest, SummaryLinesAllLeaveInOnePassByteForByte)
{
    TThreadStringList queue;
    link.HandleServerBuffer(queue);  // nothing queued, nothing sent
    queue.Add("dropped, no viewer\r\n");
    link.HandleServerBuffer(queue);
    EXPECT_EQ(queue.Count(), 0);

    auto first = Connect();
    auto second = Connect();
    QByteArray all;
    for (char fill = 'a'; fill < 'a' + 13; ++fill) {
        const std::string line = std::string(98, fill) + "\r\n";
        queue.Add(line);
        all += QByteArray::fromStdString(line);
    }
    link.HandleServerBuffer(queue);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(ReadBytes(*first, 1300), all);
    EXPECT_EQ(ReadBytes(*second, 1300), all);

    // As many summaries as a pass can store at the pump's highest rate, and
    // many more: all arrive in order in that pass.
    for (const int count : {170, 5000}) {
        all.clear();
        for (int k = 0; k < count; ++k) {
            const std::string line = "SUMMARY " + std::to_string(count) + "/" + std::to_string(k)
                                     + std::string(80, ' ') + "\r\n";
            queue.Add(line);
            all += QByteArray::fromStdString(line);
        }
        link.HandleServerBuffer(queue);
        EXPECT_EQ(queue.Count(), 0);
        EXPECT_EQ(ReadBytes(*first, all.size()), all) << count;
        EXPECT_EQ(ReadBytes(*second, all.size()), all) << count;
    }
}

// Passes of many batches: a viewer that stops reading loses whole batches
// once its unsent text passes the limit, and holds up nobody; a viewer that
// reads gets every line in order.
TEST_F(ServiceLinkTest, SleepingViewerLosesWholeBatchesWhileAReaderGetsAll)
{
    auto reader = Connect();
    auto sleeper = Connect();
    sleeper->setReadBufferSize(1);
    TThreadStringList queue;
    constexpr int passes = 40;
    constexpr int perPass = 600;  // below the limit, so the reader loses none
    constexpr qsizetype lineSize = 1200;  // one line a batch
    auto line = [](int k) {
        std::string text = std::to_string(k);
        text.resize(lineSize - 2, '.');
        return QByteArray::fromStdString(text + "\r\n");
    };
    QByteArray got;
    int checked = 0;
    for (int pass = 0; pass < passes; ++pass) {
        for (int k = pass * perPass; k < (pass + 1) * perPass; ++k)
            queue.Add(line(k).toStdString());
        link.HandleServerBuffer(queue);
        ASSERT_TRUE(test::SpinUntil(
            [&] {
                got += reader->readAll();
                return got.size() >= (pass + 1) * perPass * lineSize;
            },
            // 720 KB a pass through a sanitised build on a loaded machine.
            {}, 10 * WaitMs))
            << "pass " << pass;
        for (; (checked + 1) * lineSize <= got.size(); ++checked)
            ASSERT_EQ(got.mid(checked * lineSize, lineSize), line(checked));
    }
    EXPECT_EQ(got.size(), passes * perPass * lineSize);

    sleeper->setReadBufferSize(0);
    QByteArray slept;
    for (qsizetype before = -1; slept.size() != before;) {
        before = slept.size();
        QTest::qWait(100);
        slept += sleeper->readAll();
    }
    ASSERT_GT(slept.size(), 0);
    EXPECT_LT(slept.size(), got.size());
    ASSERT_EQ(slept.size() % lineSize, 0);
    // What it got is in order, with gaps only.
    int previous = -1;
    for (qsizetype at = 0; at < slept.size(); at += lineSize) {
        const QByteArray one = slept.mid(at, lineSize);
        const int k = one.left(one.indexOf('.')).toInt();
        EXPECT_GT(k, previous);
        EXPECT_EQ(one, line(k));
        previous = k;
    }
}

TEST_F(ServiceLinkTest, ViewerThatDoesNotReadLosesWholeBatchesOnly)
{
    auto sleeper = Connect();
    sleeper->setReadBufferSize(1);
    const std::string batch = std::string(1198, 's') + "\r\n";
    constexpr int batches = 30000;  // well past what the kernel buffers hold
    for (int i = 0; i < batches; ++i) {
        link.SendToAllClients(batch);
        if (i % 100 == 0)
            QTest::qWait(1);
    }
    sleeper->setReadBufferSize(0);
    QByteArray got;
    for (qsizetype before = -1; got.size() != before;) {
        before = got.size();
        QTest::qWait(100);
        got += sleeper->readAll();
    }
    ASSERT_GT(got.size(), 0);
    EXPECT_LT(got.size(), static_cast<qsizetype>(batch.size()) * batches);
    EXPECT_EQ(got.size() % static_cast<qsizetype>(batch.size()), 0);
}

// Nor do its lock requests pile up output for it: a viewer that keeps asking
// and releasing without reading gets no grant it cannot hear.
TEST_F(ServiceLinkTest, ViewerThatDoesNotReadGetsNoGrantsPiledUp)
{
    auto sleeper = Connect();
    sleeper->setReadBufferSize(1);
    const std::string batch = std::string(1198, 's') + "\r\n";
    for (int i = 0; i < 30000; ++i) {
        link.SendToAllClients(batch);
        if (i % 100 == 0)
            QTest::qWait(1);
    }
    Send(*sleeper, (Request + Release).repeated(1000));
    sleeper->setReadBufferSize(0);
    QByteArray got;
    for (qsizetype before = -1; got.size() != before;) {
        before = got.size();
        QTest::qWait(100);
        got += sleeper->readAll();
    }
    ASSERT_GT(got.size(), 0);
    EXPECT_EQ(got.count(Grant), 0);
    EXPECT_EQ(got.size() % static_cast<qsizetype>(batch.size()), 0);

    // Once it reads again, it is answered.
    Send(*sleeper, Request);
    EXPECT_EQ(ReceivedBeforeMarker(*sleeper), Grant);
}

TEST_F(ServiceLinkTest, ListensOnLoopbackOnlyAndCapsTheViewers)
{
    QTemporaryDir tmp;
    EventLog().SetSyslog(false);
    EventLog().SetFileSink(tmp.path().toStdString() + "/events.log");
    QTcpSocket elsewhere;
    elsewhere.connectToHost(QHostAddress("127.0.0.2"), link.ServerPort());
    EXPECT_FALSE(elsewhere.waitForConnected(WaitMs));

    std::vector<std::unique_ptr<QTcpSocket>> viewers;
    for (int i = 0; i < MaxViewerConnections; ++i)
        viewers.push_back(Connect());
    // Refused, however often it is tried; a peer that keeps trying must not
    // fill the log, so the refusal is logged once while the link is full.
    const auto refuseOne = [&] {
        QTcpSocket extra;
        extra.connectToHost(QHostAddress::LocalHost, link.ServerPort());
        EXPECT_TRUE(QTest::qWaitFor([&] { return extra.state() == QAbstractSocket::UnconnectedState; }, WaitMs));
        EXPECT_EQ(link.ViewerCount(), MaxViewerConnections);
    };
    const auto refusals = [&] {
        const std::string events = test::ReadBytes(tmp.path().toStdString() + "/events.log");
        const std::string line = "\tWarning\t0\t0\tViewer connection refused: 16 viewers are connected already\n";
        int n = 0;
        for (std::size_t at = events.find(line); at != std::string::npos; at = events.find(line, at + 1))
            ++n;
        return n;
    };
    for (int i = 0; i < 5; ++i)
        refuseOne();
    EXPECT_EQ(refusals(), 1);

    // A place comes free when a viewer goes.
    viewers.front()->disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return link.ViewerCount() == MaxViewerConnections - 1; }, WaitMs));
    viewers.front() = Connect();
    refuseOne();
    EXPECT_EQ(refusals(), 2);
    EventLog().SetFileSink("");
    EventLog().SetSyslog(true);
}

TEST_F(ServiceLinkTest, PortInUseIsReported)
{
    ServiceLink other;
    EXPECT_FALSE(other.Listen(link.ServerPort()));
    EXPECT_FALSE(other.ErrorString().isEmpty());
}

TEST_F(ServiceLinkTest, CloseEndsViewersAndIgnoresLateBytes)
{
    auto viewer = Connect();
    const uint16_t port = link.ServerPort();
    link.Close();
    EXPECT_EQ(link.ViewerCount(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer->state() == QAbstractSocket::UnconnectedState; }, WaitMs));

    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_FALSE(late.waitForConnected(WaitMs));
}

// A viewer that connects while the collector has no descriptor free cannot
// be taken then; the link must take viewers again once one is free.
TEST_F(ServiceLinkTest, ViewerComingWhileNoDescriptorIsFreeIsTakenOnceOneIs)
{
    // The retry's length is not what is tested; a short one spares the wait.
    link.SetAcceptRetryMs(20);
    QTemporaryDir tmp;
    EventLog().SetSyslog(false);
    const std::string events = tmp.path().toStdString() + "/events.log";
    EventLog().SetFileSink(events);
    const int raw = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(raw, 0);
    {
        test::NoFreeDescriptors none;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(link.ServerPort());
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(raw, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
        // Served long enough for the link to meet the refused accept.
        QTest::qWait(50);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return link.ViewerCount() == 1; }, WaitMs));
    // Later viewers are taken as before, without a failure of their own.
    auto second = Connect();
    auto third = Connect();
    EXPECT_EQ(link.ViewerCount(), 3);
    const std::string logged = test::ReadBytes(events);
    const std::string line = "\tWarning\t0\t0\tViewer connections were not taken for a while: ";
    const std::size_t at = logged.find(line);
    EXPECT_NE(at, std::string::npos);
    EXPECT_EQ(logged.find(line, at + 1), std::string::npos);
    ::close(raw);
    EventLog().SetFileSink("");
    EventLog().SetSyslog(true);
}

// Columns of the summary: 1-18 exchange field, 20-27 time, 29-38 second
// line, 40-61 fourth line, from 63 the trimmed sixth line.
TEST(ReportSummaryLineTest, FieldsStandAtTheirColumns)
{
    const std::string header = "    NORTH-EXCHANGE-12 2026-12-14  12:34:56  MO";
    const std::vector<std::string> lines = {header,
                                            "*** ALARM TRUNK GROUP 17 BLOCKED",
                                            "line three is never shown",
                                            "    CIRCUIT 0017/0003 STATE FAULTY NOW",
                                            "line five",
                                            "    \t REMOTE END NOT RESPONDING \x03",
                                            "line seven"};
    ReportSummaryLine summary;
    for (int k = 1; k <= 5; ++k)
        EXPECT_FALSE(summary.Add(k, lines[static_cast<std::size_t>(k - 1)]));
    ASSERT_TRUE(summary.Add(6, lines[5]));
    const std::string expected =
        "NORTH-EXCHANGE-12  12:34:56 ALARM TRUN CIRCUIT 0017/0003 STAT REMOTE END NOT RESPONDING\r\n";
    EXPECT_EQ(summary.Text(), expected);
    EXPECT_EQ(summary.Text().substr(19, 8), "12:34:56");
    EXPECT_EQ(summary.Text().substr(62, 25), "REMOTE END NOT RESPONDING");

    // Short lines give what they have; the cut widths still hold.
    ReportSummaryLine brief;
    brief.Add(1, "    AB");
    brief.Add(2, "*** X");
    brief.Add(4, "");
    ASSERT_TRUE(brief.Add(6, "\x03"));
    EXPECT_EQ(brief.Text(), "AB  X" + std::string(12, ' ') + " " + std::string(13, ' ') + "\r\n");

    // The last field ends at column 34.
    ReportSummaryLine wide;
    ASSERT_TRUE(wide.Add(6, "    " + std::string(29, 'w') + "EX"));
    EXPECT_EQ(wide.Text(), std::string(29, 'w') + "E\r\n");
}

} // namespace
} // namespace kestova
