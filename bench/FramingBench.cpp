// Throughput of the main port's report framing: exchange output goes through
// the line-mode intake and the framer into a store that only empties the
// list, so the figures show what framing alone costs per byte. The imported
// file framer is measured the same way.
#include "core/Settings.h"
#include "core/ThreadStringList.h"
#include "core/multiport/ChannelFramer.h"
#include "core/multiport/ZmpProtocol.h"
#include "core/port/ReportFraming.h"
#include "core/store/ReportSink.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <mutex>
#include <string>

namespace {

class NullStore final : public kestova::ReportSink {
public:
    bool StoreBlocked() const override { return false; }
    void PutReportInFile(kestova::TThreadStringList& lines, uint8_t) override
    {
        ++reports;
        lines.Clear();
    }
    long reports = 0;
};

// About 1 MB of alarm reports of 22 lines each, as an exchange prints them.
std::string ExchangeOutput()
{
    std::string out;
    for (int r = 0; out.size() < 1'000'000; ++r) {
        out += "\x02\r\n    D44-NORTH-01      2026-12-14  12:34:56  MO\r\n\r\n";
        out += "*** ALARM  RRN=" + std::to_string(1000 + r % 9000) + "    SEQ=" + std::to_string(r % 10000) + "\r\n";
        for (int l = 0; l < 19; ++l)
            out += "    TRUNK GROUP " + std::to_string(l) + " CIRCUIT 0012-0034 STATE BLOCKED BY MAINTENANCE\r\n";
        out += "END OF REPORT\r\n\x03\r\n";
    }
    return out;
}

void BM_MainPortFraming(benchmark::State& state)
{
    const std::string output = ExchangeOutput();
    kestova::ViewerSettings settings;
    NullStore store;
    kestova::MainPortFramer framer(settings, store);
    framer.Putstring1 = [](const std::string&) {};
    kestova::PortIntake intake;
    // The port delivers its input in reads of up to one buffer; the drain
    // runs once per read here, more often than the 100 ms timer would.
    const std::size_t read = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        for (std::size_t at = 0; at < output.size(); at += read) {
            intake.Take(std::string_view(output).substr(at, read), false);
            intake.EmptyComList(framer);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(output.size()));
    state.counters["reports/s"] = benchmark::Counter(static_cast<double>(store.reports), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MainPortFraming)->Arg(64)->Arg(8192)->Unit(benchmark::kMillisecond);

void BM_FileFraming(benchmark::State& state)
{
    const std::string output = ExchangeOutput();
    kestova::ViewerSettings settings;
    NullStore store;
    kestova::FileReportFramer framer(settings, store);
    for (auto _ : state) {
        for (char c : output)
            framer.CommunicateFile(c);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(output.size()));
}
BENCHMARK(BM_FileFraming)->Unit(benchmark::kMillisecond);


// One read of a multi-port ZMP source holding nothing but tiny frames (polls,
// each answered): the deframer's cost per frame must not grow with the read.
// The baseline copies the same bytes once.
class NullLink final : public kestova::SourceLink {
public:
    void Send(std::string_view bytes) override { sent += bytes.size(); }
    std::size_t sent = 0;
};

class NullEvents final : public kestova::FramingEvents {
public:
    void ReportEnded(kestova::MultiPortChannel&) override {}
};

std::string TinyFrames(std::size_t bytes)
{
    const std::string poll = kestova::ZmpFrame(kestova::ZmpTypePoll, {});
    std::string out;
    while (out.size() + poll.size() <= bytes)
        out += poll;
    return out;
}

void BM_ZmpTinyFramesInOneRead(benchmark::State& state)
{
    const std::string read = TinyFrames(static_cast<std::size_t>(state.range(0)));
    kestova::FramingOptions options;
    NullEvents events;
    std::mutex lock;
    kestova::ChannelFramer framer(options, events, lock);
    kestova::MultiPortChannel ch(1);
    NullLink link;
    for (auto _ : state) {
        ch.ReceiveBuffer = read;
        framer.TreatQueue(ch, kestova::SourceMode::Zmp, &link);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(read.size()));
}
BENCHMARK(BM_ZmpTinyFramesInOneRead)->Arg(4 << 10)->Arg(16 << 10)->Arg(64 << 10)->Unit(benchmark::kMicrosecond);

void BM_CopyOfTheSameRead(benchmark::State& state)
{
    const std::string read = TinyFrames(static_cast<std::size_t>(state.range(0)));
    std::string copy(read.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), read.data(), read.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(read.size()));
}
BENCHMARK(BM_CopyOfTheSameRead)->Arg(4 << 10)->Arg(16 << 10)->Arg(64 << 10)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
