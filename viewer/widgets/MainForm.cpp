/*
 * The Qt main window of the viewer, which builds the ViewerCore and serves the core's window
 * requests: captions, menu items, status panels, the terminal and the sub-windows. The constructor
 * stacks the report view over the terminal, routes view-box keys to the viewing commands, builds
 * the menu and ties six timers to the core's ticks. FormCreate runs the core's start, then hooks
 * an idle pass onto the event dispatcher and starts the timers. Menu and key commands go through
 * RunGuarded, which drops them once the core is closing. Both close paths end in FinishClose,
 * which stops the timers, runs the core's FormDestroy and posts a quit.
 */
#include "viewer/widgets/MainForm.h"

#include <utility>

#include "core/import/ReportImport.h"
#include "core/import/widgets/F6Include.h"
#include "core/multiport/widgets/MultiPortWindow.h"
#include "core/port/widgets/PortOptionsDlg.h"
#include "core/store/widgets/DefragForm.h"
#include "core/terminal/widgets/TerminalWindow.h"
#include "core/widgets/ExchangeDlg.h"
#include "platform/TickWait.h"
#include "callout/CallOutServices.h"
#include "analysis/n7/N7Decoder.h"
#include "viewing/ReportDisplay.h"
#include "viewing/ViewingServices.h"
#include "viewing/ViewingSubsystem.h"
#include "core/widgets/QtText.h"
#include "viewing/widgets/ViewBox.h"
#include "viewing/widgets/ViewDialogs.h"
#include "viewing/widgets/ViewWindows.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDialog>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedLayout>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>

namespace kestova {

TMainForm::TMainForm(ViewerStartInfo start, ViewerSubsystems subsystems, SoundOutput& sounds,
                     MessageBoxService& messages, QWidget* parent)
    : QMainWindow(parent),
      viewing_(subsystems.ViewingMenu),
      viewingSteps_(subsystems.Viewing),
      callOutWindows_(subsystems.CallOutWindow)
{
    // The core is built first because the terminal and its key handler below are made from the
    // core's terminal and keys, so core_ must exist before the widgets.
    core_ = std::make_unique<ViewerCore>(std::move(start), ViewerNeighbours{subsystems, *this, sounds, messages});
    setWindowTitle("Kestova");
    // The report view lies over the terminal and fills the same area.
    auto* client = new QWidget(this);
    auto* faces = new QStackedLayout(client);
    // StackAll lets both widgets be visible at once, so visibility and raise() decide which one is
    // seen; the view box starts hidden so the terminal shows.
    faces->setStackingMode(QStackedLayout::StackAll);
    terminal_ = new TerminalWindow(core_->Terminal(), &core_->Keys(), client);
    viewBox_ = new ViewBox(client);
    faces->addWidget(terminal_);
    faces->addWidget(viewBox_);
    faces->setCurrentWidget(terminal_);
    viewBox_->hide();
    // Both faces pass their events through eventFilter first, so keys of a disabled menu's items
    // can be swallowed before the widgets' own handlers act on them.
    terminal_->installEventFilter(this);
    viewBox_->installEventFilter(this);
    viewBox_->OnKeyDown = [this] { viewingSteps_.RestartViewIdleTime(); };
    viewBox_->OnCommand = [this](ViewKeyAction action) { ViewCommand(action); };
    // Print and PrintJob act only in view mode, and Esc goes through RunGuarded so it is dropped
    // while closing; after every character, None included, the view is mirrored from the model.
    viewBox_->OnCharacter = [this](ViewCharAction c) {
        viewingSteps_.RestartViewIdleTime();
        switch (c) {
        case ViewCharAction::Esc: RunGuarded("ViewBoxKeyPress", [this] { viewing_.Esc1Click(); }); break;
        case ViewCharAction::Print:
            if (core_->View().ViewMode)
                viewing_.Print1Click();
            break;
        case ViewCharAction::PrintJob:
            if (core_->View().ViewMode)
                viewing_.PrintJob1Click();
            break;
        case ViewCharAction::None: break;
        }
        MirrorView();
    };
    setCentralWidget(client);
    // Three labels form status panels 0..2, and only panel 2 gets stretch 1, so it takes the
    // remaining width while panels 0 and 1 keep minimum widths of 90 and 110.
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setObjectName(QStringLiteral("StatusLine%1").arg(i));
        statusBar()->addWidget(panels_[i], i == 2 ? 1 : 0);
    }
    panels_[0]->setMinimumWidth(90);
    panels_[1]->setMinimumWidth(110);
    BuildMenu();

