// The editing logic of the operator dialogs: preferences, the RRN and sound
// grids with the add dialog, filters, retention and terminal colours, and
// the viewing subsystem's commands that open them through links.

#include "viewing/FilterEditor.h"
#include "viewing/PreferencesEditor.h"
#include "viewing/RrnTableEditor.h"
#include "viewing/TerminalColorPicker.h"
#include "viewing/ViewingSubsystem.h"

#include "core/Advars.h"
#include "core/Mnemonics.h"
#include "core/Settings.h"
#include "core/Tables.h"
#include "platform/MessageBox.h"
#include "platform/SoundOutput.h"
#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace kestova {
namespace {

using test::ReadBytes;
using test::WriteBytes;

// Fixture for the editor tests: each test gets its own temporary folder, kept as a path string
// that ends in a slash, and starts and ends with an empty message box record, so Boxes() holds
// only the messages the test itself caused.
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here stops SetUp, and gtest then skips the test body, so no test writes
        // files without a folder.
        ASSERT_TRUE(tmp_.isValid());
        // The trailing slash matters because the tests and the editors join file names straight
        // on, as in dir_ + "Kestova.RRN".
        dir_ = tmp_.path().toStdString() + "/";
        // The message box record is shared by every test, so it is cleared both before and after
        // each one.
        DefaultMessageBoxes().Clear();
    }
    void TearDown() override { DefaultMessageBoxes().Clear(); }

    // Only the texts are kept, in the order the boxes were raised, so a test can compare them with
    // one vector of expected messages.
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> texts;
        for (const auto& box : DefaultMessageBoxes().Boxes())
            texts.push_back(box.text);
        return texts;
    }

    // QTemporaryDir removes its folder and the files in it when the fixture is destroyed.
    QTemporaryDir tmp_;
    std::string dir_;
};

// --- Preferences ---

TEST(PreferencesEditor, EachBoxShowsItsOwnSetting)
{
    // The loop sets exactly one setting true and all the others false, then expects only that
    // setting's box to be checked. This would catch two boxes bound to the same member.
    // InCharUseHeap1 is expected checked in every round, because the editor shows it checked
    // whatever the setting holds.
    ASSERT_EQ(PreferenceBoxes().size(), 24u);
    for (const PrefBoxInfo& on : PreferenceBoxes()) {
        ViewerSettings settings;
        for (const PrefBoxInfo& info : PreferenceBoxes())
            settings.*info.Setting = false;
        // Setting is a pointer to a bool member of ViewerSettings, so one table drives both the
        // writing and the reading.
        settings.*on.Setting = true;
        const PreferencesEditor editor(settings);
        for (const PrefBoxInfo& info : PreferenceBoxes()) {
            const bool expected = info.Box == on.Box || info.Box == PrefBox::InCharUseHeap1;
            EXPECT_EQ(editor.Checked(info.Box), expected) << on.Name << " set, " << info.Name << " read";
        }
    }
}

// Some boxes hang on a parent box: they are disabled while the parent is unchecked, and clicks on
// a disabled box are ignored.
TEST(PreferencesEditor, EnablingAndCouplingRules)
{
    // All three parent settings start false, and InCharUseHeap starts false to show that its box
    // is still checked.
    ViewerSettings settings;
    settings.PopUpFlag = false;
    settings.UseMulti = false;
    settings.ServerActive = false;
    settings.InCharUseHeap = false;
    PreferencesEditor editor(settings);
    // Checked and disabled together, so the operator cannot turn this box off.
    EXPECT_TRUE(editor.Checked(PrefBox::InCharUseHeap1));
    EXPECT_FALSE(editor.Enabled(PrefBox::InCharUseHeap1));
    // The two urgency boxes hang on PopUpFlag1, ShortDisplay1 hangs on UseMulti1 and
    // ServerFiltered1 hangs on ServerActive1.
    EXPECT_FALSE(editor.Enabled(PrefBox::NonUrgentFlag1));
    EXPECT_FALSE(editor.Enabled(PrefBox::LowUrgentFlag1));
    EXPECT_FALSE(editor.Enabled(PrefBox::ShortDisplay1));
    EXPECT_FALSE(editor.Enabled(PrefBox::ServerFiltered1));

    // Unchecking the forced box has no effect, because it is disabled.
    editor.Click(PrefBox::InCharUseHeap1, false);
    EXPECT_TRUE(editor.Checked(PrefBox::InCharUseHeap1));
    editor.Click(PrefBox::LowUrgentFlag1, true);  // disabled: no change
    EXPECT_FALSE(editor.Checked(PrefBox::LowUrgentFlag1));

    // Checking the parent enables both of the boxes that hang on it.
    editor.Click(PrefBox::PopUpFlag1, true);
    EXPECT_TRUE(editor.Enabled(PrefBox::NonUrgentFlag1));
    EXPECT_TRUE(editor.Enabled(PrefBox::LowUrgentFlag1));
    // The two urgency boxes are coupled. Checking LowUrgent checks NonUrgent too, and unchecking
    // NonUrgent unchecks LowUrgent, so in these steps LowUrgent is never left checked without
    // NonUrgent.
    editor.Click(PrefBox::LowUrgentFlag1, true);
    EXPECT_TRUE(editor.Checked(PrefBox::NonUrgentFlag1));
    editor.Click(PrefBox::NonUrgentFlag1, false);
    EXPECT_FALSE(editor.Checked(PrefBox::LowUrgentFlag1));
    // Unchecking the parent disables its child boxes again.
    editor.Click(PrefBox::PopUpFlag1, false);
    EXPECT_FALSE(editor.Enabled(PrefBox::NonUrgentFlag1));

    // The other two parent boxes enable their child boxes in the same way.
    editor.Click(PrefBox::UseMulti1, true);
    EXPECT_TRUE(editor.Enabled(PrefBox::ShortDisplay1));
    editor.Click(PrefBox::ServerActive1, true);
    EXPECT_TRUE(editor.Enabled(PrefBox::ServerFiltered1));
    editor.Click(PrefBox::ServerActive1, false);
    EXPECT_FALSE(editor.Enabled(PrefBox::ServerFiltered1));
}

// --- The viewing subsystem's commands, with links acting as the operator ---

class CommandTest : public EditorTest {
protected:
    // The order of these steps matters. The base SetUp creates the folder, settings are then
    // loaded from that still empty folder, the tables get their defaults, and only after that is
    // the view engine started on references to these members.
    void SetUp() override
    {
        EditorTest::SetUp();
        file_.LoadSettings(dir_);
        tables_.SetSystemDefaults();
        viewing_.StartViewEngine(
            ViewEngineParts{view_, dir_, settings_, tables_, {}, {}, {}, {}, &tables_, &file_, &sounds_});
    }

    // An empty string is what the tests read as "no preferences file was written".
    std::string Ini() const { return ReadBytes(dir_ + "Kestovac.INI"); }

    ViewState view_;
    ViewerSettings settings_;
    // file_ is declared after settings_ because it is built from settings_, and members are
    // initialised in the order they are declared.
    ViewerSettingsFile file_{settings_};
    ClassificationTables tables_;
    NullSoundOutput sounds_;
    ViewingSubsystem viewing_;
};

