// "Monitor string list" without its window: the entry forms, loading and
// sorting, the buttons' rules, the bounds and refused characters, and the
// file OK writes, byte for byte.

#include "analysis/MonitorTriggerEditor.h"

#include "analysis/MonitorTriggers.h"

#include "tests/analysis/MonitorFileFixture.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <algorithm>
#include <filesystem>

#include <unistd.h>

#include <string>
#include <vector>

namespace kestova {
namespace {

using test::ReadBytes;
using test::WriteBytes;
using N = TriggerNumber;

TriggerEditFields Fields(std::vector<int> numbers, std::string command, std::string verify)
{
    TriggerEditFields f;
    for (std::size_t i = 0; i < numbers.size(); ++i)
        f.Numbers[i] = numbers[i];
    f.Command = std::move(command);
    f.Verify = std::move(verify);
    return f;
}

TEST(MonitorTriggerEntry, FormsOfAnEntry)
{
    const TriggerEditFields f = Fields({1, 7, 0, 2, 1, 3, 12, 99, 0, 5}, " dis cmd ", "verif ");
    EXPECT_EQ(TriggerListLine(f, TriggerEntryForm::Change),
              "| 01 | 07 |DIS CMD| 00 | 02 | VERIF| 01 | 03 | 12| 99 | 00 | 05");
    EXPECT_EQ(TriggerListLine(f, TriggerEntryForm::StoreNew),
              "| 01 | 07 | DIS CMD| 00 | 02 | VERIF| 01 | 03 | 12| 99 | 00 | 05");
    // Both forms read back as the fields they were built from.
    for (const TriggerEntryForm form : {TriggerEntryForm::Change, TriggerEntryForm::StoreNew}) {
        const MonitorTriggerLine back = ParseMonitorTriggerLine(TriggerListLine(f, form) + "|-");
        EXPECT_EQ(back.Trigger, (T_MonitorList_rec{1, 7, "DIS CMD", "VERIF", 0, 2, 1, 3, 12, 99, 0, 5}));
        EXPECT_FALSE(back.Active);
    }

    // An empty command keeps its field, so the verify begin line does not
    // become the command "04" and the monitor ignores the line.
    const std::string empty = TriggerListLine(Fields({1, 5, 4}, "  ", ""), TriggerEntryForm::Change);
    EXPECT_EQ(empty, "| 01 | 05 | | 04 | 00 | | 00 | 00 | 00| 00 | 00 | 00");
    const MonitorTriggerLine back = ParseMonitorTriggerLine(empty + "|+");
    EXPECT_EQ(back.Trigger.Command, "");
    EXPECT_EQ(back.Trigger.VerifyBeginLine, 4);
    EXPECT_EQ(LoadTriggerTable({empty + "|+"}).MonitorCount, 0);

    const struct {
        const char* line;
        const char* entry;
    } loaded[] = {
        {"| 01 | 05 | ALARM | 00 | 03 | END  | 01 | 2 | 5| 00 | 00 | 00|+",
         "| 01 | 05 | ALARM | 00 | 03 | END | 01 | 2 | 5 | 00 | 00 | 00"},
        {"0|5|AB", "| 0 | 5 | AB |  |  |  |  |  |  |  |  | "},
        {"||3||| cmd  x |", "| 3 | cmd  x |  |  |  |  |  |  |  |  |  | "},
    };
    for (const auto& c : loaded) {
        EXPECT_EQ(LoadedTriggerListLine(c.line), c.entry) << c.line;
        EXPECT_EQ(ParseMonitorTriggerLine(std::string(c.entry) + "|+").Trigger, ParseMonitorTriggerLine(c.line).Trigger)
            << c.line;
    }

    EXPECT_EQ(TriggerSortKey("| 01 | 05 | ALARM | 00"), " ALARM ");
    EXPECT_EQ(TriggerSortKey("| 01 | 05 |ALARM| 00"), "ALARM");
}

TEST(MonitorTriggerEntry, RefusedCharacters)
{
    for (const unsigned char c : {'|', '\0', '\t', '\r', '\n', '\x1b', '\x7f'})
        EXPECT_FALSE(TriggerTextCharAllowed(c)) << int(c);
    for (const unsigned char c : {' ', 'A', '~', '\xe9', '\xff'})
        EXPECT_TRUE(TriggerTextCharAllowed(c)) << int(c);
}

class MonitorTriggerEditorTest : public test::MonitorFileTest {
protected:
    MonitorTriggerEditor Open()
    {
        return MonitorTriggerEditor(dir_, [this] { ++changes_; });
    }
    // The selection, the enabled fields and buttons, "New"'s caption and
    // the edit mark, in one line.
    static std::string State(const MonitorTriggerEditor& e)
    {
        std::string s = "sel " + std::to_string(e.Selected());
        s += e.FieldsEnabled() ? " fields" : "";
        s += e.ChangeEnabled() ? " change" : "";
        s += e.DeleteEnabled() ? " delete" : "";
        s += std::string(" [") + e.NewCaption() + "]";
        return s + (e.TriggerEdited() ? " edited" : "");
    }
    std::vector<std::string> Texts(const MonitorTriggerEditor& e) const
    {
        std::vector<std::string> texts;
        for (const MonitorTriggerEntry& entry : e.Entries())
            texts.push_back(entry.Text + (entry.Checked ? " [x]" : " [ ]"));
        return texts;
    }

