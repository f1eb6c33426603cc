#pragma once
// What the viewer core asks of its main window: captions, menu items, the
// status bar, the terminal, showing the window and the sub-windows the
// window owns. Every call has a default that does nothing, so the core runs
// headless in tests; the Qt main window overrides them.

#include <string>

namespace kestova {

struct DefragLinks;
class MultiPortIntake;
struct MultiPortParts;

// Menu items whose visibility or state the core changes.
enum class MenuItem {
    DoublePaging2,
    CallOut11,
    ResetCallout1,
    Server11,
    FlatFile2,
    ReportMonitor1,
    PopUp1,
    Behavior1,
    Print1,
    PrintJob1,
    Printer1,
    CopyFunction1,
};

struct WindowRect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
};

class ViewerWindow {
public:
    virtual ~ViewerWindow() = default;

    virtual void SetCaption(const std::string& /*text*/) {}
    virtual void SetApplicationTitle(const std::string& /*text*/) {}
    virtual void SetMenuVisible(MenuItem /*item*/, bool /*visible*/) {}
    virtual void SetMenuEnabled(MenuItem /*item*/, bool /*enabled*/) {}
    virtual void SetParametersCaption(const std::string& /*caption*/) {}
    // Appends a statistics program's item to the "&Search" menu; index into
    // the statistics programs.
    virtual void AddStatisticsMenuItem(int /*index*/, const std::string& /*caption*/) {}
    // Panels 0..2 of the status bar.
    virtual void SetStatusPanel(int /*panel*/, const std::string& /*text*/) {}
    // Panel 2 yellow (a filter or exchange is selected) or in the button colour.
    virtual void SetStatusPanel2Marked(bool /*marked*/) {}
    // Paints the panel now, with the text it has.
    virtual void RepaintStatusPanel(int /*panel*/) {}
    // The status bar back in view after a command hid it.
    virtual void ShowStatusBar() {}

    virtual void ShowTerminal() {}
    // The report view steps aside; viewing itself goes on.
    virtual void HideViewBox() {}
    virtual void FocusTerminal() {}
    virtual void SetTerminalActive(bool /*active*/) {}
    virtual void RepaintTerminal() {}
    // The on-line font and the colour table changed.
    virtual void ApplyTerminalLook() {}

    // The window hidden and minimised while a program of the settings starts.
    virtual void HideMinimised() {}
    // The window made visible in its normal state and fitted to its font.
    virtual void ShowNormal() {}
    virtual void SizeToFont() {}
    virtual void BringToFront() {}
    // The screen's size, for the test of the stored window position.
    virtual WindowRect ScreenRect() const { return {0, 0, 1024, 768}; }
    // The window's rectangle; false when it cannot be taken.
    virtual bool GetWindowRect(WindowRect& /*rect*/) const { return false; }

    virtual void Beep() {}
    // Posts a close request that runs the close sequence from the event loop.
    virtual void RequestClose() {}
    // Ends the event loop at once (a refused second instance).
    virtual void Quit() {}

    // The multi-port window with its four timers; nullptr when there is no
    // window, and the core then runs a bare intake itself.
    virtual MultiPortIntake* CreateMultiPort1(MultiPortParts& /*parts*/, bool /*show*/) { return nullptr; }
    virtual void FreeMultiPort1() {}

    // Runs a defragmentation in its window; false when there is no window
    // and the core is to run it without one.
    virtual bool RunDefragWindow(const DefragLinks& /*links*/, const std::string& /*date*/) { return false; }

    // Ctrl-F6 without an import: the import window, modal.
    virtual void OpenImportWindow() {}
    // The clipboard text for Ctrl-V; empty when it holds none.
    virtual std::string ClipboardText() const { return {}; }
};

} // namespace kestova
