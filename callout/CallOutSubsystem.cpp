/*
 * The viewer's call-out services, built over the null services: most overrides first run the
 * NullCallOutServices version and then forward to whichever of the engine, pop-up control, alarm
 * list or double-paging control exists, so with none of them made the class acts as the null
 * services. Each part is made and freed on request, and gets a view only when a window factory was
 * given. The makers return early until settings are present, from the three-argument constructor
 * or AttachViewer. Calls into the engine are counted by EngineInUse, so an engine freed during one
 * of its own waits is parked in retired_ and destroyed later, from the 100 ms timer or the end of
 * the last counted call.
 */
#include "callout/CallOutSubsystem.h"

#include "core/Settings.h"
#include "core/Tables.h"
#include "core/ThreadStringList.h"
#include "platform/Clock.h"
#include "platform/ErrorLog.h"
#include "platform/TickWait.h"

namespace kestova {

namespace {

// Copies the thread list's lines, index 0 to Count() - 1, into a plain vector; an empty list gives
// an empty vector.
std::vector<std::string> CopyLines(const TThreadStringList& list)
{
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(list.Count()));
    for (int i = 0; i < list.Count(); ++i)
        lines.push_back(list.Get(i));
    return lines;
}

// The report's own lines: without the header line the store put on top of
// a report whose date failed its test.
std::vector<std::string> OwnLines(const TThreadStringList& list, bool dateTimeError)
{
    std::vector<std::string> lines = CopyLines(list);
    // A one-line report with a date error leaves an empty vector; with no lines at all the erase
    // is skipped.
    if (dateTimeError && !lines.empty())
        lines.erase(lines.begin());
    return lines;
}

} // namespace

void NoCallOutEmail::SendEmail(CallOutEngine& engine, bool)
{
    engine.SmtpSessionClosed();
}

void NoCallOutEmail::SendCompressedEmail(CallOutEngine& engine)
{
    engine.SmtpSessionClosed();
}

void NoVoiceMenu::Step(CallOutEngine& engine, int32_t state)
{
    if (state == 400)
        engine.SetState(509);
}

// The delegating constructor sets up parts_, the SMS sender and the timers first. Setting dataDir_
// and settings_ here lets the makers work without AttachViewer; programClosing_ stays empty, so
// Closing() returns false.
CallOutSubsystem::CallOutSubsystem(CallOutDeviceParts parts, std::string dataDir, ViewerSettings& settings)
    : CallOutSubsystem(parts)
{
    dataDir_ = std::move(dataDir);
    settings_ = &settings;
}

CallOutSubsystem::CallOutSubsystem(CallOutDeviceParts parts) : parts_(parts), sms_(parts.ClockSource)
{
    // The SMS sender's log lines go to the engine's log; lines logged while no engine exists are
    // dropped.
    sms_.SetLog([this](const std::string& line) {
        if (!engine_)
            return;
        engine_->WriteLog(line);
        // While a report is played the log line is in the list already.
        if (engine_->Shared().PlayRecNo == -1)
            engine_->AddListLine(line);
    });
    sms_.SetProgramClosing([this] { return Closing(); });
    timer1Sec_.setInterval(1000);
    // Ticks are skipped once the program closes, and EngineInUse makes a FreeAlarmctr1 reached
    // from inside the tick defer the engine's destruction.
    QObject::connect(&timer1Sec_, &QTimer::timeout, [this] {
        if (engine_ && !Closing()) {
            EngineInUse inUse(*this);
            engine_->OnTimerTick();
        }
    });
    // Retry timer for retired engines: started only by FreeAlarmctr1 and stopped once they are
    // freed.
    retiredTimer_.setInterval(100);
    QObject::connect(&retiredTimer_, &QTimer::timeout, [this] { FreeRetiredEngines(); });
    alarmListTimer_.setInterval(1000);
    QObject::connect(&alarmListTimer_, &QTimer::timeout, [this] { AlarmListSecondTick(); });
    doublePagingTimer_.setInterval(1000);
    QObject::connect(&doublePagingTimer_, &QTimer::timeout, [this] { DoublePagingSecondTick(); });
}

CallOutSubsystem::~CallOutSubsystem()
{
    // The engine goes through FreeAlarmctr1 so that a call on the modem is cancelled and the
    // device, host and e-mail drop their links to it.
    if (engine_)
        FreeAlarmctr1();
    // The windows go before the logic they show.
    popUpView_.reset();
    alarmListView_.reset();
    doublePagingView_.reset();
}

