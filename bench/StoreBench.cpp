// Day store throughput: stores N reports of 20 lines into one day for each
// entry kind, in time order and with +-10 minutes of jitter, reads them all
// back and compares with plain sequential writes of the same byte count.
// Each kind is stored three ways: through the entry and index layer alone,
// through the viewer's whole store routine (header reading, date test,
// store, dispatch to the null handlers) and through the collector's writer;
// the two writers both report by report, as the main port and the import
// store, and in passes of 45 reports, as the pumps hand over 1001 lines.
// Usage: kestova_store_bench [reports=100000] [base folder=$TMPDIR or /tmp]

#include "analysis/AnalysisServices.h"
#include "callout/CallOutServices.h"
#include "core/MainWindowLink.h"
#include "core/Mnemonics.h"
#include "core/Settings.h"
#include "core/StatusLine.h"
#include "core/Tables.h"
#include "core/TextRoutines.h"
#include "core/ThreadStringList.h"
#include "core/store/DayStore.h"
#include "core/store/Housekeeping.h"
#include "core/store/ReportIndex.h"
#include "core/store/ReportStore.h"
#include "core/store/StoreFormat.h"
#include "viewer/StoreWiring.h"
#include "platform/Clock.h"
#include "platform/SoundOutput.h"
#include "service/store/CollectorStore.h"
#include "viewing/PrintQueueFile.h"
#include "viewing/ServerState.h"
#include "bench/BenchDay.h"
#include "viewing/ViewState.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

using namespace kestova;
using kestova::bench::HhMmSs;
namespace fs = std::filesystem;

namespace {

// The one day every run stores into; the generated headers print the same day as 2026-12-14, and
// main sets its manual clock to noon of that day.
constexpr const char* kDate = "20261214";
// MakeLines reserves this count, and its fixed layout comes to exactly 20 lines: 9 head lines, 7
// table rows and 4 tail lines.
constexpr int kLinesPerReport = 20;
// Eight exchange names: a report picks one by group % 8, and FillTables puts them in exchange
// slots 1..8, so the name in slot group % 8 + 1 matches the header.
const char* const kNames[] = {"NORTH_CENTRAL", "HARBOUR_EAST", "AIRPORT_T2", "RIVERSIDE_01", "OLD_TOWN",
                              "INDUSTRIAL_PK", "UNIVERSITY", "SOUTH_GATE"};

// Format calls StoreReportEntry directly, Viewer goes through ReportStore::PutReportInFile, and
// Collector goes through CollectorStore with STX/ETX framing lines around each report.
enum class Routine { Format, Viewer, Collector };

// Process CPU time in seconds from CLOCK_PROCESS_CPUTIME_ID; only differences between two calls
// are used.
double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The steady clock is used so that differences are not disturbed by changes to the system clock;
// the epoch itself has no meaning here.
double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One generated report: its time of day in seconds (0..86399), its group (1..40) and its 20 text
// lines.
struct Report {
    int Seconds = 0;  // time of day
    uint8_t Group = 1;
    std::vector<std::string> Lines;
};

// Pads on the right with spaces; longer strings come back whole rather than cut, e.g. "OLD_TOWN"
// padded to 17 gains 9 spaces.
std::string Pad(std::string s, std::size_t width)
{
    if (s.size() < width)
        s.append(width - s.size(), ' ');
    return s;
}

// Zero-pads to the width with %0*ld, and a wider value keeps all its digits: Num(7, 4) gives
// "0007", while Num(12345, 4) gives "12345".
std::string Num(long v, int width)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*ld", width, v);
    return buf;
}

