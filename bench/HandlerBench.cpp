// The report handlers on top of the store: a mixed stream of the report
// numbers the statistics and hand-over handlers take (168, 4445, 480, 7403,
// 8361, 8362 in both forms, 7703, 1692), every flag on, stored by the
// viewer's whole store routine twice: once with the plain handlers (the
// store's own cost) and once with the statistics and hand-over files written.
// The baseline is plain write() calls of the bytes the handlers wrote, one
// per report, to one open file.
// Usage: kestova_handler_bench [reports=20000] [base folder=$TMPDIR or /tmp]

#include "analysis/AnalysisSubsystem.h"
#include "callout/CallOutServices.h"
#include "core/MainWindowLink.h"
#include "core/Mnemonics.h"
#include "core/Settings.h"
#include "core/StatusLine.h"
#include "core/Tables.h"
#include "core/ThreadStringList.h"
#include "core/store/Housekeeping.h"
#include "core/store/ReportStore.h"
#include "platform/Clock.h"
#include "platform/SoundOutput.h"
#include "viewer/StoreWiring.h"
#include "viewing/PrintQueueFile.h"
#include "viewing/ServerState.h"
#include "viewing/ViewState.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kestova;
namespace fs = std::filesystem;

namespace {

// Wall and processor seconds since it was made.
struct Stopwatch {
    // A steady clock, so the wall figure does not jump if the system time is changed during a run.
    std::chrono::steady_clock::time_point Wall0 = std::chrono::steady_clock::now();
    // std::clock counts the processor time the process has used, which is why Cpu() can differ
    // from Wall().
    std::clock_t Cpu0 = std::clock();
    double Wall() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - Wall0).count(); }
    double Cpu() const { return static_cast<double>(std::clock() - Cpu0) / CLOCKS_PER_SEC; }
};

// Overwrites text into line starting at a 1-based column and pads the line with spaces when it is
// too short. For example, column 9 with "TG5" fills string positions 8 to 10.
void Place(std::string& line, int column, const std::string& text)
{
    // The column must be at least 1, because column 1 maps to position 0.
    const std::size_t at = static_cast<std::size_t>(column - 1);
    if (line.size() < at + text.size())
        line.resize(at + text.size(), ' ');
    line.replace(at, text.size(), text);
}

// A table row of the exchange's printouts: a name, then right-aligned values
// every eleven columns up to column 134.
std::string Row(int seed)
{
    // The row starts at exactly 134 spaces, so the last value's right edge falls on the row's
    // final character.
    std::string row(134, ' ');
    Place(row, 9, "TG" + std::to_string(seed % 1000));
    for (int k = 0; k < 10; ++k) {
        const std::string v = std::to_string((seed * 37 + k * 101) % 99999);
        // Right-aligns each value so that it ends at column 35 + 11k. For k = 0, a five-digit
        // value fills columns 31 to 35. For k = 9, it ends at column 134.
        Place(row, 26 + 11 * k + 10 - static_cast<int>(v.size()), v);
    }
    return row;
}

