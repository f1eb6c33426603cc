#pragma once
// Program-wide flags shared with the port, terminal and archive layers, and
// the outcome of the last modal dialog.

#include <cstdint>

namespace kestova {

struct AdvarsState {
    bool ColorReports = false;
    bool NetPortOpenFailed = false;
    bool InflateOk = false;
    // Set while a modal dialog is open or was cancelled; its OK clears it.
    bool DialogCancelled = false;
    // Terminal colours, each an index into ColorTable.
    uint8_t FontFgColor = 0;
    uint8_t FontBgColor = 15;
    uint8_t LowFgColor = 0;
    uint8_t LowBgColor = 7;
    uint8_t NonUrgentFgColor = 15;
    uint8_t NonUrgentBgColor = 12;
    uint8_t UrgentFgColor = 15;
    uint8_t UrgentBgColor = 9;
};

AdvarsState& Advars();

} // namespace kestova
