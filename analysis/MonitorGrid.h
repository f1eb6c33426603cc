#pragma once
// The report monitor's lists as data: a row of seven cells per match, the
// grids' titles and widths, the sort by time, the copy of one exchange's
// rows, and the way back from a row to its report in the day index.

#include "analysis/MonitorTriggers.h"
#include "core/Tables.h"
#include "core/store/ReportIndex.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestova {

inline constexpr int kMonitorColumns = 7;
// The cells of a row, and the exchange number of the report it was made
// from: the table may rename or swap exchanges while the row is shown.
struct MonitorRow : std::array<std::string, kMonitorColumns> {
    uint8_t Exchange = 0;
};

inline constexpr std::array<int, kMonitorColumns> kMonitorColumnWidths = {4, 113, 112, 169, 42, 64, 64};
inline const MonitorRow kMonitorTitles = {"", "Date Time", "Originator", "Command", "RRN", "", ""};
inline constexpr int kMonitorRowHeight = 20;
inline constexpr const char* kRetrievalAborted = "List retrieval aborted";

// The row of a match: its record number in the day's monitor index (8
// digits), "yyyy:mm:dd-hh:nn:ss", the exchange's name (empty for 0), the
// command text, the RRN (5 digits) and the two extracts.
MonitorRow MakeMonitorRow(const T_ReportIndex_rec& rec, int32_t recNo, const MonitorMatch& match,
                          const ExchangeNameList& names);

// One grid: its data rows (grid row n is Rows[n - 1]; an empty list still
// shows one empty row), the selected grid row and whether it can be used.
struct MonitorGrid {
    std::vector<MonitorRow> Rows;
    int32_t Selected = 1;
    bool Enabled = true;

    // Data rows as the grid shows them, at least 1.
    int32_t ShownRows() const { return Rows.empty() ? 1 : static_cast<int32_t>(Rows.size()); }
    void Clear()
    {
        Rows.clear();
        Selected = 1;
    }
    void SelectLast() { Selected = ShownRows(); }
};

// Sorts the rows ascending by their "Date Time" cell, equal times keeping
// their order; true when a row moved.
bool SortMonitorRows(std::vector<MonitorRow>& rows);

// The rows of from whose Originator is exchange, in order; none for an
// empty exchange.
std::vector<MonitorRow> RowsOfExchange(const std::vector<MonitorRow>& from, const std::string& exchange);

// Where a row points: its day "yyyymmdd" and its record number in that day's
// monitor index; nullopt for a row that points nowhere (the empty row, the
// abort notice).
struct MonitorRowRef {
    std::string Day;
    int32_t RecNo = 0;
};
std::optional<MonitorRowRef> RowReference(const MonitorRow& row);

// The record number of target in the day index indexFile: bisection by time,
// back over the records of that time, then at most 50 steps forward to the
// record of the same data entry (report group, exchange and position). 0
// when the index has no records or cannot be read.
int32_t FindInDayIndex(const std::string& indexFile, const T_ReportIndex_rec& target);

} // namespace kestova