std::string CallOutSubsystem::TestSms(const std::string& deviceName, const std::string& number,
                                      const std::string& text, const SmsProgress& progress)
{
    // Without an engine the test still runs, but nothing is shown and the outcome reaches only the
    // caller.
    if (engine_)
        engine_->ShowWindow(true);
    // The sender is given the current data folder on each test, since AttachViewer may have
    // changed it.
    sms_.SetDataDir(dataDir_);
    const std::string outcome = sms_.TestSms(deviceName, number, text, progress);
    if (engine_ && !outcome.empty())
        engine_->AddListLine(outcome);
    return outcome;
}

void CallOutSubsystem::AttachViewer(const CallOutViewerLinks& links)
{
    dataDir_ = links.DataDir;
    settings_ = &links.Settings;
    programClosing_ = links.ProgramClosing;
    // An empty QueueRequest leaves the queue set by SetCommandRequests in place.
    if (links.QueueRequest)
        requestsLink_.Send = links.QueueRequest;
    popUpHost_ = links.PopUp;
    writePreferences_ = links.WritePreferences;
    // The start-up makes the pop-up and double-paging windows before the
    // settings are in.
    if (PopUpFormExists() && !popUp_)
        MakePopUp();
    settingsFile_ = links.SettingsFile;
    tables_ = links.Tables;
    // The double-paging control needs settings_, which is set above. settingsFile_ and tables_ are
    // read only by SetupCallOutPageControl.
    if (DoublePaging1Exists() && !doublePaging_)
        CreateDoublePaging1();
}

void CallOutSubsystem::MakePopUp()
{
    // Without settings or a host nothing is made; CreatePopUpForm or AttachViewer can try again
    // later.
    if (!settings_ || !popUpHost_)
        return;
    popUp_ = std::make_unique<PopUpControl>(
        PopUpParts{AlarmBox, ReloadBox, Own(), dataDir_, *settings_, *popUpHost_}, parts_.ClockSource.Now().date());
    if (windows_.PopUp) {
        popUpView_ = windows_.PopUp(*popUp_);
        popUp_->SetView(popUpView_.get());
        popUpView_->SetGeometry(Own().PopUpGeometry);
        popUpView_->Refresh();
    }
}

void CallOutSubsystem::CreatePopUpForm()
{
    NullCallOutServices::CreatePopUpForm();
    // A second call keeps the existing window.
    if (!popUp_)
        MakePopUp();
}

void CallOutSubsystem::FreePopUpForm()
{
    NullCallOutServices::FreePopUpForm();
    // The view is dropped before the control it shows, as in the destructor.
    popUpView_.reset();
    popUp_.reset();
}

void CallOutSubsystem::ShowPopUpForm(bool focusAlarmBox)
{
    NullCallOutServices::ShowPopUpForm(focusAlarmBox);
    if (popUpView_)
        popUpView_->BringToFront(focusAlarmBox);
}

void CallOutSubsystem::ApplyPopUpGeometry(const PopUpRect& rect)
{
    NullCallOutServices::ApplyPopUpGeometry(rect);
    if (popUpView_)
        popUpView_->SetGeometry(rect);
}

void CallOutSubsystem::SetPopupBringToFront1(bool checked)
{
    NullCallOutServices::SetPopupBringToFront1(checked);
    if (popUpView_)
        popUpView_->Refresh();
}

void CallOutSubsystem::AppendAlarmBoxLine(const std::string& line)
{
    NullCallOutServices::AppendAlarmBoxLine(line);
    if (popUpView_) {
        // The view shows the current page before it learns of the appended line.
        popUpView_->ShowCurrentPage();
        popUpView_->AlarmBoxAppended();
    }
}

void CallOutSubsystem::SetAlarmBoxLine(int index, const std::string& line)
{
    NullCallOutServices::SetAlarmBoxLine(index, line);
    if (popUpView_)
        popUpView_->AlarmBoxLineChanged(index);
}

void CallOutSubsystem::SetReloadBoxLine(int index, const std::string& line)
{
    NullCallOutServices::SetReloadBoxLine(index, line);
    if (popUpView_)
        popUpView_->ReloadBoxLineChanged(index);
}

void CallOutSubsystem::ScrollAlarmBoxToEnd()
{
    NullCallOutServices::ScrollAlarmBoxToEnd();
    if (popUpView_)
        popUpView_->ScrollAlarmBoxToEnd();
}

uint32_t CallOutSubsystem::AlarmBoxColor() const
{
    // While the pop-up exists its control holds the colour; otherwise the null services' value is
    // returned.
    return popUp_ ? popUp_->AlarmBoxColor : NullCallOutServices::AlarmBoxColor();
}