std::vector<std::string> MakeReport(int rrn, int index, int seconds)
{
    char header[64];
    // The fixed widths (4 spaces, a name padded to 17, a space, the date, two spaces) put HH, MM
    // and SS at string positions 34, 37 and 40. The callers pass seconds below 86400, so the hour
    // stays at or below 23.
    std::snprintf(header, sizeof header, "    %-17s 2026-12-14  %02d:%02d:%02d", "NORTH", seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
    char alarm[64];
    std::snprintf(alarm, sizeof alarm, "***  ALARM =%04d.   %04d", index % 10000, rrn);
    std::vector<std::string> l = {header, alarm};
    const int count = rrn == 8362 ? 46 : 40;
    for (int n = 2; n < count; ++n)
        l.push_back(Row(index + n));
    // The period in the columns each report number reads it from.
    const auto period = [&](int line, int bh, int bm, int eh, int em) {
        std::string& s = l[static_cast<std::size_t>(line)];
        Place(s, bh, "09");
        Place(s, bm, "00");
        Place(s, eh, "10");
        Place(s, em, "00");
    };
    switch (rrn) {
    case 168: period(8, 25, 30, 38, 43); break;
    case 4445: period(10, 31, 34, 50, 53); break;
    case 480: period(10, 38, 41, 57, 60); break;
    case 7403: period(9, 20, 24, 32, 36); break;
    case 8361: period(14, 25, 28, 33, 36); break;
    case 8362:
        if (index % 2) {
            Place(l[5], 8, "ACTIVATE-MOBILE-HOURREP");
            l[12] = "    DATE: 2026-12-14";
            Place(l[14], 25, "09:00");
            Place(l[14], 33, "10:00");
        } else {
            period(9, 24, 28, 34, 38);
        }
        break;
    case 7703: l[12] = "  ORG/INC EN      :      1-2-" + std::to_string(index % 100); break;
    case 1692:
        l[5] = "  CLF FLAG         =           YES";
        l[8] = "  EN PHYS (LOG)    =           1-2-3            " + std::to_string(4000 + index % 100);
        break;
    default: break;
    }
    return l;
}

// Holds the viewer state that the wiring and the store take by reference. In Run it is declared
// before both of them, so it is destroyed after them.
struct Rig {
    ViewerSettings Settings;
    ClassificationTables Tables;
    MnemonicTable Mnemonics;
    NullCallOutServices CallOut;
    NullMainWindowLink Window;
    NullSoundOutput Sounds;
    ServerState Server;
    ViewState View;
    StatusLineState StatusLine;
    PrintQueueState PrintQueue;
    HousekeepingState Housekeeping;
    bool SeqArmed = false;
    int16_t SeqNumber = 0;
    // Its first field is NORTH, the same name that Run puts in ExchangeNames[1].
    std::vector<std::string> Cmd7703List = {"NORTH|F2|F3|D44Com|F5|F6"};
};

class CountingSender final : public CommandRequestSender {
public:
    // Counts payload bytes instead of sending anything.
    void Send(const std::string&, uint16_t, uint32_t, const std::string& payload) override { Bytes += payload.size(); }
    std::size_t Bytes = 0;
};

struct Figures {
    double Wall = 0, Cpu = 0;
    uint64_t HandlerBytes = 0;
};

// Sums the sizes of all regular files under folder, recursively. A folder that does not exist
// gives 0.
uint64_t TreeBytes(const std::string& folder)
{
    uint64_t bytes = 0;
    if (fs::exists(folder)) {
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file())
                bytes += e.file_size();
    }
    return bytes;
}

Figures Run(const std::string& base, int n, bool handlers)
{
    // mkdtemp replaces the XXXXXX suffix in place, so each run gets its own empty folder. If the
    // folder cannot be made, the program exits.
    std::string tmpl = base + "/kestova_handler_bench.XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    const std::string root = tmpl + "/";
    Rig rig;
    rig.Tables.ExchangeNames[1] = "NORTH";
    rig.Settings.Hourlyrep8362GSM = true;
    rig.Settings.ReleaseSLIFConn = true;
    // The overflow folder sits under root, so TreeBytes counts its files and remove_all deletes
    // them.
    rig.Settings.CallOverFlowDir = root + "flow";
    ManualClock clock(QDateTime(QDate(2026, 12, 14), QTime(0, 0, 1)));
    SetCurrentClock(&clock);
    CountingSender sender;
    NullAnalysisServices plain;
    AnalysisSubsystem analysis(
        ReportHandlerParts{root, rig.Settings, rig.Tables.ExchangeNames, rig.Cmd7703List, sender, clock});
    // Both runs build the same wiring and analysis object. Only the notices target changes: with
    // handlers off, the null services receive them.
    AnalysisNotices& notices = handlers ? static_cast<AnalysisNotices&>(analysis) : plain;
    ViewerStoreWiring wiring(StoreWiringParts{root, rig.Settings, rig.Window, rig.CallOut, rig.CallOut, notices,
                                              rig.Server, rig.View, rig.PrintQueue});
    wiring.Availability.StatisticsProgramFlags.fill(true);
    wiring.Availability.Cmd7703Active = true;
    ReportStore store(ReportStoreLinks{root, rig.Settings, rig.Tables, rig.Mnemonics, rig.Window, rig.Sounds,
                                       wiring.Activity(), rig.StatusLine, rig.Housekeeping, rig.SeqArmed,
                                       rig.SeqNumber, {}, {}});
    wiring.Attach(store);

    static const int kRrns[] = {168, 4445, 480, 7403, 8361, 8362, 7703, 1692};
    std::vector<std::vector<std::string>> reports;
    // All report text is built before the stopwatch starts, so generating it is not timed. With n
    // = 20000, report 10000 gets 1 + 10000·86000/20000 = 43001 s, which is 11:56:41.
    for (int i = 0; i < n; ++i)
        reports.push_back(MakeReport(kRrns[i % 8], i, 1 + i * 86000 / n));
    TThreadStringList list;
    Figures f;
    const Stopwatch watch;
    for (int i = 0; i < n; ++i) {
        // The clock is 00:00:01 plus the report's seconds. Its latest value is 00:00:01 + 86001 s
        // = 23:53:22, so every report falls on the same day.
        clock.Set(QDateTime(QDate(2026, 12, 14), QTime(0, 0, 1)).addSecs(1 + i * 86000 / n));
        for (const auto& line : reports[static_cast<std::size_t>(i)])
            list.Add(line);
        store.PutReportInFile(list, 0);
    }
    // Both readings are taken before the byte counting and cleanup, so only the store loop is
    // measured.
    f.Wall = watch.Wall();
    f.Cpu = watch.Cpu();
    SetCurrentClock(nullptr);
    // Everything but the store's own day files.
    f.HandlerBytes = TreeBytes(root + "flow");
    // In the month folder, only extensions starting .H, .T or .B count as handler output. The
    // store's other day files are left out.
    for (const auto& e : fs::recursive_directory_iterator(root + "M202612")) {
        const std::string ext = e.path().extension().string();
        if (e.is_regular_file() && (ext.starts_with(".H") || ext.starts_with(".T") || ext.starts_with(".B")))
            f.HandlerBytes += e.file_size();
    }
    fs::remove_all(tmpl);
    return f;
}

