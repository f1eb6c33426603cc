#pragma once
// The status line's text as the store and the idle pass leave it for the
// main window's status routine.

#include <cstdint>
#include <string>

namespace kestova {

struct StatusLineState {
    std::string StatusText;
    bool StatusChanged = false;
    int16_t StatusHoldCount = 0;  // seconds a date-time error stays shown
};

} // namespace kestova
