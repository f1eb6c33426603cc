#pragma once
// The call-out as the viewer runs it: the engine behind the call-out
// services, created with the call-out window and stepped by the idle pass
// and its own one-second timer.

#include "callout/AlarmWindows.h"
#include "callout/CallOutEngine.h"
#include "callout/CallOutSetup.h"
#include "callout/CalloutAlarmList.h"
#include "callout/DoublePaging.h"
#include "callout/CallOutPartners.h"
#include "callout/CallOutServices.h"
#include "callout/PopUpControl.h"
#include "callout/SmsSender.h"

#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestova {

class Clock;
class TelephonyDevice;
struct ViewerSettings;

// No e-mail: the session closes at once, nothing sent (tests, benchmarks).
class NoCallOutEmail final : public CallOutEmail {
public:
    void SendEmail(CallOutEngine& engine, bool helpDeskOnly) override;
    void SendCompressedEmail(CallOutEngine& engine) override;
};

// No spoken menu: an answered call counts as heard and ends; keys and
// prompt ends change nothing (tests, benchmarks).
class NoVoiceMenu final : public VoiceMenu {
public:
    void Step(CallOutEngine& engine, int32_t state) override;
    void Key(CallOutEngine&, char) override {}
    void WaveNotify(CallOutEngine&, int) override {}
};

// No companion program runs.
class NoCompanions final : public CompanionLink {
public:
    bool WindowExists(const std::string&) const override { return false; }
    bool Send(const std::string&, uint32_t, const CopyDataBlock&) override { return false; }
};

// The parts that exist before the viewer does.
struct CallOutDeviceParts {
    const Clock& ClockSource;
    TelephonyDevice& Device;
    CompanionLink& Partners;
    CallOutHost& Host;
    CallOutEmail& Email;
    VoiceMenu& Menu;
};

class CallOutSubsystem final : public NullCallOutServices, public SmsTestService {
public:
    // Attached to its data folder and settings at once.
    CallOutSubsystem(CallOutDeviceParts parts, std::string dataDir, ViewerSettings& settings);
    // The viewer attaches it at start-up (AttachViewer); until then it acts
    // as the null services do.
    explicit CallOutSubsystem(CallOutDeviceParts parts);
    ~CallOutSubsystem() override;

    void AttachViewer(const CallOutViewerLinks& links) override;
    // The windows' factories; until given, the windows' logic runs without them.
    void SetWindowLinks(CallOutWindowLinks links) { windows_ = std::move(links); }

    // The pop-up window: made once the viewer is attached and has a host for it.
    void CreatePopUpForm() override;
    void FreePopUpForm() override;
    void ShowPopUpForm(bool focusAlarmBox) override;
    void ApplyPopUpGeometry(const PopUpRect& rect) override;
    void SetPopupBringToFront1(bool checked) override;
    void AppendAlarmBoxLine(const std::string& line) override;
    void SetAlarmBoxLine(int index, const std::string& line) override;
    void SetReloadBoxLine(int index, const std::string& line) override;
    void ScrollAlarmBoxToEnd() override;
    uint32_t AlarmBoxColor() const override;
    void SetAlarmBoxColor(uint32_t rgb) override;
    // Nullptr while the window does not exist.
    PopUpControl* PopUp() { return popUp_.get(); }

    void CreateAlarmctr1() override;
    void FreeAlarmctr1() override;
    bool Alarmctr1Exists() const override { return engine_ != nullptr; }
    void HandleAlarmCenter() override;
    void ReadCallOutSchedule() override;
    void ReadTriggerStrings() override;
    void ResetCallFromButton() override;
    void CloseTapiWithWait() override;
    void StoreAlarmRecord(const T_ReportIndex_rec& IndexRecNew, const TThreadStringList& ReportLines) override;
    void HandleCopyDataMessage(uint32_t kind, const CopyDataBlock& block) override;

    // The one-minute timer: re-reads the schedule once its switch time has come.
    void ScheduleMinuteTick() override;

    // The call-out alarm list lives with its window, counted down by its
    // own one-second timer.
    void CreateCalloutAlarmListForm() override;
    void FreeCalloutAlarmListForm() override;
    void StoreNewAlarmReport(const T_ReportIndex_rec& IndexRecord, const TThreadStringList& ReportLines,
                             bool dateTimeError) override;
    // Nullptr while the window does not exist.
    const CalloutAlarmList* AlarmList() const { return alarmList_.get(); }
    void AlarmListSecondTick();
    // The settings dialog's "Alarm List Panel".
    void ShowCalloutAlarmListForm();

