#pragma once
// The copy commands and steps of the viewing subsystem: the "&Copy" and
// "Flat File" menu items, the idle pass's copy and flat-file steps, the
// start-up's queue clearing and the DDE copy request. Windows reach it
// through CopyWindowLinks and the confirm calls below; the tests drive it
// the same way without windows.

#include "viewing/CopyQueue.h"
#include "viewing/FlatFileExport.h"
#include "viewing/ReportWalk.h"
#include "viewing/ViewingServices.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <string>

namespace kestova {

class ViewerSettingsFile;

// The copy dialog's fields; page 1 "Copy a period to a file", 2 "Print To File".
struct CopyDialogValues {
    int Page = 1;
    std::string Name1, Name2;
    std::string BeginDate, BeginTime, EndDate, EndTime;
    bool Compressed = false;
    bool CutLongLines = false;
    int16_t CharsPerLine = 80;
    bool With00 = false;
};

// The flat-file dialog: "Save" or "Do Now" with its two pickers.
struct FlatFileDialogValues {
    int DayOfWeek = 2;
    int Hour = 2;
    bool SettingsChanged = false;
    bool DoNow = false;
    QDateTime Begin, End;
};

struct CopyWindowLinks {
    CopyLinks Copy;
    // The copy dialog, modal; true when it was left through an accepted OK
    // (the dialog's OK asks ConfirmCopyDialog first).
    std::function<bool(CopyDialogValues&)> CopyDialog;
    // The flat-file dialog, modal; true on "Save" or "Do Now".
    std::function<bool(FlatFileDialogValues&)> FlatFileDialog;
    // The progress window: shown (and brought forward) or hidden.
    std::function<void(bool show)> ProgressWindow;
    std::function<void(bool enabled)> EnableCopyMenu;
    // Print output into the page 2 target, and its end ("Abort Copying");
    // the print part owns that output.
    std::function<bool(const std::string& target, CopyOutput::Mode mode)> StartPrintToFile;
    std::function<void()> StopPrintToFile;
    // A copy with reports to copy starts; the print part's count restarts.
    std::function<void()> CopyStarting;
};

// A copy asked for by another program (the DDE "COPY" macro). The period's
// end time is taken as given, not filled up with nines.
struct CopyRequest {
    std::string Target;
    CopyPeriod Period;
    bool Compressed = false;
};

// How a requested copy started.
enum class CopyStart {
    Started,       // the idle pass works it off; done follows
    NothingFound,  // the target stays as an empty file
    TargetFailed,  // the target or the copy queue could not be made
    Busy,          // a copy or print-to-file runs
};

// The steps and commands of the copy for the viewing subsystem, which owns
// the flags they share with the viewer (steps: print-to-file, flat-file
// export, copy target).
class CopyServices {
public:
    CopyServices(ViewingSteps& steps, ViewState& view, std::string dataDir, ViewerSettingsFile& settings,
                 const ClassificationTables& tables, WalkLinks walkLinks, CopyWindowLinks links);
    ~CopyServices();
    CopyServices(const CopyServices&) = delete;
    CopyServices& operator=(const CopyServices&) = delete;

    // --- The viewer's steps ---
    void ClearCopyQueue();
    void FlatFileExportStep();
    bool CheckCopyQueue();
    void CloseOutputFiles();

    // --- The menu ---
    void CopyFunction1Click();
    void FlatFile2Click();
    // Starts the weekly export now; nothing while an export runs.
    void WeeklyFlatFileNow();

    // --- What the windows call ---
    // The copy dialog's OK: takes the page's name as the target and opens
    // it; false keeps the dialog open (an empty name).
    bool ConfirmCopyDialog(const CopyDialogValues& values);
    // "Abort Copying" in the progress window.
    void AbortCopying();

    // --- The DDE copy ---
    // Copies the period (through the view's filter and exchange) into
    // request.Target, overwriting it, without asking the operator anything.
    // done tells how the copy ended; it is called only after Started.
    CopyStart CopyPeriodToFile(const CopyRequest& request, std::function<void(CopyOutcome)> done);

    CopyQueue& Queue() { return *queue_; }
    // Written by the copy dialog's OK and the diskette change.
    const std::string& CopyTarget() const { return queue_->CopyTarget(); }

private:
    // The dialog's end: the period walk and the start of the copy. quiet:
    // no "No Reports found" box, the end time taken as given.
    CopyStart RunPeriodCopy(const CopyDialogValues& values, bool quiet = false);
    void OnCopyEnded(CopyOutcome outcome);
    void DropCutFlatFile();
    // A run is between exchanges that share one file.
    bool FlatFileShareOpen() const;
    void ShowProgress(bool show);

    ViewingSteps& steps_;
    ViewState& view_;
    std::string dataDir_;
    ViewerSettingsFile& settingsFile_;
    const ClassificationTables& tables_;
    std::unique_ptr<ReportWalker> walker_;
    std::unique_ptr<CopyQueue> queue_;
    CopyWindowLinks links_;

    bool copyCompressed_ = false;
    CopyOutput::Mode printMode_ = CopyOutput::Mode::Overwrite;
    CopyPeriod period_;  // the dialog's last period
    std::function<void(CopyOutcome)> requesterDone_;
    // "Do Now" parameters, and the exchange it exports (0 = every named one).
    QDateTime flatFileBegin_, flatFileEnd_;
    FlatFilePeriod weeklyPeriod_;  // the week of the weekly run under way
    int flatFileExchange_ = 0;
    std::string flatFileName_;
    bool flatFileAppend_ = false;  // an exchange of the same name started the file in this run
    bool flatFileShareOpen_ = false;  // an exchange of the same name is still to add to the file
};

} // namespace kestova