// A realistic exchange printout: header with name/date/time in fixed columns,
// alarm line, sequence line, blank runs, "=====" rulers and number columns.
std::vector<std::string> MakeLines(int index, int secs, uint8_t group, std::mt19937& rng)
{
    static const char* states[] = {"BUSY", "IDLE", "BLOCKED", "FAULT", "TEST"};
    // All draws come from the caller's generator in a fixed order, so the same seed yields the
    // same texts.
    std::uniform_int_distribution<int> d(0, 99999);
    std::vector<std::string> l;
    l.reserve(kLinesPerReport);
    // cols 5-21 name, 23-32 date, 35-42 time; then urgency, sequence and RRN
    l.push_back("    " + Pad(kNames[group % 8], 17) + " 2026-12-14  " + HhMmSs(secs, true));
    // The second number is 1000 + group, the RRN that FillTables maps back to that group; e.g.
    // group 7 prints "1007".
    l.push_back("  *  ALARM =" + Num(index % 10000, 4) + ".   " + Num(1000 + group, 4));
    l.push_back("  *  ALARM   CLASS " + std::to_string(d(rng) % 4 + 1) + "   GROUP " + Num(group, 2));
    // The 8-digit index after "SEQ=" is what the read-back check recovers, from characters 4..11
    // of this line; e.g. i = 42 gives "SEQ=00000042".
    l.push_back("SEQ=" + Num(index, 8) + "  RRN=" + Num(d(rng) % 32768, 5) + "   ORIGIN " + Num(d(rng), 5));
    l.push_back("");
    l.push_back("");
    l.push_back(std::string(60, '='));
    l.push_back("   UNIT     LINE      STATE          COUNT       DURATION");
    l.push_back(std::string(60, '='));
    // Each row ends in two spaces, which the read-back check expects the store to drop, since it
    // compares against TrimRightStr of every line.
    for (int k = 0; k < 7; ++k)
        l.push_back("   " + Num(d(rng) % 64, 3) + "      " + Num(d(rng) % 10000, 4) + "      " +
                    Pad(states[d(rng) % 5], 10) + "     " + Num(d(rng), 5) + "       " + Num(d(rng) % 3600, 4) +
                    "  ");
    l.push_back(std::string(60, '-'));
    l.push_back("   TOTAL " + Num(d(rng), 5) + "          LOAD " + Num(d(rng) % 100, 2) + " %");
    l.push_back("");
    l.push_back("  END OF REPORT");
    return l;
}

std::vector<Report> MakeReports(int n, bool jitter)
{
    // The seeds are fixed, and the jitter has its own generator, so the text draws are the same in
    // both orders and only the times differ between them.
    std::mt19937 rng(20261214u);
    std::mt19937 jrng(600u);
    std::uniform_int_distribution<int> j(-600, 600);
    std::vector<Report> out(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // The product is taken in long long because i * 86400 passes the int range once i exceeds
        // 24855; e.g. n = 100000 and i = 50000 give 43200, which is noon.
        int secs = static_cast<int>(static_cast<long long>(i) * 86400 / n);
        if (jitter)
            secs = std::clamp(secs + j(jrng), 0, 86399);
        Report& r = out[static_cast<std::size_t>(i)];
        r.Seconds = secs;
        // Groups cycle through 1..40.
        r.Group = static_cast<uint8_t>(1 + i % 40);
        r.Lines = MakeLines(i, secs, r.Group, rng);
    }
    return out;
}

// Times are in seconds; DataBytes is the size of every data file except the index; Mismatches come
// from the read-back check and Failures from store calls.
struct Figures {
    double StoreWall = 0, StoreCpu = 0, ReadWall = 0, PlainWall = 0;
    uint64_t DataBytes = 0;
    int Mismatches = 0, Failures = 0;
};

// The whole viewer around its store, with the null handlers.
struct ViewerRig {
    ViewerSettings Settings;
    ClassificationTables Tables;
    MnemonicTable Mnemonics;
    NullCallOutServices CallOut;
    NullAnalysisServices Analysis;
    NullMainWindowLink Window;
    NullSoundOutput Sounds;
    ServerState Server;
    ViewState View;
    StatusLineState StatusLine;
    PrintQueueState PrintQueue;
    HousekeepingState Housekeeping;
    bool SeqArmed = false;
    int16_t SeqNumber = 0;
};

