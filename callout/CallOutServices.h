#pragma once
// What the viewer and the store's listeners use of the alarm and call-out
// subsystem (the call-out window, the alarm pop-up, the call-out alarm list
// and the double-paging control), split by caller so each holds only what it
// needs. The null implementation is the base of the real subsystem and
// serves alone the tests that leave the call-out out.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/store/ReportIndex.h"
#include "platform/CopyDataBlock.h"

namespace kestova {

class PopUpHost;
class ClassificationTables;
class TThreadStringList;
struct ViewerSettings;
class ViewerSettingsFile;

// What the viewer owns and the subsystem reads; known once the start-up has
// chosen the data folder and loaded the settings.
struct CallOutViewerLinks {
    std::string DataDir;  // ends in "/"
    ViewerSettings& Settings;  // the double-paging window edits its part
    std::function<bool()> ProgramClosing;
    // Queues a copy-data request ("title|code|kind|payload") on the viewer's
    // window-message queue; empty: requests go nowhere.
    std::function<void(const std::string& request)> QueueRequest;
    // What the pop-up window needs of the viewer; none: no window is made.
    PopUpHost* PopUp = nullptr;
    // Writes the [Preferences] section (the double-paging window's OK).
    std::function<bool()> WritePreferences;
    // The settings dialog writes or reloads the file and edits the RRN table.
    ViewerSettingsFile* SettingsFile = nullptr;
    ClassificationTables* Tables = nullptr;
};

// Position and size of the alarm pop-up window; defaults are those of the
// settings file.
struct PopUpRect {
    int16_t Left = 0;
    int16_t Top = 100;
    int16_t Width = 200;
    int16_t Height = 440;
};

// The pop-up list's resting colour (0x00RRGGBB).
inline constexpr uint32_t AlarmBoxWhite = 0xFFFFFF;

// What the start-up, the idle pass, the timers and the close call; the
// subsystem's state lives here. The viewer's order: the start-up resets,
// creates the pop-up, applies its geometry, then the call-out window with its
// schedule and triggers; the idle pass runs the call-out step first; the
// close hangs up before the windows go.
class CallOutSteps {
public:
    CallOutSteps() = default;
    virtual ~CallOutSteps() = default;
    CallOutSteps(const CallOutSteps&) = delete;
    CallOutSteps& operator=(const CallOutSteps&) = delete;

    // Back to the start-up values (PlayRecNo -1, everything else empty or 0);
    // double paging is taken as on until a report says otherwise.
    void ResetForStart();
    // Called by the start-up after the settings are loaded, before any
    // call-out window is made.
    virtual void AttachViewer(const CallOutViewerLinks& /*links*/) {}

    // A call-out step is due: one is pending, the store is not recording an
    // alarm and the state machine has not finished.
    bool AlarmCenterStepDue() const
    {
        return !own_.StoringAlarm && own_.CallOutPending && own_.CallOutState < 1000;
    }
    // One step of the call-out state machine selected by CallOutState.
    virtual void HandleAlarmCenter() = 0;
    // Reads the schedule in force and sets ScheduleSwitchTime.
    virtual void ReadCallOutSchedule() = 0;
    // Refills TriggerStrings from the trigger file.
    virtual void ReadTriggerStrings() = 0;
    // The one-minute timer: reads the schedule again once its switch time
    // has come.
    virtual void ScheduleMinuteTick() {}
    // Hangs up and waits for the line to close (bounded); called before the
    // main port closes.
    virtual void CloseTapiWithWait() = 0;
    // Every received companion-program message while AlarmCtrActive is on.
    virtual void HandleCopyDataMessage(uint32_t kind, const CopyDataBlock& block) = 0;
    // The pop-up list's colour as 0x00RRGGBB; the 500-ms timer toggles it
    // while PopUpBlink is set.
    virtual uint32_t AlarmBoxColor() const = 0;
    virtual void SetAlarmBoxColor(uint32_t rgb) = 0;

