// The walk on the collector link: the store lock through the real main port,
// against a stand-in that never answers and against the collector program
// itself in TEST mode.

#include "tests/viewing/WalkFixture.h"

#include "core/Settings.h"
#include "core/port/MainPort.h"
#include "platform/TickWait.h"
#include "tests/TestFiles.h"
#include "tests/core/port/PortTestDoubles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace kestova {
namespace {

// This is the upper bound for every wait on sockets, the collector process and its log. qWaitFor
// returns false once it passes, so a link that never answers fails an assertion instead of
// stopping the run.
constexpr int WaitMs = 15000;
// The tests compare the bytes a server receives against these frames. Request + Release checks
// that both arrived on the link, in that order.
const QByteArray Request("\x0E\x02", 2);
const QByteArray Release("\x0E\x03", 2);

// The fixture adds a MainPort with its settings in a temporary folder, and routes the walk's store
// lock through it.
class WalkLockTest : public test::WalkFixture {
protected:
    // The base SetUp runs first, because settings_ and the record helpers come from it.
    void SetUp() override
    {
        WalkFixture::SetUp();
        ASSERT_TRUE(portDir_.isValid());
        portFile_.LoadSettings(portDir_.path().toStdString() + "/");
        // Stored before the port becomes the collector link, on which the
        // viewer stores nothing.
        PutViewer("20261214", "10:00:00", 168);
        // These records give the walk two rows on one day. Both tests expect it to end showing
        // record 1, the 11:00:00 one.
        PutViewer("20261214", "11:00:00", 168);
        SetDay("20261214");
        settings_.ComPortName = "COMC";
        // Each lock request (true) and release (false) from the walk goes to the port. The servers
        // below see these calls as the Request and Release frames.
        onLock_ = [this](bool request) { port_.LockDayStore(request); };
    }
    void TearDown() override
    {
        // The ManualTickWaiter is a local of the test body and is already destroyed here, so the
        // pointer set to it is cleared before anything else.
        SetTickWaiter(nullptr);
        port_.ClosePort();
        WalkFixture::TearDown();
    }
    // This returns false when the port never reports TcpConnected within WaitMs, so callers can
    // assert on it.
    bool Connect(uint16_t collectorPort)
    {
        port_.SetServiceLinkPort(collectorPort);
        port_.OpenComPort();
        return QTest::qWaitFor([this] { return port_.TcpConnected; }, WaitMs);
    }

    // Members are built in declaration order: portFile_ needs settings_, and port_ needs portFile_
    // and sink_. Moving port_ up would hand it unbuilt parts.
    QTemporaryDir portDir_;
    ViewerSettingsFile portFile_{settings_};
    test::RecordingSink sink_;
    MainPort port_{portFile_, sink_};
};

TEST_F(WalkLockTest, ASilentCollectorCostsFiftyTicksWithEventsServedThenTheWalkReadsAnyway)
{
    // This waiter counts the ticks the walk waits for a grant, and the display callback reads the
    // count.
    ManualTickWaiter waiter(clock_);
    SetTickWaiter(&waiter);
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    QByteArray received;
    // Bytes from every accepted connection are appended to received, and nothing is ever sent
    // back.
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        QTcpSocket* conn = silent.nextPendingConnection();
        QObject::connect(conn, &QTcpSocket::readyRead, [&received, conn] { received += conn->readAll(); });
    });
    ASSERT_TRUE(Connect(silent.serverPort()));

    bool timerRan = false;
    // A zero-delay timer fires only if the event loop runs during the walk, so timerRan shows that
    // the waits served events.
    QTimer::singleShot(0, [&] { timerRan = true; });
    int ticks = -1;
    bool pending = false;
    QByteArray beforeRead;
    // This captures the state at the moment the report is shown. The whole grant wait has passed,
    // the lock is still pending, and only Request has arrived, since Release follows the display.
    onDisplay_ = [&](const T_ReportIndex_rec&) {
        ticks = waiter.TicksWaited();
        pending = port_.StoreLockPending;
        // qWaitFor runs the event loop here, which lets the socket's readyRead handler fill
        // received.
        if (QTest::qWaitFor([&] { return received.size() >= 2; }, WaitMs))
            beforeRead = received;
    };
    F8(true);
    EXPECT_EQ(ticks, StoreLockGrantWaits);
    EXPECT_TRUE(pending);
    EXPECT_TRUE(timerRan);  // the window kept running while the walk waited
    EXPECT_EQ(beforeRead, Request);
    EXPECT_TRUE(QTest::qWaitFor([&] { return received == Request + Release; }, WaitMs));
    EXPECT_FALSE(port_.StoreLockPending);
    EXPECT_EQ(LastShown(), (Shown{"20261214", 1, "11:00:00"}));

    // A walk that fails gives the lock back all the same.
    received.clear();
    // The display throws, yet the exception does not escape F8. The request and release still both
    // arrive, and GetReportBusy falls back to false.
    onDisplay_ = [](const T_ReportIndex_rec&) { throw std::runtime_error("display"); };
    F8();
    EXPECT_TRUE(QTest::qWaitFor([&] { return received == Request + Release; }, WaitMs));
    EXPECT_FALSE(view_.GetReportBusy);
}

