// The viewer's idle pass, timer ticks, menu commands and the hooks through
// which the port, terminal, import and multi-port intake reach the program.

#include "viewer/ViewerCore.h"

#include "analysis/AnalysisServices.h"
#include "callout/CallOutServices.h"
#include "core/TextRoutines.h"
#include "core/store/DayStore.h"
#include "core/store/Defrag.h"
#include "platform/Clock.h"
#include "platform/ErrorLog.h"
#include "platform/MessageBox.h"
#include "platform/ScopedFlag.h"
#include "platform/SoundOutput.h"
#include "platform/TickWait.h"
#include "viewing/ViewStatus.h"
#include "viewing/ViewingServices.h"

#include <QCoreApplication>

#include <cerrno>
#include <stdexcept>

namespace kestova {

namespace {

// Used when the window offers no defrag window, so the engine runs with nothing shown.
class NullDefragView final : public DefragView {
public:
    void ClearLists() override {}
    void AddFile(const std::string&) override {}
    void AddAction(const std::string&) override {}
    void HideWindow() override {}
};

// 1 = Sunday .. 7 = Saturday.
int WeekDay(const QDate& date)
{
    // Qt numbers the days 1 = Monday to 7 = Sunday; adding 1 to the remainder mod 7 moves Sunday
    // (7) to 1, Monday (1) to 2 and Saturday (6) to 7.
    return date.dayOfWeek() % 7 + 1;
}

// The colour a blinking pop-up alternates with white for its urgency class; any class other than 1
// to 3 gives AlarmBoxWhite, so such a box never changes.
uint32_t BlinkColour(int16_t urgencyClass)
{
    switch (urgencyClass) {
    case 1:
        return 0x808080;
    case 2:
        return 0x0000FF;
    case 3:
        return 0xFF0000;
    default:
        return AlarmBoxWhite;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Idle pass

void ViewerCore::AppIdle()
{
    // A question asked inside a stage runs the event loop, and with it
    // further passes: these skip only the stages that are running, so the
    // call-out and the store go on while the operator has not answered.
    if (!idleInstalled_ || ProgramClosing || !IdlePassAllowed())
        return;
    // stage names the step in progress for the exception record. An exception ends the whole pass,
    // so the later stages wait for the next pass.
    ViewingSteps& vs = n_.Viewing;
    const char* stage = "Start";
    try {
        // callOutStepBusy_ stops a nested pass, run by a question inside HandleAlarmCenter, from
        // entering the alarm centre a second time.
        if (settings_.AlarmCtrActive && !callOutStepBusy_ && n_.CallOut.AlarmCenterStepDue()) {
            ScopedFlag busy(callOutStepBusy_);
            n_.CallOut.HandleAlarmCenter();
        }

        stage = "FlatFileFlag";
        if (settings_.FlatFileFlag && (vs.FlatFileRunning() || vs.FlatFileDoNow()) && !vs.FlatFileBusy())
            vs.FlatFileExportStep();
        // The deletion waits for the buffers, and it is given a closure so it can stop once the
        // program starts closing.
        if (housekeeping_.DeleteOldDue && BuffersReady && !deleteOldBusy_) {
            ScopedFlag busy(deleteOldBusy_);
            DeleteOldReports(DataDir, tables_, settings_.Halvik, housekeeping_, [this] { return ProgramClosing; });
        }

        stage = "OutOfDiskSpace";
        // While the close question is open the operator has been asked.
        if (OutOfDiskSpace && !closeAsking_)
            DiskFullStage();

        stage = "StatusChanged";
        // The flag is cleared only after Status returns, so a Status that throws leaves it set and
        // the next pass tries again.
        if (statusLine_.StatusChanged) {
            Status(statusLine_.StatusText);
            statusLine_.StatusChanged = false;
        }
        StoreAndImportStage();

        stage = "CopyStatus";
        CopyStage();

        stage = "SearchFlag";
        // The search runs only with a store that is not blocked, the same test IdleWorkPending
        // makes.
        if (vs.SearchStepDue() && store_ && !store_->StoreBlocked())
            vs.SearchStep();

        stage = "PrintStatus";
        PrintStage();

        stage = "AdvancePaper";
        vs.AdvancePaperStep(printQueue_.PrintQueOpen);
    } catch (...) {
        RecordException("AppIdle", std::current_exception(), stage);
    }
}

// Repeats the search test of AppIdle, so the event loop skips its wait only while a search step
// would really run on the next pass.
bool ViewerCore::IdleWorkPending() const
{
    return idleInstalled_ && !ProgramClosing && n_.Viewing.SearchStepDue() && store_ && !store_->StoreBlocked();
}

// Reached from each idle pass while OutOfDiskSpace is set, which Status sets below 5 KB free; it
// shows the message, sounds, waits 200 ticks and asks the window to close.
void ViewerCore::DiskFullStage()
{
    // The view lies over the terminal and would hide the message.
    n_.Window.HideViewBox();
    ShowTerminalText("Kestova aborted: Disk full!!!!");
    n_.Sounds.PlaySystemSound(SystemSound::Default);
    WaitTicks(200);
    n_.Window.RequestClose();
}

// The port framer's pending report goes first, then the file framer's. A true answer from either
// ends the stage before the import is fed, so at most one of the three moves per pass.
void ViewerCore::StoreAndImportStage()
{
    // An imported report being stored is left to finish first.
    if (!BuffersReady || storingImport_)
        return;
    if (port_.Framer().StorePendingReport())
        return;
    {
        // storingImport_ stays set while the file framer stores, so a pass nested in that store
        // returns at the top of this stage instead of entering it again.
        ScopedFlag importing(storingImport_);
        if (fileFramer_.StorePendingReport())
            return;
    }
    import_->FeedPass();
    // The drops are told whole once the import has ended or is paused, otherwise at most once a
    // minute.
    LogImportDrops(!import_->ImportActive || import_->ImportPause > 0);
}

// Up to 50000 queue steps in one pass, serving the event loop every 1000th,
// while the queue is active and no step has said it is done.
static void QueueBurst(const bool& active, const std::function<bool()>& step)
{
    // active is read through its reference on each turn, so a step that clears the queue's flag
    // ends the burst at once. A full burst of 50000 steps serves the event loop 50 times.
    for (int i = 1; i <= 50000 && active; ++i) {
        if (step())
            break;
        if (i % 1000 == 0)
            QCoreApplication::processEvents();
    }
}

void ViewerCore::CopyStage()
{
    if (!view_.CopyActive || CopyStepBusy)
        return;
    ScopedFlag busy(CopyStepBusy);
    // The event loop is served once before the burst starts.
    QCoreApplication::processEvents();
    QueueBurst(view_.CopyActive, [this] { return n_.Viewing.CheckCopyQueue(); });
}

void ViewerCore::PrintStage()
{
    if (!printQueue_.PrintQueOpen || PrintStepBusy)
        return;
    ScopedFlag busy(PrintStepBusy);
    QueueBurst(printQueue_.PrintQueOpen, [this] { return n_.Viewing.CheckPrintQueue(); });
}

// ---------------------------------------------------------------------------
// Timers

void ViewerCore::Timer100MsecTimer()
{
    if (ProgramClosing)
        return;
    port_.Timer100MsecTimer();
}

void ViewerCore::SendMsgTimerTimer()
{
    if (ProgramClosing || !messaging_)
        return;
    messaging_->Messages().SendMsgTimerTimer();
}

void ViewerCore::Timer500msecTimer()
{
    if (ProgramClosing || timer500Busy_)
        return;
    ScopedFlag busy(timer500Busy_);
    try {
        // A positive cycle is a counter of half-second steps: only steps 1, 6, 10, 16 and 20 play
        // a sound, and every positive step moves the counter on.
        const int cycle = n_.Analysis.BeepCycle();
        if (cycle > 0) {
            switch (cycle) {
            case 1:
                n_.Sounds.PlaySystemSound(SystemSound::Asterisk);
                break;
            case 6:
                n_.Sounds.PlaySystemSound(SystemSound::Exclamation);
                break;
            case 10:
                n_.Sounds.PlaySystemSound(SystemSound::Hand);
                break;
            case 16:
                n_.Sounds.PlaySystemSound(SystemSound::Question);
                break;
            case 20:
                n_.Sounds.PlaySystemSound(SystemSound::Default);
                break;
            default:
                break;
            }
            n_.Analysis.NextBeepCycle();
        }
        const CallOutSteps& co = n_.CallOut;
        if (co.PopUpBlink()) {
            // Each tick flips the box between white and its class colour, so it blinks at half the
            // tick rate; a class whose colour is white stays white.
            const uint32_t colour = co.AlarmBoxColor() == AlarmBoxWhite ? BlinkColour(co.PopUpBlinkClass())
                                                                                : AlarmBoxWhite;
            n_.CallOut.SetAlarmBoxColor(colour);
        }
    } catch (...) {
        RecordException("Timer500msecTimer", std::current_exception());
    }
}

void ViewerCore::Timer1SecTimer()
{
    // Timer1SecEnabled is cleared while the body runs, so a wait inside lets no second tick in,
    // and it is set again after the catch, so an exception does not stop the timer.
    if (ProgramClosing || !Timer1SecEnabled)
        return;
    ViewingSteps& vs = n_.Viewing;
    // The search progress is shown before the guard and outside the try.
    if (vs.SearchFlag())
        vs.ShowSearchProgress();
    stage_ = "Start";
    Timer1SecEnabled = false;
    try {
        // A log that cannot be written keeps the entry for the next tick.
        FlushErrorText(DataDir);

        stage_ = "FlatFileDoW";
        const QDateTime now = CurrentClock().Now();
        vs.FlatFileScheduleTick(WeekDay(now.date()), now.time().hour(), settings_.FlatFileDoW, settings_.FlatFileTOD,
                                settings_.FlatFileFlag);
        port_.KeepAliveSecondTick();

        stage_ = "GetWindowRect";
        GetWindowRectStage();

        stage_ = "MultiPortStartup";
        // Each countdown uses "> 0 && --x == 0": 0 means idle, and the step fires once, on the
        // tick the count reaches zero. For example LoadMnemTranslator starts at 6, so the
        // mnemonics load on the sixth enabled tick.
        if (MultiPortStartup > 0 && --MultiPortStartup == 0) {
            if (settings_.UseMulti) {
                CreateMultiPort(false);
                n_.Window.SetParametersCaption("Multi TCP/IP Port");
                // The multi-port intake is reached through the port named "COMB"; the port's
                // report lines are cleared after it opens.
                settings_.ComPortName = "COMB";
                port_.OpenComPort();
                port_.Framer().ReportLines.Clear();
            } else {
                MultiPortFormOpen = false;
            }
        }

        stage_ = "LoadMnemTranslator";
        if (LoadMnemTranslator > 0 && --LoadMnemTranslator == 0) {
            for (const std::string& line : mnemonics_.LoadMnemData(DataDir, tables_.ExchangeNames, settings_.Halvik))
                terminal_.WriteLine(line + "\r\n");
        }

        stage_ = "OpenPortFirstTime";
        // The terminal takes the focus on each counting tick, not only when the port opens.
        if (OpenPortFirstTime > 0) {
            if (--OpenPortFirstTime == 0)
                port_.OpenPortFirstTime();
            n_.Window.FocusTerminal();
        }

        stage_ = "StartupInitPrinter";
        // A one-shot request; the print menus follow whether a printer is ready afterwards.
        if (StartupInitPrinter) {
            StartupInitPrinter = false;
            vs.StartupInitPrinter();
            n_.Window.SetMenuVisible(MenuItem::Print1, vs.PrinterReady());
            n_.Window.SetMenuVisible(MenuItem::PrintJob1, vs.PrinterReady());
            n_.Window.SetMenuEnabled(MenuItem::Printer1, vs.PrinterReady());
        }
        vs.InputHoldSecondTick();

        stage_ = "SizeToFontTimer";
        // While SizeToFontTimer is non-zero GetWindowRectStage stores nothing, so no window
        // position is saved before the window has its final size.
        if (SizeToFontTimer > 0 && --SizeToFontTimer == 0) {
            MainWindowReady = true;
            n_.Window.ShowNormal();
            n_.Window.SizeToFont();
            if (!vs.PrinterReady()) {
                vs.ChoosePrinterByType();
                // The printer the operator chose there prints at once.
                n_.Window.SetMenuVisible(MenuItem::Print1, vs.PrinterReady());
                n_.Window.SetMenuVisible(MenuItem::PrintJob1, vs.PrinterReady());
                n_.Window.SetMenuEnabled(MenuItem::Printer1, vs.PrinterReady());
            }
        }

        stage_ = "IpInitCounter";
        port_.IpInitCounterStage();
        stage_ = "OpenPortDelayTimer";
        port_.OpenPortDelayTimerStage();
        stage_ = "IpInitCounterL";
        port_.IpInitCounterLStage();
        stage_ = "PrinterTimer";
        vs.PrinterTimerStage();
        // On-line only; in view mode the view lies over the terminal.
        if (!view_.ViewMode)
            RepaintTerminal();
    } catch (...) {
        RecordException("Timer1SecTimer", std::current_exception(), stage_);
    }
    Timer1SecEnabled = true;
}

void ViewerCore::GetWindowRectStage()
{
    WindowRect r;
    if (SizeToFontTimer != 0 || !n_.Window.GetWindowRect(r))
        return;
    ViewerSettings& v = settings_;
    // The short-display rectangle applies only on-line in multi-port mode with
    // ShortDisplayInOnline set, and not after Exit has left the view, while the window still
    // stands at the view's place.
    const bool shortDisplay = !view_.ViewMode && !exitLeftView_ && v.ShortDisplayInOnline && v.UseMulti;
    int16_t& top = shortDisplay ? v.ShortDisplayTop : v.ScreenTop;
    int16_t& left = shortDisplay ? v.ShortDisplayLeft : v.ScreenLeft;
    int16_t& width = shortDisplay ? v.ShortDisplayWidth : v.ScreenWidth;
    int16_t& height = shortDisplay ? v.ShortDisplayHeight : v.ScreenHeight;
    // A resize in place counts too, or the operator's size is lost.
    if (top == r.Top && left == r.Left && width == r.Width && height == r.Height)
        return;
    // The rectangle is narrowed to int16_t to fit the settings fields; the terminal section is
    // written only when a field changed.
    top = static_cast<int16_t>(r.Top);
    left = static_cast<int16_t>(r.Left);
    width = static_cast<int16_t>(r.Width);
    height = static_cast<int16_t>(r.Height);
    settingsFile_.WriteTerminalSection();
}

void ViewerCore::Timer60SecTimer()
{
    if (ProgramClosing || !Timer60SecEnabled)
        return;
    // Off while the body runs: a wait inside it lets no second tick in.
    Timer60SecEnabled = false;
    // Guarded records an exception under the timer's name, so the enable flag below is always
    // restored.
    Guarded("Timer60SecTimer", [this] {
        n_.Analysis.Timer60SecTimer();
        n_.CallOut.ScheduleMinuteTick();
        port_.Framer().ReportEndMinuteTick();
        n_.Viewing.ViewTimeoutMinute();
    });
    Timer60SecEnabled = true;
}

void ViewerCore::Timer5MinutesTimer()
{
    if (ProgramClosing || timer5MinBusy_)
        return;
    ScopedFlag busy(timer5MinBusy_);
    try {
        std::string& time = settings_.DeFragTime;
        // The time is compared as text: one shorter than 2 characters, with hour "00", or with an
        // hour above "23" becomes "0405". For example "2530" becomes "0405", because "25" > "23".
        if (time.size() < 2 || time.compare(0, 2, "00") == 0 || time.substr(0, 2) > "23")
            time = "0405";
        const std::string now = NowHHNNSS();
        // Re-arms on a later day even if the 00-hour re-arm was missed; a run still in progress is
        // never re-armed.
        if (DefragDoneToday && !defragInProgress_ && defragRunDay_ != TodayYYYYMMDD()) {
            DefragRunning = false;
            DefragDoneToday = false;
        }
        // Also a text comparison: at "041500" the first four characters "0415" are >= "0405", so
        // the run starts, and DefragDoneToday then holds it off for the rest of the day.
        if (settings_.DeFragOn && now.substr(0, 4) >= time && !n_.Viewing.FlatFileBusy() && !DefragRunning
            && !DefragDoneToday)
            RunDefrag();
        // Any tick in hour 00 re-arms; defragInProgress_ is left alone, so RunDefrag still refuses
        // a second overlapping run.
        if (now.compare(0, 2, "00") == 0) {
            DefragRunning = false;
            DefragDoneToday = false;
        }
    } catch (...) {
        RecordException("Timer5MinutesTimer", std::current_exception());
    }
}

void ViewerCore::Defrag1Click()
{
    // A manual run is refused only while one is marked running and not yet done; otherwise it
    // clears the day's flag and runs at once.
    if (DefragRunning && !DefragDoneToday)
        return;
    DefragDoneToday = false;
    RunDefrag();
}

void ViewerCore::RunDefrag()
{
    if (defragInProgress_)
        return;
    ScopedFlag inProgress(defragInProgress_);
    DefragRunning = true;
    defragRunDay_ = TodayYYYYMMDD();
    // Done's destructor marks the day done and the run over also when the run throws. It is
    // declared after inProgress, so it runs before defragInProgress_ is cleared.
    struct Done {
        ViewerCore& c;
        ~Done()
        {
            c.DefragDoneToday = true;
            c.DefragRunning = false;
        }
    } done{*this};
    // The run works on the previous day's files.
    const std::string date = PreviousDayS(TodayYYYYMMDD());
    DefragLinks links{DataDir, tables_.ExchangeNames, n_.Analysis.MonitorReloadCountdown(),
                      [this] { return ProgramClosing; }};
    // When the window offers no defrag window (false), the engine runs here with a view that shows
    // nothing.
    if (!n_.Window.RunDefragWindow(links, date)) {
        DefragEngine engine(links);
        NullDefragView view;
        engine.Execute1(date, view);
    }
}

// ---------------------------------------------------------------------------
// Multi-port window

void ViewerCore::CreateMultiPort(bool show)
{
    // Does nothing while an intake exists; otherwise the window makes one, or the core makes its
    // own when the window returns none.
    if (multiPort_)
        return;
    multiPort_ = n_.Window.CreateMultiPort1(multiPortParts_, show);
    if (!multiPort_) {
        ownMultiPort_ = std::make_unique<MultiPortIntake>(settings_, tables_.ExchangeNames, gate_, multiPortQueue_,
                                                          multiPortReportLines_, multiPortLock_, multiPortLink_);
        multiPort_ = ownMultiPort_.get();
    }
    // The intake takes the port framer's answer-back.
    multiPort_->SetAnswerBack(port_.Framer().AnswerBack);
    MultiPortFormOpen = true;
}

void ViewerCore::FreeMultiPort()
{
    if (!multiPort_)
        return;
    // multiPort_ is cleared before the teardown, and the intake goes back to whichever side made
    // it: the core's own copy through FormDestroy, otherwise the window.
    multiPort_ = nullptr;
    if (ownMultiPort_) {
        ownMultiPort_->FormDestroy();
        ownMultiPort_.reset();
    } else {
        n_.Window.FreeMultiPort1();
    }
    MultiPortFormOpen = false;
}

// ---------------------------------------------------------------------------
// Menu

void ViewerCore::Guarded(const char* name, const std::function<void()>& body)
{
    try {
        body();
    } catch (...) {
        RecordException(name, std::current_exception());
    }
}

void ViewerCore::PreferencesClick()
{
    try {
        // The flags are noted before the dialog; each one the dialog changed then has its window
        // made or freed afterwards.
        const bool zippedBefore = settings_.ZippedReports;
        const bool alarmBefore = settings_.AlarmCtrActive;
        const bool serverBefore = settings_.ServerActive;
        const bool monitorBefore = settings_.RepmonActive;
        const bool behaviorBefore = settings_.BehaviorValues;
        const bool multiBefore = settings_.UseMulti;
        // Before the dialog, MultiPortFormOpen follows the current UseMulti setting.
        MultiPortFormOpen = settings_.UseMulti;

        n_.ViewingMenu.PreferencesDialog();

        if (settings_.BehaviorValues != behaviorBefore) {
            if (settings_.BehaviorValues) {
                n_.AnalysisWindow.CreateBehaviorForm();
            } else {
                n_.AnalysisWindow.FreeBehaviorForm();
                n_.Analysis.ClearKpiTexts();
            }
        }
        if (settings_.AlarmCtrActive != alarmBefore) {
            if (settings_.AlarmCtrActive) {
                n_.CallOutWindow.CreateAlarmctr1();
                n_.CallOut.ReadCallOutSchedule();
                n_.CallOut.ReadTriggerStrings();
            } else {
                n_.CallOutWindow.FreeAlarmctr1();
            }
        }
        if (settings_.RepmonActive != monitorBefore) {
            if (settings_.RepmonActive) {
                n_.AnalysisWindow.CreateOverView1("Report Monitor " + settings_.KestovaName, false);
                n_.Window.SetMenuVisible(MenuItem::ReportMonitor1, true);
                n_.Analysis.ReadTriggerStrings();
                n_.AnalysisWindow.ShowOverView1();
            } else {
                n_.AnalysisWindow.FreeOverView1();
                n_.Window.SetMenuVisible(MenuItem::ReportMonitor1, false);
            }
        }
        if (settings_.ServerActive != serverBefore) {
            if (settings_.ServerActive)
                n_.ViewingWindow.CreateServer1();
            else
                n_.ViewingWindow.FreeServer1();
        }
        if (settings_.UseMulti != multiBefore) {
            if (settings_.UseMulti) {
                CreateMultiPort(true);
                n_.Window.SetParametersCaption("Multi TCP/IP Port");
                settings_.ComPortName = "COMB";
                port_.OpenComPort();
            } else {
                FreeMultiPort();
                n_.Window.SetParametersCaption("&Parameters");
            }
        }
        ApplyOptionalWindowMenus();
        InitColorTable(settings_.Color);
        n_.Window.ApplyTerminalLook();
        // Only a change from zipped to plain reports pads today's data files.
        if (zippedBefore && !settings_.ZippedReports)
            AlignmentPass();
        n_.Analysis.EndBehaviorReload();
        n_.Window.SizeToFont();
    } catch (...) {
        RecordException("PreferencesClick", std::current_exception());
    }
}

void ViewerCore::WaitForStore()
{
    // Waits one tick at a time until the store is free; a close ends the wait early.
    while (store_ && store_->StoreBlocked() && !ProgramClosing)
        WaitTicks(1);
}

void ViewerCore::AlignmentPass()
{
    if (!store_)
        return;
    // Reports keep going in packed form until every data file of today is
    // padded; only then do plain records start on the 64-byte grid. The
    // setting stays the operator's choice: the preferences, a close or any
    // other writer meanwhile would store the pass's packing as theirs.
    store_->SetKeepPacked(true);
    const std::string today = TodayYYYYMMDD();
    // Each file is padded with the store blocked, after waiting until no other writer holds it. A
    // failed pad records errno in LastIoResult, or EIO when errno is 0.
    const auto padAll = [&](bool onlyUnaligned) {
        for (const std::string& file : DayDataFiles(DataDir, today)) {
            WaitForStore();
            store_->SetStoreBlocked(true);
            if (!PadDataFile(file, onlyUnaligned))
                LastIoResult = static_cast<int16_t>(errno ? errno : EIO);
            store_->SetStoreBlocked(false);
        }
    };
    try {
        padAll(false);
        store_->SetKeepPacked(false);
        // A packed report stored between the passes is padded too.
        padAll(true);
    } catch (...) {
        store_->SetKeepPacked(false);
        store_->SetStoreBlocked(false);
        throw;
    }
}

void ViewerCore::FiltersClick()
{
    // A true result saves the edited tables; false reads the file back, which throws away the
    // dialog's changes.
    if (n_.ViewingMenu.FilterDialog()) {
        // The changes hold until the next start, which reads the old file.
        if (!tables_.SaveSettings(DataDir))
            MessageBoxes().Show(MsgKind::Error, "Filter Setup",
                                "The filters could not be written; Kestova.Fil is kept as it was", MsgButtons::Ok);
    } else {
        tables_.ReadSettings(DataDir);
        // The exchange names are read back too; the multi-port rows show
        // them, or their next Apply takes theirs back and reconnects.
        if (multiPort_)
            multiPort_->UpdateExchangeName();
    }
    // On-line too: the default filter stays selected there, and F8 enters
    // the view with its mask.
    n_.Viewing.SelectFilter(n_.Viewing.CurrentFilter(), tables_);
}

void ViewerCore::CallOut11Click()
{
    // Its OK writes the RRN table back, which a stopped start never read.
    if (!settings_.AlarmCtrActive || !TablesLoaded)
        return;
    n_.CallOutMenu.SetupCallOutPageControl();
    n_.CallOut.ReadCallOutSchedule();
    n_.CallOut.ReadTriggerStrings();
}

void ViewerCore::ResetCallout1Click()
{
    if (settings_.AlarmCtrActive)
        n_.CallOutMenu.ResetCallFromButton();
}

void ViewerCore::Server11Click()
{
    if (settings_.ServerActive)
        n_.ViewingWindow.ShowServer1();
}

void ViewerCore::Behavior1Click()
{
    if (n_.AnalysisWindow.BehaviorFormExists())
        n_.AnalysisWindow.ShowBehaviorForm();
}

void ViewerCore::ReportMonitor1Click()
{
    AnalysisSteps& as = n_.Analysis;
    // Toggles the monitor. The grid is held while its row count is set, then the first page is
    // shown.
    if (as.MonitorHidden()) {
        n_.AnalysisWindow.ShowOverView1();
        as.HoldMonitorGrid(true);
        n_.AnalysisWindow.SetOverView1GridRow(as.MonitorGridCount());
        as.HoldMonitorGrid(false);
        n_.AnalysisWindow.ShowOverView1FirstPage();
        as.SetMonitorHidden(false);
    } else {
        n_.AnalysisWindow.HideOverView1();
        as.SetMonitorHidden(true);
    }
}

void ViewerCore::StatisticsClick(int index)
{
    // An index outside the program list does nothing.
    if (index >= 0 && index < static_cast<int>(StatisticsProgramFiles.size()))
        n_.AnalysisMenu.StartStatisticsProgram(StatisticsProgramFiles[static_cast<std::size_t>(index)]);
}

MainPort::ParametersOutcome ViewerCore::ParametersItemClick(const std::function<bool()>& executeDialog)
{
    // While the start-up countdown still runs, the port is told it has not been opened for the
    // first time yet.
    const MainPort::ParametersOutcome outcome = port_.ParametersItemClick(OpenPortFirstTime > 0, executeDialog);
    // The multi-port window is made and shown here only when it does not exist yet.
    if (outcome == MainPort::ParametersOutcome::ShowMultiPort && !multiPort_)
        CreateMultiPort(true);
    return outcome;
}

// ---------------------------------------------------------------------------
// Status

void ViewerCore::Status(const std::string& /*text*/)
{
    if (ProgramClosing)
        return;
    try {
        // The text argument is not used. In view mode the selection mark is shown; on-line the
        // free space is measured, and a reading from 0 to 4 KB sets OutOfDiskSpace, which is never
        // cleared here. A negative reading changes nothing.
        if (view_.ViewMode) {
            n_.Window.SetStatusPanel2Marked(StatusSelectionMarked(view_));
        } else {
            DiskFreeKB = MeasureFreeKB(DataDir);
            if (DiskFreeKB >= 0 && DiskFreeKB < 5)
                OutOfDiskSpace = true;
        }
        SetStatusPanel(0, StatusModeText(view_, n_.Viewing.PrintToFile()));
        n_.Window.ShowStatusBar();
    } catch (...) {
        RecordException("Status", std::current_exception());
    }
}

// ---------------------------------------------------------------------------
// Hooks of the port, terminal, import and intake

void ViewerCore::SetStatusPanel(int panel, const std::string& text)
{
    n_.Window.SetStatusPanel(panel, text);
}

void ViewerCore::RepaintStatusPanel(int panel)
{
    n_.Window.RepaintStatusPanel(panel);
}

void ViewerCore::WriteTerminal(const std::string& text)
{
    terminal_.WriteLine(text);
}

void ViewerCore::SetTerminalActive(bool active)
{
    n_.Window.SetTerminalActive(active);
}

void ViewerCore::ShowTerminal()
{
    n_.Window.ShowTerminal();
}

void ViewerCore::RepaintTerminal()
{
    n_.Window.RepaintTerminal();
}

void ViewerCore::RefreshStatus()
{
    Status(statusLine_.StatusText);
}

void ViewerCore::Putstring1(const std::string& text)
{
    port_.Putstring1(text);
}

std::string ViewerCore::ComPortName() const
{
    return settings_.ComPortName;
}

void ViewerCore::SendBreak(int ticks)
{
    port_.SendBreak(ticks);
}

void ViewerCore::SetStatusPanel2(const std::string& text)
{
    SetStatusPanel(2, text);
}

void ViewerCore::MessageBeep(uint32_t sound)
{
    // Any other value plays the default sound.
    switch (sound) {
    case ssAsterisk:
        n_.Sounds.PlaySystemSound(SystemSound::Asterisk);
        break;
    case ssExclamation:
        n_.Sounds.PlaySystemSound(SystemSound::Exclamation);
        break;
    case ssHand:
        n_.Sounds.PlaySystemSound(SystemSound::Hand);
        break;
    case ssQuestion:
        n_.Sounds.PlaySystemSound(SystemSound::Question);
        break;
    default:
        n_.Sounds.PlaySystemSound(SystemSound::Default);
        break;
    }
}

void ViewerCore::StopAlarmSounds()
{
    n_.Analysis.StopBeeping();
    // The wave is stopped only while one is playing.
    if (n_.Sounds.WavePlaying())
        n_.Sounds.StopWave();
}

bool ViewerCore::Viewing() const { return view_.ViewMode; }
void ViewerCore::HelpContents() { n_.ViewingMenu.HelpContents(); }
void ViewerCore::F3filterClick() { n_.ViewingMenu.F3filterClick(); }
void ViewerCore::F4Exchange1Click() { n_.ViewingMenu.F4Exchange1Click(); }
void ViewerCore::DateTime1Click() { n_.ViewingMenu.DateTime1Click(); }
void ViewerCore::F7Search1Click() { n_.ViewingMenu.F7Search1Click(); }
void ViewerCore::F8prior2Click() { n_.ViewingMenu.F8prior2Click(); }
void ViewerCore::EnterSavedView() { n_.ViewingMenu.EnterSavedView(); }
bool ViewerCore::SupportServer() const { return settings_.SupportServer; }
bool ViewerCore::UseMulti() const { return settings_.UseMulti; }
void ViewerCore::ShowServerFilter() { n_.ViewingMenu.ShowServerFilter(); }
// No raw port writer exists: a DirectPrint left on in the settings counts as
// off, or the form-feed key would wait for a printer that never takes a byte.
bool ViewerCore::DirectPrint() const { return false; }
bool ViewerCore::PrintToFile() const { return n_.Viewing.PrintToFile(); }
bool ViewerCore::PrintJobOpen() const { return n_.Viewing.PrintJobOpen(); }
void ViewerCore::SetAdvancePaperLines(int16_t lines) { n_.Viewing.AdvancePaper(lines); }
void ViewerCore::RequestEndPrintJob() { n_.Viewing.RequestEndPrintJob(); }

void ViewerCore::ImportControl()
{
    if (import_)
        import_->ImportControl();
}

void ViewerCore::ReplayToggle()
{
    if (import_)
        import_->ReplayToggle();
}

void ViewerCore::ClipboardImport()
{
    if (!import_)
        return;
    const std::string text = n_.Window.ClipboardText();
    // An empty clipboard starts no import.
    if (!text.empty())
        import_->ClipboardImport(text);
}

bool ViewerCore::CommunicateFile(char c)
{
    // While the file framer takes the character, storingImport_ keeps the idle pass's
    // store-and-import stage out.
    ScopedFlag importing(storingImport_);
    return fileFramer_.CommunicateFile(c);
}

bool ViewerCore::FileReportWaiting() const
{
    // In multi-port mode the reports go to the intake's channel 33, which
    // is made only some seconds after start-up; until then they wait in the
    // file.
    return fileFramer_.StorePending || (settings_.UseMulti && !multiPort_);
}

void ViewerCore::DropOpenReport()
{
    fileFramer_.DropOpenReport();
}

int ViewerCore::PortLinesWaiting() const
{
    return static_cast<int>(const_cast<MainPort&>(port_).Intake().ComLineList.size());
}

void ViewerCore::NoteLinkChar(unsigned char c)
{
    port_.Intake().LastLinkChar = static_cast<char>(c);
    // Each link character restarts the framer's EtxTicks count from 0.
    port_.Framer().EtxTicks = 0;
}

void ViewerCore::ReportFed(uint32_t count)
{
    SetStatusPanel(1, ImportStatusText(count));
    // Each fed report restarts the view's idle time.
    n_.Viewing.RestartViewIdleTime();
}

bool ViewerCore::Halvik() const { return settings_.Halvik; }
void ViewerCore::ArmHalvikSilence() { port_.HalvikSilenceTicks = 5; }
void ViewerCore::ClearStatusLine1() { SetStatusPanel(1, ""); }
void ViewerCore::OpenImportWindow() { n_.Window.OpenImportWindow(); }

void ViewerCore::MultiPortLink::RepaintBehavior()
{
    // Repaints only when the behaviour form exists.
    if (core_.n_.AnalysisWindow.BehaviorFormExists())
        core_.n_.AnalysisWindow.RepaintBehaviorForm();
}

void ViewerCore::MultiPortLink::LogError(const std::string& text) { AppendErrorLog(core_.DataDir, text); }

void ViewerCore::MultiPortLink::SaveExchangeNames()
{
    // A start stopped before the tables were read would write defaults.
    if (core_.TablesLoaded)
        core_.tables_.SaveSettings(core_.DataDir);
}

void ViewerCore::BringKestovaToFront()
{
    n_.Window.BringToFront();
}

} // namespace kestova
