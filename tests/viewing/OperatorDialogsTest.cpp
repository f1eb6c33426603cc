// The operator dialogs' windows, driven offscreen: each shows its editor's
// state, and clicks, edits and keys reach the editor.

#include "viewing/widgets/FilterDlg.h"
#include "viewing/widgets/PreferencesDlg.h"
#include "viewing/widgets/RrnToGrpDlg.h"
#include "viewing/widgets/SelectColorForm.h"
#include "viewing/widgets/ViewDialogs.h"

#include "core/Advars.h"
#include "core/Settings.h"
#include "core/terminal/widgets/TerminalWindow.h"
#include "viewing/RrnExclusion.h"
#include "platform/MessageBox.h"
#include "platform/SoundOutput.h"
#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>

namespace kestova {
namespace {

using test::ReadBytes;
using test::WriteBytes;

// Returns an empty QString for a cell that has no item, so checks on unset cells compare against
// empty text instead of dereferencing null.
QString Text(const QTableWidget* grid, int row, int col)
{
    const QTableWidgetItem* item = grid->item(row, col);
    return item ? item->text() : QString();
}

// Types into a cell as the operator does and leaves the editor open: the
// dialog's buttons must take the text still being edited.
void Type(QTableWidget* grid, int row, int col, const QString& text)
{
    // Editors closed before are deleted first, so the one found is this one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The cell is made current before its editor opens, as a click would do, because later steps
    // read which cell is current when a button acts.
    grid->setCurrentCell(row, col);
    grid->editItem(grid->item(row, col));
    // The editor is found among the viewport's children; this relies on the default delegate
    // giving text items a QLineEdit and on the earlier flush leaving only one.
    auto* line = grid->viewport()->findChild<QLineEdit*>();
    // ASSERT_NE in a void helper returns only from Type, but the failure is still recorded against
    // the calling test.
    ASSERT_NE(line, nullptr);
    // Nothing is committed here: the item keeps its old text until something closes the editor.
    line->setText(text);
}

TEST(PreferencesDlg, BoxesFollowTheEditorsRules)
{
    // Settings start with PopUp on and both urgency boxes off; the clicks below toggle from this
    // state.
    ViewerSettings settings;
    settings.PopUpFlag = true;
    settings.NonUrgentFlag = false;
    settings.LowUrgentFlag = false;
    PreferencesEditor editor(settings);
    TPreferencesDlg dlg(editor);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Preferences");
    // All 24 boxes are counted, including disabled ones.
    EXPECT_EQ(dlg.findChildren<QCheckBox*>().size(), 24);
    // The heap box is shown checked but cannot be changed by the operator.
    QCheckBox* heap = dlg.Box(PrefBox::InCharUseHeap1);
    EXPECT_EQ(heap->text(), "Memory buffered char input");
    EXPECT_TRUE(heap->isChecked());
    EXPECT_FALSE(heap->isEnabled());
    EXPECT_EQ(dlg.Box(PrefBox::BehaviorBox1)->toolTip(), "Popup a confirm box on closing the program");

    // Checking LowUrgent also checks NonUrgent, and unchecking NonUrgent clears LowUrgent, so low
    // urgency is never on without non-urgent.
    dlg.Box(PrefBox::LowUrgentFlag1)->click();
    EXPECT_TRUE(dlg.Box(PrefBox::NonUrgentFlag1)->isChecked());
    dlg.Box(PrefBox::NonUrgentFlag1)->click();
    EXPECT_FALSE(dlg.Box(PrefBox::LowUrgentFlag1)->isChecked());
    // PopUp started checked, so this click turns it off; after that LowUrgent and ShortDisplay are
    // disabled, and turning UseMulti on enables ShortDisplay again.
    dlg.Box(PrefBox::PopUpFlag1)->click();
    EXPECT_FALSE(dlg.Box(PrefBox::LowUrgentFlag1)->isEnabled());
    EXPECT_FALSE(dlg.Box(PrefBox::ShortDisplay1)->isEnabled());
    dlg.Box(PrefBox::UseMulti1)->click();
    EXPECT_TRUE(dlg.Box(PrefBox::ShortDisplay1)->isEnabled());
    // The editor already holds the click, before OK or Cancel is pressed.
    EXPECT_TRUE(editor.Checked(PrefBox::UseMulti1));
    dlg.CancelBtn()->click();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

class RrnDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        dir_ = tmp_.path().toStdString() + "/";
        // Each row holds an RRN, a group, a sound and a flag, with CRLF endings; the file is
        // compared byte for byte after saving, so the written form must match this one.
        WriteBytes(dir_ + "Kestova.RRN", " 00000 00 00 N\r\n 00499 01 05 N\r\n 00501 02 00 N\r\n 00600 02 00 N\r\n");
        tables_.ReadRrnLstFromFile(dir_);
        // The message box log is cleared so counts start at zero; TearDown clears it again so
        // other tests see none of these boxes.
        DefaultMessageBoxes().Clear();
    }
    void TearDown() override { DefaultMessageBoxes().Clear(); }