    // Each row pairs a timer with its interval in milliseconds and the core tick it drives: 100 ms
    // twice, then 500 ms, 1 s, 60 s and 300000 ms (5 minutes). They are only set up here;
    // FormCreate starts them after the core's start.
    const struct {
        QTimer* timer;
        int ms;
        void (ViewerCore::*tick)();
    } timers[] = {
        {&Timer100Msec, 100, &ViewerCore::Timer100MsecTimer},  {&SendMsgTimer, 100, &ViewerCore::SendMsgTimerTimer},
        {&Timer500msec, 500, &ViewerCore::Timer500msecTimer},  {&Timer1Sec, 1000, &ViewerCore::Timer1SecTimer},
        {&Timer60Sec, 60000, &ViewerCore::Timer60SecTimer},    {&Timer5Minutes, 300000, &ViewerCore::Timer5MinutesTimer},
    };
    for (const auto& t : timers) {
        t.timer->setInterval(t.ms);
        // The member pointer is captured by value, so each connection calls its own tick on the
        // core held in core_.
        connect(t.timer, &QTimer::timeout, this, [this, tick = t.tick] { ((*core_).*tick)(); });
    }
}

// The order matters: the idle hook is cut so no pass runs on a half-destroyed form, the timers
// stop so no tick reaches the core, and the multi-port window and terminal go before the core.
TMainForm::~TMainForm()
{
    if (idleConnection_)
        disconnect(idleConnection_);
    for (QTimer* t : {&Timer100Msec, &SendMsgTimer, &Timer500msec, &Timer1Sec, &Timer60Sec, &Timer5Minutes})
        t->stop();
    delete multiPort1_;
    multiPort1_ = nullptr;
    // The terminal paints the core's engine: it goes first.
    delete terminal_;
    terminal_ = nullptr;
    core_.reset();
}

StartOutcome TMainForm::FormCreate()
{
    // starting_ marks the core's start, so a stop signal arriving inside it is only recorded by
    // CloseFromSignal instead of running the close sequence mid-start.
    starting_ = true;
    const StartOutcome outcome = core_->FormCreate();
    starting_ = false;
    // Neither leaves a window: the program ends.
    if (outcome == StartOutcome::SecondInstance || outcome == StartOutcome::BadDataFolder
        || outcome == StartOutcome::LockFailed || outcome == StartOutcome::SettingsUnreadable)
        return outcome;
    // A start that stopped shows its message in the window.
    if (outcome != StartOutcome::Running)
        show();
    // One idle pass each time the event loop is about to wait: after every
    // burst of events, and never while nothing happens. While a search has
    // work the loop does not wait: the next pass follows the events at once.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        idleConnection_ = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            // A pass is skipped whenever IdlePassAllowed says no; FreeMultiPort1 relies on the
            // same test to tell when it is inside a tick wait.
            if (!IdlePassAllowed())
                return;
            core_->AppIdle();
            MirrorView();
            // A close finished inside the pass (a stop signal served by a
            // copy burst) posted its quit there; the loop must not block on it.
            // Once: the loops of a closed form must not spin.
            if (core_->IdleWorkPending() || (closed_ && !std::exchange(wokeAfterClose_, true)))
                QMetaObject::invokeMethod(this, [] {}, Qt::QueuedConnection);
        });
    // The timers start only after the hook is in place, so the first ticks find the core started.
    for (QTimer* t : {&Timer100Msec, &SendMsgTimer, &Timer500msec, &Timer1Sec, &Timer60Sec, &Timer5Minutes})
        t->start();
    // A stop signal that came during the start was only recorded, and it is served now that the
    // start is complete and the timers run.
    if (stopRequested_)
        CloseFromSignal();
    return outcome;
}

// ---------------------------------------------------------------------------
// Menu

QMenu* TMainForm::AddMenu(QMenu* parent, const char* name, const QString& caption)
{
    // With no parent, the menu goes onto the menu bar. The menu and its action share one object
    // name, and items_ maps that name to the action, so Item finds menus and items alike; a
    // repeated name overwrites the earlier entry.
    QMenu* menu = parent ? parent->addMenu(caption) : menuBar()->addMenu(caption);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    items_[name] = menu->menuAction();
    return menu;
}

// Items with a shortcut are recorded with their menu in shortcutItems_, which DisabledMenuTakes
// scans. The lambda keeps name as a raw pointer, so the name must outlive the action, as the
// string literals from BuildMenu do.
QAction* TMainForm::AddItem(QMenu* menu, const char* name, const QString& caption, const QKeySequence& shortcut,
                            std::function<void()> handler)
{
    QAction* action = menu ? menu->addAction(caption) : menuBar()->addAction(caption);
    action->setObjectName(name);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        shortcutItems_.emplace_back(action, menu);
    }
    connect(action, &QAction::triggered, this, [this, name, handler = std::move(handler)] {
        RunGuarded(name, handler);
    });
    items_[name] = action;
    return action;
}