// Cancel must undo everything, even after every box has been clicked to its opposite state.
TEST_F(CommandTest, PreferencesCancelChangesNothingWhateverWasClicked)
{
    const ViewerSettings before = settings_;
    // The link plays the operator: it works the editor, and its return value is the dialog result,
    // with true meaning OK and false meaning Cancel.
    viewing_.SetDialogLinks({.Preferences = [](PreferencesEditor& e) {
        for (const PrefBoxInfo& info : PreferenceBoxes())
            e.Click(info.Box, !e.Checked(info.Box));
        return false;
    }});
    // PreferencesDialog runs the dialog through the link and uses the link's answer to decide
    // whether anything is stored.
    viewing_.PreferencesDialog();
    EXPECT_EQ(settings_, before);
    EXPECT_EQ(Ini(), "");
}

// After OK, the settings are changed in memory and the INI file is written. A restart must then
// read back the same choices.
TEST_F(CommandTest, PreferencesOkWritesTheSectionsAndCombForMultiPort)
{
    // The starting values are chosen so that OK has to change InCharUseHeap and ShowKestova.
    settings_.InCharUseHeap = false;
    settings_.ShowKestova = true;
    viewing_.SetDialogLinks({.Preferences = [](PreferencesEditor& e) {
        // Turning on UseMulti leads OK to set the port name to COMB, which is checked below both
        // in memory and in the file.
        e.Click(PrefBox::UseMulti1, true);
        e.Click(PrefBox::ShowKestova1, false);
        e.Click(PrefBox::ConfirmCloseBox, false);
        return true;
    }});
    viewing_.PreferencesDialog();
    EXPECT_TRUE(settings_.UseMulti);
    EXPECT_FALSE(settings_.ConfirmClose);
    // InCharUseHeap becomes true even though it started false, because the editor's forced,
    // checked box is stored.
    EXPECT_TRUE(settings_.InCharUseHeap);
    EXPECT_FALSE(settings_.ShowKestova);
    EXPECT_EQ(settings_.ComPortName, "COMB");
    const std::string ini = Ini();
    // Each entry is written as key=value and ends in CR LF.
    EXPECT_NE(ini.find("ComPort1=COMB\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("UseMulti=TRUE\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("ConfirmClose=FALSE\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("InCharUseHeap=TRUE\r\n"), std::string::npos) << ini;
    // Its section is written too: a restart brings no old choice back.
    EXPECT_NE(ini.find("ShowKestova=FALSE\r\n"), std::string::npos) << ini;
    // The file is read into fresh settings to show that the new choices survive a restart.
    ViewerSettings restarted;
    ViewerSettingsFile(restarted).LoadSettings(dir_);
    EXPECT_FALSE(restarted.ShowKestova);
}

// --- RRN and sound grids ---

class RrnTest : public EditorTest {
protected:
    // Writes the RRN file, and the sound file when one is given, into the test folder. It then
    // reads both into tables_. With an empty sndFile no sound file is written.
    void Load(const std::string& rrnFile, const std::string& sndFile = "")
    {
        WriteBytes(dir_ + "Kestova.RRN", rrnFile);
        if (!sndFile.empty())
            WriteBytes(dir_ + "Kestova.Snd", sndFile);
        tables_.ReadRrnLstFromFile(dir_);
    }
    // RrnTable is used from index 1 up to RrnCount, so slot 0 is skipped.
    std::vector<int> Rrns() const
    {
        std::vector<int> rrns;
        for (int p = 1; p <= tables_.RrnCount; ++p)
            rrns.push_back(tables_.RrnTable[p].Rrn);
        return rrns;
    }

    ClassificationTables tables_;
    NullSoundOutput sounds_;
};

// There are six rows. Each row holds the RRN, then the group, then the sound number, then a Y or N
// call-out flag. The first row is the zero entry, RRN 00100 has sound 05 and flag Y, and RRN 00300
// has sound 07.
const char* const kFive = " 00000 00 00 N\r\n 00100 01 05 Y\r\n 00200 02 00 N\r\n 00300 02 07 N\r\n"
                          " 00400 03 00 N\r\n 00500 04 00 N\r\n";

// The grid has a header row and one row per table entry. Its columns are RRN, Sound and Group,
// which is not the order of the fields in the file.
TEST_F(RrnTest, GridsShowTheTables)
{
    Load(kFive, "01 \r\n06 /snd/Alarm.WAV\r\n");
    RrnTableEditor editor(tables_, dir_, sounds_);
    // Cell takes the column first and the row second, and row 0 holds the headers. The 7 rows are
    // the header plus the six entries.
    ASSERT_EQ(editor.RowCount(), 7);
    EXPECT_EQ(editor.Cell(0, 0), " RRN");
    EXPECT_EQ(editor.Cell(1, 0), "Sound");
    EXPECT_EQ(editor.Cell(2, 0), "Grp");
    // A sound number of 00 is shown as two spaces, so an entry with no sound shows a blank cell.
    const std::vector<std::vector<std::string>> rows = {{"00000", "  ", "00"}, {"00100", "05", "01"},
                                                        {"00200", "  ", "02"}};
    for (int r = 1; r <= 3; ++r) {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(editor.Cell(c, r), rows[r - 1][c]) << r << "," << c;
    }
    // In the sound grid the rows are sound numbers. Row 6 shows its wave from the file, and row
    // 42, which has no line in the file, shows only its number. Row 1 shows a fixed system sound,
    // even though the file gives no name for it.
    EXPECT_EQ(editor.SoundCell(0, 0), "Nbr");
    EXPECT_EQ(editor.SoundCell(1, 0), "  Wave file");
    EXPECT_EQ(editor.SoundCell(0, 6), " 6");
    EXPECT_EQ(editor.SoundCell(1, 6), "/snd/Alarm.WAV");
    EXPECT_EQ(editor.SoundCell(0, 42), "42");
    EXPECT_EQ(editor.SoundCell(1, 1), "(Windows) Asterisk");
}

// Fields missing from a line are filled in as 00, 00 and N. Both files are written back in full,
// even though nothing was edited.
TEST_F(RrnTest, OkWithoutChangesRewritesBothFilesInStandardForm)
{
    Load(" 00000\r\n 00168 01\r\n 00169 01 A\r\n 00170 02 03 Y\r\n", "03 anything\r\n07 /w/x.wav\r\n");
    RrnTableEditor editor(tables_, dir_, sounds_);
    ASSERT_TRUE(editor.OkClick());
    editor.Finish(true);
    EXPECT_EQ(ReadBytes(dir_ + "Kestova.RRN"),
              " 00000 00 00 N\r\n 00168 01 00 N\r\n 00169 01 64 N\r\n 00170 02 03 Y\r\n");
    const std::string snd = ReadBytes(dir_ + "Kestova.Snd");
    // The sound file lists every number from 01 to 99, one line each. Numbers 1 to 5 get their
    // fixed names, so the "anything" on 03 is replaced. Numbers without a wave keep only the
    // number and a space.
    EXPECT_EQ(snd.substr(0, 26), "01 (Windows) Asterisk\r\n02 ");
    EXPECT_NE(snd.find("\r\n03 (Windows) Critical stop\r\n"), std::string::npos);
    EXPECT_NE(snd.find("\r\n07 /w/x.wav\r\n08 \r\n"), std::string::npos);
    EXPECT_EQ(snd.substr(snd.size() - 5), "99 \r\n");
}

// An invalid cell makes OK fail with a single message that names the row or the RRN. The table and
// the file then stay exactly as they were loaded.
TEST_F(RrnTest, BadCellsKeepTheDialogOpenAndStoreNothing)
{
    struct Case {
        int row, col;
        std::string text, message;
    };
    // The rule and the detail in each message are joined by "\n\r", as the expected texts show.
    // 65537 is refused as a group, and 5x0 is refused as an RRN, instead of being read in part.
    const std::vector<Case> cases = {
        {3, 2, "41", "Group number must be from 1 to 40 only\n\rGroup number out of range for RRN 00200"},
        {4, 2, "-1", "Group number must be from 1 to 40 only\n\rGroup number out of range for RRN 00300"},
        {4, 2, "65537", "Group number must be from 1 to 40 only\n\rGroup number out of range for RRN 00300"},
        {5, 0, "40000", "RRN must be from 0 to 32767\n\rRRN out of range in row 5"},
        {5, 0, "-7", "RRN must be from 0 to 32767\n\rRRN out of range in row 5"},
        {6, 0, "5x0", "RRN must be from 0 to 32767\n\rRRN out of range in row 6"},
        // A second line for an RRN would be dropped on the next read, with
        // its group and sound; 0 is the first row's.
        {4, 0, "100", "An RRN may stand in one row only\n\rRRN 00100 stands in more than one row"},
        {3, 0, "00000", "An RRN may stand in one row only\n\rRRN 00000 stands in more than one row"},
    };
    for (const Case& c : cases) {
        Load(kFive);
        DefaultMessageBoxes().Clear();
        RrnTableEditor editor(tables_, dir_, sounds_);
        // A valid change is made before the invalid one, to show that a failed OK throws away all
        // edits, not only the bad cell.
        editor.SetCell(RrnTableEditor::ColSound, 2, "09");  // a change before the bad cell
        editor.SetCell(c.col, c.row, c.text);
        EXPECT_FALSE(editor.OkClick()) << c.text;
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.message});
        editor.Finish(true);  // even a store without the check writes nothing
        // Table entry 2 is RRN 00100. Its sound stays 5, not the 9 that was typed.
        EXPECT_EQ(tables_.RrnTable[2].SoundNbr, 5) << c.text;
        EXPECT_EQ(ReadBytes(dir_ + "Kestova.RRN"), kFive) << c.text;
    }
    // Group 0 and 40 pass.
    Load(kFive);
    RrnTableEditor editor(tables_, dir_, sounds_);
    editor.SetCell(RrnTableEditor::ColGroup, 2, "0");
    editor.SetCell(RrnTableEditor::ColGroup, 3, "40");
    EXPECT_TRUE(editor.OkClick());
}

// After renumbering, the stored table is in ascending RRN order, and each RRN is found by
// RrnToType.
TEST_F(RrnTest, StoredRowsAreSortedSoEveryLookupFindsThem)
{
    Load(kFive);
    RrnTableEditor editor(tables_, dir_, sounds_);
    editor.SetCell(RrnTableEditor::ColRrn, 3, "00900");  // 00200 becomes 00900
    editor.SetCell(RrnTableEditor::ColRrn, 6, "50");     // 00500 becomes 00050
    // Sound numbers outside the table become "no sound". 65541 must not wrap to 16 bits, because
    // 65541 - 65536 = 5 would silently pick sound 5.
    editor.SetCell(RrnTableEditor::ColSound, 4, "150");  // no sound
    editor.SetCell(RrnTableEditor::ColSound, 5, "65541");  // no sound either, not sound 5
    ASSERT_TRUE(editor.OkClick());
    editor.Finish(true);
    // 00900 and 00050 have moved to their sorted places: 50 now comes right after the zero entry,
    // and 900 comes last.
    EXPECT_EQ(Rrns(), (std::vector<int>{0, 50, 100, 300, 400, 900}));
    for (int rrn : {50, 100, 300, 400, 900})
        EXPECT_TRUE(RrnToType(tables_, static_cast<int16_t>(rrn)).RrnFound) << rrn;
    EXPECT_EQ(RrnToType(tables_, 900).Group, 2);
    EXPECT_EQ(RrnToType(tables_, 50).Group, 4);
    EXPECT_EQ(RrnToType(tables_, 300).RrnSoundNbr, 0);
    EXPECT_EQ(RrnToType(tables_, 400).RrnSoundNbr, 0);
    // After sorting, table entry 3 is 00100, and its Y flag moved with it.
    EXPECT_EQ(tables_.RrnTable[3].CallOut, 1);  // 00100 keeps its call-out flag
    EXPECT_EQ(ReadBytes(dir_ + "Kestova.RRN"), " 00000 00 00 N\r\n 00050 04 00 N\r\n 00100 01 05 Y\r\n"
                                               " 00300 02 00 N\r\n 00400 03 00 N\r\n 00900 02 00 N\r\n");
}

// A pasted CR LF followed by a second line for 06 must not turn into its own line in the sound
// file. If it did, the next read could take the forged wave for sound 6.
TEST_F(RrnTest, AWaveCellWithALineBreakKeepsTheSoundFileOneLinePerSound)
{
    // The grid's editor keeps a pasted line break.
    Load(kFive, "06 /snd/six.wav\r\n");
    RrnTableEditor editor(tables_, dir_, sounds_);
    editor.SetSoundCell(RrnTableEditor::ColWave, 7, "/snd/seven.wav\r\n06 /snd/forged.wav");
    ASSERT_TRUE(editor.OkClick());
    editor.Finish(true);
    const std::string snd = ReadBytes(dir_ + "Kestova.Snd");
    // The file keeps exactly 99 lines, one for each sound number 01 to 99, so the pasted break was
    // not written out as a line break.
    EXPECT_EQ(std::count(snd.begin(), snd.end(), '\n'), 99) << snd;
    EXPECT_NE(snd.find("\r\n06 /snd/six.wav\r\n07 /snd/seven.wav\r\n"), std::string::npos) << snd;
    tables_.ReadRrnLstFromFile(dir_);
    EXPECT_EQ(tables_.SoundTable[6].WaveFile, "/snd/six.wav");
    EXPECT_EQ(tables_.SoundTable[7].WaveFile, "/snd/seven.wav");
}

// Typing in the number column must not move or lose waves. The file is still written by row
// number, 06 and then 07, and sound 7 is still read back as number 7.
TEST_F(RrnTest, TextInASoundNumberCellLosesNoWaveFile)
{
    Load(kFive, "06 /snd/six.wav\r\n07 /snd/seven.wav\r\n");
    RrnTableEditor editor(tables_, dir_, sounds_);
    editor.SetSoundCell(RrnTableEditor::ColNbr, 6, "07");
    editor.SetSoundCell(RrnTableEditor::ColNbr, 7, "/snd/typed.wav");
    ASSERT_TRUE(editor.OkClick());
    editor.Finish(true);
    const std::string snd = ReadBytes(dir_ + "Kestova.Snd");
    EXPECT_NE(snd.find("\r\n06 /snd/six.wav\r\n07 /snd/seven.wav\r\n08 \r\n"), std::string::npos) << snd;
    tables_.ReadRrnLstFromFile(dir_);
    EXPECT_EQ(tables_.SoundTable[6].WaveFile, "/snd/six.wav");
    EXPECT_EQ(tables_.SoundTable[7].WaveFile, "/snd/seven.wav");
    EXPECT_EQ(tables_.SoundTable[7].Nbr, 7);
}

// GroupToSound copies the sound of the given row to every row that has the same group in the
// stored table. Row 3 is 00200, in group 2, so row 4 (00300) gets 12. Row 5 only has the group 02
// typed in, so it keeps a blank cell.
TEST_F(RrnTest, GroupSoundAndDoubleClick)
{
    Load(kFive);
    RrnTableEditor editor(tables_, dir_, sounds_);
    editor.SetCell(RrnTableEditor::ColSound, 3, "12");
    editor.SetCell(RrnTableEditor::ColGroup, 5, "02");  // edited, not yet stored: not in the group
    editor.GroupToSound(3);
    EXPECT_EQ(editor.Cell(RrnTableEditor::ColSound, 4), "12");
    EXPECT_EQ(editor.Cell(RrnTableEditor::ColSound, 5), "  ");
    // Row 2 is in group 1, so it keeps its own sound.
    EXPECT_EQ(editor.Cell(RrnTableEditor::ColSound, 2), "05");
    // SoundToRow puts sound number 7 into row 6, as a double click on a sound does, and shows it
    // as two digits.
    editor.SoundToRow(7, 6);
    EXPECT_EQ(editor.Cell(RrnTableEditor::ColSound, 6), "07");
}

TEST_F(RrnTest, TheZeroEntryRowTakesNoSound)
{
    // A report without a number finds the zero entry: a sound there would
    // ring for every such report until the next start.
    Load(kFive);
    RrnTableEditor editor(tables_, dir_, sounds_);
    // The double click is ignored for row 1, the zero entry's row.
    editor.SoundToRow(6, 1);  // double click while the zero entry's row is current
    editor.AddRrnFormCreate();
    ASSERT_EQ(editor.AddRrnOk("00600").Outcome, RrnTableEditor::AddOutcome::Added);
    editor.AfterAdd();
    // The new RRN gets group 0, which is the zero entry's group, so the later group copy would
    // reach the zero entry too if it were not excluded.
    ASSERT_EQ(editor.Cell(RrnTableEditor::ColRrn, 7), "00600");  // group 0, as the zero entry's
    editor.SetCell(RrnTableEditor::ColSound, 7, "07");
    // Copying from a group-0 row fills the other group-0 rows but leaves the zero entry blank.
    editor.GroupToSound(7);
    EXPECT_EQ(editor.Cell(RrnTableEditor::ColSound, 1), "  ");
    // Even a sound typed straight into the zero entry's row is not stored: the file still reads
    // 00000 00 00.
    editor.SetCell(RrnTableEditor::ColSound, 1, "08");  // typed, though the window does not let it
    ASSERT_TRUE(editor.OkClick());
    EXPECT_TRUE(editor.Finish(true));
    EXPECT_EQ(ReadBytes(dir_ + "Kestova.RRN"), " 00000 00 00 N\r\n 00100 01 05 Y\r\n 00200 02 00 N\r\n"
                                               " 00300 02 07 N\r\n 00400 03 00 N\r\n 00500 04 00 N\r\n"
                                               " 00600 00 07 N\r\n");
    EXPECT_EQ(RrnToType(tables_, 0).RrnSoundNbr, 0);
}

TEST_F(RrnTest, OkThatCannotWriteTheFilesSaysSo)
{
    Load(kFive, "06 /snd/six.wav\r\n");
    // The editor is given a folder that does not exist, so neither file can be written there.
    RrnTableEditor editor(tables_, dir_ + "gone/", sounds_);
    editor.SetCell(RrnTableEditor::ColGroup, 2, "09");
    // The cells are valid, so OK passes. Only the store step fails, and it raises one message for
    // each file.
    ASSERT_TRUE(editor.OkClick());
    EXPECT_FALSE(editor.Finish(true));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Kestova.RRN could not be written; the old file is kept",
                                                 "Kestova.Snd could not be written; the old file is kept"}));
    EXPECT_EQ(ReadBytes(dir_ + "Kestova.RRN"), kFive);
}

