#pragma once
// The report view as the alarm lists and the report monitor open a stored
// report in it.

#include "core/store/ReportIndex.h"

#include <cstdint>
#include <string>

namespace kestova {

// The viewer implements it over its view state and report display.
class AlarmReportView {
public:
    virtual ~AlarmReportView() = default;
    // Viewing stored reports already: the search and end marks go. Else the
    // view opens (emptied, focused, "Viewing").
    virtual void EnterViewing() = 0;
    // The view's place: the day, its folder, the record (the current and
    // the shown one) and the day's last record number.
    virtual void SetPosition(const std::string& day, const std::string& dayFolder, int32_t recNo,
                             int32_t lastRecNo) = 0;
    // Shows the record of the day in dayFolder.
    virtual void ShowRecord(const T_ReportIndex_rec& rec, const std::string& dayFolder) = 0;
};

} // namespace kestova
