/*
 * Tests WindowMessages in four areas: parsing "title|code|kind|payload" requests, the queue that
 * sends one request per tick to a partner's local endpoint, holding back partners that stall, and
 * incoming copy-data messages that hold input and reach the call-out. Partners are PeerServer
 * endpoints, or raw Unix sockets, in the temporary folder that the LocalMessages layer uses. Every
 * test reads the sent frames back from the partner and compares them with PeerCopyData built from
 * the expected code, sender title and block. Tests that expect a partner to stall build their own
 * layer with a second argument of 100 instead of the fixture's 1000.
 */
#include "viewing/WindowMessages.h"

#include "platform/ErrorLog.h"
#include "platform/LocalMessages.h"
#include "tests/MessagePeer.h"
#include "viewing/ViewingServices.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace kestova {
namespace {

using namespace test;

// The title is the text before the first bar, and code and kind are parsed as numbers. A field
// that is not a number ("x") or is missing gives 0, and a missing payload is empty. Bars after the
// third stay in the payload, as the "Vo Lyn" row shows.
TEST(CopyDataRequestTest, FieldsSplitAtTheFirstThreeBars)
{
    const struct {
        std::string text;
        std::string title;
        uint16_t code, kind;
        std::string payload;
    } cases[] = {
        {"D44Com|00001|4323|abc", "D44Com", 1, 4323, "abc"},
        {"Vo Lyn|00001|4323|user|pass|DISPLAY-MSC-DATA;", "Vo Lyn", 1, 4323, "user|pass|DISPLAY-MSC-DATA;"},
        {"D44Com|x|4323|", "D44Com", 0, 4323, ""},
        {"D44Com|2", "D44Com", 2, 0, ""},
        {"D44Com", "D44Com", 0, 0, ""},
    };
    for (const auto& c : cases) {
        const CopyDataRequest r = ParseCopyDataRequest(c.text);
        EXPECT_EQ(r.Title, c.title) << c.text;
        EXPECT_EQ(r.Code, c.code) << c.text;
        EXPECT_EQ(r.Kind, c.kind) << c.text;
        EXPECT_EQ(r.Payload, c.payload) << c.text;
    }
}

class WindowMessagesTest : public ::testing::Test {
protected:
    std::string Folder() const { return dir_.path().toStdString() + "/"; }

    QTemporaryDir dir_;
    // dir_ is declared before layer_, so the folder already exists when Folder() is called here.
    LocalMessages layer_{Folder(), 1000};
    NullViewingServices viewing_;
    bool alarmCtrActive_ = false;
    std::vector<std::pair<uint32_t, uint32_t>> handed_;  // kind, code
    std::function<void()> duringSend_;
    // messages_ is declared last, so every member its callbacks capture is built first. The title
    // callback runs duringSend_ first, which lets a test act in the middle of a send. The third
    // callback always returns false. The call-out callback records (kind, code) in handed_, and
    // the input hold goes to viewing_.
    WindowMessages messages_{{layer_,
                              [this] {
                                  if (duringSend_)
                                      duringSend_();
                                  return std::string("Kestova Main");
                              },
                              [] { return false; }, [this] { return alarmCtrActive_; },
                              [this](uint32_t kind, const CopyDataBlock& b) { handed_.emplace_back(kind, b.Code); },
                              [this](int16_t s) { viewing_.SetInputHold(s); }}};
};

TEST_F(WindowMessagesTest, QueuedRequestsGoOnePerTickToTheirWindows)
{
    // This endpoint sends the same fixed reply to every frame.
    PeerServer d44com(Folder() + "w-D44Com", [](const std::string&) { return PeerFrame(0x81, LE32(0)); });
    // There are four requests: a plain one, one to a title with no endpoint, one with a 300-byte
    // payload, and one whose payload contains bars.
    messages_.QueueRequest("D44Com|00001|4323|abc");
    messages_.QueueRequest("Nowhere|00001|4323|lost");
    messages_.QueueRequest("D44Com|00002|4323|" + std::string(300, 'p'));
    messages_.QueueRequest("D44Com|00002|4323|a|b|c");

    // The tick is held while it sends: a tick from inside the send does nothing.
    std::size_t leftDuringSend = 0;
    // This re-enters the tick from inside the send. SendMsgHold is true there, so the nested tick
    // sends nothing and the list keeps its size.
    duringSend_ = [&] {
        EXPECT_TRUE(messages_.SendMsgHold());
        leftDuringSend = messages_.SendMsgList.size();
        messages_.SendMsgTimerTimer();
        EXPECT_EQ(messages_.SendMsgList.size(), leftDuringSend);
    };
    // The first tick sends "abc" and leaves 3 requests, and the hold ends with the send.
    messages_.SendMsgTimerTimer();
    EXPECT_EQ(messages_.SendMsgList.size(), 3u);
    EXPECT_FALSE(messages_.SendMsgHold());
    duringSend_ = nullptr;
    // Five more ticks empty the list, yet only three frames arrive: the "Nowhere" request leaves
    // the queue without reaching any endpoint.
    for (int i = 0; i < 5; ++i)
        messages_.SendMsgTimerTimer();
    EXPECT_TRUE(messages_.SendMsgList.empty());

    const auto frames = d44com.Frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], PeerCopyData(4323, "Kestova Main", PeerBlock("abc", 1)));
    // The 300-character payload arrives as 255 characters.
    EXPECT_EQ(frames[1], PeerCopyData(4323, "Kestova Main", PeerBlock(std::string(255, 'p'), 2)));
    EXPECT_EQ(frames[2], PeerCopyData(4323, "Kestova Main", PeerBlock("a|b|c", 2)));
    EXPECT_FALSE(messages_.SendRequestToD44com("Nowhere|00001|4323|x"));
}

