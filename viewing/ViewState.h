#pragma once
// The report view's state that other parts of the viewer read or move: the
// store keeps its record numbers right when it inserts a record before them.
// One set for the whole program, on the main thread; the walk through the
// day index (ReportWalk.h) is its main writer.

#include "core/store/Housekeeping.h"
#include "core/store/ReportIndex.h"
#include "viewing/SearchMatch.h"

#include <cstdint>
#include <string>

namespace kestova {

struct ViewState {
    bool ViewMode = false;        // stored reports are shown, not the on-line terminal
    bool CopyActive = false;      // a copy run works off its queue
    bool QueuesClearing = false;  // a print or copy queue is being cleared
    // An F8 (F9) walk found nothing further; the keys read and clear them.
    bool AtFirstReport = false;
    bool AtLastReport = false;
    // 8 after F8, 9 after F9, 0 after a filter or exchange change.
    int16_t NavDirection = 0;
    DayNavigation Nav;  // CurrentDay, CurrentRecNo, LastRecNo, IndexRecView, DataFileName, ...

    // The index record read last; the search window shows its time.
    T_ReportIndex_rec IndexRecLast{};
    // The report on the screen: written by DisplayReport at every call (the
    // walk sets ShownRecNo to -1 when it ends without one); -1 = none.
    int32_t ShownRecNo = -1;
    std::string ShownDayFolder;
    std::string ShownDataFile;

    // Selection: filter 0..60 (0 = none) with its mask, where character g
    // = '1' lets report group g pass; exchange 0..64 (0 = all).
    uint8_t CurrentFilter = 0;
    std::string CurrentFilterMask = std::string(40, '1');
    uint8_t CurrentExchange = 0;

    bool ViewDirection = false;   // the last walk went backward; the search walks on in it
    bool GetReportBusy = false;   // a walk runs; another one returns at once
    // Written by the search window: searching, and the texts it searches for.
    bool SearchMode = false;
    SearchTexts Search;  // SearchText1, SearchText2, SearchAndOr
    bool SearchFlag = false;      // the idle pass is to walk on for the search
    bool SearchAbort = false;     // Esc: the walk stops at the next record
    // Esc ended a search while a walk ran: the walk to the newest report it
    // asks for follows when that one ends.
    bool WalkToNewestPending = false;
    bool LastWalkShown = false;   // the last walk ended with a report on the screen
    int16_t WalkYieldCount = 0;   // records stepped since the walk last yielded
    // Counts the reports other windows (the alarm lists, the report monitor)
    // put on the screen at a place of their own; a walk that lets events run
    // gives way to them.
    uint32_t PlacedElsewhere = 0;
    // Where a running walk goes back to when it shows nothing. A record
    // stored before it while the walk lets events run moves it up, as it
    // moves CurrentRecNo.
    struct WalkStart {
        std::string Day;
        int32_t RecNo = -1;
        int32_t LastRecNo = -1;
    } WalkReturn;
    // Where the last walk left Nav: a search step without a hit stays on a
    // report that is not the shown one. The store's inserts move it as they
    // move CurrentRecNo, so the next walk still knows the place for its own.
    WalkStart WalkLeft;
    // Where Esc left the view, for F6, and the report last put on the
    // screen, where a search that runs off the end of the store returns
    // (none: no CurrentDay). The store's inserts move both as they move
    // CurrentRecNo.
    DayNavigation SavedNav;
    DayNavigation ScreenNav;
    // The place of the report on the screen, which the commands act on:
    // inside a walk, and between the steps of a search, Nav stands where the
    // walk has got to.
    DayNavigation& Viewed()
    {
        const bool walking = GetReportBusy || (SearchMode && !LastWalkShown);
        return walking && !ScreenNav.CurrentDay.empty() ? ScreenNav : Nav;
    }
    int16_t ViewLineNo = 0;       // line being put on the screen; 1 at a walk's start
};

} // namespace kestova
