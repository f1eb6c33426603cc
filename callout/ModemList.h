#pragma once
// The devices the call-out settings offer: voice modems for [Port] Device and
// GSM phones for [CallOut] SMSDeviceName. Both sit on serial ports, named by
// the COMn rule ("COMn" links in the data folder, else /dev/ttyS(n-1)).

#include <string>
#include <vector>

namespace kestova {

std::vector<std::string> ModemDeviceNames(const std::string& dataDir);
std::vector<std::string> SmsDeviceNames(const std::string& dataDir);

// The serial port number a device name means: "COMn" anywhere in it
// (any case, one or two digits); -1 when it names none.
int DevicePortNumber(const std::string& deviceName);

// The serial port an SMS device name means: a name holding "COM" is the port
// whose number (one or two digits) follows a "COM" of it; any other name is a
// telephony device, on the port the modem's rule above finds.
// -1 when the name gives none; previous for a "COM" name without its number.
int SmsPortNumber(const std::string& deviceName, int previous = -1);

} // namespace kestova
