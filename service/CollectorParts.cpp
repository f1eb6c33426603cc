/*
 * Keeps the store's last day and clears its cleanup flag at start, and opens and closes the viewer
 * link it owns.
 */
#include "service/CollectorParts.h"

#include "service/ServiceLink.h"

namespace kestova {

MinimalCollectorParts::MinimalCollectorParts() : link_(std::make_unique<ServiceLinkStandIn>()) {}

MinimalCollectorParts::~MinimalCollectorParts() = default;

void MinimalCollectorParts::ResetStore(const std::string& today)
{
    lastStoreDay_ = today;
    cleanupDue_ = false;
}

bool MinimalCollectorParts::OpenViewerLink(uint16_t port, std::string& error)
{
    if (link_->Listen(port))
        return true;
    // The link's own error text, converted to a standard string, is what the service's start
    // reports when it gives up.
    error = link_->errorString().toStdString();
    return false;
}

void MinimalCollectorParts::CloseViewerLink()
{
    link_->Stop();
}

} // namespace kestova
