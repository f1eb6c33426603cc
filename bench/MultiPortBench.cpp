// Multi-port intake under load: 32 fake exchanges on loopback (in their own
// thread) each send bursts of reports; the intake's pump frames them and
// writes every report into a day store. Prints reports per second through
// the pump into the store, the longest pump pass against its 10 ms tick, and
// the peak resident memory.
// Usage: kestova_multiport_bench [reports per source=1000] [burst=50] [folder=$TMPDIR or /tmp] [null|store]
//        [gap between bursts in ms=2]
// "null" counts the reports instead of storing them.

#include "core/multiport/MultiPortIntake.h"
#include "core/store/ReportSink.h"
#include "core/store/StoreFormat.h"
#include "platform/Clock.h"
#include "platform/TickWait.h"
#include "fakeexchange/FakeExchange.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>

using namespace kestova;
using kestova::test::FakeExchange;
namespace fs = std::filesystem;

namespace {

// Writes each report as the viewer's store would: one data entry and its
// index record in time order.
class DayStoreSink : public ReportSink {
public:
    explicit DayStoreSink(const std::string& dir) : data_(dir + "20261214.01"), index_(dir + "20261214.IDX") {}
    bool StoreBlocked() const override { return false; }
    void PutReportInFile(TThreadStringList& lines, uint8_t presetFlags) override
    {
        if (nullStore) {
            ++stored;
            lines.Clear();
            return;
        }
        std::vector<std::string> report;
        for (int i = 1; i + 1 < lines.Count(); ++i)
            report.push_back(lines.Get(i));
        T_ReportIndex_rec rec;
        const std::string header = report.empty() ? std::string() : report[0];
        const std::string time = header.size() >= 42 ? header.substr(34, 2) + header.substr(37, 2) + header.substr(40, 2)
                                                     : std::string("000000");
        rec.SetTime(time);
        std::memcpy(rec.Date, "20261214", 8);
        rec.Flags = presetFlags;
        if (StoreReportEntry(data_, index_, rec, report, StoreOptions{}).ok())
            ++stored;
        lines.Clear();
    }
    long stored = 0;
    bool nullStore = false;  // count only: the pump's own cost

private:
    std::string data_, index_;
};

std::string ReportText(int source, int k)
{
    // One second's burst: equal times keep arrival order, so the index grows
    // at its end as it does for live reports.
    const char* time = "12:00:00";
    char seq[48];
    std::snprintf(seq, sizeof seq, "    SEQ=%04d  RRN=%05d", k % 10000, 1000 + k % 300);
    return FakeExchange::Report("SOURCE" + std::to_string(source),
                                {"*** ALARM TRUNK GROUP FAULT", seq, "    TRUNK GROUP   17   CIRCUIT   25",
                                 "    STATE         FAULTY  BLOCKED", "    CAUSE         REMOTE END NOT ANSWERING",
                                 "    END OF REPORT"},
                                "2026-12-14", time);
}

long PeakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int perSource = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int burst = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
    const int gapMs = argc > 5 ? std::max(0, std::atoi(argv[5])) : 2;
    const char* tmp = std::getenv("TMPDIR");
    const fs::path base = fs::path(argc > 3 ? argv[3] : (tmp ? tmp : "/tmp")) / "kestova_multiport_bench";
    fs::remove_all(base);
    fs::create_directories(base);

    // Connection attempts without the real 165 ms waits.
    ManualClock clock;
    ManualTickWaiter waiter(clock);
    SetTickWaiter(&waiter);

    QThread exchanges;
    exchanges.start();
    QObject context;
    context.moveToThread(&exchanges);
    std::vector<FakeExchange*> fakes(MultiPortSourceCount);
    QMetaObject::invokeMethod(
        &context,
        [&] {
            for (int n = 0; n < MultiPortSourceCount; ++n) {
                auto* fake = new FakeExchange;
                fake->Listen();
                fake->Pause(500);  // until every source is connected
                for (int sent = 0; sent < perSource;) {
                    std::string text;
                    for (int b = 0; b < burst && sent < perSource; ++b, ++sent)
                        text += ReportText(n + 1, sent);
                    fake->Send(text).Pause(gapMs);
                }
                fake->Silence();
                fakes[static_cast<std::size_t>(n)] = fake;
            }
        },
        Qt::BlockingQueuedConnection);

    ViewerSettings settings;
    ExchangeNameList names{};
    for (int n = 1; n <= MultiPortSourceCount; ++n)
        settings.MultiPortSources[static_cast<std::size_t>(n)] = {
            true, "127.0.0.1", static_cast<int16_t>(fakes[static_cast<std::size_t>(n - 1)]->Port()), "", false, false};
    DayStoreSink sink(base.string() + "/");
    sink.nullStore = argc > 4 && std::string(argv[4]) == "null";
    TThreadStringList mpq, reportLines;
    std::mutex lock;
    MultiPortHost host;
    MultiPortIntake intake(settings, names, sink, mpq, reportLines, lock, host);

    const long total = static_cast<long>(perSource) * MultiPortSourceCount;
    double longestPassMs = 0;
    long passes = 0, passesOver10 = 0;
    QElapsedTimer wall;
    wall.start();
    double firstStoreMs = -1, lastStoreMs = 0;

    // Timed as the multi-port window times its pump.
    QTimer pump;
    pump.setSingleShot(true);
    pump.setInterval(10);
    pump.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pump, &QTimer::timeout, [&] {
        const int64_t began = CurrentClock().ElapsedMs();
        QElapsedTimer pass;
        pass.start();
        const long before = sink.stored;
        intake.Timer10MsecTimer();
        const double ms = static_cast<double>(pass.nsecsElapsed()) / 1e6;
        longestPassMs = std::max(longestPassMs, ms);
        ++passes;
        if (ms > 10.0)
            ++passesOver10;
        if (sink.stored > before) {
            if (firstStoreMs < 0)
                firstStoreMs = static_cast<double>(wall.elapsed());
            lastStoreMs = static_cast<double>(wall.elapsed());
        }
        if (sink.stored >= total || wall.elapsed() > 120000)
            app.quit();
        else
            pump.start(RestOfIntervalMs(began, 10));
    });
    QTimer cycle;
    cycle.setInterval(5);  // the walk at 200 Hz: all 32 connect within the exchanges' first pause
    QObject::connect(&cycle, &QTimer::timeout, [&] { intake.Timer01secTimer(); });
    pump.start();
    cycle.start();
    app.exec();

    const double seconds = (lastStoreMs - firstStoreMs) / 1000.0;
    std::printf("sources            %d, reports %ld (%d per source, bursts of %d every %d ms)\n",
                MultiPortSourceCount, total, perSource, burst, gapMs);
    std::printf("stored             %ld%s\n", sink.stored, sink.nullStore ? " (counted, not stored)" : " (day store)");
    std::printf("reports per second %.0f (first to last store, %.2f s)\n", seconds > 0 ? sink.stored / seconds : 0.0,
                seconds);
    std::printf("pump passes        %ld, longest %.2f ms, over 10 ms: %ld\n", passes, longestPassMs, passesOver10);
    std::printf("peak memory        %ld KB resident\n", PeakRssKb());

    QMetaObject::invokeMethod(
        &context, [&] { qDeleteAll(fakes); }, Qt::BlockingQueuedConnection);
    exchanges.quit();
    exchanges.wait();
    SetTickWaiter(nullptr);
    fs::remove_all(base);
    return sink.stored == total ? 0 : 1;
}