    QTemporaryDir tmp_;
    std::string dir_;
    ClassificationTables tables_;
    // Records the waves asked for instead of playing them; the Test and Stop checks read Waves and
    // WavePlaying.
    NullSoundOutput sounds_;
};

TEST_F(RrnDlgTest, GridsEditsAndButtons)
{
    RrnTableEditor editor(tables_, dir_, sounds_);
    TRrnToGrp dlg(editor);
    dlg.show();
    QTableWidget* grid = dlg.StringGrid1();
    QTableWidget* sounds = dlg.SoundGrid();
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), " RRN");
    EXPECT_EQ(sounds->horizontalHeaderItem(1)->text(), "  Wave file");
    // One grid row per file line, the 00000 row included; column 1 is the sound and column 2 the
    // group.
    ASSERT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(Text(grid, 0, 0), "00000");
    EXPECT_FALSE(grid->item(0, 2)->flags() & Qt::ItemIsEditable);  // the sentinel
    // A sound of 00 is shown as two blanks, as for RRN 00501.
    EXPECT_EQ(Text(grid, 2, 1), "  ");
    // Sound rows are numbered from 1, right-aligned in two characters, so row 6 is sound 7.
    EXPECT_EQ(sounds->rowCount(), 99);
    EXPECT_EQ(Text(sounds, 6, 0), " 7");
    EXPECT_FALSE(sounds->item(6, 0)->flags() & Qt::ItemIsEditable);  // a sound keeps its number
    EXPECT_TRUE(sounds->item(6, 1)->flags() & Qt::ItemIsEditable);

    // "Sound/Group" by the stored group, a double click on a sound row.
    Type(grid, 2, 1, "08");
    // The cell is re-selected with its editor still open, so the button must take "08" first; it
    // then gives that sound to every RRN of the stored group 02, so row 3 (00600) shows 08 as
    // well.
    grid->setCurrentCell(2, 1);
    dlg.GrpButton()->click();
    EXPECT_EQ(Text(grid, 3, 1), "08");
    // Sound row 11 is sound 12; the double click writes it into the current RRN row, 00499,
    // replacing its 05.
    sounds->setCurrentCell(11, 0);
    grid->setCurrentCell(1, 1);
    dlg.SoundGridDblClick();
    EXPECT_EQ(Text(grid, 1, 1), "12");

    // "Browse": the fixed five refused; a picked file keeps its case.
    const std::string wave = dir_ + "Ring.WAV";
    // The mixed-case name shows that the path returned by the chooser is stored exactly as given.
    WriteBytes(wave, "RIFF");
    QString startedIn;
    // Replaces the file dialog: it records the folder it was opened in and returns the prepared
    // wave.
    dlg.ChooseWaveFile = [&](const QString& folder) {
        startedIn = folder;
        return QString::fromStdString(wave);
    };
    // Sound 3 is one of the fixed five: Browse shows a message box and never calls the chooser, so
    // startedIn stays empty.
    sounds->setCurrentCell(2, 0);
    dlg.Browse()->click();
    EXPECT_EQ(DefaultMessageBoxes().Boxes().size(), 1u);
    EXPECT_TRUE(startedIn.isEmpty());
    // Sound 7 is free: the chooser opens in the data folder and its result fills the wave column.
    sounds->setCurrentCell(6, 0);
    dlg.Browse()->click();
    EXPECT_EQ(startedIn.toStdString(), dir_);
    EXPECT_EQ(Text(sounds, 6, 1).toStdString(), wave);
    // Test plays the wave of the current sound row through the sound output; Stop ends it.
    dlg.TestBtn()->click();
    EXPECT_EQ(sounds_.Waves, std::vector<std::string>{wave});
    dlg.StopBtn()->click();
    EXPECT_FALSE(sounds_.WavePlaying());

    // A group of 41 keeps the dialog open.
    Type(grid, 3, 2, "41");
    // Group 41 is past the 1-to-40 range: OK shows a second box that names the RRN of that row,
    // and the dialog stays open.
    dlg.OKBtn()->click();
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_EQ(DefaultMessageBoxes().Boxes().size(), 2u);
    EXPECT_EQ(DefaultMessageBoxes().Boxes()[1].text,
              "Group number must be from 1 to 40 only\n\rGroup number out of range for RRN 00600");
    Type(grid, 3, 2, "40");
    // With group 40 OK accepts, but accepting writes nothing by itself.
    dlg.OKBtn()->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // Finish(true) saves the table; the file then has sound 12 for 00499, sound 08 for both
    // group-02 RRNs and group 40 for 00600, with the sentinel row unchanged.
    editor.Finish(true);
    EXPECT_EQ(ReadBytes(dir_ + "Kestova.RRN"),
              " 00000 00 00 N\r\n 00499 01 12 N\r\n 00501 02 08 N\r\n 00600 40 08 N\r\n");
}

