/*
 * Exercises a local message layer built on Unix-domain sockets in one folder: the fixed byte form
 * of a copy-data block, how window titles and DDE names become socket file names, client calls
 * (copy-data sends, Raise, DDE conversations) against PeerServer partners, and LocalEndpoint
 * serving those calls and refusing bad frames. The client side must stay within its time-out when
 * partners are absent, stale, hung or have a full backlog. The endpoint must drop peers that stop
 * reading, peers of another user and folders not owned by this user alone. Because the endpoint is
 * served by the event loop on the test thread, every client call against it runs through Beside on
 * a thread of its own.
 */
#include "platform/LocalMessages.h"

#include "tests/EventSpin.h"
#include "tests/MessagePeer.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <utility>

#include <sys/stat.h>
#include <sys/wait.h>

namespace kestova {
namespace {

using namespace test;

class LocalMessagesTest : public ::testing::Test {
protected:
    // Ends in a slash, so Path can simply append an endpoint name to get the socket file inside
    // the folder.
    std::string Folder() const { return dir_.path().toStdString() + "/"; }
    std::string Path(const std::string& name) const { return Folder() + name; }

    // A socket file as a crashed program leaves it: bound, nobody listening.
    bool LeaveStaleSocket(const std::string& name) const
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // Copying at most one byte less than sun_path keeps the last byte at the zero the a{}
        // initializer put there, so the path stays terminated even when cut.
        std::strncpy(a.sun_path, Path(name).c_str(), sizeof(a.sun_path) - 1);
        // bind creates the socket file; closing without listen leaves that file behind with
        // nothing accepting on it, so later connects are refused.
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
        ::close(fd);
        return bound;
    }

    // Runs body on its own thread while the event loop serves the endpoint.
    template <typename F>
    auto Beside(F body)
    {
        // The body gets its own thread because the endpoint's replies come from the event loop,
        // which only runs while SpinUntil spins on this thread.
        auto done = std::async(std::launch::async, body);
        EXPECT_TRUE(SpinUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        // get returns the body's result and passes on any exception it threw.
        return done.get();
    }

    QTemporaryDir dir_;
};

TEST_F(LocalMessagesTest, BlockTravelsAsLengthTextAndLittleEndianCode)
{
    CopyDataBlock block;
    block.SetText("abc");
    block.Code = 0x01020304;
    const std::string bytes = CopyDataBlockBytes(block);
    // 1 length byte, 255 bytes of text and a 4-byte code make 260 bytes, with the code at offset
    // 256.
    ASSERT_EQ(bytes.size(), 260u);
    EXPECT_EQ(bytes, PeerBlock("abc", 0x01020304));
    // 0x01020304 is laid out low byte first: 04 03 02 01.
    EXPECT_EQ(bytes.substr(256), std::string("\x04\x03\x02\x01", 4));

    block.SetText(std::string(300, 'x'));
    // 300 characters do not fit the single length byte, so it holds 0xFF (255) and the text read
    // back is the first 255.
    EXPECT_EQ(CopyDataBlockBytes(block)[0], '\xFF');
    EXPECT_EQ(CopyDataBlockFromBytes(CopyDataBlockBytes(block)).TextString(), std::string(255, 'x'));
}

TEST_F(LocalMessagesTest, EndpointNamesStayInTheFolder)
{
    const struct {
        std::string title;
        std::string name;
    } cases[] = {
        {"D44Com", "w-D44Com"},
        {"Vo Lyn", "w-Vo%20Lyn"},
        {"../../etc/x", "w-..%2F..%2Fetc%2Fx"},
        {"RAS Dial", "w-RAS%20Dial"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowEndpointName(c.title), c.name) << c.title;
    // DDE names regardless of case, window titles exactly.
    EXPECT_EQ(DdeEndpointName("kestova"), DdeEndpointName("KESTOVA"));
    EXPECT_NE(WindowEndpointName("kestova"), WindowEndpointName("KESTOVA"));
    // A long title is hashed to a name that fits a socket path.
    const std::string longName = WindowEndpointName(std::string(255, '/'));
    EXPECT_LE(longName.size(), 72u);
    EXPECT_EQ(longName.find('/'), std::string::npos);
    // Titles differing only in length still get different hashed names.
    EXPECT_NE(longName, WindowEndpointName(std::string(254, '/')));
}

TEST_F(LocalMessagesTest, CopyDataReachesAPartnerAndReturnsItsResult)
{
    // The partner answers every frame with the same result frame carrying 7, which SendCopyData
    // must hand back as its value.
    PeerServer partner(Path("w-D44Com"), [](const std::string&) { return PeerFrame(0x81, LE32(7)); });
    ASSERT_TRUE(partner.Ok());
    LocalMessages layer(Folder(), 2000);
    CopyDataBlock block;
    block.SetText("abc");
    block.Code = 1;
    EXPECT_TRUE(layer.WindowExists("D44Com"));
    EXPECT_EQ(layer.SendCopyData("D44Com", "Kestova Main", 4323, block), 7);
    const auto frames = partner.Frames();
    // WindowExists connected without a frame; the send is the one frame.
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], PeerCopyData(4323, "Kestova Main", PeerBlock("abc", 1)));