TEST_F(RrnTest, BrowseTestAndStopThroughTheSoundLayer)
{
    Load(kFive);
    const std::string wave = dir_ + "Sub/MixedCase.Wav";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir_ + "Sub")));
    WriteBytes(wave, "RIFF");
    RrnTableEditor editor(tables_, dir_, sounds_);
    // The browse dialog starts in the data folder.
    EXPECT_EQ(editor.BrowseFolder(), dir_);
    // Sound numbers 1 to 5 are fixed. Each refused browse raises its own message, so five rows
    // give five boxes.
    for (int row = 1; row <= 5; ++row)
        EXPECT_FALSE(editor.BrowseAllowed(row));
    EXPECT_EQ(Boxes().size(), 5u);
    EXPECT_EQ(Boxes()[0], "The first five sound are fixed,\r see help on sound");
    EXPECT_TRUE(editor.BrowseAllowed(6));
    // A picked file that does not exist leaves the cell empty. An existing file fills the cell,
    // reaches the sound table at once and becomes the folder the next browse starts from.
    editor.WavePicked(8, dir_ + "missing.wav");
    EXPECT_EQ(editor.SoundCell(1, 8), "");
    editor.WavePicked(8, wave);
    EXPECT_EQ(editor.SoundCell(1, 8), wave);
    EXPECT_EQ(tables_.SoundTable[8].WaveFile, wave);  // taken at once
    EXPECT_EQ(editor.BrowseFolder(), dir_ + "Sub/");

    // Testing rows 1 to 5 plays system sounds only, in this fixed order, and plays no wave.
    for (int row = 1; row <= 5; ++row)
        editor.TestSound(row);
    EXPECT_EQ(sounds_.SystemSounds, (std::vector<SystemSound>{SystemSound::Asterisk, SystemSound::Exclamation,
                                                               SystemSound::Hand, SystemSound::Question,
                                                               SystemSound::Default}));
    // A row with no wave file plays nothing.
    editor.TestSound(9);  // no file
    EXPECT_TRUE(sounds_.Waves.empty());
    // Playing the same wave twice stops the first before starting the second, so one stop is
    // counted.
    editor.TestSound(8);
    editor.TestSound(8);
    EXPECT_EQ(sounds_.Waves, (std::vector<std::string>{wave, wave}));
    EXPECT_EQ(sounds_.Stops, 1);  // the first was stopped before the second
    // After one StopSound no wave plays. The count stays at 2 after the second StopSound, which
    // comes when nothing is playing.
    editor.StopSound();
    EXPECT_FALSE(sounds_.WavePlaying());
    editor.StopSound();
    EXPECT_EQ(sounds_.Stops, 2);
}

