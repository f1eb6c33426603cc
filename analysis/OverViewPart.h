#pragma once
// The report monitor window's life in the analysis subsystem: made, shown,
// hidden and freed as the main window asks, with its widgets from the
// composition root. While it exists it is the matching's screen.

#include "analysis/ReportMonitorWindow.h"

#include <functional>
#include <memory>
#include <string>

namespace kestova {

struct ViewerSettings;

// What the composition root gives for the window's widgets.
struct MonitorWidgets {
    std::function<std::unique_ptr<MonitorDisplay>(ReportMonitorWindow&, const std::string& caption)> Make;
    // The trigger editor for the data folder, modal; true on OK.
    std::function<bool(const std::string& dataDir, std::function<void()> listChanged)> EditTriggers;
};

class OverViewPart {
public:
    // parts' geometry is taken from settings at every creation.
    OverViewPart(MonitorWindowParts parts, const ViewerSettings& settings, const MonitorWidgets& widgets)
        : parts_(std::move(parts)), settings_(settings), widgets_(widgets)
    {
    }
    ~OverViewPart() { FreeOverView1(); }
    OverViewPart(const OverViewPart&) = delete;
    OverViewPart& operator=(const OverViewPart&) = delete;

    void CreateOverView1(const std::string& caption, bool visible);
    void FreeOverView1();
    bool OverView1Exists() const { return window_ != nullptr; }
    void ShowOverView1();
    void HideOverView1();
    void SetOverView1GridRow(int32_t row);
    void ShowOverView1FirstPage();

    // Null while there is no window.
    ReportMonitorWindow* Window() { return window_.get(); }

private:
    MonitorWindowParts parts_;
    const ViewerSettings& settings_;
    const MonitorWidgets& widgets_;
    std::unique_ptr<ReportMonitorWindow> window_;
    std::unique_ptr<MonitorDisplay> display_;
};

} // namespace kestova
