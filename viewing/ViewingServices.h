#pragma once
// What the viewer core's start-up, idle scheduler, timers and menu use of the
// report viewing and output subsystem: the view commands, the search step,
// the print and copy queues, the flat-file export, the report server, the
// window-message queue and the dialogs. Every call has a default that does
// nothing, so the core runs with the null implementation until the real
// windows exist; the real one overrides what it has.

#include <cstdint>
#include <string>

namespace kestova {

// Values of the viewing subsystem that the core reads or sets directly.
struct ViewingShared {
    // Selection of the view.
    int16_t CurrentFilter = 0;
    std::string CurrentFilterMask = std::string(40, '1');
    int16_t CurrentExchange = 0;
    // Minutes before an unused view returns to on-line.
    int16_t ViewIdleMinutes = 10;

    // Search: one step per idle pass while SearchFlag is set and the last
    // walk showed nothing.
    bool SearchFlag = false;
    bool LastWalkShown = false;
    bool GetReportBusy = false;
    int ViewDirection = 0;
    std::string SearchText1, SearchText2;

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
    int16_t FlatFileExch = 0;

    std::string CopyTarget;
    // The input hold asked for by a companion program (120 s).
    bool InputHold = false;
    int16_t InputHoldSeconds = 0;
};

class ViewingServices {
public:
    ViewingServices() = default;
    virtual ~ViewingServices() = default;
    ViewingServices(const ViewingServices&) = delete;
    ViewingServices& operator=(const ViewingServices&) = delete;

    ViewingShared& Shared() { return shared_; }
    const ViewingShared& Shared() const { return shared_; }

    // --- Idle stages ---
    // One step of the flat-file export (the setting is on and an export runs).
    virtual void FlatFileExportStep() {}
    // One copy-queue step; true ends the burst of steps.
    virtual bool CheckCopyQueue() { return true; }
    // One walk through the day index in ViewDirection (the search step).
    virtual void GetReportFromFile(int /*direction*/, bool /*filter*/) {}
    // One print-queue step; true ends the burst of steps.
    virtual bool CheckPrintQueue() { return true; }
    // Feeds the paper by one line; true when it was fed.
    virtual bool PaperFeedStep() { return true; }

    // --- Start-up and timers ---
    virtual void ClearCopyQueue() {}
    virtual void LoadIpAddressList() {}
    // The first 1-s tick: clears and opens the print queue and chooses the
    // printer named in the settings.
    virtual void StartupInitPrinter() {}
    // When the window is first shown: a printer chosen by its type.
    virtual void ChoosePrinterByType() {}
    // The 1-s timer's last stage: ends a print document once the queue is done.
    virtual void PrinterTimerStage() {}
    // The search window's label shows the record last examined.
    virtual void ShowSearchProgress() {}
    // The 100-ms window-message timer: sends one queued request.
    virtual void SendMsgTimerTimer() {}
    // At destruction: closes an open copy or print output file.
    virtual void CloseOutputFiles() {}

    // --- Report server Server1 (exists while ServerActive is on) ---
    virtual void CreateServer1() {}
    virtual void FreeServer1() {}
    virtual bool Server1Exists() const { return false; }
    virtual void ShowServer1() {}
    // Stops its send timer and closes every client connection.
    virtual void CloseConnections() {}

    // --- Menu commands and view keys ---
    virtual void About1Click() {}
    virtual void RrnToGroupClick() {}
    // The filter dialog; true when it was left with OK.
    virtual bool FilterDialog() { return false; }
    virtual void DeleteClick() {}
    // The preferences dialog; it writes what it changed.
    virtual void PreferencesDialog() {}
    virtual void CopyFunction1Click() {}
    virtual void FlatFile2Click() {}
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
    virtual void EnterSavedView() {}
    virtual void HelpContents() {}
    virtual void HelponRRN1Click() {}
    virtual void HelpSetup1Click() {}
    virtual void ExpandN71Click() {}
    virtual void ShowServerFilter() {}

private:
    ViewingShared shared_;
};

// No viewing subsystem yet: every call does nothing.
class NullViewingServices final : public ViewingServices {};

} // namespace kestova
