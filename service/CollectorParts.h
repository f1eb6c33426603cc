#pragma once
// What the service's life cycle starts, times and stops besides its
// settings, status and tables: the store writer's day, the 32 report
// sources, the 10 ms report pump and the viewer link. The service calls these
// on its main thread; CollectorServiceParts implements them.

#include <cstdint>
#include <string>

namespace kestova {

class CollectorParts {
public:
    virtual ~CollectorParts() = default;

    // Start: the store's last day becomes today and no old-day removal is due.
    virtual void ResetStore(const std::string& today) = 0;
    // Armed by the store writer at the first report of a new day.
    virtual bool CleanupDue() const = 0;
    virtual void ClearCleanupDue() = 0;

    // Start: per-source connection, framing, log-in and counter state reset.
    virtual void ResetSources() = 0;
    // One source of a source pass: only active sources, their port already
    // corrected (0 becomes 23).
    virtual void ApplySocket(int n) = 0;
    // Stop: close the 32 source connections.
    virtual void CloseSources() = 0;
    // Once a second: keep-alives and log-in time-outs of the sources.
    virtual void SecondTick() {}

    // One tick of the 10 ms pump (framing, assembly, store, summaries, lock grants).
    virtual void PumpTick() = 0;
    // Stop, once the sources are closed and before the store is freed: store
    // every complete report already framed, so none is lost.
    virtual void StoreFramedReports() = 0;

    // Start: listen for viewers; false with error set when the port cannot be had.
    virtual bool OpenViewerLink(uint16_t port, std::string& error) = 0;
    // Stop: close the listener and every viewer connection.
    virtual void CloseViewerLink() = 0;
};

} // namespace kestova
