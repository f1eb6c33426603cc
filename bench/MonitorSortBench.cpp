// Sorting the report monitor's "Today All" list of 20,000 rows by time
// (ReSortMonIndex), against std::stable_sort of the same time texts alone
// as the baseline. Both copy their unsorted input in every iteration.
// Usage: kestova_monitor_sort_bench [Google Benchmark options]

#include "analysis/MonitorGrid.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace kestova;

namespace {

constexpr int kRows = 20000;

// A day's matches in shuffled order, several to a second.
std::vector<MonitorRow> UnsortedRows()
{
    std::vector<MonitorRow> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        const int s = i * 86399 / kRows;
        char when[32];
        std::snprintf(when, sizeof when, "2026:12:14-%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
        char recNo[16];
        std::snprintf(recNo, sizeof recNo, "%08d", i);
        rows.push_back({recNo, when, "NORTH", "ALLOC:TRUNK=" + std::to_string(i % 97), "00168", "EXTRACT ONE",
                        "EXTRACT TWO"});
    }
    std::mt19937 random(20261214);
    std::shuffle(rows.begin(), rows.end(), random);
    return rows;
}

void BM_ReSortMonIndex(benchmark::State& state)
{
    const std::vector<MonitorRow> input = UnsortedRows();
    for (auto _ : state) {
        std::vector<MonitorRow> rows = input;
        benchmark::DoNotOptimize(SortMonitorRows(rows));
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_StableSortTimeTexts(benchmark::State& state)
{
    std::vector<std::string> input;
    for (const MonitorRow& row : UnsortedRows())
        input.push_back(row[1]);
    for (auto _ : state) {
        std::vector<std::string> texts = input;
        std::stable_sort(texts.begin(), texts.end());
        benchmark::DoNotOptimize(texts.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

} // namespace

BENCHMARK(BM_ReSortMonIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StableSortTimeTexts)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
