#pragma once
// The walk through the day index: every move of the report view (previous,
// next, newest, a new filter or exchange, a date and time, each search step)
// is one GetReportFromFile. It steps record by record through the day's
// index, crosses from day to day, skips what Infilter rejects and hands the
// first record that passes to DisplayReport. On the collector link it holds
// the collector's store lock while it reads.

#include "core/store/ReportIndex.h"

#include <functional>
#include <string>

namespace kestova {

class ClassificationTables;
struct DayNavigation;
struct ViewState;
struct ViewerSettings;

// What the walk calls outside the view state; every member may be left empty.
struct WalkLinks {
    // Shows (or, in search mode, searches) the report of the record; true
    // when it was not shown: searched without a hit, or unreadable.
    std::function<bool(const T_ReportIndex_rec&)> DisplayReport;
    // The RRN, as five digits, is on the exclusion list.
    std::function<bool(const std::string& rrn5)> Excluded;
    // The main port's store lock around the walk (it acts only on "COMC").
    std::function<void(bool request)> LockDayStore;
    // A line of text on the terminal.
    std::function<void(const std::string& text)> WriteLine;
    std::function<bool()> ProgramClosing;
    // Lets keys and timers run inside a long walk; unset: the Qt event loop.
    std::function<void()> ProcessEvents;
    // Search mode: the search window over the view and the busy cursor at
    // the start of a walk, and their end.
    std::function<void()> BeginSearchWalk;
    std::function<void()> EndSearchWalk;
    // The walk put a report on the screen.
    std::function<void()> ReportShown;
};

// The folder of the report's data file: its day folder and exchange
// sub-folder, the latter found whatever letter case the writer's exchange
// table gave the name.
std::string ReportDataFolder(const std::string& dataDir, const T_ReportIndex_rec& rec,
                             const ClassificationTables& tables);
// The same for a report known by its day, exchange and index flags.
std::string ReportDataFolder(const std::string& dataDir, const std::string& yyyymmdd, uint8_t exchange, uint8_t flags,
                             const ClassificationTables& tables);

// Records stepped before the walk lets events run.
constexpr int WalkYieldRecords = 200;

class ReportWalker {
public:
    ReportWalker(ViewState& view, std::string dataDir, ViewerSettings& settings, const ClassificationTables& tables,
                 WalkLinks links);

    // One walk: backward to lower records and earlier days, else forward;
    // fromLatest starts at the newest record of today or of the latest
    // earlier day that has an index, instead of at CurrentRecNo.
    void GetReportFromFile(bool backward, bool fromLatest);

    // nav's record number follows its IndexRecView where the collector,
    // which tells the view nothing, moved it up by filing reports before it.
    void FollowMovedRecord(DayNavigation& nav) const;

    // The search window's link at the end of a walk, once the view's
    // commands that reach the window exist.
    void SetEndSearchWalk(std::function<void()> end) { links_.EndSearchWalk = std::move(end); }
    void SetBeginSearchWalk(std::function<void()> begin) { links_.BeginSearchWalk = std::move(begin); }
    void SetReportShown(std::function<void()> shown) { links_.ReportShown = std::move(shown); }

    // The report filter: the RRN table's group against the filter mask, the
    // exchange, the data file's existence and the exclusion list. Sets the
    // view's DataFileName of the record.
    bool Infilter(const T_ReportIndex_rec& rec, bool showWith00);

private:
    class IndexFile;
    // searching: the view was searching when the walk was asked for.
    void Walk(bool backward, bool fromLatest, bool startedSearching);
    void WriteTerminal(const std::string& text);
    // Day folder and exchange sub-folder of the record's data file.
    std::string DataFolderOf(const T_ReportIndex_rec& rec) const;

    ViewState& view_;
    std::string dataDir_;
    ViewerSettings& settings_;
    const ClassificationTables& tables_;
    WalkLinks links_;
    // Where the last walk left the view, with ViewState::WalkLeft: a search
    // step without a hit stays on a report that is not the shown one.
    std::string leftDayFolder_;
    T_ReportIndex_rec leftRec_{};
    // The day folder a walk from a day whose index is gone left the view in,
    // just past its newest record; only the next walk starts there, and
    // only while the view still holds the report it held then.
    std::string pastNewestFolder_;
    T_ReportIndex_rec pastNewestRec_{};
};

} // namespace kestova
