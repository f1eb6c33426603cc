/*
 * Decides whether a stored report starts a call-out. The report's lines, except the last, are
 * matched against the trigger strings in groups of five. A report flagged for call-out by its
 * record number also counts when its urgency is 3 or call-out on any report is set, unless a
 * searched line holds " HOTBILL" or " HOT ". A call-out stores the alarm record with the
 * storing-alarm flag set around the call.
 */
#include "callout/CallOutTrigger.h"

#include "callout/CallOutServices.h"
#include "core/Settings.h"

#include <algorithm>

namespace kestova {

namespace {

bool AnyLineHolds(const std::vector<std::string>& lines, std::size_t count, std::string_view text)
{
    // An empty text never matches, so an empty first field disables its group.
    if (text.empty())
        return false;
    return std::any_of(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(count),
                       [text](const std::string& line) { return line.find(text) != std::string::npos; });
}

} // namespace

TriggerMatch MatchTriggers(const std::vector<std::string>& triggers, const std::vector<std::string>& lines,
                           std::size_t searched)
{
    searched = std::min(searched, lines.size());
    // Within each group, fields 0 to 3 must each appear in some searched line, and "F" in fields 1
    // to 3 means unused; field 4 is the message, with "F" for none. The first matching group wins,
    // and a trailing group shorter than five is ignored. For example, {"ALARM","F","F","F","Call
    // now"} matches any report with ALARM in a searched line and gives "Call now".
    for (std::size_t g = 0; g + 5 <= triggers.size(); g += 5) {
        bool match = AnyLineHolds(lines, searched, triggers[g]);
        for (std::size_t k = 1; k < 4 && match; ++k)
            match = triggers[g + k] == "F" || AnyLineHolds(lines, searched, triggers[g + k]);
        if (match)
            return TriggerMatch{true, triggers[g + 4] != "F" ? triggers[g + 4] : std::string()};
    }
    return {};
}

void CallOutTrigger::ReportStored(StoredReport& report)
{
    if (!settings_.AlarmCtrActive)
        return;
    const std::vector<std::string>& lines = report.Lines;
    // A one-line report searches nothing, so neither a trigger nor the HOT exemption can apply.
    const std::size_t searched = lines.empty() ? 0 : lines.size() - 1;  // the last line is not searched

    const TriggerMatch match = MatchTriggers(callOut_.TriggerStrings(), lines, searched);
    // The message is set even without a match, so an empty string replaces an earlier one.
    callOut_.SetTriggerMessage(match.Message);
    bool rrnCallOut = report.RrnCallOut != 0;
    if (rrnCallOut && (AnyLineHolds(lines, searched, " HOTBILL") || AnyLineHolds(lines, searched, " HOT ")))
        rrnCallOut = false;

    const bool callOut =
        match.Matched || (rrnCallOut && (report.IndexRecNew.Urgency == 3 || settings_.CalloutOnAnyReport));
    if (!callOut)
        return;
    callOut_.SetStoringAlarm(true);
    try {
        callOut_.StoreAlarmRecord(report.IndexRecNew, report.ReportLines);
    } catch (...) {
        // On failure the flag is cleared and the exception passed on; CallOutReport stays unset.
        callOut_.SetStoringAlarm(false);
        throw;
    }
    callOut_.SetStoringAlarm(false);
    report.CallOutReport = true;
}

} // namespace kestova
