/*
 * Fills the call-out settings dialog's links with calls into the call-out subsystem and the device
 * lists. dataDir is called on each use, so the lists read whatever folder is known at that moment.
 */
#include "apps/CallOutSetupWiring.h"

#include "callout/CallOutEngine.h"
#include "callout/CallOutSubsystem.h"
#include "callout/ModemConfig.h"
#include "callout/ModemList.h"

namespace kestova {

CallOutSetupLinks CallOutChannelLinks(CallOutSubsystem& callOut, std::function<std::string()> dataDir)
{
    // The rest (modem choice, the call-out and alarm-list windows) are the
    // subsystem's own.
    CallOutSetupLinks setup;
    setup.ModemNames = [dataDir] { return ModemDeviceNames(dataDir()); };
    setup.SmsDeviceNames = [dataDir] { return SmsDeviceNames(dataDir()); };
    setup.ModemComPort = DevicePortNumber;
    // Writes the engine's device configuration only when an engine exists, then returns the device
    // name unchanged.
    setup.ModemSetup = [&callOut](const std::string& device) {
        if (CallOutEngine* engine = callOut.Engine())
            WriteModemConfig(engine->Device());
        return device;
    };
    setup.TestSms = [&callOut](const std::string& device, const std::string& number, const std::string& text) {
        // Passes a default-constructed last argument.
        callOut.TestSms(device, number, text, {});
    };
    setup.SmsDeviceChosen = [&callOut](const std::string& device) { callOut.SmsDeviceChosen(device); };
    setup.ShowAlarmList = [&callOut] { callOut.ShowCalloutAlarmListForm(); };
    return setup;
}

} // namespace kestova
