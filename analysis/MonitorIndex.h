#pragma once
// The day monitor index: dayFolder + yyyymmdd + ".IDM", beside the day index.
// A plain run of 40-byte copies of the day index records of the reports that
// matched, in the order they were recorded, without header; the record
// number of a copy is what the monitor's lists show and look a report up by.
// The day index readers of the store read it (same record layout); this is
// its one writer.

#include "core/store/ReportIndex.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestova {

// dayFolder (ending in "/", without exchange sub-folder) + yyyymmdd + ".IDM"
std::string MonitorIndexFile(const std::string& dayFolder, std::string_view yyyymmdd);

// The copy as it is written: the record with its reserved byte (offset 30) 0.
T_ReportIndex_rec MonitorIndexCopy(const T_ReportIndex_rec& rec);

// Appends the copy of rec behind the last whole record of the file, which is
// created when missing; the record number it got, nullopt when the file could
// not be opened or written (the file keeps its whole records).
std::optional<int32_t> AppendMonitorIndexRecord(const std::string& path, const T_ReportIndex_rec& rec);

// A data entry of one day: where it lies and in which data file; equal for
// the copies of one report wherever they stand.
uint64_t StoredEntryKey(const T_ReportIndex_rec& rec);

} // namespace kestova
