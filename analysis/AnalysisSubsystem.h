#pragma once
// The analysis services with the report handlers built: the statistics files,
// the hand-over files and the statistics programs. The rest keeps the plain
// implementation until it is built. The running viewer makes it empty and
// attaches the handlers' parts at start-up; until then a report reaches no
// handler.

#include "analysis/AnalysisServices.h"
#include "analysis/KpiValues.h"
#include "analysis/ReportHandlers.h"

#include <memory>

namespace kestova {

class AnalysisSubsystem : public NullAnalysisServices {
public:
    AnalysisSubsystem() = default;
    explicit AnalysisSubsystem(ReportHandlerParts parts) { AttachViewer(parts); }

    void AttachViewer(const ReportHandlerParts& parts) override
    {
        handlers_ = std::make_unique<ReportHandlers>(parts);
        kpi_ = std::make_unique<KpiValues>(
            KpiParts{parts.DataDir, parts.Settings, parts.ExchangeNames, Own().KpiTimers, Own().VlrOccupancy});
    }

    // The one-minute tick's KPI lines.
    void Timer60SecTimer() override;
    void GetBehaviorValues(const HandledReport& report) override;
    void GetVlrOccupancy(const HandledReport& report) override;

    void StartStatisticsProgram(std::string_view programFile) override;

    void ExtractHourlyReport(const HandledReport& report) override { Run(&ReportHandlers::ExtractHourlyReport, report); }
    void ExtractGermanHourlyReport(const HandledReport& report) override
    {
        Run(&ReportHandlers::ExtractGermanHourlyReport, report);
    }
    void ExtractSwissTKGReport(const HandledReport& report) override { Run(&ReportHandlers::ExtractSwissTKGReport, report); }
    void ExtractTKG7403Report(const HandledReport& report) override { Run(&ReportHandlers::ExtractTKG7403Report, report); }
    void ExtractBSC8361Report(const HandledReport& report) override { Run(&ReportHandlers::ExtractBSC8361Report, report); }
    void ExtractHourlyReportQXR(const HandledReport& report) override
    {
        Run(&ReportHandlers::ExtractHourlyReportQXR, report);
    }
    void ExtractCallOverFlow(const HandledReport& report) override { Run(&ReportHandlers::ExtractCallOverFlow, report); }
    void ExtractDisplayConn(const HandledReport& report) override { Run(&ReportHandlers::ExtractDisplayConn, report); }

    // Null until AttachViewer.
    ReportHandlers* Handlers() { return handlers_.get(); }

private:
    void Run(void (ReportHandlers::*handler)(const HandledReport&), const HandledReport& report)
    {
        if (handlers_)
            (handlers_.get()->*handler)(report);
    }

    std::unique_ptr<ReportHandlers> handlers_;
    std::unique_ptr<KpiValues> kpi_;
};

} // namespace kestova
