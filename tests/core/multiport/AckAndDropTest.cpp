// A report's ACK follows its store, and what the rules drop is counted and
// told at most once a minute: framing, assembly and hand-over together.
#include "Recorders.h"
#include "core/multiport/ChannelFramer.h"
#include "core/multiport/ReportAssembly.h"
#include "fakeexchange/FakeExchange.h"
#include "platform/Clock.h"
#include "platform/ErrorLog.h"

#include <gtest/gtest.h>

using namespace kestova;
using namespace kestova::test;

namespace {

const std::string Ack(1, '\x06');

// Remembers what the link had sent when each report reached the store.
class SnapshotSink : public RecordingSink {
public:
    explicit SnapshotSink(const RecordingLink& link) : link_(link) {}
    void PutReportInFile(TThreadStringList& lines, uint8_t presetFlags) override
    {
        sentAtStore.push_back(link_.All());
        if (throws > 0) {
            --throws;
            throw std::bad_alloc();
        }
        RecordingSink::PutReportInFile(lines, presetFlags);
    }
    std::vector<std::string> sentAtStore;
    int throws = 0;  // offers that fail with an exception

private:
    const RecordingLink& link_;
};

class AckAndDrop : public ::testing::Test {
protected:
    AckAndDrop() { SetCurrentClock(&clock); }
    ~AckAndDrop() override { SetCurrentClock(nullptr); }

    // One pump pass over channel 1, as both programs run it.
    void Pass(const std::string& bytes = {}, SourceMode mode = SourceMode::Plain)
    {
        ch.ReceiveBuffer += bytes;
        framer.TreatQueue(ch, mode, &link);
        if (ch.ChannelReportCount > 0)
            assembler.PutRep(ch, false);
        assembler.HandOver(reportLines, sink);
        SendDueAcks(ch, &link);
    }
    void Passes(const std::string& bytes, int count = 4)
    {
        Pass(bytes);
        for (int i = 1; i < count; ++i)
            Pass();
    }
    static std::string Report(const std::string& body = "*** ALARM")
    {
        return FakeExchange::Report("EXCH1", {body, "    LINE 2"});
    }
    // A report whose header line is one column off: skipped for want of one.
    static std::string Shifted()
    {
        return "\x02\r\n " + FakeExchange::HeaderLine("EXCH1") + "\r\n*** A\r\n    B\r\n    C\r\n\x03\r\n";
    }

    ManualClock clock;
    FramingOptions options;
    FramingEvents framingEvents;
    AssemblyEvents assemblyEvents;
    std::mutex lock;
    ChannelFramer framer{options, framingEvents, lock};
    TThreadStringList mpq, reportLines;
    ReportAssembler assembler{mpq, lock, assemblyEvents};
    MultiPortChannel ch{1};
    RecordingLink link;
    SnapshotSink sink{link};
};

} // namespace

TEST_F(AckAndDrop, NoAckLeavesBeforeItsReportIsStored)
{
    Pass(Report("*** ONE") + Report("*** TWO"));
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.sentAtStore, std::vector<std::string>{""});
    EXPECT_EQ(link.sent, std::vector<std::string>{Ack});  // at the end of the pass
    Pass();
    ASSERT_EQ(sink.reports.size(), 2u);
    EXPECT_EQ(sink.sentAtStore[1], Ack);
    EXPECT_EQ(link.All(), Ack + Ack);
}