// The sound file may name a wave by itself; the alarm finds it in the data
// folder, so Test must play that same file, whatever the working folder.
TEST_F(RrnTest, TestFindsAWaveNamedWithoutFolderInTheDataFolder)
{
    // The sound file gives only the file name, and the data folder is not the working folder. Test
    // therefore has to prefix the data folder itself.
    WriteBytes(dir_ + "alarm7.wav", "RIFF");
    Load(kFive, "07 alarm7.wav\r\n");
    RrnTableEditor editor(tables_, dir_, sounds_);
    editor.TestSound(7);
    EXPECT_EQ(sounds_.Waves, (std::vector<std::string>{dir_ + "alarm7.wav"}));
}

TEST_F(RrnTest, AddDialogProposesInsertsAndRefuses)
{
    // The entries leave gaps around 499 and below 19998, so that the up and down buttons have
    // taken numbers to skip.
    Load(" 00000 00 00 N\r\n 00001 01 00 N\r\n 00002 01 00 N\r\n 00499 01 00 N\r\n 00501 02 00 N\r\n"
         " 19998 03 00 N\r\n");
    RrnTableEditor editor(tables_, dir_, sounds_);
    // The first proposal is 3, the lowest number above 0 that is not taken.
    EXPECT_EQ(editor.AddRrnFormCreate(), 3);
    // Down from 3 finds only taken numbers, so the value stays 3.
    EXPECT_EQ(editor.AddRrnDown(3), 3);  // 2 and 1 taken
    // Up and Down move at least one step and skip taken numbers: 500 down passes 499 to give 498,
    // and 498 up passes 499 to give 500.
    EXPECT_EQ(editor.AddRrnDown(500), 498);
    EXPECT_EQ(editor.AddRrnUp(498), 500);
    // 19999 is the highest number offered: up from 19997 skips 19998, and up from 19999 stays put.
    EXPECT_EQ(editor.AddRrnUp(19997), 19999);
    EXPECT_EQ(editor.AddRrnUp(19999), 19999);
    // 25000 is first cut to 19999, and the step down then passes the taken 19998.
    EXPECT_EQ(editor.AddRrnDown(25000), 19997);  // capped, then down past 19998

    struct Case {
        std::string text, label;
        RrnTableEditor::AddOutcome outcome;
    };
    // 0 and text are wrong input. Taken numbers, and numbers above 19999 such as 20000 and 70000,
    // get the "RRN exists" outcome and label in these cases.
    for (const Case& c : std::vector<Case>{{"0", "Wrong input", RrnTableEditor::AddOutcome::WrongInput},
                                           {"abc", "Wrong input", RrnTableEditor::AddOutcome::WrongInput},
                                           {"499", "RRN exists", RrnTableEditor::AddOutcome::Exists},
                                           {"20000", "RRN exists", RrnTableEditor::AddOutcome::Exists},
                                           {"70000", "RRN exists", RrnTableEditor::AddOutcome::Exists}}) {
        const auto result = editor.AddRrnOk(c.text);
        EXPECT_EQ(result.Outcome, c.outcome) << c.text;
        EXPECT_EQ(result.Label, c.label) << c.text;
    }
    // The echoed text is padded to five digits when it is in range, but 70000 is echoed as it was
    // typed.
    EXPECT_EQ(editor.AddRrnOk("499").Edit, "00499");
    EXPECT_EQ(editor.AddRrnOk("70000").Edit, "70000");
    // Refused adds leave the table unchanged.
    EXPECT_EQ(tables_.RrnCount, 6);

    editor.AddRrnFormCreate();
    // An accepted add goes into tables_ at once, in sorted position, with group 0. Table entry 5
    // is 00500.
    const auto added = editor.AddRrnOk("00500");
    EXPECT_EQ(added.Label, "Input Okay");
    EXPECT_EQ(Rrns(), (std::vector<int>{0, 1, 2, 499, 500, 501, 19998}));
    EXPECT_EQ(tables_.RrnTable[5].Group, 0);
    // AfterAdd rebuilds the grid with one more row and returns the row of the new RRN. The test
    // only checks that this row lies in a range.
    const int row = editor.AfterAdd();
    EXPECT_EQ(editor.RowCount(), 8);
    EXPECT_GE(row, 4);
    EXPECT_LE(row, 6);
    // The next add starts from the last one: 00501 is taken.
    EXPECT_EQ(editor.AddRrnFormCreate(), 502);
}

