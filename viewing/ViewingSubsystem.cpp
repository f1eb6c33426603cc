#include "viewing/ViewingSubsystem.h"

namespace kestova {

ViewingSubsystem::ViewingSubsystem() = default;

ViewingSubsystem::~ViewingSubsystem() = default;

void ViewingSubsystem::PartsStarted(const ViewEngineParts& parts)
{
    view_ = std::make_unique<ViewCommands>(ViewCommandParts{
        parts.View, parts.Settings, parts.SettingsFile, *Engine(), parts.DataDir, Own().ViewIdleMinutes,
        [this, &tables = parts.Tables](int16_t filter) { SelectFilter(filter, tables); }, parts.DdeBusy,
        parts.BehaviorReloadBusy, viewWindows_});
}

// The view's commands; nothing before the start-up.
void ViewingSubsystem::About1Click() { if (view_) view_->About1Click(); }
void ViewingSubsystem::Online1Click() { if (view_) view_->Online1Click(); }
void ViewingSubsystem::ViewingClick() { if (view_) view_->ViewingClick(); }
void ViewingSubsystem::F3filterClick() { if (view_) view_->F3filterClick(); }
void ViewingSubsystem::F4Exchange1Click() { if (view_) view_->F4Exchange1Click(); }
void ViewingSubsystem::DateTime1Click() { if (view_) view_->DateTime1Click(); }
void ViewingSubsystem::F7Search1Click() { if (view_) view_->F7Search1Click(); }
void ViewingSubsystem::ExcludeRRN1Click() { if (view_) view_->ExcludeRRN1Click(); }
void ViewingSubsystem::F8prior2Click() { if (view_) view_->F8prior2Click(); }
void ViewingSubsystem::F9Next2Click() { if (view_) view_->F9Next2Click(); }
void ViewingSubsystem::Esc1Click() { if (view_) view_->Esc1Click(); }
void ViewingSubsystem::StopSearch() { if (view_) view_->StopSearch(); }
void ViewingSubsystem::EnterSavedView() { if (view_) view_->EnterSavedView(); }
void ViewingSubsystem::HelponRRN1Click() { if (view_) view_->HelponRRN1Click(); }
void ViewingSubsystem::HelpSetup1Click() { if (view_) view_->HelpSetup1Click(); }
void ViewingSubsystem::ExpandN71Click() { if (view_) view_->ExpandN71Click(); }
void ViewingSubsystem::ViewTimeoutMinute() { if (view_) view_->ViewTimeoutMinute(); }
void ViewingSubsystem::ShowSearchProgress() { if (view_) view_->ShowSearchProgress(); }
void ViewingSubsystem::HideSearchWindow()
{
    if (viewWindows_.HideSearchWindow)
        viewWindows_.HideSearchWindow();
}

} // namespace kestova
