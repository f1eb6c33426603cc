#pragma once
// The call-out settings dialog without its window: what its pages show, the
// rules that bring typed numbers into range, which controls are enabled,
// and the orders of opening and OK. The window (widgets/CallOutSetupDlg)
// only mirrors these values and calls these steps.

#include "callout/PhoneBook.h"
#include "callout/RrnAlarmGrid.h"
#include "callout/ScheduleEditor.h"
#include "callout/TriggerEditor.h"

#include <QDate>

#include <functional>
#include <string>
#include <vector>

namespace kestova {

class ClassificationTables;
struct ViewerSettings;
class ViewerSettingsFile;

// Every control of the settings pages as the window shows it; numbers as
// the text in their fields.
struct CallOutSetupControls {
    std::string PortComboBox;  // the modem: Device of [Port]
    bool VoiceCallBoth = false;
    bool DoEmails = false;
    bool HelpDeskAlways = false;
    bool EmailViaDun = false;
    bool ModemSharedEmail = false;
    std::string ExchangeName;
    std::string EmailServer;
    std::string OwnEmailAddr;
    std::string HelpDeskAddr;
    std::string AdditionEmail;
    std::string CompressedEMail;
    bool SMSShortFlag = false;
    bool DoVoiceCallOut = false;
    bool ModemSharedVoice = false;
    std::string NbrAttemptPerNbr;
    std::string TimeBetweenCalls;
    bool SendToOtherPC = false;
    std::string NbrAttemptsToConnectToOtherPC;
    std::string TimeBetweenCallToOtherPC;
    bool ModemSharedToOtherPC = false;
    std::string SendToOtherPcNumber;
    bool SendToOtherPCScheduled = false;
    bool DoPaging = false;
    bool ModemSharedPager = false;
    std::string PagerDelay;
    std::string PagerCallNumber;
    std::string PagerId;
    bool CalloutAlarmListActive = false;

    bool operator==(const CallOutSetupControls&) const = default;
};

// "" , "TCP/IP" and "None" mean no call-out modem.
bool WithoutModem(const std::string& device);

// The controls showing the settings (attempts " n", seconds " nnnn", the
// pager delay "nn").
CallOutSetupControls ShowSettings(const ViewerSettings& s);
// Copies every control into its setting with the range rules, then
// rewrites the number fields as they were stored.
void StoreData(CallOutSetupControls& c, ViewerSettings& s);

// Which dependent controls are enabled (a field's label follows it).
struct CallOutSetupEnabling {
    // E-mail page: "Send Emails" and, for the modem boxes, a modem.
    bool HelpDeskAlways, EmailViaDun, ModemSharedEmail, SMSShortFlag, EmailFields;
    // Call-out page.
    bool DoVoiceCallOut, ModemSharedVoice, VoiceFields;
    bool SendToOtherPC, ModemSharedToOtherPC, SendToOtherPCScheduled, OtherPcFields;
    // Pager page.
    bool DoPaging, ModemSharedPager, PagerFields;

    bool operator==(const CallOutSetupEnabling&) const = default;
};
// A box that needs the modem is enabled only with one, and a box under a
// master box only while the master is ticked.
CallOutSetupEnabling SetupEnabling(const CallOutSetupControls& c, bool haveModem);

// What the dialog reaches outside the settings; each may be empty.
struct CallOutSetupLinks {
    // Names of the telephony layer's call-out modems and of the devices an
    // SMS can go through.
    std::function<std::vector<std::string>()> ModemNames;
    std::function<std::vector<std::string>()> SmsDeviceNames;
    // The engine's device selects the modem and its voice mode follows.
    std::function<void(const std::string& device, bool voice)> SelectModem;
    // The serial port number under the modem; -1 when unknown.
    std::function<int(const std::string& device)> ModemComPort;
    // The modem's set-up dialog; returns the device then selected.
    std::function<std::string(const std::string& device)> ModemSetup;
    // The SMS port follows a newly chosen device.
    std::function<void(const std::string& device)> SmsDeviceChosen;
    // "Test SMS ": sends text to number through the device.
    std::function<void(const std::string& device, const std::string& number, const std::string& text)> TestSms;
    std::function<void()> ShowCallOutWindow;
    // The call-out alarm list window: made (true) or freed (false).
    std::function<void(bool)> AlarmListWindow;
    std::function<void()> ShowAlarmList;
};

struct CallOutSetupParts {
    std::string DataDir;  // ends in "/"
    ViewerSettingsFile& SettingsFile;
    ClassificationTables& Tables;
    PhoneBookChoice& Choice;
    CallOutSetupLinks Links;
};

class CallOutSetup {
public:
    explicit CallOutSetup(CallOutSetupParts parts);

    // Opening, in its order; today is the date the schedule picker shows.
    void FormCreate(const QDate& today);

    CallOutSetupControls Controls;
    std::string SelectedDevice;
    std::vector<std::string> ModemList;
    std::vector<std::string> SmsList;
    // "Attended" first in FirstNames; SecondNames the phone book's names.
    std::vector<std::string> FirstNames;
    std::vector<std::string> SecondNames;
    QDate ScheduleDate;
    ScheduleEditor Schedule;
    TriggerEditor Triggers;
    RrnAlarmGrid Rrn;
    bool DialogCancelled = false;

    CallOutSetupEnabling Enabling() const { return SetupEnabling(Controls, !WithoutModem(Controls.PortComboBox)); }

    // Modem page.
    void ChooseModem(const std::string& name);
    void ModemSetupClick();
    // SMS page: the list when it drops down, a chosen device, "Test SMS ".
    void RefillSmsList();
    void ChooseSmsDevice(const std::string& name);
    void TestSmsClick(const std::string& destination, const std::string& text);
    // Pager page: the alarm-list box changed state (also when opening).
    void AlarmListBoxChanged(bool ticked);
    // "Alarm List Panel": shows the alarm list; the window then acts as OK.
    void AlarmListPanelClick();
    // "Rrn To Alarm" page: a double click and "Alarm/Group" on a grid row.
    void RrnDoubleClick(int row);
    void RrnAlarmGroup(int row);
    // The phone book closed with OK: both name lists again.
    void RefreshNames();
    // "Add" on the Scheduler page from its fields.
    bool AddScheduleLine(const std::string& hour, const std::string& minutes, const std::string& firstName,
                         const std::string& secondName);

    // OK, in its order; false when a field must be mended first and the
    // dialog stays open.
    bool OkBtnClick();
    // Cancel and Esc: nothing is stored and the tables are read again.
    void CancelBtnClick() { DialogCancelled = true; }
    // The dialog goes (whatever closed it): the RRN grid write-back.
    void FormDestroy();

    // "Wave file : " + path + " missing!" for each prompt missing, in order.
    std::vector<std::string> MissingWaveFiles() const;

    PhoneBook& Book() { return book_; }
    PhoneBookChoice& Choice() { return parts_.Choice; }
    ViewerSettings& Settings();

private:
    CallOutSetupParts parts_;
    PhoneBook book_;
    // Read as nothing because they did not read; kept as they are.
    bool scheduleUnread_ = false;
    bool triggersUnread_ = false;
};

} // namespace kestova
