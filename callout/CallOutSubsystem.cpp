#include "callout/CallOutSubsystem.h"

#include "core/Settings.h"
#include "core/Tables.h"
#include "core/ThreadStringList.h"
#include "platform/Clock.h"
#include "platform/ErrorLog.h"

namespace kestova {

namespace {

std::vector<std::string> CopyLines(const TThreadStringList& list)
{
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(list.Count()));
    for (int i = 0; i < list.Count(); ++i)
        lines.push_back(list.Get(i));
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

CallOutSubsystem::CallOutSubsystem(CallOutDeviceParts parts, std::string dataDir, ViewerSettings& settings)
    : CallOutSubsystem(parts)
{
    dataDir_ = std::move(dataDir);
    settings_ = &settings;
}

CallOutSubsystem::CallOutSubsystem(CallOutDeviceParts parts) : parts_(parts)
{
    timer1Sec_.setInterval(1000);
    QObject::connect(&timer1Sec_, &QTimer::timeout, [this] {
        if (engine_ && !Closing())
            engine_->OnTimerTick();
    });
    alarmListTimer_.setInterval(1000);
    QObject::connect(&alarmListTimer_, &QTimer::timeout, [this] { AlarmListSecondTick(); });
    doublePagingTimer_.setInterval(1000);
    QObject::connect(&doublePagingTimer_, &QTimer::timeout, [this] { DoublePagingSecondTick(); });
}

CallOutSubsystem::~CallOutSubsystem()
{
    if (engine_)
        FreeAlarmctr1();
}

void CallOutSubsystem::AttachViewer(const CallOutViewerLinks& links)
{
    dataDir_ = links.DataDir;
    settings_ = &links.Settings;
    programClosing_ = links.ProgramClosing;
    settingsFile_ = links.SettingsFile;
    tables_ = links.Tables;
    // The start-up makes the double-paging window before the settings are in.
    if (DoublePaging1Exists() && !doublePaging_)
        CreateDoublePaging1();
}

bool CallOutSubsystem::Closing()
{
    if (!programClosing_ || !programClosing_())
        return false;
    if (engine_)
        engine_->SetProgramClosing();
    return true;
}

void CallOutSubsystem::CreateAlarmctr1()
{
    NullCallOutServices::CreateAlarmctr1();
    if (engine_ || !settings_)
        return;
    engine_ = std::make_unique<CallOutEngine>(CallOutEngineParts{dataDir_, *settings_, parts_.ClockSource, Own(),
                                                                 parts_.Device, parts_.Partners, parts_.Host,
                                                                 parts_.Email, parts_.Menu});
    parts_.Host.AttachEngine(engine_.get());
    timer1Sec_.start();
}

void CallOutSubsystem::FreeAlarmctr1()
{
    NullCallOutServices::FreeAlarmctr1();
    timer1Sec_.stop();
    if (engine_) {
        parts_.Device.SetEvents(nullptr);
        parts_.Host.AttachEngine(nullptr);
    }
    engine_.reset();
}

void CallOutSubsystem::HandleAlarmCenter()
{
    NullCallOutServices::HandleAlarmCenter();
    if (engine_ && !Closing())
        engine_->HandleAlarmCenter();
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
    if (engine_)
        engine_->ResetCallFromButton();
    else
        NullCallOutServices::ResetCallFromButton();
}

void CallOutSubsystem::CloseTapiWithWait()
{
    NullCallOutServices::CloseTapiWithWait();
    if (engine_) {
        Closing();
        engine_->CloseTapiWithWait();
    }
}

void CallOutSubsystem::StoreAlarmRecord(const T_ReportIndex_rec& IndexRecNew, const TThreadStringList& ReportLines)
{
    NullCallOutServices::StoreAlarmRecord(IndexRecNew, ReportLines);
    if (!engine_)
        return;
    engine_->StoreAlarmRecord(IndexRecNew, CopyLines(ReportLines));
}

void CallOutSubsystem::HandleCopyDataMessage(uint32_t kind, const CopyDataBlock& block)
{
    NullCallOutServices::HandleCopyDataMessage(kind, block);
    if (engine_)
        engine_->HandleCopyDataMessage(kind, block);
}

void CallOutSubsystem::ScheduleMinuteTick()
{
    if (engine_ && !Closing() && settings_->AlarmCtrActive && engine_->ScheduleSwitchDue())
        engine_->ReadCallOutSchedule();
}

void CallOutSubsystem::CreateCalloutAlarmListForm()
{
    NullCallOutServices::CreateCalloutAlarmListForm();
    if (alarmList_)
        return;
    alarmList_ = std::make_unique<CalloutAlarmList>();
    alarmListTimer_.start();
}

void CallOutSubsystem::FreeCalloutAlarmListForm()
{
    NullCallOutServices::FreeCalloutAlarmListForm();
    alarmListTimer_.stop();
    alarmList_.reset();
}

void CallOutSubsystem::StoreNewAlarmReport(const T_ReportIndex_rec& IndexRecord, const TThreadStringList& ReportLines)
{
    NullCallOutServices::StoreNewAlarmReport(IndexRecord, ReportLines);
    if (!alarmList_)
        return;
    try {
        alarmList_->StoreNewAlarmReport(IndexRecord.Exchange, CopyLines(ReportLines));
    } catch (...) {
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
    if (doublePaging_ || !settings_)
        return;
    doublePaging_ = std::make_unique<DoublePagingControl>(*settings_, Own().DoublePagingAssumedOn, requestsLink_);
    doublePaging_->StartCountdown();
    doublePagingTimer_.start();
}

void CallOutSubsystem::FreeDoublePaging1()
{
    NullCallOutServices::FreeDoublePaging1();
    doublePagingTimer_.stop();
    doublePaging_.reset();
}

void CallOutSubsystem::GetDoublePagingStatus(const T_ReportIndex_rec& IndexRecord, const TThreadStringList& ReportLines)
{
    NullCallOutServices::GetDoublePagingStatus(IndexRecord, ReportLines);
    if (!doublePaging_)
        return;
    try {
        doublePaging_->GetDoublePagingStatus(CopyLines(ReportLines));
    } catch (...) {
        RecordException("GetDoublePagingStatus", std::current_exception());
    }
}

void CallOutSubsystem::GetDoublePagingValues(const T_ReportIndex_rec& IndexRecord, const TThreadStringList& ReportLines)
{
    NullCallOutServices::GetDoublePagingValues(IndexRecord, ReportLines);
    if (!doublePaging_)
        return;
    try {
        doublePaging_->GetDoublePagingValues(IndexRecord.Rrn, IndexRecord.Lines, CopyLines(ReportLines));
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
    setupLinks_ = std::move(links);
}

void CallOutSubsystem::SetupCallOutPageControl()
{
    NullCallOutServices::SetupCallOutPageControl();
    if (!setupWindow_ || !settingsFile_ || !tables_)
        return;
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
    bool ok = false;
    {
        CallOutSetup setup({dataDir_, *settingsFile_, *tables_, phoneBookChoice_, std::move(links)});
        setup.FormCreate(parts_.ClockSource.Now().date());
        ok = setupWindow_(setup);
        setup.FormDestroy();
    }
    if (ok) {
        settingsFile_->WriteCallOutSection();
        settingsFile_->WritePortSection();
    } else {
        settingsFile_->LoadSettings(dataDir_);
    }
}

} // namespace kestova
