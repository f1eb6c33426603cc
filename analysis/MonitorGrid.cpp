#include "analysis/MonitorGrid.h"

#include "analysis/MonitorIndex.h"
#include "core/TextRoutines.h"
#include "core/store/DayStore.h"
#include "core/store/Housekeeping.h"
#include "core/store/StoreFormat.h"

#include <algorithm>

namespace kestova {

MonitorRow MakeMonitorRow(const T_ReportIndex_rec& rec, int32_t recNo, const MonitorMatch& match,
                          const ExchangeNameList& names)
{
    // A damaged record's texts may be short; its row keeps its shape.
    std::string d = rec.DateText();
    std::string t = rec.TimeText();
    d.resize(8, ' ');
    t.resize(6, ' ');
    MonitorRow row;
    row[0] = LongToText(recNo, 8, true);
    row[1] = d.substr(0, 4) + ":" + d.substr(4, 2) + ":" + d.substr(6, 2) + "-" + t.substr(0, 2) + ":" +
             t.substr(2, 2) + ":" + t.substr(4, 2);
    row[2] = rec.Exchange > 0 && rec.Exchange < ExchangeCount ? TrimBlanks(names[rec.Exchange]) : std::string();
    row[3] = match.MonitorCommandText;
    row[4] = LongToText(static_cast<uint16_t>(rec.Rrn), 5, true);
    row[5] = match.MonitorExtract1;
    row[6] = match.MonitorExtract2;
    row.Exchange = rec.Exchange;
    return row;
}

bool SortMonitorRows(std::vector<MonitorRow>& rows)
{
    const auto byTime = [](const MonitorRow& a, const MonitorRow& b) { return a[1] < b[1]; };
    if (std::is_sorted(rows.begin(), rows.end(), byTime))
        return false;
    std::stable_sort(rows.begin(), rows.end(), byTime);
    return true;
}

std::vector<MonitorRow> RowsOfExchange(const std::vector<MonitorRow>& from, const std::string& exchange)
{
    std::vector<MonitorRow> rows;
    // No exchange chosen lists no one: exchange 0's rows have no Originator.
    if (exchange.empty())
        return rows;
    for (const MonitorRow& row : from)
        if (row[2] == exchange)
            rows.push_back(row);
    return rows;
}

std::optional<MonitorRowRef> RowReference(const MonitorRow& row)
{
    const std::string& when = row[1];
    if (when.size() < 10 || row[0].empty())
        return std::nullopt;
    MonitorRowRef ref{when.substr(0, 4) + when.substr(5, 2) + when.substr(8, 2), 0};
    for (char c : ref.Day)
        if (c < '0' || c > '9')
            return std::nullopt;
    if (!StrictTextToLong(row[0], ref.RecNo) || ref.RecNo < 0)
        return std::nullopt;
    return ref;
}

int32_t FindInDayIndex(const std::string& indexFile, const T_ReportIndex_rec& target)
{
    const std::string time = target.TimeText();
    DayNavigation nav;
    nav.DayIndexFile = indexFile;
    GotoHour(nav, time);
    const int32_t count = nav.LastRecNo + 1;
    if (count <= 0)
        return 0;
    // The walk reads only the records it passes: a day index can be large.
    int32_t position = std::min(nav.CurrentRecNo, count - 1);
    auto current = ReadIndexRecord(indexFile, position);
    while (current && position > 0 && current->TimeText() == time)
        current = ReadIndexRecord(indexFile, --position);
    // Two exchanges' data files may hold entries at the same position in
    // the same group, so the whole place of the entry counts.
    const uint64_t entry = StoredEntryKey(target);
    for (int step = 0; current && step < 50 && position < count - 1 && StoredEntryKey(*current) != entry; ++step)
        current = ReadIndexRecord(indexFile, ++position);
    return current ? position : 0;
}

} // namespace kestova