// Escape anywhere in the dialog is its Cancel, also in a cell being edited.
TEST_F(RrnDlgTest, EscapeInACellBeingEditedCancelsTheDialog)
{
    RrnTableEditor editor(tables_, dir_, sounds_);
    TRrnToGrp dlg(editor);
    dlg.show();
    // The dialog must be the active window so the key event reaches the focused cell editor.
    QApplication::setActiveWindow(&dlg);
    for (QTableWidget* grid : {dlg.StringGrid1(), dlg.SoundGrid()}) {
        // Shown again on each pass because the first grid's Escape closed it.
        dlg.show();
        Type(grid, 2, 1, "x");
        auto* line = grid->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(line, nullptr);
        line->setFocus();
        QTest::keyClick(line, Qt::Key_Escape);
        // Several passes let the events queued after the key run before the dialog's state is
        // checked.
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::processEvents();
        EXPECT_FALSE(dlg.isVisible()) << grid->objectName().toStdString();
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
    }
}

TEST_F(RrnDlgTest, AddDialogInsertsAndTheGridFollows)
{
    RrnTableEditor editor(tables_, dir_, sounds_);
    TRrnToGrp dlg(editor);
    dlg.show();
    QString firstProposal;
    // Replaces the modal run of the add dialog: it drives a TAddRrn2 on the same editor and
    // reports whether it was accepted.
    dlg.RunAddDialog = [&](RrnTableEditor& e) {
        TAddRrn2 add(e, &dlg);
        add.show();
        firstProposal = add.Edit1()->text();
        EXPECT_EQ(add.windowTitle(), "Add Rnn");
        // Down from the proposed 00001 stays at 00001.
        add.Down()->click();
        EXPECT_EQ(add.Edit1()->text(), "00001");
        // Zero is refused with "Wrong input" and nothing is added.
        add.Edit1()->setText("0");
        add.OkBtn1()->click();
        EXPECT_EQ(add.Label1()->text(), "Wrong input");
        // An RRN already in the table is refused, and the field is rewritten in five digits.
        add.Edit1()->setText("501");
        add.OkBtn1()->click();
        EXPECT_EQ(add.Label1()->text(), "RRN exists");
        EXPECT_EQ(add.Edit1()->text(), "00501");
        add.Edit1()->setText("00499");
        // Up from 00499 gives 00500, which is free, so OK accepts it.
        add.Up()->click();
        EXPECT_EQ(add.Edit1()->text(), "00500");
        add.OkBtn1()->click();
        EXPECT_EQ(add.Label1()->text(), "Input Okay");
        return add.result() == QDialog::Accepted;
    };
    dlg.AddRRN1()->click();
    EXPECT_EQ(firstProposal, "00001");
    // The new RRN is sorted into place, between 00499 and 00501.
    ASSERT_EQ(dlg.StringGrid1()->rowCount(), 5);
    EXPECT_EQ(Text(dlg.StringGrid1(), 2, 0), "00500");
    // Only asks that the current row lands near the new one, within rows 1 to 3.
    const int current = dlg.StringGrid1()->currentRow();
    EXPECT_GE(current, 1);
    EXPECT_LE(current, 3);
}

