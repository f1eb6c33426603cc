#pragma once
// The report server's side of the store: every dispatched report that passes
// the server's filters goes into ServerSendQueue as a ServerFeed (STX CR LF,
// the lines, ETX CR LF), for the clients connected at that moment.

#include "core/store/StoreNotices.h"

#include <string>
#include <string_view>
#include <vector>

namespace kestova {

class TThreadStringList;
struct ServerState;
struct ViewerSettings;

// The first and the last queue entry of every report.
inline constexpr std::string_view FeedStart = "\x02\r\n";
inline constexpr std::string_view FeedEnd = "\x03\r\n";

// Appends one report as the server sends it: STX CR LF, then every line
// trimmed of trailing blanks and control characters, cut to 253 characters,
// with CR LF, then ETX CR LF; one queue entry each.
void AppendServerFeed(TThreadStringList& queue, const std::vector<std::string>& lines);

class ServerFeed final : public StoredReportListener {
public:
    ServerFeed(const ViewerSettings& settings, ServerState& server) : settings_(settings), server_(server) {}

    // Runs after the call-out step: with ServerFiltered only call-out reports go.
    void ReportStored(StoredReport& report) override;

private:
    const ViewerSettings& settings_;
    ServerState& server_;
};

} // namespace kestova