    int changes_ = 0;
};

TEST_F(MonitorTriggerEditorTest, LoadsEveryNonBlankLineSortedAndWritesThemBack)
{
    // Short lines work in the monitor and the 51 lines are its limit, not the
    // editor's: all of them come back.
    std::string file;
    for (int n = 60; n >= 1; --n)
        file += "| 01 | 05 | C" + std::to_string(100 + n) + " | 00 | 00 | | 00 | 00 | 00| 00 | 00 | 00|+\r\n";
    // Field 13 is the 13th field: "-" in field 4 switches nothing off.
    file += "\r\n   \n0|5|AB|-\n|02|04| ZZ | | | | | | | | | |-\r\n";
    WriteBytes(dir_ + "Kestova.Mon", file);

    MonitorTriggerEditor editor = Open();
    ASSERT_EQ(editor.Entries().size(), 62u);
    // Field 3 with its blanks: " AB " and " C101 " sort before "ZZ"'s " ZZ ".
    EXPECT_EQ(editor.Entries()[0], (MonitorTriggerEntry{"| 0 | 5 | AB | - |  |  |  |  |  |  |  | ", true}));
    EXPECT_EQ(editor.Entries()[1].Text, "| 01 | 05 | C101 | 00 | 00 |  | 00 | 00 | 00 | 00 | 00 | 00");
    EXPECT_EQ(editor.Entries()[61], (MonitorTriggerEntry{"| 02 | 04 | ZZ |  |  |  |  |  |  |  |  | ", false}));
    EXPECT_EQ(State(editor), "sel -1 [New]");

    // 61 lines are on: the operator is told of the 10 the monitor leaves.
    DefaultMessageBoxes().QueueAnswer(MsgResult::Yes);
    ASSERT_TRUE(editor.OkBnt1Click());
    std::string expected = "| 0 | 5 | AB | - |  |  |  |  |  |  |  | |+\r\n";
    for (int n = 1; n <= 60; ++n)
        expected += "| 01 | 05 | C" + std::to_string(100 + n) + " | 00 | 00 |  | 00 | 00 | 00 | 00 | 00 | 00|+\r\n";
    expected += "| 02 | 04 | ZZ |  |  |  |  |  |  |  |  | |-\r\n";
    EXPECT_EQ(File(), expected);
    EXPECT_EQ(changes_, 0);
    ASSERT_EQ(BoxCount(), 1u);
    EXPECT_EQ(DefaultMessageBoxes().Boxes()[0].text,
              "The monitor uses the first 51 lines that are on: 10 lines more are not used. Save the list?");
}

TEST_F(MonitorTriggerEditorTest, MissingFileGivesAnEmptyListAndOkCreatesIt)
{
    MonitorTriggerEditor editor = Open();
    EXPECT_TRUE(editor.Entries().empty());
    editor.NewClick();
    editor.EditText(TriggerText::Command, "zdsap");
    editor.NewClick();
    ASSERT_TRUE(editor.OkBnt1Click());
    EXPECT_EQ(File(), "| 01 | 05 | ZDSAP| 00 | 00 | | 00 | 00 | 00| 00 | 00 | 00|+\r\n");
}

// A trigger file that is there but does not read is not a missing one: OK
// would write the list shown, empty, over every trigger it holds.
TEST_F(MonitorTriggerEditorTest, AFileThatCannotBeReadIsNotWrittenOver)
{
    const std::string path = dir_ + "Kestova.Mon";
    ASSERT_EQ(::symlink("/proc/self/mem", path.c_str()), 0);
    MonitorTriggerEditor editor = Open();
    EXPECT_TRUE(editor.Entries().empty());
    ASSERT_EQ(BoxCount(), 1u);
    EXPECT_EQ(DefaultMessageBoxes().Boxes()[0].kind, MsgKind::Error);
    EXPECT_NE(DefaultMessageBoxes().Boxes()[0].text.find(path + " cannot be read"), std::string::npos);

    editor.NewClick();
    editor.EditText(TriggerText::Command, "zdsap");
    editor.NewClick();
    EXPECT_FALSE(editor.OkBnt1Click());
    ASSERT_EQ(BoxCount(), 2u);
    EXPECT_EQ(DefaultMessageBoxes().Boxes()[1].kind, MsgKind::Error);
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), std::filesystem::file_type::symlink);
}