    // The sender's title has one length byte: a longer one is cut to 255.
    EXPECT_EQ(layer.SendCopyData("D44Com", std::string(300, 'T'), 4323, block), 7);
    ASSERT_EQ(partner.Frames().size(), 2u);
    EXPECT_EQ(partner.Frames()[1], PeerCopyData(4323, std::string(255, 'T'), PeerBlock("abc", 1)));
}

TEST_F(LocalMessagesTest, APartnersRefusalIsNoSuccess)
{
    // A one-byte answer holding zero refuses, so Raise reports failure even though the partner was
    // reached.
    PeerServer window(Path("w-D44Com"), [](const std::string&) { return PeerFrame(0x82, std::string(1, '\0')); });
    ASSERT_TRUE(window.Ok());
    EXPECT_FALSE(LocalMessages(Folder(), 2000).Raise("D44Com"));

    // The conversation is taken, its poke refused; a request answered by a
    // refusal or by data shorter than its own item name gets nothing.
    PeerServer service(Path("d-PLAVEX"), [](const std::string& frame) {
        // frame[4] is the type byte after the four-byte length, and substr(5) is the body.
        if (frame[4] == 0x05 && frame.substr(5) == "Short")
            return PeerFrame(0x83, "\x05" "ab");
        // Only frames of type 0x02 get a one-byte answer of 1; everything else gets 0, which is
        // why Connect succeeds while Poke and the Item request fail.
        return PeerFrame(0x82, std::string(1, frame[4] == 0x02 ? '\1' : '\0'));
    });
    ASSERT_TRUE(service.Ok());
    DdeConversation conversation(Folder(), 2000);
    ASSERT_TRUE(conversation.Connect("Plavex", "System"));
    EXPECT_FALSE(conversation.Poke("Item", "data"));
    EXPECT_EQ(conversation.Request("Item"), std::nullopt);
    ASSERT_TRUE(conversation.Connect("Plavex", "System"));
    EXPECT_EQ(conversation.Request("Short"), std::nullopt);
}

TEST_F(LocalMessagesTest, AbsentStaleAndHungPartnersCostAtMostTheTimeOut)
{
    // A time-out of 300 ms, small enough that every failing call below must come back quickly.
    LocalMessages layer(Folder(), 300);
    CopyDataBlock block;
    EXPECT_FALSE(layer.WindowExists("D44Com"));
    // SendCopyData returns an optional, so EXPECT_FALSE checks that no result came back.
    EXPECT_FALSE(layer.SendCopyData("D44Com", "", 4323, block));

    ASSERT_TRUE(LeaveStaleSocket("w-Vo%20Lyn"));
    // The socket file exists but nothing accepts on it, so WindowExists must report false instead
    // of trusting the file.
    EXPECT_FALSE(layer.WindowExists("Vo Lyn"));

    // The handler never answers; the send must give up after its 300 ms, well within the two
    // seconds allowed.
    PeerServer hung(Path("w-RAS%20Dial"), [](const std::string&) { return std::nullopt; });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(layer.SendCopyData("RAS Dial", "", 4322, block));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// A partner that hangs without accepting until its backlog is full: the
// connect itself must not wait longer than the time-out.
TEST_F(LocalMessagesTest, PartnerWithAFullBacklogCostsAtMostTheTimeOut)
{
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, Path("w-D44Com").c_str(), sizeof(a.sun_path) - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    // With a backlog of 0, the one connection queued below fills it, so any further connect would
    // wait for room.
    ASSERT_EQ(::listen(listener, 0), 0);
    const int queued = PeerConnect(Path("w-D44Com"));  // fills the backlog
    ASSERT_GE(queued, 0);

    LocalMessages layer(Folder(), 300);
    auto send = std::async(std::launch::async, [&] {
        CopyDataBlock block;
        // Both the send and Raise must fail on the full backlog, the second one also within its
        // own time-out.
        return std::make_pair(layer.SendCopyData("D44Com", "", 4323, block).has_value(), layer.Raise("D44Com"));
    });
    // Five seconds is far beyond the 300 ms time-out; a send still running after that is a
    // failure.
    const bool returned = send.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    ::close(listener);  // lets a send that still waits go
    EXPECT_TRUE(returned);
    EXPECT_EQ(send.get(), std::make_pair(false, false));
    ::close(queued);
}

// A partner whose full backlog frees up late in the time-out and which then
// never answers: the wait for the connection and the wait for the answer
// share one time-out.
TEST_F(LocalMessagesTest, SlowConnectAndNoAnswerShareOneTimeOut)
{
    constexpr int timeoutMs = 1000;
    const struct {
        const char* what;
        std::string name;
        std::function<bool()> send;
    } cases[] = {
        {"copy-data", WindowEndpointName("D44Com"),
         [this] {
             // The layer is made inside the lambda, so each case starts on the async thread with a
             // fresh time-out.
             LocalMessages layer(Folder(), timeoutMs);
             return layer.SendCopyData("D44Com", "", 4323, CopyDataBlock{}).has_value();
         }},
        {"DDE initiate", DdeEndpointName("REQ"),
         [this] {
             DdeConversation client(Folder(), timeoutMs);
             return client.Connect("REQ", "TOP");
         }},
    };
    for (const auto& c : cases) {
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, Path(c.name).c_str(), sizeof(a.sun_path) - 1);
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
        ASSERT_EQ(::listen(listener, 0), 0);
        const int queued = PeerConnect(Path(c.name));  // fills the backlog
        ASSERT_GE(queued, 0);
        const auto start = std::chrono::steady_clock::now();
        auto send = std::async(std::launch::async, c.send);
        // Room for the sender's connection late in its time-out; it is never
        // answered.
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs * 8 / 10));
        // Accepting the queued connection frees room in the backlog, which lets the sender's
        // waiting connect through.
        const int first = ::accept(listener, nullptr, nullptr);
        EXPECT_FALSE(send.get()) << c.what;
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::milliseconds(timeoutMs * 3 / 2)) << c.what;
        ::close(first);
        ::close(queued);
        ::close(listener);
        ::unlink(Path(c.name).c_str());
    }
}

