/*
 * Edits the classification tables for two dialogs. FilterEditor lists filters 41..60 and groups
 * 1..40 as "NN : name" entries, and its add and remove clicks write '1' or '0' at a group's place
 * in the chosen filter's mask, straight into the tables. Its name grids are copies that reach the
 * tables only through OkClick, cut to one line of at most 34 characters. RetentionEditor keeps the
 * months as text cells, checks them in OkClick, and converts them into the tables only in Store,
 * which then saves the settings.
 */
#include "viewing/FilterEditor.h"

#include "core/TextRoutines.h"
#include "platform/MessageBox.h"

#include <algorithm>

namespace kestova {

namespace {

// What the filter file gives back of a filter or group name.
constexpr std::size_t kNameLength = 34;
// Filters hold one mask character per group: '1' passes the group and '0' blocks it. Mask pads a
// shorter mask to this length.
constexpr std::size_t kMaskLength = 40;

std::string TwoDigits(int value)
{
    return WordToText(static_cast<uint16_t>(value), 2, true);
}

// Builds "NN : name". RemoveGroup reads the group back from the first two characters, so the
// number must stay in front.
std::string Entry(int number, const std::string& name)
{
    return TwoDigits(number) + " : " + name;
}

std::string Cut(const std::string& name)
{
    // A pasted line break would forge further lines of the filter file.
    return std::string(FirstLine(name).substr(0, kNameLength));
}

// A months cell as TextToLong reads it, or -1 when it starts with no digit:
// read as 0 months, such a cell would delete the group's reports older than
// today at the next housekeeping.
int32_t MonthsOf(const std::string& cell)
{
    const std::string text = TrimStr(cell);
    return StartsWithNumber(text) && text[0] != '-' ? TextToLong(text) : -1;
}

} // namespace

FilterEditor::FilterEditor(ClassificationTables& tables) : tables_(tables) {}

std::vector<std::string> FilterEditor::FilterEntries() const
{
    std::vector<std::string> entries;
    for (int f = FirstFilter; f < FirstFilter + EditableFilters; ++f)
        entries.push_back(Entry(f, tables_.FilterTable[f].Name));
    return entries;
}

std::vector<std::string> FilterEditor::AvailableEntries() const
{
    std::vector<std::string> entries;
    for (int g = 1; g <= Groups; ++g)
        entries.push_back(Entry(g, tables_.GroupNames[g]));
    return entries;
}

std::vector<std::string> FilterEditor::SelectedEntries() const
{
    const std::string& mask = tables_.FilterTable[FirstFilter + chosen_].Mask;
    std::vector<std::string> entries;
    for (int g = 1; g <= Groups; ++g) {
        // Group g sits at mask index g - 1. This const method cannot pad the mask, so a short mask
        // is read only as far as it goes; a mask "101" lists groups 1 and 3.
        if (static_cast<std::size_t>(g) <= mask.size() && mask[g - 1] == '1')
            entries.push_back(Entry(g, tables_.GroupNames[g]));
    }
    return entries;
}

void FilterEditor::ChooseFilter(int position)
{
    // A position outside 0..19 is ignored and the previous choice stays.
    if (position >= 0 && position < EditableFilters)
        chosen_ = position;
}

std::string& FilterEditor::Mask(int filter)
{
    // Masks are 40 characters; a shorter one read from a damaged file grows
    // with blocked groups rather than being written past its end.
    std::string& mask = tables_.FilterTable[filter].Mask;
    if (mask.size() < kMaskLength)
        mask.resize(kMaskLength, '0');
    return mask;
}

void FilterEditor::AddGroup(int position)
{
    // List position 0 is group 1, which sets mask index 0. Setting '1' on a group that already
    // passes changes nothing, so no duplicate appears.
    const int g = position + 1;
    if (g < 1 || g > Groups)
        return;
    Mask(FirstFilter + chosen_)[g - 1] = '1';
}

void FilterEditor::RemoveGroup(const std::string& entry)
{
    // From "07 : Rain" the group is 7 and mask index 6 is cleared. A number outside 1..40 leaves
    // the mask alone.
    const int g = TextToWord(entry.substr(0, 2));
    if (g < 1 || g > Groups)
        return;
    Mask(FirstFilter + chosen_)[g - 1] = '0';
}

int FilterEditor::GridRows() const
{
    return mode_ == Mode::FilterNames ? EditableFilters : mode_ == Mode::GroupNames ? Groups : 0;
}

void FilterEditor::EditFilterNames()
{
    mode_ = Mode::FilterNames;
    grid_ = {};
    for (int r = 1; r <= EditableFilters; ++r)
        grid_[r] = tables_.FilterTable[FirstFilter + r - 1].Name;
}

void FilterEditor::EditGroupNames()
{
    mode_ = Mode::GroupNames;
    grid_ = {};
    for (int r = 1; r <= Groups; ++r)
        grid_[r] = tables_.GroupNames[r];
}

bool FilterEditor::OkClick()
{
    switch (mode_) {
    case Mode::FilterNames:
        for (int r = 1; r <= EditableFilters; ++r)
            tables_.FilterTable[FirstFilter + r - 1].Name = Cut(grid_[r]);
        break;
    case Mode::GroupNames:
        for (int r = 1; r <= Groups; ++r)
            tables_.GroupNames[r] = Cut(grid_[r]);
        break;
    case Mode::Filters:
        // Leaving with OK copies each group's name onto the filter of the same number, 1..40. The
        // mode stays Filters.
        for (int g = 1; g <= Groups; ++g)
            tables_.FilterTable[g].Name = Cut(tables_.GroupNames[g]);
        return true;
    }
    mode_ = Mode::Filters;
    return false;
}

bool FilterEditor::CancelClick()
{
    // In a name mode the grid is dropped unsaved; the next Edit refills it from the tables.
    if (mode_ == Mode::Filters)
        return true;
    mode_ = Mode::Filters;
    return false;
}

RetentionEditor::RetentionEditor(ClassificationTables& tables) : tables_(tables)
{
    for (int g = 1; g <= Groups; ++g)
        months_[g] = TwoDigits(tables_.DeleteMonths[g]);
}

std::string RetentionEditor::GroupNumber(int group) const
{
    return TwoDigits(group);
}

std::optional<std::string> RetentionEditor::FirstBadCell() const
{
    for (int g = 1; g <= Groups; ++g) {
        // Groups are checked from 1 to 40, and only the first bad cell is named; a cell of 150
        // fails the upper bound.
        const int32_t months = MonthsOf(months_[g]);
        if (months < 0 || months > 99)
            return "Months must be from 0 to 99 only\n\rMonths out of range for group " + TwoDigits(g);
    }
    return std::nullopt;
}

bool RetentionEditor::OkClick()
{
    if (const auto error = FirstBadCell()) {
        MessageBoxes().Show(MsgKind::Error, "Delete Time", *error, MsgButtons::Ok);
        return false;
    }
    return true;
}

bool RetentionEditor::Store(const std::string& dataDir)
{
    // This check runs again so that Store never writes a bad cell when it is called without
    // OkClick. With every cell valid, the cast to uint8_t keeps 0..99 intact.
    if (FirstBadCell())
        return false;
    for (int g = 1; g <= Groups; ++g)
        tables_.DeleteMonths[g] = static_cast<uint8_t>(MonthsOf(months_[g]));
    if (tables_.SaveSettings(dataDir))
        return true;
    // Housekeeping keeps to the new times until the next start, which reads the old ones.
    MessageBoxes().Show(MsgKind::Error, "Delete Time",
                        "The retention times could not be written; Kestova.Fil is kept as it was", MsgButtons::Ok);
    return false;
}

} // namespace kestova
