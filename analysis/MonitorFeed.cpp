#include "analysis/MonitorFeed.h"

#include "analysis/AnalysisServices.h"
#include "core/Settings.h"

namespace kestova {

void MonitorFeed::StoreDay(const std::string& today)
{
    AnalysisShared& shared = analysis_.Shared();
    if (shared.MonitorDay == today)
        return;
    shared.MonitorDay = today;
    if (!settings_.RepmonActive)
        return;
    shared.MonitorFeedBusy = true;
    analysis_.InitOverView(1);
    shared.MonitorFeedBusy = false;
}

void MonitorFeed::EntryWritten(const T_ReportIndex_rec& rec, const std::string& date, const std::string& dayFolder,
                               const TThreadStringList& lines)
{
    if (!settings_.RepmonActive)
        return;
    analysis_.Shared().MonitorFeedBusy = true;
    analysis_.PutReportInMonitor1(1, rec, date, dayFolder, lines);
    analysis_.Shared().MonitorFeedBusy = false;
}

} // namespace kestova
