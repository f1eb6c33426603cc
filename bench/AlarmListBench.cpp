// The alarm pop-up lists under load: RenumberAlarmLines over a Current list
// of N lines of one day (a record placed at the front of the day, so every
// line moves), AddPopUpAlarm on that list, and the Reload list of a day of N
// records; each beside a plain baseline of the same size measured in the
// same run (a scan of the lines' date field, a bare append, a raw read of
// the index file).
// Usage: kestova_alarmlist_bench [lines=100000] [base folder=$TMPDIR or /tmp]

#include "callout/AlarmLine.h"
#include "callout/CallOutServices.h"
#include "callout/PopUpFeed.h"
#include "callout/PopUpList.h"
#include "core/MainWindowLink.h"
#include "core/Settings.h"
#include "core/ThreadStringList.h"
#include "core/store/DayStore.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace kestova;
namespace fs = std::filesystem;

namespace {

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

T_ReportIndex_rec Record(int n)
{
    T_ReportIndex_rec r;
    char t[16];
    std::snprintf(t, sizeof t, "%02d%02d%02d", n / 3600 % 24, n / 60 % 60, n % 60);
    r.SetTime(t);
    r.SetDate("20261214");
    r.Rrn = static_cast<int16_t>(n % 9000);
    r.Group = static_cast<uint8_t>(n % 40);
    r.Urgency = static_cast<uint8_t>(n % 4);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
    const char* tmp = std::getenv("TMPDIR");
    const fs::path base = fs::path(argc > 2 ? argv[2] : (tmp ? tmp : "/tmp")) / "kestova-alarmlist-bench";
    fs::remove_all(base);
    const std::string dataDir = base.string() + "/";

    ViewerSettings settings;
    settings.PopUpFlag = true;
    settings.PopUpBringToFront = false;
    NullMainWindowLink window;
    NullCallOutServices callOut;
    PopUpFeed feed(settings, window, callOut, callOut);
    for (int i = 0; i < n; ++i)
        callOut.AlarmBox.push_back(AlarmLine(Record(i), i));

    // RenumberAlarmLines: the new record lands at the front of the day.
    const int renumbers = 5;
    IndexMove move;
    move.Day = "20261214";
    move.RecNo = 0;
    move.AppendedAt = n;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < renumbers; ++i)
        feed.IndexMoved(move);
    const double renumber = Since(start) / renumbers;
    if (callOut.AlarmBox.front() != AlarmLine(Record(0), renumbers))
        std::abort();
    start = std::chrono::steady_clock::now();
    long same = 0;
    for (int i = 0; i < renumbers; ++i)
        for (const std::string& line : callOut.AlarmBox)
            same += std::memcmp(line.data() + 10, "2026:12:14", 10) == 0;
    const double scan = Since(start) / renumbers;
    if (same != static_cast<long>(n) * renumbers)
        std::abort();

    // AddPopUpAlarm on the list of n lines.
    const int adds = 1000;
    const T_ReportIndex_rec urgent = [] {
        T_ReportIndex_rec r = Record(1);
        r.Urgency = 3;
        return r;
    }();
    TThreadStringList lines;
    const std::vector<std::string> text;
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < adds; ++i) {
        StoredReport report{urgent, lines, text, n + i};
        feed.ReportStored(report);
    }
    const double add = Since(start) / adds;
    if (callOut.AlarmBox.size() != static_cast<std::size_t>(n + adds))
        std::abort();
    std::vector<std::string> bare(callOut.AlarmBox.begin(), callOut.AlarmBox.begin() + n);
    bare.reserve(static_cast<std::size_t>(n + adds));
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < adds; ++i)
        bare.push_back(AlarmLine(urgent, n + i));
    const double bareAdd = Since(start) / adds;

    // The Reload list of a day of n records.
    const std::string dayFolder = DayFolder(dataDir, "20261214");
    fs::create_directories(dayFolder);
    const std::string index = ReportIndexFile(dayFolder, "20261214");
    {
        std::ofstream out(index, std::ios::binary);
        for (int i = 0; i < n; ++i) {
            const T_ReportIndex_rec r = Record(i);
            out.write(reinterpret_cast<const char*>(&r), sizeof r);
        }
    }
    settings.NonUrgentFlag = settings.LowUrgentFlag = true;
    start = std::chrono::steady_clock::now();
    const auto reload = LoadReloadList(dataDir, "20261214", settings);
    const double reloadTime = Since(start);
    if (!reload || reload->size() != static_cast<std::size_t>(n - n / 4))
        std::abort();
    start = std::chrono::steady_clock::now();
    {
        std::ifstream in(index, std::ios::binary);
        std::vector<char> all(static_cast<std::size_t>(n) * sizeof(T_ReportIndex_rec));
        in.read(all.data(), static_cast<std::streamsize>(all.size()));
        if (in.gcount() != static_cast<std::streamsize>(all.size()))
            std::abort();
    }
    const double rawRead = Since(start);

    std::printf("lines %d\n", n);
    std::printf("RenumberAlarmLines (every line moves)  %9.3f ms   baseline date-field scan %9.3f ms\n",
                renumber * 1e3, scan * 1e3);
    std::printf("AddPopUpAlarm on the list, per alarm   %9.3f us   baseline bare append     %9.3f us\n", add * 1e6,
                bareAdd * 1e6);
    std::printf("Reload list of a day (%d records)  %9.3f ms   baseline raw index read  %9.3f ms\n", n,
                reloadTime * 1e3, rawRead * 1e3);
    fs::remove_all(base);
    return 0;
}
