/*
 * Holds the state behind the trigger-list dialog and turns it into file lines. The constructor
 * loads the file into entries_ and sorts them. Clicking an entry copies its fields into fields_,
 * which EditNumber and EditText change. Change, Store New and Delete write fields_ back through
 * TriggerListLine, calling the listChanged callback first. Only OkBnt1Click writes the file, and
 * never while unreadPath_ is set.
 */
#include "analysis/MonitorTriggerEditor.h"

#include "analysis/MonitorTriggers.h"
#include "core/TextRoutines.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <cstring>

namespace kestova {

namespace {

constexpr const char* kTitle = "Monitor string list";

// Clamping first keeps a number within its field's two characters: 150 is written as 99, and -3 as
// 0.
std::string TwoDigits(int value)
{
    return WordToText(static_cast<uint16_t>(std::clamp(value, 0, TriggerNumberMax)), 2, true);
}

// Trimming comes before the cut, so surrounding blanks take none of the 255 characters; stored
// texts are upper case.
std::string FieldText(std::string_view text)
{
    return UpperStr(TrimStr(text)).substr(0, TriggerTextMax);
}

// Where each number field stands among a line's fields, from 0.
constexpr std::size_t kNumberField[TriggerNumberCount] = {0, 1, 3, 4, 6, 7, 8, 9, 10, 11};

} // namespace

// Bytes of 128 and above pass; control characters, DEL (127) and the bar do not.
bool TriggerTextCharAllowed(unsigned char c)
{
    return c >= 32 && c != 127 && c != '|';
}

// No closing bar is written, since MonitorFileLines adds "|+" or "|-". An empty Verify still
// leaves a blank between its bars, so its field keeps its place. The forms differ only before the
// command: Change gives "|ABC|" and Store New gives "| ABC|". The Store New sort key therefore
// starts with a blank, like a loaded entry's.
std::string TriggerListLine(const TriggerEditFields& f, TriggerEntryForm form)
{
    using N = TriggerNumber;
    std::string command = FieldText(f.Command);
    // An empty field would vanish on reading and move every later field up.
    if (command.empty())
        command = " ";
    std::string line = "| " + TwoDigits(f[N::BeginLine]) + " | " + TwoDigits(f[N::EndLine]);
    line += form == TriggerEntryForm::StoreNew ? " | " : " |";
    line += command + "| " + TwoDigits(f[N::VerifyBeginLine]) + " | " + TwoDigits(f[N::VerifyEndLine]) + " | " +
            FieldText(f.Verify) + "| ";
    line += TwoDigits(f[N::ExtractLineOffs1]) + " | " + TwoDigits(f[N::TextStart1]) + " | " +
            TwoDigits(f[N::TextLength1]) + "| ";
    line += TwoDigits(f[N::ExtractLineOffs2]) + " | " + TwoDigits(f[N::TextStart2]) + " | " +
            TwoDigits(f[N::TextLength2]);
    return line;
}

// Field 13, the on/off mark, is left out because the check box carries it. A short line's missing
// fields become blank fields between bars, so every field keeps its place.
std::string LoadedTriggerListLine(std::string_view fileLine)
{
    const auto fields = MonitorTriggerFields(fileLine);
    std::string entry = "|";
    for (std::size_t n = 0; n < 12; ++n)
        entry += (n == 0 ? " " : " | ") + TrimStr(fields[n]);
    return entry;
}

// The key keeps its blanks, so " ABC " sorts before "ABC" and before any key that begins with a
// letter or digit.
std::string TriggerSortKey(std::string_view entryText)
{
    return MonitorTriggerFields(entryText)[2];
}

std::vector<std::string> MonitorFileLines(const std::vector<MonitorTriggerEntry>& entries)
{
    std::vector<std::string> lines;
    for (const MonitorTriggerEntry& e : entries)
        lines.push_back(e.Text + (e.Checked ? "|+" : "|-"));
    return lines;
}

// A missing file gives an empty list. Blank lines are dropped and so vanish from the file on OK,
// and a line marked exactly "-" comes in unchecked.
MonitorTriggerEditor::MonitorTriggerEditor(std::string dataDir, std::function<void()> listChanged)
    : dataDir_(std::move(dataDir)), listChanged_(std::move(listChanged))
{
    const auto lines = ReadTriggerFileLines(dataDir_, &unreadPath_);
    for (const std::string& line : lines.value_or(std::vector<std::string>())) {
        if (!TrimStr(line).empty())
            entries_.push_back({LoadedTriggerListLine(line), ParseMonitorTriggerLine(line).Active});
    }
    SortCheckListBox();
    if (!unreadPath_.empty())
        UnreadFileError();
}

void MonitorTriggerEditor::UnreadFileError() const
{
    MessageBoxes().Show(MsgKind::Error, kTitle, unreadPath_ + " cannot be read: the list is not saved over it.",
                        MsgButtons::Ok);
}

void MonitorTriggerEditor::SortCheckListBox()
{
    std::stable_sort(entries_.begin(), entries_.end(), [](const MonitorTriggerEntry& a, const MonitorTriggerEntry& b) {
        // Byte order: strings compare their characters as unsigned.
        return TriggerSortKey(a.Text) < TriggerSortKey(b.Text);
    });
}

void MonitorTriggerEditor::ListChanged()
{
    if (listChanged_)
        listChanged_();
}

// edited_ is set only when the clamped value differs, so re-entering the same number leaves the
// line unedited.
void MonitorTriggerEditor::EditNumber(TriggerNumber field, int value)
{
    value = std::clamp(value, 0, TriggerNumberMax);
    if (fields_[field] != value) {
        fields_[field] = value;
        edited_ = true;
    }
}

// The text keeps the operator's case and blanks until FieldText stores it. Unlike EditNumber,
// every call sets edited_, even with the same text.
void MonitorTriggerEditor::EditText(TriggerText field, std::string_view text)
{
    std::string kept;
    for (const char c : text)
        if (TriggerTextCharAllowed(static_cast<unsigned char>(c)) && kept.size() < TriggerTextMax)
            kept += c;
    (field == TriggerText::Command ? fields_.Command : fields_.Verify) = kept;
    edited_ = true;
}

// Numbers go through EditNumber, so a file value above 99 shows as 99, and edited_ becomes true
// when any number differs from what the fields held. The texts are set directly. editChecked_
// saves the check state that Change writes back.
void MonitorTriggerEditor::CheckListBox1Click(int index)
{
    if (index < 0 || index >= static_cast<int>(entries_.size()))
        return;
    selected_ = index;
    const MonitorTriggerEntry& e = entries_[static_cast<std::size_t>(index)];
    const auto fields = MonitorTriggerFields(e.Text);
    for (int i = 0; i < TriggerNumberCount; ++i)
        EditNumber(static_cast<TriggerNumber>(i), MonitorTriggerNumber(fields[kNumberField[i]]));
    fields_.Command = TrimStr(fields[2]);
    fields_.Verify = TrimStr(fields[5]);
    EnableFields(true);
    editMode_ = 1;
    editChecked_ = e.Checked;
    deleteEnabled_ = true;
    changeEnabled_ = true;
}

void MonitorTriggerEditor::CheckListBox1ClickCheck(int index, bool checked)
{
    if (index < 0 || index >= static_cast<int>(entries_.size()))
        return;
    entries_[static_cast<std::size_t>(index)].Checked = checked;
    checksChanged_ = true;
}

void MonitorTriggerEditor::ChangeClick()
{
    if (selected_ < 0)
        return;
    ListChanged();
    // The entry gets back its check state from selection time and is not re-sorted, so it keeps
    // its place until the next load or Store New.
    entries_[static_cast<std::size_t>(selected_)] = {TriggerListLine(fields_, TriggerEntryForm::Change), editChecked_};
    selected_ = -1;
    changeEnabled_ = false;
    deleteEnabled_ = false;
    EnableFields(false);
    edited_ = false;
}

void MonitorTriggerEditor::NewClick()
{
    using N = TriggerNumber;
    if (editMode_ == 1) {
        EditNumber(N::BeginLine, 1);
        EditNumber(N::EndLine, 5);
        fields_.Command.clear();
        EditNumber(N::VerifyBeginLine, 0);
        EditNumber(N::VerifyEndLine, 0);
        fields_.Verify.clear();
        for (const N n : {N::ExtractLineOffs1, N::TextStart1, N::TextLength1, N::ExtractLineOffs2, N::TextStart2,
                          N::TextLength2})
            EditNumber(n, 0);
        editMode_ = 2;
        changeEnabled_ = false;
        selected_ = -1;
        EnableFields(true);
        deleteEnabled_ = false;
        return;
    }
    if (!TrimStr(fields_.Command).empty()) {
        ListChanged();
        fields_.Command = FieldText(fields_.Command);
        entries_.push_back({TriggerListLine(fields_, TriggerEntryForm::StoreNew), true});
        SortCheckListBox();
    }
    selected_ = -1;
    changeEnabled_ = true;
    deleteEnabled_ = false;
    editMode_ = 1;
    EnableFields(false);
    edited_ = false;
}

// Only the line numbers and the command are reset; the other fields keep the deleted entry's
// values.
void MonitorTriggerEditor::Delete1Click()
{
    if (selected_ < 0)
        return;
    ListChanged();
    entries_.erase(entries_.begin() + selected_);
    selected_ = -1;
    EditNumber(TriggerNumber::BeginLine, 1);
    EditNumber(TriggerNumber::EndLine, 5);
    fields_.Command.clear();
    EnableFields(false);
    changeEnabled_ = false;
    deleteEnabled_ = false;
}

bool MonitorTriggerEditor::OkBnt1Click()
{
    // The empty list shown for it would replace every trigger it holds.
    if (!unreadPath_.empty()) {
        UnreadFileError();
        return false;
    }
    if (edited_ && MessageBoxes().Show(MsgKind::Warning, kTitle, "Proceed without storing the last edited line?",
                                       MsgButtons::YesNo) != MsgResult::Yes)
        return false;
    const std::vector<std::string> lines = MonitorFileLines(entries_);
    // Saved, a line beyond the monitor's table would never be matched.
    if (const int beyond = MonitorTriggersBeyondTable(lines); beyond > 0) {
        // With 53 active lines, beyond is 2 and the box says "2 lines more are not used".
        const std::string more = std::to_string(beyond) + (beyond == 1 ? " line more is" : " lines more are");
        if (MessageBoxes().Show(MsgKind::Warning, kTitle,
                                "The monitor uses the first " + std::to_string(kMaxMonitorTriggers)
                                    + " lines that are on: " + more + " not used. Save the list?",
                                MsgButtons::YesNo)
            != MsgResult::Yes)
            return false;
    }
    std::string path;
    if (const int err = WriteTriggerFileLines(dataDir_, lines, path)) {
        MessageBoxes().Show(MsgKind::Error, kTitle, path + " could not be written: " + std::strerror(err),
                            MsgButtons::Ok);
        return false;
    }
    // Check clicks reach the callback only here, since CheckListBox1ClickCheck sets checksChanged_
    // without calling it.
    if (edited_ || checksChanged_)
        ListChanged();
    edited_ = false;
    checksChanged_ = false;
    return true;
}

} // namespace kestova
