#include "viewing/ReportServing.h"

#include "core/Settings.h"
#include "viewing/SecurityList.h"

namespace kestova {

ReportServing::ReportServing(ReportServingLinks links, ServerWindowMaker& windows)
    : l_(std::move(links)), windows_(windows), client_(l_.State, l_.Names, l_.FilterLink)
{
}

ReportServing::~ReportServing()
{
    windows_.FreeFilterWindow();
    FreeServer1();
}

void ReportServing::CreateServer1()
{
    if (server_)
        return;
    server_ = std::make_unique<ReportServer>(l_.State, l_.Host, l_.ClockSource);
    LoadIpAddressList();
    // The setting holds 16 bits; ports above 32767 are kept as their bits.
    server_->Listen(static_cast<uint16_t>(l_.Settings.ServerPort));
    server_->StartSending();
    windows_.MakeServerWindow(*server_);
}

void ReportServing::FreeServer1()
{
    if (!server_)
        return;
    windows_.FreeServerWindow();
    server_.reset();
}

void ReportServing::ShowServer1()
{
    if (server_)
        windows_.ShowServerWindow();
}

void ReportServing::CloseConnections()
{
    if (!server_)
        return;
    server_->StopSending();
    server_->CloseConnections();
}

void ReportServing::LoadIpAddressList()
{
    if (server_)
        server_->LoadIpAddressList(SecurityFilePath(l_.DataDir()), l_.Settings.SecurityActive);
}

void ReportServing::ShowServerFilter()
{
    windows_.MakeFilterWindow(client_);
    client_.GetNamesAndStates1Click();
    windows_.ShowFilterWindow();
}

void ReportServing::ExtractServerStatusData(const TThreadStringList& lines)
{
    // In multi-port mode this viewer is no filter client: the status reports
    // it stores are its own server's, built before commands that may have
    // come since, or another viewer's reaching it through a source. Neither
    // may set its forwarding flags or rename its exchanges.
    if (l_.Host.UseMulti())
        return;
    client_.ExtractServerStatusData(lines);
}

} // namespace kestova
