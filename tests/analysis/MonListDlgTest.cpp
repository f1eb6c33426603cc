// "Monitor string list" offscreen: the window shows the editor's state, the
// operator's clicks, keys and check boxes reach it, and the run function
// tells OK from Cancel.

#include "analysis/widgets/MonListDlg.h"

#include "tests/ModalDialog.h"
#include "tests/analysis/MonitorFileFixture.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <string>

namespace kestova {
namespace {

using test::ReadBytes;
using test::WriteBytes;
using N = TriggerNumber;

// Two lines in the file's hand-spaced form, the switched-off "BB" line before the switched-on "AA"
// one, so the list shows them re-sorted; the Cancel case compares the file with these very bytes
// to show nothing was rewritten.
constexpr const char* kTwoLines = "| 02 | 06 | BB | 01 | 03 | VER | 01 | 4 | 7| 00 | 00 | 00|-\r\n"
                                  "| 01 | 05 | AA | 00 | 00 | | 00 | 00 | 00| 00 | 00 | 00|+\r\n";

// Each case starts from a fresh folder holding the two lines, written before any dialog or editor
// opens it.
class MonListDlgTest : public test::MonitorFileTest {
protected:
    void SetUp() override
    {
        MonitorFileTest::SetUp();
        WriteBytes(dir_ + "Kestova.Mon", kTwoLines);
    }

    // visualItemRect is in viewport coordinates, so the click goes to the viewport; with
    // onCheckBox the point is 10 pixels in from the item's left edge at mid height, otherwise the
    // item's centre.
    static void ClickItem(QListWidget* list, int row, bool onCheckBox = false)
    {
        QRect rect = list->visualItemRect(list->item(row));
        const QPoint at = onCheckBox ? QPoint(rect.left() + 10, rect.center().y()) : rect.center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    }

    // Selecting all first makes the typed digits replace the old value; the Tab moves focus away
    // so the spin box commits what was typed.
    static void TypeNumber(QSpinBox* spin, const QString& keys)
    {
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, keys);
        QTest::keyClick(spin, Qt::Key_Tab);
    }
};

TEST_F(MonListDlgTest, ShowsTheEntriesAndEditsOneLine)
{
    // The empty callback means the changes made in this case are not counted.
    MonitorTriggerEditor editor(dir_, {});
    TMonList1 dlg(editor);
    dlg.show();
    dlg.activateWindow();
    // Waiting for activation lets the later key clicks reach the focused widget.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    EXPECT_EQ(dlg.windowTitle(), "Monitor string list");
    QListWidget* list = dlg.CheckListBox1();
    // Sorted by the command field: " AA " comes before " BB ", and the entry is shown with a blank
    // added around every field, two for the empty verify text.
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "| 01 | 05 | AA | 00 | 00 |  | 00 | 00 | 00 | 00 | 00 | 00");
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
    // With nothing selected, the fields, Change and Delete stay disabled.
    EXPECT_FALSE(dlg.EditLine1()->isEnabled());
    EXPECT_FALSE(dlg.ChangeBtn()->isEnabled());
    EXPECT_FALSE(dlg.DeleteBtn()->isEnabled());

    ClickItem(list, 1);
    EXPECT_EQ(editor.Selected(), 1);
    EXPECT_TRUE(dlg.EditLine1()->isEnabled());
    EXPECT_EQ(dlg.EditLine1()->text(), "BB");
    EXPECT_EQ(dlg.Verify2()->text(), "VER");
    EXPECT_EQ(dlg.Number(N::EndLine)->value(), 6);
    EXPECT_EQ(dlg.Number(N::TextLength1)->value(), 7);
    EXPECT_TRUE(dlg.ChangeBtn()->isEnabled());

