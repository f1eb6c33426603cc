#pragma once
// What the viewer and the store's listeners use of the report analysis
// subsystem (the statistics extractors called by the store, the report
// monitor, the behaviour indicator, the No. 7 decoder and the main window's
// one-minute timer), split by caller so each holds only what it needs. The
// null implementation serves tests and the time before the start-up.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/HandlerReport.h"
#include "core/Tables.h"
#include "core/store/ReportIndex.h"

namespace kestova {

class TThreadStringList;
struct ReportHandlerParts;

// Exchanges 0..64 (ExchangeCount) each have a KPI slot and a VLR occupancy
// entry.

// One exchange's KPI collection slot.
struct T_KpiTimer {
    uint8_t Active = 0;     // 1 while a collection window is open
    uint8_t Countdown = 0;  // minutes until the exchange's line is written
    std::string Text;       // the pending KPI line
};

// The last value of one exchange; an empty entry means "not known".
struct T_ExchValue_rec {
    std::string Time;   // hhmm
    std::string Stamp;  // yyyymmdd
    std::string Value;  // the count as the report shows it
};

// The statistics programs, in menu order, each with its own menu command when
// its file is in the data folder.
inline constexpr std::array<std::string_view, 6> StatisticsProgramFiles = {
    "Plavex.exe", "PlavexG.exe", "Plavex_CH.exe", "Plavextkg.exe", "Plavexbsc.exe", "PlavexQXR.exe",
};

// What the start-up, the timers and the close call; the subsystem's state
// lives here. The viewer's order: the start-up resets, then makes the
// behaviour indicator and the report monitor; the 500-ms tick beeps before
// the pop-up blinks; the one-minute tick runs before the port's.
class AnalysisSteps {
public:
    AnalysisSteps() = default;
    virtual ~AnalysisSteps() = default;
    AnalysisSteps(const AnalysisSteps&) = delete;
    AnalysisSteps& operator=(const AnalysisSteps&) = delete;

    // Called by the start-up once the data folder and the settings are known
    // and the message layer listens; the report handlers write from then on.
    virtual void AttachViewer(const ReportHandlerParts& /*parts*/) {}
    // No beeping and no VLR occupancy known (start-up).
    void ResetForStart();
    // Every KPI slot back to inactive with an empty text (start-up).
    void ClearKpiTimers();
    // The behaviour indicator was switched off: every window closes with its
    // pending text.
    void ClearKpiTexts();

    // The main window's one-minute tick.
    virtual void Timer60SecTimer() = 0;
    // Reads the monitor trigger file.
    virtual void ReadTriggerStrings() = 0;

    // The warning beeps: >0 while the 500-ms timer beeps; written by the
    // behaviour indicator, stepped and stopped by the viewer.
    int BeepCycle() const { return own_.BeepCycle; }
    void NextBeepCycle();
    void StopBeeping() { own_.BeepCycle = 0; }

    // The report monitor as the menu shows and hides it.
    bool MonitorHidden() const { return own_.MonitorHidden; }
    void SetMonitorHidden(bool hidden) { own_.MonitorHidden = hidden; }
    // Written by the store around its monitor calls and by the Refresh.
    bool MonitorUpdating() const { return own_.MonitorUpdating; }
    // Held while the menu moves the monitor's grid.
    void HoldMonitorGrid(bool busy) { own_.MonitorGridBusy = busy; }
    // Written by the monitor as it fills its grid.
    int32_t MonitorGridCount() const { return own_.MonitorGridCount; }
    // The monitor reloads when it steps 1 -> 0; a defragmentation run sets
    // it after rewriting the day.
    uint16_t& MonitorReloadCountdown() { return own_.MonitorReloadCountdown; }
    // The preferences are done: the view's F3/F5/F7/F8/F9 need not wait.
    void EndBehaviorReload() { own_.BehaviorReloadBusy = false; }
    // The behaviour indicator's lines, newest last (the report server's
    // behaviour overview); written by the reading of behaviour reports.
    const std::vector<std::string>& BehaviorLines() const { return own_.BehaviorBox; }
    // Written by the behaviour form's reload; the view keys wait while set.
    bool BehaviorReloadBusy() const { return own_.BehaviorReloadBusy; }

protected:
    struct State {
        std::array<T_KpiTimer, ExchangeCount> KpiTimers;
        std::array<T_ExchValue_rec, ExchangeCount> VlrOccupancy;

