#pragma once
// What the viewer core and the report view use of the report analysis
// subsystem: the statistics extractors called by the store, the report
// monitor, the behaviour indicator, the No. 7 decoder and the main window's
// one-minute timer, behind one interface so the core can run with the null
// implementation until the real subsystem exists.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Tables.h"
#include "core/store/ReportIndex.h"

namespace kestova {

class TThreadStringList;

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

struct AnalysisShared {
    std::array<T_KpiTimer, ExchangeCount> KpiTimers;
    std::array<T_ExchValue_rec, ExchangeCount> VlrOccupancy;

    // Report monitor.
    bool MonitorFeedBusy = false;          // set by the store around its monitor calls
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

    // Every KPI slot back to inactive with an empty text (start-up).
    void ClearKpiTimers();
    // Only the pending texts (behaviour indicator switched off); the
    // countdowns go on.
    void ClearKpiTexts();
    void ClearVlrOccupancy();
};

// The statistics programs, in menu order, each with its own menu command when
// its file is in the data folder.
inline constexpr std::array<std::string_view, 6> StatisticsProgramFiles = {
    "Plavex.exe", "PlavexG.exe", "Plavex_CH.exe", "Plavextkg.exe", "Plavexbsc.exe", "PlavexQXR.exe",
};

class AnalysisServices {
public:
    AnalysisServices() = default;
    virtual ~AnalysisServices() = default;
    AnalysisServices(const AnalysisServices&) = delete;
    AnalysisServices& operator=(const AnalysisServices&) = delete;

    AnalysisShared& Shared() { return shared_; }
    const AnalysisShared& Shared() const { return shared_; }

    // The main window's one-minute tick.
    virtual void Timer60SecTimer() = 0;
    // Starts DataDir + programFile with DataDir as its argument; a failure is
    // ignored. programFile is one of StatisticsProgramFiles.
    virtual void StartStatisticsProgram(std::string_view programFile) = 0;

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
    // Reads the monitor trigger file.
    virtual void ReadTriggerStrings() = 0;
    // With flag 1: matches the stored report against the monitor triggers and
    // records a match in the day's monitor index.
    virtual void PutReportInMonitor1(int flag, const T_ReportIndex_rec& IndexRecord,
                                     const std::string& date, const std::string& dayFolder,
                                     const TThreadStringList& ReportLines) = 0;
    // Clears the monitor and reads today's monitor index; the store ignores
    // the result.
    virtual bool InitOverView(int reload) = 0;

    // --- Behaviour indicator BehaviorForm ---
    virtual void CreateBehaviorForm() = 0;
    virtual void FreeBehaviorForm() = 0;
    virtual bool BehaviorFormExists() const = 0;
    // Brings the window to the front and shows it.
    virtual void ShowBehaviorForm() = 0;
    virtual void RepaintBehaviorForm() = 0;
    // Report number 11 "BEHAVIOR OVERV": refills BehaviorBox.
    virtual void ExtractBHIData(const TThreadStringList& ReportLines) = 0;

    // --- Extractors of the store's handler chains ---
    virtual void ExtractHourlyReport(const T_ReportIndex_rec& IndexRecord,
                                     const TThreadStringList& ReportLines) = 0;
    virtual void ExtractGermanHourlyReport(const T_ReportIndex_rec& IndexRecord,
                                           const TThreadStringList& ReportLines) = 0;
    virtual void ExtractSwissTKGReport(const T_ReportIndex_rec& IndexRecord,
                                       const TThreadStringList& ReportLines) = 0;
    virtual void ExtractTKG7403Report(const T_ReportIndex_rec& IndexRecord,
                                      const TThreadStringList& ReportLines) = 0;
    virtual void ExtractBSC8361Report(const T_ReportIndex_rec& IndexRecord,
                                      const TThreadStringList& ReportLines) = 0;
    virtual void GetBehaviorValues(const T_ReportIndex_rec& IndexRecord,
                                   const TThreadStringList& ReportLines) = 0;
    virtual void GetVlrOccupancy(const T_ReportIndex_rec& IndexRecord,
                                 const TThreadStringList& ReportLines) = 0;
    virtual void ExtractHourlyReportQXR(const T_ReportIndex_rec& IndexRecord,
                                        const TThreadStringList& ReportLines) = 0;
    virtual void ExtractCallOverFlow(const T_ReportIndex_rec& IndexRecord,
                                     const TThreadStringList& ReportLines) = 0;
    virtual void ExtractDisplayConn(const T_ReportIndex_rec& IndexRecord,
                                    const TThreadStringList& ReportLines) = 0;

    // --- No. 7 decoder: the view's "Expand N7" command ---
    virtual void ExpandN7Report() = 0;

private:
    AnalysisShared shared_;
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
class NullAnalysisServices final : public AnalysisServices {
public:
    AnalysisCallCounts Calls;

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
    void PutReportInMonitor1(int flag, const T_ReportIndex_rec& IndexRecord, const std::string& date,
                             const std::string& dayFolder, const TThreadStringList& ReportLines) override;
    bool InitOverView(int reload) override;

    void CreateBehaviorForm() override;
    void FreeBehaviorForm() override;
    bool BehaviorFormExists() const override { return behaviorForm_; }
    void ShowBehaviorForm() override;
    void RepaintBehaviorForm() override;
    void ExtractBHIData(const TThreadStringList& ReportLines) override;

    void ExtractHourlyReport(const T_ReportIndex_rec&, const TThreadStringList&) override;
    void ExtractGermanHourlyReport(const T_ReportIndex_rec&, const TThreadStringList&) override;
    void ExtractSwissTKGReport(const T_ReportIndex_rec&, const TThreadStringList&) override;
    void ExtractTKG7403Report(const T_ReportIndex_rec&, const TThreadStringList&) override;
    void ExtractBSC8361Report(const T_ReportIndex_rec&, const TThreadStringList&) override;
    void GetBehaviorValues(const T_ReportIndex_rec&, const TThreadStringList&) override;
    void GetVlrOccupancy(const T_ReportIndex_rec&, const TThreadStringList&) override;
    void ExtractHourlyReportQXR(const T_ReportIndex_rec&, const TThreadStringList&) override;
    void ExtractCallOverFlow(const T_ReportIndex_rec&, const TThreadStringList&) override;
    void ExtractDisplayConn(const T_ReportIndex_rec&, const TThreadStringList&) override;

    void ExpandN7Report() override;

private:
    bool overView1_ = false;
    bool behaviorForm_ = false;
};

} // namespace kestova