// The add dialog changes the table under the grid: what the operator typed
// in the grid before it stays, on the same RRNs, and is stored by OK.
TEST_F(RrnTest, AnAddKeepsTheCellsEditedBeforeIt)
{
    // Edits on three rows are made before an add that shifts some of those rows: after 00250 is
    // inserted, 00300 and 00500 each move down one row.
    Load(kFive);
    RrnTableEditor editor(tables_, dir_, sounds_);
    editor.SetCell(RrnTableEditor::ColGroup, 2, "09");   // 00100
    editor.SetCell(RrnTableEditor::ColSound, 4, "11");   // 00300
    editor.SetCell(RrnTableEditor::ColGroup, 6, "12");   // 00500
    editor.AddRrnFormCreate();
    ASSERT_EQ(editor.AddRrnOk("00250").Outcome, RrnTableEditor::AddOutcome::Added);
    editor.AfterAdd();
    ASSERT_EQ(editor.RowCount(), 8);
    // 00250 sits in row 4, between 00200 and 00300.
    EXPECT_EQ(editor.Cell(RrnTableEditor::ColRrn, 4), "00250");
    ASSERT_TRUE(editor.OkClick());
    EXPECT_TRUE(editor.Finish(true));
    // Each edit is stored on the RRN it was typed for, not on the row number it had before the
    // add.
    EXPECT_EQ(ReadBytes(dir_ + "Kestova.RRN"), " 00000 00 00 N\r\n 00100 09 05 Y\r\n 00200 02 00 N\r\n"
                                               " 00250 00 00 N\r\n 00300 02 11 N\r\n 00400 03 00 N\r\n"
                                               " 00500 12 00 N\r\n");
}

TEST_F(RrnTest, AddDialogSeesTheOnlyRrnOfTheTable)
{
    // The table holds only the zero entry and RRN 1, so the add dialog has a single real RRN to
    // avoid.
    Load(" 00000 00 00 N\r\n 00001 01 00 N\r\n");
    RrnTableEditor editor(tables_, dir_, sounds_);
    // The proposal skips 1 and gives 2.
    EXPECT_EQ(editor.AddRrnFormCreate(), 2);
    EXPECT_EQ(editor.AddRrnOk("1").Outcome, RrnTableEditor::AddOutcome::Exists);
    EXPECT_EQ(editor.AddRrnDown(2), 2);  // 1 is taken
    EXPECT_EQ(Rrns(), (std::vector<int>{0, 1}));
}

// Adding is only offered while the table has fewer than 2000 entries. AddRrnOk also refuses once
// the limit is reached.
TEST_F(RrnTest, AddRrnUnavailableAtTwoThousandPositions)
{
    // The zero entry plus RRNs 1 to 1998 give 1999 entries, one short of the limit.
    std::string file = " 00000 00 00 N\r\n";
    for (int rrn = 1; rrn < 1999; ++rrn)
        file += RrnFileLine(T_Rrn_Lst{static_cast<int16_t>(rrn), 1, 0, 0}) + "\r\n";
    Load(file);
    ASSERT_EQ(tables_.RrnCount, 1999);
    RrnTableEditor editor(tables_, dir_, sounds_);
    EXPECT_TRUE(editor.AddRrnAvailable());
    editor.AddRrnFormCreate();
    // The add that reaches 2000 is accepted. After it the command is unavailable, and a further
    // add reports Exists without growing the table.
    EXPECT_EQ(editor.AddRrnOk("5000").Outcome, RrnTableEditor::AddOutcome::Added);
    EXPECT_EQ(tables_.RrnCount, 2000);
    EXPECT_FALSE(editor.AddRrnAvailable());
    EXPECT_EQ(editor.AddRrnOk("6000").Outcome, RrnTableEditor::AddOutcome::Exists);
    EXPECT_EQ(tables_.RrnCount, 2000);
}