TEST_F(MonitorTriggerEditorTest, SelectChangeAndCheckState)
{
    WriteBytes(dir_ + "Kestova.Mon", "| 02 | 06 | BB | 01 | 03 | VER | 01 | 4 | 7| 00 | 00 | 00|-\r\n"
                                     "| 01 | 05 | AA | 00 | 00 | | 00 | 00 | 00| 00 | 00 | 00|+\r\n");
    MonitorTriggerEditor editor = Open();
    EXPECT_EQ(State(editor), "sel -1 [New]");

    editor.CheckListBox1Click(1);
    EXPECT_EQ(editor.Fields(), Fields({2, 6, 1, 3, 1, 4, 7, 0, 0, 0}, "BB", "VER"));
    // The dialog filled the number fields with other values: that counts.
    EXPECT_EQ(State(editor), "sel 1 fields change delete [New] edited");

    // The check box clicked after selecting is put back by "Change".
    editor.CheckListBox1ClickCheck(1, true);
    EXPECT_TRUE(editor.TriggerChecksChanged());
    editor.EditNumber(N::EndLine, 8);
    editor.EditText(TriggerText::Command, "bbx");
    editor.ChangeClick();
    EXPECT_EQ(changes_, 1);
    // Replaced in place, not sorted again.
    EXPECT_EQ(Texts(editor), (std::vector<std::string>{
                                 "| 01 | 05 | AA | 00 | 00 |  | 00 | 00 | 00 | 00 | 00 | 00 [x]",
                                 "| 02 | 08 |BBX| 01 | 03 | VER| 01 | 04 | 07| 00 | 00 | 00 [ ]",
                             }));
    EXPECT_EQ(State(editor), "sel -1 [New]");

    // Switched on by its check box, written with "+".
    editor.CheckListBox1ClickCheck(1, true);
    ASSERT_TRUE(editor.OkBnt1Click());
    EXPECT_EQ(BoxCount(), 0u);
    EXPECT_EQ(changes_, 2);
    EXPECT_EQ(File(), "| 01 | 05 | AA | 00 | 00 |  | 00 | 00 | 00 | 00 | 00 | 00|+\r\n"
                      "| 02 | 08 |BBX| 01 | 03 | VER| 01 | 04 | 07| 00 | 00 | 00|+\r\n");
}

