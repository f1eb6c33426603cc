#pragma once
// Work on the day store as a whole: the daily retention run, the walk from
// day to day for the report view, and the free space of a copy's target.

#include "core/Tables.h"
#include "core/store/ReportIndex.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestova {

class ClassificationTables;

struct HousekeepingState {
    // Armed by the store at the first report of a new day; a completed
    // retention run clears it, one ended by a fault leaves it set.
    bool DeleteOldDue = false;
};

// The retention run: 1861 days back from today, deleting data files whose
// group's retention has passed, then the index and statistics files of days
// left without judged files (and without files in a sub-folder the exchange
// table no longer names), then empty folders. Pauses one tick per day.
// Touches nothing outside dataDir: folders are opened without following
// symbolic links and only regular files are deleted. With halvik only the
// flag is cleared. A run that closing() ends early leaves the flag set.
void DeleteOldReports(const std::string& dataDir, const ClassificationTables& tables, bool halvik,
                      HousekeepingState& state, const std::function<bool()>& closing = {});

// How a retention run judges files and paces itself; the viewer's and the
// collector's runs differ only in these.
struct RetentionRules {
    // Months a data file of group (the number its extension begins with, 0
    // when it begins with none) is kept; a negative result leaves it unjudged.
    std::function<int(int group)> MonthsFor;
    // Extensions of the files named after the day that go, in the day folder,
    // once the day holds no judged file; compared without regard to case.
    std::vector<std::string> DayFileExtensions;
    // Letters of the statistics files (the letter and an exchange number
    // 00..64 as extension) that go with them.
    std::string StatisticsLetters;
    // Ticks waited before each day.
    int TicksPerDay = 0;
    // Called after each folder listing that found a file; true ends the run.
    std::function<bool()> AfterListing;
    // Asked before each day and during its pause; true ends the run.
    std::function<bool()> Stop;
};

// The retention of group: the table's for the groups it sets (0..40), the
// default for any other.
int RetentionMonths(const std::array<uint8_t, 61>& deleteMonths, int group);

// The viewer's rules: RetentionMonths for groups 0..60, the index and the H,
// T and B statistics files, one tick per day.
RetentionRules ViewerRetentionRules(const std::array<uint8_t, 61>& deleteMonths);

// Walks the 1861 days back from today under rules (see DeleteOldReports).
// False when AfterListing or Stop ended it early.
bool RunRetention(const std::string& dataDir, const ExchangeNameList& exchangeNames, const RetentionRules& rules);

// Judges every regular file of folder (which must lie below dataDir) against
// the retention of its group as of today (yyyymmdd) and deletes the expired
// ones. True when at least one file was judged.
bool DeleteExpiredFiles(const std::string& dataDir, const std::string& folder, std::string_view today,
                        const std::array<uint8_t, 61>& deleteMonths);

// today with its month moved back months months, the day of month kept:
// ("20240520", 3) gives "20240220".
std::string RetentionLimit(std::string_view today, int months);
// Whether text begins with eight digits, as every day's name and store file does.
bool IsEightDigitDate(std::string_view text);

// The report view's position in the store.
struct DayNavigation {
    std::string CurrentDay;        // yyyymmdd of the open day index
    std::string CurrentDayFolder;  // its day folder
    std::string DataFileName;      // data folder of the shown report
    int32_t CurrentRecNo = 0;      // record number in the open day index
    int32_t LastRecNo = -1;        // number of its last record
    std::string DayIndexFile;      // index file of CurrentDay
    T_ReportIndex_rec IndexRecView{};  // the shown report's index record
    // The report monitor's day follows the navigated day; the monitor owns
    // it, so the viewer hands the setter in. Copies of the position carry it.
    std::function<void(const std::string& day)> FollowMonitorDay;
};

// Opens date (first 8 characters yyyymmdd) or the nearest later day with an
// index, trying at most 365 days and not beyond the day after today.
bool GotoDay(DayNavigation& nav, const std::string& dataDir, std::string_view date);
// Positions CurrentRecNo in DayIndexFile at time (first 6 characters hhnnss),
// or near it when no record has that time; sets LastRecNo. False without an
// exact match.
bool GotoHour(DayNavigation& nav, std::string_view time);
// The nearest earlier day with an index, at most 365 days back.
bool PreviousDay(DayNavigation& nav, const std::string& dataDir);
// The nearest later day with an index, at most 365 days on and not past
// today's number plus 2; also sets DataFileName from IndexRecView.
bool NextDay(DayNavigation& nav, const std::string& dataDir, const ExchangeNameList& exchangeNames);

// Free kilobytes where a copy to copyTarget goes: the folder of copyTarget
// when it names an existing one, else the data folder. -1 when it cannot be
// measured.
int32_t CheckDiskSpace(const std::string& copyTarget, const std::string& dataDir);

} // namespace kestova