TEST_F(WalkLockTest, TheCollectorGrantsTheLockAndKeepsOtherViewersWaitingUntilTheWalkEnds)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const std::string base = root.path().toStdString() + "/";
    // The collector executable is copied into program/, and the INI written below sits beside it.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(base + "program")));
    const std::string program = base + "program/KestovaService";
    ASSERT_TRUE(QFile::copy(KESTOVA_SERVICE_EXE, QString::fromStdString(program)));
    uint16_t collectorPort = 0;
    {
        // Listening on port 0 picks a free port. The probe closes at the end of the block, which
        // frees the port for the collector to bind.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        collectorPort = probe.serverPort();
    }
    // The INI points the collector at the fixture's data folder, the chosen port and a status
    // folder, all under the temporary root.
    test::WriteBytes(base + "program/KestovacSC.INI", "[Preferences]\r\nDataDir=" + dataDir_ + "\r\nServerPort="
                                                          + std::to_string(collectorPort) + "\r\n[Status]\r\nStatusDir="
                                                          + base + "status\r\n");
    QProcess collector;
    // Home, config and the event log are moved under the temporary root, so the test can watch the
    // log for the start line.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(base + "home"));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(base + "config"));
    env.insert("KESTOVA_EVENT_LOG", QString::fromStdString(base + "events.log"));
    collector.setProcessEnvironment(env);
    collector.start(QString::fromStdString(program), {"TEST"});
    ASSERT_TRUE(collector.waitForStarted(WaitMs));
    // The start is logged once the collector listens for viewers; its status
    // file is written before that.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return test::ReadBytes(base + "events.log").find("Kestova Service started") != std::string::npos; },
        WaitMs));
    ASSERT_TRUE(Connect(collectorPort));

    // A raw socket plays a second viewer on the same collector.
    QTcpSocket other;
    other.connectToHost(QHostAddress::LocalHost, collectorPort);
    ASSERT_TRUE(other.waitForConnected(WaitMs));
    bool pending = true;
    QByteArray otherDuringWalk;
    // During the walk the lock is already granted, so pending is false. The other viewer's request
    // gets no bytes back within 300 ms.
    onDisplay_ = [&](const T_ReportIndex_rec&) {
        pending = port_.StoreLockPending;
        // The walk holds the store: another viewer's request waits.
        other.write(Request);
        other.flush();
        QTest::qWait(300);
        otherDuringWalk = other.readAll();
    };
    F8(true);
    EXPECT_FALSE(pending);
    EXPECT_TRUE(otherDuringWalk.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.bytesAvailable() >= 2; }, WaitMs));
    EXPECT_EQ(other.readAll(), Release);  // granted once the walk let go
    EXPECT_EQ(LastShown(), (Shown{"20261214", 1, "11:00:00"}));

    // The collector is stopped and awaited inside the test, so a hang at shutdown shows as a
    // failure.
    collector.terminate();
    EXPECT_TRUE(collector.waitForFinished(WaitMs));
}

} // namespace
} // namespace kestova