// A number past the table's range stays as typed under the up arrow: shown
// cut to 16 bits it would be another RRN, and OK would add that one.
TEST_F(RrnDlgTest, UpArrowOnANumberPastTheRangeKeepsIt)
{
    RrnTableEditor editor(tables_, dir_, sounds_);
    // Built without a parent, straight on the editor.
    TAddRrn2 add(editor);
    add.show();
    add.Edit1()->setText("70000");
    add.Up()->click();
    EXPECT_EQ(add.Edit1()->text(), "70000");
    // OK on 70000 reports "RRN exists" and adds nothing: RrnCount stays at the four rows read from
    // the file.
    add.OkBtn1()->click();
    EXPECT_EQ(add.Label1()->text(), "RRN exists");
    EXPECT_EQ(tables_.RrnCount, 4);
}

TEST(FilterDlg, ListsModesAndKeys)
{
    ClassificationTables tables;
    // Defaults first, then group names G1 to G40 so list texts can be checked.
    tables.SetSystemDefaults();
    for (int g = 1; g <= 40; ++g)
        tables.GroupNames[g] = "G" + std::to_string(g);
    // Index 1 of the filter box shows filter 42, so its mask starts with no group passing.
    tables.FilterTable[42].Mask = std::string(40, '0');
    FilterEditor editor(tables);
    TFilterDlg dlg(editor);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Filter Setup");
    EXPECT_EQ(dlg.FilterBox()->count(), 20);
    EXPECT_EQ(dlg.AvailableList()->count(), 40);
    EXPECT_EQ(dlg.SelectedList()->count(), 40);  // filter 41 passes every group

    dlg.FilterBox()->setCurrentIndex(1);
    EXPECT_EQ(dlg.SelectedList()->count(), 0);
    QListWidget* available = dlg.AvailableList();
    // After two clicks on the seventh available group, the selected list holds it only once and
    // bit 6 of the mask is '1'.
    for (int i = 0; i < 2; ++i)
        QTest::mouseClick(available->viewport(), Qt::LeftButton, {},
                          available->visualItemRect(available->item(6)).center());
    ASSERT_EQ(dlg.SelectedList()->count(), 1);
    EXPECT_EQ(dlg.SelectedList()->item(0)->text(), "07 : G7");
    EXPECT_EQ(tables.FilterTable[42].Mask[6], '1');
    QListWidget* selected = dlg.SelectedList();
    // A click on the entry in the selected list removes it, and the mask returns to all zeros.
    QTest::mouseClick(selected->viewport(), Qt::LeftButton, {}, selected->visualItemRect(selected->item(0)).center());
    EXPECT_EQ(tables.FilterTable[42].Mask, std::string(40, '0'));

    // Mode 3: a renamed group; OK returns to the filter view.
    dlg.EditGrp()->click();
    EXPECT_TRUE(dlg.GroupGrid()->isVisible());
    EXPECT_FALSE(dlg.FilterView()->isVisible());
    EXPECT_EQ(Text(dlg.GroupGrid(), 6, 0), "07");
    Type(dlg.GroupGrid(), 6, 1, "SWITCH");
    // OK in this mode commits the cell still being edited, returns to the filter view and keeps
    // the dialog open; the available list already shows the new name.
    dlg.OKBtn()->click();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.FilterView()->isVisible());
    EXPECT_EQ(dlg.AvailableList()->item(6)->text(), "07 : SWITCH");

    // Mode 2 left with Escape: nothing stored, still open.
    dlg.EditFilter()->click();
    Type(dlg.FilterGrid(), 0, 1, "NEW NAME");
    // Escape sent to the dialog, not to the cell, leaves filter editing, and filter 41 keeps its
    // empty name.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.FilterView()->isVisible());
    EXPECT_EQ(tables.FilterTable[41].Name, "");

    // The group rename also appears as the name of FilterTable[7].
    dlg.OKBtn()->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(tables.FilterTable[7].Name, "SWITCH");
}

