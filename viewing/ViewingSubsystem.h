#pragma once
// Report viewing and output as the viewer runs it: one object behind the
// steps, commands and windows the viewer calls. It builds its parts when the
// start-up hands it the data folder, the settings and the tables; until then
// every call does what the null services do. Windows reach the parts through
// links given at the composition root, so this library stays free of widgets.

#include "viewing/CopyServices.h"
#include "viewing/OperatorDialogs.h"
#include "viewing/PrintServices.h"
#include "viewing/ReportServing.h"
#include "viewing/ViewCommands.h"
#include "viewing/ViewingServices.h"

#include <memory>
#include <string>

namespace kestova {

class CopyDdeQueue;

class ViewingSubsystem final : public ViewingSteps, public ViewingCommands, public ViewingWindows {
public:
    ViewingSubsystem();
    ~ViewingSubsystem() override;

    // The report server and its client, given their links by the composition
    // root before the start-up; Detach frees them before those links go.
    void AttachServer(ReportServingLinks links, ServerWindowMaker& windows)
    {
        serving_ = std::make_unique<ReportServing>(std::move(links), windows);
    }
    void DetachServer() { serving_.reset(); }
    void CreateServer1() override;
    void FreeServer1() override;
    bool Server1Exists() const override;
    void ShowServer1() override;
    void CloseConnections() override;
    void LoadIpAddressList() override;
    void ShowServerFilter() override;
    void ExtractServerStatusData(const TThreadStringList& lines) override;
    ReportServing* Serving() { return serving_.get(); }
    // The operator dialogs' windows; without them the commands do nothing.
    void SetDialogLinks(OperatorDialogLinks links) { dialogs_ = std::move(links); }
    void RrnToGroupClick() override;
    bool FilterDialog() override;
    void DeleteClick() override;
    void PreferencesDialog() override;
    void Colors1Click() override;
    // The copy windows, from the composition root before the start-up.
    void SetCopyWindowLinks(CopyWindowLinks links) { copyLinks_ = std::move(links); }
    // Null until the start-up made it.
    CopyServices* Copy() { return copy_.get(); }

    // --- The copy ---
    void ClearCopyQueue() override;
    void FlatFileExportStep() override;
    bool CheckCopyQueue() override;
    void CloseOutputFiles() override;
    DdeCopyQueue* DdeCopy() override;
    void CopyFunction1Click() override;
    void FlatFile2Click() override;
    void WeeklyFlatFileNow() override;
    // The view's windows as the composition root made them; kept for every
    // later start.
    void SetViewWindowLinks(ViewWindowLinks links) { viewWindows_ = std::move(links); }
    // The view commands; null before the start-up.
    ViewCommands* View() { return view_.get(); }
    // The exclusion window's list; null before the start-up.
    RrnExclusionList* Exclusion() { return Engine() ? &Engine()->Exclusion() : nullptr; }

    // ViewingCommands
    void About1Click() override;
    void Online1Click() override;
    void ViewingClick() override;
    void F3filterClick() override;
    void F4Exchange1Click() override;
    void DateTime1Click() override;
    void F7Search1Click() override;
    void ExcludeRRN1Click() override;
    void F8prior2Click() override;
    void F9Next2Click() override;
    void Esc1Click() override;
    void StopSearch() override;
    void EnterSavedView() override;
    void HelponRRN1Click() override;
    void HelpSetup1Click() override;
    void ExpandN71Click() override;
    void Compress1567Click() override;
    // ViewingSteps
    void ViewTimeoutMinute() override;
    void HideSearchWindow() override;
    void ShowSearchProgress() override;
    // --- Printing ---
    // Before the start-up: the printer canvas and windows.
    void SetPrintLinks(PrintWindowLinks links) { printLinks_ = std::move(links); }
    void StartupInitPrinter() override;
    void ChoosePrinterByType() override;
    bool CheckPrintQueue() override;
    void PrinterTimerStage() override;
    void Print1Click() override;
    void PrintJob1Click() override;
    void PrinterType1Click() override;
    void PrinterFontsClick() override;
    PrintQueue* Printing() { return print_.get(); }

protected:
    void PartsStarted(const ViewEngineParts& parts) override;

private:
    std::unique_ptr<ReportServing> serving_;
    OperatorDialogLinks dialogs_;
    // What the dialogs edit; set by PartsStarted.
    std::string dataDir_;
    ClassificationTables* tables_ = nullptr;
    ViewerSettingsFile* settingsFile_ = nullptr;
    SoundOutput* sounds_ = nullptr;
    CopyWindowLinks copyLinks_;
    std::unique_ptr<CopyServices> copy_;
    std::unique_ptr<CopyDdeQueue> copyDde_;
    ViewWindowLinks viewWindows_;
    std::unique_ptr<ViewCommands> view_;
    bool PrintCommandAllowed() const;
    void PrintCommand(bool job);

    PrintWindowLinks printLinks_;
    std::unique_ptr<PrintQueue> print_;
};

} // namespace kestova
