#pragma once
// The report server and its client in the running viewer: the server's view
// of the viewer (multi-port mode, channel 33, the exchange names, the error
// log), the filter client's link over the main port, and the windows. Made
// after the main window and before its start-up; it detaches the server from
// the viewing subsystem before its parts go.

#include "viewing/ReportServing.h"
#include "viewing/widgets/ServerWindows.h"

namespace kestova {

class AnalysisSteps;
class ViewerCore;
class ViewingSubsystem;

class ViewerServerHost final : public ServerHost {
public:
    ViewerServerHost(ViewerCore& core, const AnalysisSteps& analysis) : core_(core), analysis_(analysis) {}
    bool ProgramClosing() const override;
    bool UseMulti() const override;
    MultiPortChannel* Channel33() override;
    const ExchangeNameList& ExchangeNames() const override;
    std::vector<std::string> BehaviorList() const override;
    void LogError(const std::string& text) override;
    void RepaintStatus() override;

private:
    ViewerCore& core_;
    const AnalysisSteps& analysis_;
};

class ReportServerWiring {
public:
    ReportServerWiring(ViewerCore& core, ViewingSubsystem& viewing, const AnalysisSteps& analysis);
    ~ReportServerWiring();
    ReportServerWiring(const ReportServerWiring&) = delete;
    ReportServerWiring& operator=(const ReportServerWiring&) = delete;

private:
    ViewingSubsystem& viewing_;
    ViewerServerHost host_;
    QtServerWindows windows_;
};

} // namespace kestova
