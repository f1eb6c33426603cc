/*
 * Forwards the service's CollectorParts calls to three owned pieces: the viewer link, a store
 * writer rebuilt by each ResetStore, and a report intake built by Bind. The intake hands reports
 * back through this object's private ReportSink side, which passes them to the current store.
 * Every intake call dereferences intake_ without a check, so Bind has to run before any of them.
 * Store calls do nothing, or answer false, while no store exists yet. The store's viewer-lock
 * hooks are routed to the link.
 */
#include "service/CollectorServiceParts.h"

#include "service/CollectorService.h"

namespace kestova {

CollectorServiceParts::CollectorServiceParts() = default;

CollectorServiceParts::~CollectorServiceParts()
{
    // The sockets go before the link and the store they report into.
    intake_.reset();
}

void CollectorServiceParts::Bind(TKestova_Service& service)
{
    service_ = &service;
    // The intake receives this object as its ReportSink, so each report it pumps returns through
    // the private store methods below. A second Bind replaces the intake and its sockets.
    intake_ = std::make_unique<CollectorIntake>(service, static_cast<ReportSink&>(*this), link_);
}

void CollectorServiceParts::ResetStore(const std::string& today)
{
    const CollectorSettings& s = service_->Settings();
    // Each call replaces any earlier store and takes the folder and compression choices from the
    // settings as they stand now. Settings read after this call reach the store only at the next
    // ResetStore.
    store_ = std::make_unique<CollectorStore>(
        CollectorStoreSettings{.DataDir = s.DataDir,
                               .ZippedReports = s.ZippedReports,
                               .Compress = s.Compress,
                               .AllowExternal = s.AllowExternal},
        service_->StoreTables().Tables());
    store_->WaitViewerLock = [this] { link_.WaitViewerLock(); };
    store_->NotifyViewerLock = [this] { link_.NotifyViewerLock(); };
    store_->ViewerHoldsLock = [this] { return link_.ViewerHoldsLock(); };
    // Not the stop flag itself: the stop still stores the reports already
    // framed, and the store closes only after that.
    store_->ServiceStopping = [this] { return service_->StoreClosed(); };
    store_->ResetStore(today);
}

bool CollectorServiceParts::CleanupDue() const { return store_ && store_->CleanupDue; }

void CollectorServiceParts::ClearCleanupDue()
{
    if (store_)
        store_->CleanupDue = false;
}

void CollectorServiceParts::ResetSources() { intake_->ResetSources(); }

void CollectorServiceParts::ApplySocket(int n) { intake_->ApplySocket(n); }

void CollectorServiceParts::CloseSources() { intake_->CloseSources(); }

void CollectorServiceParts::SecondTick() { intake_->SupervisorTime1Timer(); }

void CollectorServiceParts::PumpTick() { intake_->Timer10MsecTimer(); }

void CollectorServiceParts::StoreFramedReports()
{
    intake_->StoreFramedReports();
    // The files close only after the intake has stored the framed reports, so those reports reach
    // the files first.
    if (store_)
        store_->CloseFiles();
}

bool CollectorServiceParts::OpenViewerLink(uint16_t port, std::string& error)
{
    if (link_.Listen(port))
        return true;
    // The error text is filled in only on failure; on success error is left as the caller passed
    // it.
    error = link_.ErrorString().toStdString();
    return false;
}

void CollectorServiceParts::CloseViewerLink() { link_.Close(); }

bool CollectorServiceParts::StoreBlocked() const { return store_ && store_->StoreBlocked; }

// The preset flags are ignored; only the lines reach the store.
void CollectorServiceParts::PutReportInFile(TThreadStringList& lines, uint8_t)
{
    if (store_)
        store_->PutReportInFile(lines);
}

bool CollectorServiceParts::ReportKept() const { return store_ && store_->ReportKept; }

bool CollectorServiceParts::ReportRefused() const { return store_ && store_->ReportRefused; }

void CollectorServiceParts::BeginStorePass()
{
    if (store_)
        store_->BeginStorePass();
}

void CollectorServiceParts::EndStorePass()
{
    if (store_)
        store_->EndStorePass();
}

} // namespace kestova
