/*
 * Builds the links through which the analysis subsystem's behaviour reload and its window reach
 * the main window, the viewing part and the call-out. The reload shows records in the view and
 * reads their lines back. The window factory, handed to the analysis subsystem, makes a
 * BehaviorForm with links to the pop-up, terminal, settings, store and replay. Every lambda holds
 * references, so the subsystems and the form must outlive the links.
 */
#include "apps/BehaviorWiring.h"

#include "analysis/AnalysisSubsystem.h"
#include "analysis/widgets/BehaviorForm.h"
#include "callout/CallOutSubsystem.h"
#include "callout/PopUpControl.h"
#include "core/store/ReportStore.h"
#include "core/terminal/widgets/TerminalWindow.h"
#include "viewer/widgets/MainForm.h"
#include "viewing/ViewingSubsystem.h"

#include <QAction>
#include <QCoreApplication>

namespace kestova {

const std::vector<std::string>* ShowReportForReload(ReportDisplay& display, const T_ReportIndex_rec& rec)
{
    // The view's Shown count changes when a report comes on the screen. If it goes from 7 to 8,
    // the view's lines are handed back; if it stays at 7, the view still holds the earlier report
    // and null is returned.
    const uint64_t shown = display.Model().Shown;
    display.DisplayReport(rec);
    return display.Model().Shown != shown ? &display.Model().Lines : nullptr;
}

void WireBehavior(AnalysisSubsystem& analysis, TMainForm& form, ViewingSubsystem& viewing, CallOutSubsystem& callOut)
{
    ViewerCore& core = form.Core();
    BehaviorReloadLinks links;
    links.ShowReport = [&viewing](const T_ReportIndex_rec& rec) -> const std::vector<std::string>* {
        // Returns null while no display exists.
        ReportDisplay* display = viewing.Display();
        return display ? ShowReportForReload(*display, rec) : nullptr;
    };
    links.ReturnOnline = [&core, &viewing] {
        // The exchange is kept over Esc1Click and put back, so returning on-line stays on the
        // exchange the reload was on.
        const uint8_t exchange = core.View().CurrentExchange;
        viewing.Esc1Click();
        core.View().CurrentExchange = exchange;
    };
    links.CurrentExchange = [&core] { return core.View().CurrentExchange; };
    links.SelectExchange = [&viewing] { viewing.F4Exchange1Click(); };
    links.ViewCommandsEnabled = [&form](bool enabled) {
        // Actions are looked up by object name; a name with no matching action is skipped.
        for (const char* name : {"Search1", "F8prior2", "Menu1", "F9Next2"}) {
            if (QAction* action = form.findChild<QAction*>(name))
                action->setEnabled(enabled);
        }
    };
    links.ProcessEvents = [] { QCoreApplication::processEvents(); };
    analysis.SetBehaviorLinks(std::move(links), [&core, &form, &callOut](BehaviorIndicator& indicator,
                                                                         BehaviorReload& reload) {
        BehaviorFormLinks window;
        window.ClearPopUpBlink = [&callOut] {
            if (PopUpControl* popUp = callOut.PopUp())
                popUp->ClearBlinkClass();
        };
        window.WriteTerminalSection = [&core] { core.SettingsFile().WriteTerminalSection(); };
        // As typed into the terminal: the reload disables "Search" so that
        // its keys cannot move the view it reads from.
        window.MainWindowKey = [&core, &form](const QKeyEvent& key) {
            if (!form.DisabledMenuTakes(key))
                TerminalWindow::PassKey(core.Keys(), key);
        };
        window.StoreBlocked = [&core] {
            // Reports the store as not blocked while the program is closing or when there is no
            // store.
            return !core.ProgramClosing && core.Store() && core.Store()->StoreBlocked();
        };
        window.ReplayToggle = [&core] { core.ReplayToggle(); };
        // Top-level: the subsystem frees it, not the main window.
        return std::make_unique<BehaviorForm>(indicator, reload, core.Settings(), std::move(window));
    });
}

} // namespace kestova
