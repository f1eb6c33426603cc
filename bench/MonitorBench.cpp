// The report monitor on one day of N stored reports of 20 lines, for each
// entry kind, with a full table of 51 triggers (50 that never match, then one
// that matches about one report in a hundred and extracts two texts):
// - the rebuild of the day's monitor index: every record of the day index
//   re-read through the day-store reader and matched, matches appended to the
//   ".IDM", as the monitor window's rebuild drives it; records per second and
//   the peak memory it adds;
// - the live matching of a new report as the store hands it over, per report,
//   beside the store's own entry and index write of the same report.
// Baselines, measured in the same run: grep -c of the matching text over the
// day's report text as one plain file, and cat of the day's data file.
// Usage: kestova_monitor_bench [reports=100000] [base folder=$TMPDIR or /tmp]

#include "analysis/ReportMonitor.h"
#include "bench/BenchDay.h"
#include "core/Settings.h"
#include "core/Tables.h"
#include "core/ThreadStringList.h"
#include "core/store/DayStore.h"
#include "core/store/StoreFormat.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <utility>
#include <vector>

using namespace kestova;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDate = "20261214";

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// kB of a field of /proc/self/status.
long StatusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::string(field).size());
    }
    return -1;
}

// Peak resident size from here on.
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::string TriggerFile()
{
    std::string text;
    for (int n = 0; n < 50; ++n) {
        char line[96];
        std::snprintf(line, sizeof line, "| 01 | 10 | CMD-%02d | 00 | 02 | V | 00 | 01 | 05 | 00 | 01 | 05 |+\r\n", n);
        text += line;
    }
    // "COUNT 99" in lines 2..10 of the reports i % 1000 = 99 and 990..999.
    text += "| 02 | 10 | COUNT 99 | 00 | 02 | BLOCKED | 00 | 01 | 11 | 01 | 20 | 10 |+\r\n";
    return text;
}

