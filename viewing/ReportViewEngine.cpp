/*
 * Joins the report display and the day-index walker: the walker gets lambdas that show a report
 * through the display and test an RRN against the exclusion list, and takes the viewer's lock,
 * terminal, closing and event callbacks.
 */
#include "viewing/ReportViewEngine.h"

namespace kestova {

namespace {

ReportDisplayLinks DisplayLinks(const ViewEngineParts& parts)
{
    ReportDisplayLinks links;
    // An empty WriteLine leaves the display's link empty; otherwise each string_view is copied
    // into a string for the terminal callback.
    if (parts.WriteLine)
        links.WriteLine = [write = parts.WriteLine](std::string_view text) { write(std::string(text)); };
    links.ProgramClosing = parts.ProgramClosing;
    return links;
}

} // namespace

// display_ is declared before walker_, so DisplayLinks copies WriteLine and ProgramClosing out of
// parts before walker_ moves them away.
ReportViewEngine::ReportViewEngine(ViewEngineParts parts)
    : display_(parts.View, parts.DataDir, parts.Settings, parts.Tables, DisplayLinks(parts)),
      walker_(parts.View, parts.DataDir, parts.Settings, parts.Tables,
              WalkLinks{[this](const T_ReportIndex_rec& rec) { return display_.DisplayReport(rec); },
                        [this](const std::string& rrn5) { return exclusion_.Excluded(rrn5); },
                        std::move(parts.LockDayStore), std::move(parts.WriteLine), std::move(parts.ProgramClosing),
                        std::move(parts.ProcessEvents), {}, {}, {}})
{
}

} // namespace kestova
