#pragma once
// The behaviour indicator in the running viewer: its reload goes through the
// main window's view (show the record, return to on-line, the exchange
// selection, the view commands) and its window sits over the main window.
// Made after the main window and before its start-up.

namespace kestova {

class AnalysisSubsystem;
class CallOutSubsystem;
class TMainForm;
class ViewingSubsystem;

void WireBehavior(AnalysisSubsystem& analysis, TMainForm& form, ViewingSubsystem& viewing, CallOutSubsystem& callOut);

} // namespace kestova
