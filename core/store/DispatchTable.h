#pragma once
// The handler chains of a stored report as one ordered table. The program
// that composes the viewer fills it; the store runs it as one of its
// listeners. In each chain only the first row whose report number, line count
// and condition hold runs; chain 2 is tried after chain 1 in every case.

#include "core/store/StoreNotices.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace kestova {

struct DispatchRow {
    int Chain = 1;               // 1 or 2
    std::vector<int16_t> Rrns;   // any of these report numbers
    std::size_t MinLines = 0;    // lines of the list, a synthetic header line included
    std::function<bool(const StoredReport&)> Condition;  // empty: none
    std::function<void(const StoredReport&)> Handler;
};

class DispatchTable final : public StoredReportListener {
public:
    // Rows run in the order they were added, within their chain.
    void Add(DispatchRow row) { rows_.push_back(std::move(row)); }
    const std::vector<DispatchRow>& Rows() const { return rows_; }

    void ReportStored(StoredReport& report) override;

private:
    void RunChain(int chain, const StoredReport& report) const;

    std::vector<DispatchRow> rows_;
};

} // namespace kestova
