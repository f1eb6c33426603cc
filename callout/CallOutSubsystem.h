#pragma once
// The call-out as the viewer runs it: the engine behind the call-out
// services, created with the call-out window and stepped by the idle pass
// and its own one-second timer.

#include "callout/CallOutEngine.h"
#include "callout/CallOutSetup.h"
#include "callout/CalloutAlarmList.h"
#include "callout/DoublePaging.h"
#include "callout/CallOutPartners.h"
#include "callout/CallOutServices.h"

#include <QTimer>

#include <functional>
#include <memory>
#include <string>

namespace kestova {

class Clock;
class TelephonyDevice;
struct ViewerSettings;

// Until the e-mail is built: the session closes at once, nothing sent.
class NoCallOutEmail final : public CallOutEmail {
public:
    void SendEmail(CallOutEngine& engine, bool helpDeskOnly) override;
    void SendCompressedEmail(CallOutEngine& engine) override;
};

// Until the spoken menu is built: an answered call counts as heard and
// ends; keys and prompt ends change nothing.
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

class CallOutSubsystem final : public NullCallOutServices {
public:
    // Attached to its data folder and settings at once.
    CallOutSubsystem(CallOutDeviceParts parts, std::string dataDir, ViewerSettings& settings);
    // The viewer attaches it at start-up (AttachViewer); until then it acts
    // as the null services do.
    explicit CallOutSubsystem(CallOutDeviceParts parts);
    ~CallOutSubsystem() override;

    void AttachViewer(const CallOutViewerLinks& links) override;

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
    void StoreNewAlarmReport(const T_ReportIndex_rec& IndexRecord, const TThreadStringList& ReportLines) override;
    // Nullptr while the window does not exist.
    const CalloutAlarmList* AlarmList() const { return alarmList_.get(); }
    void AlarmListSecondTick();

    // Double paging lives with its window; its requests go to the queue
    // given here, and are dropped while there is none.
    void SetCommandRequests(CommandRequestQueue* requests) { requests_ = requests; }
    void CreateDoublePaging1() override;
    void FreeDoublePaging1() override;
    void GetDoublePagingStatus(const T_ReportIndex_rec& IndexRecord, const TThreadStringList& ReportLines) override;
    void GetDoublePagingValues(const T_ReportIndex_rec& IndexRecord, const TThreadStringList& ReportLines) override;
    // Nullptr while the window does not exist.
    DoublePagingControl* DoublePaging() { return doublePaging_.get(); }
    void DoublePagingSecondTick();
    // Nullptr while the call-out window does not exist.
    CallOutEngine* Engine() { return engine_.get(); }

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

    CallOutDeviceParts parts_;
    std::string dataDir_;
    ViewerSettings* settings_ = nullptr;
    ViewerSettingsFile* settingsFile_ = nullptr;
    ClassificationTables* tables_ = nullptr;
    std::function<bool()> programClosing_;
    SetupWindow setupWindow_;
    CallOutSetupLinks setupLinks_;
    PhoneBookChoice phoneBookChoice_;
    std::unique_ptr<CallOutEngine> engine_;
    QTimer timer1Sec_;
    std::unique_ptr<CalloutAlarmList> alarmList_;
    QTimer alarmListTimer_;
    CommandRequestQueue* requests_ = nullptr;
    // Until a queue is given, requests go nowhere, as to a missing program.
    class RequestsLink final : public CommandRequestQueue {
    public:
        explicit RequestsLink(CallOutSubsystem& owner) : owner_(owner) {}
        void QueueRequest(const std::string& request) override
        {
            if (owner_.requests_)
                owner_.requests_->QueueRequest(request);
        }

    private:
        CallOutSubsystem& owner_;
    } requestsLink_{*this};
    std::unique_ptr<DoublePagingControl> doublePaging_;
    QTimer doublePagingTimer_;
};

} // namespace kestova
