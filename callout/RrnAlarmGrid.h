#pragma once
// The "Rrn To Alarm" page of the call-out settings: the call-out flag of
// every RRN table entry in a grid of " RRN", "Group" and "Alarm", written
// back into the table and "Kestova.RRN" when the dialog goes.

#include <array>
#include <string>
#include <vector>

namespace kestova {

class ClassificationTables;

class RrnAlarmGrid {
public:
    using Row = std::array<std::string, 3>;

    // Row 0 holds the titles; row r the table entry r (1 is the zero entry,
    // whose flag no edit sets).
    void Fill(const ClassificationTables& tables);
    const std::vector<Row>& Rows() const { return rows_; }
    int RowCount() const { return static_cast<int>(rows_.size()); }

    // Double click: the entry's flag flips in the table at once.
    void DoubleClick(ClassificationTables& tables, int row);
    // The grid only: the row's alarm cell into every row of the same group.
    void AlarmGroup(const ClassificationTables& tables, int row);
    void ActivateAll();
    void DeactivateAll();

    // The dialog went: a cancelled dialog reads the table files again and
    // writes nothing; otherwise every row whose RRN still matches its entry
    // sets the entry's flag and, when a flag changed since the grid was
    // filled, "Kestova.RRN" is rewritten. False when a
    // row no longer matched or the file could not be written (each told in
    // an error box; the old file stays whole).
    bool WriteBack(ClassificationTables& tables, const std::string& dataDir, bool cancelled) const;

private:
    std::vector<Row> rows_;
    // The alarm cells as filled, so a write-back that changes no flag
    // leaves the file alone.
    std::vector<std::string> filled_;
};

} // namespace kestova
