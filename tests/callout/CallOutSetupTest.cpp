// The call-out settings without their window: range rules, enabling, the
// opening and OK orders on a temporary data folder, and the files written
// read back by the engine's readers.

#include <gtest/gtest.h>

#include "callout/CallOutSchedule.h"
#include "callout/CallOutSetup.h"
#include "core/Mnemonics.h"
#include "core/Settings.h"
#include "core/Tables.h"
#include "platform/ErrorLog.h"
#include "platform/MessageBox.h"
#include "tests/FileSizeLimit.h"
#include "tests/TestFiles.h"
#include "tests/callout/SetupDataFolder.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QTemporaryDir>

#include <filesystem>
#include <functional>
#include <unistd.h>

namespace kestova {
namespace {

using Strings = std::vector<std::string>;

// Gathers the texts of the boxes the default message-box recorder holds, in its order, so a test
// can compare the whole list at once and an extra box fails it.
std::vector<std::string> BoxTexts()
{
    std::vector<std::string> texts;
    for (const auto& b : DefaultMessageBoxes().Boxes())
        texts.push_back(b.text);
    return texts;
}

// The range rules: attempts go into 1 to 9, seconds into 30 to 1000, and the pager delay into 2 to
// 20. Empty or unreadable text takes the minimum, and " 45x" is read as 45. The shown text is
// rewritten with a leading space, and seconds are padded to four digits, e.g. 1500 gives " 1000"
// and 0 gives " 0030".
TEST(CallOutSetupRulesTest, TypedNumbersAreBroughtIntoRange)
{
    struct Case {
        const char* typed;
        int attempts;         // NbrAttemptPerNbr and NbrAttemptsToConnectToOtherPC
        const char* attemptsShown;
        int seconds;          // TimeBetweenCalls and TimeBetweenCallToOtherPC
        const char* secondsShown;
        int delay;            // PagerDelay
    };
    // In "12" each rule acts on its own: attempts are cut to 9, the seconds are raised to 30, and
    // a delay of 12 is already in range.
    const Case cases[] = {
        {"0", 1, " 1", 30, " 0030", 2},
        {"12", 9, " 9", 30, " 0030", 12},
        {"1500", 9, " 9", 1000, " 1000", 20},
        {"5", 5, " 5", 30, " 0030", 5},
        {" 45x", 9, " 9", 45, " 0045", 20},
        {"", 1, " 1", 30, " 0030", 2},
        // Read whole, not as a wrapped 16-bit value.
        {"70000", 9, " 9", 1000, " 1000", 20},
        {"-3", 1, " 1", 30, " 0030", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ViewerSettings s;
        // ShowSettings fills the controls from the settings and StoreData writes them back.
        // StoreData also rewrites the shown text, which the last two checks of each case compare.
        CallOutSetupControls shown = ShowSettings(s);
        shown.NbrAttemptPerNbr = shown.NbrAttemptsToConnectToOtherPC = c.typed;
        shown.TimeBetweenCalls = shown.TimeBetweenCallToOtherPC = c.typed;
        shown.PagerDelay = c.typed;
        StoreData(shown, s);
        EXPECT_EQ(s.NbrAttemptPerNbr, c.attempts);
        EXPECT_EQ(s.NbrAttemptsToConnectToOtherPC, c.attempts);
        EXPECT_EQ(s.TimeBetweenCalls, c.seconds);
        EXPECT_EQ(s.TimeBetweenCallToOtherPC, c.seconds);
        EXPECT_EQ(s.PagerDelay, c.delay);
        EXPECT_EQ(shown.NbrAttemptPerNbr, c.attemptsShown);
        EXPECT_EQ(shown.TimeBetweenCalls, c.secondsShown);
    }
}

// The defaults show as " 3" attempts, " 0060" seconds and a delay of 06, and storing them
// unchanged gives back settings equal to a default-made object.
TEST(CallOutSetupRulesTest, DefaultsShowAndStoreUnchanged)
{
    ViewerSettings s;
    CallOutSetupControls shown = ShowSettings(s);
    EXPECT_EQ(shown.NbrAttemptPerNbr, " 3");
    EXPECT_EQ(shown.TimeBetweenCalls, " 0060");
    EXPECT_EQ(shown.PagerDelay, "06");
    shown.CalloutAlarmListActive = true;  // the disabled box never stores
    StoreData(shown, s);
    EXPECT_EQ(s, ViewerSettings{});
    // StoreData also clears the tick left in the disabled alarm-list box.
    EXPECT_FALSE(shown.CalloutAlarmListActive);
}

// Values above the range are shown whole, with no padding or cut, e.g. " 20000" and "100"; only OK
// brings them down to 9, 1000 and 20.
TEST(CallOutSetupRulesTest, StoredValuesOutOfRangeAreShownWholeAndBroughtIntoRangeOnOk)
{
    // As a hand-edited or older settings file may hold them.
    ViewerSettings s;
    s.NbrAttemptPerNbr = 15;
    s.NbrAttemptsToConnectToOtherPC = 200;
    s.TimeBetweenCalls = 20000;
    s.TimeBetweenCallToOtherPC = 12345;
    s.PagerDelay = 100;
    CallOutSetupControls shown = ShowSettings(s);
    EXPECT_EQ(shown.NbrAttemptPerNbr, " 15");
    EXPECT_EQ(shown.TimeBetweenCalls, " 20000");
    EXPECT_EQ(shown.PagerDelay, "100");
    StoreData(shown, s);
    EXPECT_EQ(s.NbrAttemptPerNbr, 9);
    EXPECT_EQ(s.NbrAttemptsToConnectToOtherPC, 9);
    EXPECT_EQ(s.TimeBetweenCalls, 1000);
    EXPECT_EQ(s.TimeBetweenCallToOtherPC, 1000);
    EXPECT_EQ(s.PagerDelay, 20);
    EXPECT_EQ(shown.NbrAttemptPerNbr, " 9");
    EXPECT_EQ(shown.TimeBetweenCalls, " 1000");
}

TEST(CallOutSetupRulesTest, EnablingFollowsMasterBoxesAndTheModem)
{
    CallOutSetupControls c;
    c.DoEmails = true;
    c.DoVoiceCallOut = true;
    // Without a modem, the e-mail master box enables the help-desk box and the e-mail fields, but
    // not the dial-up, shared-modem or SMS options. The voice fields follow their ticked master
    // box even though the voice box itself is disabled.
    CallOutSetupEnabling e = SetupEnabling(c, false);
    EXPECT_TRUE(e.HelpDeskAlways);
    EXPECT_TRUE(e.EmailFields);
    EXPECT_FALSE(e.EmailViaDun);  // needs the modem
    EXPECT_FALSE(e.SMSShortFlag);
    EXPECT_FALSE(e.DoVoiceCallOut);
    EXPECT_FALSE(e.ModemSharedVoice);
    EXPECT_TRUE(e.VoiceFields);
    EXPECT_FALSE(e.OtherPcFields);
    EXPECT_FALSE(e.PagerFields);

    // With a modem, the master boxes themselves are enabled. The shared-modem and scheduled
    // options of the other-PC and pager pages still wait for their own masters.
    e = SetupEnabling(c, true);
    EXPECT_TRUE(e.EmailViaDun && e.ModemSharedEmail && e.SMSShortFlag && e.DoVoiceCallOut && e.ModemSharedVoice);
    EXPECT_TRUE(e.SendToOtherPC && e.DoPaging);
    EXPECT_FALSE(e.ModemSharedToOtherPC || e.SendToOtherPCScheduled || e.ModemSharedPager);

    // Unticking e-mail disables every e-mail option even with a modem, while the two other
    // masters, now ticked, enable theirs.
    c.DoEmails = false;
    c.SendToOtherPC = true;
    c.DoPaging = true;
    e = SetupEnabling(c, true);
    EXPECT_FALSE(e.HelpDeskAlways || e.EmailViaDun || e.ModemSharedEmail || e.SMSShortFlag || e.EmailFields);
    EXPECT_TRUE(e.ModemSharedToOtherPC && e.SendToOtherPCScheduled && e.OtherPcFields);
    EXPECT_TRUE(e.ModemSharedPager && e.PagerFields);
}

// The data folder with "Jane" in the phone book too.
class CallOutSetupTest : public ::testing::Test, protected test::SetupDataFolder {
protected:
    void SetUp() override
    {
        // Empties the error text so that later checks of it see only this test's entries.
        ErrorText().Take();
        ASSERT_NO_FATAL_FAILURE(MakeFolder());
        // Adds a second person beside the one the folder already holds. The name lists and
        // schedule lines below expect both people and their numbers.
        ASSERT_EQ(PhoneBook(settings.PhoneBookFile).Add({"Jane", "221", "", "jane@x;j2@x", "+4178"}),
                  PhoneBook::Result::Ok);
    }

    // Builds a setup's parts from the fixture's members; each test sets the links before building
    // a CallOutSetup from them.
    CallOutSetupParts Parts() { return {dir, file, tables, choice, links}; }

    PhoneBookChoice choice;
    CallOutSetupLinks links;
    Strings calls;
};

// A device named "None" counts as no modem. It is kept as the selected device, but the setting and
// the port box are emptied, and every modem option is cleared in both the settings and the
// controls.
TEST_F(CallOutSetupTest, OpeningFillsListsAndClearsWhatNeedsAModem)
{
    settings.Device = "None";
    settings.DoVoiceCallOut = settings.DoPaging = settings.SendToOtherPC = settings.SendToOtherPCScheduled = true;
    settings.SMSDeviceName = "COM3";
    settings.CalloutAlarmListActive = true;
    links.ModemNames = [] { return Strings{"Modem A", "Modem B"}; };
    links.SmsDeviceNames = [] { return Strings{"COM3", "Modem A"}; };
    links.AlarmListWindow = [this](bool on) { calls.push_back(on ? "alarm list made" : "alarm list freed"); };
    // The later line is written first; the setup lists the lines in date order.
    test::WriteBytes(dir + "kestova.sch", "2024, 01, 16, 08:00 Jan,Tue 1) Attended 2) Attended 3) \r\n"
                                          "2024, 01, 15, 08:00 Jan,Mon 1) Attended 2) Attended 3) \r\n");
    test::WriteBytes(dir + "Kestova.Str", "TA+B|x\r\nFC|\r\n");
    CallOutSetup setup(Parts());
    setup.FormCreate(QDate(2024, 1, 15));

    EXPECT_EQ(setup.SelectedDevice, "None");
    // "None" is not written back as a device: the setting is emptied on opening.
    EXPECT_EQ(settings.Device, "");
    EXPECT_EQ(setup.Controls.PortComboBox, "");
    EXPECT_EQ(setup.ModemList, (Strings{"Modem A", "Modem B"}));
    EXPECT_EQ(setup.SmsList, (Strings{"COM3", "Modem A"}));
    EXPECT_FALSE(settings.DoVoiceCallOut || settings.DoPaging || settings.SendToOtherPC
                 || settings.SendToOtherPCScheduled);
    EXPECT_FALSE(setup.Controls.DoVoiceCallOut);
    // Attended heads the first name list only, so only the first person of a line can be Attended.
    EXPECT_EQ(setup.FirstNames, (Strings{"Attended", "Jane", "John"}));
    EXPECT_EQ(setup.SecondNames, (Strings{"Jane", "John"}));
    ASSERT_EQ(setup.Schedule.Lines().size(), 2u);
    EXPECT_EQ(setup.Schedule.Lines()[0].substr(0, 12), "2024, 01, 15");
    // A line's leading T or F becomes its tick and is not part of the shown text.
    EXPECT_EQ(setup.Triggers.Entries(), (std::vector<TriggerEntry>{{true, "A+B|x"}, {false, "C|"}}));
    // Five rows: the title row plus one for each of the table's four RRN entries.
    EXPECT_EQ(setup.Rrn.RowCount(), 5);
    EXPECT_TRUE(setup.Controls.CalloutAlarmListActive);
    // With the alarm-list setting on, opening makes the alarm-list window once through its link.
    EXPECT_EQ(calls, (Strings{"alarm list made"}));
}

TEST_F(CallOutSetupTest, OkWithoutModemWarnsAndClearsModemOptions)
{
    settings.CalloutAlarmListActive = true;
    CallOutSetup setup(Parts());
    setup.FormCreate(QDate(2024, 1, 15));
    setup.Controls.DoVoiceCallOut = true;
    setup.Controls.ModemSharedPager = true;
    setup.Controls.NbrAttemptPerNbr = "12";
    setup.Controls.TimeBetweenCalls = "1500";
    setup.OkBtnClick();
    setup.FormDestroy();

    // OK without a modem shows one warning and clears every modem option, including the two ticked
    // here. The typed 12 and 1500 are stored as 9 and 1000, as the range rules give.
    EXPECT_EQ(BoxTexts(), (Strings{"No modem specified, therefor some selected options are disabled"}));
    EXPECT_FALSE(settings.DoVoiceCallOut || settings.EmailViaDun || settings.ModemSharedEmail
                 || settings.ModemSharedVoice || settings.DoPaging || settings.ModemSharedPager);
    EXPECT_EQ(setup.Controls.TimeBetweenCalls, " 1000");

    // What was written is what the viewer loads.
    ViewerSettings again;
    ViewerSettingsFile(again).LoadSettings(dir);
    EXPECT_EQ(again.NbrAttemptPerNbr, 9);
    EXPECT_EQ(again.TimeBetweenCalls, 1000);
    EXPECT_FALSE(again.DoVoiceCallOut);
    EXPECT_TRUE(again.CalloutAlarmListActive);
    EXPECT_EQ(again.Device, "");
}

// A line break in any of these four fields, the port box included, makes OK refuse with one box.
// The INI stays the same byte for byte, and no other field typed in the same dialog is stored
// either.
TEST_F(CallOutSetupTest, ALineBreakPastedIntoATextFieldRefusesOkAndWritesNothing)
{
    settings.HelpDeskEmailAddress = "desk@x";
    file.WriteCallOutSection();
    const std::string ini = dir + "Kestovac.INI";
    const std::string before = test::ReadBytes(ini);
    for (const auto field : {&CallOutSetupControls::HelpDeskAddr, &CallOutSetupControls::AdditionEmail,
                             &CallOutSetupControls::EmailServer, &CallOutSetupControls::PortComboBox}) {
        DefaultMessageBoxes().Clear();
        CallOutSetup setup(Parts());
        setup.FormCreate(QDate(2024, 1, 15));
        setup.Controls.ExchangeName = "North";
        // A pointer to member lets the same steps run against each field in turn.
        setup.Controls.*field = "boss@y\r\nmate@z";
        EXPECT_FALSE(setup.OkBtnClick());
        EXPECT_EQ(BoxTexts(), (Strings{"A field cannot hold a line break"}));
        EXPECT_EQ(test::ReadBytes(ini), before);
        EXPECT_EQ(settings.HelpDeskEmailAddress, "desk@x");
        EXPECT_EQ(settings.ExchangeName, "");

        // Mended, the same dialog stores it.
        setup.Controls.*field = "boss@y;mate@z";
        DefaultMessageBoxes().Clear();
        EXPECT_TRUE(setup.OkBtnClick());
        ViewerSettings again;
        ViewerSettingsFile(again).LoadSettings(dir);
        EXPECT_EQ(again.ExchangeName, "North");
        // Puts the INI and the settings back so that each field's round starts from the same file
        // and the same values.
        test::WriteBytes(ini, before);
        file.LoadSettings(dir);
    }
}

// With a modem, OK selects the device for voice twice. It warns that the call-out port equals the
// port the settings name, and then reports each missing wave file in order, a name differing only
// in case counting as present.
TEST_F(CallOutSetupTest, OkWithModemSelectsItAndReportsPortAndWaveFilesInOrder)
{
    settings.ComPortName = "COM2";
    settings.Device = "Modem A";
    settings.DoVoiceCallOut = true;
    QDir(tmp.path()).mkdir("Wave");
    // Every wave file OK looks for is present except one fixed file and the wave of the folder's
    // first person; the second person's wave is present.
    for (const char* present : {"Play0.wav", "play1.WAV", "Play2.wav", "Play3.wav", "Play4.wav", "Play5.wav",
                                "Play6.wav", "Play7.wav", "Play8.wav", "Play9.wav", "Intro.wav", "Explain.wav",
                                "NoPrevReport.wav", "NoNextReport.wav", "PlayNbrReports.wav", "Jane.wav"})
        test::WriteBytes(dir + "Wave/" + present, "RIFF");
    links.SelectModem = [this](const std::string& d, bool voice) {
        calls.push_back("select " + d + (voice ? " voice" : " data"));
    };
    links.ModemComPort = [](const std::string&) { return 2; };
    CallOutSetup setup(Parts());
    setup.FormCreate(QDate(2024, 1, 15));
    EXPECT_EQ(setup.Controls.PortComboBox, "Modem A");
    setup.OkBtnClick();

    // Two identical calls are the count expected from opening and OK together.
    EXPECT_EQ(calls, (Strings{"select Modem A voice", "select Modem A voice"}));
    EXPECT_EQ(BoxTexts(), (Strings{"Kestova port equal to Call-Out port!",
                                   "Wave file : " + dir + "Wave/ErrorReceived.wav missing!",
                                   "Wave file : " + dir + "Wave/John.wav missing!"}));
    EXPECT_TRUE(settings.DoVoiceCallOut);
    EXPECT_EQ(settings.Device, "Modem A");
}

// With voice off, OK looks up no wave file and shows no box, though the device is set.
TEST_F(CallOutSetupTest, VoiceOffLooksUpNoWaveFile)
{
    settings.Device = "Modem A";
    settings.DoVoiceCallOut = false;
    CallOutSetup setup(Parts());
    setup.FormCreate(QDate(2024, 1, 15));
    setup.OkBtnClick();
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(CallOutSetupTest, SmsDeviceAndTestSmsGoThroughTheirLinks)
{
    links.SmsDeviceChosen = [this](const std::string& d) { calls.push_back("sms device " + d); };
    links.ShowCallOutWindow = [this] { calls.push_back("window"); };
    links.TestSms = [this](const std::string& d, const std::string& n, const std::string& t) {
        calls.push_back("test " + d + " " + n + " " + t);
    };
    CallOutSetup setup(Parts());
    setup.FormCreate(QDate(2024, 1, 15));
    setup.ChooseSmsDevice("COM4");
    setup.TestSmsClick("4179", "abc");
    EXPECT_EQ(settings.SMSDeviceName, "COM4");
    // ChooseSmsDevice stores the device in the settings and tells its link; TestSmsClick shows the
    // call-out window first and then sends through the chosen device.
    EXPECT_EQ(calls, (Strings{"sms device COM4", "window", "test COM4 4179 abc"}));
}

TEST_F(CallOutSetupTest, ScheduleWrittenOnOkIsReadBackByTheEngine)
{
    CallOutSetup setup(Parts());
    setup.FormCreate(QDate(2024, 1, 15));
    // AddScheduleLine takes hour, minutes and both names, and dates the line with ScheduleDate,
    // which starts at the date given to FormCreate.
    ASSERT_TRUE(setup.AddScheduleLine("8", "0", "John", "Jane"));
    setup.ScheduleDate = QDate(2024, 1, 16);
    // An hour typed as "108" is written as 08, and the minutes 5 as 05. With no second name, the
    // one person fills both halves.
    ASSERT_TRUE(setup.AddScheduleLine("108", "5", "Jane", ""));
    setup.ScheduleDate = QDate(2024, 1, 17);
    ASSERT_TRUE(setup.AddScheduleLine("8", "0", "Attended", "John"));
    // A name missing from the phone book is refused with one box and adds no line.
    EXPECT_FALSE(setup.AddScheduleLine("8", "0", "Nobody", ""));
    EXPECT_EQ(BoxTexts(), (Strings{"\"Nobody\" is not in the phone book"}));
    // Attended as the first name gives a bare Attended line, whatever the second name. A person
    // with no standby number leaves that field empty after its marker.
    EXPECT_EQ(setup.Schedule.Lines(),
              (Strings{"2024, 01, 15, 08:00 Jan,Mon 1) John 2) Jane 3) 111 4) 112 5) 221 6)  7) john@x 8) "
                       "jane@x;j2@x 9) +4179 10) +4178",
                       "2024, 01, 16, 08:05 Jan,Tue 1) Jane 2) Jane 3) 221 4)  5) 221 6)  7) jane@x;j2@x 8) "
                       "jane@x;j2@x 9) +4178 10) +4178",
                       "2024, 01, 17, 08:00 Jan,Wed 1) Attended 2) Attended 3) "}));
    setup.OkBtnClick();

    const ScheduleReading r = ReadScheduleFile(dir, QDateTime(QDate(2024, 1, 15), QTime(9, 0)));
    EXPECT_EQ(r.Schedule.Person1.Get(), "John");
    EXPECT_EQ(r.Schedule.Person2.Get(), "Jane");
    EXPECT_EQ(r.Schedule.Number1.Get(), "111");
    EXPECT_EQ(r.Schedule.Standby1.Get(), "112");
    EXPECT_EQ(r.Schedule.Number2.Get(), "221");
    EXPECT_EQ(r.Schedule.EmailList2.Get(), "jane@x;j2@x");
    EXPECT_EQ(r.Schedule.Sms1.Get(), "+4179");
    EXPECT_EQ(r.Schedule.Sms2.Get(), "+4178");
    // At 09:00 on the first day the first line is in force, and the switch comes with the next
    // line at 08:05.
    EXPECT_EQ(r.ScheduleSwitchTime, "202401160805");
}

TEST_F(CallOutSetupTest, TriggersWrittenOnOkAreReadByTheEngine)
{
    CallOutSetup setup(Parts());
    setup.FormCreate(QDate(2024, 1, 15));
    setup.Triggers.NewBtnClick();
    // The fields hold the four sub-strings and then the message. Blanks around " A " are trimmed,
    // and the empty second sub-string is skipped.
    setup.Triggers.Fields = {{" A ", "", "C", ""}, ""};
    ASSERT_TRUE(setup.Triggers.TriggerOkClick());
    setup.OkBtnClick();
    EXPECT_EQ(test::ReadBytes(dir + "Kestova.Str"), "TA+C|\r\n");
    setup.FormDestroy();
    EXPECT_EQ(ReadTriggerFile(dir), (Strings{"A", "C", "F", "F", "F"}));
}

// A pasted line break would start a line of its own in the file: one more
// trigger, ticked when it begins with "T".
TEST_F(CallOutSetupTest, ALineBreakPastedIntoATriggerAddsNoLineToTheFile)
{
    // A line break in the first sub-string, in the last one, and a lone carriage return in the
    // message.
    const std::vector<TriggerFields> pasted{
        {{"ALARM\nTX", "", "", ""}, ""},
        {{"ALARM", "", "", "BOARD\r\nTY"}, ""},
        {{"ALARM", "", "", ""}, "Fan failed\rTZ|sms"},
    };
    for (const TriggerFields& fields : pasted) {
        DefaultMessageBoxes().Clear();
        CallOutSetup setup(Parts());
        setup.FormCreate(QDate(2024, 1, 15));
        setup.Triggers.NewBtnClick();
        setup.Triggers.Fields = fields;
        // Each paste is refused with one box, and the panel stays open for the text to be mended.
        EXPECT_FALSE(setup.Triggers.TriggerOkClick()) << fields.Sub[0];
        EXPECT_TRUE(setup.Triggers.PanelShown());
        EXPECT_EQ(DefaultMessageBoxes().Boxes().size(), 1u);
        setup.Triggers.TriggerCancelClick();
        setup.OkBtnClick();
        setup.FormDestroy();
        // After Cancel on the panel, OK writes a trigger file with no line at all.
        EXPECT_EQ(test::ReadBytes(dir + "Kestova.Str"), "");
    }
}

// The new schedule, trigger and RRN files are all too large for the limit. Each write fails and
// leaves its old file as it was, the failure is recorded in the error text, and the last box names
// the RRN file.
TEST_F(CallOutSetupTest, FailedWritesKeepTheOldFilesAndAreRecorded)
{
    test::WriteBytes(dir + "Kestova.sch", "2024, 01, 15, 08:00 Jan,Mon 1) Attended 2) Attended 3) \r\n");
    test::WriteBytes(dir + "Kestova.Str", "TOLD|\r\n");
    const std::string oldRrn = test::ReadBytes(dir + "Kestova.RRN");
    CallOutSetup setup(Parts());
    setup.FormCreate(QDate(2024, 1, 15));
    ASSERT_TRUE(setup.AddScheduleLine("9", "0", "John", ""));
    setup.Triggers.NewBtnClick();
    setup.Triggers.Fields.Sub[0] = "NEW";
    ASSERT_TRUE(setup.Triggers.TriggerOkClick());
    setup.Rrn.ActivateAll();
    {
        // Room for none of the new files.
        test::FileSizeLimit full(10);
        setup.OkBtnClick();
        setup.FormDestroy();
    }
    EXPECT_EQ(test::ReadBytes(dir + "Kestova.sch"), "2024, 01, 15, 08:00 Jan,Mon 1) Attended 2) Attended 3) \r\n");
    EXPECT_EQ(test::ReadBytes(dir + "Kestova.Str"), "TOLD|\r\n");
    EXPECT_EQ(test::ReadBytes(dir + "Kestova.RRN"), oldRrn);
    EXPECT_NE(ErrorText().Peek(), "");
    const Strings boxes = BoxTexts();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "Kestova.RRN could not be written; the old file is kept");
}

// A schedule or trigger file that is there but does not read is not taken
// for an empty one: OK would save the empty list over it.
TEST_F(CallOutSetupTest, FilesThatCannotBeReadAreToldAndNotSavedOver)
{
    // Each file is a link to a target that cannot be read as a plain file. Opening tells of each
    // in turn, and OK leaves both links in place instead of saving new lists over them.
    for (const char* name : {"Kestova.sch", "Kestova.Str"})
        ASSERT_EQ(::symlink("/proc/self/mem", (dir + name).c_str()), 0);
    CallOutSetup setup(Parts());
    setup.FormCreate(QDate(2024, 1, 15));
    EXPECT_EQ(BoxTexts(), (Strings{dir + "Kestova.sch could not be read; it is kept as it is",
                                   dir + "Kestova.Str could not be read; it is kept as it is"}));
    ASSERT_TRUE(setup.AddScheduleLine("9", "0", "John", ""));
    setup.OkBtnClick();
    setup.FormDestroy();
    for (const char* name : {"Kestova.sch", "Kestova.Str"})
        EXPECT_TRUE(std::filesystem::is_symlink(dir + name)) << name;
}

// Saved as UTF-16, neither file holds a line in the form read here: shown as
// an empty list, OK would save that over the operator's schedule.
// The files are named as they are spelt in the folder.
TEST_F(CallOutSetupTest, FilesSavedAsUtf16AreToldAndNotSavedOver)
{
    const std::string schedule = test::Utf16("2024, 01, 15, 08:00 Jan,Mon 1) Attended 2) Attended 3) \r\n");
    const std::string triggers = test::Utf16("TOLD|\r\n", true);
    // Run once with the usual spelling and once with other letter cases; each box names the file
    // as the folder spells it.
    for (const auto& [sch, str] : {std::pair{"Kestova.sch", "Kestova.Str"}, std::pair{"KESTOVA.SCH", "kestova.str"}}) {
        std::filesystem::remove(dir + "Kestova.sch");
        std::filesystem::remove(dir + "Kestova.Str");
        test::WriteBytes(dir + sch, schedule);
        test::WriteBytes(dir + str, triggers);
        CallOutSetup setup(Parts());
        DefaultMessageBoxes().Clear();
        setup.FormCreate(QDate(2024, 1, 15));
        EXPECT_EQ(BoxTexts(), (Strings{dir + sch + " could not be read; it is kept as it is",
                                       dir + str + " could not be read; it is kept as it is"}));
        ASSERT_TRUE(setup.AddScheduleLine("9", "0", "John", ""));
        setup.Triggers.NewBtnClick();
        setup.Triggers.Fields.Sub[0] = "NEW";
        ASSERT_TRUE(setup.Triggers.TriggerOkClick());
        setup.OkBtnClick();
        setup.FormDestroy();
        EXPECT_EQ(test::ReadBytes(dir + sch), schedule) << sch;
        EXPECT_EQ(test::ReadBytes(dir + str), triggers) << str;
    }
}

// Cancel reads the RRN table again; a file that does not read then must not
// leave the viewer without its RRNs, nor give a later save an empty table.
TEST_F(CallOutSetupTest, CancelWithAnRrnFileThatCannotBeReadKeepsTheTable)
{
    // The folder's table starts with four RRN entries.
    ASSERT_EQ(tables.RrnCount, 4);
    {
        CallOutSetup setup(Parts());
        setup.FormCreate(QDate(2024, 1, 15));
        // The file is swapped only after FormCreate, so opening reads it and only Cancel's second
        // reading fails.
        ASSERT_TRUE(std::filesystem::remove(dir + "Kestova.RRN"));
        ASSERT_EQ(::symlink("/proc/self/mem", (dir + "Kestova.RRN").c_str()), 0);
        setup.CancelBtnClick();
        setup.FormDestroy();
    }
    // The table keeps its four entries and entry 2 keeps RRN 11 with its call-out on, and the
    // error text begins with the reader's name and the file's path.
    EXPECT_EQ(tables.RrnCount, 4);
    EXPECT_EQ(int{tables.RrnTable[2].Rrn}, 11);
    EXPECT_EQ(tables.RrnTable[2].CallOut, 1);
    const std::string error = ErrorText().Take();
    EXPECT_EQ(error.rfind("ReadRrnLstFromFile+ " + dir + "Kestova.RRN", 0), 0u) << error;
}

// OK with only a settings change leaves the RRN file unwritten, so a line the table dropped on
// reading stays in the file.
TEST_F(CallOutSetupTest, OkWithoutRrnChangesLeavesTheRrnFileWhole)
{
    // The table's reading leaves out the RRN out of range, so it holds less
    // than the file.
    const std::string rrn = " 00000 00 00 N\r\n 00011 05 03 Y\r\n 40000 05 00 N\r\n 00050 07 00 N\r\n";
    test::WriteBytes(dir + "Kestova.RRN", rrn);
    tables.ReadRrnLstFromFile(dir);
    {
        CallOutSetup setup(Parts());
        setup.FormCreate(QDate(2024, 1, 15));
        setup.Controls.EmailServer = "mail.example";
        setup.OkBtnClick();
        setup.FormDestroy();
    }
    EXPECT_EQ(test::ReadBytes(dir + "Kestova.RRN"), rrn);
    EXPECT_EQ(settings.EmailServer, "mail.example");
}

// ---------------------------------------------------------------------------

TEST(ScheduleEditorTest, LinesAndTheirFieldsRoundTrip)
{
    // The C locale keeps the month and day names in English whatever the system locale.
    const QLocale c = QLocale::c();
    struct Case {
        const char* name;
        std::string line;
        ScheduleLineFields want;
    };
    // The head holds year, month, day and time, each padded to two digits, then the month and day
    // names: 23:07 from "123" and "7".
    const std::string head = ScheduleLineHead(QDate(2024, 1, 15), "8", "0", c);
    EXPECT_EQ(head, "2024, 01, 15, 08:00 Jan,Mon");
    EXPECT_EQ(ScheduleLineHead(QDate(2024, 2, 3), "123", "7", c), "2024, 02, 03, 23:07 Feb,Sat");
    // Fields come back from the head's time and the two name markers. A line cut short gives what
    // is there, e.g. an hour of "1" and nothing else.
    const Case cases[] = {
        {"persons", SchedulePersonLine(head, {"John", "1", "2", "e", "s"}, {"Jane", "3", "4", "f", "t"}),
         {"08", "00", "John", "Jane"}},
        {"attended", ScheduleAttendedLine(head), {"08", "00", "Attended", "Attended"}},
        {"empty names", "2024, 01, 15, 14:40 Jan,Mon 1) 2) 3) ", {"14", "40", "", ""}},
        {"short line", "2024, 01, 15, 1", {"1", "", "", ""}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        const ScheduleLineFields f = ParseScheduleLine(cs.line);
        EXPECT_EQ(f.Hour, cs.want.Hour);
        EXPECT_EQ(f.Minutes, cs.want.Minutes);
        EXPECT_EQ(f.FirstName, cs.want.FirstName);
        EXPECT_EQ(f.SecondName, cs.want.SecondName);
    }
}

TEST(ScheduleEditorTest, SameDateAndHourAsksBeforeReplacing)
{
    DefaultMessageBoxes().Clear();
    ScheduleEditor e;
    // Load puts the lines in date order, so the earlier day comes first.
    e.Load({"2024, 01, 15, 14:40 Jan,Mon 1) Attended 2) Attended 3) ", "2024, 01, 14, 09:00 Jan,Sun 1) Attended 2) Attended 3) "});
    EXPECT_EQ(e.Lines()[0].substr(0, 12), "2024, 01, 14");
    const std::string line = "2024, 01, 15, 14:05 Jan,Mon 1) John 2) John 3) ";
    // 14:05 shares date and hour with the 14:40 line, so AddLine asks. No leaves the list as it
    // was, with the clashing line selected.
    DefaultMessageBoxes().QueueAnswer(MsgResult::No);
    EXPECT_FALSE(e.AddLine(line));
    EXPECT_EQ(e.Lines().size(), 2u);
    EXPECT_EQ(e.Selected(), 1);
    DefaultMessageBoxes().QueueAnswer(MsgResult::Yes);
    EXPECT_TRUE(e.AddLine(line));
    // Yes removes the 14:40 line and adds the new one in its place in date order.
    EXPECT_EQ(e.Lines(), (Strings{"2024, 01, 14, 09:00 Jan,Sun 1) Attended 2) Attended 3) ", line}));
    const auto boxes = DefaultMessageBoxes().Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "There is a record with the same date/time, Delete?");
    EXPECT_EQ(boxes[0].buttons, MsgButtons::YesNo);

    e.Select(1);
    // Deleting the last line selects the new last line; deleting the only line leaves no
    // selection, and a further Delete on the empty list changes nothing.
    e.DeleteBtnClick();
    EXPECT_EQ(e.Selected(), 0);  // the new last line
    e.DeleteBtnClick();
    EXPECT_EQ(e.Selected(), -1);
    e.DeleteBtnClick();
    EXPECT_TRUE(e.Lines().empty());
}

// TriggerText trims each part, joins the non-empty sub-strings with plus signs and adds a bar and
// the trimmed message. SplitTriggerText packs the sub-strings to the front, e.g. A, empty, C comes
// back as A, C.
TEST(TriggerEditorTest, TextsBuildAndSplit)
{
    struct Case {
        TriggerFields fields;
        const char* text;
        TriggerFields back;
    };
    const Case cases[] = {
        {{{"A", "", "C", ""}, ""}, "A+C|", {{"A", "C", "", ""}, ""}},
        {{{" X ", "", "", ""}, ""}, "X|", {{"X", "", "", ""}, ""}},
        {{{"1234", "EXCH 1", "fan fail", "d"}, " Fan! "}, "1234+EXCH 1+fan fail+d|Fan!",
         {{"1234", "EXCH 1", "fan fail", "d"}, "Fan!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TriggerText(c.fields), c.text);
        EXPECT_EQ(SplitTriggerText(c.text), c.back);
    }
    // Empty parts between plus signs are skipped and any part after the fourth is dropped; the
    // message keeps every bar after the first.
    EXPECT_EQ(SplitTriggerText("a++b+c+d+e"), (TriggerFields{{"a", "b", "c", "d"}, ""}));
    EXPECT_EQ(SplitTriggerText("a|m|n"), (TriggerFields{{"a", "", "", ""}, "m|n"}));
    EXPECT_EQ(TriggerEntryFromLine("FX|"), (TriggerEntry{false, "X|"}));
    // A long line written by hand goes back whole, message and all.
    const std::string longLine = "TALARM|" + std::string(350, 'm');
    TriggerEditor e;
    e.Load({longLine});
    // A line that is only loaded, not edited on the panel, goes back whole at its 357 characters.
    EXPECT_EQ(e.FileLines(), (Strings{longLine}));
    EXPECT_EQ(TriggerFileLine({true, "X|"}), "TX|");
}

TEST(TriggerEditorTest, PanelAddsEditsAndRefusesAnEmptyFirstSubString)
{
    DefaultMessageBoxes().Clear();
    TriggerEditor e;
    e.Load({"FOLD|m"});
    e.NewBtnClick();
    EXPECT_TRUE(e.PanelShown());
    // A first sub-string of blanks counts as empty, so OK is refused with one box and the panel
    // stays open.
    e.Fields = {{"  ", "B", "", ""}, "msg"};
    EXPECT_FALSE(e.TriggerOkClick());
    EXPECT_TRUE(e.PanelShown());
    ASSERT_EQ(DefaultMessageBoxes().Boxes().size(), 1u);
    e.Fields.Sub[0] = "A";
    EXPECT_TRUE(e.TriggerOkClick());
    EXPECT_FALSE(e.PanelShown());
    // After the new entry is added the selection is on index 0, the first line, which the Edit
    // below opens.
    EXPECT_EQ(e.Selected(), 0);
    EXPECT_EQ(e.FileLines(), (Strings{"FOLD|m", "TA+B|msg"}));

    e.EditBtnClick();  // the first line is selected
    EXPECT_EQ(e.Fields, (TriggerFields{{"OLD", "", "", ""}, "m"}));
    e.Fields.Sub[1] = "NEW";
    EXPECT_TRUE(e.TriggerOkClick());
    // OK on the panel ticks the edited entry, so the line loaded with F is written back with T.
    EXPECT_EQ(e.FileLines(), (Strings{"TOLD+NEW|m", "TA+B|msg"}));
    // A bar would end the sub strings there and make the rest the message.
    e.EditBtnClick();
    e.Fields.Sub[1] = "N|EW";
    EXPECT_FALSE(e.TriggerOkClick());
    EXPECT_TRUE(e.PanelShown());
    EXPECT_EQ(e.FileLines(), (Strings{"TOLD+NEW|m", "TA+B|msg"}));
    // A plus would split a sub string in two, each found on its own, and
    // push a fourth sub string out of the trigger.
    e.Fields = {{"OLD", "CALL+FAIL", "C", "D"}, "m"};
    EXPECT_FALSE(e.TriggerOkClick());
    EXPECT_TRUE(e.PanelShown());
    EXPECT_EQ(e.FileLines(), (Strings{"TOLD+NEW|m", "TA+B|msg"}));
    // Three boxes so far: the blank first sub-string, the bar and the plus.
    EXPECT_EQ(DefaultMessageBoxes().Boxes().size(), 3u);
    // Cut to its 300 characters, this one would lose its message and the end
    // of its last sub string.
    e.Fields = {{"OLD", std::string(100, 'b'), std::string(100, 'c'), std::string(100, 'd')}, "Fan failed"};
    // OLD plus three parts of 100 characters and their plus signs make 306 characters, over the
    // 300 a trigger takes, so OK refuses and a fourth box is shown.
    EXPECT_FALSE(e.TriggerOkClick());
    EXPECT_TRUE(e.PanelShown());
    EXPECT_EQ(e.FileLines(), (Strings{"TOLD+NEW|m", "TA+B|msg"}));
    EXPECT_EQ(DefaultMessageBoxes().Boxes().size(), 4u);
    e.TriggerCancelClick();
    e.NewBtnClick();
    // A page change hides the panel opened by New and adds no entry.
    e.PageChanged();
    EXPECT_FALSE(e.PanelShown());
    EXPECT_EQ(e.Entries().size(), 2u);
    e.Select(1);
    e.DeleteBtnClick();
    EXPECT_EQ(e.FileLines(), (Strings{"TOLD+NEW|m"}));
}

TEST_F(CallOutSetupTest, RrnGridFlagsGroupsAndWriteBack)
{
    RrnAlarmGrid grid;
    grid.Fill(tables);
    ASSERT_EQ(grid.RowCount(), 5);
    // The title row comes first, then one row per table entry, with the RRN padded to five digits,
    // the group to two, and the flag shown as " Y" or blanks.
    EXPECT_EQ(grid.Rows()[0], (RrnAlarmGrid::Row{" RRN", "Group", "Alarm"}));
    EXPECT_EQ(grid.Rows()[2], (RrnAlarmGrid::Row{" 00011", " 05", " Y"}));
    EXPECT_EQ(grid.Rows()[3], (RrnAlarmGrid::Row{" 00012", " 05", "  "}));

    // AlarmGroup sets the flag of every row in the clicked row's group: row 3 shares group 05 with
    // row 2, row 4 is in group 07.
    grid.AlarmGroup(tables, 2);  // group 5 shows " Y" everywhere, group 7 not
    EXPECT_EQ(grid.Rows()[3][2], " Y");
    EXPECT_EQ(grid.Rows()[4][2], "  ");
    grid.DoubleClick(tables, 4);  // flips the table at once
    EXPECT_EQ(tables.RrnTable[4].CallOut, 1);
    EXPECT_EQ(grid.Rows()[4][2], " Y");
    // Written without cancel, the file holds each entry's flag, the zero entry staying N.
    ASSERT_TRUE(grid.WriteBack(tables, dir, false));
    EXPECT_EQ(test::ReadBytes(dir + "Kestova.RRN"),
              " 00000 00 00 N\r\n 00011 05 03 Y\r\n 00012 05 00 Y\r\n 00020 07 00 Y\r\n");

    grid.DeactivateAll();
    grid.DoubleClick(tables, 2);
    EXPECT_EQ(tables.RrnTable[2].CallOut, 0);
    // Cancelled, WriteBack takes every flag from the file, so the switches made since are undone
    // in the table.
    ASSERT_TRUE(grid.WriteBack(tables, dir, true));  // cancelled: every flag from the file
    EXPECT_EQ(tables.RrnTable[2].CallOut, 1);
    EXPECT_EQ(tables.RrnTable[3].CallOut, 1);

    // A row whose entry moved is told and keeps the entry's flag.
    grid.Fill(tables);
    // The entry behind row 3 now holds RRN 13, so that row no longer matches its entry.
    grid.DeactivateAll();
    tables.RrnTable[3].Rrn = 13;
    // The mismatch fails the write-back with a box, and the moved entry keeps its own flag. The
    // other rows still reach the file as N, and the moved entry is written with its flag on.
    EXPECT_FALSE(grid.WriteBack(tables, dir, false));
    EXPECT_EQ(BoxTexts(), (Strings{"Error in procedure CallOutSetup.OkBtnClick !"}));
    EXPECT_EQ(tables.RrnTable[3].CallOut, 1);
    EXPECT_EQ(test::ReadBytes(dir + "Kestova.RRN"),
              " 00000 00 00 N\r\n 00011 05 03 N\r\n 00013 05 00 Y\r\n 00020 07 00 N\r\n");
}

// Row 1 is the table's zero entry, which a report without a number finds: a
// flag set there would call out for all of them, and only until the file is
// read again, since its reading resets that entry.
TEST_F(CallOutSetupTest, TheZeroEntryRowNeverSetsACallOut)
{
    struct Case {
        const char* name;
        std::function<void(RrnAlarmGrid&)> act;
    };
    const Case cases[] = {
        {"double click", [this](RrnAlarmGrid& g) { g.DoubleClick(tables, 1); }},
        {"activate all", [](RrnAlarmGrid& g) { g.ActivateAll(); }},
        {"its group", [this](RrnAlarmGrid& g) {
             tables.RrnTable[4].Group = 0;  // an RRN added without a group shares the zero entry's
             g.DoubleClick(tables, 4);
             g.AlarmGroup(tables, 4);
             g.AlarmGroup(tables, 1);  // its own row still gives its cell to the group
             EXPECT_EQ(g.Rows()[4][2], "  ");
             g.AlarmGroup(tables, 0);  // the titles
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reads the file again so that each case starts from the same table flags.
        tables.ReadRrnLstFromFile(dir);
        RrnAlarmGrid grid;
        grid.Fill(tables);
        c.act(grid);
        EXPECT_EQ(grid.Rows()[1][2], "  ");
        EXPECT_EQ(tables.RrnTable[1].CallOut, 0);
        ASSERT_TRUE(grid.WriteBack(tables, dir, false));
        // RrnToType finds the zero entry for RRN 0, and its flag must stay off after the write.
        EXPECT_EQ(RrnToType(tables, 0).RrnCallOut, 0);
        EXPECT_EQ(test::ReadBytes(dir + "Kestova.RRN").substr(0, 16), " 00000 00 00 N\r\n");
        // Restores the folder's RRN file so the next case is not affected by this one's write.
        test::WriteBytes(dir + "Kestova.RRN", RrnFile);
    }
}

// ---------------------------------------------------------------------------

class PhoneBookTest : public ::testing::Test {
protected:
    // Empties the message-box recorder so each test counts only its own boxes.
    void SetUp() override { DefaultMessageBoxes().Clear(); }
    QTemporaryDir tmp;
    // No file exists at this path until the first record is written.
    std::string path = tmp.path().toStdString() + "/Kestova.Pb";
    PhoneBook book{path};
    PhoneBookChoice choice;
};

TEST_F(PhoneBookTest, RecordsAreSectionsMatchedWithoutCase)
{
    // A name is a section, matched without regard to case; names holding a bracket or a tab are
    // refused. Read returns the record with its stored spelling.
    EXPECT_EQ(book.Add({"John Smith", "1", "2", "a@b;c@d", "3"}), PhoneBook::Result::Ok);
    EXPECT_EQ(book.Add({"JOHN smith", "9", "", "", ""}), PhoneBook::Result::Exists);
    EXPECT_EQ(book.Add({"Bad[name", "", "", "", ""}), PhoneBook::Result::BadName);
    EXPECT_EQ(book.Add({"Bad\tname", "", "", "", ""}), PhoneBook::Result::BadName);
    EXPECT_EQ(test::ReadBytes(path),
              "[John Smith]\r\nName=John Smith\r\nTelNbr1=1\r\nTelNbr2=2\r\nEmail=a@b;c@d\r\nSMSNbr=3\r\n");
    EXPECT_EQ(book.Read("john SMITH"), (PhoneBookRecord{"John Smith", "1", "2", "a@b;c@d", "3"}));
    EXPECT_EQ(book.Add({"Ann", "", "", "", ""}), PhoneBook::Result::Ok);
    // Renaming onto a name another record holds is refused; Names lists the records in file order.
    EXPECT_EQ(book.Replace("Ann", {"John Smith", "", "", "", ""}), PhoneBook::Result::Exists);
    EXPECT_EQ(book.Replace("Ann", {"Anna", "7", "", "", ""}), PhoneBook::Result::Ok);
    EXPECT_EQ(book.Names(), (Strings{"John Smith", "Anna"}));
    EXPECT_EQ(book.Delete("JOHN SMITH"), PhoneBook::Result::Ok);
    EXPECT_EQ(book.Names(), (Strings{"Anna"}));
    EXPECT_EQ(book.Delete("nobody"), PhoneBook::Result::NotFound);
}

TEST_F(PhoneBookTest, AnExistingBookIsFoundWhateverTheCaseOfItsName)
{
    const std::string dir = tmp.path().toStdString() + "/";
    // A book whose file name differs only in letter case is found at the given path.
    test::WriteBytes(dir + "KESTOVA.PB", "[Ann]\r\nName=Ann\r\nTelNbr1=1\r\n");
    PhoneBook found(path);
    EXPECT_EQ(found.Names(), (Strings{"Ann"}));
    ASSERT_EQ(found.Add({"Bob", "2", "", "", ""}), PhoneBook::Result::Ok);
    // The new record goes into the existing file; no second file is made. It follows a blank line,
    // and empty fields are written too.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(test::ReadBytes(dir + "KESTOVA.PB"),
              "[Ann]\r\nName=Ann\r\nTelNbr1=1\r\n\r\n[Bob]\r\nName=Bob\r\nTelNbr1=2\r\nTelNbr2=\r\nEmail=\r\nSMSNbr=\r\n");
}

TEST_F(PhoneBookTest, ChangingOnlyTheCaseOfANameKeepsTheRecordWhenTheWriteFails)
{
    const PhoneBookRecord old{"bob", "1", "2", "a@b", "3"};
    ASSERT_EQ(book.Add(old), PhoneBook::Result::Ok);
    const std::string before = test::ReadBytes(path);
    {
        // Room for the file as it is, not for the longer e-mail list.
        test::FileSizeLimit full(before.size());
        // The limit leaves room for the file as it is but not for the longer e-mail list, so the
        // case-only rename fails.
        EXPECT_EQ(book.Replace("bob", {"Bob", "1", "2", "a@b;bob@example.org", "3"}), PhoneBook::Result::WriteFailed);
    }
    const std::optional<PhoneBookRecord> kept = book.Read("bob");
    ASSERT_TRUE(kept);
    // After the failed write the record is still there, whole, with its old values.
    EXPECT_EQ(kept->Email, "a@b");
    EXPECT_EQ(kept->SMSNbr, "3");

    EXPECT_EQ(book.Replace("bob", {"Bob", "4", "2", "a@b;bob@example.org", "3"}), PhoneBook::Result::Ok);
    EXPECT_EQ(test::ReadBytes(path),
              "[Bob]\r\nName=Bob\r\nTelNbr1=4\r\nTelNbr2=2\r\nEmail=a@b;bob@example.org\r\nSMSNbr=3\r\n");
}

// A new record that cannot be written whole leaves nothing behind: half a
// record has no numbers to call and blocks the next try as "already there".
TEST_F(PhoneBookTest, NewRecordThatFailsPartWayLeavesNothing)
{
    // Once the limit is lifted, the same case-only rename succeeds and rewrites the record under
    // its new spelling.
    const PhoneBookRecord ann{"Ann", "1", "", "", ""};
    ASSERT_EQ(book.Add(ann), PhoneBook::Result::Ok);
    const std::string before = test::ReadBytes(path);
    const PhoneBookRecord bob{"Bob", "12345", "67890", "bob@example.org", "+4179"};
    {
        // Room for the name, not for the rest.
        test::FileSizeLimit full(before.size() + 24);
        EXPECT_EQ(book.Add(bob), PhoneBook::Result::WriteFailed);
        // A rename that adds an e-mail address needs more room too, so it also fails.
        EXPECT_EQ(book.Replace("Ann", {"Anna", "1", "", "ann@example.org", ""}), PhoneBook::Result::WriteFailed);
    }
    // Neither failed write leaves a trace, and once the limit ends the same new record is added.
    EXPECT_EQ(book.Names(), (Strings{"Ann"}));
    EXPECT_EQ(book.Read("Ann"), ann);
    EXPECT_EQ(book.Add(bob), PhoneBook::Result::Ok);
}

// A book saved as UTF-16 shows no record; a new one written into it would
// split and join its lines as single bytes, losing the persons in it.
TEST_F(PhoneBookTest, BookSavedAsUtf16IsNotWrittenInto)
{
    const std::string saved = test::Utf16("[Ann]\r\nName=Ann\r\nTelNbr1=1\r\n");
    test::WriteBytes(path, saved);
    // The UTF-16 book lists no record, and Add refuses instead of writing into it.
    EXPECT_EQ(book.Names(), Strings{});
    EXPECT_EQ(book.Add({"Bob", "2", "", "", ""}), PhoneBook::Result::WriteFailed);
    EXPECT_EQ(test::ReadBytes(path), saved);
}

// A book that does not read opens as an empty list: the operator is told
// why before taking the persons for gone.
TEST_F(PhoneBookTest, TheDialogTellsOfABookThatCannotBeRead)
{
    PhoneBookEditor ed(book, choice);
    ed.FormCreate();
    // A readable book opens with no box.
    EXPECT_EQ(BoxTexts(), Strings{});

    test::WriteBytes(path, test::Utf16("[Ann]\r\nName=Ann\r\n"));
    ed.FormCreate();
    ASSERT_TRUE(std::filesystem::remove(path));
    ASSERT_TRUE(std::filesystem::create_directory(path));
    // A UTF-16 file and then a folder at the book's path each give the same box once, and the name
    // list stays empty.
    ed.FormCreate();
    EXPECT_EQ(BoxTexts(), Strings(2, path + " cannot be read: no record is written into it."));
    EXPECT_TRUE(ed.Names().empty());
}

// An address list pasted one address a line: the book keeps one line a
// value, so all but the first address would be dropped without a word.
TEST_F(PhoneBookTest, AFieldHoldingALineBreakIsRefusedNotCut)
{
    // The book file does not exist yet here, so before holds what reading a missing file gives.
    const std::string before = test::ReadBytes(path);
    PhoneBookEditor ed(book, choice);
    ed.FormCreate();
    ed.Edits = {"Anna", "1", "", "anna@x\nanna@home", ""};
    EXPECT_FALSE(ed.InsertBtnClick());
    EXPECT_EQ(test::ReadBytes(path), before);
    ed.Edits.Email = "anna@x";
    ASSERT_TRUE(ed.InsertBtnClick());
    const std::string saved = test::ReadBytes(path);
    // A line feed alone and a carriage return with line feed are both refused on Modify, with the
    // file untouched.
    for (const char* number : {"0791\n0792", "0791\r\n0792"}) {
        ed.Edits.SMSNbr = number;
        EXPECT_FALSE(ed.ModifyBtnClick()) << number;
        EXPECT_EQ(test::ReadBytes(path), saved) << number;
    }
    // Three boxes: one for the refused insert and one for each refused modify.
    EXPECT_EQ(BoxTexts(), Strings(3, "A field cannot hold a line break"));
}

// A book edited by hand may hold a name twice: it is one record, the first
// copy, listed once, and its deletion leaves no name in the list that the
// file no longer has.
TEST_F(PhoneBookTest, ANameHeldTwiceIsListedOnceAndDeletedWhole)
{
    // The first and last sections differ only in case, so they count as one name.
    test::WriteBytes(path, "[Bob]\r\nTelNbr1=1\r\n[Ann]\r\nTelNbr1=2\r\n[BOB]\r\nTelNbr1=3\r\n");
    EXPECT_EQ(book.Names(), (Strings{"Bob", "Ann"}));
    PhoneBookEditor ed(book, choice);
    ed.FormCreate();
    // The editor lists the names sorted, each once, under the first copy's spelling.
    EXPECT_EQ(ed.Names(), (Strings{"Ann", "Bob"}));
    ed.Select(1);
    // Selecting that name shows the first copy's values.
    EXPECT_EQ(ed.Edits.TelNbr1, "1");
    DefaultMessageBoxes().QueueAnswer(MsgResult::Yes);
    // After a Yes to the question, Delete removes every copy, so neither the list nor the file
    // keeps the name.
    EXPECT_TRUE(ed.DeleteBtnClick());
    EXPECT_EQ(ed.Names(), (Strings{"Ann"}));
    EXPECT_EQ(book.Names(), (Strings{"Ann"}));
}

// A renamed person moves to its place in the list, still selected; a name
// inserted afterwards finds its place in a list still in order.
TEST_F(PhoneBookTest, ARenamedEntryKeepsTheListSorted)
{
    PhoneBookEditor ed(book, choice);
    ed.FormCreate();
    for (const char* name : {"Ann", "Bob", "Dan"}) {
        ed.Edits = {name, "1", "", "", ""};
        ASSERT_TRUE(ed.InsertBtnClick());
    }
    ed.Select(0);
    // Renaming the first entry to a name that sorts last moves it to the end and keeps it
    // selected.
    ed.Edits.Name = "Eve";
    ASSERT_TRUE(ed.ModifyBtnClick());
    EXPECT_EQ(ed.Names(), (Strings{"Bob", "Dan", "Eve"}));
    EXPECT_EQ(ed.Selected(), 2);
    EXPECT_EQ(ed.Edits.Name, "Eve");
    ed.Edits = {"Carl", "2", "", "", ""};
    // An insert after the move still lands in sorted order and selects the new entry.
    ASSERT_TRUE(ed.InsertBtnClick());
    EXPECT_EQ(ed.Names(), (Strings{"Bob", "Carl", "Dan", "Eve"}));
    EXPECT_EQ(ed.Selected(), 1);
}

TEST_F(PhoneBookTest, DialogInsertModifyDeleteAndOk)
{
    PhoneBookEditor ed(book, choice);
    ed.FormCreate();
    EXPECT_EQ(ed.Selected(), -1);
    // A name of blanks is refused with the box asking for a name.
    ed.Edits = {"  ", "", "", "", ""};
    EXPECT_FALSE(ed.InsertBtnClick());
    ed.Edits = {"Johnson B", "1", "", "", ""};
    EXPECT_TRUE(ed.InsertBtnClick());
    // Blanks around the name and the number are trimmed before the record is written.
    ed.Edits = {"Johnson A  ", "2 ", "", "", ""};
    EXPECT_TRUE(ed.InsertBtnClick());
    // The new name itself, not the last one sharing its first eight letters.
    EXPECT_EQ(ed.Names(), (Strings{"Johnson A", "Johnson B"}));
    EXPECT_EQ(ed.Selected(), 0);
    EXPECT_EQ(ed.Edits.TelNbr1, "2");
    // An inserted name becomes the choice's current entry.
    EXPECT_EQ(choice.PhoneBookCurrent, "Johnson A");
    // The same name in other letter case is refused as already existing, with its own box.
    ed.Edits.Name = "johnson b";
    EXPECT_FALSE(ed.InsertBtnClick());

    // OK with the same name and a new number replaces the record.
    ed.Select(1);
    // OK with the selected name and a changed number replaces that record and makes it the chosen
    // name.
    ed.Edits.TelNbr1 = "55";
    ed.OkBtnClick();
    EXPECT_EQ(book.Read("Johnson B")->TelNbr1, "55");
    EXPECT_EQ(choice.PhoneBookName, "Johnson B");
    // OK with a new name adds a record and keeps the old one.
    ed.Edits.Name = "Zed";
    // OK under a name not in the book adds it as a new record and chooses it.
    ed.OkBtnClick();
    EXPECT_EQ(ed.Names(), (Strings{"Johnson A", "Johnson B", "Zed"}));
    EXPECT_EQ(choice.PhoneBookName, "Zed");
    EXPECT_EQ(BoxTexts(), (Strings{"You must enter a name", "A record with that name already exists"}));

    // Opening again selects the name chosen at the last OK.
    PhoneBookEditor again(book, choice);
    again.FormCreate();
    // The new editor selects the name chosen at the last OK, which is index 2 in the sorted list.
    EXPECT_EQ(again.Selected(), 2);
    EXPECT_EQ(again.Edits.Name, "Zed");

    DefaultMessageBoxes().Clear();
    DefaultMessageBoxes().QueueAnswer(MsgResult::Yes);
    EXPECT_TRUE(again.DeleteBtnClick());
    // Deleting the last entry asks with the name in quotes and then selects the entry before it.
    EXPECT_EQ(BoxTexts(), (Strings{"Are you sure you want to delete \"Zed\"?"}));
    EXPECT_EQ(again.Selected(), 1);  // the one before the removed last
    DefaultMessageBoxes().QueueAnswer(MsgResult::Yes);
    again.Select(0);
    EXPECT_TRUE(again.DeleteBtnClick());
    // Deleting the first entry keeps index 0, now the next name; deleting the only one left clears
    // the selection and the edit fields.
    EXPECT_EQ(again.Selected(), 0);
    DefaultMessageBoxes().QueueAnswer(MsgResult::Yes);
    EXPECT_TRUE(again.DeleteBtnClick());
    EXPECT_EQ(again.Selected(), -1);
    EXPECT_EQ(again.Edits, PhoneBookRecord{});
    int beeps = 0;
    again.Beep = [&beeps] { ++beeps; };
    // With nothing selected, Delete and Modify each refuse and beep once through the Beep hook.
    EXPECT_FALSE(again.DeleteBtnClick());
    EXPECT_FALSE(again.ModifyBtnClick());
    EXPECT_EQ(beeps, 2);
}

} // namespace
} // namespace kestova