void TMainForm::RunGuarded(const char* name, const std::function<void()>& body)
{
    // Once the core is closing, every menu and key command is dropped here; otherwise the name and
    // body go to the core's Guarded.
    if (core_->ProgramClosing)
        return;
    core_->Guarded(name, body);
}

void TMainForm::BuildMenu()
{
    ViewingCommands& v = viewing_;
    CallOutWindows& co = callOutWindows_;
    ViewerCore& c = *core_;
    const QKeySequence none;

    QMenu* menu1 = AddMenu(nullptr, "Menu1", "&Menu");
    menu1->menuAction()->setShortcut(Qt::Key_F10);
    // A menu's own action does nothing when its shortcut fires; a second
    // shortcut on the same key would make both ambiguous, so neither fired.
    connect(menu1->menuAction(), &QAction::triggered, this,
            [this, menu1] { menuBar()->setActiveAction(menu1->menuAction()); });

    AddItem(menu1, "About1", "&About", none, [&v] { v.About1Click(); });
    AddItem(menu1, "ParametersAltP2", "&Parameters", none, [this] { ParametersItemClick(); });
    // menuItems_ holds the actions the core may show, hide or disable through SetMenuVisible and
    // SetMenuEnabled; items not entered there are out of the core's reach.
    menuItems_[MenuItem::CopyFunction1] = AddItem(menu1, "CopyFunction1", "&Copy", none, [&v] { v.CopyFunction1Click(); });
    AddItem(menu1, "RrnToGroup", "&Rrn to Group", none, [&v] { v.RrnToGroupClick(); });
    AddItem(menu1, "Filters", "&Filters", none, [&c] { c.FiltersClick(); });
    AddItem(menu1, "Exchanges", "&Exchanges", none, [this] { ExchangesClick(); });
    AddItem(menu1, "Delete", "&Delete Times", none, [&v] { v.DeleteClick(); });
    AddItem(menu1, "Preferences", "Preference&s", none, [&c] { c.PreferencesClick(); });
    menuItems_[MenuItem::DoublePaging2] = AddItem(menu1, "DoublePaging2", "Double Paging", none, [&co] { co.ShowDoublePaging1(); });
    menuItems_[MenuItem::CallOut11] = AddItem(menu1, "CallOut11", "Call-Out", none, [&c] { c.CallOut11Click(); });
    menuItems_[MenuItem::Server11] = AddItem(menu1, "Server11", "Server", none, [&c] { c.Server11Click(); });
    menuItems_[MenuItem::FlatFile2] = AddItem(menu1, "FlatFile2", "Flat File", none, [&v] { v.FlatFile2Click(); });
    QMenu* printer1 = AddMenu(menu1, "Printer1", "Pr&inter");
    menuItems_[MenuItem::Printer1] = printer1->menuAction();
    AddItem(printer1, "Type1", "Select", none, [&v] { v.PrinterType1Click(); });
    AddItem(printer1, "PrinterFonts", "Fonts", none, [&v] { v.PrinterFontsClick(); });
    QMenu* fonts1 = AddMenu(menu1, "Fonts1", "F&onts");
    AddItem(fonts1, "Online1", "Online", none, [&v] { v.Online1Click(); });
    AddItem(fonts1, "Viewing", "Viewing", none, [&v] { v.ViewingClick(); });
    AddItem(fonts1, "Colors1", "Colors", none, [&v] { v.Colors1Click(); });
    menu1->addSeparator()->setObjectName("N1");
    // "Alt-F4" is only text in the caption, because the item is added with no shortcut of its own.
    AddItem(menu1, "ExitF41", "E&xit             Alt-F4", none, [&c] { c.ExitF41Click(); });

    search1_ = AddMenu(nullptr, "Search1", "&Search");
    AddItem(search1_, "F3Filter1", "F&ilter", Qt::Key_F3, [&v] { v.F3filterClick(); });
    AddItem(search1_, "F4Exch1", "&Exch", Qt::Key_F4, [&v] { v.F4Exchange1Click(); });
    AddItem(search1_, "F5Time1", "&Time", Qt::Key_F5, [&v] { v.DateTime1Click(); });
    AddItem(search1_, "F7Find1", "&Find", Qt::Key_F7, [&v] { v.F7Search1Click(); });
    AddItem(search1_, "ExcludeRRN1", "Exclude RRN", none, [&v] { v.ExcludeRRN1Click(); });
    // Print and Print Job each come twice: a hidden item on Ctrl and a visible one on Alt, with
    // the same handler. Hidden items take no key in DisabledMenuTakes, so Ctrl+P and Ctrl+O reach
    // the terminal as characters.
    AddItem(search1_, "Print", "Print", QKeySequence(Qt::CTRL | Qt::Key_P), [&v] { v.Print1Click(); })->setVisible(false);
    menuItems_[MenuItem::Print1] = AddItem(search1_, "Print1", "Print", QKeySequence(Qt::ALT | Qt::Key_P), [&v] { v.Print1Click(); });
    AddItem(search1_, "PrintJob", "Print Job", QKeySequence(Qt::CTRL | Qt::Key_O), [&v] { v.PrintJob1Click(); })
        ->setVisible(false);
    menuItems_[MenuItem::PrintJob1] =
        AddItem(search1_, "PrintJob1", "Print Job", QKeySequence(Qt::ALT | Qt::Key_O), [&v] { v.PrintJob1Click(); });
    // Break1 is the last item added with a shortcut, so the pop_back below removes exactly its
    // entry. Any shortcut item added between this call and the pop_back would be removed instead.
    AddItem(search1_, "Break1", "Break", QKeySequence(Qt::SHIFT | Qt::Key_F9), [&c] { c.Keys().Break1Click(); });
    // The break is the line's, not the view's: with the menu disabled the
    // terminal still sends it.
    shortcutItems_.pop_back();

    // Items added with a null menu go straight onto the menu bar as actions.
    AddItem(nullptr, "F8prior2", "F8:Prior", none, [&v] { v.F8prior2Click(); });
    AddItem(nullptr, "F9Next2", "F9:Next", none, [&v] { v.F9Next2Click(); });
    QMenu* help = AddMenu(nullptr, "Help", "Help");
    AddItem(help, "Help1", "&Help", none, [&v] { v.HelpContents(); });
    AddItem(help, "HelponRRN1", "Help on RRN", none, [&v] { v.HelponRRN1Click(); });
    AddItem(help, "HelpSetup1", "Help Setup", none, [&v] { v.HelpSetup1Click(); });
    AddItem(nullptr, "Esc1", "Esc", none, [&v] { v.Esc1Click(); });
    menuItems_[MenuItem::ResetCallout1] = AddItem(nullptr, "ResetCallout1", "Reset Callout", none, [&c] { c.ResetCallout1Click(); });
    menuItems_[MenuItem::PopUp1] = AddItem(nullptr, "PopUp1", "PopUp", none, [&co] { co.ShowPopUpForm(false); });
    menuItems_[MenuItem::Behavior1] = AddItem(nullptr, "Behavior1", "Behavior", none, [&c] { c.Behavior1Click(); });
    // ExpandN71 starts hidden, and MirrorView shows it whenever the view model's ExpandN7Visible
    // is set.
    AddItem(nullptr, "ExpandN71", "Expand N7", none, [&v] { v.ExpandN71Click(); })->setVisible(false);
    AddItem(nullptr, "Resort1", "Resort", none, [] {})->setVisible(false);
    AddItem(nullptr, "Defrag1", "Defrag", none, [&c] { c.Defrag1Click(); })->setVisible(false);
    menuItems_[MenuItem::ReportMonitor1] =
        AddItem(nullptr, "ReportMonitor1", "Report Monitor", none, [&c] { c.ReportMonitor1Click(); });

    // These seven items start hidden; the core can show them later through SetMenuVisible.
    for (MenuItem hidden : {MenuItem::DoublePaging2, MenuItem::ReportMonitor1, MenuItem::CallOut11,
                            MenuItem::ResetCallout1, MenuItem::Server11, MenuItem::FlatFile2, MenuItem::Behavior1})
        menuItems_[hidden]->setVisible(false);
}

