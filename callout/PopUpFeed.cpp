/*
 * Feeds the pop-up lists from store notices. A written report that passes the pop-up test is
 * appended to the Current list, with blinking and, if set, the window raised. A record move
 * rewrites the record numbers of the matching lines in both lists.
 */
#include "callout/PopUpFeed.h"

#include "callout/AlarmLine.h"
#include "callout/CallOutServices.h"
#include "core/MainWindowLink.h"
#include "core/Settings.h"

namespace kestova {

void PopUpFeed::ReportStored(StoredReport& report)
{
    if (!report.Written())
        return;
    const ViewerSettings& s = settings_;
    const T_ReportIndex_rec& rec = report.IndexRecNew;
    // Listed only when pop-ups are on and either the urgency is above the threshold or the
    // mnemonic file named the report.
    if (!s.PopUpFlag || !(rec.Urgency > PopUpThreshold(s) || report.MnemPopUpHit))
        return;
    // With the warning sound on, the store's sound step brought the window up.
    if (!s.WarningSound && s.ShowKestova)
        window_.BringKestovaToFront();
    callOut_.StartPopUpBlink();
    callOut_.AppendAlarmBoxLine(AlarmLine(rec, report.RecNo));
    if (s.PopUpBringToFront)
        callOutWindows_.ShowPopUpForm(true);
    callOut_.ScrollAlarmBoxToEnd();
    // Raised after the line is appended, so the blink class can follow the most urgent alarm
    // shown.
    callOut_.RaisePopUpBlinkClass(rec.Urgency);
}

void PopUpFeed::IndexMoved(const IndexMove& move)
{
    if (!move.Moved())
        return;
    for (int i = 0; i < callOut_.AlarmBoxCount(); ++i) {
        std::string line = callOut_.AlarmBoxLine(i);
        if (RenumberAlarmLine(line, move.Day, move.RecNo))
            callOut_.SetAlarmBoxLine(i, line);
    }
    for (int i = 0; i < callOut_.ReloadBoxCount(); ++i) {
        std::string line = callOut_.ReloadBoxLine(i);
        if (RenumberAlarmLine(line, move.Day, move.RecNo)) {
            callOut_.SetReloadBoxLine(i, line);
            // The index is marked resorted only when a Reload line changed.
            callOut_.MarkIndexResorted();
        }
    }
}

} // namespace kestova