// Writes bytes of filler to one file across n reports. Each report's chunk is written in parts of
// at most 64 KiB.
double PlainWrites(const std::string& base, uint64_t bytes, int n)
{
    const std::string path = base + "/kestova_handler_bench.plain";
    std::vector<char> buf(1 << 16, 'x');
    const Stopwatch watch;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    uint64_t written = 0;
    for (int i = 0; i < n; ++i) {
        // The chunk is the cumulative target minus what has already been written, so the total is
        // exactly bytes. For bytes = 10 and n = 4, the targets are 2, 5, 7 and 10, giving chunks
        // of 2, 3, 2 and 3.
        uint64_t chunk = bytes * static_cast<uint64_t>(i + 1) / static_cast<uint64_t>(n) - written;
        while (chunk > 0) {
            const std::size_t part = static_cast<std::size_t>(std::min<uint64_t>(chunk, buf.size()));
            if (::write(fd, buf.data(), part) != static_cast<ssize_t>(part))
                std::perror("write");
            chunk -= part;
            written += part;
        }
    }
    ::close(fd);
    // The time includes open and close, but not the unlink.
    const double wall = watch.Wall();
    ::unlink(path.c_str());
    return wall;
}

} // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::atoi(argv[1]) : 20000;
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = argc > 2 ? argv[2] : (tmp ? tmp : "/tmp");

    // The store-only run comes first. The baseline then writes as many bytes as the handler run
    // produced.
    const Figures store = Run(base, n, false);
    const Figures both = Run(base, n, true);
    const double plain = PlainWrites(base, both.HandlerBytes, n);

    std::printf("%d reports, RRNs 168 4445 480 7403 8361 8362 7703 1692 in turn, every flag on\n", n);
    std::printf("  store alone (plain handlers): %9.0f reports/s, %7.1f us CPU/report\n", n / store.Wall,
                store.Cpu / n * 1e6);
    std::printf("  store + report handlers:      %9.0f reports/s, %7.1f us CPU/report\n", n / both.Wall,
                both.Cpu / n * 1e6);
    // The extra cost of the handlers is the difference of the two runs, divided by n and scaled to
    // microseconds.
    std::printf("  handlers on top:              %9.1f us wall/report, %7.1f us CPU/report\n",
                (both.Wall - store.Wall) / n * 1e6, (both.Cpu - store.Cpu) / n * 1e6);
    std::printf("  baseline: %llu handler bytes as plain write() calls, one per report: %.1f us/report\n",
                static_cast<unsigned long long>(both.HandlerBytes), plain / n * 1e6);
    return 0;
}