QAction* TMainForm::Item(const QString& name) const
{
    // Any menu or item is found by its object name; an unknown name gives nullptr.
    const auto it = items_.find(name);
    return it == items_.end() ? nullptr : it->second;
}

void TMainForm::ExchangesClick()
{
    // A start stopped before the tables were read would show blank names
    // and save them, with the unread filters, over both table files.
    if (!core_->TablesLoaded)
        return;
    // The dialog is given a callback that refreshes the multi-port window's exchange names, and
    // exec blocks until the dialog closes.
    TExchangeDlg dialog(core_->Tables(), core_->DataDir, core_->Settings().UseMulti, [this] { UpdateMultiPortNames(); },
                        this);
    dialog.exec();
}

void TMainForm::UpdateMultiPortNames()
{
    // With no multi-port window, there is nothing to refresh.
    if (multiPort1_)
        multiPort1_->UpdateExchangeName();
}

void TMainForm::ParametersItemClick()
{
    ViewerCore& c = *core_;
    // The core runs the port dialog through this lambda. The dialog is seeded with the port's
    // current baud, and its Execute result goes back to the core.
    const auto outcome = c.ParametersItemClick([this, &c] {
        TComPortOptions dialog(c.Settings(), AvailableSerialPorts(c.DataDir), this);
        dialog.AssignPort(c.Port().CurrentBaud());
        return dialog.Execute();
    });
    // The window is shown and raised only for the ShowMultiPort outcome, and only if it exists.
    if (outcome == MainPort::ParametersOutcome::ShowMultiPort && multiPort1_) {
        multiPort1_->show();
        multiPort1_->raise();
    }
}

