#pragma once
// The report server's windows as the running viewer makes them: the server
// window while the server exists, the filter window from the first F2 on.

#include "viewing/ReportServing.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace kestova {

class TServer1;
class TServerFilterForm1;
class ViewerSettingsFile;

class QtServerWindows final : public ServerWindowMaker {
public:
    QtServerWindows(ViewerSettingsFile& settings, std::function<std::string()> dataDir, const ServerState& state,
                    const ExchangeNameList& names, const std::array<std::string, GroupCount>& groupNames);
    ~QtServerWindows() override;

    void MakeServerWindow(ReportServer& server) override;
    void FreeServerWindow() override;
    void ShowServerWindow() override;
    void MakeFilterWindow(ServerFilterClient& client) override;
    void ShowFilterWindow() override;
    void FreeFilterWindow() override;

    TServer1* ServerWindow() { return server_.get(); }
    TServerFilterForm1* FilterWindow() { return filter_.get(); }

private:
    ViewerSettingsFile& settings_;
    std::function<std::string()> dataDir_;
    const ServerState& state_;
    const ExchangeNameList& names_;
    const std::array<std::string, GroupCount>& groupNames_;
    std::unique_ptr<TServer1> server_;
    std::unique_ptr<TServerFilterForm1> filter_;
};

} // namespace kestova
