#pragma once
// Printing's Qt side: the printer canvas over QPrinter and QPainter (CUPS),
// the "Printer Select" window and the printer font dialog. They hold no
// logic: the print queue decides what goes where.

#include "viewing/PrintServices.h"

#include <QPainter>
#include <QString>

#include <functional>
#include <memory>

class QPrinter;
class QWidget;

namespace kestova {

class QtPrintCanvas final : public PrintCanvas {
public:
    // pdfFile not empty: the one printer is "PDF", writing that file (tests).
    explicit QtPrintCanvas(QString pdfFile = {});
    ~QtPrintCanvas() override;

    std::vector<std::string> Printers() const override;
    std::vector<std::string> PrinterFonts() const override;
    std::string DefaultPrinter() const override;
    bool BeginDoc(const std::string& printer, const std::string& title) override;
    int PageHeight() const override;
    void SetFont(const std::string& name, const FontSpec& spec) override;
    int FontHeight() const override;
    void TextOut(int x, int y, const std::string& text) override;
    void NewPage() override;
    void EndDoc() override;

private:
    QString pdfFile_;
    std::unique_ptr<QPrinter> printer_;
    QPainter painter_;
    bool pagePending_ = false;  // a new page starts with the next text
};

// "Printer Select": the printers with pending selected; the choice on OK.
std::optional<std::string> RunPrinterSelect(QWidget* parent, const std::vector<std::string>& printers,
                                            const std::string& pending);
// The printer font dialog, fixed-pitch fonts only; the font on OK.
std::optional<FontSpec> RunPrinterFontDialog(QWidget* parent, const FontSpec& current);

// The links of the print commands over these windows and canvas.
PrintWindowLinks MakePrintWindowLinks(std::function<QWidget*()> parent, PrintCanvas& canvas);

} // namespace kestova