void TMainForm::AddStatisticsMenuItem(int index, const std::string& caption)
{
    // Statistics items are added directly rather than through AddItem. Each is named
    // Statistics<index>, calls the core's StatisticsClick with that index, and is not entered in
    // items_.
    QAction* action = search1_->addAction(QString::fromStdString(caption));
    action->setObjectName(QStringLiteral("Statistics%1").arg(index));
    connect(action, &QAction::triggered, this, [this, index] { core_->StatisticsClick(index); });
}

// ---------------------------------------------------------------------------
// ViewerWindow

void TMainForm::SetCaption(const std::string& text)
{
    setWindowTitle(ToQt(text));
}

void TMainForm::SetApplicationTitle(const std::string& text)
{
    QApplication::setApplicationDisplayName(ToQt(text));
}

void TMainForm::SetMenuVisible(MenuItem item, bool visible)
{
    // For an item not in menuItems_, operator[] inserts a null entry and nothing changes.
    if (QAction* a = menuItems_[item])
        a->setVisible(visible);
}

void TMainForm::SetMenuEnabled(MenuItem item, bool enabled)
{
    if (QAction* a = menuItems_[item])
        a->setEnabled(enabled);
}

void TMainForm::SetParametersCaption(const std::string& caption)
{
    // items_ is indexed without a check, since BuildMenu enters this item in the constructor.
    items_["ParametersAltP2"]->setText(QString::fromStdString(caption));
}

void TMainForm::SetStatusPanel2Marked(bool marked)
{
    // Marking turns auto fill on so the yellow window colour is painted. Unmarking turns it off
    // and sets the colour back to the form's button colour.
    panels_[2]->setAutoFillBackground(marked);
    QPalette colours = panels_[2]->palette();
    colours.setColor(QPalette::Window, marked ? QColor(Qt::yellow) : palette().color(QPalette::Button));
    panels_[2]->setPalette(colours);
}

void TMainForm::SetStatusPanel(int panel, const std::string& text)
{
    // A panel number outside 0..2 is ignored.
    if (panel < 0 || panel > 2)
        return;
    const QString shown = ToQt(text);
    // Only a change repaints, so an idle pass leaves the event loop quiet.
    if (panels_[panel]->text() != shown)
        panels_[panel]->setText(shown);
}

void TMainForm::RepaintStatusPanel(int panel)
{
    if (panel >= 0 && panel <= 2)
        panels_[panel]->repaint();
}

void TMainForm::ShowStatusBar()
{
    if (statusBar()->isHidden())
        statusBar()->show();
}

void TMainForm::ShowTerminal()
{
    terminal_->show();
}

void TMainForm::HideViewBox()
{
    viewBox_->hide();
}

void TMainForm::FocusTerminal()
{
    // The focus moves only while the form is visible, and is left alone if the terminal already
    // has it.
    if (isVisible() && !terminal_->hasFocus())
        terminal_->setFocus();
}

void TMainForm::RepaintTerminal()
{
    terminal_->update();
}

void TMainForm::ApplyTerminalLook()
{
    // The font is read from the core's settings at call time, and a repaint is then scheduled.
    terminal_->SetOnlineFont(core_->Settings().OnlineFont);
    terminal_->update();
}

void TMainForm::HideMinimised()
{
    hide();
    // The minimised flag is added and the other state flags are kept; ShowNormal removes only that
    // flag again.
    setWindowState(windowState() | Qt::WindowMinimized);
}

void TMainForm::ShowNormal()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
}

