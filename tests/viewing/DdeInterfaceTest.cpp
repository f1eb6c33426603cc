/*
 * Checks the DDE side of the viewer. MacroWords splits macro text into words;
 * KestovaTopicExecuteMacro then handles IDENTITY, which stores a reply target and text, and COPY,
 * which is checked and handed to a copy queue as a DdeCopyRequest. When that copy ends, aborts or
 * finishes at once, an acknowledgement goes back to the requester's own service. FakeCopyQueue
 * records each request and returns a chosen start outcome. Requesters are PeerServer instances
 * listening under the temporary folder. Several tests build their own DdeInterface with a posting
 * function that collects deferred work, so they decide when a deferred acknowledgement runs.
 */
#include "viewing/DdeInterface.h"

#include "core/Tables.h"
#include "platform/LocalMessages.h"
#include "tests/EventSpin.h"
#include "tests/MessagePeer.h"
#include "viewing/ViewState.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <future>

namespace kestova {
namespace {

using namespace test;

TEST(MacroWordsTest, FirstLineSplitAtRunsOfBlanksAndCommas)
{
    // Only the first line counts. Each run of blanks and commas is one separator, so ",," and ", "
    // yield no empty word, and true upper-cases the words.
    const auto w = MacroWords("copy  /tmp/Out.txt,,20261201 000000, 20261231\r\nIDENTITY X", true);
    EXPECT_EQ(w[0], "COPY");
    EXPECT_EQ(w[1], "/TMP/OUT.TXT");
    EXPECT_EQ(w[2], "20261201");
    EXPECT_EQ(w[3], "000000");
    EXPECT_EQ(w[4], "20261231");
    // A slot past the words given reads as empty, so callers can index a fixed range without
    // checking the count.
    EXPECT_EQ(w[5], "");
    EXPECT_EQ(MacroWords("copy /tmp/Out.txt", false)[1], "/tmp/Out.txt");
    EXPECT_EQ(MacroWords("A B C D E F G H I J K L", true)[9], "J");
}

// The copy queue as the DDE request sees it.
class FakeCopyQueue final : public DdeCopyQueue {
public:
    // Active stands for a copy already running; Outcome is what each start reports; During runs
    // inside a start, while the interface is mid-request.
    bool Active = false;
    DdeCopyStart Outcome = DdeCopyStart::Started;
    std::vector<DdeCopyRequest> Requests;
    std::function<void()> During;
    bool CopyActive() const override { return Active; }
    // The completion callback is dropped; tests call CopyEnded or CopyAborted themselves instead.
    DdeCopyStart StartCopyToFileFromDDE(const DdeCopyRequest& request, std::function<void(bool)>) override
    {
        Requests.push_back(request);
        if (During)
            During();
        return Outcome;
    }
};

class DdeInterfaceTest : public ::testing::Test {
protected:
    DdeInterfaceTest()
    {
        // Filter 5 gets a recognisable mask so that the COPY test can check it is copied into the
        // view state.
        tables_.FilterTable[5].Mask = std::string(20, '1') + std::string(20, '0');
    }
    std::string Folder() const { return dir_.path().toStdString() + "/"; }
    // A requester's DDE service that accepts topic TOP and records every
    // frame.
    std::unique_ptr<PeerServer> Requester(const std::string& service)
    {
        // The socket path is the folder plus "d-" and the service name, where the interface looks
        // for a requester. Every frame gets the same fixed reply, the one later tests call ok.
        return std::make_unique<PeerServer>(Folder() + "d-" + service, [](const std::string&) {
            return PeerFrame(0x82, std::string(1, '\1'));
        });
    }