    // --- Readers ---
    // Written by the store's call-out trigger around StoreAlarmRecord.
    bool StoringAlarm() const { return own_.StoringAlarm; }
    bool CallOutPending() const { return own_.CallOutPending; }
    int32_t CallOutState() const { return own_.CallOutState; }
    // Written by the store's pop-up feed.
    bool PopUpBlink() const { return own_.PopUpBlink; }
    // Written by the store's pop-up feed: 0 none, 1 grey, 2 blue, 3 red.
    int16_t PopUpBlinkClass() const { return own_.PopUpBlinkClass; }
    // Written by the store's call-out trigger.
    const std::string& TriggerMessage() const { return own_.TriggerMessage; }
    // Written by the store's pop-up feed.
    bool IndexResorted() const { return own_.IndexResorted; }
    // Kept current by the pop-up window so the close can save it without
    // asking the window.
    const PopUpRect& PopUpGeometry() const { return own_.PopUpGeometry; }

    struct State {
        // Call-out engine. The idle scheduler runs a call-out step only while
        // StoringAlarm is clear, CallOutPending is set and CallOutState < 1000.
        bool StoringAlarm = false;
        bool CallOutPending = false;
        int32_t CallOutState = 0;
        int32_t CallOutTimeout = 0;
        std::string PlayDay;
        int32_t PlayRecNo = -1;
        bool FirstPersonDone = false;
        bool SecondPersonDone = false;
        // "yyyymmddhhmm" of the next call-out schedule line; empty when none.
        std::string ScheduleSwitchTime;

        // Trigger groups of five texts (four search texts, then the message or "F").
        std::vector<std::string> TriggerStrings;
        std::string TriggerMessage;

        // Alarm pop-up.
        std::string ReloadListDate;  // yyyymmdd shown by the reload list
        bool PopUpBlink = false;
        int16_t PopUpBlinkClass = 0;  // 0 none, 1 grey, 2 blue, 3 red
        bool IndexResorted = false;   // the store renumbered reload-list lines
        PopUpRect PopUpGeometry;

        bool DoublePagingAssumedOn = false;
    };

protected:
    // The subsystem's own state; the viewer reaches it only through the
    // methods above.
    State& Own() { return own_; }
    const State& Own() const { return own_; }

private:
    State own_;
};

// What the main window's menu calls, through the viewer's menu handlers.
class CallOutCommands {
public:
    virtual ~CallOutCommands() = default;

    // The modal call-out settings window.
    virtual void SetupCallOutPageControl() = 0;
    // Hangs up, sets CallOutState 0, clears the pending call-out, hides the window.
    virtual void ResetCallFromButton() = 0;
};

// The call-out windows the viewer creates, frees, shows and asks about.
class CallOutWindows {
public:
    virtual ~CallOutWindows() = default;

    // --- Call-out window Alarmctr1 (exists while AlarmCtrActive is on) ---
    virtual void CreateAlarmctr1() = 0;
    virtual void FreeAlarmctr1() = 0;
    virtual bool Alarmctr1Exists() const = 0;

    // --- Alarm pop-up PopUpForm ---
    virtual void CreatePopUpForm() = 0;
    virtual void FreePopUpForm() = 0;
    virtual bool PopUpFormExists() const = 0;
    // Brings the window to the front and shows it; optionally focuses AlarmBox.
    virtual void ShowPopUpForm(bool focusAlarmBox) = 0;
    // Moves the window and records the geometry in PopUpGeometry.
    virtual void ApplyPopUpGeometry(const PopUpRect& rect) = 0;
    virtual void SetPopupBringToFront1(bool checked) = 0;
    virtual bool PopupBringToFront1() const = 0;

    // --- Call-out alarm list CalloutAlarmListForm ---
    virtual void CreateCalloutAlarmListForm() = 0;
    virtual void FreeCalloutAlarmListForm() = 0;
    virtual bool CalloutAlarmListFormExists() const = 0;

