#pragma once
// What "Monitor string list" edits: the lines of "Kestova.Mon" as check-list
// entries (the text without its on/off field, the check box being that
// field), the twelve edit fields of one line, and the buttons' rules. The
// dialog shows this state and hands every click and edit to it; only OK
// writes the file.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestova {

struct MonitorTriggerEntry {
    std::string Text;     // the file line without "|+" / "|-"
    bool Checked = true;  // the line is on

    bool operator==(const MonitorTriggerEntry&) const = default;
};

// The ten number fields, in the order they stand in a line.
enum class TriggerNumber {
    BeginLine,
    EndLine,
    VerifyBeginLine,
    VerifyEndLine,
    ExtractLineOffs1,
    TextStart1,
    TextLength1,
    ExtractLineOffs2,
    TextStart2,
    TextLength2,
};
inline constexpr int TriggerNumberCount = 10;
enum class TriggerText { Command, Verify };

struct TriggerEditFields {
    std::array<int, TriggerNumberCount> Numbers{};
    std::string Command;
    std::string Verify;

    int& operator[](TriggerNumber n) { return Numbers[static_cast<std::size_t>(n)]; }
    int operator[](TriggerNumber n) const { return Numbers[static_cast<std::size_t>(n)]; }
    bool operator==(const TriggerEditFields&) const = default;
};

// A number field holds two digits in the file.
inline constexpr int TriggerNumberMax = 99;
inline constexpr std::size_t TriggerTextMax = 255;

// "|" would split the field when the line is read back, and control
// characters have no place in a one-line text.
bool TriggerTextCharAllowed(unsigned char c);

// How "Change" and "Store New" write an entry: the command stands between
// bars without blanks after "Change" and with a leading one after "Store New".
enum class TriggerEntryForm { Change, StoreNew };
std::string TriggerListLine(const TriggerEditFields& fields, TriggerEntryForm form);
// The entry of a line read from the file: "| " and its fields 1 to 12, each
// without surrounding blanks, joined by " | ".
std::string LoadedTriggerListLine(std::string_view fileLine);
// Field 3 of an entry with the blanks around it: the entry order.
std::string TriggerSortKey(std::string_view entryText);
// The lines written by OK: each entry, "|" and "+" or "-".
std::vector<std::string> MonitorFileLines(const std::vector<MonitorTriggerEntry>& entries);

class MonitorTriggerEditor {
public:
    // Loads every non-blank line of "Kestova.Mon" in dataDir (none when the
    // file is missing) and sorts them. A file that is there but cannot be
    // read is said so and never written over. listChanged is called whenever the
    // trigger list counts as changed (the monitor's MonitorListChanged).
    MonitorTriggerEditor(std::string dataDir, std::function<void()> listChanged);

    const std::vector<MonitorTriggerEntry>& Entries() const { return entries_; }
    // The selected entry; -1 for none.
    int Selected() const { return selected_; }
    const TriggerEditFields& Fields() const { return fields_; }

    bool FieldsEnabled() const { return fieldsEnabled_; }
    bool ChangeEnabled() const { return changeEnabled_; }
    bool DeleteEnabled() const { return deleteEnabled_; }
    // 1 normal, 2 while a new line is being entered.
    int TriggerEditMode() const { return editMode_; }
    const char* NewCaption() const { return editMode_ == 2 ? "Store New" : "New"; }
    bool TriggerEdited() const { return edited_; }
    bool TriggerChecksChanged() const { return checksChanged_; }

    // An entry is selected: its fields go into the edit fields.
    void CheckListBox1Click(int index);
    // An entry's check box was clicked.
    void CheckListBox1ClickCheck(int index, bool checked);
    // The operator changed a field; numbers are brought into 0..99 and
    // refused characters dropped from texts.
    void EditNumber(TriggerNumber field, int value);
    void EditText(TriggerText field, std::string_view text);

    void ChangeClick();
    void NewClick();
    void Delete1Click();
    // False keeps the dialog open: the operator went back to the unstored
    // edit, or the file could not be written (an error box says so).
    bool OkBnt1Click();

private:
    void EnableFields(bool enabled) { fieldsEnabled_ = enabled; }
    void SortCheckListBox();
    void ListChanged();
    void UnreadFileError() const;

    std::string dataDir_;
    std::function<void()> listChanged_;
    std::string unreadPath_;
    std::vector<MonitorTriggerEntry> entries_;
    TriggerEditFields fields_;
    int selected_ = -1;
    int editMode_ = 1;
    bool editChecked_ = false;
    bool edited_ = false;
    bool checksChanged_ = false;
    bool fieldsEnabled_ = false;
    bool changeEnabled_ = false;
    bool deleteEnabled_ = false;
};

} // namespace kestova
