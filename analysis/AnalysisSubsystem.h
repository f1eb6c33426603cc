#pragma once
// The analysis subsystem as the viewer runs it: the report handlers, the KPI
// values, the behaviour indicator and the report monitor, each a part made
// when the start-up attaches the viewer. Until then every call does what the
// null services do, and a report reaches no handler.

#include "analysis/AnalysisServices.h"
#include "analysis/BehaviorReload.h"
#include "analysis/KpiValues.h"
#include "analysis/OverViewPart.h"
#include "analysis/ReportHandlers.h"
#include "analysis/ReportMonitor.h"

#include <memory>

namespace kestova {

class AnalysisSubsystem : public NullAnalysisServices {
public:
    AnalysisSubsystem() = default;
    explicit AnalysisSubsystem(ReportHandlerParts parts) { AttachViewer(parts); }

    void AttachViewer(const ReportHandlerParts& parts) override;

    // The one-minute tick's KPI lines.
    void Timer60SecTimer() override;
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

    // The report monitor's matching; the window attaches through SetScreen.
    void ReadTriggerStrings() override;
    void PutReportInMonitor1(int flag, const T_ReportIndex_rec& IndexRecord, const std::string& date,
                             const std::string& dayFolder, const TThreadStringList& ReportLines,
                             bool dateTimeError) override;
    bool InitOverView(int reload) override;

    // The report monitor window; its widgets come from the composition root
    // before the start-up.
    void SetMonitorWidgets(MonitorWidgets widgets) { monitorWidgets_ = std::move(widgets); }
    void CreateOverView1(const std::string& caption, bool visible) override { Call(&OverViewPart::CreateOverView1, caption, visible); }
    void FreeOverView1() override { Call(&OverViewPart::FreeOverView1); }
    bool OverView1Exists() const override { return overView_ && overView_->OverView1Exists(); }
    void ShowOverView1() override { Call(&OverViewPart::ShowOverView1); }
    void HideOverView1() override { Call(&OverViewPart::HideOverView1); }
    void SetOverView1GridRow(int32_t row) override { Call(&OverViewPart::SetOverView1GridRow, row); }
    void ShowOverView1FirstPage() override { Call(&OverViewPart::ShowOverView1FirstPage); }
    // Null until AttachViewer with the tables.
    OverViewPart* OverView() { return overView_.get(); }

    // Null until AttachViewer with the tables.
    ReportMonitor* Monitor() { return monitor_.get(); }

    // The KPI values, then the behaviour indicator.
    void GetBehaviorValues(const HandledReport& report) override;
    void ExtractBHIData(const TThreadStringList& ReportLines) override;
    void CreateBehaviorForm() override;
    void FreeBehaviorForm() override;
    void ShowBehaviorForm() override;
    void RepaintBehaviorForm() override;
    // What the reload asks of the viewer, and the window (made while the
    // indicator exists); both from the composition root before the start.
    using BehaviorWindowFactory =
        std::function<std::unique_ptr<BehaviorWindowView>(BehaviorIndicator&, BehaviorReload&)>;
    void SetBehaviorLinks(BehaviorReloadLinks links, BehaviorWindowFactory window);

private:
    void Run(void (ReportHandlers::*handler)(const HandledReport&), const HandledReport& report)
    {
        if (handlers_)
            (handlers_.get()->*handler)(report);
    }

    void AttachBehavior(const ReportHandlerParts& parts);
    void MakeBehaviorWindow();
    template <class... A, class... B>
    void Call(void (OverViewPart::*call)(A...), B&&... args)
    {
        if (overView_)
            (overView_.get()->*call)(std::forward<B>(args)...);
    }

    std::unique_ptr<ReportHandlers> handlers_;
    std::unique_ptr<KpiValues> kpi_;
    std::unique_ptr<ReportMonitor> monitor_;
    std::unique_ptr<BehaviorIndicator> behavior_;
    std::unique_ptr<BehaviorReload> behaviorReload_;
    std::unique_ptr<BehaviorWindowView> behaviorWindow_;
    BehaviorReloadLinks behaviorLinks_;
    BehaviorWindowFactory behaviorWindowFactory_;
    MonitorWidgets monitorWidgets_;
    // Made after the matching it shows, freed before it.
    std::unique_ptr<OverViewPart> overView_;
};

} // namespace kestova
