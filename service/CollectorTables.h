#pragma once
// What the collector's store writer reads besides the settings: the RRN
// table, the exchange names and the retention of each report group, read
// once at the start from the data folder (the retention again before each
// walk); the queues and locks that live from the start to ShutdownStore; and
// the removal of old days.

#include "core/MultiPortSource.h"
#include "core/Tables.h"
#include "core/multiport/MultiPortChannel.h"
#include "core/ThreadStringList.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace kestova {

// The shared state of one run of the service, created by the start and freed
// by ShutdownStore once no timer or socket handler runs any more.
struct CollectorRunState {
    TThreadStringList MultiPortQueue;
    TThreadStringList ReportLines;
    TThreadStringList ServerSendQueue;
    // Sources 1..32 (queue, buffers, framing state), made by the source pass
    // the first time it applies a source.
    std::array<std::unique_ptr<MultiPortChannel>, MultiPortSourceCount + 1> Channels;
    // Hand-over of received bytes between socket reads, framing and assembly.
    std::mutex IntakeLock;
};

class CollectorStoreTables {
public:
    // Allocates the tables; StoreBuffersAllocated is then set.
    void InitStoreBuffers();
    // Every group 0..40 back to DefaultRetentionMonths.
    void ResetRetention();
    // "Kestova.RRN" of dataDir; a missing file leaves the zero entry only.
    void LoadRrnTable(const std::string& dataDir);
    // Entry 0 "All Exchanges", 1..63 empty.
    void ResetExchangesAndFilters();
    // "Kestova.Exc" and the retention lines of "Kestova.Fil" (groups 0..40).
    void LoadExchangesAndFilters(const std::string& dataDir);

    // The retention walk over the 1861 days back from today. pause runs after
    // each folder listing that found a file (so other work can go on); when it
    // returns true the walk ends at once and false is returned.
    bool CleanupOldDays(const std::string& dataDir, const std::function<bool()>& pause);

    // Frees the tables and run (queues, channel queues, locks); nothing when
    // they were never allocated or are gone already.
    void ShutdownStore(std::unique_ptr<CollectorRunState>& run);

    bool StoreBuffersAllocated() const { return tables_ != nullptr; }
    // Valid while StoreBuffersAllocated().
    ClassificationTables& Tables() { return *tables_; }
    const ClassificationTables& Tables() const { return *tables_; }

private:
    std::unique_ptr<ClassificationTables> tables_;
};

} // namespace kestova
