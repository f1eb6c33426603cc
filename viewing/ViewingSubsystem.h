#pragma once
// Report viewing and output as the viewer runs it: one object behind the
// steps, commands and windows the viewer calls. It builds its parts when the
// start-up hands it the data folder, the settings and the tables; until then
// every call does what the null services do. Windows reach the parts through
// links given at the composition root, so this library stays free of widgets.

#include "viewing/PrintServices.h"
#include "viewing/ViewingServices.h"

#include <memory>

namespace kestova {

class ViewingSubsystem final : public ViewingSteps, public ViewingCommands, public ViewingWindows {
public:
    ViewingSubsystem();
    ~ViewingSubsystem() override;

    // --- Printing ---
    // Before the start-up: the printer canvas and windows.
    void SetPrintLinks(PrintWindowLinks links) { printLinks_ = std::move(links); }
    void StartupInitPrinter() override;
    void ChoosePrinterByType() override;
    bool CheckPrintQueue() override;
    void PrinterTimerStage() override;
    void CloseOutputFiles() override { ClosePrintOutput(); }
    // The print part of the close: print-to-file output written, its queue
    // file deleted.
    void ClosePrintOutput();
    void Print1Click() override;
    void PrintJob1Click() override;
    void PrinterType1Click() override;
    void PrinterFontsClick() override;
    // Print output goes into target (the copy dialog's "Print To File").
    bool StartPrintToFile(const std::string& target, CopyOutput::Mode mode);
    // "Abort Copying" during print-to-file.
    void StopPrintToFile();
    PrintQueue* Printing() { return print_.get(); }

protected:
    void PartsStarted(const ViewEngineParts& parts) override;

private:
    bool PrintCommandAllowed() const;
    void PrintCommand(bool job);

    PrintWindowLinks printLinks_;
    ViewerSettingsFile* settingsFile_ = nullptr;
    ViewState* view_ = nullptr;
    std::unique_ptr<PrintQueue> print_;
};

} // namespace kestova
