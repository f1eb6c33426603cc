#include "analysis/MonitorFeed.h"

#include "analysis/AnalysisServices.h"
#include "core/Settings.h"

namespace kestova {

void MonitorFeed::StoreDay(const std::string& today)
{
    if (analysis_.MonitorDay() == today)
        return;
    analysis_.SetMonitorDay(today);
    if (!settings_.RepmonActive)
        return;
    analysis_.SetMonitorUpdating(true);
    analysis_.InitOverView(1);
    analysis_.SetMonitorUpdating(false);
}

void MonitorFeed::EntryWritten(const T_ReportIndex_rec& rec, const std::string& date, const std::string& dayFolder,
                               const TThreadStringList& lines)
{
    if (!settings_.RepmonActive)
        return;
    analysis_.SetMonitorUpdating(true);
    analysis_.PutReportInMonitor1(1, rec, date, dayFolder, lines, DateTimeError && DateTimeError());
    analysis_.SetMonitorUpdating(false);
}

} // namespace kestova
