#pragma once
// The report view's engine as the running viewer uses it: the walk through
// the day index, the report display with its view model and the exclusion
// list, joined once. The viewer hands in what lies outside the subsystem
// (the main port's store lock, the terminal, the closing flag, the event
// loop); the subsystem owns the rest.

#include "viewing/ReportDisplay.h"
#include "viewing/ReportWalk.h"
#include "viewing/RrnExclusion.h"

#include <functional>
#include <string>

namespace kestova {

class ClassificationTables;
class SoundOutput;
class ViewerSettingsFile;
struct ViewState;
struct ViewerSettings;
class ViewerSettingsFile;
struct PrintQueueState;

struct ViewEngineParts {
    ViewState& View;
    std::string DataDir;  // ends in "/"
    ViewerSettings& Settings;
    const ClassificationTables& Tables;
    // The main port's store lock (it acts only on "COMC").
    std::function<void(bool request)> LockDayStore;
    // A line of text on the terminal.
    std::function<void(const std::string& text)> WriteLine;
    std::function<bool()> ProgramClosing;
    // Lets keys and timers run inside a long walk.
    std::function<void()> ProcessEvents;
    // What the operator dialogs change: the same tables, the settings file
    // and the sound layer (the RRN dialog's Test button).
    ClassificationTables* EditableTables = nullptr;
    ViewerSettingsFile* SettingsFile = nullptr;
    SoundOutput* Sounds = nullptr;
    // The view commands return without action while these are set.
    std::function<bool()> DdeBusy{};
    std::function<bool()> BehaviorReloadBusy{};
    // The print queue's open flag, which the store's renumbering reads.
    PrintQueueState* PrintQueue = nullptr;
};

class ReportViewEngine {
public:
    explicit ReportViewEngine(ViewEngineParts parts);
    ReportViewEngine(const ReportViewEngine&) = delete;
    ReportViewEngine& operator=(const ReportViewEngine&) = delete;

    void GetReportFromFile(bool backward, bool fromLatest) { walker_.GetReportFromFile(backward, fromLatest); }

    ReportWalker& Walker() { return walker_; }
    ReportDisplay& Display() { return display_; }
    RrnExclusionList& Exclusion() { return exclusion_; }
    const ReportViewModel& Model() const { return display_.Model(); }

private:
    RrnExclusionList exclusion_;
    ReportDisplay display_;
    ReportWalker walker_;
};

} // namespace kestova