void CallOutSubsystem::SetAlarmBoxColor(uint32_t rgb)
{
    NullCallOutServices::SetAlarmBoxColor(rgb);
    if (popUp_)
        popUp_->SetColor(rgb);
}

bool CallOutSubsystem::Closing()
{
    // With no closing callback, before AttachViewer or after the three-argument constructor, the
    // program never counts as closing. Every true result tells the engine again, so repeated calls
    // are harmless.
    if (!programClosing_ || !programClosing_())
        return false;
    if (engine_)
        engine_->SetProgramClosing();
    return true;
}

void CallOutSubsystem::CreateAlarmctr1()
{
    NullCallOutServices::CreateAlarmctr1();
    // A second call while the engine exists, or any call before settings are present, makes
    // nothing.
    if (engine_ || !settings_)
        return;
    // A run the call-out was switched off in cannot go on where it stopped:
    // what its wait was for went to nobody. A pending alarm's run starts anew.
    Own().CallOutState = 0;
    Own().CallOutTimeout = 0;
    engine_ = std::make_unique<CallOutEngine>(CallOutEngineParts{dataDir_, *settings_, parts_.ClockSource, Own(),
                                                                 parts_.Device, parts_.Partners, parts_.Host,
                                                                 parts_.Email, parts_.Menu});
    // The host holds a raw pointer to the engine; FreeAlarmctr1 clears it before the engine can
    // go.
    parts_.Host.AttachEngine(engine_.get());
    // The run starts anew from the alarm's schedule, as a run for an alarm
    // stored during another does: who is on call and whether it is attended.
    if (Own().CallOutPending && engine_->Player().GetFirstReport(7))
        engine_->ActiveCallOutRecord = engine_->Player().PlayCallOutRecord;
    // The one-second tick runs only while an engine exists; FreeAlarmctr1 stops it.
    timer1Sec_.start();
}

void CallOutSubsystem::FreeAlarmctr1()
{
    NullCallOutServices::FreeAlarmctr1();
    // The tick stops first, so no timer call reaches the engine being freed.
    timer1Sec_.stop();
    if (engine_) {
        // The modem outlives the window: a call or dial left on it would hold
        // the line with nobody to end it.
        TelephonyDevice& device = parts_.Device;
        if (device.PortTapiMode() != TapiMode::tmOff && device.CallState() != LineCallState::Idle)
            device.CancelCall();
        // Events and links are cut before the engine may be destroyed, so nothing reaches it
        // afterwards, even while it waits in retired_.
        device.SetEvents(nullptr);
        parts_.Host.AttachEngine(nullptr);
        parts_.Email.EngineGone();
    }
    // Inside a wait the engine's own code may lie below us on the stack.
    if (engine_ && (engineCalls_ > 0 || !IdlePassAllowed())) {
        retired_.push_back(std::move(engine_));
        retiredTimer_.start();
    }
    // After a move engine_ is already null and this does nothing; otherwise the engine is
    // destroyed here.
    engine_.reset();
}

void CallOutSubsystem::FreeRetiredEngines()
{
    // Called by the timer and at the end of every EngineInUse. All retired engines are freed
    // together, and only when no engine call is on the stack and IdlePassAllowed() holds;
    // otherwise the timer keeps retrying.
    if (retired_.empty() || engineCalls_ > 0 || !IdlePassAllowed())
        return;
    retiredTimer_.stop();
    retired_.clear();
}

void CallOutSubsystem::HandleAlarmCenter()
{
    NullCallOutServices::HandleAlarmCenter();
    // Closing() also passes a closing program on to the engine, which is then not stepped.
    if (engine_ && !Closing()) {
        EngineInUse inUse(*this);
        engine_->HandleAlarmCenter();
    }
}

void CallOutSubsystem::ReadCallOutSchedule()
{
    NullCallOutServices::ReadCallOutSchedule();
    if (engine_)
        engine_->ReadCallOutSchedule();
}

void CallOutSubsystem::ReadTriggerStrings()
{
    NullCallOutServices::ReadTriggerStrings();
    if (engine_)
        engine_->ReadTriggerStrings();
}

void CallOutSubsystem::ResetCallFromButton()
{
    // Here alone the null version runs only when there is no engine.
    if (engine_) {
        EngineInUse inUse(*this);
        engine_->ResetCallFromButton();
    } else {
        NullCallOutServices::ResetCallFromButton();
    }
}

