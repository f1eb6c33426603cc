#pragma once
// Report viewing and output as the viewer runs it: one object behind the
// steps, commands and windows the viewer calls. It builds its parts when the
// start-up hands it the data folder, the settings and the tables; until then
// every call does what the null services do. Windows reach the parts through
// links given at the composition root, so this library stays free of widgets.

#include "viewing/ViewCommands.h"
#include "viewing/ViewingServices.h"

#include <memory>

namespace kestova {

class ViewingSubsystem final : public ViewingSteps, public ViewingCommands, public ViewingWindows {
public:
    ViewingSubsystem();
    ~ViewingSubsystem() override;

    // The view's windows as the composition root made them; kept for every
    // later start.
    void SetViewWindowLinks(ViewWindowLinks links) { viewWindows_ = std::move(links); }
    // The view commands; null before the start-up.
    ViewCommands* View() { return view_.get(); }
    // The exclusion window's list; null before the start-up.
    RrnExclusionList* Exclusion() { return Engine() ? &Engine()->Exclusion() : nullptr; }

    // ViewingCommands
    void About1Click() override;
    void Online1Click() override;
    void ViewingClick() override;
    void F3filterClick() override;
    void F4Exchange1Click() override;
    void DateTime1Click() override;
    void F7Search1Click() override;
    void ExcludeRRN1Click() override;
    void F8prior2Click() override;
    void F9Next2Click() override;
    void Esc1Click() override;
    void StopSearch() override;
    void EnterSavedView() override;
    void HelponRRN1Click() override;
    void HelpSetup1Click() override;
    void ExpandN71Click() override;
    // ViewingSteps
    void ViewTimeoutMinute() override;
    void HideSearchWindow() override;
    void ShowSearchProgress() override;

protected:
    void PartsStarted(const ViewEngineParts& parts) override;

private:
    ViewWindowLinks viewWindows_;
    std::unique_ptr<ViewCommands> view_;
};

} // namespace kestova
