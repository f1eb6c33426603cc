#pragma once
// The log-in to ZMP and MMC report sources, as kept in the [MultiPort]
// section of both programs' settings files (keys ZmpUserid, ZmpPassword,
// ZmpLdev and ZmpMonitorPassword) and handed to the framing.

#include <string>

namespace kestova {

struct ZmpLoginSettings {
    std::string Userid;                    // text 8; also the MMC user id
    std::string Password;                  // text 8, plain in memory
    std::string Ldev;                      // text 8
    std::string MonitorPassword = "QZKW";  // text 4, plain in memory: the ZMP test monitor's

    bool operator==(const ZmpLoginSettings&) const = default;
};

} // namespace kestova
