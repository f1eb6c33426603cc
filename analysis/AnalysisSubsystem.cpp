/*
 * Builds the analysis parts from the viewer's ReportHandlerParts and forwards each service call to
 * its part, skipping the call while that part is missing. AttachViewer hands the parts members of
 * the shared State (KPI timers, VLR occupancy, the monitor fields, the behaviour box and the beep
 * cycle), so the parts and the AnalysisSteps accessors work on the same values. The behaviour form
 * calls run the null base first, which keeps the counters and the form-exists flag, and then act
 * on the indicator. The behaviour window is made only once the flag, the indicator and a factory
 * are all present, whichever of them comes last.
 */
#include "analysis/AnalysisSubsystem.h"

#include "core/ThreadStringList.h"
#include "platform/ErrorLog.h"

namespace kestova {

void AnalysisSubsystem::AttachViewer(const ReportHandlerParts& parts)
{
    // The window part is given *monitor_, so it must go before the monitor is replaced below.
    overView_.reset();
    handlers_ = std::make_unique<ReportHandlers>(parts);
    // The KPI part gets the State's KPI timers and VLR occupancy, the same arrays that
    // ResetForStart and ClearKpiTimers reset.
    kpi_ = std::make_unique<KpiValues>(
        KpiParts{parts.DataDir, parts.Settings, parts.ExchangeNames, Own().KpiTimers, Own().VlrOccupancy});
    // Without tables there is no monitor, and with no monitor there is no window part. The monitor
    // and window calls then do nothing.
    if (parts.Tables) {
        monitor_ = std::make_unique<ReportMonitor>(ReportMonitorParts{
            parts.DataDir, parts.Settings, *parts.Tables, Own().MonitorDay, parts.ProgramClosing, parts.Beep});
        // A copy, so that ProgramClosing comes from parts without touching parts.MonitorLinks.
        MonitorWindowLinks links = parts.MonitorLinks;
        links.ProgramClosing = parts.ProgramClosing;
        State& s = Own();
        overView_ = std::make_unique<OverViewPart>(
            MonitorWindowParts{parts.DataDir, parts.ExchangeNames, parts.ClockSource, *monitor_,
                               MonitorShared{s.MonitorDay, s.MonitorUpdating, s.MonitorGridBusy, s.MonitorHidden,
                                             s.MonitorGridCount, s.MonitorReloadCountdown},
                               std::move(links)},
            parts.Settings, monitorWidgets_);
    }
    // Also rebuilds the behaviour indicator from scratch on each attach.
    AttachBehavior(parts);
}

void AnalysisSubsystem::ReadTriggerStrings()
{
    if (monitor_)
        monitor_->ReadTriggerStrings();
}

void AnalysisSubsystem::PutReportInMonitor1(int flag, const T_ReportIndex_rec& IndexRecord, const std::string& date,
                                            const std::string& dayFolder, const TThreadStringList& ReportLines,
                                            bool dateTimeError)
{
    if (monitor_)
        monitor_->PutReportInMonitor1(flag, IndexRecord, date, dayFolder, ReportLines, dateTimeError);
}

// The window loads the list; without it there is nothing to load.
bool AnalysisSubsystem::InitOverView(int reload)
{
    // Only a monitor that has a screen can load the list. The answer is true either way.
    if (monitor_ && monitor_->Screen())
        monitor_->Screen()->InitOverView(reload);
    return true;
}

// A program that cannot be started changes nothing; the menu has no answer.
void AnalysisSubsystem::StartStatisticsProgram(std::string_view programFile)
{
    if (handlers_)
        handlers_->StartStatisticsProgram(programFile);
}

void AnalysisSubsystem::Timer60SecTimer()
{
    // Without the KPI part, the minute tick writes nothing.
    if (kpi_)
        kpi_->MinuteTick();
}

// The KPI part first, as the handler chain had it.
void AnalysisSubsystem::GetBehaviorValues(const HandledReport& report)
{
    // The KPI step counts the behaviour index once for both.
    const std::optional<BehaviorIndex> index = kpi_ ? kpi_->GetBehaviorValues(report) : std::nullopt;
    // With no KPI part the index is empty, so the indicator runs only its SSF step and builds no
    // new line.
    if (behavior_)
        behavior_->GetBehaviorValues(report, index);
}

void AnalysisSubsystem::GetVlrOccupancy(const HandledReport& report)
{
    if (kpi_)
        kpi_->GetVlrOccupancy(report);
}

// The indicator needs the data folder and the settings; the start-up may
// ask for its window before, so the window follows once both are there.
void AnalysisSubsystem::AttachBehavior(const ReportHandlerParts& parts)
{
    // Torn down in reverse order of making: the window is made from the indicator and the reload,
    // and the reload from the indicator.
    behaviorWindow_.reset();
    behaviorReload_.reset();
    behavior_.reset();
    // Without both tables and sounds there is no indicator, and every behaviour call below skips
    // its part.
    if (!parts.Tables || !parts.Sounds)
        return;
    // WindowOpen asks BehaviorFormExists, so the indicator builds new lines only while the form
    // exists.
    BehaviorParts behavior{parts.DataDir,  parts.Settings,    parts.ExchangeNames, *parts.Tables,
                           *parts.Sounds, Own().BehaviorBox, Own().BeepCycle,     Own().VlrOccupancy,
                           [this] { return BehaviorFormExists(); }};
    behavior_ = std::make_unique<BehaviorIndicator>(behavior);
    // The reload gets the State's busy flag and behaviorLinks_ as they stand now, which is why the
    // header asks for SetBehaviorLinks before the start-up.
    behaviorReload_ = std::make_unique<BehaviorReload>(behavior, *behavior_, Own().BehaviorReloadBusy, behaviorLinks_);
    MakeBehaviorWindow();
}

void AnalysisSubsystem::MakeBehaviorWindow()
{
    // Runs both from the attach and from CreateBehaviorForm, so whichever comes last makes the
    // window. The !behaviorWindow_ test keeps a repeated create from making a second window.
    if (BehaviorFormExists() && behavior_ && !behaviorWindow_ && behaviorWindowFactory_) {
        behaviorWindow_ = behaviorWindowFactory_(*behavior_, *behaviorReload_);
        // The indicator uses this view for Refresh, ShowInFront and HideWindow.
        behavior_->SetView(behaviorWindow_.get());
    }
}

void AnalysisSubsystem::SetBehaviorLinks(BehaviorReloadLinks links, BehaviorWindowFactory window)
{
    behaviorLinks_ = std::move(links);
    behaviorWindowFactory_ = std::move(window);
}

void AnalysisSubsystem::ExtractBHIData(const TThreadStringList& ReportLines)
{
    // The base keeps the call count, even when no indicator exists.
    NullAnalysisServices::ExtractBHIData(ReportLines);
    if (!behavior_)
        return;
    try {
        // The indicator takes a std::vector, so the report lines are copied one by one.
        std::vector<std::string> lines;
        for (int i = 0; i < ReportLines.Count(); ++i)
            lines.push_back(ReportLines.Get(i));
        behavior_->ExtractBHIData(lines);
    } catch (...) {
        // Any exception is logged under the method's name and does not propagate back into the
        // store's handler chain.
        RecordException("ExtractBHIData", std::current_exception());
    }
}

void AnalysisSubsystem::CreateBehaviorForm()
{
    NullAnalysisServices::CreateBehaviorForm();
    MakeBehaviorWindow();
}

void AnalysisSubsystem::FreeBehaviorForm()
{
    NullAnalysisServices::FreeBehaviorForm();
    // The indicator drops its pointer before the window is destroyed, so it never calls a freed
    // view.
    if (behavior_)
        behavior_->SetView(nullptr);
    behaviorWindow_.reset();
}

void AnalysisSubsystem::ShowBehaviorForm()
{
    NullAnalysisServices::ShowBehaviorForm();
    // The base only counts; the indicator shows its view in front if it has one.
    if (behavior_)
        behavior_->BringToFront();
}

void AnalysisSubsystem::RepaintBehaviorForm()
{
    NullAnalysisServices::RepaintBehaviorForm();
    // Changed refreshes the view when one is set.
    if (behavior_)
        behavior_->Changed();
}

} // namespace kestova
