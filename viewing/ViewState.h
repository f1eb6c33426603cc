#pragma once
// The report view's state that other parts of the viewer read or move: the
// store keeps its record numbers right when it inserts a record before them.

#include "core/store/Housekeeping.h"
#include "viewing/SearchMatch.h"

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

    // The report on the screen: written by DisplayReport at every call (the
    // walk sets ShownRecNo to -1 when it ends without one); -1 = none.
    int32_t ShownRecNo = -1;
    std::string ShownDayFolder;
    std::string ShownDataFile;
    // Written by the search window: searching, and the texts it searches for.
    bool SearchMode = false;
    SearchTexts Search;  // SearchText1, SearchText2, SearchAndOr
};

} // namespace kestova
