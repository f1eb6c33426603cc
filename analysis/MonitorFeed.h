#pragma once
// The report monitor's side of the store: it starts each new day with that
// day's monitor index and sees every written report before its index record.

#include "core/store/StoreNotices.h"

#include <functional>

namespace kestova {

class AnalysisNotices;
struct ViewerSettings;

class MonitorFeed final : public DataEntryListener {
public:
    MonitorFeed(const ViewerSettings& settings, AnalysisNotices& analysis) : settings_(settings), analysis_(analysis) {}

    void StoreDay(const std::string& today) override;
    void EntryWritten(const T_ReportIndex_rec& rec, const std::string& date, const std::string& dayFolder,
                      const TThreadStringList& lines) override;

    // The store's date-time error of the report being stored: its own line
    // then stands above the header. Set where the store is composed.
    std::function<bool()> DateTimeError;

private:
    const ViewerSettings& settings_;
    AnalysisNotices& analysis_;
};

} // namespace kestova
