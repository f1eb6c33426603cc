#pragma once
// The report monitor's matching side: the trigger table, the re-reading of a
// stored report through the day-store readers, and the recording of a match
// in the day monitor index. The monitor window (its grids, the loading and
// rebuilding of a day list) sits on top and is reached through MonitorScreen.

#include "analysis/MonitorIndex.h"
#include "analysis/MonitorTriggers.h"
#include "core/store/ReportIndex.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kestova {

class ClassificationTables;
class TThreadStringList;
struct ViewerSettings;

// What the monitor window does with a recorded match.
class MonitorScreen {
public:
    virtual ~MonitorScreen() = default;
    // Stop/Start of the window: while stopped, matches are recorded only.
    virtual bool MonitorStopped() const = 0;
    // One row of the today lists from a match just recorded as recNo of the
    // day's monitor index.
    virtual void PutReportInMonitorScreen(const T_ReportIndex_rec& rec, int32_t recNo, const MonitorMatch& match) = 0;
    // Loads today's list from its monitor index; with reload set, rebuilds it
    // from the day index when there is none.
    virtual bool InitOverView(int reload) = 0;
    // Any match PutReportInMonitor recorded as recNo of date's monitor index,
    // whatever the day; an other-day extraction of date lists the store's.
    virtual void MatchRecorded(const std::string& /*date*/, const T_ReportIndex_rec& /*rec*/, int32_t /*recNo*/,
                               const MonitorMatch& /*match*/)
    {
    }
};

struct ReportMonitorParts {
    std::string DataDir;  // ends in "/"
    const ViewerSettings& Settings;
    const ClassificationTables& Tables;
    // The day the today lists show, yyyymmdd; owned by the analysis state.
    const std::string& MonitorDay;
    std::function<bool()> ProgramClosing;
    // The PC's beep, for a record that points behind its data file.
    std::function<void()> Beep;
};

class ReportMonitor {
public:
    explicit ReportMonitor(ReportMonitorParts parts);

    // Loads "Kestova.Mon"; a missing file keeps the table.
    void ReadTriggerStrings();
    // The table in force. A matching keeps the table it started with, so a
    // reload meanwhile does not change it under it.
    std::shared_ptr<const MonitorTriggers> Triggers() const { return triggers_; }

    // The lines of the stored report rec points at, as the monitor matches
    // them (MonitorReportLines): the header line first, then MonitorMaxLine
    // lines at most (a packed entry whole). Empty when nothing can be read.
    std::vector<std::string> ReadMonitorReport(const T_ReportIndex_rec& rec) const;
    // Re-reads the report and matches it.
    MonitorMatch GetReport(const T_ReportIndex_rec& rec) const;

    // Matches one report and records a match: newReport takes lines (the
    // header first), otherwise the report is re-read. A match is appended to
    // date's monitor index in dayFolder (without exchange sub-folder) and,
    // unless the window is stopped, shown when date is MonitorDay. A report
    // already in that monitor index is not added again: a day rebuild and the
    // store may both reach a report stored while the rebuild runs.
    MonitorMatch PutReportInMonitor(bool newReport, const T_ReportIndex_rec& rec, const std::string& dayFolder,
                                    const std::string& date, std::span<const std::string> lines = {});
    // The store's entry: flag 1 with the store's list, whose header line is
    // at index 1 while the store's date-time error line stands above it.
    void PutReportInMonitor1(int flag, const T_ReportIndex_rec& rec, const std::string& date,
                             const std::string& dayFolder, const TThreadStringList& ReportLines, bool dateTimeError);

    // Records a match in a monitor index without showing it (the day rebuild
    // and the other-day extraction); its record number, nullopt when it was
    // there already or could not be written (then unwritten is set).
    std::optional<int32_t> RecordMatch(const T_ReportIndex_rec& rec, const std::string& indexFile,
                                       bool* unwritten = nullptr);

    // The record number given to the copy appended last.
    int32_t MonitorIndexRecNo() const { return monitorIndexRecNo_; }

    // The window, once it exists; null: matches are recorded only.
    void SetScreen(MonitorScreen* screen) { screen_ = screen; }
    MonitorScreen* Screen() const { return screen_; }

private:
    bool AlreadyRecorded(const std::string& indexFile, const T_ReportIndex_rec& rec);

    ReportMonitorParts parts_;
    std::shared_ptr<const MonitorTriggers> triggers_;
    MonitorScreen* screen_ = nullptr;
    int32_t monitorIndexRecNo_ = 0;

    // The data entries of the monitor indexes appended to, each trusted while
    // its size is what this monitor left it at.
    struct Seen {
        int64_t Size = -1;
        std::unordered_set<uint64_t> Entries;
    };
    std::unordered_map<std::string, Seen> seen_;
};

} // namespace kestova
