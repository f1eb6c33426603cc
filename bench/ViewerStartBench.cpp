// The viewer's start-up on a day of stored reports, and the processor time
// an idle viewer uses. Builds a data folder with the shipped tables and a
// day of N stored reports, starts the main window offscreen and measures the
// start-up sequence, the time until the window is shown (it waits for its
// 3-second countdown by design), then the processor time of S seconds of
// idle event loop.
// Usage: kestova_viewer_bench [reports=100000] [idle seconds=60] [base folder=$TMPDIR or /tmp]

#include "analysis/AnalysisServices.h"
#include "callout/CallOutServices.h"
#include "core/TextRoutines.h"
#include "core/store/DayStore.h"
#include "core/store/StoreFormat.h"
#include "viewer/widgets/MainForm.h"
#include "platform/MessageBox.h"
#include "platform/SoundOutput.h"
#include "viewing/ViewingServices.h"

#include <cstdint>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

// Returns the process's user plus system time, in seconds, from getrusage.
double CpuSeconds()
{
    rusage use {};
    ::getrusage(RUSAGE_SELF, &use);
    return use.ru_utime.tv_sec + use.ru_stime.tv_sec + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// Copies the four table files from the source tree's data folder into the given folder; the
// caller's path ends in a slash, and existing copies are overwritten.
void CopyShipped(const std::string& to)
{
    for (const char* name : {"Kestova.RRN", "Kestova.Fil", "Kestova.Exc", "Kestova.Snd"})
        std::filesystem::copy_file(std::string(KESTOVA_SOURCE_DIR "/data/") + name, to + name,
                                   std::filesystem::copy_options::overwrite_existing);
}

// A day of reports in time order, as the store leaves them.
void FillDay(const std::string& dataDir, const std::string& date, int reports)
{
    const std::string day = kestova::DayFolder(dataDir, date);
    std::filesystem::create_directories(day);
    const std::string index = kestova::ReportIndexFile(day, date);
    kestova::StoreOptions options;
    for (int i = 0; i < reports; ++i) {
        // Reports are spread over the day, with max guarding against zero; e.g. 100000 reports and
        // i = 50000 give 43199, which is 11:59:59.
        const int second = static_cast<int>(int64_t{i} * 86399 / std::max(reports, 1));
        // Six characters HHNNSS go into the index record and are sliced back into HH:NN:SS for the
        // header line.
        const std::string hhnnss = kestova::WordToText(static_cast<uint16_t>(second / 3600), 2, true)
                                   + kestova::WordToText(static_cast<uint16_t>(second / 60 % 60), 2, true)
                                   + kestova::WordToText(static_cast<uint16_t>(second % 60), 2, true);
        const char* time = hhnnss.c_str();
        std::vector<std::string> lines{"    EXCH-A            2026-12-14  " + std::string(time, 2) + ":"
                                       + std::string(time + 2, 2) + ":" + std::string(time + 4, 2)};
        for (int k = 0; k < 18; ++k)
            lines.push_back("  LINE " + std::to_string(k) + " OF REPORT " + std::to_string(i));
        // Groups cycle through 1..4.
        const uint8_t group = static_cast<uint8_t>(1 + i % 4);
        // The entry is appended to its group's data file first, and IndexWrittenEntry then records
        // it in the index, with the time and date copied in as 6 and 8 raw characters.
        const auto entry = kestova::AppendReportEntry(kestova::ReportDataFile(day, date, group), lines, 0, options);
        kestova::T_ReportIndex_rec rec;
        std::memcpy(rec.Time, time, 6);
        std::memcpy(rec.Date, date.data(), 8);
        rec.Group = group;
        kestova::IndexWrittenEntry(index, rec, entry);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int reports = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int idleSeconds = argc > 2 ? std::atoi(argv[2]) : 60;
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    const std::string base = argc > 3 ? argv[3] : (tmp && *tmp ? tmp : "/tmp");
    // This must be set before QApplication is constructed so that no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // The folder name includes the process id, so runs in parallel use separate folders.
    const std::string root = base + "/kestova_viewer_bench_" + std::to_string(::getpid()) + "/";
    const std::string data = root + "data/";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(root + "locks");
    CopyShipped(root);
    {
        // A minimal INI holding only one port setting.
        std::FILE* ini = std::fopen((data + "Kestovac.INI").c_str(), "wb");
        std::fputs("[Port]\r\nComPort1=COMB\r\n", ini);
        std::fclose(ini);
    }
    const std::string today = kestova::TodayYYYYMMDD();
    QElapsedTimer fill;
    fill.start();
    FillDay(data, today, reports);
    std::printf("stored day: %d reports in %.1f s, index %lld bytes\n", reports, fill.elapsed() / 1000.0,
                static_cast<long long>(std::filesystem::file_size(
                    kestova::ReportIndexFile(kestova::DayFolder(data, today), today))));

    kestova::NullCallOutServices callOut;
    kestova::NullAnalysisServices analysis;
    kestova::NullViewingServices viewing;
    kestova::NullSoundOutput sounds;
    kestova::HeadlessMessageBoxes boxes;
    // The headless message boxes stay installed for the run and are removed before exit.
    kestova::SetMessageBoxService(&boxes);
    {
        QElapsedTimer clock;
        clock.start();
        // The form lives in an inner scope, so it is destroyed before the folder is removed.
        kestova::TMainForm form({root, {data}, root + "locks/"}, {viewing, viewing, viewing, callOut, callOut, callOut, callOut, analysis, analysis,
                                      analysis, analysis}, sounds,
                               boxes);
        const auto outcome = form.FormCreate();
        // The start-up time covers construction and FormCreate only.
        const double startMs = clock.nsecsElapsed() / 1e6;
        QEventLoop loop;
        QTimer poll;
        // The loop checks visibility every 5 ms, so the shown time includes the window's own
        // countdown.
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (form.isVisible())
                loop.quit();
        });
        poll.start(5);
        loop.exec();
        poll.stop();
        std::printf("start-up sequence: %.1f ms (outcome %d); window shown after %.1f ms\n", startMs,
                    static_cast<int>(outcome), clock.nsecsElapsed() / 1e6);

        const double cpu0 = CpuSeconds();
        QElapsedTimer wall;
        wall.start();
        // The same loop runs idle until the single shot quits it, and the CPU share is CPU time
        // over elapsed wall time.
        QTimer::singleShot(idleSeconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        const double cpu = CpuSeconds() - cpu0;
        std::printf("idle %d s: %.3f s processor time (%.2f %% of one core)\n", idleSeconds, cpu,
                    100.0 * cpu / (wall.elapsed() / 1000.0));
        form.CloseFromSignal();
    }
    kestova::SetMessageBoxService(nullptr);
    std::filesystem::remove_all(root);
    return 0;
}