// A report that lost its ETX owes no ACK: the next report's ACK waits for
// that report's own store.
TEST_F(AckAndDrop, AReportWithoutItsEtxTakesNoOtherReportsAck)
{
    std::string lost = Report("*** ONE");
    lost.resize(lost.rfind('\x03'));
    Pass(lost + Report("*** TWO"));
    Pass();
    ASSERT_EQ(sink.reports.size(), 2u);
    EXPECT_EQ(sink.sentAtStore, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(link.All(), Ack);
}

TEST_F(AckAndDrop, AcksKeepTheirOrderBehindAReportTheStoreHasNotTaken)
{
    // The first report waits for the store; the rest of one whose start
    // was lost is dropped meanwhile: its ACK must not go first, the source
    // would take it for the first one's.
    sink.blocked = true;
    Passes(Report("*** ONE") + "*** TWO\r\n" + FakeExchange::HeaderLine("EXCH1") + "\r\n    LINE 2\r\n\x03\r\n");
    EXPECT_EQ(ch.Queue.Count(), 1);  // dropped: only the empty line after it is left
    EXPECT_TRUE(sink.reports.empty());
    EXPECT_TRUE(link.sent.empty());
    sink.blocked = false;
    Pass();
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(link.sent, std::vector<std::string>{Ack + Ack});  // one write
}

TEST_F(AckAndDrop, AcksOnlyWhereAllowedAndNeverToALaterConnection)
{
    struct Case {
        const char* what;
        bool allow;
        SourceMode mode;
        bool reconnect;  // between the framing and the store
        std::string acks;
    } cases[] = {
        {"plain", true, SourceMode::Plain, false, Ack},
        {"not allowed", false, SourceMode::Plain, false, ""},
        {"ZMP", true, SourceMode::Zmp, false, ""},  // no frame start: framed as text
        {"connection gone", true, SourceMode::Plain, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        link.sent.clear();
        sink.reports.clear();
        options.AllowAckn = c.allow;
        ch.ReceiveBuffer = Report();
        framer.TreatQueue(ch, c.mode, &link);
        if (c.reconnect)
            ch.ResetForNewConnection();
        for (int i = 0; i < 2; ++i)
            Pass();
        EXPECT_EQ(sink.reports.size(), 1u);
        EXPECT_EQ(link.All(), c.acks);
    }
    // Channel 33 has no socket: nothing owed, nothing kept.
    options.AllowAckn = true;
    framer.TreatChars(ch, Report(), SourceMode::Plain, nullptr);
    Pass();
    EXPECT_FALSE(ch.Acks.Waiting());
}

TEST_F(AckAndDrop, EveryDropCauseIsCountedAndStillAcknowledged)
{
    const std::string shifted = Shifted();
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t stored;
        int acks;
        std::string told;
    } cases[] = {
        {"whole", Report(), 1, 1, ""},
        {"header columns shifted", shifted, 0, 1, "1 report dropped: 1 without a header line"},
        {"header only", FakeExchange::Report("EXCH1", {}), 0, 1, "1 report dropped: 1 of three lines or fewer"},
        {"start lost", "*** A\r\n" + FakeExchange::HeaderLine("EXCH1") + "\r\n    B\r\n\x03\r\n", 0, 1,
         "1 report dropped: 1 without a report start"},
        {"prompt end", "USERID: <\x03", 0, 1, ""},
        {"emptied by the next start", "\x02\x03" + Report(), 1, 2, "1 report dropped: 1 of three lines or fewer"},
        {"line without end", "\x02\r\n" + FakeExchange::HeaderLine("EXCH1") + "\r\n" + std::string(QueueCharLimit, 'x')
                                 + "\r\n" + Report(),
         1, 1, "1 report dropped: 1 over 1,000,000 characters"},
        // Empty lines count one character each, or their queue never meets the limit.
        {"line ends only", "\x02\r\n" + FakeExchange::HeaderLine("EXCH1") + "\r\n" + std::string(QueueCharLimit, '\n') + Report(),
         1, 1, "1 report dropped: 1 over 1,000,000 characters"},
        {"terminal notice", "Terminal 5 not connected : busy\r\n" + Report() + Report(), 0, 0,
         "2 reports dropped: 2 with a terminal server's \"not connected\" text"},
        // Its text right after the ETX: the line before its header is that ETX.
        {"start lost right behind a skipped report",
         shifted.substr(0, shifted.size() - 2) + FakeExchange::HeaderLine("EXCH1") + "\r\n*** B\r\n    C\r\n\x03\r\n", 1, 2,
         "1 report dropped: 1 without a header line"},
        {"two causes, one skipped before a good report", shifted + FakeExchange::Report("EXCH1", {}) + Report(), 1, 3,
         "2 reports dropped: 1 without a header line, 1 of three lines or fewer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ch.ClearQueue();
        ch.Drops = DropTally{};
        ch.ChannelReportCount = 0;
        ch.HeaderPending = ch.EtxSeen = false;
        link.sent.clear();
        sink.reports.clear();
        Passes(c.bytes);
        EXPECT_EQ(sink.reports.size(), c.stored);
        EXPECT_EQ(link.All(), std::string(static_cast<std::size_t>(c.acks), '\x06'));
        EXPECT_FALSE(ch.Acks.Waiting());
        clock.AdvanceMs(DropLogIntervalMs);
        EXPECT_EQ(ch.Drops.Due(), c.told);
    }
}

// Reports skipped before one still coming go at once: their ACKs do not wait
// for it, and they are not counted again once it is complete.
TEST_F(AckAndDrop, ReportsSkippedBeforeAnUnfinishedOneAreCountedOnceAndAcknowledgedAtOnce)
{
    const std::string next = Report("*** NEXT");
    const std::size_t half = next.find("    LINE 2");
    Passes(Shifted() + next.substr(0, half));
    EXPECT_TRUE(sink.reports.empty());
    EXPECT_EQ(link.All(), Ack);
    Passes(next.substr(half));
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0][2], "*** NEXT");
    EXPECT_EQ(link.All(), Ack + Ack);
    EXPECT_FALSE(ch.Acks.Waiting());
    clock.AdvanceMs(DropLogIntervalMs);
    EXPECT_EQ(ch.Drops.Due(), "1 report dropped: 1 without a header line");
}

