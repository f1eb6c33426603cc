// The report server as the running viewer wires it: after every send the
// main window's status panel 1 is painted again.

#include "apps/ReportServerWiring.h"

#include "tests/EventSpin.h"
#include "tests/viewer/MainFormFixture.h"
#include "tests/viewing/ServerTestHost.h"
#include "viewing/ViewingSubsystem.h"

#include <QLabel>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

namespace kestova {
namespace {

// Counts every Paint event that reaches the watched object. It returns the base filter's answer,
// so each event still goes on to the object.
class PaintCounter final : public QObject {
public:
    int Paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++Paints;
        return QObject::eventFilter(watched, event);
    }
};

class ReportServerWiringTest : public test::MainFormFixture<ViewingSubsystem> {
protected:
    // The extra settings turn the report server on at port_.
    std::string MoreIni() const override
    {
        return "[Preferences]\r\nServerActive=TRUE\r\nServerPort=" + std::to_string(port_) + "\r\n";
    }
    // The port is picked as a member initialiser, so it is set before MoreIni is read.
    uint16_t port_ = test::FreeLowPort();
};

TEST_F(ReportServerWiringTest, EverySendRepaintsStatusPanelOne)
{
    // The wiring is built before FormCreate, the call that starts the viewer and its server on
    // port_.
    ReportServerWiring wiring(form_->Core(), viewing_, analysis_);
    ASSERT_EQ(form_->FormCreate(), StartOutcome::Running);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    ReportServer* server = viewing_.Serving() ? viewing_.Serving()->Server() : nullptr;
    ASSERT_NE(server, nullptr);
    server->StopSending();  // the test sends, so each send is seen on its own
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port_);
    ASSERT_TRUE(test::SpinUntil([&] { return server->ServerConnCount() == 1; }));
    // A predicate that is never true just runs the event loop for 50 ms, so paints left over from
    // showing the window and from the connection are handled before counting starts.
    test::SpinUntil([] { return false; }, {}, 50);

    PaintCounter counter;
    QLabel* panel = form_->StatusLine(1);
    panel->installEventFilter(&counter);
    // Nothing queued: nothing sent, nothing painted.
    server->HandleServerBuffer();
    EXPECT_EQ(counter.Paints, 0);
    const std::string feed = "\x02\r\nLINE\r\n\x03\r\n";
    form_->Core().Server().ServerSendQueue.Add(feed);
    server->HandleServerBuffer();
    // The paint is counted with no event loop run after HandleServerBuffer, so the panel has to be
    // painted within that call. Exactly one send gives exactly one paint.
    EXPECT_EQ(counter.Paints, 1);
    std::string received;
    ASSERT_TRUE(test::SpinUntil([&] {
        received += client.readAll().toStdString();
        return received.size() >= feed.size();
    }));
    EXPECT_EQ(received, feed);
    panel->removeEventFilter(&counter);
}

} // namespace
} // namespace kestova
