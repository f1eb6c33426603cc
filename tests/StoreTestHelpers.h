#pragma once
// Fixtures shared by the tests of the day store's writers: hand-made bytes,
// report header lines, and reading a stored report back the viewer's way.

#include "core/Tables.h"
#include "core/store/DayStore.h"
#include "core/store/StoreFormat.h"

#include <initializer_list>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace kestova::test {

inline std::string ByteString(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s += static_cast<char>(b);
    return s;
}

// A report header: name in columns 5-21, date in 23-32, time in 35-42.
inline std::string HeaderLine(const std::string& name, const std::string& date = "2026-12-14",
                              const std::string& time = "11:30:00")
{
    std::string padded = name;
    padded.resize(17, ' ');
    return "    " + padded + " " + date + "  " + time;
}

inline bool PathExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The lines of the report that record recNo of the day's index points at,
// found by the record's flags alone; a marker line when there is none.
inline std::vector<std::string> ReadStoredReport(const std::string& dataDir, const ExchangeNameList& names,
                                                 const std::string& date, int32_t recNo)
{
    const std::string day = DayFolder(dataDir, date);
    const auto rec = ReadIndexRecord(ReportIndexFile(day, date), recNo);
    if (!rec)
        return {"<no record>"};
    const std::string folder = ExchangeDataFolder(day, rec->Exchange, rec->Flags, names);
    auto lines = ReadReportEntry(ReportDataFile(folder, date, rec->Group), *rec);
    return lines ? *lines : std::vector<std::string>{"<unreadable>"};
}

// The text of a packed entry ("LS", length high byte first, raw Deflate);
// false when the header or the stream does not add up.
inline bool UnpackEntry(const std::string& entry, std::string& text)
{
    if (entry.size() < 4 || entry.compare(0, 2, "LS") != 0)
        return false;
    const std::size_t n = static_cast<uint8_t>(entry[2]) * 256u + static_cast<uint8_t>(entry[3]);
    return n == entry.size() - 4 && RawInflate(entry.substr(4), text) == InflateStatus::Ok;
}

} // namespace kestova::test
