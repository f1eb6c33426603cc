#pragma once
// What "Filter Setup" and "Delete Time" edit. The filter editor names the
// report groups and the filters 41 to 60 and sets which groups each of those
// filters passes; its mask changes reach the tables at once (the menu
// command saves or rereads the filter file). The retention editor holds the
// months per group until its OK.

#include "core/Tables.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace kestova {

class FilterEditor {
public:
    enum class Mode { Filters = 1, FilterNames = 2, GroupNames = 3 };
    static constexpr int FirstFilter = 41;
    static constexpr int EditableFilters = 20;  // 41..60
    static constexpr int Groups = 40;

    explicit FilterEditor(ClassificationTables& tables);

    Mode CurrentMode() const { return mode_; }

    // "41 : name" for filters 41..60; "01 : name" for groups 1..40.
    std::vector<std::string> FilterEntries() const;
    std::vector<std::string> AvailableEntries() const;
    // The groups the chosen filter passes, in order.
    std::vector<std::string> SelectedEntries() const;

    // Position 0..19 in the filter list.
    int ChosenFilter() const { return chosen_; }
    void ChooseFilter(int position);
    // A click on the available list at position (group position + 1); a
    // group already passed is not added again.
    void AddGroup(int position);
    // A click on a selected entry: its first two characters name the group.
    void RemoveGroup(const std::string& entry);

    // "Edit" buttons: the grids filled with the current names.
    void EditFilterNames();
    void EditGroupNames();
    // Grid rows 1..20 (filters 41..60) or 1..40 (groups); row 0 unused.
    const std::string& GridName(int row) const { return grid_.at(row); }
    void SetGridName(int row, std::string name) { grid_.at(row) = std::move(name); }
    int GridRows() const;

    // OK: in the name modes stores the grid and returns to the filter view
    // (false: the dialog stays); in the filter view filters 1..40 take the
    // group names and true closes the dialog with OK.
    bool OkClick();
    // Cancel: the name modes return to the filter view without storing
    // (false); the filter view closes with Cancel (true).
    bool CancelClick();

private:
    std::string& Mask(int filter);

    ClassificationTables& tables_;
    Mode mode_ = Mode::Filters;
    int chosen_ = 0;
    std::array<std::string, Groups + 1> grid_{};
};

class RetentionEditor {
public:
    static constexpr int Groups = 40;

    explicit RetentionEditor(ClassificationTables& tables);

    // Rows 1..40: group as two digits, group name, months as two digits.
    const std::string& Months(int group) const { return months_.at(group); }
    void SetMonths(int group, std::string text) { months_.at(group) = std::move(text); }
    std::string GroupNumber(int group) const;
    const std::string& GroupName(int group) const { return tables_.GroupNames.at(group); }

    // OK: every cell must be a number 0..99; otherwise an error box names the
    // group and false keeps the dialog open.
    bool OkClick();
    // After OK: the months into the tables and the exchange and filter files
    // written. False, after an error box, when a write failed.
    bool Store(const std::string& dataDir);

private:
    std::optional<std::string> FirstBadCell() const;

    ClassificationTables& tables_;
    std::array<std::string, Groups + 1> months_{};
};

} // namespace kestova
