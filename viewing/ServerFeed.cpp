#include "viewing/ServerFeed.h"

#include "core/Settings.h"
#include "core/TextRoutines.h"
#include "core/ThreadStringList.h"
#include "viewing/ServerState.h"

namespace kestova {

void AppendServerFeed(TThreadStringList& queue, const std::vector<std::string>& lines)
{
    queue.Add(std::string(FeedStart));
    for (const std::string& line : lines)
        queue.Add(TrimRightStr(line).substr(0, 253) + "\r\n");
    queue.Add(std::string(FeedEnd));
}

void ServerFeed::ReportStored(StoredReport& report)
{
    if (!settings_.ServerActive || !server_.AnyClient()) {
        server_.ServerSendQueue.Clear();
        return;
    }
    if (settings_.ServerFiltered && !report.CallOutReport)
        return;
    const std::vector<std::string>& lines = report.Lines;
    const T_ReportIndex_rec& rec = report.IndexRecNew;
    const bool csReport = lines.size() >= 19 && (lines[17].find(" 883 CS") != std::string::npos ||
                                                 lines[18].find(" 883 CS") != std::string::npos);
    // A group past the flags has none a client could clear: it goes wherever
    // its exchange goes.
    const bool exchangeOn = rec.Exchange < server_.ServerExchStatus.size() && server_.ServerExchStatus[rec.Exchange];
    const bool groupOn = rec.Group >= server_.ServerGroupStatus.size() || server_.ServerGroupStatus[rec.Group];
    // The server's status answers a client's request and is the only way it
    // learns the flags back: no flag holds it.
    const bool status = rec.Rrn == 11 && !lines.empty() && lines.front().starts_with("    KESTOVA STATUS");
    if (!(exchangeOn && groupOn) && !(rec.Rrn == 35 && csReport) && !status)
        return;
    AppendServerFeed(server_.ServerSendQueue, lines);
}

} // namespace kestova
