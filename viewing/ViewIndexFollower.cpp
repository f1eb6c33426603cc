#include "viewing/ViewIndexFollower.h"

#include "viewing/PrintQueueFile.h"
#include "viewing/ViewState.h"

namespace kestova {

void ViewIndexFollower::IndexMoved(const IndexMove& move)
{
    ViewState& view = view_;
    view.AtFirstReport = false;
    view.AtLastReport = false;
    view.NavDirection = 0;
    if (view.Nav.CurrentRecNo >= move.RecNo && view.Nav.IndexRecView.DateText() == move.Day) {
        ++view.Nav.CurrentRecNo;
        ++view.Nav.LastRecNo;
    }
    RenumberPrintQueue(dataDir_, move.Day, move.PrintQueueMoves);
}

bool ViewingActivity::ViewMode() const { return view_.ViewMode; }
bool ViewingActivity::CopyActive() const { return view_.CopyActive; }
bool ViewingActivity::QueuesClearing() const { return view_.QueuesClearing; }
bool ViewingActivity::PrintQueueOpen() const { return printQueue_.PrintQueOpen; }

} // namespace kestova
