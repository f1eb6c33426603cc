#pragma once
// The report viewing and output subsystem as the viewer sees it, split by
// caller: the steps of the idle pass, timers, start-up and close; the menu
// and key commands; the report server window. Every call has a default that
// does nothing, so the null implementation serves the tests that leave the
// subsystem out; the real one overrides what it has.

#include "viewing/ReportViewEngine.h"
#include "viewing/ViewState.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kestova {

class ClassificationTables;
class TThreadStringList;
class DdeCopyQueue;

// What the start-up, the idle pass, the timers and the close call. The order
// of the calls is the viewer's: the idle pass runs the flat-file step, the
// copy queue, the search step, the print queue, then the paper feed; the
// 1-s tick shows the search progress first, then the flat-file schedule, the
// printer start-up, the input hold, the printer choice and last the printer
// stage.
class ViewingSteps {
public:
    ViewingSteps() = default;
    virtual ~ViewingSteps() = default;
    ViewingSteps(const ViewingSteps&) = delete;
    ViewingSteps& operator=(const ViewingSteps&) = delete;

    // --- Start-up ---
    // The view state the steps read and select in; the viewer owns it.
    void AttachView(ViewState& view) { view_ = &view; }
    // The report view's walk, display and exclusion list, made once the data
    // folder and the tables are known (again at every start).
    void StartViewEngine(ViewEngineParts parts)
    {
        engine_ = std::make_unique<ReportViewEngine>(parts);
        PartsStarted(parts);
    }
    // Every flag back to its start value; the weekly export stays held until
    // AllowWeeklyFlatFile.
    void ResetForStart();
    void AllowWeeklyFlatFile() { own_.FlatFileTriggered = false; }
    // The view's filter: 0 shows everything, otherwise the mask of the table's
    // filter.
    void SelectFilter(int16_t filter, const ClassificationTables& tables);
    virtual void ClearCopyQueue() {}
    virtual void LoadIpAddressList() {}
    // The copy queue as a DDE COPY request uses it; null until it exists.
    virtual DdeCopyQueue* DdeCopy() { return nullptr; }

    // --- Idle pass ---
    // One step of the flat-file export (the setting is on and an export runs).
    virtual void FlatFileExportStep() {}
    // One copy-queue step; true ends the burst of steps.
    virtual bool CheckCopyQueue() { return true; }
    // A search walk is due: searching, and the last walk showed nothing.
    bool SearchStepDue() const { return view_ && view_->SearchFlag && !view_->LastWalkShown && !view_->GetReportBusy; }
    // One walk through the day index in ViewDirection (the search step).
    void SearchStep()
    {
        if (view_)
            GetReportFromFile(view_->ViewDirection, false);
    }
    // One print-queue step; true ends the burst of steps.
    virtual bool CheckPrintQueue() { return true; }
    // Feeds the paper by one asked-for line unless the print queue or a print
    // file has the printer.
    void AdvancePaperStep(bool printQueueOpen);

    // --- Timers ---
    // The search window's label shows the record last examined.
    virtual void ShowSearchProgress() {}
    // The weekly export starts; it ends with its last exchange.
    void StartWeeklyFlatFile();
    // The 1-s schedule of the weekly export (weekday 1 = Sunday): starts it,
    // while on, at hour tod of day dow, and re-arms it at the first tick
    // outside its hour on which no export runs.
    void FlatFileScheduleTick(int weekday, int hour, int dow, int tod, bool on);
    // The first 1-s tick: clears and opens the print queue and chooses the
    // printer named in the settings.
    virtual void StartupInitPrinter() {}
    // The 1-s countdown of a companion program's input hold.
    void InputHoldSecondTick();
    // A companion program holds the port input for seconds; 0 releases it.
    void SetInputHold(int16_t seconds)
    {
        own_.InputHold = seconds > 0;
        own_.InputHoldSeconds = seconds;
    }
    // When the window is first shown: a printer chosen by its type.
    virtual void ChoosePrinterByType() {}
    // The 1-s timer's last stage: ends a print document once the queue is done.
    virtual void PrinterTimerStage() {}
    // The 60-s tick: an unused view returns to on-line.
    virtual void ViewTimeoutMinute() {}
    // A search ended by a DDE copy or an alarm's report: the search window
    // hidden, the default cursor back.
    virtual void HideSearchWindow() {}

    // --- Close ---
    // Closes an open copy or print output file.
    virtual void CloseOutputFiles() {}

    // --- What the terminal and the import ask for ---
    // Paper lines the terminal's form feed asks for.
    void AdvancePaper(int16_t lines) { own_.AdvancePaperLines = lines; }
    void RequestEndPrintJob() { own_.EndPrintJobRequested = true; }
    // An imported report restarts the minutes before an unused view returns
    // to on-line.
    void RestartViewIdleTime() { own_.ViewIdleMinutes = 10; }

    // --- The report view ---
    // One walk through the day index (see ReportWalk.h); nothing before the
    // engine exists.
    void GetReportFromFile(bool backward, bool fromLatest)
    {
        if (engine_)
            engine_->GetReportFromFile(backward, fromLatest);
    }
    // What the view window mirrors; null before the start-up made the engine.
    const ReportViewModel* ViewModel() const { return engine_ ? &engine_->Model() : nullptr; }
    // The display an alarm of the pop-up list opens in; null likewise.
    ReportDisplay* Display() { return engine_ ? &engine_->Display() : nullptr; }