TEST_F(LocalMessagesTest, EndpointServesCopyDataAndRefusesBadFrames)
{
    std::vector<CopyDataMessage> got;
    EndpointHandlers handlers;
    handlers.CopyData = [&](const CopyDataMessage& m) {
        got.push_back(m);
        // The handler's return value is what the endpoint sends back, checked below as LE32(0).
        return 0;
    };
    LocalEndpoint endpoint(handlers);
    // A stale socket of a crashed viewer is taken over.
    ASSERT_TRUE(LeaveStaleSocket("w-Kestova%20Main"));
    std::string error;
    ASSERT_TRUE(endpoint.Listen(Folder(), WindowEndpointName("Kestova Main"), &error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat(Path("w-Kestova%20Main").c_str(), &st), 0);
    // No permission bits for group or others: only this user can reach the socket.
    EXPECT_EQ(st.st_mode & 0077, 0u);

    // A second program cannot take a live endpoint.
    LocalEndpoint second({});
    // The first endpoint still accepts connections, so the second Listen must fail instead of
    // replacing its file.
    EXPECT_FALSE(second.Listen(Folder(), WindowEndpointName("Kestova Main"), &error));

    const std::string path = Path("w-Kestova%20Main");
    // Connects, writes the raw bytes and reads one frame; an empty result means the endpoint
    // closed without answering.
    const auto exchange = [&](const std::string& bytes) {
        return Beside([&] {
            const int fd = PeerConnect(path);
            PeerWrite(fd, bytes);
            auto reply = PeerReadFrame(fd);
            ::close(fd);
            return reply;
        });
    };
    EXPECT_EQ(exchange(PeerCopyData(4321, "Vo Lyn", PeerBlock("hold", 200))), PeerFrame(0x81, LE32(0)));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Sender, "Vo Lyn");
    EXPECT_EQ(got[0].Kind, 4321u);
    EXPECT_EQ(got[0].Block.Code, 200u);
    EXPECT_EQ(got[0].Block.TextString(), "hold");

    const struct {
        const char* what;
        std::string bytes;
    } refused[] = {
        {"block of 259 bytes", PeerFrame(0x01, LE32(4321) + '\0' + LE32(259) + std::string(259, 'x'))},
        {"block of 261 bytes", PeerFrame(0x01, LE32(4321) + '\0' + LE32(261) + std::string(261, 'x'))},
        {"length field lies", PeerFrame(0x01, LE32(4321) + '\0' + LE32(260) + std::string(100, 'x'))},
        {"frame too long", LE32(MaxFrameBody + 1) + std::string(16, '\1')},
        {"empty frame", LE32(0)},
        {"unknown type", PeerFrame(0x42, "x")},
        {"DDE without a conversation", PeerFrame(0x03, "COPY")},
    };
    for (const auto& r : refused)
        EXPECT_FALSE(exchange(r.bytes)) << r.what;
    EXPECT_EQ(got.size(), 1u);
    // Each refused frame counts once, and none of them reached the handler.
    EXPECT_EQ(endpoint.Refused(), static_cast<int>(std::size(refused)));
}

