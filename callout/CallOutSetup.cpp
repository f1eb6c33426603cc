/*
 * The call-out settings dialog's logic without its window. ShowSettings turns the settings into
 * control values through two member-pointer tables plus formatted number fields; StoreData copies
 * them back with range clamps; SetupEnabling works out which controls are enabled from the master
 * boxes and from whether a modem is chosen. CallOutSetup holds the dialog's state. FormCreate
 * loads the names, schedule, triggers and RRN grid and fills Controls. OkBtnClick rejects line
 * breaks, then writes the port section, schedule, call-out section and triggers. FormDestroy hands
 * the RRN grid back whatever closed the dialog, and a schedule or trigger file that failed to read
 * at opening is not rewritten on OK.
 */
#include "callout/CallOutSetup.h"

#include "callout/CallOutSchedule.h"
#include "core/Settings.h"
#include "core/Tables.h"
#include "core/TextRoutines.h"
#include "core/port/MainPort.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"

#include <algorithm>

namespace kestova {

namespace {

const char* const kTitle = "Call Out";

// Typed numbers are read whole, so 70000 is above the range rather than a
// wrapped 16-bit value below it.
int32_t Clamped(const std::string& typed, int32_t lo, int32_t hi)
{
    return std::clamp(TextToLong(typed), lo, hi);
}

// Padded to the width but never cut: a stored value out of range (an older
// or hand-edited file) is shown whole, so OK brings it into range rather
// than storing what its last digits say.
std::string NumberText(int32_t n, uint16_t width, bool zeroFill)
{
    const std::string digits = std::to_string(n);
    // Negative values and values at least as wide as the field are returned as bare digits. With
    // width 4, 60 goes through LongToText for padding, while 12345 comes back as "12345", so the
    // operator sees the real stored value.
    return n < 0 || digits.size() >= width ? digits : LongToText(n, width, zeroFill);
}

// The leading space gives the " n" and " nnnn" forms the fields show; the pager delay has no space
// and a width of 2.
std::string AttemptsText(int32_t n) { return " " + NumberText(n, 1, false); }
std::string SecondsText(int32_t n) { return " " + NumberText(n, 4, true); }
std::string DelayText(int32_t n) { return NumberText(n, 2, true); }

void Warn(const std::string& text)
{
    MessageBoxes().Show(MsgKind::Error, kTitle, text, MsgButtons::Ok);
}

// The settings a control shows and stores unchanged.
using C = CallOutSetupControls;
using S = ViewerSettings;
// One table serves both directions: ShowSettings copies setting to control and StoreData copies
// control to setting. A flag added here is therefore shown and stored with no other change.
constexpr std::pair<bool C::*, bool S::*> kFlags[] = {
    {&C::VoiceCallBoth, &S::VoiceCallBoth},
    {&C::DoEmails, &S::DoEmails},
    {&C::HelpDeskAlways, &S::HelpDeskAlways},
    {&C::EmailViaDun, &S::EmailViaDun},
    {&C::ModemSharedEmail, &S::ModemSharedEmail},
    {&C::SMSShortFlag, &S::SMSShortFlag},
    {&C::DoVoiceCallOut, &S::DoVoiceCallOut},
    {&C::ModemSharedVoice, &S::ModemSharedVoice},
    {&C::SendToOtherPC, &S::SendToOtherPC},
    {&C::ModemSharedToOtherPC, &S::ModemSharedToOtherPC},
    {&C::SendToOtherPCScheduled, &S::SendToOtherPCScheduled},
    {&C::DoPaging, &S::DoPaging},
    {&C::ModemSharedPager, &S::ModemSharedPager},
};
// Besides the two copies, OkBtnClick scans every field in this table for line breaks before
// anything is stored.
constexpr std::pair<std::string C::*, std::string S::*> kTexts[] = {
    {&C::ExchangeName, &S::ExchangeName},
    {&C::EmailServer, &S::EmailServer},
    {&C::OwnEmailAddr, &S::OwnEmailAddress},
    {&C::HelpDeskAddr, &S::HelpDeskEmailAddress},
    {&C::AdditionEmail, &S::AdditionalEmailDests},
    {&C::CompressedEMail, &S::CompressedEMail},
    {&C::SendToOtherPcNumber, &S::SendToOtherPcNumber},
    {&C::PagerCallNumber, &S::PagerCallNumber},
    {&C::PagerId, &S::PagerId},
};

// The number fields as they show a stored value.
void ShowNumbers(const ViewerSettings& s, CallOutSetupControls& c)
{
    c.NbrAttemptPerNbr = AttemptsText(s.NbrAttemptPerNbr);
    c.TimeBetweenCalls = SecondsText(s.TimeBetweenCalls);
    c.NbrAttemptsToConnectToOtherPC = AttemptsText(s.NbrAttemptsToConnectToOtherPC);
    c.TimeBetweenCallToOtherPC = SecondsText(s.TimeBetweenCallToOtherPC);
    c.PagerDelay = DelayText(s.PagerDelay);
}

} // namespace

bool WithoutModem(const std::string& device)
{
    return device.empty() || device == "TCP/IP" || device == "None";
}

CallOutSetupControls ShowSettings(const ViewerSettings& s)
{
    CallOutSetupControls c;
    c.PortComboBox = s.Device;
    for (const auto& [control, setting] : kFlags)
        c.*control = s.*setting;
    for (const auto& [control, setting] : kTexts)
        c.*control = s.*setting;
    ShowNumbers(s, c);
    c.CalloutAlarmListActive = s.CalloutAlarmListActive;
    return c;
}

void StoreData(CallOutSetupControls& c, ViewerSettings& s)
{
    for (const auto& [control, setting] : kFlags)
        s.*setting = c.*control;
    for (const auto& [control, setting] : kTexts)
        s.*setting = c.*control;
    // Every clamp range fits its narrower setting type, so the casts never wrap. For example, a
    // typed "0" attempts becomes 1, and "70000" seconds becomes 1000.
    s.NbrAttemptPerNbr = static_cast<uint8_t>(Clamped(c.NbrAttemptPerNbr, 1, 9));
    s.TimeBetweenCalls = static_cast<int16_t>(Clamped(c.TimeBetweenCalls, 30, 1000));
    s.NbrAttemptsToConnectToOtherPC = static_cast<uint8_t>(Clamped(c.NbrAttemptsToConnectToOtherPC, 1, 9));
    s.TimeBetweenCallToOtherPC = static_cast<int16_t>(Clamped(c.TimeBetweenCallToOtherPC, 30, 1000));
    s.PagerDelay = static_cast<uint8_t>(Clamped(c.PagerDelay, 2, 20));
    // The box is disabled: the setting is switched in the settings file only.
    c.CalloutAlarmListActive = s.CalloutAlarmListActive;
    // The fields are rewritten from what was stored, so a typed "5" seconds shows afterwards as
    // the clamped 30.
    ShowNumbers(s, c);
}

CallOutSetupEnabling SetupEnabling(const CallOutSetupControls& c, bool haveModem)
{
    // Value-initialised, so any member not set below would stay disabled.
    CallOutSetupEnabling e{};
    e.HelpDeskAlways = c.DoEmails;
    // For example, with "Send Emails" ticked and no modem, HelpDeskAlways and the e-mail fields
    // are enabled but the three modem boxes are not.
    e.EmailViaDun = c.DoEmails && haveModem;
    e.ModemSharedEmail = c.DoEmails && haveModem;
    e.SMSShortFlag = c.DoEmails && haveModem;
    e.EmailFields = c.DoEmails;
    e.DoVoiceCallOut = haveModem;
    e.ModemSharedVoice = c.DoVoiceCallOut && haveModem;
    e.VoiceFields = c.DoVoiceCallOut;
    e.SendToOtherPC = haveModem;
    e.ModemSharedToOtherPC = c.SendToOtherPC && haveModem;
    e.SendToOtherPCScheduled = c.SendToOtherPC && haveModem;
    e.OtherPcFields = c.SendToOtherPC;
    e.DoPaging = haveModem;
    e.ModemSharedPager = c.DoPaging && haveModem;
    e.PagerFields = c.DoPaging;
    return e;
}

CallOutSetup::CallOutSetup(CallOutSetupParts parts)
    : parts_(std::move(parts)), book_(parts_.SettingsFile.Values().PhoneBookFile)
{
}

ViewerSettings& CallOutSetup::Settings()
{
    return parts_.SettingsFile.Values();
}

void CallOutSetup::FormCreate(const QDate& today)
{
    ViewerSettings& s = Settings();
    const CallOutSetupLinks& links = parts_.Links;
    // Taken before Device is cleared below, so the modem choice still shows "TCP/IP" or "None" as
    // stored.
    SelectedDevice = s.Device;
    ModemList = links.ModemNames ? links.ModemNames() : std::vector<std::string>{};
    RefillSmsList();
    if (s.Device == "TCP/IP" || s.Device == "None")
        s.Device.clear();
    ScheduleDate = today;
    RefreshNames();
    // A file that does not read is shown empty and left alone on OK.
    const auto schedule = ReadScheduleLines(parts_.DataDir);
    const auto triggers = ReadTriggerLines(parts_.DataDir);
    // These flags make OkBtnClick skip writing a file that did not read, so its lines are not
    // replaced by the empty editor.
    scheduleUnread_ = !schedule;
    triggersUnread_ = !triggers;
    // Named as it is found: the file kept may be spelt otherwise.
    const auto unread = [this](const char* name) {
        Warn(FindPathNoCase(parts_.DataDir, name).value_or(parts_.DataDir + name)
             + " could not be read; it is kept as it is");
    };
    if (scheduleUnread_)
        unread(kScheduleFile);
    if (triggersUnread_)
        unread(kTriggerFile);
    // A file that did not read loads as an empty list.
    Schedule.Load(schedule.value_or(std::vector<std::string>{}));
    Triggers.Load(triggers.value_or(std::vector<std::string>{}));
    DialogCancelled = false;
    Rrn.Fill(parts_.Tables);
    if (s.Device.empty()) {
        s.DoVoiceCallOut = false;
        s.SendToOtherPC = false;
        s.SendToOtherPCScheduled = false;
        s.DoPaging = false;
    }
    Controls = ShowSettings(s);
    // Passing the stored tick makes or frees the alarm-list window to match the setting when the
    // dialog opens.
    AlarmListBoxChanged(Controls.CalloutAlarmListActive);
}

void CallOutSetup::ChooseModem(const std::string& name)
{
    SelectedDevice = name;
    Controls.PortComboBox = name;
}

void CallOutSetup::ModemSetupClick()
{
    if (!parts_.Links.ModemSetup)
        return;
    // The set-up dialog may switch devices, so both the selection and the combo box take its
    // result.
    SelectedDevice = parts_.Links.ModemSetup(SelectedDevice);
    Controls.PortComboBox = SelectedDevice;
}

void CallOutSetup::RefillSmsList()
{
    SmsList = parts_.Links.SmsDeviceNames ? parts_.Links.SmsDeviceNames() : std::vector<std::string>{};
}

void CallOutSetup::ChooseSmsDevice(const std::string& name)
{
    Settings().SMSDeviceName = name;
    if (parts_.Links.SmsDeviceChosen)
        parts_.Links.SmsDeviceChosen(name);
}

void CallOutSetup::TestSmsClick(const std::string& destination, const std::string& text)
{
    if (parts_.Links.ShowCallOutWindow)
        parts_.Links.ShowCallOutWindow();
    if (parts_.Links.TestSms)
        parts_.Links.TestSms(Settings().SMSDeviceName, destination, text);
}

void CallOutSetup::AlarmListBoxChanged(bool ticked)
{
    Controls.CalloutAlarmListActive = ticked;
    if (parts_.Links.AlarmListWindow)
        parts_.Links.AlarmListWindow(ticked);
}

void CallOutSetup::AlarmListPanelClick()
{
    if (parts_.Links.ShowAlarmList)
        parts_.Links.ShowAlarmList();
}

void CallOutSetup::RrnDoubleClick(int row)
{
    Rrn.DoubleClick(parts_.Tables, row);
}

void CallOutSetup::RrnAlarmGroup(int row)
{
    Rrn.AlarmGroup(parts_.Tables, row);
}

void CallOutSetup::RefreshNames()
{
    SecondNames = book_.Names();
    // Sorted without regard to case, and stable, so names that differ only in case keep their
    // phone-book order.
    std::stable_sort(SecondNames.begin(), SecondNames.end(),
                     [](const std::string& a, const std::string& b) { return UpperStr(a) < UpperStr(b); });
    FirstNames = SecondNames;
    // FirstNames is the same sorted list with AttendedName placed in front.
    FirstNames.insert(FirstNames.begin(), AttendedName);
}

bool CallOutSetup::AddScheduleLine(const std::string& hour, const std::string& minutes, const std::string& firstName,
                                   const std::string& secondName)
{
    return Schedule.AddBtnClick(book_, ScheduleDate, hour, minutes, firstName, secondName);
}

std::vector<std::string> CallOutSetup::MissingWaveFiles() const
{
    std::vector<std::string> names;
    // The prompts are checked in a fixed order: Play0 to Play9, then six named prompts, then one
    // file per phone-book name.
    for (int n = 0; n <= 9; ++n)
        names.push_back("Play" + std::to_string(n));
    for (const char* prompt : {"Intro", "Explain", "ErrorReceived", "NoPrevReport", "NoNextReport", "PlayNbrReports"})
        names.emplace_back(prompt);
    names.insert(names.end(), SecondNames.begin(), SecondNames.end());

    // Both the folder and each file are looked up without regard to case.
    const std::string waveDir = IncludeTrailingSlash(ResolvePathNoCase(parts_.DataDir, "wave"));
    std::vector<std::string> boxes;
    for (const std::string& name : names)
        // A name that is not one path part is never found, so no look-up
        // leaves the folder.
        if (!FindPathNoCase(waveDir, name + ".wav"))
            boxes.push_back("Wave file : " + waveDir + name + ".wav missing!");
    return boxes;
}

bool CallOutSetup::OkBtnClick()
{
    // The settings file holds one line a value: what follows a break would
    // be lost without a word, so nothing is stored until it is mended.
    bool lineBreak = Controls.PortComboBox.find_first_of("\r\n") != std::string::npos;
    for (const auto& [control, setting] : kTexts)
        lineBreak = lineBreak || (Controls.*control).find_first_of("\r\n") != std::string::npos;
    if (lineBreak) {
        Warn("A field cannot hold a line break");
        return false;
    }
    ViewerSettings& s = Settings();
    const CallOutSetupLinks& links = parts_.Links;
    s.Device = Controls.PortComboBox;
    if (!WithoutModem(s.Device)) {
        if (links.SelectModem)
            links.SelectModem(s.Device, Controls.DoVoiceCallOut);
        const int modemPort = links.ModemComPort ? links.ModemComPort(s.Device) : -1;
        // The check runs only when a port number is known (above 0). The warning does not stop OK.
        if (modemPort > 0 && modemPort == SerialPortNumber(s.ComPortName))
            Warn("Kestova port equal to Call-Out port!");
    }
    // Written before the call-out section; Device has already been set from the combo box.
    parts_.SettingsFile.WritePortSection();
    if (!scheduleUnread_)
        WriteScheduleLines(parts_.DataDir, Schedule.Lines());
    DialogCancelled = false;
    StoreData(Controls, s);
    if (WithoutModem(s.Device)) {
        // The warning appears only if one of these options was on, but they are cleared in either
        // case.
        if (s.EmailViaDun || s.ModemSharedEmail || s.DoVoiceCallOut || s.ModemSharedVoice || s.DoPaging)
            Warn("No modem specified, therefor some selected options are disabled");
        s.EmailViaDun = s.ModemSharedEmail = s.DoVoiceCallOut = s.ModemSharedVoice = false;
        s.DoPaging = s.ModemSharedPager = false;
    }
    parts_.SettingsFile.WriteCallOutSection();
    if (s.DoVoiceCallOut)
        for (const std::string& box : MissingWaveFiles())
            Warn(box);
    if (!triggersUnread_)
        WriteTriggerLines(parts_.DataDir, Triggers.FileLines());
    if (!WithoutModem(s.Device) && links.SelectModem)
        links.SelectModem(s.Device, s.DoVoiceCallOut);
    return true;
}

void CallOutSetup::FormDestroy()
{
    // DialogCancelled tells the grid whether the dialog ended through Cancel; FormCreate cleared
    // it, and only CancelBtnClick sets it.
    Rrn.WriteBack(parts_.Tables, parts_.DataDir, DialogCancelled);
}

} // namespace kestova
