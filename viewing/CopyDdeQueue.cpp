/*
 * Turns a DDE copy request into copy settings and a period copy into the requested file, resets
 * the view to show everything, and maps the copy service's start result onto the DDE result.
 */
#include "viewing/CopyDdeQueue.h"

#include "core/Settings.h"
#include "viewing/CopyServices.h"
#include "viewing/ViewState.h"

namespace kestova {

bool CopyDdeQueue::CopyActive() const
{
    return view_.CopyActive || steps_.PrintToFile();
}

DdeCopyStart CopyDdeQueue::StartCopyToFileFromDDE(const DdeCopyRequest& request,
                                                  std::function<void(bool completed)> ended)
{
    // Written into the shared settings before CopyPeriodToFile is called, whatever that call
    // returns.
    settings_.CharsPerLine = request.CharsPerLine;
    settings_.CutLongLines = request.CutLongLines;
    CopyRequest r;
    r.Target = request.CopyTarget;
    r.Period = {request.CopyFromDate, request.CopyFromTime, request.CopyToDate, request.CopyToTime};
    r.Compressed = request.CopyCompressed;
    const CopyStart start = copy_.CopyPeriodToFile(r, [ended = std::move(ended)](CopyOutcome outcome) {
        // An empty callback drops the outcome; any outcome but Completed reports false.
        if (ended)
            ended(outcome == CopyOutcome::Completed);
    });
    // The queue is built; the view shows everything again.
    steps_.SelectFilter(0, tables_);
    // Reset on every start result, failures included.
    view_.CurrentExchange = 0;
    switch (start) {
    case CopyStart::Started:
        return DdeCopyStart::Started;
    case CopyStart::NothingFound:
        return DdeCopyStart::NothingFound;
    case CopyStart::TargetFailed:
    // Busy reports as TargetFailed, as does any value outside the cases.
    case CopyStart::Busy:
        break;
    }
    return DdeCopyStart::TargetFailed;
}

} // namespace kestova
