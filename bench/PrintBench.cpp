// Printing: one day of N stored reports of 20 lines per entry kind, queued
// and printed to a file through the copy buffer one step at a time, as the
// idle pass runs it; characters per second and the share of the time spent
// outside the character steps (queue entry, index record, report read, line
// fetch). The same load on the recording canvas. Baseline from the same
// run: a plain sequential write of the same output bytes in 16 KB writes.
// Usage: kestova_print_bench [reports=10000] [base folder=$TMPDIR or /tmp]

#include "bench/BenchDay.h"
#include "core/Settings.h"
#include "core/Tables.h"
#include "platform/FileIo.h"
#include "viewing/PrintQueue.h"
#include "viewing/PrintRecordingCanvas.h"
#include "viewing/ViewState.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

using namespace kestova;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double RawWrite(const std::string& bytes, const std::string& path)
{
    const auto t0 = Clock::now();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (std::size_t at = 0; at < bytes.size(); at += 16384)
        if (!PWriteAll(fd, bytes.data() + at, std::min<std::size_t>(16384, bytes.size() - at), static_cast<off_t>(at)))
            std::exit(1);
    ::close(fd);
    return Seconds(Clock::now() - t0);
}

struct Run {
    double seconds = 0;
    double outsideChars = 0;  // seconds in the steps that hand over no character
    int64_t chars = 0;
};

Run PrintDay(const std::string& dataDir, int n, const ClassificationTables& tables, PrintCanvas& canvas,
             const std::string& target)
{
    ViewState view;
    PrintQueueState queueState;
    ViewerSettings settings;
    settings.PrinterName = "Office";
    bool ready = true, toFile = false, jobOpen = false, endRequested = false;
    int16_t timer = 0;
    PrintLinks links;
    links.File.FreeKB = [](const std::string&) { return 1 << 30; };
    PrintQueue queue(view, queueState, PrintFlags{ready, toFile, jobOpen, endRequested, timer}, dataDir, settings,
                     tables, canvas, links);
    view.Nav.CurrentDay = "20261214";
    view.Nav.CurrentDayFolder = DayFolder(dataDir, "20261214");
    const std::vector<T_ReportIndex_rec> recs = ReadIndexFile(ReportIndexFile(view.Nav.CurrentDayFolder, "20261214"));
    for (int i = 0; i < n; ++i) {
        view.Nav.CurrentRecNo = i;
        view.Nav.IndexRecView = recs[static_cast<std::size_t>(i)];
        queue.PutIntoPrintQueue();
    }
    if (!target.empty())
        queue.StartPrintToFile(target, CopyOutput::Mode::Overwrite);
    Run run;
    const auto t0 = Clock::now();
    for (;;) {
        // A character step (each line's last one hands over none).
        if (queue.Step() == PrintQueue::CharacterStep) {
            ++run.chars;
            if (queue.CheckPrintQueue())
                break;
            continue;
        }
        const auto s0 = Clock::now();
        const bool done = queue.CheckPrintQueue();
        run.outsideChars += Seconds(Clock::now() - s0);
        if (done)
            break;
    }
    queue.CloseOutput();
    run.seconds = Seconds(Clock::now() - t0);
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::atoi(argv[1]) : 10000;
    const std::string base = bench::ScratchFolder(argc, argv, "kestova_print_bench");
    ClassificationTables tables;
    tables.RrnTable[1] = T_Rrn_Lst{168, 5, 0, 0};
    tables.RrnCount = 1;
    tables.ExchangeNames[1] = "NORTH";
    std::printf("%d reports of 20 lines, one day, printed one step at a time\n", n);
    for (const bench::EntryKind& kind : bench::kEntryKinds) {
        fs::remove_all(base);
        fs::create_directories(base);
        bench::BuildDay(base, n, kind.options);
        const std::string target = base + "print.txt";
        PrintRecordingCanvas fileCanvas;
        const Run file = PrintDay(base, n, tables, fileCanvas, target);
        std::string bytes;
        ReadWholeFile(target, bytes);
        const double raw = RawWrite(bytes, base + "raw.txt");
        PrintRecordingCanvas canvas;
        canvas.SetKeepCalls(false);
        const Run paper = PrintDay(base, n, tables, canvas, {});
        std::printf("%-18s to file: %.0f chars/s (%.1f MB in %.3f s), %.1f %% outside the character steps "
                    "(%.1f us per report) | raw 16 KB writes of the same bytes: %.0f chars/s (%.4f s)\n",
                    kind.name, static_cast<double>(bytes.size()) / file.seconds, bytes.size() / 1e6, file.seconds,
                    100 * file.outsideChars / file.seconds, 1e6 * file.outsideChars / n,
                    static_cast<double>(bytes.size()) / raw, raw);
        std::printf("%-18s recording canvas: %.0f chars/s (%.3f s), %.1f %% outside the character steps "
                    "(%.1f us per report), %zu lines\n",
                    kind.name, static_cast<double>(paper.chars) / paper.seconds, paper.seconds,
                    100 * paper.outsideChars / paper.seconds, 1e6 * paper.outsideChars / n, canvas.TextCount());
    }
    fs::remove_all(base);
    return 0;
}
