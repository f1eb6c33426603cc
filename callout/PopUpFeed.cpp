#include "callout/PopUpFeed.h"

#include "callout/CallOutServices.h"
#include "core/MainWindowLink.h"
#include "core/Settings.h"
#include "core/TextRoutines.h"

namespace kestova {

namespace {

// "yyyymmdd" as the pop-up list writes it, "yyyy:mm:dd".
std::string ColonDate(const std::string& yyyymmdd)
{
    return yyyymmdd.substr(0, 4) + ":" + yyyymmdd.substr(4, 2) + ":" + yyyymmdd.substr(6, 2);
}

} // namespace

std::string AlarmBoxLine(const T_ReportIndex_rec& rec, int32_t recNo)
{
    const std::string t = rec.TimeText();
    const char mark = rec.Urgency == 3 ? '#' : (rec.Urgency == 1 ? '~' : '_');
    return std::string(1, mark) + t.substr(0, 2) + ":" + t.substr(2, 2) + ":" + t.substr(4, 2) + " " +
           ColonDate(rec.DateText()) + " " + WordToText(static_cast<uint16_t>(rec.Rrn), 5, true) + "      (" +
           WordToText(rec.Group, 2, true) + " " + LongToText(recNo, 7, true) + ")";
}

bool RenumberAlarmBoxLine(std::string& line, const std::string& colonDate, int32_t insertedRecNo)
{
    if (line.size() < 44 || line.compare(10, 10, colonDate) != 0)
        return false;
    const int32_t recNo = TextToLong(line.substr(36, 7));
    if (recNo < insertedRecNo)
        return false;
    line = line.substr(0, 36) + LongToText(recNo + 1, 7, true) + ")";
    return true;
}

void PopUpFeed::ReportStored(StoredReport& report)
{
    if (!report.Written())
        return;
    const ViewerSettings& s = settings_;
    const T_ReportIndex_rec& rec = report.IndexRecNew;
    const int popUpLevel = !s.NonUrgentFlag ? 2 : (!s.LowUrgentFlag ? 1 : 0);
    if (!s.PopUpFlag || !(rec.Urgency > popUpLevel || report.MnemPopUpHit))
        return;
    // With the warning sound on, the store's sound step brought the window up.
    if (!s.WarningSound && s.ShowKestova)
        window_.BringKestovaToFront();
    callOut_.StartPopUpBlink();
    callOut_.AppendAlarmBoxLine(AlarmBoxLine(rec, report.RecNo));
    if (s.PopUpBringToFront)
        callOutWindows_.ShowPopUpForm(true);
    callOut_.ScrollAlarmBoxToEnd();
    callOut_.RaisePopUpBlinkClass(rec.Urgency);
}

void PopUpFeed::IndexMoved(const IndexMove& move)
{
    if (!move.Moved() || !settings_.PopUpFlag)
        return;
    const std::string colonDate = ColonDate(move.Day);
    for (int i = 0; i < callOut_.AlarmBoxCount(); ++i) {
        std::string line = callOut_.AlarmBoxLine(i);
        if (RenumberAlarmBoxLine(line, colonDate, move.RecNo))
            callOut_.SetAlarmBoxLine(i, line);
    }
    if (callOut_.ReloadListDate() != move.Day)
        return;
    for (int i = 0; i < callOut_.ReloadBoxCount(); ++i) {
        std::string line = callOut_.ReloadBoxLine(i);
        if (RenumberAlarmBoxLine(line, colonDate, move.RecNo)) {
            callOut_.SetReloadBoxLine(i, line);
            callOut_.MarkIndexResorted();
        }
    }
}

} // namespace kestova
