#pragma once
// The alarm windows' way into the report view: the view state and the
// report display of the viewing subsystem behind the call-out's seam.

#include "callout/PopUpList.h"

#include <functional>

namespace kestova {

class ReportDisplay;
struct ViewState;

class AlarmViewLink final : public AlarmReportView {
public:
    // openView: the main window leaves on-line for viewing ("Viewing", the
    // idle minutes restarted).
    AlarmViewLink(ViewState& view, ReportDisplay& display, std::function<void()> openView)
        : view_(view), display_(display), openView_(std::move(openView))
    {
    }

    void EnterViewing() override;
    void SetPosition(const std::string& day, const std::string& dayFolder, int32_t recNo, int32_t lastRecNo) override;
    void ShowRecord(const T_ReportIndex_rec& rec, const std::string& dayFolder) override;

private:
    ViewState& view_;
    ReportDisplay& display_;
    std::function<void()> openView_;
};

} // namespace kestova
