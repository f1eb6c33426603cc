#include "callout/CallOutSubsystem.h"

#include "core/Settings.h"
#include "core/ThreadStringList.h"
#include "platform/ErrorLog.h"

namespace kestova {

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

CallOutSubsystem::CallOutSubsystem(CallOutSubsystemParts parts) : parts_(std::move(parts))
{
    timer1Sec_.setInterval(1000);
    QObject::connect(&timer1Sec_, &QTimer::timeout, [this] {
        if (engine_)
            engine_->OnTimerTick();
    });
}

CallOutSubsystem::~CallOutSubsystem() = default;

void CallOutSubsystem::CreateAlarmctr1()
{
    NullCallOutServices::CreateAlarmctr1();
    if (engine_)
        return;
    engine_ = std::make_unique<CallOutEngine>(CallOutEngineParts{parts_.DataDir, parts_.Settings, parts_.ClockSource,
                                                                 Own(), parts_.Device, parts_.Partners, parts_.Host,
                                                                 parts_.Email, parts_.Menu});
    timer1Sec_.start();
}

void CallOutSubsystem::FreeAlarmctr1()
{
    NullCallOutServices::FreeAlarmctr1();
    timer1Sec_.stop();
    if (engine_)
        parts_.Device.SetEvents(nullptr);
    engine_.reset();
}

void CallOutSubsystem::HandleAlarmCenter()
{
    NullCallOutServices::HandleAlarmCenter();
    if (engine_)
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
    if (engine_)
        engine_->CloseTapiWithWait();
}

void CallOutSubsystem::StoreAlarmRecord(const T_ReportIndex_rec& IndexRecNew, const TThreadStringList& ReportLines)
{
    NullCallOutServices::StoreAlarmRecord(IndexRecNew, ReportLines);
    if (!engine_)
        return;
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(ReportLines.Count()));
    for (int i = 0; i < ReportLines.Count(); ++i)
        lines.push_back(ReportLines.Get(i));
    engine_->StoreAlarmRecord(IndexRecNew, lines);
}

void CallOutSubsystem::HandleCopyDataMessage(uint32_t kind, const CopyDataBlock& block)
{
    NullCallOutServices::HandleCopyDataMessage(kind, block);
    if (engine_)
        engine_->HandleCopyDataMessage(kind, block);
}

void CallOutSubsystem::ScheduleMinuteTick()
{
    if (engine_ && parts_.Settings.AlarmCtrActive && engine_->ScheduleSwitchDue())
        engine_->ReadCallOutSchedule();
}

} // namespace kestova
