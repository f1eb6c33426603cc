// The copy queue: one day of N stored reports of 20 lines per entry kind,
// walked into the queue and copied in plain and in compressed form, one
// report per step as the idle pass runs it. Baseline from the same run: a
// plain sequential write of the same output bytes in 16 KB writes. Then a
// weekly flat-file export of 20 named exchanges over a week holding N
// reports, against the same plain write of its text files' bytes, and its
// longest step (one exchange's walk of the week, on the window thread)
// against the copy's walk of the whole day and a read() of the day's index.
// Usage: kestova_copy_bench [reports=100000] [base folder=$TMPDIR or /tmp]

#include "bench/BenchDay.h"
#include "core/Settings.h"
#include "core/Tables.h"
#include "platform/Clock.h"
#include "platform/FileIo.h"
#include "platform/TickWait.h"
#include "viewing/CopyServices.h"
#include "viewing/ViewState.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

using namespace kestova;
using kestova::bench::WallSeconds;
namespace fs = std::filesystem;

namespace {

// Seconds to write bytes to path sequentially in 16 KB writes.
double RawWrite(const std::string& bytes, const std::string& path)
{
    const double t0 = WallSeconds();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (std::size_t at = 0; at < bytes.size(); at += 16384)
        if (!PWriteAll(fd, bytes.data() + at, std::min<std::size_t>(16384, bytes.size() - at), static_cast<off_t>(at)))
            std::exit(1);
    ::close(fd);
    const double t = WallSeconds() - t0;
    fs::remove(path);
    return t;
}

ClassificationTables Tables()
{
    ClassificationTables tables;
    tables.RrnTable[1] = T_Rrn_Lst{168, 5, 0, 0};
    tables.RrnCount = 1;
    for (int e = 1; e <= 20; ++e)
        tables.ExchangeNames[static_cast<std::size_t>(e)] = "EXCH" + std::to_string(e);
    return tables;
}

struct Run {
    double walk = 0, copy = 0;
    int32_t queued = 0;
    std::string out;
};

// The copy part as the viewer runs it on dataDir, without windows.
struct CopyRig {
    ViewerSettings settings;
    ViewerSettingsFile file{settings};
    const ClassificationTables tables = Tables();
    ViewState view;
    NullViewingServices steps;
    CopyServices services;

    CopyRig(const std::string& dataDir, bool flatFiles)
        : services(steps, view, dataDir, file, tables, WalkLinks{}, CopyWindowLinks{})
    {
        settings.FlatFileFlag = flatFiles;
        steps.AttachView(view);
    }
    // Copy-queue steps until the running copy ended.
    void RunCopy()
    {
        while (view.CopyActive && !services.CheckCopyQueue()) {
        }
    }
};

Run Copy(const std::string& dataDir, bool compressed, const std::string& date = "20261214")
{
    CopyRig rig(dataDir, false);
    CopyQueue& q = rig.services.Queue();
    const std::string target = dataDir + "copy.out";
    q.OpenTarget(target, CopyOutput::Mode::Overwrite);
    Run r;
    double t0 = WallSeconds();
    r.queued = q.QueuePeriod({date, "000000", date, "235959"}, false);
    r.walk = WallSeconds() - t0;
    t0 = WallSeconds();
    q.StartCopy(CopyForm{compressed, false, 80});
    rig.RunCopy();
    r.copy = WallSeconds() - t0;
    ReadWholeFile(target, r.out);
    fs::remove(target);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
    const std::string base = bench::ScratchFolder(argc, argv, "kestova_copy_bench");
    ManualClock clock(QDateTime(QDate(2026, 12, 14), QTime(23, 59)));
    SetCurrentClock(&clock);
    ManualTickWaiter waiter(clock);
    SetTickWaiter(&waiter);

    const auto& kinds = bench::kEntryKinds;
    std::printf("copy of %d stored reports of 20 lines\n", n);
    std::printf("%-20s %-10s %12s %12s %10s %12s %8s\n", "entry kind", "copy form", "walk rec/s", "copy rep/s", "MB/s",
                "raw MB/s", "ratio");
    for (const bench::EntryKind& kind : kinds) {
        const std::string dir = base + std::to_string(&kind - kinds) + "/";
        fs::remove_all(dir);
        bench::BuildDay(dir, n, kind.options);
        for (bool compressed : {false, true}) {
            const Run r = Copy(dir, compressed);
            if (r.queued != n) {
                std::fprintf(stderr, "queued %d of %d\n", r.queued, n);
                return 1;
            }
            const double raw = RawWrite(r.out, dir + "raw.out");
            const double mb = static_cast<double>(r.out.size()) / 1e6;
            std::printf("%-20s %-10s %12.0f %12.0f %10.1f %12.1f %8.2f\n", kind.name,
                        compressed ? "compressed" : "plain", n / r.walk, n / r.copy, mb / r.copy, mb / raw,
                        raw > 0 ? r.copy / raw : 0.0);
        }
        fs::remove_all(dir);
    }

    // The weekly export: Monday 02:00, the reports on the Sunday before.
    const std::string dir = base + "flat/";
    fs::remove_all(dir);
    bench::BuildDay(dir, n, StoreOptions{false, true, false}, "20261213", [](int i) { return static_cast<uint8_t>(i % 20 + 1); });
    clock.Set(QDateTime(QDate(2026, 12, 14), QTime(2, 0)));
    CopyRig rig(dir, true);
    const double t0 = WallSeconds();
    rig.steps.FlatFileScheduleTick(2, 2, 2, 2, true);
    // One step walks the week for one exchange on the window thread.
    double longestStep = 0;
    while (rig.steps.FlatFileRunning()) {
        const double s0 = WallSeconds();
        rig.services.FlatFileExportStep();
        longestStep = std::max(longestStep, WallSeconds() - s0);
        rig.RunCopy();
    }
    const double export_ = WallSeconds() - t0;
    // Its text as one plain copy of the day, for the baseline.
    const Run whole = Copy(dir, false, "20261213");
    const double raw = RawWrite(whole.out, dir + "raw.out");
    int archives = 0;
    for (const auto& entry : fs::directory_iterator(dir + "FlatFiles"))
        archives += entry.path().extension() == ".zip";
    std::printf("weekly export, 20 exchanges, %d reports: %.2f s (%d archives, %.0f rep/s); raw write of its %.1f MB: "
                "%.3f s\n",
                n, export_, archives, n / export_, static_cast<double>(whole.out.size()) / 1e6, raw);
    std::string indexBytes;
    const double r0 = WallSeconds();
    ReadWholeFile(ReportIndexFile(DayFolder(dir, "20261213"), "20261213"), indexBytes);
    const double readIndex = WallSeconds() - r0;
    std::printf("longest export step (one exchange's walk of the week): %.3f s; the copy's walk of the whole day: "
                "%.3f s; read() of its index: %.3f s\n",
                longestStep, whole.walk, readIndex);
    fs::remove_all(base);
    SetTickWaiter(nullptr);
    SetCurrentClock(nullptr);
    return 0;
}
