#pragma once
// The call-out engine: a state machine stepped once per idle pass, whose
// waits a one-second timer counts down, moved on by the telephony device's
// events and the companion programs' messages. It writes the alarm records,
// reads them back and logs every step.

#include "callout/CallOutFiles.h"
#include "callout/CallOutPlayer.h"
#include "callout/CallOutServices.h"
#include "callout/TelephonyDevice.h"

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace kestova {

class Clock;
class CallOutEmail;
class CallOutHost;
class CompanionLink;
class VoiceMenu;
struct ViewerSettings;

inline constexpr const char* VoLynTitle = "Vo Lyn";
inline constexpr const char* RasDialTitle = "RAS Dial";
inline constexpr std::size_t MaxLogListLines = 250;

struct CallOutEngineParts {
    std::string DataDir;  // ends in "/"
    const ViewerSettings& Settings;
    const Clock& ClockSource;
    CallOutSteps::State& Shared;  // CallOutState, CallOutPending, PlayDay, ...
    TelephonyDevice& Device;
    CompanionLink& Partners;
    CallOutHost& Host;
    CallOutEmail& Email;
    VoiceMenu& Menu;
};

// "T", the number, PagerDelay div 2 + 1 commas, the id.
std::string PagerDialText(const std::string& number, int pagerDelay, const std::string& id);
// The number and five commas, cut to 25 characters.
std::string VoiceDialText(const std::string& number);

class CallOutEngine final : public TelephonyEvents {
public:
    explicit CallOutEngine(CallOutEngineParts parts);
    CallOutEngine(const CallOutEngine&) = delete;
    CallOutEngine& operator=(const CallOutEngine&) = delete;

    // --- Records, schedule and triggers ---
    void ReadTriggerStrings();
    void ReadCallOutSchedule();
    // True when the one-minute timer has reached the schedule's switch time, or
    // the clock was set back before the start of the period in force.
    bool ScheduleSwitchDue() const;
    void StoreAlarmRecord(const T_ReportIndex_rec& IndexRecNew, const std::vector<std::string>& lines);
    void WriteLog(const std::string& text);
    // A line for the window's list only (the newest 250 are kept).
    void AddListLine(const std::string& line);

    // --- The state machine ---
    void HandleAlarmCenter();
    void Timer1SecTimer();
    // Runs Timer1SecTimer once for every whole second the clock moved on.
    void OnTimerTick();
    void ChangeCallState();
    void TakeCorrectActionAfterCallOutFail();
    void ResetCallFromButton();
    void CloseTapiWithWait();
    void HandleCopyDataMessage(uint32_t kind, const CopyDataBlock& block);
    bool SendReportToVoLyn();
    // The e-mail session of state 6210 or 6211 closed.
    void SmtpSessionClosed();
    // Set once the program closes: nothing is logged or counted any more.
    void SetProgramClosing() { closing_ = true; }

    // --- Telephony events ---
    void TapiStatus(bool first, bool last, uint32_t message, uint32_t state, uint32_t reason,
                    const std::string& text) override;
    void TapiPortOpen() override;
    void TapiPortClose() override;
    void TapiConnect() override;
    void TapiFail() override;
    void TapiDTMF(char key) override;
    void TapiWaveNotify(int value) override;

    // --- State shared with the menu, the e-mail and the window ---
    CallOutSteps::State& Shared() { return s_; }
    CallOutPlayer& Player() { return player_; }
    const CallOutFiles& Files() const { return files_; }
    // The e-mail under way carries only these of the noted records (day,
    // record number): the others keep waiting for an e-mail of their own.
    void EmailCarries(const std::vector<std::pair<std::string, int32_t>>& records);
    // Whether a record whose report text failed to read stays out of the
    // e-mail, to wait for one of its own. Once only: a text that never reads
    // then goes as far as it read.
    bool LeaveOutUnreadText(const std::pair<std::string, int32_t>& record);
    TelephonyDevice& Device() { return device_; }
    const ViewerSettings& Settings() const { return settings_; }
    TCallOutRecord NewCallOutRecord;
    TCallOutRecord ActiveCallOutRecord;
    std::string NextScheduleStart;
    int16_t CallOutPhase = 0;
    int16_t CallOutAttempt = 0;
    bool CallOutWaiting = false;
    int16_t CalledPerson = 0;
    int16_t VoiceCallTimer = 0;
    uint8_t OtherPcAttemptsLeft = 0;
    int16_t OtherPcLineIndex = 0;
    uint8_t LastCallState = 0;
    int16_t CloseWaitTicks = 0;
    bool Dialling = false;
    bool HangUpRequested = false;
    // ListBox1 of the window: the newest log lines.
    std::deque<std::string> LogList;

    void SetState(int32_t state) { s_.CallOutState = state; }
    void ShowWindow(bool visible);
    // A voice call is being made or answered (its menu runs).
    static bool VoiceCallState(int32_t state);

private:
    void CallOutEnds();
    // Whether the run, having found none, waits for alarms whose index
    // failed to read at the last look; a failure that lasts is taken for
    // no alarms.
    bool WaitForUnreadAlarms(bool found);
    // The modem-sharing program has called out the voice alarms: the run
    // ends, or goes on with an e-mail still owed.
    void PartnerCalledOut();
    // The return request to the modem-sharing program.
    bool ReturnRequest(const std::string& text);
    bool SendToVoLyn(uint32_t code, const std::string& text);
    bool SendToRasDial(uint32_t code, const std::string& text);
    // The "RAS Dial" window exists or its program could be started.
    bool RasDialReady();
    bool AnyModemShared() const;
    void DialPerson(int32_t waitState, const std::string& number);
    // True once the other PC's output has not moved for a minute.
    bool OtherPcStalled();
    // Hangs up the other PC's call and waits for the line (state 2235).
    void OtherPcHangUp();
    // Ends the transfer to an other PC that takes nothing more.
    void OtherPcGiveUp();
    void StepPersons(int32_t state);
    void EndOfVoiceCall();
    // Remembers which e-mail-waiting records the e-mail is built from.
    void NoteEmailRecords();
    // Marks the records stored so far as taken by this run: those stored
    // later have missed its other PC and pager and wait for a run of their own.
    void NoteTakenRecords();
    // Clears the e-mail bit on the records the run's e-mail carried (on all
    // when it sent none) and the other bits of mask on all, leaving alone the
    // records stored after the run took its records.
    void ClearPlayed(uint8_t mask);
    // A record still waiting for an e-mail starts a new run; true when so.
    // afterVoiceCalls: the log names the voice call-out it arrived during.
    bool NewRunForLateRecords(bool afterVoiceCalls = false);
    // A run that gives up still leaves a record waiting for an e-mail its
    // own run: the alarm stored during the calls is not dropped with them.
    void KeepPendingForLateRecords();

    const ViewerSettings& settings_;
    const Clock& clock_;
    int64_t scheduleReadAt_ = 0;  // the clock's moment at the last schedule reading
    int64_t unreadSince_ = -1;    // ElapsedMs when the alarm index began to fail; -1: it reads
    CallOutSteps::State& s_;
    TelephonyDevice& device_;
    CompanionLink& partners_;
    CallOutHost& host_;
    CallOutEmail& email_;
    VoiceMenu& menu_;
    CallOutFiles files_;
    CallOutPlayer player_;
    bool closing_ = false;
    int64_t lastSecondMs_ = 0;
    bool emailSent_ = false;
    std::vector<std::pair<std::string, int32_t>> emailRecords_;
    // Records once left out of an e-mail because their text failed to read.
    std::vector<std::pair<std::string, int32_t>> textLeftOut_;
    // The other PC's output when last looked at, and since when it is so.
    int otherPcUsed_ = -1;
    int64_t otherPcDrainMs_ = 0;
    bool takenNoted_ = false;
    // Records per day when the run passed the other PC.
    std::vector<std::pair<std::string, int32_t>> taken_;
};

} // namespace kestova
