#include "callout/CallOutEngine.h"

#include "callout/CallOutPartners.h"
#include "callout/CallOutSchedule.h"
#include "callout/ModemConfig.h"
#include "core/Settings.h"
#include "core/TextRoutines.h"
#include "platform/Clock.h"
#include "platform/ErrorLog.h"
#include "platform/Process.h"
#include "platform/TickWait.h"

#include <QCoreApplication>

#include <algorithm>

namespace kestova {

namespace {

constexpr int16_t VoiceWatchdog = 180;
constexpr int16_t PartnerWait = 120;
constexpr int64_t OtherPcStallMs = 60000;
constexpr int RasDialStartTicks = 30000 / kTickMs;

const char* const ReleaseModemText = "From Kestova : Release Modem";
const char* const ReturnModemText = "From Kestova : Return modem to VoLyn";
const char* const ConnectRasText = "From Kestova : Connect RAS";
const char* const DisconnectRasText = "From Kestova : Disconnect RAS";

} // namespace

std::string PagerDialText(const std::string& number, int pagerDelay, const std::string& id)
{
    return "T" + number + std::string(static_cast<std::size_t>(pagerDelay / 2 + 1), ',') + id;
}

std::string VoiceDialText(const std::string& number)
{
    return (number + ",,,,,").substr(0, 25);
}

CallOutEngine::CallOutEngine(CallOutEngineParts parts)
    : settings_(parts.Settings),
      clock_(parts.ClockSource),
      s_(parts.Shared),
      device_(parts.Device),
      partners_(parts.Partners),
      host_(parts.Host),
      email_(parts.Email),
      menu_(parts.Menu),
      files_(parts.DataDir, parts.ClockSource),
      player_(files_, s_.PlayDay, s_.PlayRecNo, [this](const std::string& text) { WriteLog(text); },
              [this] { host_.Beep(); })
{
    files_.MakeFolder();
    lastSecondMs_ = clock_.ElapsedMs();
    // The device's set-up at the window's creation.
    device_.SetEvents(this);
    device_.SetMaxAttempts(3);
    device_.SetRetryWait(60);
    device_.SetPortTapiMode(TapiMode::tmAuto);
    const std::string& name = settings_.Device;
    if (!name.empty() && name != "TCP/IP" && name != "None") {
        device_.SelectDevice(name);
        ReadModemConfig(device_);
        device_.SetEnableVoice(settings_.DoVoiceCallOut);
        device_.ConfigAndOpen();
    }
}

// ---------------------------------------------------------------------------
// Records, schedule, triggers, log

void CallOutEngine::ReadTriggerStrings()
{
    std::string unread;
    std::vector<std::string> triggers = ReadTriggerFile(files_.DataDir(), &unread);
    // Read as empty, the list would call nobody out; the one in force stays.
    if (!unread.empty()) {
        RecordException("ReadTriggerStrings", std::make_exception_ptr(std::runtime_error("cannot read")), unread);
        return;
    }
    s_.TriggerStrings = std::move(triggers);
}

void CallOutEngine::ReadCallOutSchedule()
{
    const QDateTime now = clock_.Now();
    std::string unread;
    ScheduleReading r = ReadScheduleFile(files_.DataDir(), now, &unread);
    // The period in force stays, and its switch is tried again at the next
    // tick.
    if (!unread.empty()) {
        RecordException("ReadCallOutSchedule", std::make_exception_ptr(std::runtime_error("cannot read")), unread);
        return;
    }
    scheduleReadAt_ = now.toMSecsSinceEpoch();
    NewCallOutRecord = r.Schedule;
    s_.ScheduleSwitchTime = r.ScheduleSwitchTime;
    NextScheduleStart = r.NextScheduleStart;
}

bool CallOutEngine::ScheduleSwitchDue() const
{
    const QDateTime now = clock_.Now();
    if (!s_.ScheduleSwitchTime.empty() && now.toString("yyyyMMddhhmm").toStdString() >= s_.ScheduleSwitchTime)
        return true;
    // A clock set back before the period in force: that period has not begun.
    // The wall clock also reads earlier in the hour the clocks go back, while
    // time itself goes on; that keeps the period.
    const std::string start = NewCallOutRecord.ScheduleStart.Get().substr(0, 19);
    return !start.empty() && now.toMSecsSinceEpoch() < scheduleReadAt_
        && now.toString("yyyy, MM, dd, hh:mm").toStdString() < start;
}

void CallOutEngine::StoreAlarmRecord(const T_ReportIndex_rec& IndexRecNew, const std::vector<std::string>& lines)
{
    TCallOutRecord& r = NewCallOutRecord;
    r.Date.Set(IndexRecNew.DateText());
    r.Time.Set(IndexRecNew.TimeText());
    r.Rrn = IndexRecNew.Rrn;
    r.Exchange = IndexRecNew.Exchange;
    r.Pending = NewRecordPending;
    // PutCallOutReport: a record is appended only after its whole text. The
    // run this alarm starts follows the schedule in force even when the
    // files could not be written: older reports may still be owed.
    files_.AppendAlarm(r, lines, s_.TriggerMessage);
    if (!s_.CallOutPending)
        ActiveCallOutRecord = r;
    s_.CallOutPending = true;
}

void CallOutEngine::WriteLog(const std::string& text)
{
    if (closing_)
        return;
    // Texts from servers and devices may hold line breaks: one call, one line.
    const std::string line = OneLine(text);
    files_.AppendLog(line);
    if (s_.PlayRecNo >= 0)
        AddListLine("Ptr=" + LongToText(s_.PlayRecNo, 3, false) + ":" + line);
}

void CallOutEngine::AddListLine(const std::string& line)
{
    LogList.push_back(line);
    while (LogList.size() > MaxLogListLines)
        LogList.pop_front();
    host_.LogListChanged();
}

// ---------------------------------------------------------------------------
// Partners

bool CallOutEngine::SendToVoLyn(uint32_t code, const std::string& text)
{
    CopyDataBlock block;
    block.SetText(text);
    block.Code = code;
    return partners_.Send(VoLynTitle, ModemShareMessage, block);
}

bool CallOutEngine::SendToRasDial(uint32_t code, const std::string& text)
{
    CopyDataBlock block;
    block.SetText(text);
    block.Code = code;
    return partners_.Send(RasDialTitle, DialUpMessage, block);
}

bool CallOutEngine::ReturnRequest(const std::string& text)
{
    return SendToVoLyn(9, text);
}

bool CallOutEngine::RasDialReady()
{
    if (partners_.WindowExists(RasDialTitle))
        return true;
    if (StartFolderProgram(files_.DataDir(), "Rasdial.exe", {}) != 0)
        return false;
    // Just started, its window takes a moment to come up: a request sent
    // before would reach nobody. A program that never shows one is asked
    // again at the end of the wait for its connection.
    WaitTicks(RasDialStartTicks, [this] { return partners_.WindowExists(RasDialTitle); });
    return true;
}

bool CallOutEngine::AnyModemShared() const
{
    const ViewerSettings& c = settings_;
    return c.ModemSharedEmail || c.ModemSharedVoice || c.ModemSharedPager || c.ModemSharedToOtherPC;
}

void CallOutEngine::ShowWindow(bool visible)
{
    host_.SetCallOutWindowVisible(visible);
}

bool CallOutEngine::WaitForUnreadAlarms(bool found)
{
    // A bad sector never reads: the run must end some time, and free the
    // modem and the window.
    constexpr int64_t kWaitMs = 60 * 1000;
    if (found || !player_.FirstReadFailed()) {
        unreadSince_ = -1;
        return false;
    }
    // Time that passed: a wall clock set forward would end the wait at once.
    const int64_t now = clock_.ElapsedMs();
    if (unreadSince_ < 0)
        unreadSince_ = now;
    if (now - unreadSince_ < kWaitMs)
        return true;
    unreadSince_ = -1;
    return false;
}

void CallOutEngine::CallOutEnds()
{
    s_.CallOutState = 0;
    VoiceCallTimer = 0;
    s_.CallOutPending = false;
    ShowWindow(false);
}

// ---------------------------------------------------------------------------
// E-mail bookkeeping

void CallOutEngine::NoteEmailRecords()
{
    emailSent_ = true;
    emailRecords_.clear();
    for (const std::string& day : files_.PlayDays()) {
        std::vector<TCallOutRecord> records;
        files_.ReadAllRecords(day, records);
        for (std::size_t i = 0; i < records.size(); ++i)
            if (records[i].Pending & 1)
                emailRecords_.emplace_back(day, static_cast<int32_t>(i));
    }
}

void CallOutEngine::EmailCarries(const std::vector<std::pair<std::string, int32_t>>& records)
{
    std::erase_if(emailRecords_, [&records](const auto& noted) {
        return std::find(records.begin(), records.end(), noted) == records.end();
    });
}

bool CallOutEngine::LeaveOutUnreadText(const std::pair<std::string, int32_t>& record)
{
    if (std::find(textLeftOut_.begin(), textLeftOut_.end(), record) != textLeftOut_.end())
        return false;
    textLeftOut_.push_back(record);
    return true;
}

void CallOutEngine::NoteTakenRecords()
{
    takenNoted_ = true;
    taken_.clear();
    for (const std::string& day : files_.PlayDays())
        taken_.emplace_back(day, files_.RecordCount(day).value_or(0));
}

void CallOutEngine::ClearPlayed(uint8_t mask)
{
    player_.SetRecordsAsPlayed(mask, [this](const std::string& day, int32_t recNo) -> uint8_t {
        if (takenNoted_) {
            const auto it = std::find_if(taken_.begin(), taken_.end(), [&day](const auto& t) { return t.first == day; });
            // Stored after the run passed the other PC: all its ways are still to come.
            if (it == taken_.end() || recNo >= it->second)
                return 0;
        }
        if (emailSent_ && std::find(emailRecords_.begin(), emailRecords_.end(), std::pair(day, recNo)) ==
                              emailRecords_.end())
            return static_cast<uint8_t>(~1);
        return 0xFF;
    });
    if (mask & 1) {
        emailSent_ = false;
        emailRecords_.clear();
    }
}

bool CallOutEngine::NewRunForLateRecords(bool afterVoiceCalls)
{
    if (!player_.GetFirstReport(1))
        return false;
    // The new run is the late alarm's call-out: it follows the schedule that
    // was in force when the alarm came, as the first alarm of a run does.
    ActiveCallOutRecord = player_.PlayCallOutRecord;
    WriteLog(afterVoiceCalls ? "During the voice call-out new reports arrived which "
                             : "During the call-out new reports arrived which ");
    WriteLog("  need to be send with a new email! ");
    s_.CallOutState = 0;
    VoiceCallTimer = 0;
    CallOutAttempt = 0;
    CallOutPhase = 0;
    return true;
}

void CallOutEngine::KeepPendingForLateRecords()
{
    if (NewRunForLateRecords())
        s_.CallOutPending = true;
}

// ---------------------------------------------------------------------------
// The state machine

bool CallOutEngine::OtherPcStalled()
{
    const int used = device_.OutputUsed();
    const int64_t now = clock_.ElapsedMs();
    if (used != otherPcUsed_) {
        otherPcUsed_ = used;
        otherPcDrainMs_ = now;
    }
    return now - otherPcDrainMs_ >= OtherPcStallMs;
}

void CallOutEngine::OtherPcHangUp()
{
    device_.CancelCall();
    if (device_.PortOpen()) {
        device_.FlushInBuffer();
        device_.FlushOutBuffer();
    }
    s_.CallOutState = 2235;
    s_.CallOutTimeout = 10;
}

void CallOutEngine::OtherPcGiveUp()
{
    WriteLog("Sending to other PC stopped, nothing taken for a minute");
    OtherPcHangUp();
}

bool CallOutEngine::VoiceCallState(int32_t state)
{
    // 530 ("9") waits for a key like the menu's other waits: a hang-up there ends the call too.
    return (state >= 400 && state <= 403) || (state >= 499 && state <= 508) || (state >= 510 && state <= 520) ||
           state == 530 || (state >= 4001 && state <= 4020) || (state >= 4999 && state <= 5999);
}

void CallOutEngine::DialPerson(int32_t waitState, const std::string& number)
{
    s_.CallOutState = waitState;
    Dialling = true;
    device_.Dial(VoiceDialText(number));
}

void CallOutEngine::HandleAlarmCenter()
{
    try {
        const ViewerSettings& c = settings_;
        const int32_t state = s_.CallOutState;
        switch (state) {
        case 0:
            emailSent_ = false;
            emailRecords_.clear();
            takenNoted_ = false;
            if (const bool found = player_.GetFirstReport(1); WaitForUnreadAlarms(found)) {
                // Tried again at the next pass: the run must not go on as
                // if there were no alarms, and mark them played.
                break;
            } else if (!found) {
                s_.CallOutState = 231;
            } else if (!ActiveCallOutRecord.Attended() || c.HelpDeskAlways) {
                s_.CallOutState = 100;
            } else {
                player_.SetRecordsAsPlayed(7);
                CallOutEnds();
            }
            break;
        case 9:
            WriteLog("Call-Out aborted, no replies");
            ShowWindow(false);
            s_.CallOutState = 0;
            CloseTapiWithWait();
            VoiceCallTimer = 0;
            s_.CallOutPending = false;
            ReturnRequest("");
            WriteLog("All reset, but previous reports are still active");
            KeepPendingForLateRecords();
            break;
        case 100:
            s_.FirstPersonDone = s_.SecondPersonDone = false;
            if (c.DoVoiceCallOut || c.DoEmails || c.DoPaging || c.SendToOtherPC)
                ShowWindow(true);
            if ((c.DoEmails && c.EmailViaDun) || c.DoVoiceCallOut || c.DoPaging || c.SendToOtherPC) {
                if (AnyModemShared()) {
                    s_.CallOutState = 6100;
                    if (SendToVoLyn(1, ReleaseModemText)) {
                        // The partner may already have moved the run on.
                        if (s_.CallOutState == 6100)
                            s_.CallOutTimeout = PartnerWait;
                    } else {
                        s_.CallOutState = 200;
                    }
                } else {
                    s_.CallOutState = 200;
                }
            } else {
                s_.CallOutState = c.DoEmails ? 210 : 231;
            }
            break;
        case 200:
            if (!c.DoEmails) {
                s_.CallOutState = 231;
            } else if (!c.EmailViaDun) {
                s_.CallOutState = 210;
            } else if (RasDialReady()) {
                // A reset or a stop that came while the program started has ended the run.
                if (s_.CallOutState == 200)
                    s_.CallOutState = 201;
            } else {
                WriteLog("Loading of program " + files_.DataDir() + "Rasdial.exe failed");
                WriteLog("Email Skipped");
                s_.CallOutTimeout = 0;
                if (VoiceCallTimer > 0)
                    VoiceCallTimer = VoiceWatchdog;
                s_.CallOutState = 231;
            }
            break;
        case 201:
            s_.CallOutState = 6201;
            s_.CallOutTimeout = PartnerWait;
            SendToRasDial(1, ConnectRasText);
            break;
        case 210: {
            s_.CallOutState = 6210;
            s_.CallOutTimeout = PartnerWait;
            const bool attended = ActiveCallOutRecord.Attended();
            if (!attended) {
                WriteLog("Sending email to all destinations");
                NoteEmailRecords();
                email_.SendEmail(*this, false);
            } else if (c.HelpDeskAlways) {
                WriteLog("Sending email to helpdesk only(Attended state)");
                NoteEmailRecords();
                email_.SendEmail(*this, true);
            } else {
                WriteLog("Attended, doing nothing");
                CallOutEnds();
            }
            break;
        }
        case 211:
            if (!c.CompressedEMail.empty()) {
                s_.CallOutState = 6211;
                s_.CallOutTimeout = PartnerWait;
                WriteLog("Sending compressed email");
                email_.SendCompressedEmail(*this);
            } else {
                s_.CallOutState = 219;
                s_.CallOutTimeout = 0;
            }
            break;
        case 219:
            s_.CallOutState = 220;
            break;
        case 220:
            if (c.EmailViaDun && c.DoEmails) {
                if (RasDialReady()) {
                    if (s_.CallOutState == 220)
                        s_.CallOutState = 221;
                } else {
                    // The e-mail has gone out; the ways after it are still owed.
                    WriteLog("Loading of program " + files_.DataDir() + "Rasdial.exe failed");
                    s_.CallOutTimeout = 0;
                    s_.CallOutState = 231;
                }
            } else {
                s_.CallOutState = 231;
            }
            break;
        case 221:
            s_.CallOutState = 6221;
            s_.CallOutTimeout = PartnerWait;
            SendToRasDial(2, DisconnectRasText);
            break;
        case 230:
            s_.CallOutState = 6230;
            s_.CallOutTimeout = 15;
            break;
        case 231:
            if (!c.SendToOtherPC || (c.SendToOtherPCScheduled && ActiveCallOutRecord.Attended())) {
                NoteTakenRecords();
                s_.CallOutState = 250;
            } else {
                WriteLog("Starting Sending to Other PC, dialing to " + c.SendToOtherPcNumber);
                device_.SetMaxAttempts(1);
                device_.SetRetryWait(65);
                s_.CallOutState = 2231;
                s_.CallOutTimeout = 60;
                OtherPcAttemptsLeft = c.NbrAttemptsToConnectToOtherPC;
                device_.SetPortTapiMode(TapiMode::tmOn);
                // A hang-up still under way (an earlier call) is followed by the dial.
                device_.CancelCall();
                Dialling = true;
                device_.DialData(c.SendToOtherPcNumber);
            }
            break;
        case 233:
            otherPcUsed_ = -1;
            // With nothing waiting the call sends nothing, not the text read last.
            if (!player_.GetFirstReport(4))
                player_.ReportText.clear();
            OtherPcLineIndex = 0;
            s_.CallOutState = 234;
            break;
        case 234:
            while (OtherPcLineIndex < static_cast<int>(player_.ReportText.size())) {
                if (!device_.CarrierDetect()) {
                    s_.CallOutState = 2231;
                    OtherPcAttemptsLeft = std::max<uint8_t>(OtherPcAttemptsLeft, 1);
                    s_.CallOutTimeout = 1;
                    if (device_.PortOpen()) {
                        device_.FlushInBuffer();
                        device_.FlushOutBuffer();
                    }
                    return;
                }
                const std::string& line = player_.ReportText[static_cast<std::size_t>(OtherPcLineIndex)];
                if (static_cast<int>(line.size()) + 200 >= device_.OutputFree()) {
                    // The buffer takes it at a later step, if the far end still takes bytes.
                    if (OtherPcStalled()) {
                        NoteTakenRecords();
                        OtherPcGiveUp();
                    }
                    return;
                }
                device_.PutString(line + "\r\n");
                ++OtherPcLineIndex;
            }
            if (player_.GetNextReport(4)) {
                OtherPcLineIndex = 0;
            } else {
                NoteTakenRecords();
                s_.CallOutState = 235;
            }
            break;
        case 235:
            if (device_.OutputUsed() > 0 && device_.CarrierDetect()) {
                if (OtherPcStalled())
                    OtherPcGiveUp();
                break;
            }
            OtherPcHangUp();
            WriteLog("Sending to other PC finished");
            ClearPlayed(4);
            break;
        case 250:
            if (!c.DoPaging) {
                s_.CallOutState = 270;
            } else {
                WriteLog("Starting Paging dialing to " + c.PagerCallNumber + " " + c.PagerId);
                device_.SetMaxAttempts(1);
                device_.SetRetryWait(60);
                s_.CallOutState = 2250;
                s_.CallOutTimeout = static_cast<int32_t>(c.PagerDelay) + 30;
                device_.SetPortTapiMode(TapiMode::tmOn);
                // A hang-up still under way (the other PC's call) is followed
                // by the dial, so the pager is not passed over.
                device_.CancelCall();
                Dialling = true;
                device_.Dial(PagerDialText(c.PagerCallNumber, c.PagerDelay, c.PagerId));
            }
            break;
        case 260:
            s_.CallOutState = 2260;
            s_.CallOutTimeout = 10;
            CloseTapiWithWait();
            if (!c.DoVoiceCallOut && !c.DoEmails)
                ShowWindow(false);
            device_.SetMaxAttempts(3);
            device_.SetRetryWait(60);
            break;
        case 270: {
            const bool voicePending = player_.GetFirstReport(2);
            if (WaitForUnreadAlarms(voicePending))
                break;
            if (voicePending && c.DoVoiceCallOut && !ActiveCallOutRecord.Attended()) {
                ClearPlayed(1);
                s_.CallOutState = 300;
                CallOutWaiting = false;
                CallOutPhase = 0;
                CallOutAttempt = 0;
                device_.SetPortTapiMode(TapiMode::tmOn);
            } else {
                if (AnyModemShared())
                    ReturnRequest(ReturnModemText);
                ClearPlayed(7);
                if (!NewRunForLateRecords())
                    CallOutEnds();
            }
            break;
        }
        case 300:
        case 312:
        case 321:
        case 322:
            StepPersons(state);
            break;
        case 509:
            EndOfVoiceCall();
            break;
        default:
            if ((state >= 400 && state <= 508) || (state >= 510 && state <= 530))
                menu_.Step(*this, state);
            break;
        }
    } catch (...) {
        RecordException("HandleAlarmCenter", std::current_exception());
    }
}

void CallOutEngine::StepPersons(int32_t state)
{
    const TCallOutRecord& p = player_.PlayCallOutRecord;
    if (state == 300 || state == 312) {
        if (s_.FirstPersonDone) {
            s_.CallOutState = s_.SecondPersonDone ? 509 : 321;
            return;
        }
        CalledPerson = 1;
        CallOutWaiting = false;
        if (state == 300) {
            WriteLog("Starting callout to first number " + p.Number1.Get());
            DialPerson(3110, p.Number1.Get());
        } else if (p.Standby1.Get().empty()) {
            WriteLog("No first standy number");
            s_.CallOutState = 321;
        } else {
            WriteLog("Starting callout to first standy number " + p.Standby1.Get());
            DialPerson(3120, p.Standby1.Get());
        }
        return;
    }
    if (state == 321 && p.Person1.Get() == p.Person2.Get())
        s_.SecondPersonDone = true;
    if (s_.SecondPersonDone) {
        s_.CallOutState = s_.FirstPersonDone ? 509 : 300;
        return;
    }
    CalledPerson = 2;
    CallOutWaiting = false;
    if (state == 321) {
        if (p.Number2.Get().empty()) {
            WriteLog("No second number");
            s_.CallOutState = 322;
        } else {
            WriteLog("Starting callout to second number " + p.Number2.Get());
            DialPerson(3210, p.Number2.Get());
        }
    } else if (p.Standby2.Get().empty()) {
        WriteLog("No standby second number");
        s_.SecondPersonDone = true;
        s_.CallOutState = 9;
    } else {
        WriteLog("Starting callout to standby second number " + p.Standby2.Get());
        DialPerson(3220, p.Standby2.Get());
    }
}

void CallOutEngine::EndOfVoiceCall()
{
    const ViewerSettings& c = settings_;
    if (!c.VoiceCallBoth || (s_.FirstPersonDone && s_.SecondPersonDone)) {
        WriteLog("End Call-2");
        player_.SetRecordsAsPlayed(2);
        CloseTapiWithWait();
        s_.FirstPersonDone = s_.SecondPersonDone = false;
        // A reset or a stop that came during the hang-up has ended the run
        // and handed the modem back already.
        if (s_.CallOutState != 509)
            return;
        if (NewRunForLateRecords(true)) {
            // the next idle pass starts a new run; CallOutPending stays set
        } else {
            if (c.ModemSharedEmail || c.ModemSharedVoice)
                ReturnRequest(ReturnModemText);
            CallOutEnds();
        }
        return;
    }
    // The watchdog belongs to the call just ended; left running it would cut
    // the call to the other person while that phone still rings.
    VoiceCallTimer = 0;
    if (CalledPerson == 1) {
        s_.FirstPersonDone = true;
        WriteLog("End Call-2(Callout Person 1)");
        CloseTapiWithWait();
        // A reset or a stop that came during the hang-up has ended the run.
        if (s_.CallOutState != 509)
            return;
        s_.CallOutState = 321;
    } else {
        s_.SecondPersonDone = true;
        WriteLog("End Call-2(Callout Person 2)");
        CloseTapiWithWait();
        if (s_.CallOutState != 509)
            return;
        s_.CallOutState = 300;
    }
    if (s_.FirstPersonDone && s_.SecondPersonDone) {
        player_.SetRecordsAsPlayed(2);
        // As after a single call: an alarm stored meanwhile gets its own run.
        if (NewRunForLateRecords(true))
            return;
        if (c.ModemSharedEmail || c.ModemSharedVoice)
            ReturnRequest(ReturnModemText);
        CallOutEnds();
    }
}

void CallOutEngine::OnTimerTick()
{
    const int64_t now = clock_.ElapsedMs();
    // A stalled loop catches up a few seconds, not an unbounded backlog.
    int runs = 0;
    while (now - lastSecondMs_ >= 1000 && runs < 5) {
        lastSecondMs_ += 1000;
        ++runs;
        Timer1SecTimer();
    }
    if (now - lastSecondMs_ >= 1000)
        lastSecondMs_ = now;
}

void CallOutEngine::Timer1SecTimer()
{
    if (closing_)
        return;
    try {
        const ViewerSettings& c = settings_;
        if (VoiceCallTimer > 0) {
            --VoiceCallTimer;
            if (VoiceCallTimer == 0) {
                if (CallOutWaiting)
                    CloseTapiWithWait();
                TakeCorrectActionAfterCallOutFail();
            }
        }
        // A modem-sharing program that is gone will not say it has finished.
        if (c.AlarmCtrActive && s_.CallOutState == 9999 && !partners_.WindowExists(VoLynTitle)) {
            WriteLog("Vo Lyn gone, call-out ended");
            s_.CallOutTimeout = 0;
            PartnerCalledOut();
        }
        if (!c.AlarmCtrActive || s_.CallOutTimeout <= 0)
            return;
        int32_t& state = s_.CallOutState;
        if (state == 2231 && device_.CarrierDetect()) {
            state = 233;
            s_.CallOutTimeout = 1;
        } else if (s_.CallOutTimeout == 1) {
            switch (state) {
            case 2231:
                if (OtherPcAttemptsLeft > 0)
                    --OtherPcAttemptsLeft;
                if (OtherPcAttemptsLeft > 0) {
                    if (device_.CancelCall()) {
                        Dialling = true;
                        device_.DialData(c.SendToOtherPcNumber);
                    }
                    s_.CallOutTimeout = 60;
                } else {
                    NoteTakenRecords();
                    state = 250;
                    device_.CancelCall();
                }
                break;
            case 2235:
                state = 250;
                break;
            case 2250:
                state = 260;
                break;
            case 2260:
                state = 270;
                break;
            default:
                break;
            }
            // The release request is repeated whatever ways are on, or a
            // partner that missed it would hold the run here for good; with
            // the partner gone the run goes on, as when it was not there.
            if (state == 6100) {
                s_.CallOutTimeout = PartnerWait;
                if (!SendToVoLyn(1, ReleaseModemText)) {
                    state = 200;
                    s_.CallOutTimeout = 0;
                }
            }
            if (c.DoVoiceCallOut || c.DoEmails) {
                switch (state) {
                case 6201:
                    s_.CallOutTimeout = PartnerWait;
                    // Gone: started again, or the e-mail skipped, as at first.
                    if (!SendToRasDial(1, ConnectRasText)) {
                        state = 200;
                        s_.CallOutTimeout = 0;
                    }
                    break;
                case 6210:
                    WriteLog("First email did not finished for two minutes, aborted");
                    state = 219;
                    break;
                case 6211:
                    WriteLog("compressed email did not finished for two minutes, aborted");
                    state = 219;
                    break;
                case 6221:
                    s_.CallOutTimeout = PartnerWait;
                    state = 220;
                    break;
                case 6230:
                    state = 231;
                    break;
                case 7300:
                    WriteLog("New attempt to call first number");
                    state = 300;
                    break;
                case 7312:
                    WriteLog("New attempt to call first standby number");
                    state = 312;
                    break;
                case 7321:
                    WriteLog("New attempt to call second number");
                    state = 321;
                    break;
                case 7322:
                    WriteLog("New attempt to call second standby number");
                    state = 322;
                    break;
                default:
                    break;
                }
            } else if (state == 6201 || state == 6230) {
                // Both switched off during the run: no request is repeated for
                // them, nor does a wait for them hold the run.
                state = 231;
            } else if (state == 6210 || state == 6211) {
                state = 219;
            } else if (state == 6221) {
                state = 220;
            } else if (state == 7300 || state == 7312 || state == 7321 || state == 7322) {
                state = 270;
            }
        }
        if (s_.CallOutTimeout > 0)
            --s_.CallOutTimeout;
        if (state == 0)
            s_.CallOutTimeout = 0;
    } catch (...) {
        RecordException("Timer1SecTimer", std::current_exception());
    }
}

void CallOutEngine::ChangeCallState()
{
    const ViewerSettings& c = settings_;
    device_.StopWaveFile();
    if (CallOutAttempt < static_cast<int>(c.NbrAttemptPerNbr) - 1) {
        ++CallOutAttempt;
    } else {
        ++CallOutPhase;
        CallOutAttempt = 0;
    }
    if (s_.CallOutState <= 0)
        return;
    if (!(c.DoVoiceCallOut || c.DoEmails)) {
        // Switched off during the calls: the run goes on to its end.
        const int32_t state = s_.CallOutState;
        if (VoiceCallState(state) || state == 3110 || state == 3120 || state == 3210 || state == 3220)
            s_.CallOutState = 270;
        return;
    }
    const auto wait = [this, &c](const char* text, int32_t state) {
        WriteLog(text);
        // Only a wait that counts ends: a file may hold 0 or less.
        s_.CallOutTimeout = std::max<int32_t>(1, c.TimeBetweenCalls);
        s_.CallOutState = state;
    };
    switch (CallOutPhase) {
    case 0:
        wait("Wait before new attempt to call first number", 7300);
        break;
    case 1:
        wait("Wait before new attempt to call first standby number", 7312);
        break;
    case 2:
        wait("Wait before new attempt to call second number", 7321);
        break;
    case 3:
        wait("Wait before new attempt to call second standby number", 7322);
        break;
    case 4:
        WriteLog("All calls failed, all reset, but previous reports are still active");
        s_.CallOutState = 0;
        s_.CallOutPending = false;
        ShowWindow(false);
        VoiceCallTimer = 0;
        ReturnRequest("");
        KeepPendingForLateRecords();
        break;
    default:
        WriteLog("Program error, wrong CallOutPhase " + LongToText(CallOutPhase, 5, true));
        break;
    }
}

void CallOutEngine::TakeCorrectActionAfterCallOutFail()
{
    device_.StopWaveFile();
    // The watchdog belongs to the call that has just ended; left running it
    // would end the next call, still ringing, as another failure.
    VoiceCallTimer = 0;
    CloseTapiWithWait();
    ChangeCallState();
}

void CallOutEngine::ResetCallFromButton()
{
    CloseTapiWithWait();
    ReturnRequest("");
    s_.CallOutState = 0;
    s_.CallOutTimeout = 0;
    s_.CallOutPending = false;
    // A wait for an unread index ends with its run, not in the next one.
    unreadSince_ = -1;
    VoiceCallTimer = 0;
    player_.SetRecordsAsPlayed(1);
    player_.SetRecordsAsPlayed(2);
    player_.SetRecordsAsPlayed(4);
    WriteLog("Manual reset, previous reports set to inactive");
    ShowWindow(false);
}

void CallOutEngine::CloseTapiWithWait()
{
    if (device_.PortTapiMode() == TapiMode::tmOff)
        return;
    HangUpRequested = true;
    if (device_.CancelCall())
        return;
    CloseWaitTicks = 90;
    WaitTicks(CloseWaitTicks, [this] { return CloseWaitTicks == 0; });
    CloseWaitTicks = 0;
}

void CallOutEngine::SmtpSessionClosed()
{
    if (s_.CallOutState == 6210) {
        s_.CallOutState = 211;
        s_.CallOutTimeout = 0;
    } else if (s_.CallOutState == 6211) {
        s_.CallOutState = 219;
        s_.CallOutTimeout = 0;
    }
}

// ---------------------------------------------------------------------------
// Companion messages

void CallOutEngine::PartnerCalledOut()
{
    VoiceCallTimer = 0;
    ClearPlayed(2);
    // The partner made the voice calls only: an e-mail that needs no modem
    // still goes out, with the rest of the run after it.
    if (settings_.DoEmails && !settings_.EmailViaDun && player_.GetFirstReport(1)) {
        s_.CallOutState = 200;
        return;
    }
    // Alarms stored after the partner took the calls over have not reached
    // it: they still wait for their calls, in a run of their own.
    if (takenNoted_ && player_.GetFirstReport(2)) {
        const TCallOutRecord late = player_.PlayCallOutRecord;
        if (NewRunForLateRecords()) {
            ActiveCallOutRecord = late;
            return;
        }
    }
    s_.CallOutPending = false;
    s_.CallOutState = 0;
    ShowWindow(false);
}

void CallOutEngine::HandleCopyDataMessage(uint32_t kind, const CopyDataBlock& block)
{
    const uint32_t code = block.Code;
    if (code > 255) {
        // No partner sends such a code: a fault of the sender, not a byte to act on.
        ErrorText().Set("HandleCopyDataMessage+ ");
        return;
    }
    int32_t& state = s_.CallOutState;
    if (kind == ModemShareMessage) {
        if (!settings_.AlarmCtrActive || (state != 6100 && state != 9999))
            return;
        switch (code) {
        case 2:
        case 6:
        case 8:
            s_.CallOutTimeout = 0;
            state = 200;
            break;
        case 3:
            s_.CallOutTimeout = 0;
            PartnerCalledOut();
            break;
        case 4: {
            s_.CallOutTimeout = 0;
            const int32_t asked = state;
            if (SendReportToVoLyn())
                PartnerCalledOut();
            else if (state == asked)  // not moved on by a message during the transfer
                state = 200;
            break;
        }
        case 5:
            s_.CallOutTimeout = 0;
            NoteTakenRecords();
            player_.SetRecordsAsPlayed(2);
            state = 9999;
            break;
        case 7:
            s_.CallOutTimeout = PartnerWait;
            break;
        case 10:
            if (state == 9999) {
                s_.CallOutTimeout = 0;
                PartnerCalledOut();
            }
            break;
        default:
            host_.ShowTerminalText("Program Error, wrong state : " + LongToText(static_cast<int32_t>(code), 3, true) +
                                   "\r\n");
            break;
        }
        return;
    }
    if (kind != DialUpMessage)
        return;
    if (code == 3) {
        ReturnRequest("From Ras-Dail(through Kestova): Start using Modem again");
        s_.CallOutPending = false;
        unreadSince_ = -1;
        VoiceCallTimer = 0;
        state = 0;
        s_.CallOutTimeout = 0;
        ShowWindow(false);
        // With the run and its watchdog ended, nothing else would end a call still up.
        if (device_.CallState() != LineCallState::Idle)
            CloseTapiWithWait();
    }
    if (state == 6201) {
        if (code == 1) {
            state = 210;
            s_.CallOutTimeout = 0;
            WriteLog("Ras Dial Connected");
        } else if (code == 2) {
            s_.CallOutTimeout = PartnerWait;
            WriteLog("Ras Dial failed");
        }
    } else if (state == 6221 && code == 2) {
        state = 230;
        s_.CallOutTimeout = 0;
        WriteLog("Ras Dial disconnected correctly");
    }
}

bool CallOutEngine::SendReportToVoLyn()
{
    if (!settings_.AlarmCtrActive)
        return true;
    const int32_t asked = s_.CallOutState;
    bool found = player_.GetFirstReport(2);
    while (found) {
        // The events let in between lines may step the player on (a second
        // request, the run's next state): the walk keeps its own lines.
        const std::vector<std::string> lines = player_.ReportText;
        for (const std::string& line : lines) {
            // A partner that is gone or hung has not taken the reports: they
            // stay waiting for the voice calls instead of counting as sent.
            if (!SendToVoLyn(100, line))
                return false;
            QCoreApplication::processEvents();
            // A message let in has moved the run on (a second request among
            // them has sent every report already): the rest would go twice.
            if (s_.CallOutState != asked)
                return false;
        }
        found = s_.CallOutState == 6100 && player_.GetNextReport(2);
    }
    return s_.CallOutState == 6100;
}

// ---------------------------------------------------------------------------
// Telephony events

void CallOutEngine::TapiStatus(bool first, bool last, uint32_t message, uint32_t state, uint32_t reason,
                               const std::string& text)
{
    if (first || last)
        return;
    (void)message;
    (void)state;
    (void)reason;
    WriteLog(text);
    const auto now = static_cast<uint8_t>(device_.CallState());
    if (now != LastCallState) {
        // Idle under a hang-up that waits is that hang-up, handled by its caller.
        if (device_.CallState() == LineCallState::Idle && VoiceCallState(s_.CallOutState) && CloseWaitTicks == 0)
            TakeCorrectActionAfterCallOutFail();
        LastCallState = now;
    }
}

void CallOutEngine::TapiPortOpen()
{
    Dialling = HangUpRequested = false;
}

void CallOutEngine::TapiPortClose()
{
    // A hang-up waiting for this close goes on to its own failure handling;
    // counting the close too would fail the one call twice.
    const bool awaitedHangUp = CloseWaitTicks > 0;
    CloseWaitTicks = 0;
    if (!Dialling && !HangUpRequested && device_.PortTapiMode() != TapiMode::tmOff &&
        !device_.SelectedDevice().empty())
        device_.SelectDevice(device_.SelectedDevice());
    if (VoiceCallState(s_.CallOutState) && !awaitedHangUp)
        TakeCorrectActionAfterCallOutFail();
}

void CallOutEngine::TapiConnect()
{
    const TCallOutRecord& p = player_.PlayCallOutRecord;
    int16_t answered = 0;
    switch (s_.CallOutState) {
    case 3110:
        WriteLog("Call to first number successful(" + p.Number1.Get());
        answered = 1;
        break;
    case 3120:
        WriteLog("Call to standby first number successful(" + p.Standby1.Get());
        answered = 2;
        break;
    case 3210:
        WriteLog("Call to second number successful(" + p.Number2.Get());
        answered = 3;
        break;
    case 3220:
        WriteLog("Call to standby second number successful(" + p.Standby2.Get());
        answered = 4;
        break;
    default:
        return;
    }
    player_.AnsweredNumber = answered;
    s_.CallOutState = 400;
}

void CallOutEngine::TapiFail()
{
    Dialling = HangUpRequested = false;
    if (CallOutWaiting)
        return;
    const int32_t state = s_.CallOutState;
    if (state != 2231 && state != 2250 && state != 2260)
        ChangeCallState();
}

void CallOutEngine::TapiDTMF(char key)
{
    // Keys steer the menu of an answered call; the window's key pad pressed
    // at any other time would throw the run, or the next one, into it.
    const int32_t state = s_.CallOutState;
    if (!settings_.DoVoiceCallOut || !VoiceCallState(state))
        return;
    // Answered, the intro not begun: the menu and its watchdog start with the
    // intro, which a key taken now would skip.
    if (!CallOutWaiting)
        return;
    menu_.Key(*this, key);
}

void CallOutEngine::TapiWaveNotify(int value)
{
    menu_.WaveNotify(*this, value);
}

} // namespace kestova