// Enter and Escape typed while a name is being edited act on the dialog at
// once, as they do on the grid: Enter stores the names, Escape drops them.
TEST(FilterDlg, EnterAndEscapeInTheNameEditorActAsOkAndCancel)
{
    ClassificationTables tables;
    tables.SetSystemDefaults();
    for (int g = 1; g <= 40; ++g)
        tables.GroupNames[g] = "G" + std::to_string(g);
    FilterEditor editor(tables);
    TFilterDlg dlg(editor);
    dlg.show();
    // Needed so the keys typed in the cell editor are delivered there.
    QApplication::setActiveWindow(&dlg);
    const auto typeAndPress = [](QTableWidget* grid, int row, const QString& text, Qt::Key key) {
        Type(grid, row, 1, text);
        auto* line = grid->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(line, nullptr);
        line->setFocus();
        QTest::keyClick(line, key);
        // The editor hands in its text from the event loop, then the dialog acts.
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::processEvents();
    };

    dlg.EditGrp()->click();
    // Return stores the name at once: GroupNames[7] changes without any further OK, and the dialog
    // is back on the filter view.
    typeAndPress(dlg.GroupGrid(), 6, "SWITCH", Qt::Key_Return);
    EXPECT_TRUE(dlg.FilterView()->isVisible());
    EXPECT_EQ(tables.GroupNames[7], "SWITCH");
    EXPECT_EQ(dlg.AvailableList()->item(6)->text(), "07 : SWITCH");

    dlg.EditFilter()->click();
    // Escape drops the new name for filter 41 and leaves the dialog open.
    typeAndPress(dlg.FilterGrid(), 0, "NEW NAME", Qt::Key_Escape);
    EXPECT_TRUE(dlg.FilterView()->isVisible());
    EXPECT_EQ(tables.FilterTable[41].Name, "");
    EXPECT_TRUE(dlg.isVisible());
}

TEST(FilterDlg, APastedLineBreakNeverReachesTheFilterFile)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string dir = tmp.path().toStdString() + "/";
    ClassificationTables tables;
    tables.SetSystemDefaults();
    FilterEditor editor(tables);
    TFilterDlg dlg(editor);
    dlg.show();
    // Empties the cell, then pastes from the clipboard into the open editor so the text arrives as
    // the operator would paste it.
    const auto paste = [](QTableWidget* grid, int row, const QString& text) {
        Type(grid, row, 1, "");
        QApplication::clipboard()->setText(text);
        grid->viewport()->findChild<QLineEdit*>()->paste();
    };
    dlg.EditGrp()->click();
    // The pasted text carries a CRLF followed by a second filter line; only "SWITCH" is kept as
    // the name.
    paste(dlg.GroupGrid(), 6, "SWITCH\r\nFILTER41=0000000000000000000000000000000000000000 : FORGED");
    dlg.OKBtn()->click();
    dlg.EditFilter()->click();
    // Row 1 is filter 42; its trailing line break is dropped too.
    paste(dlg.FilterGrid(), 1, "ALARMS\n");
    // The first OK leaves filter editing; the second accepts the dialog.
    dlg.OKBtn()->click();
    dlg.OKBtn()->click();
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(tables.GroupNames[7], "SWITCH");
    EXPECT_EQ(tables.FilterTable[7].Name, "SWITCH");
    EXPECT_EQ(tables.FilterTable[42].Name, "ALARMS");

    // One line per filter and group, as the next start reads it.
    ASSERT_TRUE(tables.SaveSettings(dir));
    const std::string fil = ReadBytes(dir + "Kestova.Fil");
    // Both CR and LF occur exactly 101 times, so no pasted break added an extra line.
    EXPECT_EQ(std::count(fil.begin(), fil.end(), '\n'), 101) << fil;
    EXPECT_EQ(std::count(fil.begin(), fil.end(), '\r'), 101) << fil;
    ClassificationTables reread;
    reread.SetSystemDefaults();
    reread.ReadSettings(dir);
    // On rereading, filter 41 keeps its all-ones mask and empty name, so the pasted FILTER41 text
    // did not become an entry.
    EXPECT_EQ(reread.FilterTable[41].Mask, std::string(40, '1'));
    EXPECT_EQ(reread.FilterTable[41].Name, "");
}

