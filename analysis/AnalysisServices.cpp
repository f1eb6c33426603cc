/*
 * Implements the start-up resets and beep stepping of AnalysisSteps, and gives
 * NullAnalysisServices bodies that only bump the matching counter in Calls. The create and free
 * calls for the two windows also flip the flag that OverView1Exists and BehaviorFormExists report,
 * and InitOverView answers true. AnalysisSubsystem calls several of these bodies before its own
 * work, so the counters and the window flags stay right even when its parts are absent.
 */
#include "analysis/AnalysisServices.h"

namespace kestova {

void AnalysisSteps::ResetForStart()
{
    // Zero stops the 500-ms beeping. Default records hold only empty strings, which means "not
    // known" for every exchange; the KPI slots are left for ClearKpiTimers.
    own_.BeepCycle = 0;
    own_.VlrOccupancy.fill(T_ExchValue_rec());
}

void AnalysisSteps::ClearKpiTimers()
{
    // Each slot becomes inactive with a zero countdown and an empty text.
    own_.KpiTimers.fill(T_KpiTimer());
}

void AnalysisSteps::ClearKpiTexts()
{
    // Only the pending text is emptied; Active and Countdown keep their values.
    for (auto& timer : own_.KpiTimers)
        timer.Text.clear();
}

void AnalysisSteps::NextBeepCycle()
{
    // Steps through 1..24 and wraps back to 1, never to 0: 0 gives 1, 24 gives 25, which becomes
    // 1. Only StopBeeping or ResetForStart bring it back to 0.
    if (++own_.BeepCycle >= 25)
        own_.BeepCycle = 1;
}

// The minimal one-minute tick does nothing: the KPI countdown, the schedule
// switch and the idle counters arrive with the analysis subsystem.
void NullAnalysisServices::Timer60SecTimer()
{
    ++Calls.Timer60SecTimer;
}

void NullAnalysisServices::StartStatisticsProgram(std::string_view)
{
    ++Calls.StartStatisticsProgram;
}

void NullAnalysisServices::CreateOverView1(const std::string&, bool)
{
    ++Calls.CreateOverView1;
    // OverView1Exists answers true from here until FreeOverView1.
    overView1_ = true;
}

void NullAnalysisServices::FreeOverView1()
{
    ++Calls.FreeOverView1;
    overView1_ = false;
}

void NullAnalysisServices::ShowOverView1()
{
    ++Calls.ShowOverView1;
}

void NullAnalysisServices::HideOverView1()
{
    ++Calls.HideOverView1;
}

void NullAnalysisServices::SetOverView1GridRow(int32_t)
{
    ++Calls.SetOverView1GridRow;
}

void NullAnalysisServices::ShowOverView1FirstPage()
{
    ++Calls.ShowOverView1FirstPage;
}

void NullAnalysisServices::ReadTriggerStrings()
{
    ++Calls.ReadTriggerStrings;
}

void NullAnalysisServices::PutReportInMonitor1(int, const T_ReportIndex_rec&, const std::string&,
                                               const std::string&, const TThreadStringList&, bool)
{
    ++Calls.PutReportInMonitor1;
}

bool NullAnalysisServices::InitOverView(int)
{
    ++Calls.InitOverView;
    // Answers true whatever happens; the store ignores the result.
    return true;
}

void NullAnalysisServices::CreateBehaviorForm()
{
    ++Calls.CreateBehaviorForm;
    // AnalysisSubsystem's MakeBehaviorWindow checks this flag through BehaviorFormExists.
    behaviorForm_ = true;
}

void NullAnalysisServices::FreeBehaviorForm()
{
    ++Calls.FreeBehaviorForm;
    behaviorForm_ = false;
}

void NullAnalysisServices::ShowBehaviorForm()
{
    ++Calls.ShowBehaviorForm;
}

void NullAnalysisServices::RepaintBehaviorForm()
{
    ++Calls.RepaintBehaviorForm;
}

void NullAnalysisServices::ExtractBHIData(const TThreadStringList&)
{
    ++Calls.ExtractBHIData;
}

void NullAnalysisServices::ExtractHourlyReport(const HandledReport&)
{
    ++Calls.ExtractHourlyReport;
}

void NullAnalysisServices::ExtractGermanHourlyReport(const HandledReport&)
{
    ++Calls.ExtractGermanHourlyReport;
}

void NullAnalysisServices::ExtractSwissTKGReport(const HandledReport&)
{
    ++Calls.ExtractSwissTKGReport;
}

void NullAnalysisServices::ExtractTKG7403Report(const HandledReport&)
{
    ++Calls.ExtractTKG7403Report;
}

void NullAnalysisServices::ExtractBSC8361Report(const HandledReport&)
{
    ++Calls.ExtractBSC8361Report;
}

void NullAnalysisServices::GetBehaviorValues(const HandledReport&)
{
    ++Calls.GetBehaviorValues;
}

void NullAnalysisServices::GetVlrOccupancy(const HandledReport&)
{
    ++Calls.GetVlrOccupancy;
}

void NullAnalysisServices::ExtractHourlyReportQXR(const HandledReport&)
{
    ++Calls.ExtractHourlyReportQXR;
}

void NullAnalysisServices::ExtractCallOverFlow(const HandledReport&)
{
    ++Calls.ExtractCallOverFlow;
}

void NullAnalysisServices::ExtractDisplayConn(const HandledReport&)
{
    ++Calls.ExtractDisplayConn;
}

void NullAnalysisServices::ExpandN7Report()
{
    ++Calls.ExpandN7Report;
}

} // namespace kestova
