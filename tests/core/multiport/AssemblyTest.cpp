// Report assembly: complete reports out of the channel queues, and the
// hand-over of MultiPortQueue to the store.
#include "Recorders.h"
#include "core/multiport/ReportAssembly.h"
#include "fakeexchange/FakeExchange.h"

#include <gtest/gtest.h>

using namespace kestova;
using namespace kestova::test;

namespace {

const std::string S(1, '\x02');
const std::string E(1, '\x03');

class Assembly : public ::testing::Test {
protected:
    void Add(const std::vector<std::string>& lines)
    {
        for (const auto& l : lines)
            mpq.Add(l);
    }
    void Queue(const std::vector<std::string>& lines, int16_t count)
    {
        for (const auto& l : lines)
            ch.AddLine(l);
        ch.ChannelReportCount = count;
    }
    std::string H(const std::string& name = "EXCH1") { return FakeExchange::HeaderLine(name); }

    TThreadStringList mpq;
    TThreadStringList reportLines;
    std::mutex lock;
    AssemblyEvents events;
    ReportAssembler assembler{mpq, lock, events};
    MultiPortChannel ch{1};
    RecordingSink sink;
};

} // namespace

TEST_F(Assembly, ReportMovedFromItsHeaderThroughItsEtx)
{
    Queue({"stray", S, "", H(), "*** A", "line 2", E}, 1);
    assembler.PutRep(ch, false);
    EXPECT_EQ(Lines(mpq), (std::vector<std::string>{S, H(), "*** A", "line 2", E}));
    EXPECT_EQ(ch.Queue.Count(), 0);
    EXPECT_EQ(ch.ChannelReportCount, 0);
}

TEST_F(Assembly, OneReportPerCallBelowTheBacklog)
{
    Queue({S, H("ONE"), "a", E, "", S, H("TWO"), "b", E}, 2);
    assembler.PutRep(ch, false);
    EXPECT_EQ(Lines(mpq), (std::vector<std::string>{S, H("ONE"), "a", E}));
    EXPECT_EQ(ch.ChannelReportCount, 1);
    assembler.PutRep(ch, false);
    EXPECT_EQ(mpq.Count(), 8);
    EXPECT_EQ(ch.ChannelReportCount, 0);
}

TEST_F(Assembly, OrphanEndKeepsTheNextReportsStart)
{
    // The line right after the orphan ETX is the next report's STX.
    Queue({"tail of a lost report", E, S, H(), "x", E}, 2);
    assembler.PutRep(ch, false);
    EXPECT_EQ(mpq.Count(), 0);
    EXPECT_EQ(Lines(ch.Queue), (std::vector<std::string>{S, H(), "x", E}));
    EXPECT_EQ(ch.ChannelReportCount, 1);
    assembler.PutRep(ch, false);
    EXPECT_EQ(Lines(mpq), (std::vector<std::string>{S, H(), "x", E}));
}

TEST_F(Assembly, PromptEndAtTheQueueEndIsDropped)
{
    // A log-in prompt ends with ETX and has no STX before it.
    Queue({"MULTI PROCESSOR TEST MONITOR", "MONITOR READY", "USERID:" + E}, 1);
    assembler.PutRep(ch, false);
    EXPECT_EQ(mpq.Count(), 0);
    EXPECT_EQ(ch.Queue.Count(), 0);
    EXPECT_EQ(ch.ChannelReportCount, 0);
}

TEST_F(Assembly, OnlyCompleteReportsLeaveALongBacklog)
{
    // A complete report, then one whose ETX is still on its way; the queue
    // keeps 1000 lines or more after the first goes.
    std::vector<std::string> lines{S, H("DONE"), "done", E, S, H("OPEN")};
    for (int i = 0; i < 1100; ++i)
        lines.push_back("part " + std::to_string(i));
    Queue(lines, 1);
    assembler.PutRep(ch, false);
    EXPECT_EQ(Lines(mpq), (std::vector<std::string>{S, H("DONE"), "done", E}));
    EXPECT_EQ(ch.Queue.Count(), 1102);

    // The rest arrives: the report goes on whole.
    ch.AddLine("last part");
    ch.AddLine(E);
    ch.ChannelReportCount = 1;
    assembler.PutRep(ch, false);
    EXPECT_EQ(mpq.Count(), 4 + 1 + 1 + 1100 + 2);
    EXPECT_EQ(mpq.Get(5), H("OPEN"));
    EXPECT_EQ(mpq.Get(mpq.Count() - 1), E);
    EXPECT_EQ(ch.Queue.Count(), 0);
}

