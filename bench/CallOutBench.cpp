// Call-out files under load: N alarms of 20 lines in one day through
// StoreAlarmRecord, a whole read-back walk, SetRecordsAsPlayed with mask 7
// and the longest single engine step of a run over them, each beside a raw
// write or read of the same bytes; then the store's trigger test, 1,000
// triggers on a 500-line report, beside a plain substring scan of the same
// texts.
// Usage: kestova_callout_bench [alarms=10000] [base folder=$TMPDIR or /tmp]

#include "callout/CallOutEngine.h"
#include "callout/CallOutSubsystem.h"
#include "callout/CallOutTrigger.h"
#include "callout/SimulatedTelephony.h"
#include "core/Settings.h"
#include "platform/Clock.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kestova;
namespace fs = std::filesystem;

namespace {

using Seconds = std::chrono::duration<double>;

// Seconds from start to now on the steady clock.
double Since(std::chrono::steady_clock::time_point start)
{
    return Seconds(std::chrono::steady_clock::now() - start).count();
}

// A host whose every callback does nothing, so no window, log list, terminal text or beep enters
// the timings.
class QuietHost final : public CallOutHost {
public:
    void SetCallOutWindowVisible(bool) override {}
    void LogListChanged() override {}
    void ShowTerminalText(const std::string&) override {}
    void Beep() override {}
};

// A header whose time is 12:mm:ss from n (n = 61 gives 12:01:01), then lines - 1 alarm lines that
// differ by n and line number.
std::vector<std::string> Report(int n, int lines)
{
    std::vector<std::string> out;
    char buf[96];
    std::snprintf(buf, sizeof buf, "    NORTH_CENTRAL      2026-12-14  12:%02d:%02d", n / 60 % 60, n % 60);
    out.emplace_back(buf);
    for (int i = 1; i < lines; ++i) {
        std::snprintf(buf, sizeof buf, "*** ALARM =%04d. BOARD %d UNIT %d LINE %d FAULT CODE %08d   ", n % 10000, n % 7,
                      n % 13, i, n * 31 + i);
        out.emplace_back(buf);
    }
    return out;
}

// Opens, appends and closes once per chunk, one chunk per alarm; a failed or short write aborts,
// so the time always covers every byte.
double RawWrite(const std::string& path, const std::vector<std::string>& chunks)
{
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& c : chunks) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, c.data(), c.size()) != static_cast<ssize_t>(c.size()))
            std::abort();
        ::close(fd);
    }
    return Since(start);
}

