// Late reports into a large day: an exchange whose link was down sends its
// held reports on reconnection, each one earlier than the records the other
// exchanges stored meanwhile, so every index record is moved back past a
// tail of a good part of the day. For days of N index records, K late
// records are inserted half a day back (a tail of N/2 records each), through
// the store's insert as every writer calls it. Baseline from the same run:
// reading the whole index once with read(), and the raw pread and pwrite of
// one tail.
// Usage: kestova_late_store_bench [late reports=50] [base folder=$TMPDIR or /tmp] [day sizes...=100000 250000 500000]

#include "bench/BenchDay.h"
#include "core/store/DayStore.h"
#include "core/store/ReportIndex.h"
#include "core/store/StoreFormat.h"
#include "platform/FileIo.h"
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

T_ReportIndex_rec Record(int seconds, int position)
{
    T_ReportIndex_rec rec;
    rec.SetDate(kDate);
    rec.SetTime(bench::HhMmSs(seconds));
    rec.Rrn = 168;
    rec.Group = 5;
    rec.Exchange = 1;
    rec.Lines = 22;
    rec.Position = position;
    return rec;
}

// Only the index matters to the move: n records spread over the day.
void WriteIndex(const std::string& path, int n)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(n) * sizeof(T_ReportIndex_rec));
    for (int i = 0; i < n; ++i) {
        const T_ReportIndex_rec rec = Record(static_cast<int>(static_cast<long long>(i) * 86399 / n), i);
        bytes.append(reinterpret_cast<const char*>(&rec), sizeof rec);
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::fclose(out);
}

double RawTailMove(const std::string& path, std::size_t tailRecords)
{
    const double t0 = WallSeconds();
    FileHandle fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    const off_t size = ::lseek(fd.get(), 0, SEEK_END);
    const std::size_t bytes = tailRecords * sizeof(T_ReportIndex_rec);
    std::vector<char> tail(bytes);
    const off_t from = size - static_cast<off_t>(bytes);
    if (!PReadAll(fd.get(), tail.data(), bytes, from) || !PWriteAll(fd.get(), tail.data(), bytes, from)) {
        std::fprintf(stderr, "raw tail move failed\n");
        std::exit(1);
    }
    return WallSeconds() - t0;
}

} // namespace

int main(int argc, char** argv)
{
    const int late = argc > 1 ? std::atoi(argv[1]) : 50;
    const std::string base = kestova::bench::ScratchFolder(argc, argv, "kestova_late_store_bench");
    std::vector<int> sizes;
    for (int i = 3; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {100000, 250000, 500000};
    fs::remove_all(base);
    const std::string day = DayFolder(base, kDate);
    fs::create_directories(day);
    const std::string path = ReportIndexFile(day, kDate);

    std::printf("%d late reports, each half a day back, into a day of N index records\n", late);
    std::printf("%8s %12s %14s %14s %16s %10s\n", "N", "total s", "ms per report", "read() once ms",
                "raw tail move ms", "x read()");
    for (const int n : sizes) {
        WriteIndex(path, n);
        const double whole = ReadWhole(path);
        const double raw = RawTailMove(path, static_cast<std::size_t>(n / 2));
        const double t0 = WallSeconds();
        for (int k = 0; k < late; ++k) {
            // Each goes after the late ones before it: their tail grows by one.
            const IndexInsertResult r = InsertIndexRecord(path, Record(43200, -1 - k));
            if (!r.Ok) {
                std::fprintf(stderr, "insert failed\n");
                return 1;
            }
        }
        const double total = WallSeconds() - t0;
        const double perReport = total / late;
        std::printf("%8d %12.3f %14.3f %14.3f %16.3f %10.1f\n", n, total, perReport * 1e3, whole * 1e3, raw * 1e3,
                    perReport / whole);
    }
    fs::remove_all(base);
    return 0;
}
