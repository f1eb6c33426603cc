#pragma once
// The report server and the server filter client as the running viewer has
// them: the server exists while ServerActive is on (CreateServer1 to
// FreeServer1), the filter client for the whole run. The windows over them
// are made through a ServerWindowMaker given by the composition root, so this
// stays free of widgets.

#include "viewing/ReportServer.h"
#include "viewing/ServerFilter.h"

#include <functional>
#include <memory>
#include <string>

namespace kestova {

class Clock;
class TThreadStringList;
struct ViewerSettings;

// The server window and the filter window; the windows show what the server
// and the client hold.
class ServerWindowMaker {
public:
    virtual ~ServerWindowMaker() = default;
    virtual void MakeServerWindow(ReportServer& server) = 0;
    virtual void FreeServerWindow() = 0;
    // Shows the server window with the focus on its port field.
    virtual void ShowServerWindow() = 0;
    // Made on the first F2; a second call keeps the window made.
    virtual void MakeFilterWindow(ServerFilterClient& client) = 0;
    // Shows the filter window and brings it to the front.
    virtual void ShowFilterWindow() = 0;
    virtual void FreeFilterWindow() = 0;
};

struct ReportServingLinks {
    ServerState& State;
    ServerHost& Host;
    // ServerPort and SecurityActive are read when the server is made.
    const ViewerSettings& Settings;
    // The names a status report from another viewer's server overwrites.
    ExchangeNameList& Names;
    // The data folder, ending in "/"; known once the start-up chose it.
    std::function<std::string()> DataDir;
    // The main port, over which the filter client speaks to its server.
    ServerFilterLink FilterLink;
    Clock& ClockSource;
};

class ReportServing {
public:
    // The windows outlive this object; it frees the ones it made.
    ReportServing(ReportServingLinks links, ServerWindowMaker& windows);
    ~ReportServing();
    ReportServing(const ReportServing&) = delete;
    ReportServing& operator=(const ReportServing&) = delete;

    // Makes the server with its window: the address list, listening on
    // ServerPort (23 when 0), the 10 ms send. Nothing when it exists.
    void CreateServer1();
    // The window goes first, then the server with its connections.
    void FreeServer1();
    bool Server1Exists() const { return server_ != nullptr; }
    void ShowServer1();
    // Stops the send and closes every client connection.
    void CloseConnections();
    // Rebuilds the server's address list from "Kestova.sec".
    void LoadIpAddressList();
    // F2: the filter window made on first use, the server asked for its
    // status, the window shown.
    void ShowServerFilter();
    // A status report of the server this viewer is a client of; ignored in
    // multi-port mode.
    void ExtractServerStatusData(const TThreadStringList& lines);

    ReportServer* Server() { return server_.get(); }
    ServerFilterClient& FilterClient() { return client_; }

private:
    ReportServingLinks l_;
    ServerWindowMaker& windows_;
    ServerFilterClient client_;
    std::unique_ptr<ReportServer> server_;
};

} // namespace kestova