TEST_F(LocalMessagesTest, DdeConversationOverTheEndpoint)
{
    std::string itemData = "first";
    std::vector<std::string> executed;
    LocalEndpoint* ep = nullptr;
    EndpointHandlers handlers;
    // Only this topic may start a conversation.
    handlers.Initiate = [](const std::string& topic) { return topic == "KestovaTopic"; };
    handlers.Execute = [&](const std::string&, const std::string& command) {
        executed.push_back(command);
        return command != "FAIL";
    };
    handlers.Poke = [&](const std::string& topic, const std::string& item, const std::string& data) {
        itemData = data;
        // Passing the poke on to ItemChanged is what makes advise links see the new data.
        ep->ItemChanged(topic, item, data);
        return true;
    };
    handlers.Request = [&](const std::string&, const std::string& item) -> std::optional<std::string> {
        if (item != "KestovaItem")
            return std::nullopt;
        return itemData;
    };
    LocalEndpoint endpoint(handlers);
    // Set after construction; the Poke lambda captured ep by reference, so it sees this address.
    ep = &endpoint;
    ASSERT_TRUE(endpoint.Listen(Folder(), DdeEndpointName("Kestova")));

    // The layer's own client, as the viewer uses it for acknowledgements.
    DdeConversation client(Folder(), 2000);
    EXPECT_FALSE(Beside([&] { return client.Connect("Kestova", "OtherTopic"); }));
    // No socket exists for the service name "Elsewhere", so the connect fails.
    EXPECT_FALSE(Beside([&] { return client.Connect("Elsewhere", "KestovaTopic"); }));
    // Lower case still reaches the "Kestova" endpoint, since DDE names ignore case.
    EXPECT_TRUE(Beside([&] { return client.Connect("kestova", "KestovaTopic"); }));
    EXPECT_TRUE(Beside([&] { return client.Execute("IDENTITY A B C\r\n"); }));
    EXPECT_FALSE(Beside([&] { return client.Execute("FAIL"); }));
    // The failing command reached the handler too; its false result is what made Execute fail.
    EXPECT_EQ(executed, (std::vector<std::string>{"IDENTITY A B C\r\n", "FAIL"}));

    // A raw advise link sees every poke.
    const std::string path = Path(DdeEndpointName("Kestova"));
    const auto frames = Beside([&] {
        std::vector<std::string> seen;
        const int fd = PeerConnect(path);
        PeerWrite(fd, PeerFrame(0x02, "KestovaTopic"));
        seen.push_back(PeerReadFrame(fd).value_or("none"));
        PeerWrite(fd, PeerFrame(0x06, "KestovaItem"));
        seen.push_back(PeerReadFrame(fd).value_or("none"));
        {
            DdeConversation poker(Folder(), 2000);
            poker.Connect("Kestova", "KestovaTopic");
            poker.Poke("KestovaItem", "second");
        }
        seen.push_back(PeerReadFrame(fd).value_or("none"));
        PeerWrite(fd, PeerFrame(0x05, "NoSuchItem"));
        seen.push_back(PeerReadFrame(fd).value_or("none"));
        ::close(fd);
        return seen;
    });
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0], PeerFrame(0x82, std::string(1, '\1')));
    // 0x0B is 11, the length of "KestovaItem", which comes before the current data "first".
    EXPECT_EQ(frames[1], PeerFrame(0x83, "\x0BKestovaItemfirst"));
    // The poke from a separate conversation reaches this link with the new data.
    EXPECT_EQ(frames[2], PeerFrame(0x83, "\x0BKestovaItemsecond"));
    // An unknown item is refused with a zero byte.
    EXPECT_EQ(frames[3], PeerFrame(0x82, std::string(1, '\0')));
    // A later request through the client also sees the poked value.
    EXPECT_EQ(Beside([&] { return client.Request("KestovaItem"); }), "second");
}