TEST(DeleteDlg, MonthsInTwoDigitsAndTheCheck)
{
    DefaultMessageBoxes().Clear();
    ClassificationTables tables;
    // Grid row 4 shows entry 5: its index and its months, both in two digits.
    tables.DeleteMonths[5] = 5;
    RetentionEditor editor(tables);
    TDeleteDlg dlg(editor);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Delete Time");
    EXPECT_EQ(Text(dlg.DeleteGrid(), 4, 0), "05");
    EXPECT_EQ(Text(dlg.DeleteGrid(), 4, 2), "05");
    // The middle column is read-only.
    EXPECT_FALSE(dlg.DeleteGrid()->item(4, 1)->flags() & Qt::ItemIsEditable);
    // 120 months is refused with a message box and the dialog stays open.
    Type(dlg.DeleteGrid(), 4, 2, "120");
    dlg.OKBtn()->click();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(DefaultMessageBoxes().Boxes().size(), 1u);
    Type(dlg.DeleteGrid(), 4, 2, "12");
    dlg.OKBtn()->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The editor holds the accepted value as two digits.
    EXPECT_EQ(editor.Months(5), "12");
    DefaultMessageBoxes().Clear();
}

TEST(SelectColorForm, PagesAndMouseButtons)
{
    // Advars is global state, so it is saved here and restored at the end.
    const AdvarsState saved = Advars();
    Advars().UrgentFgColor = 15;
    Advars().UrgentBgColor = 9;
    {
        TerminalColorPicker picker;
        TSelectColorForm form(picker);
        form.show();
        EXPECT_EQ(form.windowTitle(), "Select Terminal Colors");
        ASSERT_EQ(form.ColorSelection1()->count(), 4);
        EXPECT_EQ(form.ColorSelection1()->tabText(3), "Urgent");
        EXPECT_EQ(form.ColorGrid1()->toolTip(), "Left Click = Foreground, Right Click = Background");
        // Page 3, Urgent, starts with the urgent pair 15 on 9.
        form.ColorSelection1()->setCurrentIndex(3);
        EXPECT_EQ(form.ColorGrid1()->Fg(), 15);
        EXPECT_EQ(form.ColorGrid1()->Bg(), 9);

        ColorGrid* grid = form.ColorGrid1();
        // Maps an index in the 4-by-4 grid to the centre of its cell: for a 160-pixel-wide grid,
        // index 6 is column 2, so x = 2*160/4 + 160/8 = 100.
        const auto cellCentre = [grid](int index) {
            return QPoint((index % 4) * grid->width() / 4 + grid->width() / 8,
                          (index / 4) * grid->height() / 4 + grid->height() / 8);
        };
        QTest::mouseClick(grid, Qt::LeftButton, {}, cellCentre(6));
        QTest::mouseClick(grid, Qt::RightButton, {}, cellCentre(1));
        // A left click sets the foreground and a right click the background of the current page,
        // here 6 on 1.
        EXPECT_EQ(picker.PagePair(3), (ColorPair{6, 1}));
        EXPECT_EQ(grid->Fg(), 6);
        EXPECT_EQ(grid->Bg(), 1);
        // Preview row 2 shows the new pair on its first cells.
        EXPECT_EQ(picker.Preview().Cell(2, 0).Colors, (ColorPair{6, 1}));
        EXPECT_EQ(picker.Preview().RowText(2).substr(0, 3), "***");
        form.CancelBtn()->click();
    }
    // After Cancel the global urgent colors are unchanged.
    EXPECT_EQ(Advars().UrgentFgColor, 15);
    Advars() = saved;
}

TEST(SelDirForm, AFolderChosenInTheListByKeyboardIsTheOneConfirmed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("first") && QDir(dir.path()).mkpath("second"));
    const QString first = dir.filePath("first");
    const QString second = dir.filePath("second");
    // SelDirResult is shared static storage; it is saved and restored so other tests see its old
    // value.
    const std::string saved = TSelDirForm::SelDirResult();
    TSelDirForm::SelDirResult() = first.toStdString();
    {
        TSelDirForm dialog;
        dialog.show();
        ASSERT_EQ(dialog.SelDirEdit()->text(), first);
        auto* list = dialog.findChild<QTreeView*>("DirectoryListBox");
        ASSERT_NE(list, nullptr);
        auto* folders = qobject_cast<QFileSystemModel*>(list->model());
        ASSERT_NE(folders, nullptr);
        // The arrow keys move the current folder; no click is made.
        list->setCurrentIndex(folders->index(second));
        EXPECT_EQ(dialog.SelDirEdit()->text(), second);
        // OK is invoked directly; the folder in the field is what gets stored.
        dialog.OkBtnClick();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // The stored result outlives the dialog.
    EXPECT_EQ(TSelDirForm::SelDirResult(), second.toStdString());
    TSelDirForm::SelDirResult() = saved;
}

