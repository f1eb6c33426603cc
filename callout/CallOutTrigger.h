#pragma once
// The call-out step of a stored report: the trigger groups and the report
// number's call-out flag decide whether the report starts a call-out, which
// is then recorded through StoreAlarmRecord.

#include "core/store/StoreNotices.h"

#include <cstddef>
#include <string>
#include <vector>

namespace kestova {

class CallOutNotices;
struct ViewerSettings;

struct TriggerMatch {
    bool Matched = false;
    std::string Message;  // empty when the matching group's message is "F"
};

// Groups of five texts (search texts S1..S4, then the message). S1 must occur
// in one of the first `searched` lines; S2..S4 too unless they are "F". The
// first group that matches wins. An empty search text never matches.
TriggerMatch MatchTriggers(const std::vector<std::string>& triggers, const std::vector<std::string>& lines,
                           std::size_t searched);

class CallOutTrigger final : public StoredReportListener {
public:
    CallOutTrigger(const ViewerSettings& settings, CallOutNotices& callOut) : settings_(settings), callOut_(callOut) {}

    // Sets report.CallOutReport when the report starts a call-out.
    void ReportStored(StoredReport& report) override;

private:
    const ViewerSettings& settings_;
    CallOutNotices& callOut_;
};

} // namespace kestova
