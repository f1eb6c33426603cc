#include "viewer/AlarmViewLink.h"

#include "core/store/DayStore.h"
#include "viewing/ReportDisplay.h"
#include "viewing/ViewState.h"

namespace kestova {

void AlarmViewLink::EnterViewing()
{
    if (view_.ViewMode) {
        view_.SearchMode = false;
        view_.AtFirstReport = false;
        view_.AtLastReport = false;
        return;
    }
    display_.Model().Lines.clear();
    view_.ViewMode = true;
    if (openView_)
        openView_();
}

void AlarmViewLink::SetPosition(const std::string& day, const std::string& dayFolder, int32_t recNo, int32_t lastRecNo)
{
    view_.Nav.CurrentDay = day;
    view_.Nav.CurrentDayFolder = dayFolder;
    view_.Nav.DayIndexFile = ReportIndexFile(dayFolder, day);
    view_.Nav.CurrentRecNo = recNo;
    view_.Nav.LastRecNo = lastRecNo;
    view_.ShownRecNo = recNo;
}

void AlarmViewLink::ShowRecord(const T_ReportIndex_rec& rec, const std::string& dayFolder)
{
    view_.Nav.IndexRecView = rec;
    view_.ShownDayFolder = dayFolder;
    display_.DisplayReport(rec);
}

} // namespace kestova