        // Report monitor.
        // Set by the store around its two monitor calls and by the monitor's
        // Refresh; double-clicks on the monitor's lists wait meanwhile.
        bool MonitorUpdating = false;
        uint16_t MonitorReloadCountdown = 0;   // the monitor reloads when it steps 1 -> 0
        std::string MonitorDay;                // yyyymmdd shown by the monitor
        bool MonitorGridBusy = false;
        bool MonitorHidden = false;
        int32_t MonitorGridCount = 0;

        // Behaviour indicator.
        bool BehaviorReloadBusy = false;  // the view's F3/F5/F7/F8/F9 wait while set
        int BeepCycle = 0;                // >0: the 500-ms timer beeps
        std::vector<std::string> BehaviorBox;  // newest last

        // Working list of the No. 7 decoder.
        std::vector<std::string> N7Lines;
    };
    // The subsystem's own state; the viewer reaches it only through the
    // methods above.
    State& Own() { return own_; }
    const State& Own() const { return own_; }

private:
    State own_;
};

// What the viewer's menu handlers call.
class AnalysisCommands {
public:
    virtual ~AnalysisCommands() = default;

    // Starts DataDir + programFile with DataDir as its argument; a failure is
    // ignored. programFile is one of StatisticsProgramFiles.
    virtual void StartStatisticsProgram(std::string_view programFile) = 0;
    // The No. 7 decoder: the view's "Expand N7" command.
    virtual void ExpandN7Report() = 0;
};

// The analysis windows the viewer creates, frees, shows and asks about.
class AnalysisWindows {
public:
    virtual ~AnalysisWindows() = default;

    // --- Report monitor OverView1 ---
    virtual void CreateOverView1(const std::string& caption, bool visible) = 0;
    virtual void FreeOverView1() = 0;
    virtual bool OverView1Exists() const = 0;
    // Shows the window and brings it to the front.
    virtual void ShowOverView1() = 0;
    virtual void HideOverView1() = 0;
    // Moves the grid StringGrid1 to a row.
    virtual void SetOverView1GridRow(int32_t row) = 0;
    // Shows the first page of PageControl1.
    virtual void ShowOverView1FirstPage() = 0;

    // --- Behaviour indicator BehaviorForm ---
    virtual void CreateBehaviorForm() = 0;
    virtual void FreeBehaviorForm() = 0;
    virtual bool BehaviorFormExists() const = 0;
    // Brings the window to the front and shows it.
    virtual void ShowBehaviorForm() = 0;
    virtual void RepaintBehaviorForm() = 0;
};

// What the store's monitor feed and handler chains use.
class AnalysisNotices {
public:
    virtual ~AnalysisNotices() = default;

    // --- Report monitor ---
    // The day the monitor shows (MonitorDay), yyyymmdd.
    virtual std::string MonitorDay() const = 0;
    virtual void SetMonitorDay(const std::string& day) = 0;
    // Set by the store around its monitor calls.
    virtual void SetMonitorUpdating(bool busy) = 0;
    // With flag 1: matches the stored report against the monitor triggers and
    // records a match in the day's monitor index. dateTimeError: the store's
    // line stands above the report's header in ReportLines.
    virtual void PutReportInMonitor1(int flag, const T_ReportIndex_rec& IndexRecord,
                                     const std::string& date, const std::string& dayFolder,
                                     const TThreadStringList& ReportLines, bool dateTimeError) = 0;
    // Clears the monitor and reads today's monitor index; the store ignores
    // the result.
    virtual bool InitOverView(int reload) = 0;

