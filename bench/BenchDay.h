#pragma once
// One day of stored reports for the benchmarks, made with the store's entry
// builders and written in one go rather than by one locked append per report.

#include "core/TextRoutines.h"
#include "core/store/DayStore.h"
#include "core/store/ReportIndex.h"
#include "core/store/StoreFormat.h"

#include "platform/FileLock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace kestova::bench {

inline double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Seconds to read path whole with read(): the baseline beside a reader.
inline double ReadWhole(const std::string& path)
{
    const double t0 = WallSeconds();
    FileHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::vector<char> buffer(1 << 20);
    while (::read(fd.get(), buffer.data(), buffer.size()) > 0) {
    }
    return WallSeconds() - t0;
}

// A second of the day as "hhmmss" (an index record's time) or "hh:mm:ss"
// (a report header's).
inline std::string HhMmSs(int secs, bool colons = false)
{
    char buf[16];
    if (colons)
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", secs / 3600, secs / 60 % 60, secs % 60);
    else
        std::snprintf(buf, sizeof buf, "%02d%02d%02d", secs / 3600, secs / 60 % 60, secs % 60);
    return buf;
}

inline std::vector<std::string> ReportLines(int i)
{
    char header[96];
    std::snprintf(header, sizeof header, "    NORTH             2026-12-14  %02d:%02d:%02d", (i / 3600) % 24,
                  (i / 60) % 60, i % 60);
    std::vector<std::string> lines = {header, "***  ALARM =0042.   0168"};
    for (int l = 2; l < 20; ++l)
        lines.push_back("TRUNK GROUP " + std::to_string(l) + "      STATE ====  BLOCKED    COUNT " +
                        std::to_string(i % 1000));
    return lines;
}

// One day of n reports in time order: the entries as the store's entry
// builders make them, written in one stream, and their index records.
// exchangeOf gives each report's exchange (1 when unset).
inline void BuildDay(const std::string& dataDir, int n, const StoreOptions& options, const char* kDate = "20261214",
                     const std::function<uint8_t(int)>& exchangeOf = {})
{
    const std::string day = DayFolder(dataDir, kDate);
    std::filesystem::create_directories(day);
    std::string data, index;
    for (int i = 0; i < n; ++i) {
        const std::vector<std::string> lines = ReportLines(i);
        T_ReportIndex_rec rec;
        rec.SetDate(kDate);
        // Wider than int past 24,856 reports.
        rec.SetTime(HhMmSs(static_cast<int>(static_cast<long long>(i) * 86399 / n)));
        rec.Rrn = 168;
        rec.Group = 5;
        rec.Exchange = exchangeOf ? exchangeOf(i) : 1;
        rec.Lines = static_cast<int16_t>(lines.size() + 2);
        rec.Flags = EntryBaseFlags(lines, 0, options);
        if (options.ZippedReports) {
            rec.Flags |= IdxFlagPacked;
            rec.Position = static_cast<int32_t>(data.size());
            data += *BuildPackedEntry(lines);
        } else {
            if (!options.Compress)
                rec.Flags |= IdxFlagNoLineCodes;
            rec.Position = static_cast<int32_t>(data.size() / kDataRecordSize);
            data += BuildPlainEntry(lines, rec.Flags);
        }
        index.append(reinterpret_cast<const char*>(&rec), sizeof rec);
    }
    std::FILE* out = std::fopen(ReportDataFile(day, kDate, 5).c_str(), "wb");
    std::FILE* idx = std::fopen(ReportIndexFile(day, kDate).c_str(), "wb");
    if (!out || !idx || std::fwrite(data.data(), 1, data.size(), out) != data.size()
        || std::fwrite(index.data(), 1, index.size(), idx) != index.size()) {
        std::fprintf(stderr, "cannot write the day store under %s\n", dataDir.c_str());
        std::exit(1);
    }
    std::fclose(out);
    std::fclose(idx);
}

// The entry kinds a stored day is built in, one bench row each.
struct EntryKind {
    const char* name;
    StoreOptions options;
};
inline const EntryKind kEntryKinds[] = {
    {"plain, line codes", StoreOptions{true, false, false}},
    {"plain, no codes", StoreOptions{false, false, false}},
    {"packed", StoreOptions{false, true, false}},
};

// The bench's scratch folder: argv[2], else $TMPDIR or /tmp, + "/" + name + "/".
inline std::string ScratchFolder(int argc, char** argv, const char* name)
{
    const char* tmp = std::getenv("TMPDIR");
    return (argc > 2 ? std::string(argv[2]) : std::string(tmp ? tmp : "/tmp")) + "/" + name + "/";
}

} // namespace kestova::bench
