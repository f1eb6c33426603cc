#include "viewer/StoreWiring.h"

#include "analysis/AnalysisServices.h"
#include "callout/CallOutServices.h"
#include "core/Settings.h"
#include "core/store/ReportStore.h"

namespace kestova {

ViewerStoreWiring::ViewerStoreWiring(StoreWiringParts parts)
    : activity_(parts.View, parts.PrintQueue),
      view_(parts.DataDir, parts.View),
      monitor_(parts.Settings, parts.Analysis),
      popUp_(parts.Settings, parts.Window, parts.CallOut, parts.CallOutWindow),
      callOut_(parts.Settings, parts.CallOut),
      server_(parts.Settings, parts.Server)
{
    FillChains(parts);
}

void ViewerStoreWiring::Attach(ReportStore& store)
{
    store.AddListener(static_cast<IndexMovedListener&>(view_));
    store.AddListener(static_cast<IndexMovedListener&>(popUp_));
    monitor_.DateTimeError = [&store] { return store.State().DateTimeError; };
    store.AddListener(monitor_);
    store.AddListener(static_cast<StoredReportListener&>(popUp_));
    store.AddListener(chains_);
    store.AddListener(callOut_);
    store.AddListener(server_);
}

void ViewerStoreWiring::FillChains(const StoreWiringParts& parts)
{
    const ViewerSettings& s = parts.Settings;
    CallOutNotices& callOut = parts.CallOut;
    const CallOutWindows& callOutWindows = parts.CallOutWindow;
    AnalysisNotices& analysis = parts.Analysis;
    const auto header = [](const char* start) {
        // The report's own first line, below the store's date-time error line.
        return [start](const StoredReport& r) { return r.Lines[r.DateTimeError ? 1 : 0].starts_with(start); };
    };
    const auto setting = [](const bool& flag) { return [&flag](const StoredReport&) { return flag; }; };
    const auto program = [this](std::size_t i) {
        return [this, i](const StoredReport&) { return Availability.StatisticsProgramFlags[i]; };
    };
    // Extractors take the index record, the store's list and its header
    // shift. The list is the store's own, mutable while it dispatches: the
    // trunk-group extractor widens a line in it for the steps after it.
    using Extractor = void (AnalysisNotices::*)(const HandledReport&);
    const auto extract = [&analysis](Extractor f) {
        return [&analysis, f](const StoredReport& r) {
            (analysis.*f)(HandledReport{r.IndexRecNew, r.ReportLines, r.DateTimeError});
        };
    };
    // These count the report's lines as the extractors do, below the header
    // line the store puts on top of a report whose date failed its test.
    using OwnLinesHandler = void (CallOutNotices::*)(const T_ReportIndex_rec&, const TThreadStringList&, bool);
    const auto ownLinesHandler = [&callOut](OwnLinesHandler f) {
        return [&callOut, f](const StoredReport& r) { (callOut.*f)(r.IndexRecNew, r.ReportLines, r.DateTimeError); };
    };

    // Chain 1: only the first row that applies runs.
    chains_.Add({1, {11}, 0, header("    KESTOVA STATUS"),
                 [this](const StoredReport& r) {
                     if (ExtractServerStatusData)
                         ExtractServerStatusData(r.ReportLines);
                 }});
    chains_.Add({1, {11}, 0, header("    BEHAVIOR OVERV"),
                 [&analysis](const StoredReport& r) { analysis.ExtractBHIData(r.ReportLines); }});
    chains_.Add({1, {11}, 0,
                 [&s, &callOutWindows](const StoredReport&) {
                     return s.CalloutAlarmListActive && callOutWindows.CalloutAlarmListFormExists();
                 },
                 ownLinesHandler(&CallOutNotices::StoreNewAlarmReport)});
    chains_.Add({1, {168}, 38, program(0), extract(&AnalysisNotices::ExtractHourlyReport)});
    chains_.Add({1, {4445}, 26, program(1), extract(&AnalysisNotices::ExtractGermanHourlyReport)});
    chains_.Add({1, {480}, 20, program(2), extract(&AnalysisNotices::ExtractSwissTKGReport)});
    chains_.Add({1, {7403}, 15, program(3), extract(&AnalysisNotices::ExtractTKG7403Report)});
    chains_.Add({1, {8361}, 15, program(4), extract(&AnalysisNotices::ExtractBSC8361Report)});
    chains_.Add({1, {35}, 15, setting(s.BehaviorValues), extract(&AnalysisNotices::GetBehaviorValues)});

    // Chain 2: tried in every case, again the first row that applies.
    chains_.Add({2, {5554}, 19, setting(s.DoublePaging), ownLinesHandler(&CallOutNotices::GetDoublePagingStatus)});
    chains_.Add({2, {35}, 19, setting(s.DoublePaging), ownLinesHandler(&CallOutNotices::GetDoublePagingValues)});
    chains_.Add({2, {6080, 4791}, 15, setting(s.BehaviorValues), extract(&AnalysisNotices::GetVlrOccupancy)});
    chains_.Add({2, {8362}, 30,
                 [this, &s](const StoredReport&) { return Availability.StatisticsProgramFlags[5] || s.Hourlyrep8362GSM; },
                 extract(&AnalysisNotices::ExtractHourlyReportQXR)});
    chains_.Add({2, {7703}, 22, [this](const StoredReport&) { return Availability.Cmd7703Active; },
                 extract(&AnalysisNotices::ExtractCallOverFlow)});
    chains_.Add({2, {1692}, 22, setting(s.ReleaseSLIFConn), extract(&AnalysisNotices::ExtractDisplayConn)});
}

} // namespace kestova
