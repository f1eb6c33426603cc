#pragma once
// The report monitor window without its widgets: the four lists ("Today
// All", "Today One", "Other Day All", "Other Day One"), loading and
// rebuilding the day list, Refresh, Stop, the exchange choice, the other-day
// extraction and opening a row's report in the view. A rebuild or an
// extraction runs in steps (StepJobs) between which the store may record new
// reports; the window that shows all this implements MonitorDisplay.

#include "analysis/MonitorGrid.h"
#include "analysis/ReportMonitor.h"

#include <QDateTime>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestova {

class AlarmReportView;
class Clock;

// The monitor's program-wide state, owned by the analysis subsystem.
struct MonitorShared {
    std::string& MonitorDay;
    bool& MonitorUpdating;  // the store's calls and Refresh run
    bool& MonitorGridBusy;
    bool& MonitorHidden;
    int32_t& MonitorGridCount;
    uint16_t& MonitorReloadCountdown;
};

// The rest of the viewer as the window uses it.
struct MonitorWindowLinks {
    // Opening a row: the view's day, record and report, as a pop-up alarm
    // opens one.
    AlarmReportView* ReportView = nullptr;
    std::function<bool()> ViewMode{};       // stored reports are shown
    std::function<void()> F8prior2Click{};  // from on-line to viewing
    std::function<void()> Esc1Click{};
    std::function<bool()> ProgramClosing{};
    // Stores the window's top, left, height and width in the settings and
    // writes their section.
    std::function<void(int top, int left, int height, int width)> SaveGeometry{};
    // The trigger editor, modal; true when it closed with OK. It calls
    // listChanged whenever the list counts as changed, OK or not.
    std::function<bool(std::function<void()> listChanged)> EditTriggers{};
};

struct MonitorWindowParts {
    std::string DataDir;  // ends in "/"
    const ExchangeNameList& ExchangeNames;
    const Clock& ClockSource;
    ReportMonitor& Matching;
    MonitorShared Shared;
    MonitorWindowLinks Links;
    // The stored window rectangle (RepMonTop, RepMonLeft, RepMonHeight,
    // RepMonWidth).
    int Top = 0, Left = 0, Height = 212, Width = 612;
};

enum MonitorGridId : int { TodayAll = 0, TodayOne = 1, OtherDayAll = 2, OtherDayOne = 3 };
inline constexpr int kMonitorGrids = 4;

// The window's widgets, as the model drives them.
class MonitorDisplay {
public:
    virtual ~MonitorDisplay() = default;
    // The grid's rows, selection and enabled state changed as a whole.
    virtual void GridChanged(int grid) = 0;
    // Rows were appended to the grid.
    virtual void RowsAppended(int grid) = 0;
    virtual void SelectionMoved(int grid) = 0;
    // Menu captions, enabled states, the exchange lists, the status panel.
    virtual void ControlsChanged() = 0;
    virtual void BringToFront() = 0;
    // Whole rows the grid shows at once.
    virtual int ScreenRows(int grid) const = 0;
    virtual void ApplyGeometry(int top, int left, int height, int width) = 0;
    // StepJobs has work: call it again soon.
    virtual void WorkPending() = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void ShowPage(int page) = 0;
};

class ReportMonitorWindow final : public MonitorScreen {
public:
    // FormCreate: today's monitor index goes; the first tick rebuilds it.
    explicit ReportMonitorWindow(MonitorWindowParts parts);
    ~ReportMonitorWindow() override;
    ReportMonitorWindow(const ReportMonitorWindow&) = delete;
    ReportMonitorWindow& operator=(const ReportMonitorWindow&) = delete;

    // The widgets, once made; null leaves the model alone.
    void AttachDisplay(MonitorDisplay* display) { display_ = display; }

    // --- The day list ---
    // Loads today's list from today's monitor index; without one and with
    // reload set, rebuilds it.
    bool InitOverView(int reload) override;
    // Starts the rebuild of MonitorDay's list and monitor index; while one
    // runs, asks it to stop instead.
    void ExtractAllMonRecordsOfDay();
    // Appends the row of a match to "Today All" (and "Today One").
    void PutReportInMonitorScreen(const T_ReportIndex_rec& rec, int32_t recNo, const MonitorMatch& match) override;
    bool MonitorStopped() const override { return stopped_; }
    // A store match of the day being extracted: the extraction skips it as
    // recorded, so its row goes into the other-day lists here.
    void MatchRecorded(const std::string& date, const T_ReportIndex_rec& rec, int32_t recNo,
                       const MonitorMatch& match) override;
    // One step of a running rebuild or extraction (101 records each); true
    // while there is more to do.
    bool StepJobs();
    bool ReSortMonIndex();

