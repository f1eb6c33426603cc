#include "callout/RrnAlarmGrid.h"

#include "core/Tables.h"
#include "core/TextRoutines.h"
#include "platform/MessageBox.h"

namespace kestova {

namespace {

const char* const kOn = " Y";
const char* const kOff = "  ";

// Row 1 is the table's zero entry: a report without a number finds it, so
// its flag stays off and would not survive a reading of the file anyway.
constexpr int kFirstRrnRow = 2;

bool RowInRange(const std::vector<RrnAlarmGrid::Row>& rows, int row)
{
    return row >= kFirstRrnRow && row < static_cast<int>(rows.size());
}

} // namespace

void RrnAlarmGrid::Fill(const ClassificationTables& tables)
{
    rows_.assign(1, Row{" RRN", "Group", "Alarm"});
    for (int r = 1; r <= tables.RrnCount && r <= RrnTableSize; ++r) {
        const T_Rrn_Lst& e = tables.RrnTable[static_cast<std::size_t>(r)];
        rows_.push_back(Row{" " + WordToText(static_cast<uint16_t>(e.Rrn), 5, true),
                            " " + WordToText(e.Group, 2, true), e.CallOut == 1 ? kOn : kOff});
    }
    filled_.clear();
    for (const Row& row : rows_)
        filled_.push_back(row[2]);
}

void RrnAlarmGrid::DoubleClick(ClassificationTables& tables, int row)
{
    if (!RowInRange(rows_, row))
        return;
    T_Rrn_Lst& e = tables.RrnTable[static_cast<std::size_t>(row)];
    e.CallOut = e.CallOut == 1 ? 0 : 1;
    rows_[static_cast<std::size_t>(row)][2] = e.CallOut == 1 ? kOn : kOff;
}

void RrnAlarmGrid::AlarmGroup(const ClassificationTables& tables, int row)
{
    // The zero entry's row may give its cell to its group, never take one.
    if (row < 1 || row >= RowCount())
        return;
    const std::string cell = rows_[static_cast<std::size_t>(row)][2];
    const uint8_t group = tables.RrnTable[static_cast<std::size_t>(row)].Group;
    for (int r = kFirstRrnRow; r < RowCount(); ++r)
        if (tables.RrnTable[static_cast<std::size_t>(r)].Group == group)
            rows_[static_cast<std::size_t>(r)][2] = cell;
}

void RrnAlarmGrid::ActivateAll()
{
    for (std::size_t r = kFirstRrnRow; r < rows_.size(); ++r)
        rows_[r][2] = kOn;
}

void RrnAlarmGrid::DeactivateAll()
{
    for (std::size_t r = kFirstRrnRow; r < rows_.size(); ++r)
        rows_[r][2] = kOff;
}

bool RrnAlarmGrid::WriteBack(ClassificationTables& tables, const std::string& dataDir, bool cancelled) const
{
    if (cancelled) {
        tables.ReadRrnLstFromFile(dataDir);
        return true;
    }
    bool ok = true;
    bool changed = false;
    for (int r = 1; r < RowCount() && r <= tables.RrnCount; ++r) {
        T_Rrn_Lst& e = tables.RrnTable[static_cast<std::size_t>(r)];
        const Row& row = rows_[static_cast<std::size_t>(r)];
        if (TextToLong(row[0]) == e.Rrn) {
            e.CallOut = row[2] == kOn ? 1 : 0;
            changed = changed || row[2] != filled_[static_cast<std::size_t>(r)];
        } else {
            MessageBoxes().Show(MsgKind::Error, "Call Out", "Error in procedure CallOutSetup.OkBtnClick !",
                                MsgButtons::Ok);
            ok = false;
        }
    }
    // The table may hold less than the file (its reading leaves out bad
    // lines and what does not fit); rewriting it unasked would drop them.
    if (!changed)
        return ok;
    if (!tables.SaveRrnTable(dataDir)) {
        MessageBoxes().Show(MsgKind::Error, "Call Out", "Kestova.RRN could not be written; the old file is kept",
                            MsgButtons::Ok);
        return false;
    }
    return ok;
}

} // namespace kestova