// A requester that advises the same item again (in any case) keeps one link:
// each change reaches it once, however often it asked.
TEST_F(LocalMessagesTest, AdvisingAnItemAgainKeepsOneLink)
{
    std::string itemData = "first";
    EndpointHandlers handlers;
    handlers.Initiate = [](const std::string&) { return true; };
    handlers.Request = [&](const std::string&, const std::string& item) -> std::optional<std::string> {
        if (item != "KestovaItem" && item != "KESTOVAITEM")
            return std::nullopt;
        return itemData;
    };
    LocalEndpoint endpoint(handlers);
    ASSERT_TRUE(endpoint.Listen(Folder(), DdeEndpointName("Kestova")));
    const std::string path = Path(DdeEndpointName("Kestova"));

    const int fd = Beside([&] {
        const int c = PeerConnect(path);
        PeerWrite(c, PeerFrame(0x02, "KestovaTopic"));
        PeerReadFrame(c);
        // Three advise frames for the same item, the last in upper case; each is answered before
        // the next is sent.
        for (const char* item : {"KestovaItem", "KestovaItem", "KESTOVAITEM"}) {
            PeerWrite(c, PeerFrame(0x06, item));
            PeerReadFrame(c);
        }
        return c;
    });
    ASSERT_GE(fd, 0);
    itemData = "second";
    // A change under another topic must not reach a link made under KestovaTopic.
    endpoint.ItemChanged("OtherTopic", "KestovaItem", "not advised under this topic");
    endpoint.ItemChanged("KestovaTopic", "KestovaItem", itemData);
    // The request for an unknown item is answered after every advise frame.
    const auto frames = Beside([&] {
        std::vector<std::string> seen;
        seen.push_back(PeerReadFrame(fd).value_or("none"));
        PeerWrite(fd, PeerFrame(0x05, "NoSuchItem"));
        seen.push_back(PeerReadFrame(fd).value_or("none"));
        return seen;
    });
    ::close(fd);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], PeerFrame(0x83, "\x0BKestovaItemsecond"));
    EXPECT_EQ(frames[1], PeerFrame(0x82, std::string(1, '\0')));
}

namespace {

// What the peer still gets on fd, and whether the endpoint then closed it
// (false: a second went by without a byte).
std::pair<std::size_t, bool> DrainToEnd(int fd)
{
    std::size_t got = 0;
    char buf[65536];
    while (true) {
        pollfd p{fd, POLLIN, 0};
        // No byte for a second: reports what arrived and that the connection was not closed.
        if (::poll(&p, 1, 1000) <= 0)
            return {got, false};
        const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
        // recv returning 0 means the endpoint closed; an error is treated as the end too.
        if (n <= 0)
            return {got, true};
        got += static_cast<std::size_t>(n);
    }
}

} // namespace