// A partner that takes the message and never answers costs the viewer one
// time-out, not one per request queued for it; its requests wait and other
// partners are served meanwhile.
TEST_F(WindowMessagesTest, APartnerThatNeverAnswersHoldsTheViewerOnceNotPerRequest)
{
    // This partner accepts every frame and never answers.
    PeerServer hung(Folder() + "w-D44Com", [](const std::string&) { return std::nullopt; });
    PeerServer other(Folder() + WindowEndpointName("Vo Lyn"), [](const std::string&) { return PeerFrame(0x81, LE32(0)); });
    LocalMessages quick{Folder(), 100};
    WindowMessages messages{{quick, [] { return std::string("Kestova Main"); }, [] { return false; },
                             [] { return false; }, [](uint32_t, const CopyDataBlock&) {}, [](int16_t) {}}};
    for (const char* text : {"D44Com|00001|4323|a", "D44Com|00001|4323|b", "D44Com|00001|4323|c",
                             "Vo Lyn|00001|4323|d"})
        messages.QueueRequest(text);

    // In 10 ticks the hung partner gets only "a". After its one time-out, "b" and "c" stay queued
    // in order while "d" to "Vo Lyn" goes out.
    for (int i = 0; i < 10; ++i)
        messages.SendMsgTimerTimer();
    EXPECT_EQ(hung.Frames().size(), 1u);
    ASSERT_EQ(other.Frames().size(), 1u);
    EXPECT_EQ(other.Frames()[0], PeerCopyData(4323, "Kestova Main", PeerBlock("d", 1)));
    EXPECT_EQ(messages.SendMsgList, (std::deque<std::string>{"D44Com|00001|4323|b", "D44Com|00001|4323|c"}));

    // Later it is tried again, in order.
    for (int i = 0; i < 3000 && hung.Frames().size() < 2; ++i)
        messages.SendMsgTimerTimer();
    ASSERT_EQ(hung.Frames().size(), 2u);
    EXPECT_EQ(hung.Frames()[1], PeerCopyData(4323, "Kestova Main", PeerBlock("b", 1)));
}

// The same for one that has stopped taking connections: its backlog is full.
TEST_F(WindowMessagesTest, APartnerThatTakesNoConnectionHoldsTheViewerOnce)
{
    const std::string path = Folder() + WindowEndpointName("D44Com");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof(a.sun_path) - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    // With a backlog of 0 the listener never accepts. The non-blocking connects below fill its
    // queue until one fails, and the loop stops there with up to 4 clients waiting.
    ASSERT_EQ(::listen(listener, 0), 0);
    std::vector<int> waiting;
    for (int i = 0; i < 4; ++i) {
        const int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
            ::close(c);
            break;
        }
        waiting.push_back(c);
    }
    LocalMessages quick{Folder(), 100};
    WindowMessages messages{{quick, [] { return std::string("Kestova Main"); }, [] { return false; },
                             [] { return false; }, [](uint32_t, const CopyDataBlock&) {}, [](int16_t) {}}};
    for (const char* text : {"D44Com|00001|4323|a", "D44Com|00001|4323|b", "D44Com|00001|4323|c"})
        messages.QueueRequest(text);
    for (int i = 0; i < 10; ++i)
        messages.SendMsgTimerTimer();
    // "a" is gone from the queue, while "b" and "c" wait for a later try.
    EXPECT_EQ(messages.SendMsgList, (std::deque<std::string>{"D44Com|00001|4323|b", "D44Com|00001|4323|c"}));
    for (int c : waiting)
        ::close(c);
    ::close(listener);
}