TEST(SelDirForm, OpensAtTheCurrentFolderWhenTheLastOneIsGone)
{
    const std::string saved = TSelDirForm::SelDirResult();
    {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // The temporary folder is removed when this block ends, so the stored result names a
        // folder that no longer exists.
        TSelDirForm::SelDirResult() = dir.path().toStdString();
    }
    TSelDirForm dialog;
    // With the last folder gone, the field opens on the process's current folder.
    EXPECT_EQ(dialog.SelDirEdit()->text(), QDir::currentPath());
    TSelDirForm::SelDirResult() = saved;
}

// The list moves its current row to a neighbour when the folder shown is
// removed; the field must keep the folder the operator chose, so OK refuses
// it instead of confirming the neighbour.
TEST(SelDirForm, AFolderRemovedWhileOpenIsRefusedNotSwappedForItsNeighbour)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("a") && QDir(dir.path()).mkpath("b") && QDir(dir.path()).mkpath("c"));
    const QString chosen = dir.filePath("b");
    const std::string saved = TSelDirForm::SelDirResult();
    TSelDirForm::SelDirResult() = chosen.toStdString();
    DefaultMessageBoxes().Clear();
    {
        TSelDirForm dialog;
        dialog.show();
        auto* list = dialog.findChild<QTreeView*>("DirectoryListBox");
        ASSERT_NE(list, nullptr);
        auto* folders = qobject_cast<QFileSystemModel*>(list->model());
        ASSERT_NE(folders, nullptr);
        // The file system model loads folders in the background, so the check waits up to five
        // seconds for the three entries.
        QTRY_COMPARE_WITH_TIMEOUT(folders->rowCount(folders->index(dir.path())), 3, 5000);
        ASSERT_EQ(dialog.SelDirEdit()->text(), chosen);

        ASSERT_TRUE(QDir(chosen).removeRecursively());
        // Waits until the list has moved its current row off the removed folder.
        QTRY_VERIFY_WITH_TIMEOUT(folders->filePath(list->currentIndex()) != chosen, 5000);
        EXPECT_EQ(dialog.SelDirEdit()->text().toStdString(), chosen.toStdString());
        // OK checks the folder in the field, finds it gone and shows "Invalid directory." instead
        // of accepting.
        dialog.OkBtnClick();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        ASSERT_EQ(DefaultMessageBoxes().Boxes().size(), 1u);
        EXPECT_EQ(DefaultMessageBoxes().Boxes()[0].text, "Invalid directory.");
    }
    EXPECT_EQ(TSelDirForm::SelDirResult(), chosen.toStdString());
    DefaultMessageBoxes().Clear();
    TSelDirForm::SelDirResult() = saved;
}

TEST(SelectionDialog, KeysTakeTheNumberTypedOrTheItemClicked)
{
    std::vector<std::string> items;
    // One item per exchange number from 0 to ExchangeLimit.
    for (int i = 0; i <= ExchangeLimit; ++i)
        items.push_back(std::to_string(i));
    {
        TSelectionDialog dialog("Select Exchange", "Exchange nbr.", items, 2, ExchangeLimit, 0, 5);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        // The initial value 5 is shown in two digits.
        EXPECT_EQ(dialog.NumberField()->text(), "05");
        dialog.NumberField()->setFocus();
        dialog.NumberField()->selectAll();
        QTest::keyClicks(dialog.NumberField(), "70");
        QTest::keyClick(dialog.NumberField(), Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible());  // above the limit: stays open
        // The refused number leaves Value at 0.
        EXPECT_EQ(dialog.Value(), 0);
        // Escape closes the dialog without accepting it.
        QTest::keyClick(dialog.NumberField(), Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
    }
    {
        TSelectionDialog dialog("Select Exchange", "Exchange nbr.", items, 2, ExchangeLimit, 0, 5);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        auto radios = dialog.findChildren<QRadioButton*>();
        // One radio button per item.
        ASSERT_EQ(radios.size(), ExchangeLimit + 1);
        // Clicking an item writes its number into the field.
        radios[12]->click();
        EXPECT_EQ(dialog.NumberField()->text(), "12");
        dialog.NumberField()->clear();  // an empty field takes the item chosen
        // Return with the field empty accepts the clicked item, 12.
        QTest::keyClick(radios[12], Qt::Key_Return);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Value(), 12);
    }
}

