// The printer windows offscreen, opened through their links as the print
// commands open them: "Printer Select" over the canvas's printers and the
// printer font dialog limited to fixed-pitch fonts.

#include "viewing/PrintRecordingCanvas.h"
#include "viewing/widgets/PrintWindows.h"

#include "tests/ModalDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QListView>
#include <QListWidget>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace kestova {
namespace {

using test::OnModal;

// Returns the given standard button of the first QDialogButtonBox found in the dialog, or null
// when the dialog has none; the handlers click the result without checking it.
QPushButton* Button(QWidget* dialog, QDialogButtonBox::StandardButton which)
{
    auto* box = dialog->findChild<QDialogButtonBox*>();
    return box ? box->button(which) : nullptr;
}

// Collects the item texts in row order, so the comparisons check the order the dialog lists the
// printers in as well as their names.
QStringList Entries(const QListWidget* list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

// Each test gets a fresh parent widget and a recording canvas offering three printers, the third a
// 90-character name for checking the cut at 80. Members initialise in declaration order, so
// parent_ and canvas_ exist before links_ is made from them; the lambda hands out parent_ so each
// dialog's parent can be compared with it.
class PrintWindowsTest : public ::testing::Test {
protected:
    QWidget parent_;
    PrintRecordingCanvas canvas_{{"Office", "Lab", std::string(90, 'L')}};
    PrintWindowLinks links_ = MakePrintWindowLinks([this] { return &parent_; }, canvas_);
};

TEST_F(PrintWindowsTest, PrinterSelectListsTheInstalledPrintersAndHandsBackTheChoice)
{
    // The installed printers only, the pending one chosen; OK hands it back.
    QStringList listed;
    // The handler is set up before the call that opens the dialog, because that call returns only
    // once the modal dialog is closed; the handler checks the dialog and then closes it with a
    // button.
    OnModal([&](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Printer Select");
        EXPECT_EQ(d->parentWidget(), &parent_);
        auto* list = d->findChild<QListWidget*>("PrinterList");
        ASSERT_NE(list, nullptr);
        listed = Entries(list);
        ASSERT_NE(list->currentItem(), nullptr);
        EXPECT_EQ(list->currentItem()->text(), "Lab");
        Button(d, QDialogButtonBox::Ok)->click();
    });
    // Passing "Lab" as the pending name is what makes that row current, so OK alone returns it.
    EXPECT_EQ(links_.SelectPrinter(canvas_.Printers(), "Lab"), std::optional<std::string>("Lab"));
    EXPECT_EQ(listed, (QStringList{"Office", "Lab", QString(90, 'L')}));
    EXPECT_TRUE(listed.filter("Direct to").isEmpty());

    // A click makes another the choice; a long name is cut at 80.
    OnModal([](QWidget* d) {
        auto* list = d->findChild<QListWidget*>("PrinterList");
        // Row 0 is "Office", so the answer differs from the pending "Lab": the click decides, not
        // the pending name.
        list->setCurrentRow(0);
        Button(d, QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(links_.SelectPrinter(canvas_.Printers(), "Lab"), std::optional<std::string>("Office"));
    OnModal([](QWidget* d) {
        auto* list = d->findChild<QListWidget*>("PrinterList");
        QListWidgetItem* last = list->item(2);
        list->setCurrentItem(last);
        // The double click closes the dialog without OK, and the 90-character name comes back as
        // 80 'L's.
        emit list->itemDoubleClicked(last);  // chooses and confirms
    });
    EXPECT_EQ(links_.SelectPrinter(canvas_.Printers(), "Lab"), std::optional<std::string>(std::string(80, 'L')));

    // Cancel keeps the old choice.
    OnModal([](QWidget* d) { Button(d, QDialogButtonBox::Cancel)->click(); });
    // Cancel returns no value, so the caller has nothing to replace its current printer with.
    EXPECT_EQ(links_.SelectPrinter(canvas_.Printers(), "Lab"), std::nullopt);
}

TEST_F(PrintWindowsTest, PrinterSelectWithoutAChoiceStaysOpenOnOk)
{
    bool stayed = false;
    OnModal([&](QWidget* d) {
        auto* list = d->findChild<QListWidget*>("PrinterList");
        EXPECT_EQ(list->currentItem(), nullptr);  // a pending name no printer has
        Button(d, QDialogButtonBox::Ok)->click();
        // Visibility is read right after OK: with no current item OK leaves the dialog open, and
        // Cancel is then needed so that SelectPrinter returns.
        stayed = d->isVisible();
        Button(d, QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(links_.SelectPrinter(canvas_.Printers(), "Gone"), std::nullopt);
    EXPECT_TRUE(stayed);
}

TEST_F(PrintWindowsTest, TheProgramsCanvasOffersTheSystemsPrintersOnly)
{
    // The Qt canvas lists what the print system has installed, nothing more;
    // on a machine without printers the list is empty and OK does nothing.
    QtPrintCanvas system;
    // The expected list comes straight from Qt's print system, so on any machine the dialog must
    // show exactly those names in that order; the empty pending name makes no row current.
    QStringList installed = QPrinterInfo::availablePrinterNames();
    QStringList listed;
    OnModal([&](QWidget* d) {
        listed = Entries(d->findChild<QListWidget*>("PrinterList"));
        Button(d, QDialogButtonBox::Cancel)->click();
    });
    auto links = MakePrintWindowLinks([this] { return &parent_; }, system);
    EXPECT_EQ(links.SelectPrinter(system.Printers(), ""), std::nullopt);
    EXPECT_EQ(listed, installed);

    // A canvas built with a file name offers the single printer "PDF".
    QtPrintCanvas pdf("unused.pdf");
    EXPECT_EQ(pdf.Printers(), (std::vector<std::string>{"PDF"}));
}

TEST_F(PrintWindowsTest, TheFontDialogOffersFixedPitchFontsAndHandsBackTheChoice)
{
    // The starting font is the first printer font the Qt canvas offers, so the test needs at least
    // one installed.
    const std::vector<std::string> fixed = QtPrintCanvas().PrinterFonts();
    ASSERT_FALSE(fixed.empty());
    const QString mono = QString::fromStdString(fixed.front());
    FontSpec current;
    current.Name = mono.toStdString();
    current.Size = 9;
    current.Color = 0x123456;
    current.Style = fsUnderline;

    QStringList families;
    OnModal([&](QWidget* w) {
        auto* d = qobject_cast<QFontDialog*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "Printer fonts selection:");
        EXPECT_EQ(d->parentWidget(), &parent_);
        EXPECT_TRUE(d->testOption(QFontDialog::MonospacedFonts));
        EXPECT_EQ(d->currentFont().family(), mono);
        EXPECT_EQ(d->currentFont().pointSize(), 9);
        // The first list is the families'.
        auto* list = d->findChild<QListView*>();
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->model()->rowCount(); ++i)
            families << list->model()->index(i, 0).data().toString();
        // Choosing 14 pt bold over the 9 pt underlined setting must give size 14 and fsBold alone
        // as the style, with the underline gone and FixedPitch set on the result.
        QFont chosen(mono, 14);
        chosen.setBold(true);
        d->setCurrentFont(chosen);
        Button(d, QDialogButtonBox::Ok)->click();
    });
    const auto chosen = links_.ChoosePrinterFont(current);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->Name, mono.toStdString());
    EXPECT_EQ(chosen->Size, 14);
    EXPECT_EQ(chosen->Style, fsBold);
    EXPECT_TRUE(chosen->FixedPitch);
    EXPECT_EQ(chosen->Color, 0x123456);  // the rest of the setting stays
    ASSERT_FALSE(families.isEmpty());
    EXPECT_TRUE(families.contains(mono));
    for (const QString& family : families)
        EXPECT_TRUE(QFontDatabase::isFixedPitch(family)) << family.toStdString();
    // The check that every listed family is fixed-pitch only shows that fonts were left out when
    // some installed family is proportional; without one, this expectation fails instead of
    // passing on nothing.
    const QStringList all = QFontDatabase::families();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const QString& f) { return !QFontDatabase::isFixedPitch(f); }))
        << "no proportional font installed to leave out";

    OnModal([](QWidget* d) { Button(d, QDialogButtonBox::Cancel)->click(); });
    EXPECT_EQ(links_.ChoosePrinterFont(current), std::nullopt);
}

} // namespace
} // namespace kestova
