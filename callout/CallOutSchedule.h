#pragma once
// The trigger file "Kestova.Str" and the schedule file "Kestova.sch" of the
// data folder, as the call-out reads them.

#include "callout/CallOutRecord.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QDateTime;

namespace kestova {

inline constexpr const char* kScheduleFile = "Kestova.sch";
inline constexpr const char* kTriggerFile = "Kestova.Str";

// Five entries per active trigger: the four search texts ("F" for an absent
// one), then the message ("F" when empty). A trigger without a first search
// text would match every report and is left out.
std::vector<std::string> ParseTriggerStrings(std::string_view fileText);

struct ScheduleReading {
    // The schedule fields of the line in force (ScheduleStart, Person1 ..
    // Sms2); the report fields stay 0.
    TCallOutRecord Schedule;
    std::string ScheduleSwitchTime;  // "yyyymmddhhmm" of the next line; empty when none
    std::string NextScheduleStart;   // first 20 characters of the next line
};

// The line in force at now is the last whose first 19 characters are not
// after now as "yyyy, mm, dd, hh:mm"; the first later line gives the switch.
// Blank lines are no periods.
ScheduleReading ParseCallOutSchedule(std::string_view fileText, const QDateTime& now);

// The ten fields after the markers " 1)" .. " 10)", each marker looked for
// after the one before, so a number written "(044) 123" cannot end a field.
std::vector<std::string> ScheduleFields(std::string_view line);

// The files of dataDir (found whatever their case); empty results when absent.
// The raw lines, as the editors show them; nullopt when the file is there
// but cannot be read, so that it is not taken for an empty one.
std::optional<std::vector<std::string>> ReadScheduleLines(const std::string& dataDir);
std::optional<std::vector<std::string>> ReadTriggerLines(const std::string& dataDir);
// Rewrite the file with the lines (each ended by CR LF) through a temporary
// file; on failure the old file stays, ErrorText names it and false returns.
bool WriteScheduleLines(const std::string& dataDir, const std::vector<std::string>& lines);
bool WriteTriggerLines(const std::string& dataDir, const std::vector<std::string>& lines);
// A file that is there but cannot be read reads as empty, with its path in
// unreadPath (cleared otherwise).
std::vector<std::string> ReadTriggerFile(const std::string& dataDir, std::string* unreadPath = nullptr);
ScheduleReading ReadScheduleFile(const std::string& dataDir, const QDateTime& now, std::string* unreadPath = nullptr);

} // namespace kestova
