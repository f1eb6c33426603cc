#pragma once
// The report view's state that other parts of the viewer read or move: the
// store keeps its record numbers right when it inserts a record before them.

#include "core/store/Housekeeping.h"

#include <cstdint>
#include <string>

namespace kestova {

struct ViewState {
    bool ViewMode = false;        // stored reports are shown, not the on-line terminal
    bool CopyActive = false;      // a copy run works off its queue
    bool QueuesClearing = false;  // a print or copy queue is being cleared
    bool AtFirstReport = false;
    bool AtLastReport = false;
    int16_t NavDirection = 0;
    DayNavigation Nav;  // CurrentRecNo, LastRecNo, IndexRecView, ...
};

} // namespace kestova