void CallOutSubsystem::CloseTapiWithWait()
{
    NullCallOutServices::CloseTapiWithWait();
    if (engine_) {
        // Called for its side effect: a closing program is passed to the engine before its wait;
        // the result is not needed.
        Closing();
        EngineInUse inUse(*this);
        engine_->CloseTapiWithWait();
    }
}

void CallOutSubsystem::StoreAlarmRecord(const T_ReportIndex_rec& IndexRecNew, const TThreadStringList& ReportLines)
{
    NullCallOutServices::StoreAlarmRecord(IndexRecNew, ReportLines);
    if (!engine_)
        return;
    // The engine gets a plain copy of the thread list's lines.
    engine_->StoreAlarmRecord(IndexRecNew, CopyLines(ReportLines));
}

void CallOutSubsystem::HandleCopyDataMessage(uint32_t kind, const CopyDataBlock& block)
{
    NullCallOutServices::HandleCopyDataMessage(kind, block);
    if (engine_) {
        // Handing the reports to the modem-sharing program serves events.
        EngineInUse inUse(*this);
        engine_->HandleCopyDataMessage(kind, block);
    }
}

void CallOutSubsystem::ScheduleMinuteTick()
{
    // settings_ cannot be null here, because an engine is only made once settings are present.
    if (engine_ && !Closing() && settings_->AlarmCtrActive && engine_->ScheduleSwitchDue())
        engine_->ReadCallOutSchedule();
}

void CallOutSubsystem::CreateCalloutAlarmListForm()
{
    NullCallOutServices::CreateCalloutAlarmListForm();
    // One list at a time. Its one-second timer starts even when no view was made.
    if (alarmList_)
        return;
    alarmList_ = std::make_unique<CalloutAlarmList>();
    if (windows_.AlarmList)
        alarmListView_ = windows_.AlarmList(*alarmList_);
    alarmListTimer_.start();
}

void CallOutSubsystem::FreeCalloutAlarmListForm()
{
    NullCallOutServices::FreeCalloutAlarmListForm();
    alarmListTimer_.stop();
    alarmListView_.reset();
    alarmList_.reset();
}

void CallOutSubsystem::ShowCalloutAlarmListForm()
{
    if (alarmListView_)
        alarmListView_->ShowWindow();
}

void CallOutSubsystem::StoreNewAlarmReport(const T_ReportIndex_rec& IndexRecord, const TThreadStringList& ReportLines,
                                           bool dateTimeError)
{
    NullCallOutServices::StoreNewAlarmReport(IndexRecord, ReportLines, dateTimeError);
    if (!alarmList_)
        return;
    try {
        // The grid-fill count is compared before and after, so the view is told only when storing
        // refilled the grid.
        const uint64_t fills = alarmList_->GridFills();
        alarmList_->StoreNewAlarmReport(IndexRecord.Exchange, OwnLines(ReportLines, dateTimeError));
        if (alarmListView_ && alarmList_->GridFills() != fills)
            alarmListView_->GridChanged();
    } catch (...) {
        // Exceptions are recorded and not passed back to the store.
        RecordException("StoreNewAlarmReport", std::current_exception());
    }
}

void CallOutSubsystem::AlarmListSecondTick()
{
    if (alarmList_ && !Closing())
        alarmList_->Timer1SecTimer();
}

void CallOutSubsystem::CreateDoublePaging1()
{
    NullCallOutServices::CreateDoublePaging1();
    // Like the engine, the control waits for settings; a second call keeps the existing one.
    if (doublePaging_ || !settings_)
        return;
    doublePaging_ = std::make_unique<DoublePagingControl>(*settings_, Own().DoublePagingAssumedOn, requestsLink_);
    doublePaging_->SetWritePreferences(writePreferences_);
    if (windows_.DoublePaging) {
        doublePagingView_ = windows_.DoublePaging(*doublePaging_);
        // The window is shown at once; the start-up asked for it before
        // the settings were in.
        doublePagingView_->ShowWindow();
    }
    // The countdown and its one-second tick run with or without a view.
    doublePaging_->StartCountdown();
    doublePagingTimer_.start();
}

void CallOutSubsystem::FreeDoublePaging1()
{
    NullCallOutServices::FreeDoublePaging1();
    doublePagingTimer_.stop();
    doublePagingView_.reset();
    doublePaging_.reset();
}

void CallOutSubsystem::ShowDoublePaging1()
{
    NullCallOutServices::ShowDoublePaging1();
    if (doublePagingView_)
        doublePagingView_->ShowWindow();
}

void CallOutSubsystem::DoublePagingStatusChanged()
{
    if (doublePagingView_)
        doublePagingView_->StatusChanged();
}

