#pragma once
// The alarm windows as the call-out subsystem makes and frees them: what
// each window shows, and the factories the composition root hands over so
// that this library stays free of widgets.

#include <functional>
#include <memory>

namespace kestova {

class CalloutAlarmList;
class DoublePagingControl;
class PopUpControl;
class PopUpView;

// The call-out alarm list window.
class AlarmListView {
public:
    virtual ~AlarmListView() = default;
    // The table was filled again (a final part arrived).
    virtual void GridChanged() = 0;
    virtual void ShowWindow() = 0;
};

// The double-paging window.
class DoublePagingView {
public:
    virtual ~DoublePagingView() = default;
    // The assumption's label changed (a report or the automatic switch).
    virtual void StatusChanged() = 0;
    // Made visible, shown and brought to the front.
    virtual void ShowWindow() = 0;
};

// Each factory makes the window over its logic, which outlives the window;
// an empty one leaves that window out (tests, headless runs).
struct CallOutWindowLinks {
    std::function<std::unique_ptr<PopUpView>(PopUpControl&)> PopUp;
    std::function<std::unique_ptr<AlarmListView>(const CalloutAlarmList&)> AlarmList;
    std::function<std::unique_ptr<DoublePagingView>(DoublePagingControl&)> DoublePaging;
};

} // namespace kestova
