/*
 * Keeps every stored place of the view pointing at the same report when the store inserts a record
 * into a day. Each place on that day whose record number is at or past the new one goes up by one,
 * together with its LastRecNo. The print queue's file for that day is then renumbered.
 * ViewingActivity only answers the store's questions from the view and print-queue flags.
 */
#include "viewing/ViewIndexFollower.h"

#include "core/store/DayStore.h"
#include "viewing/PrintQueueFile.h"
#include "viewing/ViewState.h"

namespace kestova {

void ViewIndexFollower::IndexMoved(const IndexMove& move)
{
    ViewState& view = view_;
    // Every insert clears the walk's end marks and the F8/F9 direction, whether or not a place
    // moved.
    view.AtFirstReport = false;
    view.AtLastReport = false;
    view.NavDirection = 0;
    // Nav's day comes from its index record view, not from CurrentDay. Example: an insert at 5
    // moves CurrentRecNo 7 to 8; a place at 4 stays.
    if (view.Nav.CurrentRecNo >= move.RecNo && view.Nav.IndexRecView.DateText() == move.Day) {
        ++view.Nav.CurrentRecNo;
        ++view.Nav.LastRecNo;
    }
    for (DayNavigation* kept : {&view.SavedNav, &view.ScreenNav}) {
        if (kept->CurrentRecNo >= move.RecNo && kept->CurrentDay == move.Day) {
            ++kept->CurrentRecNo;
            ++kept->LastRecNo;
        }
    }
    ViewState::WalkStart& back = view.WalkReturn;
    // WalkReturn only moves while a walk runs, but WalkLeft always moves.
    if (view.GetReportBusy && back.RecNo >= move.RecNo && back.Day == move.Day) {
        ++back.RecNo;
        ++back.LastRecNo;
    }
    ViewState::WalkStart& left = view.WalkLeft;
    if (left.RecNo >= move.RecNo && left.Day == move.Day) {
        ++left.RecNo;
        ++left.LastRecNo;
    }
    // The report on the screen moves with it, or the next walk would take
    // the record now in its place for the one already shown.
    if (view.ShownRecNo >= move.RecNo && view.ShownDayFolder == DayFolder(dataDir_, move.Day))
        ++view.ShownRecNo;
    RenumberPrintQueue(dataDir_, move.Day, move.PrintQueueMoves);
}

bool ViewingActivity::ViewMode() const { return view_.ViewMode; }
bool ViewingActivity::CopyActive() const { return view_.CopyActive; }
bool ViewingActivity::QueuesClearing() const { return view_.QueuesClearing; }
bool ViewingActivity::PrintQueueOpen() const { return printQueue_.PrintQueOpen; }

} // namespace kestova
