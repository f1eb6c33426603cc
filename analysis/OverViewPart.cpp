/*
 * Creates, shows, hides and frees the report monitor window and the display its widgets make, and
 * points the matching's screen at that window while it exists. CreateOverView1 builds the window
 * from a copy of the parts with fresh geometry from the settings, then attaches the display.
 * FreeOverView1 undoes those steps in reverse order.
 */
#include "analysis/OverViewPart.h"

#include "core/Settings.h"

namespace kestova {

void OverViewPart::CreateOverView1(const std::string& caption, bool visible)
{
    // A second create while a window exists does nothing, so the first caption and visibility
    // stay.
    if (window_)
        return;
    MonitorWindowParts parts = parts_;
    parts.Top = settings_.RepMonTop;
    parts.Left = settings_.RepMonLeft;
    parts.Height = settings_.RepMonHeight;
    parts.Width = settings_.RepMonWidth;
    // The window's link takes only the list-changed callback: the data folder is bound in here.
    if (widgets_.EditTriggers)
        parts.Links.EditTriggers = [edit = widgets_.EditTriggers, dataDir = parts.DataDir](
                                       std::function<void()> listChanged) { return edit(dataDir, listChanged); };
    window_ = std::make_unique<ReportMonitorWindow>(std::move(parts));
    if (widgets_.Make)
        display_ = widgets_.Make(*window_, caption);
    // Without a Make factory the display stays null and the window gets none.
    window_->AttachDisplay(display_.get());
    parts_.Matching.SetScreen(window_.get());
    if (visible && display_)
        display_->Show();
}

void OverViewPart::FreeOverView1()
{
    if (!window_)
        return;
    // The window holds the display by raw pointer, so it is detached before the display is freed.
    parts_.Matching.SetScreen(nullptr);
    window_->AttachDisplay(nullptr);
    display_.reset();
    window_.reset();
}

void OverViewPart::ShowOverView1()
{
    if (display_)
        display_->Show();
}

void OverViewPart::HideOverView1()
{
    if (display_)
        display_->Hide();
}

void OverViewPart::SetOverView1GridRow(int32_t row)
{
    if (window_)
        window_->SelectRow(TodayAll, row);
}

void OverViewPart::ShowOverView1FirstPage()
{
    if (display_)
        display_->ShowPage(TodayAll);
}

} // namespace kestova
