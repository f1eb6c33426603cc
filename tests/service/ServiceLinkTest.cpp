// The collector's end of the viewer link, driven by real viewer sockets on
// loopback.

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "service/ServiceLink.h"

namespace kestova {
namespace {

const QByteArray Request("\x0E\x02", 2);
const QByteArray Release("\x0E\x03", 2);
const QByteArray Grant("\x0E\x03", 2);
constexpr int WaitMs = 3000;

class ServiceLinkTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(link.Listen(0)) << link.errorString().toStdString(); }

    std::unique_ptr<QTcpSocket> Connect()
    {
        auto socket = std::make_unique<QTcpSocket>();
        const int before = link.ViewerCount();
        socket->connectToHost(QHostAddress::LocalHost, link.serverPort());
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
        const std::string marker = "MARK" + std::to_string(++markers_);
        const QByteArray line = QByteArray::fromStdString(marker) + "\r\n";
        link.SendSummaryLines({marker});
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

    ServiceLinkStandIn link;

private:
    int markers_ = 0;
};

TEST_F(ServiceLinkTest, RequestWithoutHolderIsGrantedAtOnce)
{
    auto viewer = Connect();
    link.SetAutoPump(false);
    Send(*viewer, Request);
    EXPECT_EQ(ReceivedBeforeMarker(*viewer), Grant);
    EXPECT_EQ(link.CountInState(ServiceLinkStandIn::LockHolder), 1);

    // A second request from the holder changes nothing and sends nothing.
    Send(*viewer, Request);
    EXPECT_EQ(ReceivedBeforeMarker(*viewer), QByteArray());

    Send(*viewer, Release);
    EXPECT_FALSE(link.StoreLockHeld());
    EXPECT_EQ(ReceivedBeforeMarker(*viewer), QByteArray());
}

// How the holder lets go: by the release command or by going away.
class ServiceLinkHandOverTest : public ServiceLinkTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ServiceLinkHandOverTest, WaitingViewerIsGrantedWhenHolderLetsGo)
{
    const bool byDisconnect = GetParam();
    auto first = Connect();
    auto second = Connect();
    Send(*first, Request);
    ASSERT_EQ(ReadBytes(*first, 2), Grant);

    Send(*second, Request);
    EXPECT_EQ(link.CountInState(ServiceLinkStandIn::LockWaiting), 1);
    EXPECT_EQ(ReceivedBeforeMarker(*second), QByteArray());

    if (byDisconnect) {
        first->disconnectFromHost();
        ASSERT_TRUE(QTest::qWaitFor([&] { return link.ViewerCount() == 1; }, WaitMs));
    } else {
        Send(*first, Release);
    }
    // The 10-ms pump hands the lock over.
    EXPECT_EQ(ReadBytes(*second, 2), Grant);
    EXPECT_EQ(link.CountInState(ServiceLinkStandIn::LockHolder), 1);
    EXPECT_EQ(link.CountInState(ServiceLinkStandIn::LockWaiting), 0);
}

INSTANTIATE_TEST_SUITE_P(ReleaseOrDisconnect, ServiceLinkHandOverTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Disconnect" : "Release"; });

TEST_F(ServiceLinkTest, StoreWriteDelaysGrantUntilClearedAndPumped)
{
    link.SetAutoPump(false);
    auto first = Connect();
    auto second = Connect();
    link.SetStoreWriteRunning(true);
    Send(*first, Request);
    Send(*second, Request);
    EXPECT_EQ(link.CountInState(ServiceLinkStandIn::LockWaiting), 2);

    link.Pump();
    EXPECT_EQ(ReceivedBeforeMarker(*first), QByteArray());
    link.SetStoreWriteRunning(false);
    EXPECT_EQ(ReceivedBeforeMarker(*first), QByteArray());

    // Everyone who waited for the write reads side by side.
    link.Pump();
    EXPECT_EQ(ReceivedBeforeMarker(*first), Grant);
    EXPECT_EQ(ReceivedBeforeMarker(*second), Grant);
    EXPECT_EQ(link.CountInState(ServiceLinkStandIn::LockHolder), 2);
}

TEST_F(ServiceLinkTest, RevokedHolderNoLongerBlocksOthers)
{
    link.SetAutoPump(false);
    auto first = Connect();
    auto second = Connect();
    Send(*first, Request);
    Send(*second, Request);
    link.RevokeLocks();
    link.Pump();
    EXPECT_EQ(ReceivedBeforeMarker(*first), Grant);  // only its first grant
    EXPECT_EQ(ReceivedBeforeMarker(*second), Grant);

    // The revoked viewer's late release must not free the new holder's lock.
    Send(*first, Release);
    EXPECT_EQ(link.CountInState(ServiceLinkStandIn::LockHolder), 1);
}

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
    link.SetAutoPump(false);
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
    link.SetAutoPump(false);
    auto first = Connect();
    auto second = Connect();
    Send(*first, QByteArray("\x0E"));
    Send(*second, QByteArray("\x02"));
    EXPECT_EQ(ReceivedBeforeMarker(*second), QByteArray());
    EXPECT_EQ(ReceivedBeforeMarker(*first), QByteArray());
}

