#pragma once
// The report server and its client in the running viewer: the server's view
// of the viewer (multi-port mode, channel 33, the exchange names, the error
// log), the filter client's link over the main port, and the windows. Made
// after the main window and before its start-up; it detaches the server from
// the viewing subsystem before its parts go.

#include "viewing/ReportServing.h"
#include "viewing/widgets/ServerWindows.h"

namespace kestova {

class ViewerCore;
class ViewingSubsystem;

class ViewerServerHost final : public ServerHost {
public:
    explicit ViewerServerHost(ViewerCore& core) : core_(core) {}
    bool ProgramClosing() const override;
    bool UseMulti() const override;
    MultiPortChannel* Channel33() override;
    const ExchangeNameList& ExchangeNames() const override;
    void LogError(const std::string& text) override;

private:
    ViewerCore& core_;
};

class ReportServerWiring {
public:
    ReportServerWiring(ViewerCore& core, ViewingSubsystem& viewing);
    ~ReportServerWiring();
    ReportServerWiring(const ReportServerWiring&) = delete;
    ReportServerWiring& operator=(const ReportServerWiring&) = delete;

private:
    ViewingSubsystem& viewing_;
    ViewerServerHost host_;
    QtServerWindows windows_;
};

} // namespace kestova
