#pragma once
// The collector's working parts as its service runs them: the store writer,
// the 32 report sources with the report pump, and the viewer link, which the
// store writer asks before every store.

#include "core/store/ReportSink.h"
#include "service/CollectorIntake.h"
#include "service/CollectorParts.h"
#include "service/ServiceLink.h"
#include "service/store/CollectorStore.h"

#include <memory>

namespace kestova {

class TKestova_Service;

class CollectorServiceParts : public CollectorParts, private ReportSink {
public:
    CollectorServiceParts();
    ~CollectorServiceParts() override;

    // Ties the parts to their service; before the service starts.
    void Bind(TKestova_Service& service);

    void ResetStore(const std::string& today) override;
    bool CleanupDue() const override;
    void ClearCleanupDue() override;
    void ResetSources() override;
    void ApplySocket(int n) override;
    void CloseSources() override;
    void SecondTick() override;
    void PumpTick() override;
    void StoreFramedReports() override;
    bool OpenViewerLink(uint16_t port, std::string& error) override;
    void CloseViewerLink() override;

    ServiceLink& Link() { return link_; }
    // Valid once bound.
    CollectorIntake& Intake() { return *intake_; }
    // Made at the start, from the settings the start has read.
    CollectorStore* Store() { return store_.get(); }

private:
    // ReportSink: the pump hands each report to the store writer.
    bool StoreBlocked() const override;
    void PutReportInFile(TThreadStringList& lines, uint8_t presetFlags) override;
    bool ReportKept() const override;
    bool ReportRefused() const override;
    void BeginStorePass() override;
    void EndStorePass() override;

    TKestova_Service* service_ = nullptr;
    ServiceLink link_;
    std::unique_ptr<CollectorStore> store_;
    std::unique_ptr<CollectorIntake> intake_;
};

} // namespace kestova
