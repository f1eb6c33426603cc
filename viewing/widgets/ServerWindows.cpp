/*
 * Makes, shows and frees the report server's two windows through ServerWindowMaker. Each window is
 * held by a unique_ptr, so freeing one destroys it, and a show call does nothing while its window
 * does not exist. dataDir_ is asked for the data directory each time the server window is made,
 * not when this object is built.
 */
#include "viewing/widgets/ServerWindows.h"

#include "viewing/widgets/ServerFilterForm.h"
#include "viewing/widgets/ServerWindow.h"

#include <QLineEdit>

namespace kestova {

QtServerWindows::QtServerWindows(ViewerSettingsFile& settings, std::function<std::string()> dataDir,
                                 const ServerState& state, const ExchangeNameList& names,
                                 const std::array<std::string, GroupCount>& groupNames)
    : settings_(settings), dataDir_(std::move(dataDir)), state_(state), names_(names), groupNames_(groupNames)
{
}

QtServerWindows::~QtServerWindows() = default;

void QtServerWindows::MakeServerWindow(ReportServer& server)
{
    // Assigning here destroys any server window made before.
    server_ = std::make_unique<TServer1>(server, settings_, dataDir_());
}

void QtServerWindows::FreeServerWindow() { server_.reset(); }

void QtServerWindows::ShowServerWindow()
{
    if (!server_)
        return;
    server_->show();
    server_->raise();
    server_->HostPort1->setFocus();
}

void QtServerWindows::MakeFilterWindow(ServerFilterClient& client)
{
    // Only the first call makes a window; later calls keep that window and the client it was made
    // with.
    if (!filter_)
        filter_ = std::make_unique<TServerFilterForm1>(client, state_, names_, groupNames_);
}

void QtServerWindows::ShowFilterWindow()
{
    if (!filter_)
        return;
    filter_->show();
    filter_->raise();
    filter_->activateWindow();
}

void QtServerWindows::FreeFilterWindow() { filter_.reset(); }

} // namespace kestova
