#include "analysis/AnalysisSubsystem.h"

namespace kestova {

// A program that cannot be started changes nothing; the menu has no answer.
void AnalysisSubsystem::StartStatisticsProgram(std::string_view programFile)
{
    if (handlers_)
        handlers_->StartStatisticsProgram(programFile);
}

void AnalysisSubsystem::Timer60SecTimer()
{
    if (kpi_)
        kpi_->MinuteTick();
}

// The KPI part first: the behaviour line takes its index from it.
void AnalysisSubsystem::GetBehaviorValues(const HandledReport& report)
{
    if (kpi_)
        kpi_->GetBehaviorValues(report);
}

void AnalysisSubsystem::GetVlrOccupancy(const HandledReport& report)
{
    if (kpi_)
        kpi_->GetVlrOccupancy(report);
}

} // namespace kestova