TEST_F(ServiceLinkTest, EveryViewerGetsTheSummariesByteForByte)
{
    auto first = Connect();
    auto second = Connect();
    const std::vector<std::string> lines = {std::string(1197, 'a'), "B", std::string(98, 'c'), "\xC4\xD6 end"};
    QByteArray expected;
    for (const auto& line : lines)
        expected += QByteArray::fromStdString(line) + "\r\n";

    EXPECT_TRUE(link.SendSummaryLines(lines));
    EXPECT_EQ(ReadBytes(*first, expected.size()), expected);
    EXPECT_EQ(ReadBytes(*second, expected.size()), expected);
}

TEST_F(ServiceLinkTest, SummariesWithoutViewerAreDropped)
{
    EXPECT_FALSE(link.SendSummaryLines({"lost"}));
    auto viewer = Connect();
    EXPECT_EQ(ReceivedBeforeMarker(*viewer), QByteArray());
}

TEST_F(ServiceLinkTest, PortInUseIsReported)
{
    ServiceLinkStandIn other;
    EXPECT_FALSE(other.Listen(link.serverPort()));
    EXPECT_FALSE(other.errorString().isEmpty());
}

TEST_F(ServiceLinkTest, StopClosesViewersAndPort)
{
    auto viewer = Connect();
    const uint16_t port = link.serverPort();
    link.Stop();
    EXPECT_EQ(link.ViewerCount(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer->state() == QAbstractSocket::UnconnectedState; }, WaitMs));

    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_FALSE(late.waitForConnected(WaitMs));
}

// Batch boundaries: a batch takes lines while it is shorter than 1200
// characters, so the line that reaches the limit still belongs to it.
struct BatchCase {
    const char* name;
    std::vector<std::size_t> lineLengths;
    std::vector<std::size_t> batchLengths;
};

class SummaryBatchesTest : public ::testing::TestWithParam<BatchCase> {};

TEST_P(SummaryBatchesTest, JoinsLinesUpToTheLimit)
{
    std::vector<std::string> lines;
    std::string all;
    char fill = 'a';
    for (std::size_t n : GetParam().lineLengths) {
        lines.emplace_back(n, fill++);
        all += lines.back() + "\r\n";
    }
    const auto batches = SummaryBatches(lines);
    std::vector<std::size_t> lengths;
    std::string joined;
    for (const auto& batch : batches) {
        lengths.push_back(batch.size());
        joined += batch;
    }
    EXPECT_EQ(lengths, GetParam().batchLengths);
    EXPECT_EQ(joined, all);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, SummaryBatchesTest,
    ::testing::Values(BatchCase{"Nothing", {}, {}},
                      BatchCase{"OneShortLine", {10}, {12}},
                      BatchCase{"JustBelowLimitTakesOneMore", {1197, 1, 5}, {1202, 7}},
                      BatchCase{"ReachingLimitCloses", {1198, 1}, {1200, 3}},
                      BatchCase{"LongLineAlone", {3000, 3000}, {3002, 3002}},
                      BatchCase{"TwelvePerBatch", {100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100},
                                {1224, 102}},
                      BatchCase{"EmptyLines", {0, 0}, {4}}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace kestova