    // --- Menu, buttons, timer ---
    void CommandList1Click();
    void Stop1Click();
    void Refresh1Click();
    void Esc1Click();
    void Timer1Timer();  // every 300 ms
    void FormResize(int top, int left, int height, int width);
    void FormClose();
    // "Today One" (grid 1) and "Other Day One" (grid 3): the chosen exchange.
    void ExchangeChosen(int grid, const std::string& text);
    void PreviousExchange(int grid);
    void NextExchange(int grid);
    // "Extract" for the day chosen in the date picker.
    void Extract1Click();
    void SetOtherDate(const QDate& date) { otherDate_ = date; }

    // --- Opening rows ---
    void SelectRow(int grid, int32_t row);
    // Enter and Space (step 0), Up (-1) and Down (+1) on a grid.
    void ShowReport(int grid, int step);
    void GridDoubleClick(int grid);

    // --- What the widgets show ---
    // The today lists (TodayAll, TodayOne) and the other-day lists
    // (OtherDayAll, OtherDayOne) pair up: an "All" grid's "One" grid follows
    // it, and each pair has its own chosen exchange and exchange controls.
    static int ExchangeSlot(int grid) { return grid == OtherDayOne ? 1 : 0; }
    const MonitorGrid& Grid(int grid) const { return grids_[grid]; }
    const std::vector<std::string>& ExchangeList() const { return exchanges_; }
    const std::string& ChosenExchange(int grid) const { return chosen_[ExchangeSlot(grid)]; }
    bool RefreshEnabled() const { return refreshEnabled_; }
    bool ExtractEnabled() const { return !rebuild_; }
    bool Rebuilding() const { return rebuild_ != nullptr; }
    bool Extracting() const { return extract_ != nullptr; }
    const std::string& StatusText() const { return status_; }
    const QDate& OtherDate() const { return otherDate_; }
    const std::string& OtherDay() const { return otherDay_; }
    // When the trigger list last changed; the editor sets it.
    QDateTime& MonitorListChanged() { return listChanged_; }

private:
    struct Job;

    static int AllGrid(const Job& job);

    std::string Today() const;
    void EmptyGrid(int grid);
    void EmptyLists(int allGrid);
    void SetEnabled1(bool enabled);
    void AddRow(int grid, MonitorRow row);
    // The row of a match into allGrid and, when its exchange is the pair's
    // chosen one, into the "One" grid.
    void AddMatchRow(int allGrid, const T_ReportIndex_rec& rec, int32_t recNo, const MonitorMatch& match);
    bool SortGrid(int grid);
    void MoveToLast(int grid);
    void RefillOne(int grid);
    void ChooseExchange(int grid, const std::string& text);
    bool ExchangeLocked(int grid) const;
    void StepExchange(int grid, int step);
    // The rebuild of today's lists or the extraction of another day's.
    void StartJob(bool today, const std::string& day);
    void JobRecord(Job& job, T_ReportIndex_rec rec);
    bool StepJob(std::unique_ptr<Job>& job);
    void EndJob(std::unique_ptr<Job>& job, bool aborted);
    bool Closing() const;
    void Changed(int grid);
    void Controls();

    MonitorWindowParts p_;
    MonitorDisplay* display_ = nullptr;
    MonitorGrid grids_[kMonitorGrids];
    std::vector<std::string> exchanges_;
    std::string chosen_[2];
    bool stopped_ = false;
    bool showBusy_ = false;
    bool refreshEnabled_ = true;
    int geometryCountdown_ = 2;
    std::string status_;
    // The day the today lists were last loaded or rebuilt for.
    std::string listDay_;
    QDate otherDate_;
    std::string otherDay_;
    QDateTime listChanged_;
    // Expires with the window: the modal trigger editor may outlive it (a
    // stop signal closes the viewer underneath).
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<Job> rebuild_;
    std::unique_ptr<Job> extract_;
};

} // namespace kestova
