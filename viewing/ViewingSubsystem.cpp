/*
 * Joins the viewing parts behind the steps, commands and window calls. PartsStarted, run at each
 * start, builds the copy services and their DDE queue when a settings file is given, and the print
 * queue when a print queue is given. It always builds the view commands and wires the parts' links
 * to one another. Most other methods forward to the part that exists and do nothing without it, or
 * answer true for a queue step. The dialog methods build an editor over the tables or settings,
 * pass it to the dialog callback, and store only when it answers OK.
 */
#include "viewing/ViewingSubsystem.h"

#include "core/Settings.h"
#include "platform/ErrorLog.h"
#include "platform/SoundOutput.h"
#include "viewing/CopyDdeQueue.h"
#include "viewing/FilterEditor.h"
#include "viewing/PreferencesEditor.h"
#include "viewing/PrintFonts.h"
#include "viewing/RrnTableEditor.h"
#include "viewing/TerminalColorPicker.h"

#include <stdexcept>

namespace kestova {

namespace {

// Stands in for the printer when the composition root gave none.
class NoPrinter final : public PrintCanvas {
public:
    // An empty printer list and a failing BeginDoc mean no document is ever begun through this
    // canvas.
    std::vector<std::string> Printers() const override { return {}; }
    std::vector<std::string> PrinterFonts() const override { return {}; }
    std::string DefaultPrinter() const override { return {}; }
    bool BeginDoc(const std::string&, const std::string&) override { return false; }
    int PageHeight() const override { return 0; }
    void SetFont(const std::string&, const FontSpec&) override {}
    int FontHeight() const override { return 1; }
    void TextOut(int, int, const std::string&) override {}
    void NewPage() override {}
    void EndDoc() override {}
};

// One function-local static serves every print queue built without a canvas, so the reference
// PrintQueue holds stays valid for the program's life.
NoPrinter& NoPrinterCanvas()
{
    static NoPrinter none;
    return none;
}

} // namespace

ViewingSubsystem::ViewingSubsystem() = default;

ViewingSubsystem::~ViewingSubsystem() = default;

// The DDE queue is released before the copy services it was built over, then both may be made
// anew.
void ViewingSubsystem::PartsStarted(const ViewEngineParts& parts)
{
    dataDir_ = parts.DataDir;
    tables_ = parts.EditableTables;
    settingsFile_ = parts.SettingsFile;
    sounds_ = parts.Sounds;
    copyDde_.reset();
    copy_.reset();
    if (parts.SettingsFile) {
        // Links the composition root gave win; only a missing write-line or closing callback is
        // taken from the parts.
        CopyWindowLinks links = copyLinks_;
        if (!links.Copy.WriteLine)
            links.Copy.WriteLine = parts.WriteLine;
        if (!links.Copy.ProgramClosing)
            links.Copy.ProgramClosing = parts.ProgramClosing;
        // The copy dialog's "Print To File" and its "Abort Copying" reach the
        // print part, made below.
        links.StartPrintToFile = [this](const std::string& target, CopyOutput::Mode mode) {
            return print_ && print_->StartPrintToFile(target, mode);
        };
        links.StopPrintToFile = [this] {
            if (print_)
                print_->StopPrintToFile();
        };
        // A flat-file copy beside print-to-file leaves that run's count alone.
        links.CopyStarting = [this] {
            if (print_ && !PrintToFile())
                print_->ResetPrintedCount();
        };
        // The copy skips the RRNs the view hides: one list for both.
        const auto excluded = [this](const std::string& rrn5) {
            ReportViewEngine* engine = Engine();
            return engine && engine->Exclusion().Excluded(rrn5);
        };
        copy_ = std::make_unique<CopyServices>(
            *this, parts.View, parts.DataDir, *parts.SettingsFile, parts.Tables,
            WalkLinks{{}, excluded, parts.LockDayStore, parts.WriteLine, parts.ProgramClosing, parts.ProcessEvents, {},
                      {}, {}},
            std::move(links));
        // Made after copy_, because it is built over *copy_.
        copyDde_ = std::make_unique<CopyDdeQueue>(*copy_, *this, parts.Settings, parts.View, parts.Tables);
    }
    // Engine() is dereferenced without a check: StartViewEngine makes the engine just before it
    // calls PartsStarted.
    view_ = std::make_unique<ViewCommands>(ViewCommandParts{
        parts.View, parts.Settings, parts.SettingsFile, *Engine(), parts.DataDir, Own().ViewIdleMinutes,
        [this, &tables = parts.Tables](int16_t filter) { SelectFilter(filter, tables); }, parts.DdeBusy,
        parts.BehaviorReloadBusy, viewWindows_});
    // The walker's hooks reach the view commands through view_, tested at each call.
    Engine()->Walker().SetEndSearchWalk([this] {
        if (view_)
            view_->SearchWalkEnded();
    });
    Engine()->Walker().SetBeginSearchWalk([this] {
        if (view_)
            view_->SearchWalkBegins();
    });
    Engine()->Walker().SetReportShown([this] {
        if (view_)
            view_->WalkShowedReport();
    });
    if (parts.PrintQueue) {
        // Print-to-file's diskette change, progress and beeps are the copy's.
        PrintLinks printLinks = printLinks_.Print;
        // Without a diskette change of their own, the print links take all of the copy's file
        // links, keeping only their own status callback if they had one.
        if (!printLinks.File.ChangeDiskette) {
            const auto status = printLinks.File.Status;
            printLinks.File = copyLinks_.Copy;
            if (status)
                printLinks.File.Status = status;
        }
        if (!printLinks.Progress)
            printLinks.Progress = copyLinks_.Copy.Progress;
        if (!printLinks.File.WriteLine)
            printLinks.File.WriteLine = parts.WriteLine;
        State& s = Own();
        // With no canvas from the composition root, the queue prints through NoPrinterCanvas.
        print_ = std::make_unique<PrintQueue>(
            parts.View, *parts.PrintQueue,
            PrintFlags{s.PrinterReady, s.PrintToFile, s.PrintJobOpen, s.EndPrintJobRequested, s.PrinterTimer},
            parts.DataDir, parts.Settings, parts.Tables,
            printLinks_.Canvas ? *printLinks_.Canvas : NoPrinterCanvas(), std::move(printLinks));
    }
}

void ViewingSubsystem::ClearCopyQueue()
{
    if (copy_)
        copy_->ClearCopyQueue();
}

void ViewingSubsystem::FlatFileExportStep()
{
    if (copy_)
        copy_->FlatFileExportStep();
}

bool ViewingSubsystem::CheckCopyQueue()
{
    // With no copy part it answers true, which ends the idle pass's burst of copy steps at once.
    return copy_ ? copy_->CheckCopyQueue() : true;
}

void ViewingSubsystem::CloseOutputFiles()
{
    if (copy_)
        copy_->CloseOutputFiles();
    // Print-to-file output written, its queue file deleted.
    if (print_)
        print_->CloseOutput();
}

DdeCopyQueue* ViewingSubsystem::DdeCopy()
{
    return copyDde_.get();
}

void ViewingSubsystem::CopyFunction1Click()
{
    if (copy_)
        copy_->CopyFunction1Click();
}

void ViewingSubsystem::FlatFile2Click()
{
    if (copy_)
        copy_->FlatFile2Click();
}

void ViewingSubsystem::WeeklyFlatFileNow()
{
    if (copy_)
        copy_->WeeklyFlatFileNow();
}

void ViewingSubsystem::RrnToGroupClick()
{
    // The dialog, the tables and the sounds must all exist. A playing wave stops before the editor
    // opens, and Finish gets the dialog's answer either way.
    if (!dialogs_.RrnToGrp || !tables_ || !sounds_)
        return;
    if (sounds_->WavePlaying())
        sounds_->StopWave();
    RrnTableEditor editor(*tables_, dataDir_, *sounds_);
    editor.Finish(dialogs_.RrnToGrp(editor));
}

bool ViewingSubsystem::FilterDialog()
{
    if (!dialogs_.Filter || !tables_)
        return false;
    FilterEditor editor(*tables_);
    // Copies are taken before the dialog can change the tables.
    const auto filters = tables_->FilterTable;
    const auto groupNames = tables_->GroupNames;
    if (dialogs_.Filter(editor))
        return true;
    // The reread after Cancel keeps what a missing or unreadable filter file
    // does not give back.
    tables_->FilterTable = filters;
    tables_->GroupNames = groupNames;
    return false;
}

void ViewingSubsystem::DeleteClick()
{
    if (!dialogs_.DeleteTime || !tables_)
        return;
    // The retention editor stores into the data folder only on OK.
    RetentionEditor editor(*tables_);
    if (dialogs_.DeleteTime(editor))
        editor.Store(dataDir_);
}

void ViewingSubsystem::PreferencesDialog()
{
    if (!dialogs_.Preferences || !settingsFile_)
        return;
    PreferencesEditor editor(settingsFile_->Values());
    if (dialogs_.Preferences(editor))
        editor.Store(*settingsFile_);
}

void ViewingSubsystem::Colors1Click()
{
    if (!dialogs_.SelectColors || !settingsFile_)
        return;
    // On OK the picker is applied, the display's colours are set from the settings' Color when an
    // engine exists, and the preferences are written in any case.
    TerminalColorPicker picker;
    if (!dialogs_.SelectColors(picker))
        return;
    picker.Apply();
    if (ReportViewEngine* engine = Engine())
        SetViewColors(engine->Display().Model().Colors, 0, settingsFile_->Values().Color);
    settingsFile_->WritePreferences();
}

// The report server's calls do nothing until the composition root attached it.
void ViewingSubsystem::CreateServer1()
{
    if (serving_)
        serving_->CreateServer1();
}

void ViewingSubsystem::FreeServer1()
{
    if (serving_)
        serving_->FreeServer1();
}

bool ViewingSubsystem::Server1Exists() const { return serving_ && serving_->Server1Exists(); }

void ViewingSubsystem::ShowServer1()
{
    if (serving_)
        serving_->ShowServer1();
}

void ViewingSubsystem::CloseConnections()
{
    if (serving_)
        serving_->CloseConnections();
}

void ViewingSubsystem::LoadIpAddressList()
{
    if (serving_)
        serving_->LoadIpAddressList();
}

void ViewingSubsystem::ShowServerFilter()
{
    if (serving_)
        serving_->ShowServerFilter();
}

void ViewingSubsystem::ExtractServerStatusData(const TThreadStringList& lines)
{
    if (serving_)
        serving_->ExtractServerStatusData(lines);
}

// The view's commands; nothing before the start-up.
void ViewingSubsystem::About1Click()
{
    // The About box needs no view: a start stopped early offers it too.
    if (view_)
        view_->About1Click();
    else if (viewWindows_.ShowAbout)
        viewWindows_.ShowAbout();
}
void ViewingSubsystem::Online1Click() { if (view_) view_->Online1Click(); }
void ViewingSubsystem::ViewingClick() { if (view_) view_->ViewingClick(); }
void ViewingSubsystem::F3filterClick() { if (view_) view_->F3filterClick(); }
void ViewingSubsystem::F4Exchange1Click() { if (view_) view_->F4Exchange1Click(); }
void ViewingSubsystem::DateTime1Click() { if (view_) view_->DateTime1Click(); }
void ViewingSubsystem::F7Search1Click() { if (view_) view_->F7Search1Click(); }
void ViewingSubsystem::ExcludeRRN1Click() { if (view_) view_->ExcludeRRN1Click(); }
void ViewingSubsystem::F8prior2Click() { if (view_) view_->F8prior2Click(); }
void ViewingSubsystem::F9Next2Click() { if (view_) view_->F9Next2Click(); }
void ViewingSubsystem::Esc1Click() { if (view_) view_->Esc1Click(); }
void ViewingSubsystem::StopSearch() { if (view_) view_->StopSearch(); }
void ViewingSubsystem::EnterSavedView() { if (view_) view_->EnterSavedView(); }
void ViewingSubsystem::HelponRRN1Click() { if (view_) view_->HelponRRN1Click(); }
void ViewingSubsystem::HelpSetup1Click() { if (view_) view_->HelpSetup1Click(); }
void ViewingSubsystem::ExpandN71Click() { if (view_) view_->ExpandN71Click(); }
void ViewingSubsystem::Compress1567Click() { if (view_) view_->Compress1567Click(); }
void ViewingSubsystem::ViewTimeoutMinute() { if (view_) view_->ViewTimeoutMinute(); }
void ViewingSubsystem::ShowSearchProgress() { if (view_) view_->ShowSearchProgress(); }
void ViewingSubsystem::HideSearchWindow()
{
    // The search was ended from outside the view: no walk of it is left to
    // take the hourglass away.
    if (viewWindows_.BusyCursor)
        viewWindows_.BusyCursor(false);
    if (viewWindows_.HideSearchWindow)
        viewWindows_.HideSearchWindow();
}

// The queue is cleared, then initialised, then the printer named in the settings is chosen; only
// after that is the fonts item shown.
void ViewingSubsystem::StartupInitPrinter()
{
    if (!print_)
        return;
    print_->ClearPrintQueue();
    print_->InitPrintQueue();
    print_->ChoosePrinterByName();
    if (printLinks_.ShowFontsItem)
        printLinks_.ShowFontsItem(true);
}

void ViewingSubsystem::ChoosePrinterByType()
{
    // After choosing by type, PrinterType1Click opens the printer dialog and, on a choice, the
    // font dialog.
    if (!print_ || !print_->PrinterInstalled())
        return;
    print_->ChoosePrinterByType();
    PrinterType1Click();
}

bool ViewingSubsystem::CheckPrintQueue()
{
    return print_ ? print_->CheckPrintQueue() : true;
}

void ViewingSubsystem::PrinterTimerStage()
{
    if (print_)
        print_->PrinterTimerStage();
}

// Printing needs the print part, an attached view in view mode, and either a ready printer or
// print-to-file.
bool ViewingSubsystem::PrintCommandAllowed() const
{
    const ViewState* view = AttachedView();
    return print_ && view && view->ViewMode && (PrinterReady() || PrintToFile());
}

// "Print" queues the viewed report, "Print Job" every report of its
// sequence number; both print the N7 expansion on the screen at once.
void ViewingSubsystem::PrintCommand(bool job)
{
    if (!PrintCommandAllowed())
        return;
    const ReportViewModel* model = ViewModel();
    // An N7 expansion on the screen is printed from the model's lines for both commands, without
    // queueing.
    if (model && model->N7Expanded)
        print_->PrintLines(model->Lines);
    else if (job)
        print_->Alt_O();
    else
        print_->PutIntoPrintQueue();
    // Any print that passed the check restarts the view's idle minutes at 10.
    Own().ViewIdleMinutes = 10;
}

void ViewingSubsystem::Print1Click()
{
    PrintCommand(false);
}

void ViewingSubsystem::PrintJob1Click()
{
    PrintCommand(true);
}

void ViewingSubsystem::PrinterType1Click()
{
    if (!print_ || !print_->PrinterInstalled() || !printLinks_.SelectPrinter || !settingsFile_)
        return;
    try {
        ViewerSettings& s = settingsFile_->Values();
        // The dialog opens on the configured name, or on the queue's current printer when none is
        // configured.
        const std::string pending = s.PrinterName.empty() ? print_->CurrentPrinter() : s.PrinterName;
        const auto chosen = printLinks_.SelectPrinter(printLinks_.Canvas->Printers(), pending);
        if (!chosen)
            return;
        // The name is cut to 80 characters before it is stored and used.
        s.PrinterName = chosen->substr(0, 80);
        print_->SetCurrentPrinter(s.PrinterName);
        s.DirectPrint = false;
        // A printer is configured now: the print commands need no restart.
        Own().PrinterReady = true;
        if (printLinks_.ShowFontsItem)
            printLinks_.ShowFontsItem(true);
        // The printer section is written before the font dialog, so cancelling the font keeps the
        // new printer.
        settingsFile_->WritePrinterSection();
        PrinterFontsClick();
    } catch (const std::runtime_error&) {
        // Only std::runtime_error is recorded here; other exceptions propagate.
        RecordException("PrinterType1Click", std::current_exception());
    }
}

void ViewingSubsystem::PrinterFontsClick()
{
    if (!print_ || !print_->PrinterInstalled() || !printLinks_.ChoosePrinterFont || !settingsFile_)
        return;
    try {
        ViewerSettings& s = settingsFile_->Values();
        FontSpec current = s.PrinterFont;
        // The dialog opens with the stored font under the PNameN name.
        current.Name = s.PNameN;
        const auto chosen = printLinks_.ChoosePrinterFont(current);
        if (!chosen)
            return;
        s.PrinterFont = *chosen;
        s.PNameN = chosen->Name.substr(0, 40);
        // PNameW is recomputed by PairNarrowFont from the new name, the printer's font list and
        // the old PNameW; both names are cut to 40 characters.
        s.PNameW = PairNarrowFont(s.PNameN, printLinks_.Canvas->PrinterFonts(), s.PNameW).substr(0, 40);
        // Every font change sets the page length back to 72 lines.
        s.LinesPerPage = 72;
        settingsFile_->WritePrinterSection();
    } catch (const std::runtime_error&) {
        RecordException("PrinterFontsClick", std::current_exception());
    }
}

} // namespace kestova
