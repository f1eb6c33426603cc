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

int DevicePortNumber(const std::string& deviceName)
{
    const auto up = [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); };
    for (std::size_t i = 0; i + 3 < deviceName.size(); ++i) {
        if (up(deviceName[i]) != 'C' || up(deviceName[i + 1]) != 'O' || up(deviceName[i + 2]) != 'M')
            continue;
        std::size_t j = i + 3;
        int n = 0;
        int digits = 0;
        while (j < deviceName.size() && digits < 3 && std::isdigit(static_cast<unsigned char>(deviceName[j]))) {
            n = n * 10 + (deviceName[j] - '0');
            ++j;
            ++digits;
        }
        if (digits >= 1 && digits <= 2 && n >= 1)
            return n;
    }
    return -1;
}

} // namespace kestova