    // --- Extractors of the store's handler chains ---
    // Each gets the index record, the store's list and its header shift.
    // Report number 11 "BEHAVIOR OVERV": refills BehaviorBox.
    virtual void ExtractBHIData(const TThreadStringList& ReportLines) = 0;
    virtual void ExtractHourlyReport(const HandledReport& report) = 0;
    virtual void ExtractGermanHourlyReport(const HandledReport& report) = 0;
    virtual void ExtractSwissTKGReport(const HandledReport& report) = 0;
    virtual void ExtractTKG7403Report(const HandledReport& report) = 0;
    virtual void ExtractBSC8361Report(const HandledReport& report) = 0;
    virtual void GetBehaviorValues(const HandledReport& report) = 0;
    virtual void GetVlrOccupancy(const HandledReport& report) = 0;
    virtual void ExtractHourlyReportQXR(const HandledReport& report) = 0;
    virtual void ExtractCallOverFlow(const HandledReport& report) = 0;
    virtual void ExtractDisplayConn(const HandledReport& report) = 0;
};

// Calls that reached the null implementation, one counter per operation.
struct AnalysisCallCounts {
    int Timer60SecTimer = 0;
    int StartStatisticsProgram = 0;
    int CreateOverView1 = 0;
    int FreeOverView1 = 0;
    int ShowOverView1 = 0;
    int HideOverView1 = 0;
    int SetOverView1GridRow = 0;
    int ShowOverView1FirstPage = 0;
    int ReadTriggerStrings = 0;
    int PutReportInMonitor1 = 0;
    int InitOverView = 0;
    int CreateBehaviorForm = 0;
    int FreeBehaviorForm = 0;
    int ShowBehaviorForm = 0;
    int RepaintBehaviorForm = 0;
    int ExtractBHIData = 0;
    int ExtractHourlyReport = 0;
    int ExtractGermanHourlyReport = 0;
    int ExtractSwissTKGReport = 0;
    int ExtractTKG7403Report = 0;
    int ExtractBSC8361Report = 0;
    int GetBehaviorValues = 0;
    int GetVlrOccupancy = 0;
    int ExtractHourlyReportQXR = 0;
    int ExtractCallOverFlow = 0;
    int ExtractDisplayConn = 0;
    int ExpandN7Report = 0;
};

// No analysis at all: remembers which windows exist and counts calls.
class NullAnalysisServices : public AnalysisSteps,
                                   public AnalysisCommands,
                                   public AnalysisWindows,
                                   public AnalysisNotices {
public:
    AnalysisCallCounts Calls;
    // Tests may set the state directly.
    using AnalysisSteps::Own;

    void Timer60SecTimer() override;
    void StartStatisticsProgram(std::string_view programFile) override;

    void CreateOverView1(const std::string& caption, bool visible) override;
    void FreeOverView1() override;
    bool OverView1Exists() const override { return overView1_; }
    void ShowOverView1() override;
    void HideOverView1() override;
    void SetOverView1GridRow(int32_t row) override;
    void ShowOverView1FirstPage() override;
    void ReadTriggerStrings() override;
    std::string MonitorDay() const override { return Own().MonitorDay; }
    void SetMonitorDay(const std::string& day) override { Own().MonitorDay = day; }
    void SetMonitorUpdating(bool busy) override { Own().MonitorUpdating = busy; }
    void PutReportInMonitor1(int flag, const T_ReportIndex_rec& IndexRecord, const std::string& date,
                             const std::string& dayFolder, const TThreadStringList& ReportLines,
                             bool dateTimeError) override;
    bool InitOverView(int reload) override;

    void CreateBehaviorForm() override;
    void FreeBehaviorForm() override;
    bool BehaviorFormExists() const override { return behaviorForm_; }
    void ShowBehaviorForm() override;
    void RepaintBehaviorForm() override;
    void ExtractBHIData(const TThreadStringList& ReportLines) override;

    void ExtractHourlyReport(const HandledReport&) override;
    void ExtractGermanHourlyReport(const HandledReport&) override;
    void ExtractSwissTKGReport(const HandledReport&) override;
    void ExtractTKG7403Report(const HandledReport&) override;
    void ExtractBSC8361Report(const HandledReport&) override;
    void GetBehaviorValues(const HandledReport&) override;
    void GetVlrOccupancy(const HandledReport&) override;
    void ExtractHourlyReportQXR(const HandledReport&) override;
    void ExtractCallOverFlow(const HandledReport&) override;
    void ExtractDisplayConn(const HandledReport&) override;

    void ExpandN7Report() override;

private:
    bool overView1_ = false;
    bool behaviorForm_ = false;
};

} // namespace kestova