// A requester that advised the item and stopped reading is dropped once its
// unread data piles up, rather than held in memory without end.
TEST_F(LocalMessagesTest, AdviseLinkThatStopsReadingIsDropped)
{
    EndpointHandlers handlers;
    handlers.Initiate = [](const std::string&) { return true; };
    handlers.Request = [](const std::string&, const std::string&) -> std::optional<std::string> { return "x"; };
    LocalEndpoint endpoint(handlers);
    ASSERT_TRUE(endpoint.Listen(Folder(), DdeEndpointName("Kestova")));
    const std::string path = Path(DdeEndpointName("Kestova"));
    const int fd = Beside([&] {
        const int c = PeerConnect(path);
        PeerWrite(c, PeerFrame(0x02, "KestovaTopic"));
        PeerReadFrame(c);
        PeerWrite(c, PeerFrame(0x06, "KestovaItem"));
        PeerReadFrame(c);
        return c;
    });
    ASSERT_GE(fd, 0);
    const std::string data(60000, 'd');
    // 100 changes of 60000 bytes each come to 6,000,000 bytes queued for a reader that never
    // reads.
    constexpr int changes = 100;  // 6 MB
    for (int i = 0; i < changes; ++i)
        endpoint.ItemChanged("KestovaTopic", "KestovaItem", data);
    // What was written before the drop still arrives, then the end.
    const auto [bytes, ended] = Beside([&] { return DrainToEnd(fd); });
    ::close(fd);
    EXPECT_TRUE(ended);
    // Fewer bytes than were offered arrive, so the endpoint stopped queueing and dropped the link.
    EXPECT_LT(bytes, changes * data.size());
    // The drop counts as one refusal.
    EXPECT_EQ(endpoint.Refused(), 1);
}

// A requester that keeps asking and never reads its answers: each small
// request costs a large answer, so they must not pile up in memory either.
TEST_F(LocalMessagesTest, RequesterThatNeverReadsItsAnswersIsDropped)
{
    EndpointHandlers handlers;
    handlers.Initiate = [](const std::string&) { return true; };
    const std::string data(60000, 'd');
    handlers.Request = [&](const std::string&, const std::string&) -> std::optional<std::string> { return data; };
    LocalEndpoint endpoint(handlers);
    ASSERT_TRUE(endpoint.Listen(Folder(), DdeEndpointName("Kestova")));
    const std::string path = Path(DdeEndpointName("Kestova"));
    // 200 answers of 60000 bytes each come to 12,000,000 bytes.
    constexpr int requests = 200;  // 12 MB of answers
    const int fd = Beside([&] {
        const int c = PeerConnect(path);
        PeerWrite(c, PeerFrame(0x02, "KestovaTopic"));
        PeerReadFrame(c);
        std::string burst;
        for (int i = 0; i < requests; ++i)
            burst += PeerFrame(0x05, "KestovaItem");
        // All requests go in one write, and no answer is read.
        PeerWrite(c, burst);
        return c;
    });
    ASSERT_GE(fd, 0);
    // Waits up to a second for the endpoint to drop the requester before draining what was sent.
    SpinUntil([&] { return endpoint.Refused() > 0; }, {}, 1000);
    const auto [bytes, ended] = Beside([&] { return DrainToEnd(fd); });
    ::close(fd);
    EXPECT_TRUE(ended);
    EXPECT_LT(bytes, requests * data.size());
    EXPECT_EQ(endpoint.Refused(), 1);
}

