// The walk through the day index when every record fails the report filter
// (a filter or exchange selected that no report of the day matches): one
// day of N reports of 20 lines for each entry kind, walked backward from the
// newest record to the oldest in one GetReportFromFile, the Qt event loop
// served every 201 records. Baselines from the same run: reading the same
// index file raw, one 40-byte pread per record in the same order, and in one
// read of the whole file. The day is made with the store's entry builders
// and written in one go rather than by one locked append per report, which
// takes far longer than the walk being measured.
// Usage: kestova_walk_bench [reports=100000] [base folder=$TMPDIR or /tmp]

#include "core/Settings.h"
#include "core/Tables.h"
#include "core/store/DayStore.h"
#include "core/store/ReportIndex.h"
#include "platform/Clock.h"
#include "platform/FileIo.h"
#include "bench/BenchDay.h"
#include "viewing/ReportWalk.h"
#include "viewing/ViewState.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace kestova;
using kestova::bench::WallSeconds;
using kestova::bench::BuildDay;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDate = "20261214";

struct Figures {
    double walk = 0, rawPread = 0, rawWhole = 0;
};

Figures Measure(const std::string& dataDir, int n)
{
    ViewerSettings settings;
    ClassificationTables tables;
    tables.RrnTable[2] = T_Rrn_Lst{168, 5, 0, 0};
    tables.RrnCount = 2;
    tables.ExchangeNames[1] = "NORTH";
    ViewState view;
    view.Nav.CurrentDay = kDate;
    view.Nav.CurrentDayFolder = DayFolder(dataDir, kDate);
    view.Nav.CurrentRecNo = n - 1;
    view.Nav.LastRecNo = n - 1;
    view.CurrentFilter = 1;
    view.CurrentFilterMask = std::string(40, '0');  // group 5 fails
    int shown = 0;
    WalkLinks links;
    links.DisplayReport = [&shown](const T_ReportIndex_rec&) {
        ++shown;
        return false;
    };
    ReportWalker walker(view, dataDir, settings, tables, std::move(links));

    Figures f;
    double t0 = WallSeconds();
    walker.GetReportFromFile(true, false);
    f.walk = WallSeconds() - t0;
    if (view.IndexRecLast.TimeText() != "000000" || shown != 0) {
        std::fprintf(stderr, "the walk did not run to the first record\n");
        std::exit(1);
    }

    const std::string index = ReportIndexFile(DayFolder(dataDir, kDate), kDate);
    t0 = WallSeconds();
    int fd = ::open(index.c_str(), O_RDONLY | O_CLOEXEC);
    T_ReportIndex_rec rec;
    long sum = 0;
    for (int i = n - 1; i >= 0; --i) {
        if (!PReadAll(fd, &rec, sizeof rec, static_cast<off_t>(i) * 40))
            std::exit(1);
        sum += rec.Rrn;
    }
    ::close(fd);
    f.rawPread = WallSeconds() - t0;

    t0 = WallSeconds();
    std::string whole;
    ReadWholeFile(index, whole);
    for (std::size_t at = 0; at + 40 <= whole.size(); at += 40)
        sum += static_cast<unsigned char>(whole[at + 21]);
    f.rawWhole = WallSeconds() - t0;
    if (sum == 0)
        std::fprintf(stderr, "(no records read)\n");
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
    const std::string base = bench::ScratchFolder(argc, argv, "kestova_walk_bench");
    ManualClock clock(QDateTime(QDate(2026, 12, 14), QTime(23, 59)));
    SetCurrentClock(&clock);

    const auto& kinds = bench::kEntryKinds;
    std::printf("walk over %d index records of reports of 20 lines, every record failing the filter\n", n);
    std::printf("%-20s %14s %14s %14s %8s\n", "entry kind", "walk rec/s", "raw pread/s", "raw whole/s", "ratio");
    for (const bench::EntryKind& kind : kinds) {
        const std::string dir = base + std::to_string(&kind - kinds) + "/";
        fs::remove_all(dir);
        BuildDay(dir, n, kind.options);
        const Figures f = Measure(dir, n);
        std::printf("%-20s %14.0f %14.0f %14.0f %8.2f\n", kind.name, n / f.walk, n / f.rawPread, n / f.rawWhole,
                    f.rawPread > 0 ? f.walk / f.rawPread : 0.0);
        fs::remove_all(dir);
    }
    fs::remove_all(base);
    SetCurrentClock(nullptr);
    return 0;
}
