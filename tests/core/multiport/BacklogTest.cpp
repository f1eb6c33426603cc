// The intake's queues under a backlog: framed reports of two sources worked
// off pass by pass, with the store now and then blocked, reach the store
// whole, byte for byte and each source's in its order.
#include "Recorders.h"
#include "core/multiport/ChannelFramer.h"
#include "core/multiport/ReportAssembly.h"
#include "fakeexchange/FakeExchange.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>

using namespace kestova;
using namespace kestova::test;

namespace {

// One-character STX and ETX strings; every queued report opens with the first and closes with the
// second.
const std::string S(1, '\x02');
const std::string E(1, '\x03');

std::string Exchange(int source) { return "SOURCE" + std::to_string(source); }

// Each body is unique to its source and index, so a swapped, mixed or dropped report fails the
// comparison. For example, k=5, line=1 pads 6 blanks and ends with 156; the two bytes above 7Fh
// check that non-ASCII text passes byte for byte.
std::vector<std::string> Body(int source, int k)
{
    std::vector<std::string> body{"*** ALARM " + std::to_string(source) + "/" + std::to_string(k)};
    for (int line = 1; line < 18; ++line)
        body.push_back("    LINE " + std::to_string(line) + std::string(static_cast<std::size_t>((k + line) % 23), ' ') +
                       "\xE9\xB0 " + std::to_string(k * 31 + line));
    return body;
}

// Adds up line lengths, counting an empty line as one, so the lines "ab" and "" give 3. The list
// must be unlocked before returning.
std::size_t QueuedCharsNow(MultiPortChannel& ch)
{
    const std::span<std::string> lines = ch.Queue.LockLines();
    const std::size_t total =
        std::accumulate(lines.begin(), lines.end(), std::size_t{0}, [](std::size_t n, const std::string& l) { return n + std::max<std::size_t>(l.size(), 1); });
    ch.Queue.UnlockList();
    return total;
}

} // namespace

TEST(Backlog, ReportsOfTwoSourcesLeaveWholeAndInOrder)
{
    constexpr int kReports = 1000;  // per source, about 700,000 characters queued
    FramingOptions options;
    FramingEvents framingEvents;
    AssemblyEvents assemblyEvents;
    std::mutex lock;
    ChannelFramer framer(options, framingEvents, lock);
    TThreadStringList mpq, reportLines;
    ReportAssembler assembler(mpq, lock, assemblyEvents);
    RecordingSink sink;
    std::array<MultiPortChannel, 2> channels{MultiPortChannel(1), MultiPortChannel(2)};

    for (MultiPortChannel& ch : channels) {
        for (int k = 0; k < kReports; ++k)
            ch.ReceiveBuffer += FakeExchange::Report(Exchange(ch.Number), Body(ch.Number, k));
        // All reports are framed before any assembly starts, so the whole backlog is queued at
        // once.
        framer.TreatQueue(ch, SourceMode::Plain, nullptr);
        ASSERT_EQ(ch.ChannelReportCount, kReports);
    }

    std::array<int, 2> next{0, 0};
    // The 10·kReports bound ends a stalled run instead of looping; the loop stops early once both
    // sources are fully checked.
    for (int pass = 0; pass < 10 * kReports && next != std::array<int, 2>{kReports, kReports}; ++pass) {
        for (MultiPortChannel& ch : channels) {
            if (ch.ChannelReportCount > 0)
                assembler.PutRep(ch, false);
            // The character limit of the queue reads this count.
            ASSERT_EQ(ch.QueuedChars, QueuedCharsNow(ch)) << "pass " << pass;
            ASSERT_EQ(ch.QueuedLines, ch.Queue.Count());
        }
        // The store blocks on passes 1, 4, 7 and so on, so HandOver must keep the reports it could
        // not deliver for a later pass.
        sink.blocked = pass % 3 == 1;
        assembler.HandOver(reportLines, sink, 2);
        for (std::vector<std::string>& report : sink.reports) {
            ASSERT_GE(report.size(), 2u);
            // Guarded by the size check above: the header line names the source.
            const int source = report[1].find(Exchange(1)) != std::string::npos ? 1 : 2;
            int& k = next[static_cast<std::size_t>(source - 1)];
            std::vector<std::string> expected{S, FakeExchange::HeaderLine(Exchange(source))};
            for (const std::string& line : Body(source, k))
                expected.push_back(line);
            expected.insert(expected.end(), {E, "", ""});
            ASSERT_EQ(report, expected) << "source " << source << " report " << k;
            ++k;
        }
        sink.reports.clear();
    }
    // Every report arrived, and neither queue holds anything left over.
    EXPECT_EQ(next, (std::array<int, 2>{kReports, kReports}));
    EXPECT_EQ(mpq.Count(), 0);
    EXPECT_EQ(reportLines.Count(), 0);
}
