#pragma once
// The viewer's main window: the on-line terminal, the three-panel status bar,
// the main menu and the timers. It owns the viewer core and runs one idle
// pass whenever the event loop is about to wait; the work itself is the
// core's.

#include "viewer/ViewerCore.h"
#include "viewing/ViewKeys.h"

#include <QMainWindow>
#include <QTimer>

#include <map>
#include <vector>
#include <memory>

class QAction;
class QKeyEvent;
class QLabel;
class QMenu;

namespace kestova {

class N7Decoder;
class TerminalWindow;
class TMultiPort1;
class ViewBox;
class ViewingSubsystem;
class ViewWindowSet;
struct ViewWindowLinks;

class TMainForm : public QMainWindow, public ViewerWindow {
    Q_OBJECT

public:
    TMainForm(ViewerStartInfo start, ViewerSubsystems subsystems, SoundOutput& sounds, MessageBoxService& messages,
              QWidget* parent = nullptr);
    ~TMainForm() override;

    // The start-up; the timers and the idle pass run from here on.
    StartOutcome FormCreate();
    // A stop signal: the close sequence without the confirmation box; during
    // the start-up it ends the start-up's waits and closes once it is over.
    void CloseFromSignal();

    ViewerCore& Core() { return *core_; }
    TerminalWindow* Terminal() const { return terminal_; }
    // The report view over the terminal.
    ViewBox* View() const { return viewBox_; }
    // The view's windows made and handed to the viewing subsystem as links.
    void AttachViewing(ViewingSubsystem& viewing);
    ViewWindowSet* ViewWindows() const { return viewWindows_.get(); }
    // The view box, the "Expand N7" item and the view's windows follow the
    // view model.
    void MirrorView();
    // The window's size into the settings; the view box keeps its font.
    void FormResize();
    QLabel* StatusLine(int panel) const { return panels_[panel]; }
    // A menu item by its name ("About1", "Search1", ...).
    QAction* Item(const QString& name) const;
    // The key belongs to an item of a menu the program has disabled: it
    // does nothing, wherever it is typed.
    bool DisabledMenuTakes(const QKeyEvent& key) const;

    QTimer Timer100Msec, SendMsgTimer, Timer500msec, Timer1Sec, Timer60Sec, Timer5Minutes;

    // ViewerWindow
    void SetCaption(const std::string& text) override;
    void SetApplicationTitle(const std::string& text) override;
    void SetMenuVisible(MenuItem item, bool visible) override;
    void SetMenuEnabled(MenuItem item, bool enabled) override;
    void SetParametersCaption(const std::string& caption) override;
    void AddStatisticsMenuItem(int index, const std::string& caption) override;
    void SetStatusPanel(int panel, const std::string& text) override;
    void SetStatusPanel2Marked(bool marked) override;
    void RepaintStatusPanel(int panel) override;
    void ShowStatusBar() override;
    void ShowTerminal() override;
    void HideViewBox() override;
    void FocusTerminal() override;
    void RepaintTerminal() override;
    void ApplyTerminalLook() override;
    void HideMinimised() override;
    void ShowNormal() override;
    void SizeToFont() override;
    void BringToFront() override;
    WindowRect ScreenRect() const override;
    bool GetWindowRect(WindowRect& rect) const override;
    void Beep() override;
    void RequestClose() override;
    void Quit() override;
    MultiPortIntake* CreateMultiPort1(MultiPortParts& parts, bool show) override;
    void FreeMultiPort1() override;
    bool RunDefragWindow(const DefragLinks& links, const std::string& date) override;
    void OpenImportWindow() override;
    std::string ClipboardText() const override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenu();
    QAction* AddItem(QMenu* menu, const char* name, const QString& caption, const QKeySequence& shortcut,
                     std::function<void()> handler);
    QMenu* AddMenu(QMenu* parent, const char* name, const QString& caption);
    void RunGuarded(const char* name, const std::function<void()>& body);
    void ExchangesClick();
    void ParametersItemClick();
    void UpdateMultiPortNames();
    void FinishClose();
    void ViewCommand(ViewKeyAction action);
    void FillViewLinks(ViewWindowLinks& links);

    std::unique_ptr<ViewerCore> core_;
    ViewingCommands& viewing_;
    ViewingSteps& viewingSteps_;
    CallOutWindows& callOutWindows_;
    TerminalWindow* terminal_ = nullptr;
    ViewBox* viewBox_ = nullptr;
    std::unique_ptr<ViewWindowSet> viewWindows_;
    std::unique_ptr<N7Decoder> n7_;
    QLabel* panels_[3] = {};
    std::map<QString, QAction*> items_;
    std::map<MenuItem, QAction*> menuItems_;
    // Items with a shortcut and the menu each sits in.
    std::vector<std::pair<QAction*, QMenu*>> shortcutItems_;
    QMenu* search1_ = nullptr;
    TMultiPort1* multiPort1_ = nullptr;
    bool closed_ = false;
    bool wokeAfterClose_ = false;  // the loop woken once after a close in an idle pass
    bool starting_ = false;
    bool stopRequested_ = false;
    QMetaObject::Connection idleConnection_;
};

} // namespace kestova
