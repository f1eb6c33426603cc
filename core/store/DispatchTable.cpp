/*
 * Runs a stored report through chain 1, then chain 2, each stopping at its first row whose report
 * number, line count and condition hold.
 */
#include "core/store/DispatchTable.h"

#include <algorithm>

namespace kestova {

void DispatchTable::ReportStored(StoredReport& report)
{
    RunChain(1, report);
    RunChain(2, report);
}

void DispatchTable::RunChain(int chain, const StoredReport& report) const
{
    const int16_t rrn = report.IndexRecNew.Rrn;
    for (const DispatchRow& row : rows_) {
        if (row.Chain != chain || std::find(row.Rrns.begin(), row.Rrns.end(), rrn) == row.Rrns.end())
            continue;
        if (report.Lines.size() < row.MinLines || (row.Condition && !row.Condition(report)))
            continue;
        if (row.Handler)
            row.Handler(report);
        // A matching row without a handler still ends its chain.
        return;
    }
}

} // namespace kestova