    // --- Readers of what the viewer needs to know ---
    // Written by SelectFilter at start-up, later by the filter command.
    int16_t CurrentFilter() const { return view_ ? view_->CurrentFilter : 0; }
    // Written by the search command and the walk.
    bool SearchFlag() const { return view_ && view_->SearchFlag; }
    // Written by the printer start-up.
    bool PrinterReady() const { return own_.PrinterReady; }
    // Written by the print commands.
    bool PrintToFile() const { return own_.PrintToFile; }
    // Written by the print-job command.
    bool PrintJobOpen() const { return own_.PrintJobOpen; }
    // Written by the viewer's 1-s schedule through StartWeeklyFlatFile.
    bool FlatFileTriggered() const { return own_.FlatFileTriggered; }
    // Written by the viewer's 1-s schedule through StartWeeklyFlatFile.
    bool FlatFileRunning() const { return own_.FlatFileRunning; }
    // Written by the flat-file command.
    bool FlatFileDoNow() const { return own_.FlatFileDoNow; }
    // Written by the flat-file export step.
    bool FlatFileBusy() const { return own_.FlatFileBusy; }
    // Written by the companion-program message; the port stops reading while
    // it holds.
    bool InputHold() const { return own_.InputHold; }

protected:
    // The copy part writes the copy and flat-file flags of the state below.
    friend class CopyServices;

    ReportViewEngine* Engine() { return engine_.get(); }
    // The view state given to AttachView; null before it.
    const ViewState* AttachedView() const { return view_; }
    // The subsystem builds its parts here, once the start-up knows the data
    // folder, the settings and the tables (again at every start).
    virtual void PartsStarted(const ViewEngineParts&) {}
    // Feeds the paper by one line; true when it was fed.
    virtual bool PaperFeedStep() { return true; }

    struct State {
        // Minutes before an unused view returns to on-line.
        int16_t ViewIdleMinutes = 10;

        // Printing.
        bool PrinterReady = false;
        bool PrintToFile = false;
        bool PrintJobOpen = false;
        bool EndPrintJobRequested = false;
        int16_t AdvancePaperLines = 0;
        int16_t PrinterTimer = 0;

        // Weekly flat-file export.
        bool FlatFileTriggered = false;
        bool FlatFileRunning = false;
        bool FlatFileDoNow = false;
        bool FlatFileBusy = false;
        // A weekly run was started and has not ended outside its hour: the
        // trigger stays held for the rest of that hour.
        bool FlatFileWeeklyStarted = false;
        int16_t FlatFileExch = 0;
        // Weekday and hour of the schedule's previous tick; hour -1 before the first.
        int FlatFileLastWeekday = 0;
        int FlatFileLastHour = -1;

        std::string CopyTarget;
        // The input hold asked for by a companion program (120 s).
        bool InputHold = false;
        int16_t InputHoldSeconds = 0;
    };
    // The subsystem's own state; the viewer reaches it only through the
    // methods above.
    State& Own() { return own_; }

private:
    State own_;
    ViewState* view_ = nullptr;
    std::unique_ptr<ReportViewEngine> engine_;
};

// What the main window's menu and keys call.
class ViewingCommands {
public:
    virtual ~ViewingCommands() = default;

    virtual void About1Click() {}
    virtual void RrnToGroupClick() {}
    // The filter dialog; true when it was left with OK.
    virtual bool FilterDialog() { return false; }
    virtual void DeleteClick() {}
    // The preferences dialog; it writes what it changed.
    virtual void PreferencesDialog() {}
    virtual void CopyFunction1Click() {}
    virtual void FlatFile2Click() {}
    // Alt+F11: the weekly flat-file export at once, for every exchange.
    virtual void WeeklyFlatFileNow() {}
    virtual void PrinterType1Click() {}
    virtual void PrinterFontsClick() {}
    virtual void Online1Click() {}
    virtual void ViewingClick() {}
    virtual void Colors1Click() {}
    virtual void F3filterClick() {}
    virtual void F4Exchange1Click() {}
    virtual void DateTime1Click() {}
    virtual void F7Search1Click() {}
    virtual void ExcludeRRN1Click() {}
    virtual void Print1Click() {}
    virtual void PrintJob1Click() {}
    virtual void F8prior2Click() {}
    virtual void F9Next2Click() {}
    virtual void Esc1Click() {}
    // Alt+F7: the search stops.
    virtual void StopSearch() {}
    virtual void EnterSavedView() {}
    virtual void HelpContents() {}
    virtual void HelponRRN1Click() {}
    virtual void HelpSetup1Click() {}
    virtual void ExpandN71Click() {}
    // Ctrl+F2: the compact layout of an RRN 1567 report on the screen.
    virtual void Compress1567Click() {}
    virtual void ShowServerFilter() {}
};

// The report server window Server1 (exists while ServerActive is on).
class ViewingWindows {
public:
    virtual ~ViewingWindows() = default;

    virtual void CreateServer1() {}
    virtual void FreeServer1() {}
    virtual bool Server1Exists() const { return false; }
    virtual void ShowServer1() {}
    // Stops its send timer and closes every client connection.
    virtual void CloseConnections() {}
    // A status report of the server this viewer is a client of; it refreshes
    // the server filter window.
    virtual void ExtractServerStatusData(const TThreadStringList& /*lines*/) {}
};

// No viewing subsystem: every call does nothing.
class NullViewingServices final : public ViewingSteps, public ViewingCommands, public ViewingWindows {};

} // namespace kestova
