#include "analysis/AnalysisSubsystem.h"

namespace kestova {

void AnalysisSubsystem::AttachViewer(const ReportHandlerParts& parts)
{
    handlers_ = std::make_unique<ReportHandlers>(parts);
    if (parts.Tables) {
        monitor_ = std::make_unique<ReportMonitor>(ReportMonitorParts{
            parts.DataDir, parts.Settings, *parts.Tables, Own().MonitorDay, parts.ProgramClosing, parts.Beep});
    }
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

} // namespace kestova
