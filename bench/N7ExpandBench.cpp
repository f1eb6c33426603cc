// Expanding an RRN 121 trace of 1,000 messages with the shipped description
// files, reading each file at every lookup and with the per-expansion cache;
// the baseline is a plain copy of the same lines.

#include "analysis/n7/N7Decoder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Each message adds four lines (direction, blank, dump, blank), so the trace holds 2 + 4 × 1000 =
// 4002 lines; the same count feeds the messages/s counter.
constexpr int Messages = 1000;

// The trace is built once, on the first call, by the lambda that initialises the function-local
// static. Every later call returns the same vector, so the timed loops never pay for building it.
const std::vector<std::string>& Report()
{
    static const std::vector<std::string> lines = [] {
        // Six hex dumps are used in turn: message m takes dumps[m % 6], so message 7 repeats the
        // second dump.
        const char* const dumps[] = {
            "85 01 02 03 04 05 06 01 00 20 01 0A 00 02 07 05 83 10 21 43 05 0A 05 03 13 21 43 65 1D 03 80 90 A3 00",
            "85 01 02 03 04 05 06 06 16 14 01 29 01 01 00",
            "85 01 02 03 04 05 06 09 00",
            "85 01 02 03 04 05 06 0C 02 00 02 84 90",
            "85 01 02 03 04 05 06 10 00",
            "85 01 02 03 04 05 06 18 00 01 02 07 81",
        };
        // Two header lines come before the first message.
        std::vector<std::string> v{"TRACE", "START OF RECORDING"};
        for (int m = 0; m < Messages; ++m) {
            // Even m gives RECEIVED and odd m gives SENT, so the directions alternate from one
            // message to the next.
            v.emplace_back(m % 2 ? "SENT" : "RECEIVED");
            v.emplace_back();
            v.emplace_back(dumps[m % 6]);
            v.emplace_back();
        }
        return v;
    }();
    return lines;
}

// The cache choice is set once, before the loop, on a decoder that every iteration reuses. out
// keeps the line count of the last expansion for the lines/s counter.
void Expand(benchmark::State& state, bool cache)
{
    kestova::N7Decoder decoder;
    decoder.SetFileCache(cache);
    std::size_t out = 0;
    for (auto _ : state) {
        auto lines = decoder.ExpandN7Report(121, Report(), KESTOVA_N7_DATA_DIR, true);
        out = lines->size();
        benchmark::DoNotOptimize(lines);
    }
    // kIsIterationInvariantRate multiplies the value by the iteration count and divides by the
    // elapsed time, so 1000 counts as 1000 messages per iteration.
    state.counters["messages/s"] = benchmark::Counter(double(Messages), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["lines/s"] = benchmark::Counter(double(out), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_N7ExpandReadPerLookup(benchmark::State& state) { Expand(state, false); }
void BM_N7ExpandCached(benchmark::State& state) { Expand(state, true); }

void BM_BaselineCopyLines(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<std::string> copy = Report();
        benchmark::DoNotOptimize(copy);
    }
    state.counters["lines/s"] =
        benchmark::Counter(double(Report().size()), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_BaselineCopyLines);
BENCHMARK(BM_N7ExpandReadPerLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_N7ExpandCached)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Both ways must give the same bytes before either is measured.
    kestova::N7Decoder plain, cached;
    cached.SetFileCache(true);
    if (plain.ExpandN7Report(121, Report(), KESTOVA_N7_DATA_DIR, true) !=
        cached.ExpandN7Report(121, Report(), KESTOVA_N7_DATA_DIR, true)) {
        std::cerr << "cached expansion differs\n";
        return EXIT_FAILURE;
    }
    // Benchmark flags are parsed only after the comparison, so no flag can skip it.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return EXIT_SUCCESS;
}
