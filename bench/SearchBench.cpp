// A search without a hit over one day: N reports of 20 lines for each entry
// kind (packed, 64-byte records with and without line codes), each handed to
// DisplayReport in search mode as the walk does; then the whole search as the
// viewer runs it: one walk per report through the day index, back to back as
// the idle pass takes the search step again while it has work. The baseline
// is grep -c over the same report text as one plain file, run in the same
// process run.
// Usage: kestova_search_bench [reports=100000] [base folder=$TMPDIR or /tmp]

#include "core/Settings.h"
#include "core/Tables.h"
#include "core/store/DayStore.h"
#include "core/store/ReportIndex.h"
#include "core/store/StoreFormat.h"
#include "platform/Clock.h"
#include "viewing/ReportDisplay.h"
#include "viewing/ViewState.h"
#include "viewing/ViewingServices.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace kestova;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDate = "20261214";
constexpr int kLinesPerReport = 20;
constexpr const char* kMissing = "NO SUCH TEXT ANYWHERE";

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::vector<std::string> MakeReport(int id)
{
    char buf[160];
    std::vector<std::string> lines;
    std::snprintf(buf, sizeof buf, "    NORTH_CENTRAL     2026-12-14  %02d:%02d:%02d", id / 3600 % 24, id / 60 % 60,
                  id % 60);
    lines.push_back(buf);
    std::snprintf(buf, sizeof buf, "*** ALARM =%04d.   0168   TRUNK FAULT REPORT", id % 10000);
    lines.push_back(buf);
    for (int i = 2; i < kLinesPerReport; ++i) {
        std::snprintf(buf, sizeof buf, "  OBJECT %-12d CIRCUIT %5d    STATE ===== %8d   blocked  idle  %4d", id,
                      i * 37, id * 13 + i, i);
        lines.push_back(buf);
    }
    return lines;
}

struct Kind {
    const char* Name;
    uint8_t Flags;  // before packing
    bool Packed;
};

// Writes the day's data file of group 1 in one go and returns the records.
std::vector<T_ReportIndex_rec> WriteDay(const std::string& folder, const Kind& kind, int n)
{
    std::vector<T_ReportIndex_rec> recs;
    std::string data;
    for (int id = 0; id < n; ++id) {
        const auto lines = MakeReport(id);
        T_ReportIndex_rec rec;
        rec.SetDate(kDate);
        rec.Rrn = 168;
        rec.Group = 1;
        rec.Lines = kLinesPerReport + 2;
        rec.Flags = EntryBaseFlags(lines, 0, StoreOptions{}) | kind.Flags;
        if (kind.Packed) {
            rec.Position = static_cast<int32_t>(data.size());
            data += *BuildPackedEntry(lines);
        } else {
            rec.Position = static_cast<int32_t>(data.size() / kDataRecordSize);
            data += BuildPlainEntry(lines, rec.Flags);
        }
        recs.push_back(rec);
    }
    std::ofstream(ReportDataFile(folder, kDate, 1), std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    std::ofstream(ReportIndexFile(folder, kDate), std::ios::binary)
        .write(reinterpret_cast<const char*>(recs.data()), static_cast<std::streamsize>(recs.size() * sizeof(T_ReportIndex_rec)));
    return recs;
}

} // namespace

