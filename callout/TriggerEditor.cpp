#include "callout/TriggerEditor.h"

#include "core/TextRoutines.h"
#include "platform/MessageBox.h"

#include <algorithm>

namespace kestova {

namespace {

constexpr std::size_t kTextMax = 300;
constexpr std::size_t kMessageMax = 400;

} // namespace

TriggerEntry TriggerEntryFromLine(const std::string& line)
{
    // Kept whole: the list shows 300 characters, but a longer line written
    // by hand must not be cut when the list is saved.
    return {!line.empty() && line[0] == 'T', line.size() > 1 ? line.substr(1) : std::string()};
}

std::string TriggerFileLine(const TriggerEntry& entry)
{
    return (entry.Active ? "T" : "F") + entry.Text;
}

std::string TriggerText(const TriggerFields& fields)
{
    std::string text = TrimStr(fields.Sub[0]);
    for (int i = 1; i < 4; ++i)
        if (const std::string sub = TrimStr(fields.Sub[i]); !sub.empty())
            text += "+" + sub;
    return text + "|" + TrimStr(fields.SmsText);
}

TriggerFields SplitTriggerText(const std::string& text)
{
    TriggerFields f;
    std::string subs = text;
    if (const std::size_t bar = text.find('|'); bar != std::string::npos) {
        f.SmsText = text.substr(bar + 1, kMessageMax);
        subs = text.substr(0, bar);
    }
    int n = 0;
    std::size_t from = 0;
    while (n < 4 && from <= subs.size()) {
        const std::size_t plus = std::min(subs.find('+', from), subs.size());
        if (plus > from)
            f.Sub[n++] = subs.substr(from, plus - from);
        from = plus + 1;
    }
    return f;
}

void TriggerEditor::Load(const std::vector<std::string>& fileLines)
{
    entries_.clear();
    for (const std::string& line : fileLines)
        if (!line.empty())
            entries_.push_back(TriggerEntryFromLine(line));
    selected_ = -1;
    panelShown_ = false;
}

std::vector<std::string> TriggerEditor::FileLines() const
{
    std::vector<std::string> lines;
    for (const TriggerEntry& e : entries_)
        lines.push_back(TriggerFileLine(e));
    return lines;
}

void TriggerEditor::Select(int index)
{
    selected_ = index >= 0 && index < static_cast<int>(entries_.size()) ? index : -1;
}

void TriggerEditor::SetActive(int index, bool active)
{
    if (index >= 0 && index < static_cast<int>(entries_.size()))
        entries_[static_cast<std::size_t>(index)].Active = active;
}

void TriggerEditor::NewBtnClick()
{
    panelShown_ = true;
    editMode_ = false;
}

void TriggerEditor::EditBtnClick()
{
    if (selected_ < 0)
        return;
    Fields = SplitTriggerText(entries_[static_cast<std::size_t>(selected_)].Text);
    panelShown_ = true;
    editMode_ = true;
}

void TriggerEditor::DeleteBtnClick()
{
    if (selected_ < 0)
        return;
    entries_.erase(entries_.begin() + selected_);
    selected_ = -1;
}

bool TriggerEditor::TriggerOkClick()
{
    if (TrimStr(Fields.Sub[0]).empty()) {
        MessageBoxes().Show(MsgKind::Error, "Call Out",
                            "Sub String 1 must not be empty: a trigger without it would match every report",
                            MsgButtons::Ok);
        return false;
    }
    for (const std::string* field : {&Fields.Sub[0], &Fields.Sub[1], &Fields.Sub[2], &Fields.Sub[3], &Fields.SmsText})
        if (TrimStr(*field).find_first_of("\r\n") != std::string::npos) {
            // The file holds one trigger a line: the rest would be read
            // back as a trigger of its own.
            MessageBoxes().Show(MsgKind::Error, "Call Out", "A trigger cannot hold a line break", MsgButtons::Ok);
            return false;
        }
    for (const std::string& sub : Fields.Sub) {
        if (sub.find('|') != std::string::npos) {
            // The file ends the sub strings at the first bar: the rest would
            // become the message and the trigger would match far more.
            MessageBoxes().Show(MsgKind::Error, "Call Out", "A sub string cannot hold \"|\"", MsgButtons::Ok);
            return false;
        }
        if (sub.find('+') != std::string::npos) {
            // The file joins the sub strings with plus signs: this one would
            // be read back as two, each found on its own.
            MessageBoxes().Show(MsgKind::Error, "Call Out", "A sub string cannot hold \"+\"", MsgButtons::Ok);
            return false;
        }
    }
    const std::string text = TriggerText(Fields);
    if (text.size() > kTextMax) {
        // Cut, it would lose its message or end a sub string early.
        MessageBoxes().Show(MsgKind::Error, "Call Out",
                            "The trigger is longer than " + std::to_string(kTextMax) + " characters", MsgButtons::Ok);
        return false;
    }
    int ticked = -1;
    if (editMode_ && selected_ >= 0) {
        entries_[static_cast<std::size_t>(selected_)].Text = text;
        ticked = selected_;
    } else {
        entries_.push_back({false, text});
        ticked = static_cast<int>(entries_.size()) - 1;
    }
    panelShown_ = false;
    if (selected_ < 0 && !entries_.empty())
        selected_ = 0;
    entries_[static_cast<std::size_t>(ticked)].Active = true;
    return true;
}

} // namespace kestova
