#include "viewing/ViewingServices.h"

#include "core/Tables.h"

namespace kestova {

void ViewingSteps::ResetForStart()
{
    State& s = own_;
    s.FlatFileTriggered = true;  // no weekly export during start-up
    s.FlatFileRunning = s.FlatFileBusy = s.FlatFileDoNow = s.FlatFileWeeklyStarted = false;
    s.InputHold = false;
    s.InputHoldSeconds = 0;
    s.AdvancePaperLines = 0;
    s.PrinterTimer = 0;
    s.PrintJobOpen = false;
    s.EndPrintJobRequested = false;
    if (view_)
        view_->Search = SearchTexts{};
    s.PrinterReady = false;
    s.CopyTarget.clear();
}

void ViewingSteps::SelectFilter(int16_t filter, const ClassificationTables& tables)
{
    if (!view_)
        return;
    view_->CurrentFilter = static_cast<uint8_t>(filter);
    view_->CurrentFilterMask = filter == 0 ? std::string(40, '1') : tables.FilterTable[filter].Mask;
}

void ViewingSteps::AdvancePaperStep(bool printQueueOpen)
{
    if (own_.AdvancePaperLines > 0 && !printQueueOpen && !own_.PrintToFile && PaperFeedStep())
        --own_.AdvancePaperLines;
}

void ViewingSteps::StartWeeklyFlatFile()
{
    own_.FlatFileTriggered = own_.FlatFileRunning = own_.FlatFileWeeklyStarted = true;
    own_.FlatFileExch = 0;
}

void ViewingSteps::FlatFileScheduleTick(int weekday, int hour, int dow, int tod, bool on)
{
    // The clock put forward for summer time skips an hour: a start due in it
    // is taken in the hour after, or that week would have no export.
    const bool skippedStart = weekday == own_.FlatFileLastWeekday && own_.FlatFileLastHour >= 0
                              && own_.FlatFileLastHour < tod && hour == tod + 1;
    own_.FlatFileLastWeekday = weekday;
    own_.FlatFileLastHour = hour;
    const bool startHour = weekday == dow && (hour == tod || skippedStart);
    const bool idle = !own_.FlatFileRunning && !own_.FlatFileDoNow && !own_.FlatFileBusy;
    if (idle && !startHour)
        own_.FlatFileWeeklyStarted = false;
    // Once nothing runs, the next week's run may start, also within its hour
    // when only a "Do Now" held it back; never twice within that hour.
    if (own_.FlatFileTriggered && idle && !own_.FlatFileWeeklyStarted)
        own_.FlatFileTriggered = false;
    // Switched off, no run starts. A run still under way two hours on (held
    // back by a long copy) is not cut short there: it ends with its last
    // exchange, or the rest of the week would never be exported.
    if (on && startHour && !own_.FlatFileTriggered)
        StartWeeklyFlatFile();
}

void ViewingSteps::InputHoldSecondTick()
{
    if (own_.InputHoldSeconds > 0 && --own_.InputHoldSeconds == 0)
        own_.InputHold = false;
}

} // namespace kestova