// The search from the newest report to the oldest, one walk per report, as
// the idle pass runs it; the number of walks taken.
int SearchWalk(const std::string& dataDir, ViewerSettings& settings, const ClassificationTables& tables)
{
    ViewState view;
    NullViewingServices steps;
    steps.AttachView(view);
    steps.StartViewEngine(ViewEngineParts{view, dataDir, settings, tables, {}, {}, {},
                                          [] { QCoreApplication::processEvents(); }, nullptr, {}, {}});
    view.ViewMode = view.SearchMode = view.SearchFlag = true;
    view.Search = MakeSearchTexts(kMissing, "", SearchAnd);
    steps.GetReportFromFile(true, true);
    int walks = 1;
    while (steps.SearchStepDue()) {
        steps.SearchStep();
        ++walks;
    }
    return walks;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ManualClock clock(QDateTime(QDate(2026, 12, 14), QTime(23, 59)));
    SetCurrentClock(&clock);
    const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
    const char* tmp = std::getenv("TMPDIR");
    const fs::path base = fs::path(argc > 2 ? argv[2] : (tmp ? tmp : "/tmp")) / "kestova_search_bench";
    if (n <= 0) {
        std::fprintf(stderr, "usage: %s [reports] [base folder]\n", argv[0]);
        return 2;
    }
    fs::remove_all(base);
    fs::create_directories(base);

    // The text grep reads: every report's lines, each ended by a line feed.
    const std::string textFile = (base / "reports.txt").string();
    {
        std::ofstream text(textFile, std::ios::binary);
        for (int id = 0; id < n; ++id)
            for (const auto& line : MakeReport(id))
                text << line << '\n';
    }
    const std::string grep = std::string("grep -c '") + kMissing + "' " + textFile + " > /dev/null";
    const std::string grepI = std::string("grep -ci '") + kMissing + "' " + textFile + " > /dev/null";
    auto timeCommand = [](const std::string& command) {
        const double t0 = Now();
        if (std::system(command.c_str()) == -1)
            return -1.0;
        return Now() - t0;
    };
    timeCommand(grep);  // warm the page cache
    const double grepSeconds = timeCommand(grep);
    const double grepISeconds = timeCommand(grepI);

    std::printf("%d reports of %d lines in one day, folder %s\n", n, kLinesPerReport, base.c_str());
    std::printf("grep -c: %.3f s (%.0f reports/s), grep -ci: %.3f s (%.0f reports/s)\n", grepSeconds, n / grepSeconds,
                grepISeconds, n / grepISeconds);
    std::printf("%-16s %12s %10s %12s %12s\n", "kind", "reports/s", "seconds", "x grep -c", "x grep -ci");

    const Kind kinds[] = {{"packed", IdxFlagPacked, true}, {"64-byte coded", 0, false}, {"64-byte plain", IdxFlagNoLineCodes, false}};
    ViewerSettings settings;
    ClassificationTables tables;
    int status = 0;
    for (const Kind& kind : kinds) {
        const std::string dataDir = (base / kind.Name).string() + "/";
        const std::string day = DayFolder(dataDir, kDate);
        fs::create_directories(day);
        const auto recs = WriteDay(day, kind, n);

        ViewState view;
        view.SearchMode = true;
        view.Search = MakeSearchTexts(kMissing, "", SearchAnd);
        view.Nav.CurrentDayFolder = day;
        ReportDisplay display(view, dataDir, settings, tables, ReportDisplayLinks{});
        int hits = 0;
        const double t0 = Now();
        for (int i = 0; i < n; ++i) {
            view.Nav.CurrentRecNo = i;
            view.Nav.IndexRecView = recs[static_cast<std::size_t>(i)];
            if (!display.DisplayReport(recs[static_cast<std::size_t>(i)]))
                ++hits;
        }
        const double seconds = Now() - t0;
        if (hits != 0 || display.Model().SearchDateLabel.empty()) {
            std::printf("  %s: %d reports ended the search\n", kind.Name, hits);
            status = 1;
        }
        std::printf("%-16s %12.0f %10.3f %11.1fx %11.1fx\n", kind.Name, n / seconds, seconds, seconds / grepSeconds,
                    seconds / grepISeconds);

        const double w0 = Now();
        const int walks = SearchWalk(dataDir, settings, tables);
        const double walkSeconds = Now() - w0;
        // One walk per report and one more that finds the start of the store.
        if (walks != n + 1) {
            std::printf("  %s walk: %d walks for %d reports\n", kind.Name, walks, n);
            status = 1;
        }
        const std::string walkName = std::string(kind.Name) + " walk";
        std::printf("%-16s %12.0f %10.3f %11.1fx %11.1fx\n", walkName.c_str(), n / walkSeconds, walkSeconds,
                    walkSeconds / grepSeconds, walkSeconds / grepISeconds);
    }
    fs::remove_all(base);
    SetCurrentClock(nullptr);
    return status;
}
