// The channel queue: what channel 33 keeps of its lines.
#include "core/multiport/MultiPortChannel.h"
#include "core/multiport/MultiPortIntake.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using namespace kestova;

namespace {

// Of the eight lines, "stray" before the STX and "after", the second STX and "unfinished" after
// the ETX are the four discarded; only the closed STX-to-ETX run stays queued and counts as one
// report.
TEST(MultiPortChannelQueue, ChannelThirtyThreeKeepsWholeReportsAndDropsTheRest)
{
    MultiPortChannel ch(Channel33);
    std::mutex lock;
    for (const char* line : {"stray", "\x02", "HEADER", "body", "\x03", "after", "\x02", "unfinished"})
        ch.AddLine(line);
    ch.ChannelReportCount = 0;
    EXPECT_EQ(DiscardStrayChannelLines(ch, lock), 4);
    EXPECT_EQ(ch.Queue.LockList(), (std::vector<std::string>{"\x02", "HEADER", "body", "\x03"}));
    ch.Queue.UnlockList();
    EXPECT_EQ(ch.ChannelReportCount, 1);
    EXPECT_EQ(ch.QueuedLines, 4);
}

} // namespace