    // Double paging lives with its window; its requests go to the queue
    // given here or at AttachViewer, and are dropped while there is none.
    void SetCommandRequests(CommandRequestQueue* requests)
    {
        requestsLink_.Send = [requests](const std::string& r) { requests->QueueRequest(r); };
    }
    void CreateDoublePaging1() override;
    void FreeDoublePaging1() override;
    void ShowDoublePaging1() override;
    void GetDoublePagingStatus(const T_ReportIndex_rec& IndexRecord, const TThreadStringList& ReportLines,
                               bool dateTimeError) override;
    void GetDoublePagingValues(const T_ReportIndex_rec& IndexRecord, const TThreadStringList& ReportLines,
                               bool dateTimeError) override;
    // Nullptr while the window does not exist.
    DoublePagingControl* DoublePaging() { return doublePaging_.get(); }
    void DoublePagingSecondTick();
    // Nullptr while the call-out window does not exist.
    CallOutEngine* Engine() { return engine_.get(); }

    // "Test SMS " of the call-out settings: shows the call-out window, whose
    // log takes the phone's replies and whose list the outcome.
    std::string TestSms(const std::string& deviceName, const std::string& number, const std::string& text,
                        const SmsProgress& progress) override;
    // The settings' SMS device choice: the open SMS line closes first.
    void SmsDeviceChosen(const std::string& deviceName) { sms_.ChooseDevice(deviceName); }
    // The call-out settings: the window shows the opened dialog modally and
    // returns true for OK; links reach the channels (SMS, modem lists and
    // set-up). Without a window the menu command does nothing.
    using SetupWindow = std::function<bool(CallOutSetup&)>;
    void SetSetupWindow(SetupWindow window, CallOutSetupLinks links);
    // Opens the dialog, then writes [CallOut] and [Port] on OK or reads the
    // settings file again otherwise.
    void SetupCallOutPageControl() override;
    // Kept between openings of the phone book.
    PhoneBookChoice& PhoneBookNames() { return phoneBookChoice_; }

private:
    // Passes a closing program on to the engine; true while it closes.
    bool Closing();

    void MakePopUp();
    void DoublePagingStatusChanged();
    // The window's control, or one made in windowless for a single report.
    DoublePagingControl& PagingControl(std::optional<DoublePagingControl>& windowless);
    // Marks a call into the engine: one switched off meanwhile is freed only
    // once no call of it is left on the stack.
    class EngineInUse {
    public:
        explicit EngineInUse(CallOutSubsystem& s) : s_(s) { ++s_.engineCalls_; }
        ~EngineInUse()
        {
            --s_.engineCalls_;
            s_.FreeRetiredEngines();
        }
        EngineInUse(const EngineInUse&) = delete;
        EngineInUse& operator=(const EngineInUse&) = delete;

    private:
        CallOutSubsystem& s_;
    };
    void FreeRetiredEngines();

    CallOutDeviceParts parts_;
    CallOutWindowLinks windows_;
    PopUpHost* popUpHost_ = nullptr;
    std::function<bool()> writePreferences_;
    std::unique_ptr<PopUpControl> popUp_;
    std::unique_ptr<PopUpView> popUpView_;
    std::unique_ptr<AlarmListView> alarmListView_;
    std::unique_ptr<DoublePagingView> doublePagingView_;
    std::string dataDir_;
    ViewerSettings* settings_ = nullptr;
    ViewerSettingsFile* settingsFile_ = nullptr;
    ClassificationTables* tables_ = nullptr;
    std::function<bool()> programClosing_;
    SetupWindow setupWindow_;
    CallOutSetupLinks setupLinks_;
    PhoneBookChoice phoneBookChoice_;
    std::unique_ptr<CallOutEngine> engine_;
    // Engines switched off while one of their waits ran, freed after it.
    std::vector<std::unique_ptr<CallOutEngine>> retired_;
    int engineCalls_ = 0;
    QTimer retiredTimer_;
    SmsSender sms_;
    QTimer timer1Sec_;
    std::unique_ptr<CalloutAlarmList> alarmList_;
    QTimer alarmListTimer_;
    // Until a queue is given, requests go nowhere, as to a missing program.
    struct RequestsLink final : CommandRequestQueue {
        std::function<void(const std::string&)> Send;
        void QueueRequest(const std::string& request) override
        {
            if (Send)
                Send(request);
        }
    } requestsLink_;
    std::unique_ptr<DoublePagingControl> doublePaging_;
    QTimer doublePagingTimer_;
};

} // namespace kestova