// Reads each file whole in 64 KiB blocks; a file that cannot be opened is skipped.
double RawRead(const std::vector<std::string>& paths)
{
    const auto start = std::chrono::steady_clock::now();
    std::vector<char> buf(1 << 16);
    for (const std::string& p : paths) {
        const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
        while (fd >= 0 && ::read(fd, buf.data(), buf.size()) > 0) {
        }
        if (fd >= 0)
            ::close(fd);
    }
    return Since(start);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int alarms = argc > 1 ? std::atoi(argv[1]) : 10000;
    const char* tmpEnv = std::getenv("TMPDIR");
    const fs::path base = argc > 2 ? fs::path(argv[2]) : fs::path(tmpEnv ? tmpEnv : "/tmp");
    // The process id keeps two runs in one base folder apart; the folder is removed at the end.
    const fs::path dir = base / ("kestova_callout_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string dataDir = dir.string() + "/";

    ViewerSettings settings;
    // Alarm centre on, but every way of calling out and every shared modem off, so the engine only
    // works on its files.
    settings.AlarmCtrActive = true;
    settings.DoVoiceCallOut = settings.DoEmails = settings.DoPaging = settings.SendToOtherPC = false;
    settings.ModemSharedEmail = settings.ModemSharedVoice = settings.ModemSharedPager = false;
    SystemClock clock;
    // State shared with the engine; main raises StoringAlarm around each store and CallOutPending
    // before the run.
    CallOutSteps::State shared;
    SimulatedTelephony sim;
    NoCompanions partners;
    QuietHost host;
    NoCallOutEmail email;
    NoVoiceMenu menu;
    CallOutEngine engine({dataDir, settings, clock, shared, sim, partners, host, email, menu});

    std::vector<std::vector<std::string>> reports;
    std::vector<std::string> rawChunks;
    for (int n = 0; n < alarms; ++n) {
        reports.push_back(Report(n, 20));
        // The same text blocks plus CallOutRecordSize filler bytes for the record, written by the
        // raw baseline.
        rawChunks.push_back(AlarmTextBlocks(reports.back(), "Board alarm") + std::string(CallOutRecordSize, 'r'));
    }
    // Every alarm is stored with this one index record, RRN 35 at 12:00:00 of the bench day.
    T_ReportIndex_rec idx;
    idx.SetDate("20261214");
    idx.SetTime("120000");
    idx.Rrn = 35;

    auto start = std::chrono::steady_clock::now();
    double worstStore = 0;
    for (const auto& r : reports) {
        const auto one = std::chrono::steady_clock::now();
        shared.StoringAlarm = true;
        engine.StoreAlarmRecord(idx, r);
        shared.StoringAlarm = false;
        worstStore = std::max(worstStore, Since(one));
    }
    const double store = Since(start);
    const double rawWrite = RawWrite(dataDir + "raw.bin", rawChunks);
    std::printf("%d alarms of 20 lines: StoreAlarmRecord %.3f s (%.1f us each, worst %.1f us); "
                "raw open-append-close of the same bytes %.3f s\n",
                alarms, store, store / alarms * 1e6, worstStore * 1e6, rawWrite);

    // The walk and the raw reads use the files of the engine's current day.
    const std::string day = engine.Files().Today();
    const std::vector<std::string> dayFiles = {engine.Files().IndexFile(day), engine.Files().AlarmFile(day)};
    start = std::chrono::steady_clock::now();
    // Mask 2 walk, first record then each next one, counting the records found.
    int walked = engine.Player().GetFirstReport(2) ? 1 : 0;
    while (engine.Player().GetNextReport(2))
        ++walked;
    const double walk = Since(start);
    std::printf("whole walk (first + next, mask 2, text loaded): %d records %.3f s; raw read of both files %.4f s\n",
                walked, walk, RawRead(dayFiles));

    start = std::chrono::steady_clock::now();
    engine.Player().SetRecordsAsPlayed(7);
    const double played = Since(start);
    std::printf("SetRecordsAsPlayed mask 7 over %d records: %.3f s; raw read of the index %.4f s\n", alarms, played,
                RawRead({dayFiles[0]}));

    // A run over the same records with every bit set again: the longest step.
    {
        // Pending is set to 7 on every record and written back, so the run has all three bits to
        // work on for each record.
        std::vector<TCallOutRecord> records;
        engine.Files().ReadAllRecords(day, records);
        for (std::size_t i = 0; i < records.size(); ++i) {
            records[i].Pending = 7;
            engine.Files().WriteRecord(day, static_cast<int32_t>(i), records[i]);
        }
    }
    shared.CallOutPending = true;
    double longest = 0;
    int32_t longestState = -1;
    // At most 100 passes, one engine step each, ending once nothing is pending or the state
    // reaches 1000.
    for (int pass = 0; pass < 100 && shared.CallOutPending && shared.CallOutState < 1000; ++pass) {
        // The state is read before the step, so the longest step is reported with the state it
        // began in.
        const int32_t state = shared.CallOutState;
        const auto one = std::chrono::steady_clock::now();
        engine.HandleAlarmCenter();
        if (Since(one) > longest) {
            longest = Since(one);
            longestState = state;
        }
    }
    std::printf("longest engine step of an all-ways-off run over %d records: state %d, %.3f s\n", alarms,
                longestState, longest);

    // Trigger test: 1,000 triggers that do not match on a 500-line report.
    std::vector<std::string> triggers;
    for (int t = 0; t < 1000; ++t) {
        triggers.push_back("NO SUCH TEXT " + std::to_string(t));
        // Each trigger is its text then four "F" fields, five entries per trigger, 5000 in all.
        triggers.insert(triggers.end(), {"F", "F", "F", "F"});
    }
    const std::vector<std::string> big = Report(1, 500);
    const int rounds = 20;
    start = std::chrono::steady_clock::now();
    int matched = 0;
    for (int r = 0; r < rounds; ++r)
        matched += MatchTriggers(triggers, big, big.size() - 1).Matched ? 1 : 0;
    const double match = Since(start) / rounds;
    std::string joined;
    for (const std::string& l : big)
        joined += l + "\n";
    start = std::chrono::steady_clock::now();
    std::size_t found = 0;
    for (int r = 0; r < rounds; ++r)
        for (std::size_t t = 0; t < triggers.size(); t += 5)
            found += joined.find(triggers[t]) != std::string::npos ? 1 : 0;
    const double scan = Since(start) / rounds;
    std::printf("trigger test, 1000 triggers on a 500-line report: %.2f ms (matched %d); "
                "substring scan of the joined text %.2f ms (found %zu)\n",
                match * 1e3, matched, scan * 1e3, found);

    fs::remove_all(dir);
    return 0;
}
