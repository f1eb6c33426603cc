// The first report into a data file after a restart: before its entry goes
// in, the writer reads the day's whole index to find records whose entries
// the file lost in a crash. For days of N index records (all in group 5's
// data file, packed), a fresh writer stores one report into that file and
// one into a file the day has no entry in yet, then R more reports into the
// first file as every later report of the run is stored. Baseline from the
// same run: reading the whole index once with read().
// Usage: kestova_first_store_bench [later reports=200] [base folder=$TMPDIR or /tmp] [day sizes...=100000 500000]

#include "bench/BenchDay.h"
#include "core/store/DayFiles.h"
#include "core/store/DayWriter.h"
#include "platform/FileLock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace kestova;
using kestova::bench::ReadWhole;
using kestova::bench::WallSeconds;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDate = "20261214";
const StoreOptions kPacked{false, true, false};

// One report at the day's end into group's data file; its seconds.
double StoreOne(MadeFolders& made, DayFiles& files, const std::string& day, int group, int i)
{
    const std::vector<std::string> lines = bench::ReportLines(86399);
    T_ReportIndex_rec rec;
    rec.SetDate(kDate);
    rec.SetTime("235959");
    rec.Rrn = 168;
    rec.Group = static_cast<uint8_t>(group);
    rec.Exchange = 1;
    rec.Flags = EntryBaseFlags(lines, 0, kPacked);
    const double t0 = WallSeconds();
    const StoreEntryResult r = StoreInDay(made, files, day, day, ReportDataFile(day, kDate, group).substr(day.size()),
                                          ReportIndexFile(day, kDate).substr(day.size()), rec, lines, kPacked);
    const double took = WallSeconds() - t0;
    if (!r.Entry.ok() || !r.Index.Ok) {
        std::fprintf(stderr, "store %d failed\n", i);
        std::exit(1);
    }
    return took;
}

} // namespace

int main(int argc, char** argv)
{
    const int later = argc > 1 ? std::atoi(argv[1]) : 200;
    const std::string base = bench::ScratchFolder(argc, argv, "kestova_first_store_bench");
    std::vector<int> sizes;
    for (int i = 3; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {100000, 500000};

    std::printf("first report into a data file after a restart, into a day of N index records\n");
    std::printf("%8s %16s %16s %16s %14s %10s\n", "N", "first, same ms", "first, new ms", "later, each ms",
                "read() once ms", "x read()");
    for (const int n : sizes) {
        fs::remove_all(base);
        bench::BuildDay(base, n, kPacked, kDate);
        const std::string day = DayFolder(base, kDate);
        const double whole = ReadWhole(ReportIndexFile(day, kDate));
        MadeFolders made;
        DayFiles files;
        const double first = StoreOne(made, files, day, 5, 0);
        const double fresh = StoreOne(made, files, day, 6, 1);
        double rest = 0;
        for (int k = 0; k < later; ++k)
            rest += StoreOne(made, files, day, 5, 2 + k);
        const double each = later > 0 ? rest / later : 0;
        std::printf("%8d %16.3f %16.3f %16.3f %14.3f %10.1f\n", n, first * 1e3, fresh * 1e3, each * 1e3, whole * 1e3,
                    first / whole);
    }
    fs::remove_all(base);
    return 0;
}