// Cancel reads both files again, so an added RRN and a picked wave vanish from memory. The dialog
// also stops any sound it was playing.
TEST_F(CommandTest, RrnCancelReloadsBothTablesFromTheirFiles)
{
    WriteBytes(dir_ + "Kestova.RRN", kFive);
    WriteBytes(dir_ + "Kestova.Snd", "06 /a.wav\r\n");
    tables_.ReadRrnLstFromFile(dir_);
    const std::string wave = dir_ + "b.wav";
    WriteBytes(wave, "RIFF");
    // A wave is playing from the main window before the dialog opens.
    sounds_.PlayWave("/main/window.wav");
    viewing_.SetDialogLinks({.RrnToGrp = [&](RrnTableEditor& e) {
        EXPECT_FALSE(sounds_.WavePlaying());  // the main window's wave stopped first
        e.AddRrnFormCreate();
        e.AddRrnOk("00250");
        e.AfterAdd();
        e.WavePicked(6, wave);
        e.TestSound(6);
        return false;
    }});
    // Cancel leaves six entries instead of seven, sound 6 back at /a.wav, no sound playing and the
    // RRN file untouched.
    viewing_.RrnToGroupClick();
    EXPECT_EQ(tables_.RrnCount, 6);
    EXPECT_EQ(tables_.SoundTable[6].WaveFile, "/a.wav");
    EXPECT_FALSE(sounds_.WavePlaying());
    EXPECT_EQ(ReadBytes(dir_ + "Kestova.RRN"), kFive);
}

TEST_F(CommandTest, RrnCancelDropsTheChangesAlsoWhenTheFileCannotBeRead)
{
    WriteBytes(dir_ + "Kestova.RRN", kFive);
    tables_.ReadRrnLstFromFile(dir_);
    // A folder with the file's name makes reading Kestova.RRN fail after the tables have been
    // loaded.
    std::filesystem::remove(dir_ + "Kestova.RRN");
    std::filesystem::create_directory(dir_ + "Kestova.RRN");
    const std::string wave = dir_ + "b.wav";
    WriteBytes(wave, "RIFF");
    viewing_.SetDialogLinks({.RrnToGrp = [&](RrnTableEditor& e) {
        e.AddRrnFormCreate();
        e.AddRrnOk("00250");
        e.AfterAdd();
        e.WavePicked(6, wave);
        return false;
    }});
    // Cancel still drops the added RRN and the picked wave, even though the file cannot be read
    // again. Sound 6 is empty because no sound file was ever written.
    viewing_.RrnToGroupClick();
    EXPECT_EQ(tables_.RrnCount, 6);
    EXPECT_FALSE(RrnToType(tables_, 250).RrnFound);
    EXPECT_EQ(tables_.SoundTable[6].WaveFile, "");
}

// A sound file there but unreadable keeps the wave names the dialog found:
// emptied, every alarm would stay silent until the next start.
TEST_F(CommandTest, RrnCancelKeepsTheWavesWhenTheSoundFileCannotBeRead)
{
    WriteBytes(dir_ + "Kestova.RRN", kFive);
    WriteBytes(dir_ + "Kestova.Snd", "06 /a.wav\r\n");
    tables_.ReadRrnLstFromFile(dir_);
    ASSERT_EQ(tables_.SoundTable[6].WaveFile, "/a.wav");
    // A folder with the file's name makes the sound file unreadable at Cancel.
    std::filesystem::remove(dir_ + "Kestova.Snd");
    std::filesystem::create_directory(dir_ + "Kestova.Snd");
    const std::string wave = dir_ + "b.wav";
    WriteBytes(wave, "RIFF");
    viewing_.SetDialogLinks({.RrnToGrp = [&](RrnTableEditor& e) {
        e.WavePicked(7, wave);
        return false;
    }});
    viewing_.RrnToGroupClick();
    // Sound 6 keeps the wave the dialog found, while the wave picked for 7 is dropped.
    EXPECT_EQ(tables_.SoundTable[6].WaveFile, "/a.wav");
    EXPECT_EQ(tables_.SoundTable[7].WaveFile, "");
    EXPECT_EQ(tables_.RrnCount, 6);
}

TEST_F(CommandTest, RrnOkStoresAddedRrnsAndWaves)
{
    WriteBytes(dir_ + "Kestova.RRN", kFive);
    tables_.ReadRrnLstFromFile(dir_);
    const std::string wave = dir_ + "B.wav";
    WriteBytes(wave, "RIFF");
    viewing_.SetDialogLinks({.RrnToGrp = [&](RrnTableEditor& e) {
        e.AddRrnFormCreate();
        e.AddRrnOk("00250");
        e.AfterAdd();
        // After the add, row 4 is the new 00250, so group 09 is stored on it.
        e.SetCell(RrnTableEditor::ColGroup, 4, "09");
        e.WavePicked(6, wave);
        // The link returns OkClick's answer, so the validation decides whether the command stores
        // both files.
        return e.OkClick();
    }});
    viewing_.RrnToGroupClick();
    EXPECT_EQ(ReadBytes(dir_ + "Kestova.RRN"), " 00000 00 00 N\r\n 00100 01 05 Y\r\n 00200 02 00 N\r\n"
                                               " 00250 09 00 N\r\n 00300 02 07 N\r\n 00400 03 00 N\r\n"
                                               " 00500 04 00 N\r\n");
    EXPECT_NE(ReadBytes(dir_ + "Kestova.Snd").find("\r\n06 " + wave + "\r\n"), std::string::npos);
}

// --- Filters and retention ---

class FilterTest : public EditorTest {
protected:
    // All 40 groups are named, and filters 1 to 40 are given the name OLD so it can be seen when
    // OK copies the group names over them. Filter 45 selects only groups 3 and 10.
    void SetUp() override
    {
        EditorTest::SetUp();
        tables_.SetSystemDefaults();
        for (int g = 1; g <= 40; ++g) {
            tables_.GroupNames[g] = "GROUP " + std::to_string(g);
            tables_.FilterTable[g].Name = "OLD";
        }
        // A mask has 40 characters, and character i stands for group i+1. So indexes 2 and 9
        // select groups 3 and 10.
        tables_.FilterTable[45].Mask = std::string(40, '0');
        tables_.FilterTable[45].Mask[2] = '1';
        tables_.FilterTable[45].Mask[9] = '1';
    }
    ClassificationTables tables_;
};

TEST_F(FilterTest, MaskEditsReachTheTableAtOnce)
{
    FilterEditor editor(tables_);
    // The filter list has 20 entries, and index 4 is filter 45, which has an empty name. The
    // available list is indexed by group, so index 6 is group 7.
    EXPECT_EQ(editor.FilterEntries().size(), 20u);
    EXPECT_EQ(editor.FilterEntries()[4], "45 : ");
    EXPECT_EQ(editor.AvailableEntries()[6], "07 : GROUP 7");
    // Choosing a filter fills the selected list from its mask.
    editor.ChooseFilter(4);
    EXPECT_EQ(editor.SelectedEntries(), (std::vector<std::string>{"03 : GROUP 3", "10 : GROUP 10"}));
    // The second AddGroup(0) adds nothing, and the list stays in group order.
    editor.AddGroup(0);
    editor.AddGroup(0);
    EXPECT_EQ(editor.SelectedEntries(),
              (std::vector<std::string>{"01 : GROUP 1", "03 : GROUP 3", "10 : GROUP 10"}));
    // Each add or remove writes the mask straight into the table, with no OK needed. Removing
    // every entry clears filter 45, while filter 41 keeps its all-ones mask.
    for (const std::string& entry : editor.SelectedEntries())
        editor.RemoveGroup(entry);
    EXPECT_EQ(tables_.FilterTable[45].Mask, std::string(40, '0'));
    EXPECT_EQ(tables_.FilterTable[41].Mask, std::string(40, '1'));  // others untouched
}

