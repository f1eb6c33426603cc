#pragma once
// The alarm windows' way into the rest of the viewer: the report view (view
// state and the viewing subsystem's report display) an alarm opens in, the
// sound, the import toggle and the terminal's keys.

#include "callout/PopUpControl.h"
#include "callout/PopUpList.h"

#include <functional>

namespace kestova {

class ReportDisplay;
struct ViewState;

struct AlarmViewParts {
    ViewState& View;
    // The display of the running view; nullptr before the start-up made it.
    std::function<ReportDisplay*()> Display;
    // The main window leaves on-line for viewing ("Viewing", the idle
    // minutes restarted).
    std::function<void()> OpenView;
    std::function<void()> StopSound;
    std::function<void()> ReplayToggle;
    TerminalKeys* Keys = nullptr;
    std::function<void()> Beep;
    // The search window hidden and sent back.
    std::function<void()> HideSearchWindow;
};

class AlarmViewLink final : public AlarmReportView, public PopUpHost {
public:
    explicit AlarmViewLink(AlarmViewParts parts) : p_(std::move(parts)) {}

    // AlarmReportView
    void EnterViewing() override;
    void SetPosition(const std::string& day, const std::string& dayFolder, int32_t recNo, int32_t lastRecNo) override;
    void ShowRecord(const T_ReportIndex_rec& rec, const std::string& dayFolder) override;

    // PopUpHost
    void StopSound() override { Call(p_.StopSound); }
    void ReplayToggle() override { Call(p_.ReplayToggle); }
    TerminalKeys* Keys() override { return p_.Keys; }
    AlarmReportView& AlarmView() override { return *this; }
    void Beep() override { Call(p_.Beep); }

private:
    static void Call(const std::function<void()>& f)
    {
        if (f)
            f();
    }
    ReportDisplay* Display() const { return p_.Display ? p_.Display() : nullptr; }
    // An alarm's report goes on the screen: a running search ends.
    void EndSearch();

    AlarmViewParts p_;
};

} // namespace kestova
