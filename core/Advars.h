#pragma once
// Program-wide flags shared with the port, terminal and archive layers.

#include <cstdint>

namespace kestova {

struct AdvarsState {
    bool ColorReports = false;
    bool NetPortOpenFailed = false;
    bool InflateOk = false;
    // Terminal colours, each an index into ColorTable.
    uint8_t FontFgColor = 0;
    uint8_t FontBgColor = 15;
    uint8_t LowFgColor = 0;
    uint8_t LowBgColor = 15;
    uint8_t NonUrgentFgColor = 0;
    uint8_t NonUrgentBgColor = 15;
    uint8_t UrgentFgColor = 0;
    uint8_t UrgentBgColor = 15;
};

AdvarsState& Advars();

} // namespace kestova
