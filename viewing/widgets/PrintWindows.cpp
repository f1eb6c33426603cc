/*
 * Provides the Qt print canvas and the print dialogs behind the print queue. The canvas holds at
 * most one document. BeginDoc creates a QPrinter and starts the QPainter on it, then SetFont and
 * TextOut draw through that painter. NewPage only marks that the next text starts a new sheet.
 * EndDoc, which BeginDoc and the destructor also run, ends painting and drops the printer, and
 * each drawing call does nothing while the painter is inactive. MakePrintWindowLinks wraps the two
 * dialogs and the window caption as functions that fetch the parent each time they run.
 */
#include "viewing/widgets/PrintWindows.h"

#include "core/widgets/QtText.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLabel>
#include <QListWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QVBoxLayout>

namespace kestova {

QtPrintCanvas::QtPrintCanvas(QString pdfFile) : pdfFile_(std::move(pdfFile)) {}

QtPrintCanvas::~QtPrintCanvas()
{
    EndDoc();
}

std::vector<std::string> QtPrintCanvas::Printers() const
{
    // With a PDF file set, the installed printers are not listed.
    if (!pdfFile_.isEmpty())
        return {"PDF"};
    std::vector<std::string> names;
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        names.push_back(FromQt(name));
    return names;
}

std::vector<std::string> QtPrintCanvas::PrinterFonts() const
{
    std::vector<std::string> fonts;
    // Only fixed-pitch families are kept, and they come from the system font database rather than
    // from the printer.
    for (const QString& family : QFontDatabase::families())
        if (QFontDatabase::isFixedPitch(family))
            fonts.push_back(FromQt(family));
    return fonts;
}

std::string QtPrintCanvas::DefaultPrinter() const
{
    return pdfFile_.isEmpty() ? FromQt(QPrinterInfo::defaultPrinterName()) : std::string("PDF");
}

bool QtPrintCanvas::BeginDoc(const std::string& printer, const std::string& title)
{
    // Any document still open is ended and its printer freed before a new one is made.
    EndDoc();
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!pdfFile_.isEmpty()) {
        printer_->setOutputFormat(QPrinter::PdfFormat);
        printer_->setOutputFileName(pdfFile_);
    } else {
        const std::vector<std::string> names = Printers();
        // A name that is not in the list falls back to the default printer: asking for "Lab" when
        // no printer has that name prints on the default one.
        const bool named = std::find(names.begin(), names.end(), printer) != names.end();
        printer_->setPrinterName(ToQt(named ? printer : DefaultPrinter()));
    }
    printer_->setDocName(ToQt(title));
    // Clears a page break left over from the previous document.
    pagePending_ = false;
    if (!painter_.begin(printer_.get())) {
        // On failure the printer is dropped, so PageHeight returns 0 and the drawing calls do
        // nothing.
        printer_.reset();
        return false;
    }
    return true;
}

int QtPrintCanvas::PageHeight() const
{
    // The height, in device pixels, of the printable area at the printer's resolution; 0 with no
    // document open.
    return printer_ ? printer_->pageLayout().paintRectPixels(printer_->resolution()).height() : 0;
}

void QtPrintCanvas::SetFont(const std::string& name, const FontSpec& spec)
{
    if (!painter_.isActive())
        return;
    QFont font(ToQt(name));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    // A size of 0 or less falls back to 10 points.
    font.setPointSize(spec.Size > 0 ? spec.Size : 10);
    font.setBold(spec.Style & fsBold);
    font.setItalic(spec.Style & fsItalic);
    font.setUnderline(spec.Style & fsUnderline);
    font.setStrikeOut(spec.Style & fsStrikeOut);
    painter_.setFont(font);
}

int QtPrintCanvas::FontHeight() const
{
    // Returns 1 rather than 0 with no document open, so dividing by it cannot divide by zero.
    return painter_.isActive() ? painter_.fontMetrics().height() : 1;
}

void QtPrintCanvas::TextOut(int x, int y, const std::string& text)
{
    if (!painter_.isActive())
        return;
    // The page break that NewPage put off is taken here, just before the first text of the next
    // page.
    if (pagePending_) {
        printer_->newPage();
        pagePending_ = false;
    }
    // (x, y) is the line's top; Qt draws at the base line.
    painter_.drawText(x, y + painter_.fontMetrics().ascent(), ToQt(text));
}

void QtPrintCanvas::NewPage()
{
    // Ending on a new page leaves no empty sheet.
    pagePending_ = true;
}

void QtPrintCanvas::EndDoc()
{
    // The painter is ended before the printer it paints on is freed.
    if (painter_.isActive())
        painter_.end();
    printer_.reset();
    pagePending_ = false;
}

std::optional<std::string> RunPrinterSelect(QWidget* parent, const std::vector<std::string>& printers,
                                            const std::string& pending)
{
    QDialog dialog(parent);
    dialog.setWindowTitle("Printer Select");
    auto* list = new QListWidget(&dialog);
    list->setObjectName("PrinterList");
    for (const std::string& name : printers) {
        list->addItem(ToQt(name));
        // If pending appears more than once, the last match becomes current. If it is absent, no
        // row is current, and OK does nothing until one is chosen.
        if (name == pending)
            list->setCurrentRow(list->count() - 1);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        if (list->currentItem())  // without a choice the window stays
            dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // A double-click accepts without the current-item check, because the clicked row is already
    // current.
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(list);
    layout->addWidget(buttons);
    // The list is a child of the dialog on the stack, so it can still be read after exec returns.
    if (dialog.exec() != QDialog::Accepted || !list->currentItem())
        return std::nullopt;
    // The name is cut to at most 80 bytes of the std::string.
    return FromQt(list->currentItem()->text()).substr(0, 80);
}

std::optional<FontSpec> RunPrinterFontDialog(QWidget* parent, const FontSpec& current)
{
    QFontDialog dialog(parent);
    dialog.setWindowTitle("Printer fonts selection:");
    dialog.setOption(QFontDialog::MonospacedFonts);
    dialog.setOption(QFontDialog::ScalableFonts);
    // The dialog opens on the current font; a size of 0 or less is shown as 10 points.
    QFont font(ToQt(current.Name));
    font.setPointSize(current.Size > 0 ? current.Size : 10);
    dialog.setCurrentFont(font);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QFont chosen = dialog.selectedFont();
    // Starting from a copy keeps FontSpec's other fields. Style is rebuilt from bold and italic
    // alone, so underline or strike-out in current is not kept.
    FontSpec spec = current;
    spec.Name = FromQt(chosen.family());
    spec.Size = static_cast<int16_t>(chosen.pointSize());
    spec.Style = static_cast<FontStyles>((chosen.bold() ? fsBold : 0) | (chosen.italic() ? fsItalic : 0));
    spec.FixedPitch = true;
    return spec;
}

PrintWindowLinks MakePrintWindowLinks(std::function<QWidget*()> parent, PrintCanvas& canvas)
{
    PrintWindowLinks links;
    links.Canvas = &canvas;
    // parent() is called each time a link runs, so the window opens over whatever widget it
    // returns at that moment.
    links.SelectPrinter = [parent](const std::vector<std::string>& printers, const std::string& pending) {
        return RunPrinterSelect(parent(), printers, pending);
    };
    links.ChoosePrinterFont = [parent](const FontSpec& current) { return RunPrinterFontDialog(parent(), current); };
    links.Print.Caption = [parent] {
        QWidget* w = parent();
        // With no parent the caption is empty.
        return w ? FromQt(w->windowTitle()) : std::string();
    };
    return links;
}

} // namespace kestova