void TMainForm::SizeToFont()
{
    // Nothing happens before the core marks the window ready.
    if (!core_->MainWindowReady)
        return;
    // No resize of our own is stored back while the window moves.
    core_->MainWindowReady = false;
    const ViewerSettings& s = core_->Settings();
    // The short rectangle is used only on line, with both ShortDisplayInOnline and UseMulti set.
    // In view mode the full Screen rectangle is used even with both flags on.
    const bool shortDisplay = !core_->View().ViewMode && s.ShortDisplayInOnline && s.UseMulti;
    if (shortDisplay)
        setGeometry(s.ShortDisplayLeft, s.ShortDisplayTop, s.ShortDisplayWidth, s.ShortDisplayHeight);
    else
        setGeometry(s.ScreenLeft, s.ScreenTop, s.ScreenWidth, s.ScreenHeight);
    // The flag comes back after setGeometry, so any resize handled while it was off stored
    // nothing.
    core_->MainWindowReady = true;
    terminal_->SetOnlineFont(s.OnlineFont);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    // The key of an item whose menu is disabled is taken by the menu, as
    // when the item is enabled: Qt would pass it on to the terminal or the
    // view, whose handlers run the same command.
    if (event->type() == QEvent::KeyPress && (watched == terminal_ || watched == viewBox_)
        && DisabledMenuTakes(*static_cast<QKeyEvent*>(event)))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

bool TMainForm::DisabledMenuTakes(const QKeyEvent& key) const
{
    // keyCombination carries key and modifiers together, so Alt+P matches only Print1 and a plain
    // P matches no item.
    const QKeySequence typed(key.keyCombination());
    // A key is taken when a visible, enabled item has it but the item's menu, or any menu above
    // it, is disabled. The walk climbs parentWidget until it leaves the QMenus. With Search1
    // disabled, F3 matches F3Filter1, the walk finds the disabled Search1, and the terminal never
    // sees F3.
    for (const auto& [action, menu] : shortcutItems_) {
        // A hidden or disabled item takes no key with its menu enabled
        // either; the terminal needs Ctrl+P and Ctrl+O as characters.
        if (action->shortcut() != typed || !action->isVisible() || !action->isEnabled())
            continue;
        for (const QMenu* m = menu; m; m = qobject_cast<const QMenu*>(m->parentWidget()))
            if (!m->menuAction()->isEnabled())
                return true;
    }
    return false;
}

void TMainForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TMainForm::FormResize()
{
    // FormResize does nothing after close, while the core is closing, and while SizeToFont holds
    // the ready flag off.
    if (closed_ || core_->ProgramClosing || !core_->MainWindowReady)
        return;
    terminal_->update();
    // The rectangle is stored only when both sides exceed 100 pixels, so a 100x600 window is not
    // stored. The terminal gets the focus only on line.
    if (width() > 100 && height() > 100) {
        core_->StoreWindowRect();
        if (!core_->View().ViewMode)
            FocusTerminal();
    }
    // The view font is reapplied on every resize that gets this far.
    viewBox_->setFont(TerminalWindow::FontOf(core_->Settings().ViewFont));
}

// ---------------------------------------------------------------------------
// The report view

void TMainForm::MirrorView()
{
    const ReportViewModel* model = viewingSteps_.ViewModel();
    // Without a model, or after close, there is nothing to mirror.
    if (!model || closed_)
        return;
    viewBox_->Mirror(*model);
    // setVisible is called only when the item's state differs from the model.
    if (QAction* expand = Item("ExpandN71"); expand && expand->isVisible() != model->ExpandN7Visible)
        expand->setVisible(model->ExpandN7Visible);
    // The separate view windows exist only once AttachViewing has run.
    if (viewWindows_)
        viewWindows_->Mirror(*model);
}

void TMainForm::ViewCommand(ViewKeyAction action)
{
    viewingSteps_.RestartViewIdleTime();
    ViewingCommands& v = viewing_;
    const bool viewing = core_->View().ViewMode;
    // printable is fixed before the command runs, from view mode and either a ready printer or
    // printing to file.
    const bool printable = viewing && (viewingSteps_.PrinterReady() || viewingSteps_.PrintToFile());
    using A = ViewKeyAction;
    RunGuarded("ViewBoxKeyDown", [&] {
        switch (action) {
        case A::Search: v.F7Search1Click(); break;
        case A::Print: if (printable) v.Print1Click(); break;
        case A::PrintJob: if (printable) v.PrintJob1Click(); break;
        case A::HelpContents: v.HelpContents(); break;
        case A::Compress1567: v.Compress1567Click(); break;
        case A::ServerFilter:
            // The server filter opens only with server support on and UseMulti off.
            if (core_->Settings().SupportServer && !core_->Settings().UseMulti)
                v.ShowServerFilter();
            break;
        case A::Filter: v.F3filterClick(); break;
        case A::Exchange: v.F4Exchange1Click(); break;
        case A::GotoDateTime: v.DateTime1Click(); break;
        case A::ImportFile:
            // As in the terminal: a running or pausing import is not started again.
            if (TReportImport* import = core_->Import())
                import->ImportControl();
            break;
        case A::StopSearch: v.StopSearch(); break;
        case A::Previous: v.F8prior2Click(); break;
        case A::Next: v.F9Next2Click(); break;
        case A::WeeklyFlatFile: v.WeeklyFlatFileNow(); break;
        case A::PaperOrEndJob: core_->Keys().PrinterKey(); break;
        default: break;
        }
    });
    // The view is mirrored after every command, even one dropped by RunGuarded.
    MirrorView();
}

void TMainForm::AttachViewing(ViewingSubsystem& viewing)
{
    // Keys the search window leaves go to ViewBoxKeyDown for an action. An action that the view
    // box's Scroll does not take, returning false, runs as a view command.
    viewWindows_ = std::make_unique<ViewWindowSet>(viewing, core_->Tables(), this, [this](QKeyEvent* event) {
        // Keys the search window does not take act as in the view box, its
        // paging included; a disabled menu's keys do nothing here either.
        viewingSteps_.RestartViewIdleTime();
        if (DisabledMenuTakes(*event))
            return;
        const ViewKeyOutcome out = ViewBoxKeyDown(event->key(), event->modifiers());
        if (out.Action != ViewKeyAction::None && !viewBox_->Scroll(out.Action))
            ViewCommand(out.Action);
    });
    ViewWindowLinks links;
    FillViewLinks(links);
    viewWindows_->Fill(links);
    // ExpandN7 is set after viewWindows_->Fill has been given the links, and the links then move
    // into the viewing subsystem.
    n7_ = std::make_unique<N7Decoder>();
    // Whenever the decoder calls its hook, pending Qt events are processed.
    n7_->SetPendingEventsHook([] { QCoreApplication::processEvents(); });
    links.ExpandN7 = [this](int rrn, const std::vector<std::string>& lines, const std::string& dataDir, bool newType) {
        return n7_->ExpandN7Report(rrn, lines, dataDir, newType);
    };
    viewing.SetViewWindowLinks(std::move(links));
}

// Each link is a callback the viewing code calls to change this window. They capture this, so they
// must not be called after the form is gone.
void TMainForm::FillViewLinks(ViewWindowLinks& l)
{
    // Showing mirrors the model first, then enables, raises and focuses the box; hiding only hides
    // it.
    l.ShowViewBox = [this](bool visible) {
        viewBox_->setVisible(visible);
        if (visible) {
            MirrorView();
            viewBox_->setEnabled(true);
            viewBox_->raise();
            viewBox_->setFocus();
        }
    };
    l.ShowTerminal = [this](bool activate) {
        if (activate)
            SetTerminalActive(true);
        terminal_->show();
        // The terminal takes the focus only while the view box is not shown over it.
        if (!viewBox_->isVisible())
            terminal_->setFocus();
    };
    l.ShowBottomLine = [this](bool visible) {
        statusBar()->setVisible(visible);
        if (visible)
            statusBar()->raise();
    };
    // The mark always goes, and the text is cleared only on request.
    l.UnmarkStatusLine2 = [this](bool clearText) {
        SetStatusPanel2Marked(false);
        if (clearText)
            panels_[2]->clear();
    };
    l.SizeToFont = [this] { SizeToFont(); };
    l.FormResize = [this] { FormResize(); };
    l.Status = [this] { core_->Status({}); };
    l.ModelChanged = [this] { MirrorView(); };
    l.Beep = [this] { Beep(); };
    l.BusyCursor = [this](bool busy) {
        if (busy)
            viewBox_->viewport()->setCursor(Qt::WaitCursor);
        else
            viewBox_->viewport()->unsetCursor();
    };
    l.EnablePrintItems = [this](bool enabled) {
        // The print items are enabled only when asked and the printer is ready, so enabled=true
        // with no ready printer disables both.
        const bool ready = enabled && viewingSteps_.PrinterReady();
        SetMenuEnabled(MenuItem::Print1, ready);
        SetMenuEnabled(MenuItem::PrintJob1, ready);
    };
    // The model is mirrored before the move, so the scroll range fits it; QScrollBar clamps the
    // new value to that range.
    l.ScrollViewLines = [this](int lines) {
        MirrorView();
        viewBox_->verticalScrollBar()->setValue(viewBox_->verticalScrollBar()->value() + lines);
    };
    l.FontDialog = [this](const FontSpec& font) -> std::pair<FontSpec, bool> {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, TerminalWindow::FontOf(font), this);
        // On cancel the old spec comes back with false; SpecOf also gets the old spec as its
        // second argument.
        return {ok ? TerminalWindow::SpecOf(chosen, font) : font, ok};
    };
    l.ApplyOnlineFont = [this] { ApplyTerminalLook(); };
    l.ApplyViewFont = [this] { viewBox_->setFont(TerminalWindow::FontOf(core_->Settings().ViewFont)); };
}

