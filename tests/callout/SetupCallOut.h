#pragma once
// The call-out as the settings dialog's tests run it: attached to a temporary
// data folder, on a manual clock with the simulated telephone, no companions,
// e-mail or spoken menu, and the call-out window.

#include "callout/CallOutSubsystem.h"
#include "callout/SimulatedTelephony.h"
#include "callout/widgets/CallOutWindow.h"
#include "platform/Clock.h"
#include "tests/callout/SetupDataFolder.h"

#include <string>

namespace kestova::test {

class SetupCallOut : protected SetupDataFolder {
protected:
    // From the fixture's SetUp, after anything the attaching should see.
    void AttachToFolder()
    {
        ASSERT_NO_FATAL_FAILURE(MakeFolder());
        callOut.AttachViewer({dir, settings, [] { return false; }, {}, nullptr, {}, &file, &tables});
    }

    ManualClock clock;
    SimulatedTelephony sim;
    NoCompanions partners;
    CallOutWindow window{[](const std::string&) {}, [] {}};
    NoCallOutEmail email;
    NoVoiceMenu menu;
    CallOutSubsystem callOut{CallOutDeviceParts{clock, sim, partners, window, email, menu}};
};

} // namespace kestova::test
