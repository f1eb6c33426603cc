#include "apps/ReportServerWiring.h"

#include "analysis/AnalysisServices.h"
#include "core/multiport/MultiPortIntake.h"
#include "platform/Clock.h"
#include "platform/ErrorLog.h"
#include "viewer/ViewerCore.h"
#include "viewing/ViewingSubsystem.h"

namespace kestova {

bool ViewerServerHost::ProgramClosing() const { return core_.ProgramClosing; }

// Written by the settings and the preferences dialog.
bool ViewerServerHost::UseMulti() const { return core_.Settings().UseMulti; }

MultiPortChannel* ViewerServerHost::Channel33()
{
    MultiPortIntake* intake = core_.MultiPort();
    return intake ? &intake->Channel(kestova::Channel33) : nullptr;
}

const ExchangeNameList& ViewerServerHost::ExchangeNames() const { return core_.Tables().ExchangeNames; }

// Only while the behaviour indicator is on.
std::vector<std::string> ViewerServerHost::BehaviorList() const
{
    return core_.Settings().BehaviorValues ? analysis_.BehaviorLines() : std::vector<std::string>{};
}

void ViewerServerHost::LogError(const std::string& text) { AppendErrorLog(core_.DataDir, text); }

// Status panel 1 of the main window, after every send.
void ViewerServerHost::RepaintStatus() { core_.RepaintStatusPanel(1); }

ReportServerWiring::ReportServerWiring(ViewerCore& core, ViewingSubsystem& viewing, const AnalysisSteps& analysis)
    : viewing_(viewing),
      host_(core, analysis),
      windows_(core.SettingsFile(), [&core] { return core.DataDir; }, core.Server(), core.Tables().ExchangeNames,
               core.Tables().GroupNames)
{
    MainPort& port = core.Port();
    // The filter client speaks only over a network main port whose link is up.
    ServerFilterLink link{[&port] { return port.IsOpen() && port.UsesSocketLayer() && !port.WinsockClosed; },
                          [&port](const std::string& text) { port.Putstring1(text); }};
    viewing_.AttachServer(ReportServingLinks{core.Server(), host_, core.Settings(), core.Tables().ExchangeNames,
                                             [&core] { return core.DataDir; }, std::move(link), CurrentClock()},
                          windows_);
}

ReportServerWiring::~ReportServerWiring() { viewing_.DetachServer(); }

} // namespace kestova
