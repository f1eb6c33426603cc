#pragma once
// The analysis services with the report handlers built: the statistics files,
// the hand-over files and the statistics programs. The rest keeps the plain
// implementation until it is built.

#include "analysis/AnalysisServices.h"
#include "analysis/ReportHandlers.h"

namespace kestova {

class AnalysisSubsystem : public NullAnalysisServices {
public:
    explicit AnalysisSubsystem(ReportHandlerParts parts) : handlers_(std::move(parts)) {}

    void StartStatisticsProgram(std::string_view programFile) override;

    void ExtractHourlyReport(const HandledReport& report) override { handlers_.ExtractHourlyReport(report); }
    void ExtractGermanHourlyReport(const HandledReport& report) override
    {
        handlers_.ExtractGermanHourlyReport(report);
    }
    void ExtractSwissTKGReport(const HandledReport& report) override { handlers_.ExtractSwissTKGReport(report); }
    void ExtractTKG7403Report(const HandledReport& report) override { handlers_.ExtractTKG7403Report(report); }
    void ExtractBSC8361Report(const HandledReport& report) override { handlers_.ExtractBSC8361Report(report); }
    void ExtractHourlyReportQXR(const HandledReport& report) override { handlers_.ExtractHourlyReportQXR(report); }
    void ExtractCallOverFlow(const HandledReport& report) override { handlers_.ExtractCallOverFlow(report); }
    void ExtractDisplayConn(const HandledReport& report) override { handlers_.ExtractDisplayConn(report); }

    ReportHandlers& Handlers() { return handlers_; }

private:
    ReportHandlers handlers_;
};

} // namespace kestova