TEST_F(MonitorTriggerEditorTest, NewStoreNewAndDelete)
{
    WriteBytes(dir_ + "Kestova.Mon", "| 01 | 05 | MM | 00 | 00 | | 00 | 00 | 00| 00 | 00 | 00|-\r\n");
    MonitorTriggerEditor editor = Open();

    editor.NewClick();
    EXPECT_EQ(editor.TriggerEditMode(), 2);
    EXPECT_EQ(State(editor), "sel -1 fields [Store New] edited");
    EXPECT_EQ(editor.Fields(), Fields({1, 5}, "", ""));

    // A blank command adds nothing and ends the new line.
    editor.EditText(TriggerText::Command, "   ");
    editor.NewClick();
    EXPECT_EQ(editor.Entries().size(), 1u);
    EXPECT_EQ(editor.TriggerEditMode(), 1);
    EXPECT_EQ(State(editor), "sel -1 change [New]");
    EXPECT_EQ(changes_, 0);

    // Selecting drops a new line being entered.
    editor.NewClick();
    editor.CheckListBox1Click(0);
    EXPECT_EQ(editor.TriggerEditMode(), 1);

    editor.NewClick();
    editor.EditText(TriggerText::Command, " aa x ");
    editor.EditText(TriggerText::Verify, "ok");
    editor.EditNumber(N::TextLength2, 7);
    editor.NewClick();
    EXPECT_EQ(changes_, 1);
    EXPECT_EQ(editor.Fields().Command, "AA X");
    // Sorted in, " AA X" before " MM ", and on.
    EXPECT_EQ(Texts(editor), (std::vector<std::string>{
                                 "| 01 | 05 | AA X| 00 | 00 | OK| 00 | 00 | 00| 00 | 00 | 07 [x]",
                                 "| 01 | 05 | MM | 00 | 00 |  | 00 | 00 | 00 | 00 | 00 | 00 [ ]",
                             }));
    EXPECT_EQ(State(editor), "sel -1 change [New]");

    editor.ChangeClick();  // nothing is selected
    EXPECT_EQ(changes_, 1);

    editor.CheckListBox1Click(1);
    editor.EditNumber(N::BeginLine, 9);
    editor.Delete1Click();
    EXPECT_EQ(changes_, 2);
    ASSERT_EQ(editor.Entries().size(), 1u);
    EXPECT_EQ(State(editor), "sel -1 [New] edited");
    EXPECT_EQ(editor.Fields(), Fields({1, 5, 0, 0, 0, 0, 0, 0, 0, 0}, "", ""));
    editor.Delete1Click();
    EXPECT_EQ(editor.Entries().size(), 1u);
}

TEST_F(MonitorTriggerEditorTest, BoundsAndRefusedCharacters)
{
    MonitorTriggerEditor editor = Open();
    editor.NewClick();
    const struct {
        int typed;
        int kept;
    } numbers[] = {{7, 7}, {99, 99}, {100, 99}, {123, 99}, {-1, 0}, {0, 0}};
    for (const auto& c : numbers) {
        editor.EditNumber(N::TextStart1, c.typed);
        EXPECT_EQ(editor.Fields()[N::TextStart1], c.kept) << c.typed;
    }
    editor.EditText(TriggerText::Command, "A|B\tC\x1b" "D");
    EXPECT_EQ(editor.Fields().Command, "ABCD");
    editor.EditText(TriggerText::Verify, std::string(300, 'v'));
    EXPECT_EQ(editor.Fields().Verify.size(), TriggerTextMax);

    // A hand-edited number beyond two digits shows as the largest one.
    WriteBytes(dir_ + "Kestova.Mon", "| 01 | 300 | BIG |+\r\n");
    MonitorTriggerEditor big = Open();
    big.CheckListBox1Click(0);
    EXPECT_EQ(big.Fields()[N::EndLine], 99);
}

TEST_F(MonitorTriggerEditorTest, OkAsksAboutAnUnstoredEdit)
{
    const std::string before = "| 03 | 04 | XX | 00 | 00 | | 00 | 00 | 00| 00 | 00 | 00|+\r\n";
    WriteBytes(dir_ + "Kestova.Mon", before);
    MonitorTriggerEditor editor = Open();
    editor.CheckListBox1Click(0);
    editor.CheckListBox1ClickCheck(0, false);

    DefaultMessageBoxes().QueueAnswer(MsgResult::No);
    EXPECT_FALSE(editor.OkBnt1Click());
    ASSERT_EQ(BoxCount(), 1u);
    const auto box = DefaultMessageBoxes().Boxes()[0];
    EXPECT_EQ(box.kind, MsgKind::Warning);
    EXPECT_EQ(box.text, "Proceed without storing the last edited line?");
    EXPECT_EQ(box.buttons, MsgButtons::YesNo);
    EXPECT_EQ(File(), before);
    EXPECT_TRUE(editor.TriggerEdited());

    DefaultMessageBoxes().QueueAnswer(MsgResult::Yes);
    EXPECT_TRUE(editor.OkBnt1Click());
    EXPECT_EQ(File(), "| 03 | 04 | XX | 00 | 00 |  | 00 | 00 | 00 | 00 | 00 | 00|-\r\n");
    EXPECT_EQ(changes_, 1);
    EXPECT_FALSE(editor.TriggerEdited());
    EXPECT_FALSE(editor.TriggerChecksChanged());

    // Selecting an entry whose numbers the fields already show changes nothing.
    MonitorTriggerEditor same = Open();
    same.CheckListBox1Click(0);
    same.Delete1Click();
    EXPECT_TRUE(same.TriggerEdited());  // the fields got 1 and 5
}