    // --- Double paging DoublePaging1 ---
    virtual void CreateDoublePaging1() = 0;
    virtual void FreeDoublePaging1() = 0;
    virtual bool DoublePaging1Exists() const = 0;
    // Makes the window visible, shows it and brings it to the front.
    virtual void ShowDoublePaging1() = 0;
};

// What the store's listeners and handler chains use: the pop-up lists, the
// trigger groups and the reports that start or change a call-out.
class CallOutNotices {
public:
    virtual ~CallOutNotices() = default;

    // AlarmBox: the "Current" list. Appending switches PageCntl to page 0.
    virtual void AppendAlarmBoxLine(const std::string& line) = 0;
    virtual int AlarmBoxCount() const = 0;
    virtual std::string AlarmBoxLine(int index) const = 0;
    virtual void SetAlarmBoxLine(int index, const std::string& line) = 0;
    // Scrolls to the newest line and keeps the operator's selection.
    virtual void ScrollAlarmBoxToEnd() = 0;
    // A new line blinks the list (PopUpBlink) in the colour of the most
    // urgent line since (PopUpBlinkClass).
    virtual void StartPopUpBlink() = 0;
    virtual void RaisePopUpBlinkClass(int16_t urgency) = 0;

    // ReloadBox: the "Reload" list; each line is renumbered by its own date.
    virtual int ReloadBoxCount() const = 0;
    virtual std::string ReloadBoxLine(int index) const = 0;
    virtual void SetReloadBoxLine(int index, const std::string& line) = 0;
    // The store renumbered reload-list lines (IndexResorted).
    virtual void MarkIndexResorted() = 0;

    // Trigger groups of five texts (four search texts, then the message or "F").
    virtual const std::vector<std::string>& TriggerStrings() const = 0;
    // The message of the group that matched the last report; empty for "F".
    virtual void SetTriggerMessage(const std::string& message) = 0;
    // Set around StoreAlarmRecord (StoringAlarm).
    virtual void SetStoringAlarm(bool storing) = 0;
    // Records the stored report as a call-out report and sets CallOutPending.
    virtual void StoreAlarmRecord(const T_ReportIndex_rec& IndexRecNew,
                                  const TThreadStringList& ReportLines) = 0;

