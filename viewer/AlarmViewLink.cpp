#include "viewer/AlarmViewLink.h"

#include "core/store/DayStore.h"
#include "viewing/ReportDisplay.h"
#include "viewing/ViewState.h"

namespace kestova {

void AlarmViewLink::EnterViewing()
{
    ViewState& view = p_.View;
    if (view.ViewMode) {
        EndSearch();
        view.AtFirstReport = false;
        view.AtLastReport = false;
        return;
    }
    if (ReportDisplay* display = Display())
        display->Model().Lines.clear();
    view.ViewMode = true;
    Call(p_.OpenView);
}

void AlarmViewLink::EndSearch()
{
    ViewState& view = p_.View;
    const bool searching = view.SearchMode;
    // The search ends, its steps too: the next one would walk on from the
    // alarm's report and show another in its place.
    view.SearchMode = false;
    view.SearchFlag = false;
    // Its window too: left on top it would hide the report, and the next F8
    // would take up its texts and search again instead of stepping.
    if (searching)
        Call(p_.HideSearchWindow);
}

void AlarmViewLink::SetPosition(const std::string& day, const std::string& dayFolder, int32_t recNo, int32_t lastRecNo)
{
    ViewState& view = p_.View;
    view.Nav.CurrentDay = day;
    view.Nav.CurrentDayFolder = dayFolder;
    view.Nav.DayIndexFile = ReportIndexFile(dayFolder, day);
    view.Nav.CurrentRecNo = recNo;
    view.Nav.LastRecNo = lastRecNo;
    view.ShownRecNo = recNo;
    ++view.PlacedElsewhere;
}

void AlarmViewLink::ShowRecord(const T_ReportIndex_rec& rec, const std::string& dayFolder)
{
    // The report is to be shown, not searched (the report monitor opens rows
    // without entering the view first).
    EndSearch();
    p_.View.Nav.IndexRecView = rec;
    p_.View.ShownDayFolder = dayFolder;
    if (ReportDisplay* display = Display())
        display->DisplayReport(rec);
}

} // namespace kestova
