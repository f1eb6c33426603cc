#include "analysis/MonitorFeed.h"

#include "analysis/AnalysisServices.h"
#include "core/Settings.h"

namespace kestova {

namespace {

// The flag comes down also when the monitor's call fails, or the grid would
// refuse double-clicks until the next Refresh.
class Updating {
public:
    explicit Updating(AnalysisNotices& analysis) : analysis_(analysis) { analysis_.SetMonitorUpdating(true); }
    ~Updating() { analysis_.SetMonitorUpdating(false); }
    Updating(const Updating&) = delete;
    Updating& operator=(const Updating&) = delete;

private:
    AnalysisNotices& analysis_;
};

} // namespace

void MonitorFeed::StoreDay(const std::string& today)
{
    if (analysis_.MonitorDay() == today)
        return;
    analysis_.SetMonitorDay(today);
    if (!settings_.RepmonActive)
        return;
    const Updating updating(analysis_);
    analysis_.InitOverView(1);
}

void MonitorFeed::EntryWritten(const T_ReportIndex_rec& rec, const std::string& date, const std::string& dayFolder,
                               const TThreadStringList& lines)
{
    if (!settings_.RepmonActive)
        return;
    const Updating updating(analysis_);
    analysis_.PutReportInMonitor1(1, rec, date, dayFolder, lines, DateTimeError && DateTimeError());
}

} // namespace kestova