TEST_F(Assembly, ABacklogGivesUpSeveralReportsInOneCall)
{
    std::vector<std::string> lines;
    for (int r = 0; r < 300; ++r)
        lines.insert(lines.end(), {S, H(), "x", E});
    Queue(lines, 300);
    assembler.PutRep(ch, false);
    // Reports go until fewer than 1000 lines are left.
    EXPECT_EQ(ch.Queue.Count(), 996);
    EXPECT_EQ(ch.ChannelReportCount, 249);
}

TEST_F(Assembly, ReportWithoutHeaderGivesItsLastTwoLines)
{
    Queue({S, "no header here", "a", "b", E}, 1);
    assembler.PutRep(ch, false);
    EXPECT_EQ(Lines(mpq), (std::vector<std::string>{S, "b", E}));
}

// A report without header ahead of one still open is thrown away at once,
// its ACK free to leave, and the open one waits whole for its end.
TEST_F(Assembly, AHeaderlessReportAheadOfAnOpenOneGoesAndItsAckIsFree)
{
    // The first start is cut off by the next before any end: headerless too.
    Queue({S, "cut short", S, "no header here", "a", "b", E, "", S, H("OPEN"), "part"}, 1);
    ch.Acks.Framed(7);
    assembler.PutRep(ch, false);
    EXPECT_EQ(mpq.Count(), 0);
    EXPECT_EQ(ch.Acks.TakeDue(7), 1);
    EXPECT_EQ(ch.Drops.Take(), "2 reports dropped: 2 without a header line");
    ch.AddLine(E);
    ch.ChannelReportCount = 1;
    ch.Acks.Framed(7);
    assembler.PutRep(ch, false);
    EXPECT_EQ(Lines(mpq), (std::vector<std::string>{S, H("OPEN"), "part", E}));
    EXPECT_EQ(ch.Queue.Count(), 0);
    EXPECT_EQ(ch.Drops.Take(), "");  // counted once
}

TEST_F(Assembly, ClosingLeavesTheCount)
{
    Queue({S, H(), "x", E}, 1);
    assembler.PutRep(ch, true);
    EXPECT_EQ(ch.ChannelReportCount, 1);
    ch.ChannelReportCount = 3;
    assembler.PutRep(ch, false);  // queue empty now
    EXPECT_EQ(ch.ChannelReportCount, 0);
}

TEST_F(Assembly, HandOverMovesAtMost1001LinesAPass)
{
    for (int r = 0; r < 300; ++r)
        for (const std::string& l : {S, H(), std::string("one"), E})
            mpq.Add(l);
    for (int i = 0; i < 300; ++i)
        mpq.Add("tail");
    EXPECT_EQ(assembler.HandOver(reportLines, sink), 250);
    EXPECT_EQ(mpq.Count(), 1500 - 1001);
    EXPECT_EQ(reportLines.Count(), 1);  // the first line of report 251
    EXPECT_EQ(sink.reports[0], (std::vector<std::string>{S, H(), "one", E}));
    EXPECT_EQ(sink.flags[0], 0);
    assembler.HandOver(reportLines, sink);
    EXPECT_EQ(mpq.Count(), 0);
}

TEST_F(Assembly, ShortReportIsDroppedNotJoinedToTheNext)
{
    for (const std::string& l : std::vector<std::string>{S, H("SHORT"), E, S, H("NEXT"), "x", E})
        mpq.Add(l);
    assembler.HandOver(reportLines, sink, 2);
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0], (std::vector<std::string>{S, H("NEXT"), "x", E, "", ""}));
}

TEST_F(Assembly, ReportThatLostItsEtxEndsWhereTheNextStarts)
{
    Queue({S, H("ONE"), "a", "b", S, H("TWO"), "c", E}, 1);
    assembler.PutRep(ch, false);
    EXPECT_EQ(Lines(mpq), (std::vector<std::string>{S, H("ONE"), "a", "b", E}));
    EXPECT_EQ(Lines(ch.Queue), (std::vector<std::string>{S, H("TWO"), "c", E}));
    EXPECT_EQ(ch.ChannelReportCount, 1);  // the count is TWO's ETX
    assembler.PutRep(ch, false);
    EXPECT_EQ(mpq.Count(), 9);
    EXPECT_EQ(ch.ChannelReportCount, 0);

    // The stop's drain goes on past such a report.
    mpq.Clear();
    Queue({S, H("ONE"), "a", S, H("TWO"), "c", E}, 1);
    assembler.PutAllReps(ch);
    EXPECT_EQ(mpq.Count(), 8);
    EXPECT_EQ(ch.Queue.Count(), 0);

    // Also when its header is all it has.
    mpq.Clear();
    Queue({S, H("ONE"), S, H("TWO"), "c", E}, 1);
    assembler.PutRep(ch, false);
    EXPECT_EQ(Lines(mpq), (std::vector<std::string>{S, H("ONE"), E}));
}