// Reports an earlier intake left in the lists owe no ACK: storing one must
// not release the ACK of a new report that is not stored yet.
TEST_F(AckAndDrop, ReportsLeftByAnEarlierIntakeReleaseNoNewReportsAck)
{
    const std::vector<std::string> left{"\x02", FakeExchange::HeaderLine("EXCH1"), "*** LEFT", "    LINE 2", "\x03"};
    for (const bool inReportLines : {false, true}) {
        SCOPED_TRACE(inReportLines ? "in the report lines" : "in the queue");
        TThreadStringList queue, held;
        for (const std::string& l : left)
            (inReportLines ? held : queue).Add(l);
        ReportAssembler later{queue, lock, assemblyEvents};
        MultiPortChannel c{2};
        RecordingLink l2;
        sink.reports.clear();
        c.ReceiveBuffer = Report("*** NEW");
        framer.TreatQueue(c, SourceMode::Plain, &l2);
        later.PutRep(c, false);
        // This pass stores the left report only.
        later.HandOver(held, sink, 0, inReportLines ? 0 : static_cast<int>(left.size()));
        SendDueAcks(c, &l2);
        ASSERT_EQ(sink.reports.size(), 1u);
        EXPECT_EQ(sink.reports[0][2], "*** LEFT");
        EXPECT_EQ(l2.All(), "");
        later.HandOver(held, sink);
        SendDueAcks(c, &l2);
        ASSERT_EQ(sink.reports.size(), 2u);
        EXPECT_EQ(l2.All(), Ack);
    }
}

// A store that fails with an exception has not stored the report: it is
// counted and told like every report that could not be stored, and the
// reports behind it go on.
TEST_F(AckAndDrop, AReportTheStoreFailedOnIsCountedAsDropped)
{
    sink.throws = 1;
    Passes(Report("*** ONE") + Report("*** TWO"));
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0][2], "*** TWO");
    EXPECT_EQ(link.All(), Ack + Ack);
    clock.AdvanceMs(DropLogIntervalMs);
    EXPECT_EQ(ch.Drops.Due(), "1 report dropped: 1 that the store failed on");
    ErrorText().Take();
}

TEST_F(AckAndDrop, DropsAreToldAtMostOnceAMinuteWithTheirCount)
{
    DropTally tally;
    EXPECT_EQ(tally.Due(), "");
    tally.Count(DropCause::NoHeader);
    EXPECT_EQ(tally.Due(), "1 report dropped: 1 without a header line");  // the first at once
    tally.Count(DropCause::NoHeader);
    clock.AdvanceMs(30000);
    tally.Count(DropCause::OverCharLimit);
    EXPECT_EQ(tally.Due(), "");
    clock.AdvanceMs(29999);
    EXPECT_EQ(tally.Due(), "");
    clock.AdvanceMs(1);
    EXPECT_EQ(tally.Due(), "2 reports dropped: 1 over 1,000,000 characters, 1 without a header line");
    EXPECT_FALSE(tally.Waiting());
    // A quiet spell: the next drop is told at once again.
    clock.AdvanceMs(5 * DropLogIntervalMs);
    tally.Count(DropCause::ThreeLinesOrFewer, 3);
    EXPECT_EQ(tally.Due(), "3 reports dropped: 3 of three lines or fewer");
}