TEST_F(FilterTest, NameModesCutToWhatTheFilterFileKeepsAndOkGivesFiltersTheGroupNames)
{
    const std::string longName(50, 'N');
    FilterEditor editor(tables_);
    editor.EditFilterNames();
    EXPECT_EQ(editor.GridRows(), 20);
    // Grid row 5 is filter 45. OK in a name mode stores the names, cut to 34 characters, and
    // returns to the filter mode instead of closing.
    editor.SetGridName(5, longName);
    EXPECT_FALSE(editor.OkClick());
    EXPECT_EQ(editor.CurrentMode(), FilterEditor::Mode::Filters);
    EXPECT_EQ(tables_.FilterTable[45].Name, std::string(34, 'N'));

    // In group name mode, OK cuts group names to 34 characters too, but it leaves filter 7 named
    // OLD for now.
    editor.EditGroupNames();
    EXPECT_EQ(editor.GridName(7), "GROUP 7");
    editor.SetGridName(7, "SWITCHING " + longName);
    EXPECT_FALSE(editor.OkClick());
    EXPECT_EQ(tables_.GroupNames[7].size(), 34u);
    EXPECT_EQ(tables_.FilterTable[7].Name, "OLD");
    // OK in the filter mode closes the dialog and gives filters 1 to 40 their group names.
    EXPECT_TRUE(editor.OkClick());
    EXPECT_EQ(tables_.FilterTable[7].Name, tables_.GroupNames[7]);
    EXPECT_EQ(tables_.FilterTable[8].Name, "GROUP 8");

    // The names read back from the filter file are the names given.
    ASSERT_TRUE(tables_.SaveSettings(dir_));
    ClassificationTables restarted;
    restarted.SetSystemDefaults();
    restarted.ReadSettings(dir_);
    EXPECT_EQ(restarted.FilterTable[45].Name, tables_.FilterTable[45].Name);
    EXPECT_EQ(restarted.FilterTable[7].Name, tables_.FilterTable[7].Name);
    EXPECT_EQ(restarted.GroupNames[7], tables_.GroupNames[7]);
}

// Cancel in a name mode drops that grid's changes and returns to the filter mode. Only Cancel in
// the filter mode returns true and ends the dialog.
TEST_F(FilterTest, CancelInNameModesReturnsWithoutStoring)
{
    FilterEditor editor(tables_);
    editor.EditFilterNames();
    editor.SetGridName(1, "CHANGED");
    EXPECT_FALSE(editor.CancelClick());
    EXPECT_EQ(editor.CurrentMode(), FilterEditor::Mode::Filters);
    EXPECT_EQ(tables_.FilterTable[41].Name, "");
    editor.EditGroupNames();
    editor.SetGridName(1, "CHANGED");
    EXPECT_FALSE(editor.CancelClick());
    EXPECT_EQ(tables_.GroupNames[1], "GROUP 1");
    EXPECT_TRUE(editor.CancelClick());
}

TEST_F(FilterTest, RetentionShowsTwoDigitsAndRefusesAbove99)
{
    // Months are shown with two digits, and so are group numbers.
    tables_.DeleteMonths[3] = 5;
    RetentionEditor editor(tables_);
    EXPECT_EQ(editor.Months(3), "05");
    EXPECT_EQ(editor.GroupNumber(3), "03");
    EXPECT_EQ(editor.GroupName(3), "GROUP 3");
    // Each round stores a valid 7 for group 2 and then an invalid value for group 12. OK fails
    // with one message, Store writes nothing and group 2 keeps 60.
    for (const std::string bad : {"100", "256", "-1"}) {
        DefaultMessageBoxes().Clear();
        editor.SetMonths(2, "7");
        editor.SetMonths(12, bad);
        EXPECT_FALSE(editor.OkClick()) << bad;
        EXPECT_EQ(Boxes(), std::vector<std::string>{"Months must be from 0 to 99 only\n\rMonths out of range for group 12"});
        // Store refuses while the last OK check has failed.
        EXPECT_FALSE(editor.Store(dir_));
        EXPECT_EQ(tables_.DeleteMonths[2], 60) << bad;
    }
    // 99 is the highest value accepted. Once it is in place, OK passes and every edited group is
    // stored.
    editor.SetMonths(12, "99");
    EXPECT_TRUE(editor.OkClick());
    EXPECT_TRUE(editor.Store(dir_));
    EXPECT_EQ(tables_.DeleteMonths[2], 7);
    // Each group is written as a REPORTGROUPDELETETIME line with its two-digit group number, its
    // two-digit months and its group name.
    EXPECT_NE(ReadBytes(dir_ + "Kestova.Fil").find("REPORTGROUPDELETETIME02=07,1,GROUP 2\r\n"), std::string::npos);
    EXPECT_NE(ReadBytes(dir_ + "Kestova.Fil").find("REPORTGROUPDELETETIME03=05,1,GROUP 3\r\n"), std::string::npos);
}

TEST_F(FilterTest, RetentionRefusesMonthsThatAreNoNumber)
{
    // Read as 0 months, such a cell would delete the group's reports older
    // than today at the next housekeeping.
    for (const std::string bad : {"", "  ", "ab", "65536"}) {
        DefaultMessageBoxes().Clear();
        RetentionEditor editor(tables_);
        editor.SetMonths(2, "7");
        editor.SetMonths(12, bad);
        EXPECT_FALSE(editor.OkClick()) << "'" << bad << "'";
        EXPECT_EQ(Boxes(), std::vector<std::string>{"Months must be from 0 to 99 only\n\rMonths out of range for group 12"});
        EXPECT_FALSE(editor.Store(dir_)) << "'" << bad << "'";
        EXPECT_EQ(tables_.DeleteMonths[12], 60) << "'" << bad << "'";
        EXPECT_EQ(tables_.DeleteMonths[2], 60) << "'" << bad << "'";
    }
    RetentionEditor editor(tables_);
    // A typed 0 is accepted. " 6 months" is read as 6, so leading blanks and trailing text pass as
    // long as a number comes first.
    editor.SetMonths(12, "0");  // typed on purpose
    editor.SetMonths(13, " 6 months");
    EXPECT_TRUE(editor.OkClick());
    EXPECT_TRUE(editor.Store(dir_));
    EXPECT_EQ(tables_.DeleteMonths[12], 0);
    EXPECT_EQ(tables_.DeleteMonths[13], 6);
}

TEST_F(FilterTest, RetentionThatCannotBeWrittenSaysSo)
{
    RetentionEditor editor(tables_);
    editor.SetMonths(4, "5");
    ASSERT_TRUE(editor.OkClick());
    // The folder does not exist, so the file cannot be written and the failure is reported in one
    // message.
    EXPECT_FALSE(editor.Store(dir_ + "gone/"));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"The retention times could not be written; Kestova.Fil is kept as it was"});
}

TEST_F(CommandTest, DeleteTimeCancelChangesNothing)
{
    // DeleteClick runs the retention dialog. With Cancel, the table keeps 12 and no filter file is
    // written. With OK, 5 is stored and written.
    tables_.DeleteMonths[4] = 12;
    viewing_.SetDialogLinks({.DeleteTime = [](RetentionEditor& e) {
        e.SetMonths(4, "33");
        return false;
    }});
    viewing_.DeleteClick();
    EXPECT_EQ(tables_.DeleteMonths[4], 12);
    EXPECT_EQ(ReadBytes(dir_ + "Kestova.Fil"), "");

    viewing_.SetDialogLinks({.DeleteTime = [](RetentionEditor& e) {
        e.SetMonths(4, "5");
        return e.OkClick();
    }});
    viewing_.DeleteClick();
    EXPECT_EQ(tables_.DeleteMonths[4], 5);
    EXPECT_NE(ReadBytes(dir_ + "Kestova.Fil").find("REPORTGROUPDELETETIME04=05,1,"), std::string::npos);
}