TEST(SearchForm, TextsAreCutTo255Characters)
{
    std::string t1, t2;
    SearchFormLinks links;
    // Captures both search texts as Step receives them; returning false ends the search.
    links.Step = [&](bool, const std::string& a, const std::string& b, int16_t) {
        t1 = a;
        t2 = b;
        return false;
    };
    TSearchForm form(links);
    const QString longText(300, QChar('a'));
    // The first text is set through the combo box, the second typed into the second box's line
    // editor.
    form.SearchStr()->setEditText(longText);
    form.SearchStr2()->lineEdit()->insert(longText);
    form.OkBtnClick();
    // Both 300-character texts reach Step cut to 255.
    EXPECT_EQ(t1, std::string(255, 'a'));
    EXPECT_EQ(t2, std::string(255, 'a'));
}

TEST(TimeDate, LeavingTheDateFieldClampsTheDay)
{
    // The dialog works on these strings; after the reject below date still holds the field's last
    // value and time is untouched.
    std::string date = "20240115", time = "101010";
    {
        TTimeDate dialog(date, time);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        dialog.DateField()->setFocus();
        dialog.DateField()->selectAll();
        // 2100 is divisible by 100 but not by 400, so February has 28 days and leaving the field
        // clamps 29 to 28.
        QTest::keyClicks(dialog.DateField(), "21000229");  // no leap year
        QTest::keyClick(dialog.DateField(), Qt::Key_Tab);
        EXPECT_EQ(dialog.DateField()->text(), "21000228");
        EXPECT_EQ(dialog.findChild<QSpinBox*>("DaySpin")->value(), 28);
        // The year spin to a leap year keeps the day; the month to April too.
        dialog.findChild<QSpinBox*>("YearSpin")->setValue(2024);
        EXPECT_EQ(dialog.DateField()->text(), "20240228");
        // Day 31 in February 2024 is clamped to the leap day 29.
        dialog.findChild<QSpinBox*>("DaySpin")->setValue(31);
        EXPECT_EQ(dialog.DateField()->text(), "20240229");
        // December first, so day 31 is valid and survives the year change to 2025.
        dialog.findChild<QSpinBox*>("MonthSpin")->setValue(12);
        dialog.findChild<QSpinBox*>("DaySpin")->setValue(31);
        dialog.findChild<QSpinBox*>("YearSpin")->setValue(2025);
        EXPECT_EQ(dialog.DateField()->text(), "20251231");
        dialog.reject();
    }
    EXPECT_EQ(date, "20251231");
    EXPECT_EQ(time, "101010");
}

TEST(HideRrn, RemoveDeletesOnlyTheSelectedEntry)
{
    RrnExclusionList list;
    // The dialog reaches the list through this callback each time it needs it.
    THideRRN1 hide([&list] { return &list; });
    hide.show();
    QApplication::setActiveWindow(&hide);
    // Entries are stored padded to five digits.
    for (const char* rrn : {"121", "168", "300"}) {
        hide.RrnField()->setText(rrn);
        hide.Add1Click();
    }
    ASSERT_EQ(hide.List()->count(), 3);
    // Tabbing into the list marks a current entry but selects none.
    QTest::keyClick(hide.RrnField(), Qt::Key_Tab);
    ASSERT_TRUE(hide.List()->hasFocus());
    ASSERT_TRUE(hide.List()->selectedItems().isEmpty());
    // With nothing selected, Remove removes nothing, even though the list has a current entry.
    hide.Remove1Click();
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"00121", "00168", "00300"}));

    QListWidget* box = hide.List();
    // Clicking 00168 selects it, and Remove drops only that entry.
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->visualItemRect(box->item(1)).center());
    hide.Remove1Click();
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"00121", "00300"}));
    hide.Remove1Click();  // nothing selected after the refill
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"00121", "00300"}));
}

} // namespace
} // namespace kestova