// The endpoints' folder must be ours alone. One the environment leads to
// that is not (here a link into a folder anyone may write) is not used: a
// partner someone else placed there would be sent what the viewer sends.
TEST_F(LocalMessagesTest, AFolderThatIsNotOursAloneIsNeverUsed)
{
    const std::string shared = Path("shared");
    // The shared folder has mode 0777; both places the environment points to lead into it through
    // links.
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(Path("rt").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(shared.c_str(), Path("rt/Kestova").c_str()), 0);
    ASSERT_EQ(::mkdir(Path("cfg").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(Path("cfg/Kestova").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(shared.c_str(), Path("cfg/Kestova/run").c_str()), 0);
    const auto setEnv = [](const char* name, const std::string& value) {
        const bool had = qEnvironmentVariableIsSet(name);
        const QByteArray old = qgetenv(name);
        qputenv(name, QByteArray::fromStdString(value));
        // A shared_ptr holding null still runs its deleter, which restores or unsets the variable
        // when the last copy is gone.
        return std::shared_ptr<void>(nullptr, [=](void*) { had ? qputenv(name, old) : qunsetenv(name); });
    };
    const auto runtime = setEnv("XDG_RUNTIME_DIR", Path("rt"));
    // runtime and config live to the end of the test, so the variables stay set for every call
    // below.
    const auto config = setEnv("XDG_CONFIG_HOME", Path("cfg"));

    PeerServer planted(shared + "/w-D44Com", [](const std::string&) { return PeerFrame(0x81, LE32(7)); });
    ASSERT_TRUE(planted.Ok());
    const std::string folder = LocalMessageFolder();
    CopyDataBlock block;
    block.SetText("user|password|DISPLAY-MSC-DATA;");
    // Nothing may go to the planted partner, even though its socket has the expected name.
    EXPECT_EQ(LocalMessages(folder, 500).SendCopyData("D44Com", "Kestova Main", 4323, block), std::nullopt);
    EXPECT_TRUE(planted.Frames().empty());
    LocalEndpoint endpoint({});
    std::string error;
    EXPECT_FALSE(endpoint.Listen(folder, WindowEndpointName("Kestova Main"), &error));
    EXPECT_FALSE(error.empty());
    // Listen failed without leaving a socket file in the shared folder.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(shared + "/" + WindowEndpointName("Kestova Main"))));
}

TEST_F(LocalMessagesTest, OurFolderOpenToOthersIsClosedAndAnotherUsersIsPassedBy)
{
    ASSERT_EQ(::mkdir(Path("rt").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(Path("rt/Kestova").c_str(), 0755), 0);
    // mkdir's mode is reduced by the umask; chmod makes the mode 0755 whatever the umask.
    ASSERT_EQ(::chmod(Path("rt/Kestova").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(Path("cfg").c_str(), 0700), 0);
    const auto setEnv = [](const char* name, const std::string& value) {
        const bool had = qEnvironmentVariableIsSet(name);
        const QByteArray old = qgetenv(name);
        qputenv(name, QByteArray::fromStdString(value));
        return std::shared_ptr<void>(nullptr, [=](void*) { had ? qputenv(name, old) : qunsetenv(name); });
    };
    const auto runtime = setEnv("XDG_RUNTIME_DIR", Path("rt"));
    const auto config = setEnv("XDG_CONFIG_HOME", Path("cfg"));

    EXPECT_EQ(LocalMessageFolder(), Path("rt/Kestova/"));
    struct stat st {};
    ASSERT_EQ(::stat(Path("rt/Kestova").c_str(), &st), 0);
    // LocalMessageFolder narrowed the folder it chose to 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Only root can hand the folder to another user; without root the test ends after the part
    // already checked.
    if (::getuid() != 0)
        return;
    ASSERT_EQ(::chown(Path("rt/Kestova").c_str(), 65534, 65534), 0);
    // A runtime folder owned by someone else is passed by, and the one under the config folder is
    // used.
    EXPECT_EQ(LocalMessageFolder(), Path("cfg/Kestova/run/"));
}

TEST_F(LocalMessagesTest, PeerOfAnotherUserIsRefused)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    int handled = 0;
    EndpointHandlers handlers;
    handlers.CopyData = [&](const CopyDataMessage&) { return ++handled; };
    LocalEndpoint endpoint(handlers);
    ASSERT_TRUE(endpoint.Listen(Folder(), WindowEndpointName("Kestova Main")));
    const std::string path = Path(WindowEndpointName("Kestova Main"));
    // Let the other user reach the socket, so the peer check is what refuses.
    ::chmod(Folder().c_str(), 0755);
    ::chmod(path.c_str(), 0777);
    const int status = Beside([&] {
        const pid_t child = ::fork();
        if (child == 0) {
            // The group is changed first, because after setuid the process no longer has the right
            // to change it; exit codes 3 and 4 mark setup failures.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            const int fd = PeerConnect(path);
            if (fd < 0)
                ::_exit(4);
            PeerWrite(fd, PeerCopyData(4321, "", PeerBlock("x", 200)));
            ::_exit(PeerReadFrame(fd) ? 1 : 0);
        }
        int st = 0;
        ::waitpid(child, &st, 0);
        return st;
    });
    ASSERT_TRUE(WIFEXITED(status));
    // The child ran to its end and got no reply.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(handled, 0);
    // The other user's connection counts as the one refusal, and its frame never reached the
    // handler.
    EXPECT_EQ(endpoint.Refused(), 1);
}

} // namespace
} // namespace kestova