    // --- Handler chains ---
    // Report number 11: adds the report to its exchange's call-out alarm list.
    // dateTimeError: the store's own header line is on top of the report's.
    virtual void StoreNewAlarmReport(const T_ReportIndex_rec& IndexRecord, const TThreadStringList& ReportLines,
                                     bool dateTimeError) = 0;
    // Report number 5554: switches the double-paging state.
    virtual void GetDoublePagingStatus(const T_ReportIndex_rec& IndexRecord, const TThreadStringList& ReportLines,
                                       bool dateTimeError) = 0;
    // Report number 35: may queue a paging-retry command request.
    virtual void GetDoublePagingValues(const T_ReportIndex_rec& IndexRecord, const TThreadStringList& ReportLines,
                                       bool dateTimeError) = 0;
};

// Calls that reached the null implementation, one counter per operation.
struct CallOutCallCounts {
    int CreateAlarmctr1 = 0;
    int FreeAlarmctr1 = 0;
    int HandleAlarmCenter = 0;
    int ReadCallOutSchedule = 0;
    int ReadTriggerStrings = 0;
    int ResetCallFromButton = 0;
    int CloseTapiWithWait = 0;
    int SetupCallOutPageControl = 0;
    int StoreAlarmRecord = 0;
    int HandleCopyDataMessage = 0;
    int CreatePopUpForm = 0;
    int FreePopUpForm = 0;
    int ShowPopUpForm = 0;
    int ApplyPopUpGeometry = 0;
    int AppendAlarmBoxLine = 0;
    int ScrollAlarmBoxToEnd = 0;
    int CreateCalloutAlarmListForm = 0;
    int FreeCalloutAlarmListForm = 0;
    int StoreNewAlarmReport = 0;
    int CreateDoublePaging1 = 0;
    int FreeDoublePaging1 = 0;
    int ShowDoublePaging1 = 0;
    int GetDoublePagingStatus = 0;
    int GetDoublePagingValues = 0;
};

// No call-out at all: keeps the pop-up lists so the store can append and
// renumber lines, and otherwise only counts what was asked of it.
class NullCallOutServices : public CallOutSteps,
                                  public CallOutCommands,
                                  public CallOutWindows,
                                  public CallOutNotices {
public:
    CallOutCallCounts Calls;
    // The two pop-up lists; tests may fill ReloadBox directly.
    std::vector<std::string> AlarmBox;
    std::vector<std::string> ReloadBox;
    // Tests may set the state directly too.
    using CallOutSteps::Own;

    void CreateAlarmctr1() override;
    void FreeAlarmctr1() override;
    bool Alarmctr1Exists() const override { return alarmctr1_; }
    void HandleAlarmCenter() override;
    void ReadCallOutSchedule() override;
    void ReadTriggerStrings() override;
    void ResetCallFromButton() override;
    void CloseTapiWithWait() override;
    void SetupCallOutPageControl() override;
    void StoreAlarmRecord(const T_ReportIndex_rec& IndexRecNew,
                          const TThreadStringList& ReportLines) override;
    void HandleCopyDataMessage(uint32_t kind, const CopyDataBlock& block) override;

    void CreatePopUpForm() override;
    void FreePopUpForm() override;
    bool PopUpFormExists() const override { return popUpForm_; }
    void ShowPopUpForm(bool focusAlarmBox) override;
    void ApplyPopUpGeometry(const PopUpRect& rect) override;
    void SetPopupBringToFront1(bool checked) override { bringToFront_ = checked; }
    bool PopupBringToFront1() const override { return bringToFront_; }

    void AppendAlarmBoxLine(const std::string& line) override;
    int AlarmBoxCount() const override { return static_cast<int>(AlarmBox.size()); }
    std::string AlarmBoxLine(int index) const override;
    void SetAlarmBoxLine(int index, const std::string& line) override;
    void ScrollAlarmBoxToEnd() override;
    void StartPopUpBlink() override { Own().PopUpBlink = true; }
    void RaisePopUpBlinkClass(int16_t urgency) override;
    uint32_t AlarmBoxColor() const override { return alarmBoxColor_; }
    void SetAlarmBoxColor(uint32_t rgb) override { alarmBoxColor_ = rgb; }

    void MarkIndexResorted() override { Own().IndexResorted = true; }
    const std::vector<std::string>& TriggerStrings() const override { return Own().TriggerStrings; }
    void SetTriggerMessage(const std::string& message) override { Own().TriggerMessage = message; }
    void SetStoringAlarm(bool storing) override { Own().StoringAlarm = storing; }
    int ReloadBoxCount() const override { return static_cast<int>(ReloadBox.size()); }
    std::string ReloadBoxLine(int index) const override;
    void SetReloadBoxLine(int index, const std::string& line) override;

    void CreateCalloutAlarmListForm() override;
    void FreeCalloutAlarmListForm() override;
    bool CalloutAlarmListFormExists() const override { return alarmListForm_; }
    void StoreNewAlarmReport(const T_ReportIndex_rec& IndexRecord, const TThreadStringList& ReportLines,
                             bool dateTimeError) override;

    void CreateDoublePaging1() override;
    void FreeDoublePaging1() override;
    bool DoublePaging1Exists() const override { return doublePaging1_; }
    void ShowDoublePaging1() override;
    void GetDoublePagingStatus(const T_ReportIndex_rec& IndexRecord, const TThreadStringList& ReportLines,
                               bool dateTimeError) override;
    void GetDoublePagingValues(const T_ReportIndex_rec& IndexRecord, const TThreadStringList& ReportLines,
                               bool dateTimeError) override;

private:
    bool alarmctr1_ = false;
    bool popUpForm_ = false;
    bool alarmListForm_ = false;
    bool doublePaging1_ = false;
    bool bringToFront_ = false;
    uint32_t alarmBoxColor_ = AlarmBoxWhite;
};

} // namespace kestova