TEST_F(Assembly, ARefusedStoreDoesNotMergeReports)
{
    sink.returnEarly = true;
    for (const std::string& l : std::vector<std::string>{S, H("ONE"), "x", E})
        mpq.Add(l);
    assembler.HandOver(reportLines, sink);
    EXPECT_EQ(reportLines.Count(), 0);
    sink.returnEarly = false;
    for (const std::string& l : std::vector<std::string>{S, H("TWO"), "y", E})
        mpq.Add(l);
    assembler.HandOver(reportLines, sink);
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0], (std::vector<std::string>{S, H("TWO"), "y", E}));
}

// A report the store could not write waits, whole and unacknowledged, in
// front of everything behind it until a later pass stores it.
TEST_F(Assembly, AKeptReportIsOfferedAgainBeforeTheNextOne)
{
    Queue({S, H("ONE"), "a", E, S, H("TWO"), "b", E}, 2);
    ch.Acks.Framed(7);
    ch.Acks.Framed(7);
    assembler.PutRep(ch, false);
    assembler.PutRep(ch, false);
    sink.keep = 2;
    const std::vector<std::string> one{S, H("ONE"), "a", E, "", ""};
    EXPECT_EQ(assembler.HandOver(reportLines, sink, 2), 0);
    EXPECT_EQ(Lines(reportLines), one);
    EXPECT_EQ(Lines(mpq), (std::vector<std::string>{S, H("TWO"), "b", E}));
    EXPECT_EQ(ch.Acks.TakeDue(7), 0);
    EXPECT_EQ(assembler.HandOver(reportLines, sink, 2), 0);
    EXPECT_EQ(ch.Acks.TakeDue(7), 0);
    EXPECT_EQ(assembler.HandOver(reportLines, sink, 2), 2);
    ASSERT_EQ(sink.reports.size(), 2u);
    EXPECT_EQ(sink.reports[0], one);
    EXPECT_EQ(sink.reports[1], (std::vector<std::string>{S, H("TWO"), "b", E, "", ""}));
    EXPECT_EQ(sink.flags.size(), 4u);  // offered three times, then the next one
    EXPECT_EQ(ch.Acks.TakeDue(7), 2);
}

// The lists outlive the intake: a report the store kept when one intake
// stopped is stored on its own by the next, ahead of the next report.
TEST_F(Assembly, AReportKeptAtTheStopIsStoredAloneByTheNextIntake)
{
    Add({S, H("ONE"), "a", E});
    sink.keep = 100;
    assembler.HandOverAll(reportLines, sink);
    assembler.DropUnstored();
    ASSERT_TRUE(sink.reports.empty());

    sink.keep = 0;
    ReportAssembler next{mpq, lock, events};
    ch.Acks.Framed(7);
    Queue({S, H("TWO"), "b", E}, 1);
    next.PutRep(ch, false);
    EXPECT_EQ(next.HandOver(reportLines, sink), 2);
    ASSERT_EQ(sink.reports.size(), 2u);
    EXPECT_EQ(sink.reports[0], (std::vector<std::string>{S, H("ONE"), "a", E}));
    EXPECT_EQ(sink.reports[1], (std::vector<std::string>{S, H("TWO"), "b", E}));
    EXPECT_EQ(ch.Acks.TakeDue(7), 1);
}

TEST_F(Assembly, ABlockedStoreKeepsTheReportForTheNextPass)
{
    sink.blocked = true;
    for (const std::string& l : std::vector<std::string>{S, H("ONE"), "x", E})
        mpq.Add(l);
    EXPECT_EQ(assembler.HandOver(reportLines, sink), 0);
    EXPECT_EQ(Lines(mpq), (std::vector<std::string>{E}));
    sink.blocked = false;
    EXPECT_EQ(assembler.HandOver(reportLines, sink), 1);
    EXPECT_EQ(sink.reports[0], (std::vector<std::string>{S, H("ONE"), "x", E}));
}
