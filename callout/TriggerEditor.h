#pragma once
// The "Trigger Strings" page of the call-out settings: the lines of
// "Kestova.Str" ("T" or "F", then up to four sub strings joined by "+", "|"
// and the SMS message) as the editor shows, edits and stores them.

#include <string>
#include <vector>

namespace kestova {

struct TriggerEntry {
    bool Active = false;  // ticked; "T" in the file
    std::string Text;     // the line without its flag; the list shows 300 characters

    bool operator==(const TriggerEntry&) const = default;
};

// The panel's fields.
struct TriggerFields {
    std::string Sub[4];
    std::string SmsText;

    bool operator==(const TriggerFields&) const = default;
};

TriggerEntry TriggerEntryFromLine(const std::string& line);
std::string TriggerFileLine(const TriggerEntry& entry);
// Sub string 1, "+" and each further non-empty sub string, "|" and the
// message; every field without surrounding blanks.
std::string TriggerText(const TriggerFields& fields);
// The fields of a trigger text: the message after the first "|" (at most
// 400 characters), the sub strings split at "+" with empty pieces skipped.
TriggerFields SplitTriggerText(const std::string& text);

class TriggerEditor {
public:
    void Load(const std::vector<std::string>& fileLines);
    std::vector<std::string> FileLines() const;

    const std::vector<TriggerEntry>& Entries() const { return entries_; }
    int Selected() const { return selected_; }
    void Select(int index);
    void SetActive(int index, bool active);

    // While the panel is shown the list, its buttons and the dialog's OK and
    // Cancel are disabled.
    bool PanelShown() const { return panelShown_; }
    // The panel's fields; "New" keeps what they last held.
    TriggerFields Fields;

    void NewBtnClick();
    // Nothing without a selected line.
    void EditBtnClick();
    void DeleteBtnClick();
    // False (the panel stays) when sub string 1 is empty, as such a trigger
    // would match every report, when a sub string holds a bar or a plus, or
    // when the trigger text is longer than its 300 characters.
    bool TriggerOkClick();
    void TriggerCancelClick() { panelShown_ = false; }
    // Changing the page hides the panel without storing.
    void PageChanged() { panelShown_ = false; }

private:
    std::vector<TriggerEntry> entries_;
    int selected_ = -1;
    bool panelShown_ = false;
    bool editMode_ = false;
};

} // namespace kestova