DoublePagingControl& CallOutSubsystem::PagingControl(std::optional<DoublePagingControl>& windowless)
{
    // The store calls while the setting is on; the window exists only when
    // it was on at the start-up, and the reports are followed either way.
    if (doublePaging_)
        return *doublePaging_;
    // The windowless control lives in the caller's optional and is destroyed when that call
    // returns. Callers check settings_ first.
    return windowless.emplace(*settings_, Own().DoublePagingAssumedOn, requestsLink_);
}

void CallOutSubsystem::GetDoublePagingStatus(const T_ReportIndex_rec& IndexRecord, const TThreadStringList& ReportLines,
                                             bool dateTimeError)
{
    NullCallOutServices::GetDoublePagingStatus(IndexRecord, ReportLines, dateTimeError);
    if (!settings_)
        return;
    try {
        std::optional<DoublePagingControl> windowless;
        PagingControl(windowless).GetDoublePagingStatus(OwnLines(ReportLines, dateTimeError));
        // The view is told even when a windowless control handled the report; with no view this
        // does nothing.
        DoublePagingStatusChanged();
    } catch (...) {
        RecordException("GetDoublePagingStatus", std::current_exception());
    }
}

void CallOutSubsystem::GetDoublePagingValues(const T_ReportIndex_rec& IndexRecord, const TThreadStringList& ReportLines,
                                             bool dateTimeError)
{
    NullCallOutServices::GetDoublePagingValues(IndexRecord, ReportLines, dateTimeError);
    if (!settings_)
        return;
    try {
        std::optional<DoublePagingControl> windowless;
        PagingControl(windowless).GetDoublePagingValues(IndexRecord.Rrn, IndexRecord.Lines,
                                                        OwnLines(ReportLines, dateTimeError));
        DoublePagingStatusChanged();
    } catch (...) {
        RecordException("GetDoublePagingValues", std::current_exception());
    }
}

void CallOutSubsystem::DoublePagingSecondTick()
{
    if (doublePaging_ && !Closing())
        doublePaging_->Timer1SecTimer();
}

void CallOutSubsystem::SetSetupWindow(SetupWindow window, CallOutSetupLinks links)
{
    setupWindow_ = std::move(window);
    // The links are kept as given; SetupCallOutPageControl fills the empty ones in a copy each
    // time.
    setupLinks_ = std::move(links);
}

void CallOutSubsystem::SetupCallOutPageControl()
{
    NullCallOutServices::SetupCallOutPageControl();
    // The menu command does nothing without a window, a settings file or tables.
    if (!setupWindow_ || !settingsFile_ || !tables_)
        return;
    // Working on a copy keeps the filled-in defaults out of setupLinks_. Each empty link gets one
    // that acts on the device, the host or the alarm list.
    CallOutSetupLinks links = setupLinks_;
    if (!links.SelectModem)
        links.SelectModem = [this](const std::string& device, bool voice) {
            parts_.Device.SelectDevice(device);
            parts_.Device.SetEnableVoice(voice);
        };
    if (!links.ShowCallOutWindow)
        links.ShowCallOutWindow = [this] { parts_.Host.SetCallOutWindowVisible(true); };
    if (!links.AlarmListWindow)
        links.AlarmListWindow = [this](bool on) {
            if (on)
                CreateCalloutAlarmListForm();
            else
                FreeCalloutAlarmListForm();
        };
    // The dialog changes a few settings as it opens and when an SMS device
    // is chosen; Cancel puts back these alone. A reading of the file would
    // also take back what the run changed and writes only at the close.
    const ViewerSettings before = settingsFile_->Values();
    bool ok = false;
    {
        // The scope destroys the dialog's logic before anything is written or restored.
        CallOutSetup setup({dataDir_, *settingsFile_, *tables_, phoneBookChoice_, std::move(links)});
        setup.FormCreate(parts_.ClockSource.Now().date());
        ok = setupWindow_(setup);
        setup.FormDestroy();
    }
    if (ok) {
        settingsFile_->WriteCallOutSection();
        settingsFile_->WritePortSection();
    } else {
        // Only these six fields go back to their values from before the dialog; any other change
        // stays in memory and is not written by this method.
        ViewerSettings& s = settingsFile_->Values();
        s.Device = before.Device;
        s.SMSDeviceName = before.SMSDeviceName;
        s.DoVoiceCallOut = before.DoVoiceCallOut;
        s.SendToOtherPC = before.SendToOtherPC;
        s.SendToOtherPCScheduled = before.SendToOtherPCScheduled;
        s.DoPaging = before.DoPaging;
    }
}

} // namespace kestova
