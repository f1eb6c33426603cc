// Characters per second through the terminal engine: the cost of showing
// exchange output as the port hands it over, in blocks of 1 KB.
#include "core/TextRoutines.h"
#include "core/terminal/TerminalEngine.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

namespace {

// 200 alarm reports of 20 lines: STX, header, urgency mark, body, ETX.
std::string ExchangeOutput(bool withSgr)
{
    // The urgency mark cycles through four forms with r % 4.
    static const char* const marks[] = {"***", " **", "  *", "   "};
    std::string out;
    for (int r = 0; r < 200; ++r) {
        out += "\x02\r\n    STR24             2026-12-14  12:39:49  MO\r\n\r\n";
        out += std::string(marks[r % 4]) + "  " + std::to_string(1000 + r) + "\r\n";
        for (int l = 0; l < 16; ++l) {
            if (withSgr)
                out += "\x1b[1m";
            out += "       ALARM TYPE = RJA   EXCH = 0   NA = H 9001   SBLTYPE = DTCL   LINE " + std::to_string(l);
            if (withSgr)
                out += "\x1b[0m";
            out += "\r\n";
        }
        // No line break follows ETX, so the next report's STX comes straight after it.
        out += "\x03";
    }
    return out;
}

void Feed(benchmark::State& state, bool colour, bool withSgr)
{
    // The colour table is set before the engine is built and fed.
    kestova::InitColorTable(colour);
    const std::string text = ExchangeOutput(withSgr);
    kestova::TerminalEngine engine;
    for (auto _ : state) {
        // The text is fed in 1 KB slices; substr clamps the last slice to whatever remains.
        for (std::size_t at = 0; at < text.size(); at += 1024)
            engine.Receive(std::string_view(text).substr(at, 1024));
        // The same engine is fed again on every iteration, so its state carries over between
        // iterations.
        benchmark::DoNotOptimize(engine.Changes());
    }
    // One item is one character, so the reported rate is characters per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.SetLabel("items = characters");
}

void BM_ReportsColoured(benchmark::State& state)
{
    Feed(state, true, false);
}
BENCHMARK(BM_ReportsColoured)->Unit(benchmark::kMicrosecond);

void BM_ReportsUncoloured(benchmark::State& state)
{
    Feed(state, false, false);
}
BENCHMARK(BM_ReportsUncoloured)->Unit(benchmark::kMicrosecond);

void BM_ReportsWithEscapeSequences(benchmark::State& state)
{
    Feed(state, true, true);
}
BENCHMARK(BM_ReportsWithEscapeSequences)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