// RRN 1001..1040 name groups 1..40; the exchanges carry the bench's names.
void FillTables(ClassificationTables& tables)
{
    tables.ExchangeNames[0] = "All Exchanges";
    for (int i = 0; i < 8; ++i)
        tables.ExchangeNames[static_cast<std::size_t>(i + 1)] = kNames[i];
    // RrnCount starts at 1 and is pre-incremented, so the forty entries land in slots 2..41 and
    // the count ends at 41; e.g. g = 1 goes to slot 2 with RRN 1001.
    tables.RrnCount = 1;
    for (int g = 1; g <= 40; ++g)
        tables.RrnTable[static_cast<std::size_t>(++tables.RrnCount)] =
            T_Rrn_Lst{static_cast<int16_t>(1000 + g), static_cast<uint8_t>(g), 0, 0};
}

// Each call works in a fresh temporary folder: it stores all reports by the chosen routine, sizes
// the data, reads everything back through the index, verifies it, times a plain-write baseline and
// removes the folder. When pass > 0, stores are grouped into passes of that many reports.
Figures RunOne(const std::string& base, const std::vector<Report>& reports, const StoreOptions& options,
               Routine routine, int pass)
{
    Figures f;
    std::string tmpl = base + "/kestova_store_bench.XXXXXX";
    // mkdtemp fills in XXXXXX in place and creates the folder; if that fails, the whole bench
    // exits with status 1.
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    const std::string root = tmpl + "/";
    // The day folder is created up front because the Format routine writes straight into it.
    const std::string day = DayFolder(root, kDate);
    fs::create_directories(day);
    const std::string idx = ReportIndexFile(day, kDate);
    const int n = static_cast<int>(reports.size());

    ViewerRig rig;
    FillTables(rig.Tables);
    // The viewer's settings follow the entry kind, so all three routines write the same kind of
    // entry.
    rig.Settings.Compress = options.Compress;
    rig.Settings.ZippedReports = options.ZippedReports;
    ViewerStoreWiring wiring(StoreWiringParts{root, rig.Settings, rig.Window, rig.CallOut, rig.CallOut, rig.Analysis,
                                              rig.Server, rig.View, rig.PrintQueue});
    ReportStore viewer(ReportStoreLinks{root, rig.Settings, rig.Tables, rig.Mnemonics, rig.Window, rig.Sounds,
                                        wiring.Activity(), rig.StatusLine, rig.Housekeeping, rig.SeqArmed,
                                        rig.SeqNumber, {}, {}});
    wiring.Attach(viewer);
    CollectorStore collector(
        CollectorStoreSettings{root, options.ZippedReports, options.Compress, options.AllowExternal}, rig.Tables);
    // One list is reused across reports: the viewer is expected to consume it, and the collector
    // path clears it explicitly.
    TThreadStringList list;

    // Store.
    double w0 = WallSeconds(), c0 = CpuSeconds();
    for (int i = 0; i < n; ++i) {
        const Report& r = reports[static_cast<std::size_t>(i)];
        // At each multiple of pass, the previous pass is closed (except before the first) and a
        // new one is opened on both stores; e.g. n = 100 with pass 45 begins passes at 0, 45 and
        // 90.
        if (pass > 0 && i % pass == 0) {
            if (i > 0) {
                viewer.EndStorePass();
                collector.EndStorePass();
            }
            viewer.BeginStorePass();
            collector.BeginStorePass();
        }
        // The Format path builds the index record itself; Exchange = group % 8 + 1 matches the
        // name slot used in the header, and SeqNo is masked to 15 bits so it fits a non-negative
        // int16.
        if (routine == Routine::Format) {
            T_ReportIndex_rec rec;
            rec.SetTime(HhMmSs(r.Seconds, false));
            rec.SetDate(kDate);
            rec.Group = r.Group;
            rec.Exchange = static_cast<uint8_t>(r.Group % 8 + 1);
            rec.SeqNo = static_cast<int16_t>(i & 0x7fff);
            if (!StoreReportEntry(ReportDataFile(day, kDate, r.Group), idx, rec, r.Lines, options).ok())
                ++f.Failures;
            continue;
        }
        // The collector receives an STX line before each report and an ETX line plus two empty
        // lines after it, and all three trailing lines end up stored.
        if (routine == Routine::Collector)
            list.Add("\x02");
        for (const auto& line : r.Lines)
            list.Add(line);
        if (routine == Routine::Viewer) {
            viewer.PutReportInFile(list, 0);
            // Any lines the viewer leaves in the list are counted as a failed store.
            if (list.Count() != 0)
                ++f.Failures;
        } else {
            list.Add("\x03");
            list.Add("");
            list.Add("");
            collector.PutReportInFile(list);
            list.Clear();
        }
    }
    // This closes the last open pass.
    if (pass > 0) {
        viewer.EndStorePass();
        collector.EndStorePass();
    }
    f.StoreWall = WallSeconds() - w0;
    f.StoreCpu = CpuSeconds() - c0;
    // The walk takes every regular file under the day, exchange subfolders included, but leaves
    // out the index.
    for (const auto& e : fs::recursive_directory_iterator(day))
        if (e.is_regular_file() && e.path() != idx)
            f.DataBytes += e.file_size();

    // Read back, in index order, as the viewer does.
    std::vector<char> seen(static_cast<std::size_t>(n), 0);
    std::vector<std::optional<std::vector<std::string>>> got;
    got.reserve(static_cast<std::size_t>(n));
    w0 = WallSeconds();
    const std::vector<T_ReportIndex_rec> recs = ReadIndexFile(idx);
    for (const T_ReportIndex_rec& rec : recs) {
        // Each entry's folder is derived from its record's exchange and flags, the same way for
        // every routine.
        const std::string folder = day + ExchangeSubDir(rec.Exchange, rec.Flags, rig.Tables.ExchangeNames);
        got.push_back(ReadReportEntry(ReportDataFile(folder, kDate, rec.Group), rec));
    }
    f.ReadWall = WallSeconds() - w0;

    // Verify outside the timed part. Line 3 names the report; the collector
    // keeps the ETX line and the two empty lines after it.
    const std::size_t extra = routine == Routine::Collector ? 3 : 0;
    // A record count that differs from n adds the size of the difference to the mismatches.
    if (static_cast<int>(recs.size()) != n) {
        std::printf("  index holds %zu records, expected %d\n", recs.size(), n);
        f.Mismatches += std::abs(static_cast<int>(recs.size()) - n);
    }
    for (std::size_t k = 0; k < recs.size(); ++k) {
        // Consecutive index times must never decrease, which holds for jittered input only if the
        // store keeps the index in time order; printing stops after 10 mismatches, but counting
        // goes on.
        if (k > 0 && recs[k - 1].TimeText() > recs[k].TimeText()) {
            if (f.Mismatches < 10)
                std::printf("  index out of time order at record %zu\n", k);
            ++f.Mismatches;
        }
        const int32_t id = got[k] && got[k]->size() > 3 ? std::atoi((*got[k])[3].substr(4, 8).c_str()) : -1;
        if (id < 0 || id >= n || seen[static_cast<std::size_t>(id)]) {
            if (f.Mismatches < 10)
                std::printf("  record %zu: bad or repeated report id %d\n", k, id);
            ++f.Mismatches;
            continue;
        }
        seen[static_cast<std::size_t>(id)] = 1;
        const Report& r = reports[static_cast<std::size_t>(id)];
        // A match needs 20 + extra lines and the same time and group; only the first 20 lines are
        // compared, so the collector's trailing lines go unchecked.
        bool equal = got[k]->size() == r.Lines.size() + extra && recs[k].TimeText() == HhMmSs(r.Seconds, false) &&
                     recs[k].Group == r.Group;
        for (std::size_t L = 0; equal && L < r.Lines.size(); ++L)
            equal = (*got[k])[L] == TrimRightStr(r.Lines[L]);
        if (!equal) {
            if (f.Mismatches < 10)
                std::printf("  report %d differs on read-back\n", id);
            ++f.Mismatches;
        }
    }

    // The same total bytes with plain sequential write() calls to one file:
    // per report one write of the mean entry size and one of an index record.
    const std::string plain = root + "plain.bin";
    // The total is the measured data bytes plus one index record per report.
    const uint64_t total = f.DataBytes + static_cast<uint64_t>(n) * kIndexRecordSize;
    std::vector<char> buf(1 << 16, 'x');
    w0 = WallSeconds();
    int fd = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    uint64_t written = 0;
    for (int i = 0; i < n; ++i) {
        // The data bytes are spread evenly across reports: upTo is the cumulative target, and the
        // index bytes already written are subtracted; e.g. 1000 bytes over n = 3 gives chunks of
        // 333, 333 and 334.
        uint64_t upTo = f.DataBytes * static_cast<uint64_t>(i + 1) / static_cast<uint64_t>(n);
        uint64_t chunk = upTo - (written - static_cast<uint64_t>(i) * kIndexRecordSize);
        while (chunk > 0) {
            // Writes go out in pieces of at most 64 KiB, taken from the 'x' buffer.
            std::size_t part = static_cast<std::size_t>(std::min<uint64_t>(chunk, buf.size()));
            if (::write(fd, buf.data(), part) != static_cast<ssize_t>(part))
                std::perror("write");
            chunk -= part;
            written += part;
        }
        if (::write(fd, buf.data(), kIndexRecordSize) != kIndexRecordSize)
            std::perror("write");
        written += kIndexRecordSize;
    }
    ::close(fd);
    f.PlainWall = WallSeconds() - w0;
    if (written != total)
        std::printf("  plain write wrote %llu of %llu bytes\n", static_cast<unsigned long long>(written),
                    static_cast<unsigned long long>(total));

    // Removing the temporary folder also takes plain.bin with it.
    fs::remove_all(tmpl);
    return f;
}

