#include "callout/ModemList.h"

#include "core/port/MainPort.h"

#include <cctype>

namespace kestova {

std::vector<std::string> ModemDeviceNames(const std::string& dataDir)
{
    return AvailableSerialPorts(dataDir);
}

std::vector<std::string> SmsDeviceNames(const std::string& dataDir)
{
    return AvailableSerialPorts(dataDir);
}

namespace {

// The port number of one or two digits at text[at], then anything; -1 without one.
int PortNumberAt(const std::string& text, std::size_t at)
{
    int n = 0;
    int digits = 0;
    while (at < text.size() && digits < 3 && std::isdigit(static_cast<unsigned char>(text[at]))) {
        n = n * 10 + (text[at] - '0');
        ++at;
        ++digits;
    }
    return digits >= 1 && digits <= 2 && n >= 1 ? n : -1;
}

} // namespace

int SmsPortNumber(const std::string& deviceName, int previous)
{
    std::size_t at = deviceName.find("COM");
    if (at == std::string::npos)
        return DevicePortNumber(deviceName);
    // The number follows "COM" wherever the name has it ("USB COM5"); read
    // only at the start, such a name sent the message to the port before.
    for (; at != std::string::npos; at = deviceName.find("COM", at + 1))
        if (const int n = PortNumberAt(deviceName, at + 3); n >= 1)
            return n;
    return previous;
}

int DevicePortNumber(const std::string& deviceName)
{
    const auto up = [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); };
    for (std::size_t i = 0; i + 3 < deviceName.size(); ++i) {
        if (up(deviceName[i]) != 'C' || up(deviceName[i + 1]) != 'O' || up(deviceName[i + 2]) != 'M')
            continue;
        if (const int n = PortNumberAt(deviceName, i + 3); n >= 1)
            return n;
    }
    return -1;
}

} // namespace kestova