    QTemporaryDir dir_;
    FakeCopyQueue copy_;
    ViewState view_;
    ClassificationTables tables_;
    int searchHidden_ = 0;
    std::vector<std::string> itemChanges_;
    // The first callback always answers false; the second counts search hides; the third records
    // each poked item text.
    DdeInterface dde_{{Folder(), copy_, view_, tables_, [] { return false; }, [this] { ++searchHidden_; },
                       [this](const std::string& d) { itemChanges_.push_back(d); }, 1000}};
};

TEST_F(DdeInterfaceTest, IdentityStoresTheTargetAndTheText)
{
    // IDENTITY's next three words become the reply service, topic and item, upper-cased, and the
    // rest become the acknowledgement text.
    EXPECT_TRUE(dde_.KestovaTopicExecuteMacro("identity srv top itm done"));
    EXPECT_EQ(dde_.DdeReplyService(), "SRV");
    EXPECT_EQ(dde_.DdeReplyTopic(), "TOP");
    EXPECT_EQ(dde_.DdeReplyItem(), "ITM");
    EXPECT_EQ(dde_.XEdit(), std::vector<std::string>{"DONE"});
    EXPECT_TRUE(dde_.KestovaTopicExecuteMacro("IDENTITY SRV,TOP,ITM,A,B,C"));
    // Extra words are rejoined with a blank after the first and commas after that: A, B, C gives
    // "A B,C".
    EXPECT_EQ(dde_.XEdit(), std::vector<std::string>{"A B,C"});
    EXPECT_TRUE(dde_.KestovaTopicExecuteMacro("IDENTITY SRV TOP ITM A B C D E F"));
    EXPECT_EQ(dde_.XEdit(), std::vector<std::string>{"A B,C,D,E,F"});
}

// Each case gives the ninth and tenth words, the compressed flag and the line width.
TEST_F(DdeInterfaceTest, CopyWordsBecomeTheCopyRequest)
{
    const struct {
        std::string words;  // W9 and W10
        bool compressed;
        int16_t chars;
        bool cut;
    } cases[] = {
        {"FALSE 80", false, 80, true},
        {"FALSE 20", false, 80, true},
        {"FALSE 120", false, 120, true},
        {"FALSE", false, 80, false},
        {"true 100", true, 100, true},
    };
    for (const auto& c : cases) {
        copy_.Requests.clear();
        // Word order is target, from-date, from-time, to-date, to-time, filter, exchange. The
        // target keeps its case even though words are upper-cased elsewhere.
        ASSERT_TRUE(dde_.KestovaTopicExecuteMacro("COPY /tmp/Month.TXT 20261201 000000 20261231 2459 0 0 " + c.words));
        ASSERT_EQ(copy_.Requests.size(), 1u) << c.words;
        const DdeCopyRequest& r = copy_.Requests[0];
        EXPECT_EQ(r.CopyTarget, "/tmp/Month.TXT");
        EXPECT_EQ(r.CopyFromDate, "20261201");
        EXPECT_EQ(r.CopyFromTime, "000000");
        EXPECT_EQ(r.CopyToDate, "20261231");
        EXPECT_EQ(r.CopyToTime, "2459");  // not filled with nines
        EXPECT_EQ(r.CopyCompressed, c.compressed) << c.words;
        EXPECT_EQ(r.CharsPerLine, c.chars) << c.words;
        EXPECT_EQ(r.CutLongLines, c.cut) << c.words;
    }
    // A nine-digit date is cut to eight and a seven-digit time to six. Filter 5 and exchange 7 go
    // into the view state, along with filter 5's mask.
    ASSERT_TRUE(dde_.KestovaTopicExecuteMacro("COPY /tmp/x 202612011 0000001 20261231 235959 5 7"));
    EXPECT_EQ(copy_.Requests.back().CopyFromDate, "20261201");
    EXPECT_EQ(copy_.Requests.back().CopyFromTime, "000000");
    EXPECT_EQ(view_.CurrentFilter, 5);
    EXPECT_EQ(view_.CurrentFilterMask, tables_.FilterTable[5].Mask);
    EXPECT_EQ(view_.CurrentExchange, 7);
}

// The words may come upper-cased (an acknowledgement carried out here): the
// target's existing folders and file are found whatever their case.
TEST_F(DdeInterfaceTest, CopyTargetIsFoundWhateverItsCase)
{
    ASSERT_TRUE(QDir().mkpath(dir_.filePath("Sub")));
    QFile old(dir_.filePath("Sub/Old.Txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    const auto upper = [](const std::string& s) { return QString::fromStdString(s).toUpper().toStdString(); };
    const struct {
        std::string given, target;
    } cases[] = {
        {upper(Folder()) + "SUB/NEW.TXT", Folder() + "Sub/NEW.TXT"},
        {upper(Folder()) + "SUB/OLD.TXT", Folder() + "Sub/Old.Txt"},
        {Folder() + "Sub/Old.Txt", Folder() + "Sub/Old.Txt"},
        {upper(Folder()) + "NONE/X.TXT", upper(Folder()) + "NONE/X.TXT"},
        {"Relative.txt", "Relative.txt"},
    };
    for (const auto& c : cases) {
        copy_.Requests.clear();
        ASSERT_TRUE(dde_.KestovaTopicExecuteMacro("COPY " + c.given + " 20261201 000000 20261201 235959 0 0"));
        ASSERT_EQ(copy_.Requests.size(), 1u) << c.given;
        EXPECT_EQ(copy_.Requests[0].CopyTarget, c.target) << c.given;
    }
}

TEST_F(DdeInterfaceTest, CopyStopsASearchIsBusyWhileItStartsAndWaitsForARunningCopy)
{
    view_.SearchFlag = view_.SearchMode = true;
    bool busyDuring = false;
    // DdeBusy is read inside the start, to show it is raised while the request is handed over and
    // lowered afterwards.
    copy_.During = [&] { busyDuring = dde_.DdeBusy(); };
    ASSERT_TRUE(dde_.KestovaTopicExecuteMacro("COPY /tmp/x 20261201 000000 20261201 235959 0 0"));
    EXPECT_TRUE(busyDuring);
    EXPECT_FALSE(dde_.DdeBusy());
    // Starting a COPY ends any search: both flags are cleared and the hide callback runs once.
    EXPECT_FALSE(view_.SearchFlag);
    EXPECT_FALSE(view_.SearchMode);
    EXPECT_EQ(searchHidden_, 1);

    copy_.Active = true;
    // While a copy runs, COPY still reports success but starts nothing, so the queue records no
    // new request.
    EXPECT_TRUE(dde_.KestovaTopicExecuteMacro("COPY /tmp/y 20261201 000000 20261201 235959 0 0"));
    EXPECT_EQ(copy_.Requests.size(), 1u);
}

TEST_F(DdeInterfaceTest, FilterExchangeDaysOrTargetOutsideTheirLimitsFailBeforeAnythingChanges)
{
    view_.CurrentFilter = 3;
    view_.CurrentExchange = 4;
    view_.SearchFlag = true;
    // The filter ranges 0–61 and the exchange 0–64; values outside these, such as -1, 62, 65 or
    // 99999, fail the whole macro.
    for (const char* words : {"-1 0", "62 0", "0 65", "0 -1", "99999 0"}) {
        EXPECT_FALSE(dde_.KestovaTopicExecuteMacro(std::string("COPY /tmp/x 20261201 000000 20261201 235959 ") + words))
            << words;
    }
    // A day that is no date finds nothing: the file would be emptied and the
    // copy told done.
    for (const char* period : {"2026-12-01 000000 20261231 235959", "20261201 000000 1231 235959", "", "X"}) {
        EXPECT_FALSE(dde_.KestovaTopicExecuteMacro(std::string("COPY /tmp/x ") + period + " 0 0")) << period;
    }
    // Cut short, the name would be another file, overwritten unasked.
    const std::string dir = "/tmp/" + std::string(250, 'd') + "/";
    // This name is 265 characters and is refused, while the 255-character name below is accepted.
    EXPECT_FALSE(dde_.KestovaTopicExecuteMacro("COPY " + dir + "Month.TXT 20261201 000000 20261201 235959 0 0"));
    EXPECT_TRUE(copy_.Requests.empty());
    // A refused COPY leaves the filter, exchange, search flag and pending-request flag as they
    // were.
    EXPECT_EQ(view_.CurrentFilter, 3);
    EXPECT_EQ(view_.CurrentExchange, 4);
    EXPECT_TRUE(view_.SearchFlag);
    EXPECT_FALSE(dde_.DdeCopyRequested());
    // 61 and 64 are the highest filter and exchange accepted.
    EXPECT_TRUE(dde_.KestovaTopicExecuteMacro("COPY /tmp/x 20261201 000000 20261201 235959 61 64"));
    const std::string longest = "/tmp/" + std::string(250, 'x');
    EXPECT_TRUE(dde_.KestovaTopicExecuteMacro("COPY " + longest + " 20261201 000000 20261201 235959 0 0"));
    ASSERT_EQ(copy_.Requests.size(), 2u);
    EXPECT_EQ(copy_.Requests.back().CopyTarget, longest);
}

TEST_F(DdeInterfaceTest, AcknowledgementIsExecutedOnTheRequestersTopic)
{
    auto requester = Requester("SRV");
    ASSERT_TRUE(requester->Ok());
    const std::string initiate = PeerFrame(0x02, "TOP");
    const struct {
        const char* what;
        DdeCopyStart start;
        bool abort;  // the copy queue aborts the running copy
        std::string text;
    } cases[] = {
        {"copy ends", DdeCopyStart::Started, false, "DONE\r\n"},
        {"copy aborted", DdeCopyStart::Started, true, "Kestova CopyAborted\r\n"},
        {"nothing found: answered at once", DdeCopyStart::NothingFound, false, "DONE\r\n"},
        {"target fails", DdeCopyStart::TargetFailed, false, "Kestova CopyAborted\r\n"},
    };
    std::size_t seen = 0;
    for (const auto& c : cases) {
        // Each pass names the target again, because every acknowledgement clears the reply
        // service.
        ASSERT_TRUE(dde_.KestovaTopicExecuteMacro("IDENTITY SRV TOP ITM DONE"));
        copy_.Outcome = c.start;
        ASSERT_TRUE(dde_.KestovaTopicExecuteMacro("COPY /tmp/x 20261201 000000 20261201 235959 0 0"));
        if (c.start == DdeCopyStart::Started) {
            EXPECT_TRUE(dde_.DdeCopyRequested()) << c.what;
            // A started copy stays pending until CopyEnded or CopyAborted; the other outcomes are
            // acknowledged without a pending copy.
            c.abort ? dde_.CopyAborted() : dde_.CopyEnded();
        }
        EXPECT_FALSE(dde_.DdeCopyRequested()) << c.what;
        EXPECT_EQ(dde_.DdeReplyService(), "") << c.what;
        std::vector<std::string> frames;
        // Frames arrive from another thread, so this polls for up to 1 s. seen accumulates because
        // the requester keeps every frame across cases.
        for (int i = 0; i < 200 && (frames = requester->Frames()).size() < seen + 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(frames.size(), seen + 2) << c.what;
        EXPECT_EQ(frames[seen], initiate) << c.what;
        // The acknowledgement is an initiate on the stored topic, then an execute whose text is
        // the IDENTITY text plus CRLF, or the abort text when the copy fails.
        EXPECT_EQ(frames[seen + 1], PeerFrame(0x03, c.text)) << c.what;
        seen += 2;
    }
    // A copy the operator started acknowledges nobody.
    dde_.CopyEnded();
    EXPECT_EQ(requester->Frames().size(), seen);
}

// A requester that serves its own service only once its COPY is answered (one
// thread, as the wire format allows): a copy that finds nothing or cannot
// make its file is acknowledged after that answer, not while it waits.
TEST_F(DdeInterfaceTest, CopyAnsweredAtOnceIsAcknowledgedAfterTheRequestersWait)
{
    LocalEndpoint endpoint({});
    DdeInterface dde({Folder(), copy_, view_, tables_, [] { return false; }, {}, {}, 1000,
                      [&endpoint](std::function<void()> f) { QTimer::singleShot(0, &endpoint, std::move(f)); }});
    EndpointHandlers h;
    h.Initiate = [&](const std::string& topic) { return dde.TopicAccepted(topic); };
    h.Execute = [&](const std::string&, const std::string& macro) { return dde.KestovaTopicExecuteMacro(macro); };
    LocalEndpoint server(h);
    ASSERT_TRUE(server.Listen(Folder(), DdeEndpointName("Kestova")));

    const std::string ok = PeerFrame(0x82, std::string(1, '\1'));
    for (const auto& [start, text] : {std::pair{DdeCopyStart::NothingFound, std::string("DONE\r\n")},
                                      std::pair{DdeCopyStart::TargetFailed, std::string("Kestova CopyAborted\r\n")}}) {
        copy_.Outcome = start;
        // The requester's service is a raw socket, bound at d-REQ after any socket left by the
        // last pass is unlinked.
        const int service = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, (Folder() + "d-REQ").c_str(), sizeof(a.sun_path) - 1);
        ::unlink(a.sun_path);
        ASSERT_EQ(::bind(service, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
        ASSERT_EQ(::listen(service, 4), 0);
        auto requester = std::async(std::launch::async, [&] {
            std::vector<std::string> seen;
            const int c = PeerConnect(Folder() + "d-KESTOVA");
            for (const std::string& f : {PeerFrame(0x02, "KestovaTopic"), PeerFrame(0x03, "IDENTITY REQ TOP ITM DONE"),
                                         PeerFrame(0x03, "COPY /tmp/x 20000101 000000 20000101 235959 0 0")}) {
                PeerWrite(c, f);
                seen.push_back(PeerReadFrame(c, 3000).value_or("none"));
            }
            ::close(c);
            // Only now does the requester serve its service.
            pollfd p{service, POLLIN, 0};
            // The service is accepted only after the three answers, so an acknowledgement sent
            // while the COPY was still unanswered would find nobody here.
            if (::poll(&p, 1, 3000) <= 0)
                return seen;
            const int ack = ::accept(service, nullptr, nullptr);
            for (int i = 0; i < 2; ++i) {
                seen.push_back(PeerReadFrame(ack, 3000).value_or("none"));
                PeerWrite(ack, ok);
            }
            ::close(ack);
            return seen;
        });
        // Polls instead of calling get, so that this thread keeps serving the endpoint and running
        // the posted acknowledgement.
        ASSERT_TRUE(SpinUntil([&] { return requester.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                              {}, 10000));
        const auto seen = requester.get();
        ::close(service);
        // Three ok replies to initiate, IDENTITY and COPY, then the acknowledgement's initiate and
        // execute.
        EXPECT_EQ(seen, (std::vector<std::string>{ok, ok, ok, PeerFrame(0x02, "TOP"), PeerFrame(0x03, text)})) << text;
        EXPECT_FALSE(dde.DdeCopyRequested()) << text;
        EXPECT_EQ(dde.DdeReplyService(), "") << text;
    }
}

// The acknowledgement is executed without waiting for its completion: a
// requester that takes long over it does not hold the viewer meanwhile, and
// its answer, when it comes, still finds the conversation open.
TEST_F(DdeInterfaceTest, AcknowledgementDoesNotWaitForTheRequestersMacro)
{
    std::promise<void> macroDone;
    std::shared_future<void> done = macroDone.get_future().share();
    std::atomic<bool> answered{false};
    const std::string ok = PeerFrame(0x82, std::string(1, '\1'));
    // The requester stalls on the acknowledgement frame until the promise is set, yet still
    // replies ok afterwards.
    PeerServer requester(Folder() + "d-SRV", [&](const std::string& frame) -> std::optional<std::string> {
        if (frame == PeerFrame(0x03, "DONE\r\n")) {
            done.wait();  // busy with the macro until the test lets it finish
            answered = true;
        }
        return ok;
    });
    ASSERT_TRUE(requester.Ok());
    DdeInterface dde({Folder(), copy_, view_, tables_, [] { return false; }, {}, {}, 30000});
    ASSERT_TRUE(dde.KestovaTopicExecuteMacro("IDENTITY SRV TOP ITM DONE"));
    ASSERT_TRUE(dde.KestovaTopicExecuteMacro("COPY /tmp/x 20261201 000000 20261201 235959 0 0"));
    QElapsedTimer took;
    took.start();
    dde.CopyEnded();
    // Even with the larger last argument of 30000 here, CopyEnded returns well inside 5 s while
    // the requester is stalled.
    EXPECT_LT(took.elapsed(), 5000);
    EXPECT_EQ(dde.DdeReplyService(), "");
    macroDone.set_value();
    ASSERT_TRUE(SpinUntil([&] { return answered.load(); }));
    // After release, both frames were seen and the execute got its answer on the same connection.
    EXPECT_EQ(requester.Frames(), (std::vector<std::string>{PeerFrame(0x02, "TOP"), PeerFrame(0x03, "DONE\r\n")}));
}

TEST_F(DdeInterfaceTest, TargetStaysWhenTheRequesterIsNotThere)
{
    ASSERT_TRUE(dde_.KestovaTopicExecuteMacro("IDENTITY GONE TOP ITM DONE"));
    ASSERT_TRUE(dde_.KestovaTopicExecuteMacro("COPY /tmp/x 20261201 000000 20261201 235959 0 0"));
    dde_.CopyEnded();
    // When nobody listens on the requester's service, the reply target stays in place while the
    // pending request is cleared.
    EXPECT_EQ(dde_.DdeReplyService(), "GONE");
    EXPECT_EQ(dde_.DdeReplyTopic(), "TOP");
    EXPECT_FALSE(dde_.DdeCopyRequested());
}

// Two requesters in one read: the first COPY finds nothing and is answered
// once the read is done, by then the second has named its own target and
// started its copy. Each is answered on its own target, the second only when
// its copy ends.
TEST_F(DdeInterfaceTest, CopyAnsweredAtOnceLeavesALaterRequestInTheSameReadPending)
{
    auto first = Requester("ONE");
    auto second = Requester("TWO");
    ASSERT_TRUE(first->Ok());
    ASSERT_TRUE(second->Ok());
    std::vector<std::function<void()>> later;
    DdeInterface dde({Folder(), copy_, view_, tables_, [] { return false; }, {}, {}, 1000,
                      [&later](std::function<void()> f) { later.push_back(std::move(f)); }});
    // The first request finds nothing and the second starts, chosen by how many requests were
    // recorded so far.
    copy_.During = [this] {
        copy_.Outcome = copy_.Requests.size() == 1 ? DdeCopyStart::NothingFound : DdeCopyStart::Started;
    };
    ASSERT_TRUE(dde.KestovaTopicExecuteMacro("IDENTITY ONE TOP ITM FIRST"));
    ASSERT_TRUE(dde.KestovaTopicExecuteMacro("COPY /tmp/x 20261201 000000 20261201 235959 0 0"));
    ASSERT_TRUE(dde.KestovaTopicExecuteMacro("IDENTITY TWO TOP ITM SECOND"));
    ASSERT_TRUE(dde.KestovaTopicExecuteMacro("COPY /tmp/y 20261201 000000 20261201 235959 0 0"));
    // Only the first COPY's immediate answer was posted; the second waits for its copy to end.
    ASSERT_EQ(later.size(), 1u);
    // Run after IDENTITY TWO has replaced the target, it still answers ONE with FIRST, so the
    // deferred answer kept its own target.
    later[0]();

    const std::vector<std::string> firstAck{PeerFrame(0x02, "TOP"), PeerFrame(0x03, "FIRST\r\n")};
    const std::vector<std::string> secondAck{PeerFrame(0x02, "TOP"), PeerFrame(0x03, "SECOND\r\n")};
    EXPECT_TRUE(SpinUntil([&] { return first->Frames() == firstAck; }));
    EXPECT_TRUE(dde.DdeCopyRequested());
    EXPECT_EQ(dde.DdeReplyService(), "TWO");
    EXPECT_EQ(dde.XEdit(), std::vector<std::string>{"SECOND"});
    EXPECT_TRUE(second->Frames().empty());

    dde.CopyEnded();
    EXPECT_TRUE(SpinUntil([&] { return second->Frames() == secondAck; }));
    EXPECT_EQ(first->Frames(), firstAck);
    EXPECT_EQ(dde.DdeReplyService(), "");
}

// The acknowledgement names this viewer's own service and is a COPY: it is
// carried out here once the event loop is back. A view walk busy then (it
// lets events in) must not lose it; it runs once the walk is done.
TEST_F(DdeInterfaceTest, OwnCopyAcknowledgementWaitsForABusyWalk)
{
    std::vector<std::function<void()>> later;
    DdeInterface dde({Folder(), copy_, view_, tables_, [] { return false; }, {}, {}, 1000,
                      [&later](std::function<void()> f) { later.push_back(std::move(f)); },
                      [](const std::string& service) { return service == "KESTOVA"; }});
    // The IDENTITY text is itself a COPY macro, so the acknowledgement becomes a COPY carried out
    // here, upper-cased into /tmp/ACK.
    ASSERT_TRUE(dde.KestovaTopicExecuteMacro("IDENTITY Kestova KestovaTopic ITM COPY /tmp/ack 20261201 000000 20261201 235959"));
    ASSERT_TRUE(dde.KestovaTopicExecuteMacro("COPY /tmp/x 20261201 000000 20261201 235959 0 0"));
    dde.CopyEnded();
    ASSERT_EQ(copy_.Requests.size(), 1u);

    view_.GetReportBusy = true;
    // While GetReportBusy is set, each pass finds the acknowledgement reposted instead of run, so
    // no second request appears.
    for (int pass = 0; pass < 3 && !later.empty(); ++pass) {
        auto run = std::move(later);
        later.clear();
        for (auto& f : run)
            f();
    }
    EXPECT_EQ(copy_.Requests.size(), 1u);
    view_.GetReportBusy = false;
    for (int pass = 0; pass < 3 && !later.empty(); ++pass) {
        auto run = std::move(later);
        later.clear();
        for (auto& f : run)
            f();
    }
    // Once the walk is free, the reposted acknowledgement runs and starts the second copy.
    ASSERT_EQ(copy_.Requests.size(), 2u);
    EXPECT_EQ(copy_.Requests.back().CopyTarget, "/tmp/ACK");
}

// While the walk stays busy (a window opened from it runs its own event
// loop), the waiting acknowledgement must not keep the loop awake.
TEST_F(DdeInterfaceTest, OwnCopyAcknowledgementWaitsForABusyWalkWithoutSpinning)
{
    QObject context;
    int posts = 0;
    DdeInterface dde({Folder(), copy_, view_, tables_, [] { return false; }, {}, {}, 1000,
                      [&](std::function<void()> f) {
                          ++posts;
                          QTimer::singleShot(0, &context, std::move(f));
                      },
                      [](const std::string& service) { return service == "KESTOVA"; },
                      [&](std::function<void()> f) { QTimer::singleShot(50, &context, std::move(f)); }});
    ASSERT_TRUE(dde.KestovaTopicExecuteMacro("IDENTITY Kestova KestovaTopic ITM COPY /tmp/ack 20261201 000000 20261201 235959"));
    ASSERT_TRUE(dde.KestovaTopicExecuteMacro("COPY /tmp/x 20261201 000000 20261201 235959 0 0"));
    view_.GetReportBusy = true;
    dde.CopyEnded();
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_LT(posts, 20);
    EXPECT_EQ(copy_.Requests.size(), 1u);
    view_.GetReportBusy = false;
    EXPECT_TRUE(SpinUntil([&] { return copy_.Requests.size() == 2u; }));
    EXPECT_EQ(copy_.Requests.back().CopyTarget, "/tmp/ACK");
}

TEST_F(DdeInterfaceTest, ItemHoldsTheTextLastPoked)
{
    std::string data = "x";
    // Item names match without regard to case, and an item that was never poked reads as empty.
    EXPECT_TRUE(dde_.ItemData("kestovaitem", data));
    EXPECT_EQ(data, "");
    EXPECT_TRUE(dde_.KestovaItemPokeData("KestovaItem", "line 1\r\nline 2"));
    // Poking any other item fails and leaves the stored text and the change log untouched.
    EXPECT_FALSE(dde_.KestovaItemPokeData("OtherItem", "z"));
    EXPECT_TRUE(dde_.ItemData("KestovaItem", data));
    EXPECT_EQ(data, "line 1\r\nline 2");
    EXPECT_EQ(itemChanges_, std::vector<std::string>{"line 1\r\nline 2"});
    // The topic also matches without regard to case.
    EXPECT_TRUE(dde_.TopicAccepted("KESTOVATOPIC"));
    EXPECT_FALSE(dde_.TopicAccepted("Other"));
}

} // namespace
} // namespace kestova
