// The behaviour indicator. First the Reload of one day of 64 exchanges x 96
// quarter hours (an RRN 35 and an RRN 6080 report each, 12288 reports),
// offscreen through the real report display and the window, measured from
// the click to the end; its baseline from the same run reads the same
// records' entries raw with the store's reader, in index order. Then one live
// RRN 35 report with BehaviorBox full (3000 lines), its day-file line
// included; its baseline is the raw append of that line (open, write, close).
// Usage: kestova_behavior_bench [repeats of the live report=2000] [base folder=$TMPDIR or /tmp]

#include "analysis/KpiValues.h"
#include "analysis/widgets/BehaviorForm.h"
#include "core/Settings.h"
#include "core/Tables.h"
#include "core/ThreadStringList.h"
#include "core/store/DayStore.h"
#include "core/store/StoreFormat.h"
#include "platform/Clock.h"
#include "platform/SoundOutput.h"
#include "tests/analysis/BehaviorReports.h"
#include "viewing/ReportDisplay.h"
#include "viewing/ViewState.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace kestova;
namespace fs = std::filesystem;

namespace {

// The one day written, reloaded and named in the index and data file names; the report texts write
// the same day as "2026-12-14".
constexpr const char* kDate = "20261214";
// Exchange numbers run 1..64, so ExchangeNames is filled and read at indexes 1 to 64, never 0.
constexpr int kExchanges = 64;
// 64 exchanges x 96 quarter hours x 2 report kinds = 12288 index records.
constexpr int kQuarters = 96;

// Seconds on the steady clock; only differences between two calls mean anything.
double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Pads to two digits: 7 gives "07", 12 gives "12".
std::string Two(int v)
{
    return (v < 10 ? "0" : "") + std::to_string(v);
}

// The day, in time order: per quarter hour every exchange's VLR report at
// mm:00 and its RRN 35 report at mm:30.
std::vector<T_ReportIndex_rec> WriteDay(const std::string& dataDir, const ClassificationTables& tables)
{
    const std::string day = DayFolder(dataDir, kDate);
    fs::create_directories(day);
    const std::string index = ReportIndexFile(day, kDate);
    std::vector<T_ReportIndex_rec> records;
    StoreOptions options;
    options.ZippedReports = true;
    for (int q = 0; q < kQuarters; ++q) {
        // The minute is q % 4 * 15 + 1, so q = 5 gives hh "01" and mm "16", and the day's times
        // fall at minutes 01, 16, 31 and 46.
        const std::string hh = Two(q / 4), mm = Two(q % 4 * 15 + 1);
        // Kind 0 writes all 64 reports of a quarter at second 00 before kind 1 writes the ones at
        // second 30, so the records go in ascending time.
        for (int kind = 0; kind < 2; ++kind) {
            for (int e = 1; e <= kExchanges; ++e) {
                std::vector<std::string> lines;
                if (kind == 0) {
                    // The last argument differs for each exchange and quarter: e = 3, q = 5 gives
                    // " 103005".
                    lines = test::VlrReport(kDate, hh + mm, " " + std::to_string(100000 + e * 1000 + q));
                } else {
                    test::Rrn35 r;
                    // The RRN 35 report carries the exchange's name from the tables, so main fills
                    // ExchangeNames before it calls WriteDay.
                    r.Name = tables.ExchangeNames[static_cast<std::size_t>(e)];
                    r.Date = "2026-12-14";
                    r.Time = hh + ":" + mm + ":30";
                    r.Index = 700 + e;
                    r.A732 = 1000;
                    r.A734 = 100 + q;
                    lines = test::Rrn35Report(r);
                }
                T_ReportIndex_rec rec;
                rec.SetDate(kDate);
                rec.SetTime(hh + mm + (kind == 0 ? "00" : "30"));
                rec.Rrn = kind == 0 ? 6080 : 35;
                rec.Group = 1;
                rec.Exchange = static_cast<uint8_t>(e);
                // Every entry goes to group 1's data file, matching rec.Group; the run ends if a
                // write fails, since nothing after it can be measured.
                const auto entry = AppendReportEntry(ReportDataFile(day, kDate, 1), lines, 0, options);
                if (!entry.ok()) {
                    std::fprintf(stderr, "cannot write the day\n");
                    std::exit(1);
                }
                // Position, line count and flags come from the written entry, so the index record
                // finds that entry again.
                rec.Position = entry.Position;
                rec.Lines = entry.Lines;
                rec.Flags = entry.Flags;
                // Each record is inserted into the index file as it is written, and also kept so
                // main can count the reports.
                InsertIndexRecord(index, rec);
                records.push_back(rec);
            }
        }
    }
    return records;
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is made, so the form and report display run with no screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int repeats = argc > 1 ? std::atoi(argv[1]) : 2000;
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = argc > 2 ? argv[2] : (tmp ? tmp : "/tmp");
    const std::string dataDir = base + "/kestova_behavior_bench/";
    fs::remove_all(dataDir);
    fs::create_directories(dataDir);

    // Every time read through the current clock comes from this one pinned at 23:59 of the bench
    // day; it is reset to nullptr before exit.
    ManualClock clock(QDateTime(QDate(2026, 12, 14), QTime(23, 59)));
    SetCurrentClock(&clock);
    ViewerSettings settings;
    settings.BehaviorBringToFront = false;
    settings.PlaySound = false;
    ClassificationTables tables;
    for (int e = 1; e <= kExchanges; ++e)
        tables.ExchangeNames[static_cast<std::size_t>(e)] = "EXCH" + std::to_string(e);
    const std::vector<T_ReportIndex_rec> records = WriteDay(dataDir, tables);

    ViewState view;
    ReportDisplay display(view, dataDir, settings, tables, {[](std::string_view) {}, [] { return false; }});
    NullSoundOutput sounds;
    std::vector<std::string> behaviorBox;
    int beep = 0;
    std::array<T_ExchValue_rec, ExchangeCount> vlr{};
    // behaviorBox and beep are handed by reference, so this main reads the box the indicator
    // fills.
    BehaviorParts parts{dataDir, settings, tables.ExchangeNames, tables, sounds, behaviorBox, beep, vlr, [] { return true; }};
    BehaviorIndicator indicator(parts);
    std::array<T_KpiTimer, ExchangeCount> kpiTimers{};
    KpiValues kpi(KpiParts{dataDir, settings, tables.ExchangeNames, kpiTimers, vlr});
    bool busy = false;
    BehaviorReloadLinks links;
    // The reload runs each report through the real display and gets back the display model's
    // lines.
    links.ShowReport = [&display](const T_ReportIndex_rec& rec) -> const std::vector<std::string>* {
        display.DisplayReport(rec);
        return &display.Model().Lines;
    };
    links.CurrentExchange = [&view] { return view.CurrentExchange; };
    links.ProcessEvents = [] { QCoreApplication::processEvents(); };
    BehaviorReload reload(parts, indicator, busy, links);
    BehaviorForm form(indicator, reload, settings, {});
    // The form is the indicator's view until the view is cleared before exit.
    indicator.SetView(&form);
    form.show();

    // Reload from the click.
    form.DateInput()->setText(kDate);
    double t0 = Now();
    // Timed from the click until click() returns; the reload box is counted right after.
    form.ReloadButton()->click();
    const double reloadSeconds = Now() - t0;
    const int lines = reload.ReloadBox().Count();

    // Baseline: the same entries read raw, in index order.
    const std::string day = DayFolder(dataDir, kDate);
    t0 = Now();
    std::size_t readLines = 0;
    // Same index and data file, read with the store's reader and no display; the line count keeps
    // the reads in use.
    for (const T_ReportIndex_rec& rec : ReadIndexFile(ReportIndexFile(day, kDate))) {
        if (auto entry = ReadReportEntry(ReportDataFile(day, kDate, 1), rec))
            readLines += entry->size();
    }
    const double rawSeconds = Now() - t0;

    // One live RRN 35 report with BehaviorBox full.
    for (int i = 0; behaviorBox.size() < BehaviorIndicator::kBehaviorBoxLimit; ++i)
        indicator.BehaviorBox().Add(behaviorBox.empty() ? std::string(82, 'x') : behaviorBox.back());
    test::Rrn35 live;
    live.Name = "EXCH1";
    live.Date = "2026-12-14";
    const std::vector<std::string> liveLines = test::Rrn35Report(live);
    T_ReportIndex_rec rec;
    rec.Rrn = 35;
    rec.Exchange = 1;
    rec.Lines = static_cast<int16_t>(liveLines.size());
    TThreadStringList list;
    list.AddLines(liveLines);
    t0 = Now();
    // Each repeat builds the report anew and passes the KPI step's values straight to the
    // indicator; the time is averaged per report.
    for (int i = 0; i < repeats; ++i) {
        // The KPI step counts the index the line is made of.
        const HandledReport report{rec, list, false};
        indicator.GetBehaviorValues(report, kpi.GetBehaviorValues(report));
    }
    const double liveSeconds = (Now() - t0) / repeats;

    // The box's last line in its day-file form, ending in CR LF.
    const std::string lineText = BehaviorFileLine(behaviorBox.back()) + "\r\n";
    const std::string rawFile = dataDir + "raw.TXT";
    t0 = Now();
    for (int i = 0; i < repeats; ++i) {
        // Open, append, close on every repeat, as one line is added to a day file.
        const int fd = ::open(rawFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, lineText.data(), lineText.size()) < 0)
            std::perror("raw append");
        ::close(fd);
    }
    const double rawLiveSeconds = (Now() - t0) / repeats;

    // Reports per second is the record count over the seconds, e.g. 12288 over 2 s gives 6144.
    std::printf("Reload of %zu reports (%d behaviour lines): %.3f s, %.0f reports/s\n", records.size(), lines,
                reloadSeconds, static_cast<double>(records.size()) / reloadSeconds);
    std::printf("  baseline raw read of the same entries (%zu lines): %.3f s, %.0f reports/s\n", readLines, rawSeconds,
                static_cast<double>(records.size()) / rawSeconds);
    std::printf("Live RRN 35 report, BehaviorBox at %zu lines: %.1f us per report\n", behaviorBox.size(),
                liveSeconds * 1e6);
    std::printf("  baseline raw append of its day-file line: %.1f us\n", rawLiveSeconds * 1e6);
    // The view is cleared and the clock reset before the form and the clock go out of scope.
    indicator.SetView(nullptr);
    SetCurrentClock(nullptr);
    fs::remove_all(dataDir);
    // ReloadBox keeps its last 5000 lines.
    return lines == std::min<int>(kExchanges * kQuarters, BehaviorReload::kReloadBoxLimit) ? 0 : 1;
}