// A partner held back for answering nothing that then sends the viewer a
// message of its own is there again: its requests go on at the next tick.
TEST_F(WindowMessagesTest, APartnerThatSpeaksAgainIsNoLongerHeldBack)
{
    // The flag switches the partner from silence to the fixed reply.
    std::atomic<bool> answers = false;
    PeerServer d44com(Folder() + WindowEndpointName("D44Com"), [&answers](const std::string&) {
        return answers ? std::optional<std::string>(PeerFrame(0x81, LE32(0))) : std::nullopt;
    });
    LocalMessages quick{Folder(), 100};
    WindowMessages messages{{quick, [] { return std::string("Kestova Main"); }, [] { return false; },
                             [] { return false; }, [](uint32_t, const CopyDataBlock&) {}, [](int16_t) {}}};
    messages.QueueRequest("D44Com|00001|4323|a");
    messages.QueueRequest("D44Com|00001|4323|b");
    // This tick sends "a", which gets no answer, so "D44Com" is now held back.
    messages.SendMsgTimerTimer();
    ASSERT_EQ(d44com.Frames().size(), 1u);

    answers = true;
    // A message from "D44Com" lifts the hold, so the very next tick sends "b" without waiting out
    // any time-out.
    messages.WMCopyData(CopyDataMessage{"D44Com", CommandMessage, CopyDataBlock{}});
    messages.SendMsgTimerTimer();
    ASSERT_EQ(d44com.Frames().size(), 2u);
    EXPECT_EQ(d44com.Frames()[1], PeerCopyData(4323, "Kestova Main", PeerBlock("b", 1)));
    EXPECT_TRUE(messages.SendMsgList.empty());
}

TEST_F(WindowMessagesTest, ReceivedMessagesHoldInputAndReachTheCallOut)
{
    const auto message = [](uint32_t kind, uint32_t code) {
        CopyDataMessage m;
        m.Sender = "Vo Lyn";
        m.Kind = kind;
        m.Block.Code = code;
        return m;
    };
    // This clears any earlier error text, so the check below sees only this test's.
    ErrorText().Take();
    // Kind 4321 with code 200 starts the input hold, which lasts 120 second ticks: it is still on
    // after 119 and off after the 120th.
    messages_.WMCopyData(message(4321, 200));
    EXPECT_TRUE(viewing_.InputHold());
    for (int s = 1; s < 120; ++s)
        viewing_.InputHoldSecondTick();
    EXPECT_TRUE(viewing_.InputHold());
    viewing_.InputHoldSecondTick();
    EXPECT_FALSE(viewing_.InputHold());

    // Code 201 ends a running hold at once, after only one tick.
    messages_.WMCopyData(message(4321, 200));
    viewing_.InputHoldSecondTick();
    messages_.WMCopyData(message(4321, 201));
    EXPECT_FALSE(viewing_.InputHold());
    EXPECT_TRUE(handed_.empty());  // the call-out is off

    // With the call-out active, every message reaches handed_. Code 256 adds "WMCopyData+ " to the
    // error text and leaves the hold on, and kind 4322 does not touch the hold.
    alarmCtrActive_ = true;
    messages_.WMCopyData(message(4321, 200));
    messages_.WMCopyData(message(4321, 256));  // a failure: no release
    EXPECT_TRUE(viewing_.InputHold());
    EXPECT_EQ(ErrorText().Take(), "WMCopyData+ ");
    messages_.WMCopyData(message(4322, 201));  // not the modem-sharing kind
    EXPECT_TRUE(viewing_.InputHold());
    EXPECT_EQ(handed_, (std::vector<std::pair<uint32_t, uint32_t>>{{4321, 200}, {4321, 256}, {4322, 201}}));
}

} // namespace
} // namespace kestova