void TMainForm::BringToFront()
{
    // A minimised window is restored before it is raised and activated.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

WindowRect TMainForm::ScreenRect() const
{
    const QScreen* screen = QApplication::primaryScreen();
    // Without a primary screen, ViewerWindow's default rectangle of 0, 0, 1024, 768 is returned.
    if (!screen)
        return ViewerWindow::ScreenRect();
    const QRect r = screen->geometry();
    return {r.left(), r.top(), r.width(), r.height()};
}

bool TMainForm::GetWindowRect(WindowRect& rect) const
{
    // A hidden window gives false and leaves rect untouched.
    if (!isVisible())
        return false;
    const QRect r = geometry();
    rect = {r.left(), r.top(), r.width(), r.height()};
    return true;
}

void TMainForm::Beep()
{
    QApplication::beep();
}

void TMainForm::RequestClose()
{
    // The call is queued, so the close runs from the event loop after the caller has returned.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TMainForm::Quit()
{
    // The quit is queued too, so it ends the loop only after the current event.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

MultiPortIntake* TMainForm::CreateMultiPort1(MultiPortParts& parts, bool show)
{
    // The window is created once; a later call reuses it and ignores the new parts.
    if (!multiPort1_)
        multiPort1_ = new TMultiPort1(parts.Settings, parts.Names, parts.Sink, parts.MultiPortQueue,
                                      parts.ReportLines, parts.MultiPortLock, parts.Host);
    if (show) {
        multiPort1_->show();
        multiPort1_->raise();
    }
    // The intake pointer stays valid until FreeMultiPort1 or the destructor deletes the window.
    return &multiPort1_->Intake();
}

void TMainForm::FreeMultiPort1()
{
    // multiPort1_ is cleared first, so a second call finds nullptr and returns.
    TMultiPort1* window = std::exchange(multiPort1_, nullptr);
    if (!window)
        return;
    // Inside a tick wait the intake's own code may lie below us on the stack
    // (it waits before connects and answers): it goes once that code is done.
    if (!IdlePassAllowed()) {
        window->hide();
        window->deleteLater();
        return;
    }
    delete window;
}

bool TMainForm::RunDefragWindow(const DefragLinks& links, const std::string& date)
{
    // The form lives only for this call, so Execute1 runs while it exists and the form goes on
    // return; true tells the core that the window ran it.
    TDefragForm form(links);
    form.show();
    form.raise();
    form.Execute1(date);
    return true;
}

void TMainForm::OpenImportWindow()
{
    // Without an import, nothing opens.
    if (!core_->Import())
        return;
    // The names callback is passed only while a multi-port window exists; otherwise an empty
    // function is passed.
    TF6_Form form(*core_->Import(), core_->Tables(), core_->SettingsFile(), core_->DataDir,
                  multiPort1_ ? std::function<void()>([this] { UpdateMultiPortNames(); }) : std::function<void()>(),
                  this);
    form.exec();
}

std::string TMainForm::ClipboardText() const
{
    // A clipboard with no text gives an empty string.
    return TerminalWindow::ClipboardText().value_or(std::string());
}

// ---------------------------------------------------------------------------
// Close

void TMainForm::closeEvent(QCloseEvent* event)
{
    // A close after FinishClose is accepted without asking the core again.
    if (closed_) {
        event->accept();
        return;
    }
    // The close button passes true to FormCloseQuery, while a stop signal passes false; a refusal
    // keeps the window open.
    if (!core_->FormCloseQuery(true)) {
        event->ignore();
        return;
    }
    event->accept();
    FinishClose();
}

void TMainForm::CloseFromSignal()
{
    if (closed_)
        return;
    if (starting_) {
        // The close sequence must not run inside the start-up.
        stopRequested_ = true;
        core_->StopRequested = true;
        return;
    }
    // The view is left before the core is asked, and a refusal leaves everything running.
    core_->LeaveViewForClose();
    if (!core_->FormCloseQuery(false))
        return;
    FinishClose();
    // The window is hidden rather than closed; the queued quit ends the loop.
    hide();
}

void TMainForm::FinishClose()
{
    // closed_ is set first, so resize, mirror and close events during FormDestroy already see the
    // form as closed.
    closed_ = true;
    for (QTimer* t : {&Timer100Msec, &SendMsgTimer, &Timer500msec, &Timer1Sec, &Timer60Sec, &Timer5Minutes})
        t->stop();
    core_->FormDestroy();
    multiPort1_ = nullptr;  // freed by the close sequence
    // The loop quits after the current event, and the idle hook wakes it once more if it would
    // otherwise block.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace kestova