double Cpu(int who)
{
    rusage ru {};
    getrusage(who, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec)
        + static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

// Wall and processor seconds of a shell command.
std::pair<double, double> TimeCommand(const std::string& command)
{
    const double start = Now();
    const double cpu = Cpu(RUSAGE_CHILDREN);
    if (std::system(command.c_str()) == -1)
        std::fprintf(stderr, "cannot run %s\n", command.c_str());
    return {Now() - start, Cpu(RUSAGE_CHILDREN) - cpu};
}

} // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
    const std::string base = bench::ScratchFolder(argc, argv, "kestova-monitor-bench");
    fs::remove_all(base);
    fs::create_directories(base);

    ViewerSettings settings;
    ClassificationTables tables;
    tables.ExchangeNames[1] = "NORTH";
    tables.RrnTable[static_cast<std::size_t>(++tables.RrnCount)] = T_Rrn_Lst{168, 5, 0, 0};

    // The baselines' text: every report's lines, each ended by a line feed.
    const std::string textFile = base + "day.txt";
    {
        std::ofstream out(textFile, std::ios::binary);
        for (int i = 0; i < n; ++i)
            for (const std::string& line : bench::ReportLines(i))
                out << line << '\n';
    }
    const std::string grep = "grep -c 'COUNT 99' " + textFile + " > /dev/null";
    TimeCommand(grep);  // warm the page cache
    const auto [grepSeconds, grepCpu] = TimeCommand(grep);
    std::printf("%d reports of 20 lines, 51 triggers\n", n);
    std::printf("baseline grep -c over the day's text: %.3f s wall, %.3f s processor (%.0f reports/s)\n", grepSeconds,
                grepCpu, n / grepSeconds);

    std::printf("\nrebuild of the day's monitor index\n");
    std::printf("%-18s %10s %8s %8s %8s %9s %8s %8s %9s\n", "kind", "records/s", "wall s", "cpu s", "matches",
                "peak +kB", "cat s", "cat cpu", "cpu/grep");
    for (const bench::EntryKind& kind : bench::kEntryKinds) {
        const std::string dataDir = base + "day/";
        fs::remove_all(dataDir);
        bench::BuildDay(dataDir, n, kind.options);
        std::ofstream(dataDir + "Kestova.Mon", std::ios::binary) << TriggerFile();
        const std::string day = DayFolder(dataDir, kDate);
        const std::string dataFile = ReportDataFile(day, kDate, 5);
        const auto [catSeconds, catCpu] = TimeCommand("cat " + dataFile + " > /dev/null");

        std::string monitorDay = kDate;
        ReportMonitor monitor(ReportMonitorParts{dataDir, settings, tables, monitorDay, {}, {}});
        monitor.ReadTriggerStrings();
        const std::string indexFile = ReportIndexFile(day, kDate);
        const long rssBefore = StatusKb("VmRSS:");
        ResetPeak();
        const double start = Now();
        const double cpuStart = Cpu(RUSAGE_SELF);
        fs::remove(MonitorIndexFile(day, kDate));
        const int32_t records = IndexRecordCount(indexFile);
        for (int32_t i = 0; i < records; ++i) {
            T_ReportIndex_rec rec = *ReadIndexRecord(indexFile, i);
            rec.Reserved = 0;
            monitor.PutReportInMonitor(false, rec, day, kDate);
        }
        const double seconds = Now() - start;
        const double cpu = Cpu(RUSAGE_SELF) - cpuStart;
        const long peak = StatusKb("VmHWM:") - rssBefore;
        const int32_t matches = IndexRecordCount(MonitorIndexFile(day, kDate));
        std::printf("%-18s %10.0f %8.3f %8.3f %8d %9ld %8.3f %8.3f %9.1f\n", kind.name, records / seconds, seconds, cpu,
                    matches, peak, catSeconds, catCpu, cpu / grepCpu);
    }

    std::printf("\nlive matching of a new report, per report\n");
    std::printf("%-18s %12s %12s %10s\n", "kind", "store us", "monitor us", "monitor/store");
    for (const bench::EntryKind& kind : bench::kEntryKinds) {
        const std::string dataDir = base + "live/";
        fs::remove_all(dataDir);
        const std::string day = DayFolder(dataDir, kDate);
        fs::create_directories(day);
        std::ofstream(dataDir + "Kestova.Mon", std::ios::binary) << TriggerFile();
        std::string monitorDay = kDate;
        ReportMonitor monitor(ReportMonitorParts{dataDir, settings, tables, monitorDay, {}, {}});
        monitor.ReadTriggerStrings();
        const int live = std::min(n, 20000);
        double storeSeconds = 0, monitorSeconds = 0;
        TThreadStringList list;
        for (int i = 0; i < live; ++i) {
            const std::vector<std::string> lines = bench::ReportLines(i);
            T_ReportIndex_rec rec;
            rec.SetDate(kDate);
            rec.SetTime(lines[0].substr(34, 2) + lines[0].substr(37, 2) + lines[0].substr(40, 2));
            rec.Rrn = 168;
            rec.Group = 5;
            rec.Exchange = 1;
            double t = Now();
            const StoreEntryResult stored =
                StoreReportEntry(ReportDataFile(day, kDate, 5), ReportIndexFile(day, kDate), rec, lines, kind.options);
            storeSeconds += Now() - t;
            rec.Position = stored.Entry.Position;
            rec.Lines = stored.Entry.Lines;
            rec.Flags = stored.Entry.Flags;
            list.AddLines(lines);
            t = Now();
            monitor.PutReportInMonitor1(1, rec, kDate, day, list, false);
            monitorSeconds += Now() - t;
            list.Clear();
        }
        std::printf("%-18s %12.2f %12.2f %10.3f\n", kind.name, storeSeconds / live * 1e6, monitorSeconds / live * 1e6,
                    monitorSeconds / storeSeconds);
    }
    fs::remove_all(base);
    return 0;
}
