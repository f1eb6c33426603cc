// The intake's queues under a backlog, without sockets or files: a channel
// queue of framed 20-line reports worked off by the report assembly (PutRep)
// into MultiPortQueue, then MultiPortQueue handed over 1001 lines a pass to
// a store that only counts. Prints the processor time per report of each
// part at each backlog; a queue whose front costs the same per line whatever
// waits behind it gives the same figure in every row.
// Usage: kestova_queue_bench [backlog in reports, at most 32766 ...=250 1000 4000 16000]
// For instruction counts: valgrind --tool=callgrind --toggle-collect='*WorkOff*'
// kestova_queue_bench N; Ir divided by 2N is the count per report (the
// unmeasured first run is counted too).

#include "core/multiport/ReportAssembly.h"
#include "core/store/ReportSink.h"
#include "fakeexchange/FakeExchange.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <time.h>
#include <vector>

using namespace kestova;
using kestova::test::FakeExchange;

namespace {

class CountingSink : public ReportSink {
public:
    bool StoreBlocked() const override { return false; }
    void PutReportInFile(TThreadStringList& lines, uint8_t) override
    {
        lines.Clear();
        ++stored;
    }
    long stored = 0;
};

// The lines the framing leaves in a channel queue for report k.
void QueueReport(MultiPortChannel& ch, int k)
{
    ch.AddLine(std::string(1, '\x02'));
    ch.AddLine("");
    ch.AddLine(FakeExchange::HeaderLine("SOURCE1"));
    for (int line = 1; line < 18; ++line)
        ch.AddLine("    TRUNK GROUP " + std::to_string(k % 1000) + "   CIRCUIT " + std::to_string(line));
    ch.AddLine(std::string(1, '\x03'));
    ch.AddLine("");
}

[[gnu::noinline]] void WorkOffChannel(ReportAssembler& assembler, MultiPortChannel& ch)
{
    while (ch.ChannelReportCount > 0)
        assembler.PutRep(ch, false);
}

[[gnu::noinline]] void WorkOffHandOver(ReportAssembler& assembler, TThreadStringList& mpq, TThreadStringList& reportLines,
                                       CountingSink& sink)
{
    while (mpq.Count() > 0)
        assembler.HandOver(reportLines, sink, 2);
}

// Processor time of this thread: on a shared machine the wall clock also
// counts the waits for a processor.
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Figures {
    int Lines = 0;
    double PutRep = 0, HandOver = 0;  // seconds
    long Stored = 0;
};

Figures Measure(int reports)
{
    std::mutex lock;
    AssemblyEvents events;
    TThreadStringList mpq, reportLines;
    ReportAssembler assembler(mpq, lock, events);
    CountingSink sink;
    MultiPortChannel ch(1);
    for (int k = 0; k < reports; ++k)
        QueueReport(ch, k);
    Figures f;
    f.Lines = ch.Queue.Count();
    ch.ChannelReportCount = static_cast<int16_t>(reports);

    double t0 = CpuSeconds();
    WorkOffChannel(assembler, ch);
    f.PutRep = CpuSeconds() - t0;
    t0 = CpuSeconds();
    WorkOffHandOver(assembler, mpq, reportLines, sink);
    f.HandOver = CpuSeconds() - t0;
    f.Stored = sink.stored;
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> backlogs;
    for (int i = 1; i < argc; ++i)
        backlogs.push_back(std::clamp(std::atoi(argv[i]), 1, static_cast<int>(MaxChannelReportCount)));
    if (backlogs.empty())
        backlogs = {250, 1000, 4000, 16000};

    // Once unmeasured at the largest backlog, so the heap has grown before
    // any row is taken.
    Measure(*std::max_element(backlogs.begin(), backlogs.end()));
    std::printf("%10s %12s %20s %20s\n", "reports", "queue lines", "PutRep cpu us/rep", "HandOver cpu us/rep");
    int failures = 0;
    for (const int reports : backlogs) {
        const Figures f = Measure(reports);
        std::printf("%10d %12d %20.3f %20.3f\n", reports, f.Lines, f.PutRep * 1e6 / reports, f.HandOver * 1e6 / reports);
        if (f.Stored != reports) {
            std::printf("  stored %ld of %d\n", f.Stored, reports);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