    // "|" is refused as it is typed; a number beyond two digits comes back
    // as the largest.
    dlg.EditLine1()->selectAll();
    // The "|" is refused, so only "xy" arrives; it stays lowercase in the fields.
    QTest::keyClicks(dlg.EditLine1(), "x|y");
    EXPECT_EQ(dlg.EditLine1()->text(), "xy");
    // 123 comes back as 99, in the spin box and in the editor's fields alike.
    TypeNumber(dlg.Number(N::BeginLine), "123");
    EXPECT_EQ(dlg.Number(N::BeginLine)->value(), 99);
    EXPECT_EQ(editor.Fields()[N::BeginLine], 99);
    EXPECT_EQ(editor.Fields().Command, "xy");

    // Change writes the command uppercased without blanks ("|XY|") and pads the numbers to two
    // digits ("4" to "04"); the row keeps its check state, and the selection and fields are
    // cleared.
    dlg.ChangeBtn()->click();
    EXPECT_EQ(list->item(1)->text(), "| 99 | 06 |XY| 01 | 03 | VER| 01 | 04 | 07| 00 | 00 | 00");
    EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->currentRow(), -1);
    EXPECT_FALSE(dlg.EditLine1()->isEnabled());

    // New shows empty fields with the end line at 5 and renames itself "Store New"; a second click
    // stores the line.
    dlg.NewBtn()->click();
    EXPECT_EQ(dlg.NewBtn()->text(), "Store New");
    EXPECT_EQ(dlg.Number(N::EndLine)->value(), 5);
    EXPECT_EQ(dlg.EditLine1()->text(), "");
    QTest::keyClicks(dlg.EditLine1(), " new one ");
    dlg.NewBtn()->click();
    EXPECT_EQ(dlg.NewBtn()->text(), "New");
    ASSERT_EQ(list->count(), 3);
    // The stored form keeps a leading blank before the trimmed, uppercased command; " NEW ONE"
    // sorts before "XY", so it lands at row 1, switched on.
    EXPECT_EQ(list->item(1)->text(), "| 01 | 05 | NEW ONE| 00 | 00 | | 00 | 00 | 00| 00 | 00 | 00");
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);

    ClickItem(list, 0);
    dlg.DeleteBtn()->click();
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentRow(), -1);
    EXPECT_FALSE(dlg.DeleteBtn()->isEnabled());
}

TEST_F(MonListDlgTest, RunTellsOkFromCancel)
{
    // Counts callback calls across both runs of the dialog.
    int changes = 0;
    // Esc: nothing written, though the deleted line counted as a change.
    test::OnModal([](QWidget* w) {
        auto* dlg = qobject_cast<TMonList1*>(w);
        ASSERT_NE(dlg, nullptr);
        ClickItem(dlg->CheckListBox1(), 0);
        dlg->DeleteBtn()->click();
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    // Esc makes the run return false, yet the delete still called the callback once, and the file
    // keeps its bytes.
    EXPECT_FALSE(RunMonitorTriggerEditor(dir_, [&] { ++changes; }));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(File(), kTwoLines);

    // A check box switched on, then OK.
    test::OnModal([](QWidget* w) {
        auto* dlg = qobject_cast<TMonList1*>(w);
        ASSERT_NE(dlg, nullptr);
        // Setting the check state directly, without a click, still reaches the editor and counts
        // as a change.
        dlg->CheckListBox1()->item(1)->setCheckState(Qt::Checked);
        dlg->OkBnt1()->click();
    });
    EXPECT_TRUE(RunMonitorTriggerEditor(dir_, [&] { ++changes; }));
    EXPECT_EQ(changes, 2);
    // OK writes every line back in the entry's spaced form, sorted, both ending "|+".
    EXPECT_EQ(File(),
              "| 01 | 05 | AA | 00 | 00 |  | 00 | 00 | 00 | 00 | 00 | 00|+\r\n"
              "| 02 | 06 | BB | 01 | 03 | VER | 01 | 4 | 7 | 00 | 00 | 00|+\r\n");
    // Two switched-on lines and no unstored edit: OK asks nothing.
    EXPECT_TRUE(DefaultMessageBoxes().Boxes().empty());
}

} // namespace
} // namespace kestova
