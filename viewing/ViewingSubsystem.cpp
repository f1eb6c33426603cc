#include "viewing/ViewingSubsystem.h"

#include "core/Settings.h"
#include "platform/ErrorLog.h"
#include "viewing/PrintFonts.h"

#include <stdexcept>

namespace kestova {

namespace {

// Stands in for the printer when the composition root gave none.
class NoPrinter final : public PrintCanvas {
public:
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

NoPrinter& NoPrinterCanvas()
{
    static NoPrinter none;
    return none;
}

} // namespace

ViewingSubsystem::ViewingSubsystem() = default;

ViewingSubsystem::~ViewingSubsystem() = default;

void ViewingSubsystem::PartsStarted(const ViewEngineParts& parts)
{
    view_ = &parts.View;
    settingsFile_ = parts.SettingsFile;
    if (parts.PrintQueue) {
        State& s = Own();
        print_ = std::make_unique<PrintQueue>(
            parts.View, *parts.PrintQueue,
            PrintFlags{s.PrinterReady, s.PrintToFile, s.PrintJobOpen, s.EndPrintJobRequested, s.PrinterTimer},
            parts.DataDir, parts.Settings, parts.Tables,
            printLinks_.Canvas ? *printLinks_.Canvas : NoPrinterCanvas(), printLinks_.Print);
    }
}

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

void ViewingSubsystem::ClosePrintOutput()
{
    if (print_)
        print_->CloseOutput();
}

bool ViewingSubsystem::PrintCommandAllowed() const
{
    return print_ && view_ && view_->ViewMode && (PrinterReady() || PrintToFile());
}

// "Print" queues the viewed report, "Print Job" every report of its
// sequence number; both print the N7 expansion on the screen at once.
void ViewingSubsystem::PrintCommand(bool job)
{
    if (!PrintCommandAllowed())
        return;
    const ReportViewModel* model = ViewModel();
    if (model && model->N7Expanded)
        print_->PrintLines(model->Lines);
    else if (job)
        print_->Alt_O();
    else
        print_->PutIntoPrintQueue();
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
        const std::string pending = s.PrinterName.empty() ? print_->CurrentPrinter() : s.PrinterName;
        const auto chosen = printLinks_.SelectPrinter(printLinks_.Canvas->Printers(), pending);
        if (!chosen)
            return;
        s.PrinterName = chosen->substr(0, 80);
        print_->SetCurrentPrinter(s.PrinterName);
        s.DirectPrint = false;
        if (printLinks_.ShowFontsItem)
            printLinks_.ShowFontsItem(true);
        settingsFile_->WritePrinterSection();
        PrinterFontsClick();
    } catch (const std::runtime_error&) {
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
        current.Name = s.PNameN;
        const auto chosen = printLinks_.ChoosePrinterFont(current);
        if (!chosen)
            return;
        s.PrinterFont = *chosen;
        s.PNameN = chosen->Name.substr(0, 40);
        s.PNameW = PairNarrowFont(s.PNameN, printLinks_.Canvas->PrinterFonts(), s.PNameW).substr(0, 40);
        s.LinesPerPage = 72;
        settingsFile_->WritePrinterSection();
    } catch (const std::runtime_error&) {
        RecordException("PrinterFontsClick", std::current_exception());
    }
}

bool ViewingSubsystem::StartPrintToFile(const std::string& target, CopyOutput::Mode mode)
{
    return print_ && print_->StartPrintToFile(target, mode);
}

void ViewingSubsystem::StopPrintToFile()
{
    if (print_)
        print_->StopPrintToFile();
}

} // namespace kestova
