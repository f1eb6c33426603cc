#pragma once
// The call-out settings dialog's links to the channels in the running viewer:
// the device lists, the modem's port and set-up, the SMS device choice and
// "Test SMS " through the call-out's own SMS line, the alarm list.

#include "callout/CallOutSetup.h"

#include <functional>
#include <string>

namespace kestova {

class CallOutSubsystem;

// dataDir: where "COMn" links are looked for; known once the start-up ran.
CallOutSetupLinks CallOutChannelLinks(CallOutSubsystem& callOut, std::function<std::string()> dataDir);

} // namespace kestova
