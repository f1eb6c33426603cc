#pragma once
// The analysis services with the report handlers built: the statistics files,
// the hand-over files and the statistics programs. The rest keeps the plain
// implementation until it is built. The running viewer makes it empty and
// attaches the handlers' parts at start-up; until then a report reaches no
// handler.

#include "analysis/AnalysisServices.h"
#include "analysis/ReportHandlers.h"
#include "analysis/ReportMonitor.h"

#include <memory>

namespace kestova {

class AnalysisSubsystem : public NullAnalysisServices {
public:
    AnalysisSubsystem() = default;
    explicit AnalysisSubsystem(ReportHandlerParts parts) { AttachViewer(parts); }

    void AttachViewer(const ReportHandlerParts& parts) override;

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

    // The report monitor's matching; the window attaches through SetScreen.
    void ReadTriggerStrings() override;
    void PutReportInMonitor1(int flag, const T_ReportIndex_rec& IndexRecord, const std::string& date,
                             const std::string& dayFolder, const TThreadStringList& ReportLines,
                             bool dateTimeError) override;
    bool InitOverView(int reload) override;

    // Null until AttachViewer.
    ReportHandlers* Handlers() { return handlers_.get(); }
    // Null until AttachViewer with the tables.
    ReportMonitor* Monitor() { return monitor_.get(); }

private:
    void Run(void (ReportHandlers::*handler)(const HandledReport&), const HandledReport& report)
    {
        if (handlers_)
            (handlers_.get()->*handler)(report);
    }

    std::unique_ptr<ReportHandlers> handlers_;
    std::unique_ptr<ReportMonitor> monitor_;
};

} // namespace kestova