// The monitor holds 51 switched-on triggers; a line added beyond them would
// be saved and never matched. OK tells the operator and lets the list be
// mended first.
TEST_F(MonitorTriggerEditorTest, OkTellsWhenMoreLinesAreOnThanTheMonitorUses)
{
    std::string file;
    for (int n = 1; n <= 51; ++n)
        file += "| 01 | 05 | C" + std::to_string(100 + n) + " | 00 | 00 |  | 00 | 00 | 00 | 00 | 00 | 00|+\r\n";
    // Switched off, or without a command: no trigger of the monitor's.
    file += "| 01 | 05 | OFF | 00 | 00 |  | 00 | 00 | 00 | 00 | 00 | 00|-\r\n";
    file += "| 01 | 05 |  | 00 | 00 |  | 00 | 00 | 00 | 00 | 00 | 00|+\r\n";
    WriteBytes(dir_ + "Kestova.Mon", file);
    {
        MonitorTriggerEditor full = Open();
        EXPECT_TRUE(full.OkBnt1Click());
        EXPECT_EQ(BoxCount(), 0u);
    }

    MonitorTriggerEditor editor = Open();
    editor.NewClick();
    editor.EditText(TriggerText::Command, "ZZ");
    editor.NewClick();
    const std::string before = File();
    DefaultMessageBoxes().QueueAnswer(MsgResult::No);
    EXPECT_FALSE(editor.OkBnt1Click());
    ASSERT_EQ(BoxCount(), 1u);
    const auto box = DefaultMessageBoxes().Boxes()[0];
    EXPECT_EQ(box.kind, MsgKind::Warning);
    EXPECT_EQ(box.text, "The monitor uses the first 51 lines that are on: 1 line more is not used. Save the list?");
    EXPECT_EQ(box.buttons, MsgButtons::YesNo);
    EXPECT_EQ(File(), before);

    // Switching one off brings the list within the monitor's.
    const auto& entries = editor.Entries();
    const auto c101 = std::find_if(entries.begin(), entries.end(),
                                   [](const MonitorTriggerEntry& e) { return e.Text.find("C101") != std::string::npos; });
    editor.CheckListBox1ClickCheck(static_cast<int>(c101 - entries.begin()), false);
    EXPECT_TRUE(editor.OkBnt1Click());
    EXPECT_EQ(BoxCount(), 1u);
    EXPECT_EQ(LoadTriggerTable(*ReadTriggerFileLines(dir_)).MonitorList[51].Command, "ZZ");
}

TEST_F(MonitorTriggerEditorTest, WritesThroughATemporaryFileAndKeepsTheOldOneOnFailure)
{
    const std::string before = "|01|05|OLD\r\n";
    WriteBytes(dir_ + "kestova.mon", before);
    ASSERT_EQ(::link((dir_ + "kestova.mon").c_str(), (dir_ + "old-link").c_str()), 0);
    MonitorTriggerEditor editor = Open();
    editor.CheckListBox1ClickCheck(0, false);
    ASSERT_TRUE(editor.OkBnt1Click());
    // The existing spelling is kept, and the old file was replaced, not
    // rewritten in place.
    EXPECT_EQ(ReadBytes(dir_ + "kestova.mon"), "| 01 | 05 | OLD |  |  |  |  |  |  |  |  | |-\r\n");
    EXPECT_EQ(ReadBytes(dir_ + "old-link"), before);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir_ + "Kestova.Mon")));

    // A folder that cannot take the file: an error, the dialog stays open.
    const std::string gone = dir_ + "gone/";
    MonitorTriggerEditor lost(gone, [this] { ++changes_; });
    EXPECT_FALSE(lost.OkBnt1Click());
    ASSERT_EQ(BoxCount(), 1u);
    EXPECT_EQ(DefaultMessageBoxes().Boxes()[0].kind, MsgKind::Error);
    EXPECT_NE(DefaultMessageBoxes().Boxes()[0].text.find("Kestova.Mon could not be written"), std::string::npos);
}

} // namespace
} // namespace kestova
