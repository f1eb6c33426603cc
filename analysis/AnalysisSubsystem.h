#pragma once
// The analysis services with the report handlers built: the statistics files,
// the hand-over files and the statistics programs. The rest keeps the plain
// implementation until it is built. The running viewer makes it empty and
// attaches the handlers' parts at start-up; until then a report reaches no
// handler.

#include "analysis/AnalysisServices.h"
#include "analysis/BehaviorReload.h"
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
        AttachBehavior(parts);
    }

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

    // The behaviour indicator.
    void GetBehaviorValues(const HandledReport& report) override
    {
        if (behavior_)
            behavior_->GetBehaviorValues(report);
    }
    void ExtractBHIData(const TThreadStringList& ReportLines) override;
    void CreateBehaviorForm() override;
    void FreeBehaviorForm() override;
    bool BehaviorFormExists() const override { return behaviorFormExists_; }
    void ShowBehaviorForm() override;
    void RepaintBehaviorForm() override;
    // What the reload asks of the viewer, and the window (made while the
    // indicator exists); both from the composition root before the start.
    using BehaviorWindowFactory =
        std::function<std::unique_ptr<BehaviorWindowView>(BehaviorIndicator&, BehaviorReload&)>;
    void SetBehaviorLinks(BehaviorReloadLinks links, BehaviorWindowFactory window);

    // Null until AttachViewer.
    ReportHandlers* Handlers() { return handlers_.get(); }
    BehaviorIndicator* Behavior() { return behavior_.get(); }
    BehaviorReload* BehaviorReloader() { return behaviorReload_.get(); }

private:
    void Run(void (ReportHandlers::*handler)(const HandledReport&), const HandledReport& report)
    {
        if (handlers_)
            (handlers_.get()->*handler)(report);
    }

    void AttachBehavior(const ReportHandlerParts& parts);
    void MakeBehaviorWindow();

    std::unique_ptr<ReportHandlers> handlers_;
    std::unique_ptr<BehaviorIndicator> behavior_;
    std::unique_ptr<BehaviorReload> behaviorReload_;
    std::unique_ptr<BehaviorWindowView> behaviorWindow_;
    BehaviorReloadLinks behaviorLinks_;
    BehaviorWindowFactory behaviorWindowFactory_;
    bool behaviorFormExists_ = false;
};

} // namespace kestova