TEST_F(CommandTest, FilterDialogAnswersWhetherItWasLeftWithOk)
{
    // Without a link no window opens, and the command reports that it was not left with OK.
    EXPECT_FALSE(viewing_.FilterDialog());  // no window: nothing happens
    viewing_.SetDialogLinks({.Filter = [](FilterEditor& e) {
        e.AddGroup(39);
        return e.OkClick();
    }});
    // Filter 41 starts with no groups. AddGroup(39) selects group 40, the last character of the
    // mask.
    tables_.FilterTable[41].Mask = std::string(40, '0');
    EXPECT_TRUE(viewing_.FilterDialog());
    EXPECT_EQ(tables_.FilterTable[41].Mask, std::string(39, '0') + "1");
}

TEST_F(CommandTest, FilterCancelDropsTheChangesAlsoWithoutAFilterFile)
{
    tables_.GroupNames[3] = "GROUP 3";
    viewing_.SetDialogLinks({.Filter = [](FilterEditor& e) {
        // Group 1 has no name in this table, so its entry reads "01 : ". The mask edit reaches the
        // table at once.
        e.RemoveGroup("01 : ");
        e.EditGroupNames();
        e.SetGridName(3, "RENAMED");
        e.OkClick();
        // OK leaves the name mode and Cancel in the filter mode returns true, so the link gives
        // back false.
        return e.CancelClick() ? false : e.OkClick();
    }});
    EXPECT_FALSE(viewing_.FilterDialog());
    // With no filter file present, re-reading settings still brings back the mask and the group
    // name from before the dialog.
    tables_.ReadSettings(dir_);  // what the menu command does after Cancel
    EXPECT_EQ(tables_.FilterTable[41].Mask, std::string(40, '1'));
    EXPECT_EQ(tables_.GroupNames[3], "GROUP 3");
}

// --- Terminal colours ---

class ColorTest : public ::testing::Test {
protected:
    // Advars is global state. It is saved here and put back in TearDown, and each page gets its
    // own colour pair so the pages can be told apart.
    void SetUp() override
    {
        saved_ = Advars();
        AdvarsState& a = Advars();
        a.FontFgColor = 0, a.FontBgColor = 15, a.LowFgColor = 1, a.LowBgColor = 7;
        a.NonUrgentFgColor = 2, a.NonUrgentBgColor = 12, a.UrgentFgColor = 3, a.UrgentBgColor = 9;
    }
    void TearDown() override { Advars() = saved_; }

    // Checks the fixed sample report in the preview. Row 2 starts with the page's mark, and the
    // cells sampled in rows 0, 2 and 11 all carry the page's colour pair.
    static void ExpectSample(const TerminalEngine& t, const std::string& mark, ColorPair pair)
    {
        EXPECT_EQ(t.RowText(0).substr(0, 53), "    STR24             1994-10-13  12:39:49  MO       ");
        EXPECT_EQ(t.RowText(1).substr(0, 53), std::string(53, ' '));
        EXPECT_EQ(t.RowText(2).substr(0, 7), mark + "    ");
        EXPECT_EQ(t.RowText(2).substr(20, 4), "1107");
        EXPECT_EQ(t.RowText(5).substr(0, 53), "       ALARM TYPE = RJA                    ALARM STAT");
        EXPECT_EQ(t.RowText(11).substr(0, 53), "              UNSOLICITED REPORT   NO = 1107         ");
        for (int row : {0, 2, 11})
            for (int col : {0, 2, 52})
                EXPECT_EQ(t.Cell(row, col).Colors, pair) << row << "," << col;
    }

    AdvarsState saved_;
};

// Page 0 is the font, page 1 Low, page 2 Non-Urgent and page 3 Urgent. The pages are visited out
// of order to show that the preview follows the selected page.
TEST_F(ColorTest, PagesPreviewTheirPairsAndTheMarks)
{
    TerminalColorPicker picker;
    ExpectSample(picker.Preview(), "   ", {0, 15});
    EXPECT_EQ(picker.GridFg(), 0);
    EXPECT_EQ(picker.GridBg(), 15);
    const std::vector<std::pair<std::string, ColorPair>> pages = {
        {"   ", {0, 15}}, {"  *", {1, 7}}, {" **", {2, 12}}, {"***", {3, 9}}};
    for (int page : {3, 1, 2, 0}) {
        picker.SelectPage(page);
        ExpectSample(picker.Preview(), pages[page].first, pages[page].second);
        EXPECT_EQ(picker.GridFg(), pages[page].second.Fg);
    }
    EXPECT_STREQ(TerminalColorPicker::PageCaption(2), "Non-Urgent");
}

TEST_F(ColorTest, LeftClickForegroundRightClickBackgroundOkWritesCancelLeaves)
{
    {
        TerminalColorPicker picker;
        picker.SelectPage(3);
        // false means left click, which sets the foreground; true means right click, which sets
        // the background. The picker is then destroyed without Apply, which acts as Cancel.
        picker.GridClick(14, false);
        picker.GridClick(4, true);
        EXPECT_EQ(picker.PagePair(3), (ColorPair{14, 4}));
        ExpectSample(picker.Preview(), "***", {14, 4});
    }
    EXPECT_EQ(Advars().UrgentFgColor, 3);  // dropped: Cancel
    EXPECT_EQ(Advars().UrgentBgColor, 9);

    TerminalColorPicker picker;
    picker.GridClick(5, false);
    // A pair with equal foreground and background is accepted.
    picker.GridClick(5, true);  // equal pair accepted here
    picker.SelectPage(1);
    picker.GridClick(11, true);
    // Apply writes every page's pair. Page 1 gets only its new background, 11.
    picker.Apply();
    const AdvarsState& a = Advars();
    EXPECT_EQ(std::vector<int>({a.FontFgColor, a.FontBgColor, a.LowFgColor, a.LowBgColor, a.NonUrgentFgColor,
                                a.NonUrgentBgColor, a.UrgentFgColor, a.UrgentBgColor}),
              std::vector<int>({5, 5, 1, 11, 2, 12, 3, 9}));
}

TEST_F(CommandTest, ColorsOkAppliesSetsTheViewAndWritesPreferences)
{
    const AdvarsState saved = Advars();
    // The first link cancels, so the colours and the INI file stay as they were. The second link
    // accepts, so the font pair is applied, reaches the view model and is written as two INI
    // lines.
    viewing_.SetDialogLinks({.SelectColors = [](TerminalColorPicker& p) {
        p.GridClick(4, false);
        p.GridClick(14, true);
        return false;
    }});
    viewing_.Colors1Click();
    EXPECT_EQ(Advars().FontFgColor, saved.FontFgColor);
    EXPECT_EQ(Ini(), "");

    viewing_.SetDialogLinks({.SelectColors = [](TerminalColorPicker& p) {
        p.GridClick(4, false);
        p.GridClick(14, true);
        return true;
    }});
    viewing_.Colors1Click();
    EXPECT_EQ(Advars().FontFgColor, 4);
    EXPECT_EQ(Advars().FontBgColor, 14);
    ASSERT_NE(viewing_.ViewModel(), nullptr);
    EXPECT_EQ(viewing_.ViewModel()->Colors, (ColorPair{4, 14}));
    EXPECT_NE(Ini().find("FontFgColor=4\r\nFontBgColor=14\r\n"), std::string::npos) << Ini();
    // CommandTest does not restore Advars itself, so the test puts back the pair it changed.
    Advars() = saved;
}

} // namespace
} // namespace kestova