// Deflate level of packed entries: CPU and size of the report texts packed
// through one reset stream per level, beside a new stream per report at
// level 9 as the store did before.
void DeflateLevels(const std::vector<Report>& reports)
{
    std::vector<std::string> texts;
    std::size_t raw = 0;
    for (const Report& r : reports) {
        std::string t;
        for (const auto& line : r.Lines)
            t += TrimRightStr(line) + "\r\n";
        raw += t.size();
        texts.push_back(std::move(t));
    }
    // Deflate is called once with Z_FINISH for each report, so only output that fits in these 64
    // KiB is counted.
    std::string out(1 << 16, '\0');
    auto run = [&](int level, bool reuse) {
        z_stream zs{};
        // windowBits -15 selects raw deflate, with no zlib header or checksum.
        deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        uint64_t bytes = 0;
        const double c0 = CpuSeconds();
        for (const std::string& t : texts) {
            // Resetting keeps the stream's allocated state, while the other branch ends the stream
            // and starts a fresh one, so its cost includes setting up each stream.
            if (reuse) {
                deflateReset(&zs);
            } else {
                deflateEnd(&zs);
                zs = z_stream{};
                deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
            }
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(t.data()));
            zs.avail_in = static_cast<uInt>(t.size());
            zs.next_out = reinterpret_cast<Bytef*>(out.data());
            zs.avail_out = static_cast<uInt>(out.size());
            deflate(&zs, Z_FINISH);
            // total_out starts again at zero after deflateReset or a new init, so it holds the
            // size for this one report.
            bytes += zs.total_out;
        }
        const double cpu = CpuSeconds() - c0;
        deflateEnd(&zs);
        std::printf("deflate level %d %-10s %8.2f cpu us/rep %8.1f bytes/rep (%.1f %% of %zu)\n", level,
                    reuse ? "reset" : "new stream", cpu * 1e6 / static_cast<double>(texts.size()),
                    static_cast<double>(bytes) / static_cast<double>(texts.size()),
                    100.0 * static_cast<double>(bytes) / static_cast<double>(raw), raw / texts.size());
    };
    // The new-stream baseline at level 9 runs first, then reset streams at five levels.
    run(9, false);
    for (int level : {1, 3, 4, 6, 9})
        run(level, true);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    // A non-numeric or missing count gives 0 through atoi, which leads to the usage message and
    // exit code 2.
    const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
    std::string base = argc > 2 ? argv[2] : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    if (n <= 0) {
        std::fprintf(stderr, "usage: %s [reports] [base folder]\n", argv[0]);
        return 2;
    }
    struct Kind {
        const char* Name;
        StoreOptions Options;
    };
    // There are three kinds: the defaults, the defaults with Compress off, and the defaults with
    // ZippedReports on.
    StoreOptions codes;  // defaults: run codes
    StoreOptions noCodes;
    noCodes.Compress = false;
    StoreOptions packed;
    packed.ZippedReports = true;
    const Kind kinds[] = {{"plain+codes", codes}, {"plain-nocodes", noCodes}, {"packed", packed}};

    // Every header lies within 24 hours of this clock, so none fails the date test.
    ManualClock clock(QDateTime(QDate(2026, 12, 14), QTime(12, 0)));
    // The manual clock is installed for the whole process and removed again before exit.
    SetCurrentClock(&clock);
    struct Way {
        const char* Name;
        Routine R;
        int Pass;  // reports per store pass, 0 for none
    };
    // 1001 lines a pass of the pump are 45 reports of 20 lines with their
    // STX, ETX and empty lines.
    const Way ways[] = {{"format", Routine::Format, 0},     {"viewer", Routine::Viewer, 0},
                        {"viewer/45", Routine::Viewer, 45}, {"collector", Routine::Collector, 0},
                        {"coll./45", Routine::Collector, 45}};

    std::printf("%d reports of %d lines into one day, folder %s\n", n, kLinesPerReport, base.c_str());
    std::printf("%-10s %-14s %-8s %12s %12s %12s %10s %8s %6s\n", "routine", "kind", "order", "store rep/s",
                "cpu us/rep", "read rep/s", "data MB", "vs write", "bad");
    int bad = 0;
    // The ordered set runs first and the jittered set second; the deflate study runs only on the
    // ordered set.
    for (bool jitter : {false, true}) {
        const std::vector<Report> reports = MakeReports(n, jitter);
        if (!jitter)
            DeflateLevels(reports);
        for (const Way& w : ways) {
            for (const Kind& k : kinds) {
                // Each way, kind and order gets its own fresh folder, 30 runs in all.
                const Figures f = RunOne(base, reports, k.Options, w.R, w.Pass);
                bad += f.Mismatches + f.Failures;
                // The columns are reports per second, CPU microseconds per report, decimal
                // megabytes, and store time divided by plain-write time.
                std::printf("%-10s %-14s %-8s %12.0f %12.1f %12.0f %10.2f %7.1fx %6d\n", w.Name, k.Name,
                            jitter ? "jitter" : "ordered", n / f.StoreWall, f.StoreCpu * 1e6 / n, n / f.ReadWall,
                            f.DataBytes / 1e6, f.StoreWall / f.PlainWall, f.Mismatches + f.Failures);
                std::fflush(stdout);
            }
        }
    }
    SetCurrentClock(nullptr);
    // The exit code is 1 if any run had a mismatch or a failed store.
    return bad == 0 ? 0 : 1;
}
