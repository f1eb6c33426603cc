#pragma once
// Where the viewer composes its store with the subsystems that react to new
// reports: each registers its listener, and the handler chains are filled as
// one ordered table. Registration order is the dispatch order.

#include "analysis/MonitorFeed.h"
#include "callout/CallOutTrigger.h"
#include "callout/PopUpFeed.h"
#include "core/store/DispatchTable.h"
#include "viewing/ServerFeed.h"
#include "viewing/ViewIndexFollower.h"

#include <array>
#include <functional>
#include <string>

namespace kestova {

class AnalysisNotices;
class CallOutNotices;
class CallOutWindows;
class MainWindowLink;
class ReportStore;
class TThreadStringList;
struct PrintQueueState;
struct ServerState;
struct ViewState;
struct ViewerSettings;

// Start-up findings that decide which handlers a report may reach.
struct DispatchAvailability {
    // The statistics programs found in the data folder, in the order of
    // StatisticsProgramFiles.
    std::array<bool, 6> StatisticsProgramFlags{};
    bool Cmd7703Active = false;  // a command list was loaded
};

struct StoreWiringParts {
    std::string DataDir;  // ends in "/"
    const ViewerSettings& Settings;
    MainWindowLink& Window;
    CallOutNotices& CallOut;
    CallOutWindows& CallOutWindow;
    AnalysisNotices& Analysis;
    ServerState& Server;
    ViewState& View;
    PrintQueueState& PrintQueue;
};

class ViewerStoreWiring {
public:
    explicit ViewerStoreWiring(StoreWiringParts parts);
    ViewerStoreWiring(const ViewerStoreWiring&) = delete;
    ViewerStoreWiring& operator=(const ViewerStoreWiring&) = delete;

    // Registers every listener with the store; the wiring must outlive it.
    void Attach(ReportStore& store);

    // What the store reads of the view and the queues.
    const ViewerActivity& Activity() const { return activity_; }

    // Set by the start-up once it has looked for the programs and lists.
    DispatchAvailability Availability;
    // The report server client's reading of another viewer's status report.
    std::function<void(const TThreadStringList&)> ExtractServerStatusData;

private:
    void FillChains(const StoreWiringParts& parts);

    ViewingActivity activity_;
    ViewIndexFollower view_;
    MonitorFeed monitor_;
    PopUpFeed popUp_;
    DispatchTable chains_;
    CallOutTrigger callOut_;
    ServerFeed server_;
};

} // namespace kestova
