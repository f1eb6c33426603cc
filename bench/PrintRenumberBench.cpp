// The print queue after a late report: the store moves the records behind
// it up by one, and every queue entry that names a moved record is pointed
// at its new number. A queue of Q entries, one per record of the day, of
// which the last M moved. Baseline from the same run: reading the queue
// file once and writing M record numbers into it with pwrite.
// Usage: kestova_print_renumber_bench [base folder=$TMPDIR or /tmp] [queue sizes...=1000 10000 30000]

#include "bench/BenchDay.h"
#include "platform/FileIo.h"
#include "platform/FileLock.h"
#include "viewing/PrintQueueFile.h"

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace kestova;
using kestova::bench::WallSeconds;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDate = "20261214";

void WriteQueue(const std::string& dir, int q)
{
    if (!CreatePrintQueue(dir)) {
        std::fprintf(stderr, "cannot make the print queue in %s\n", dir.c_str());
        std::exit(1);
    }
    std::vector<T_PrintQueue_rec> entries(static_cast<std::size_t>(q));
    for (int i = 0; i < q; ++i) {
        std::memcpy(entries[static_cast<std::size_t>(i)].Date, kDate, 8);
        entries[static_cast<std::size_t>(i)].IndexRec = i;
    }
    FileHandle fd(::open(PrintQueuePath(dir).c_str(), O_WRONLY | O_CLOEXEC));
    if (!fd.ok() || !PWriteAll(fd.get(), entries.data(), entries.size() * sizeof(T_PrintQueue_rec), 0)) {
        std::fprintf(stderr, "cannot write the print queue\n");
        std::exit(1);
    }
}

double RawRenumber(const std::string& dir, int q, int m)
{
    const double t0 = WallSeconds();
    FileHandle fd(::open(PrintQueuePath(dir).c_str(), O_RDWR | O_CLOEXEC));
    std::vector<T_PrintQueue_rec> entries(static_cast<std::size_t>(q));
    if (!PReadAll(fd.get(), entries.data(), entries.size() * sizeof(T_PrintQueue_rec), 0)) {
        std::fprintf(stderr, "cannot read the print queue\n");
        std::exit(1);
    }
    for (int i = q - m; i < q; ++i) {
        const int32_t recNo = entries[static_cast<std::size_t>(i)].IndexRec;
        const off_t at = static_cast<off_t>(static_cast<std::size_t>(i) * sizeof(T_PrintQueue_rec)
                                            + offsetof(T_PrintQueue_rec, IndexRec));
        if (!PWriteAll(fd.get(), &recNo, sizeof recNo, at)) {
            std::fprintf(stderr, "cannot write the print queue\n");
            std::exit(1);
        }
    }
    return WallSeconds() - t0;
}

} // namespace

int main(int argc, char** argv)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir =
        (argc > 1 ? std::string(argv[1]) : std::string(tmp ? tmp : "/tmp")) + "/kestova_print_renumber_bench/";
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {1000, 10000, 30000};
    fs::remove_all(dir);
    fs::create_directories(dir);

    std::printf("print queue of Q entries after a late report moved the last Q/2 of their records\n");
    std::printf("%8s %8s %14s %14s %10s\n", "Q", "moved", "renumber ms", "raw ms", "x raw");
    for (const int q : sizes) {
        const int m = q / 2;
        WriteQueue(dir, q);
        const double raw = RawRenumber(dir, q, m);
        std::vector<PrintQueueMove> moves;
        for (int i = q - m; i < q; ++i)
            moves.push_back({i, i + 1});
        const double t0 = WallSeconds();
        RenumberPrintQueue(dir, kDate, moves);
        const double took = WallSeconds() - t0;
        const auto last = ReadPrintQueueEntry(dir, q - 1);
        if (!last || last->IndexRec != q) {
            std::fprintf(stderr, "renumbering went wrong\n");
            return 1;
        }
        std::printf("%8d %8d %14.3f %14.3f %10.1f\n", q, m, took * 1e3, raw * 1e3, took / raw);
    }
    fs::remove_all(dir);
    return 0;
}
