// The operator dialogs' commands in a started viewer: the menu re-applies
// the preferences and saves or rereads the filter file after the dialog.

#include "tests/viewer/ViewerTestRig.h"

#include "core/Mnemonics.h"
#include "viewing/FilterEditor.h"
#include "viewing/PreferencesEditor.h"
#include "viewing/RrnTableEditor.h"

#include <gtest/gtest.h>

namespace kestova::test {
namespace {

// The first run closes the dialog with Cancel, so its edits must not reach the tables or the file;
// the second closes with Ok, and its rename must be written.
TEST(ViewerOperatorDialogs, FiltersSavedOnOkAndReadAgainOnCancel)
{
    ViewingSubsystem viewing;
    ViewerRig rig;
    rig.UseViewing(viewing);
    ViewerCore& core = rig.Start();
    const std::string fil = ReadBytes(rig.DataDir + "Kestova.Fil");

    // Whatever the link returns goes back to FiltersClick as the dialog's outcome; false here is a
    // Cancel, even though Ok was clicked along the way.
    viewing.SetDialogLinks({.Filter = [](FilterEditor& e) {
        e.ChooseFilter(0);
        e.RemoveGroup("05 : ");
        e.EditFilterNames();
        e.SetGridName(1, "RENAMED");
        e.OkClick();
        EXPECT_TRUE(e.CancelClick());  // closes with Cancel
        return false;
    }});
    core.FiltersClick();
    // Filter 41 still has an empty name and forty '1's, and the file's bytes equal those read
    // before the dialog: the menu reread the unchanged file, so nothing edited before Cancel
    // remains.
    EXPECT_EQ(core.Tables().FilterTable[41].Name, "");
    EXPECT_EQ(core.Tables().FilterTable[41].Mask, std::string(40, '1'));
    EXPECT_EQ(ReadBytes(rig.DataDir + "Kestova.Fil"), fil);

    viewing.SetDialogLinks({.Filter = [](FilterEditor& e) {
        e.EditGroupNames();
        e.SetGridName(7, "SWITCHING");
        e.OkClick();
        // The second Ok's result is the dialog's outcome, so the menu takes this run as accepted.
        return e.OkClick();
    }});
    core.FiltersClick();
    const std::string saved = ReadBytes(rig.DataDir + "Kestova.Fil");
    // The saved text must hold both the filter line for entry 7 and a line ending in
    // ",1,SWITCHING"; streaming saved into the message shows the whole file when either is
    // missing.
    EXPECT_NE(saved.find("FILTER07=" + std::string(40, '1') + " : SWITCHING\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find(",1,SWITCHING\r\n"), std::string::npos) << saved;
}

TEST(ViewerOperatorDialogs, PreferencesOkSwitchesTheMultiPortIntakeOn)
{
    ViewingSubsystem viewing;
    ViewerRig rig;
    rig.UseViewing(viewing);
    ViewerCore& core = rig.Start();
    viewing.SetDialogLinks({.Preferences = [](PreferencesEditor& e) {
        e.Click(PrefBox::UseMulti1, true);
        return true;
    }});
    // Ticking UseMulti1 and returning true makes the menu apply the preferences: the core must
    // then hold a multi-port intake, use COMB as its port name and have ComPort1=COMB in its INI
    // file.
    core.PreferencesClick();
    EXPECT_NE(core.MultiPort(), nullptr);
    EXPECT_EQ(core.Settings().ComPortName, "COMB");
    EXPECT_NE(ReadBytes(rig.DataDir + "Kestovac.INI").find("ComPort1=COMB"), std::string::npos);
}

TEST(ViewerOperatorDialogs, AnRrnEditedOutOfOrderIsFoundAfterOk)
{
    ViewingSubsystem viewing;
    ViewerRig rig;
    rig.UseViewing(viewing);
    ViewerCore& core = rig.Start();
    ASSERT_EQ(core.Tables().RrnCount, 3);  // the sentinel, 00011, 00168
    viewing.SetDialogLinks({.RrnToGrp = [](RrnTableEditor& e) {
        e.SetCell(RrnTableEditor::ColRrn, 2, "00500");
        return e.OkClick();
    }});
    viewing.RrnToGroupClick();
    // RRN 500 takes group 1 and 168 keeps group 2; the file is written sorted by RRN, so a number
    // typed out of order is still found.
    EXPECT_EQ(RrnToType(core.Tables(), 500).Group, 1);
    EXPECT_EQ(RrnToType(core.Tables(), 168).Group, 2);
    EXPECT_EQ(ReadBytes(rig.DataDir + "Kestova.RRN"), " 00000 00 00 N\r\n 00168 02 00 N\r\n 00500 01 00 N\r\n");
}

} // namespace
} // namespace kestova::test
