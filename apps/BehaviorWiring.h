#pragma once
// The behaviour indicator in the running viewer: its reload goes through the
// main window's view (show the record, return to on-line, the exchange
// selection, the view commands) and its window sits over the main window.
// Made after the main window and before its start-up.

#include <string>
#include <vector>

namespace kestova {

class AnalysisSubsystem;
class CallOutSubsystem;
class ReportDisplay;
class TMainForm;
class ViewingSubsystem;
struct T_ReportIndex_rec;

// Shows the record in the view for the reload and hands back the view's
// lines; null when the report did not come on the screen (its file gone or
// unreadable), since the view then still holds the report before it.
const std::vector<std::string>* ShowReportForReload(ReportDisplay& display, const T_ReportIndex_rec& rec);

void WireBehavior(AnalysisSubsystem& analysis, TMainForm& form, ViewingSubsystem& viewing, CallOutSubsystem& callOut);

} // namespace kestova
