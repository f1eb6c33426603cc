#pragma once
// The 44-character alarm line of the pop-up's two lists: urgency mark, time,
// date, report number, group and record number in fixed columns. The lists
// hold only text, so the day and record number are read back from it.

#include "core/store/ReportIndex.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kestova {

struct ViewerSettings;

inline constexpr std::size_t AlarmLineLength = 44;

// "#" class 3, "~" class 1, "_" class 2 and 0.
std::string AlarmLine(const T_ReportIndex_rec& rec, int32_t recNo);

// The day ("yyyymmdd") and record number a line points at; nullopt for a
// line too short to be one.
struct AlarmLineRef {
    std::string Day;
    int32_t RecNo = 0;
};
std::optional<AlarmLineRef> ParseAlarmLine(const std::string& line);

// A line of the day yyyymmdd whose record number is at or after
// insertedRecNo gets the number one higher, read and written at its full
// seven digits. False: line unchanged.
bool RenumberAlarmLine(std::string& line, const std::string& yyyymmdd, int32_t insertedRecNo);

// A new report raises an alarm when its class is above this (2, 1 with
// NonUrgentFlag, 0 with LowUrgentFlag as well) or the mnemonic file forces it.
int PopUpThreshold(const ViewerSettings& settings);
// The Reload list's own rule: class 3, 2 while NonUrgentFlag, 1 while
// LowUrgentFlag, each flag by itself.
bool ReloadListed(uint8_t urgency, const ViewerSettings& settings);

} // namespace kestova
