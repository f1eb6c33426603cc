// The call-out settings dialog and the phone book, offscreen on a temporary
// data folder, opened through the subsystem's menu command as the viewer
// does, driven from inside their modal loops; the engine's readers and the
// settings loader read back what they wrote.

#include <gtest/gtest.h>

#include "callout/CallOutSchedule.h"
#include "callout/CallOutSubsystem.h"
#include "callout/SimulatedTelephony.h"
#include "callout/widgets/CallOutSetupDlg.h"
#include "callout/widgets/CallOutWindow.h"
#include "callout/widgets/PhoneBookDlg.h"
#include "core/Settings.h"
#include "core/Tables.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "tests/TestFiles.h"
#include "tests/callout/SetupCallOut.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QTimer>

namespace kestova {
namespace {

using Strings = std::vector<std::string>;

// Fixture that opens the real settings dialog modally and runs each test's steps from inside its
// event loop; dlg points at the live dialog only while those steps run.
class CallOutSetupDlgTest : public ::testing::Test, protected test::SetupCallOut {
protected:
    // Fixes the clock so the dialog's date picker and the schedule readers agree on the day. It
    // then installs a window factory that builds the dialog, queues the test's action for its
    // modal loop, and reports whether the dialog ended accepted.
    void SetUp() override
    {
        clock.Set(QDateTime(QDate(2024, 1, 15), QTime(7, 0)));
        ASSERT_NO_FATAL_FAILURE(AttachToFolder());
        callOut.SetSetupWindow(
            [this](CallOutSetup& setup) {
                TCallOutSetup dialog(setup);
                dlg = &dialog;
                // A zero-delay single shot fires only once exec has started the modal loop, so the
                // action finds the dialog shown; dlg is reset after the action, before the dialog
                // goes out of scope.
                QTimer::singleShot(0, [this] {
                    action();
                    dlg = nullptr;
                });
                // Only an accepted end counts as OK for the subsystem; Cancel, Escape and the
                // close box all return false here.
                return dialog.exec() == QDialog::Accepted;
            },
            links);
    }

    // Opens the dialog through the menu command and runs act inside it.
    void Open(std::function<void()> act)
    {
        action = std::move(act);
        // The menu command the viewer uses; it returns only after the dialog has closed, so checks
        // placed after Open see what the dialog stored.
        callOut.SetupCallOutPageControl();
    }

    // Looks a control up by its object name, which the tests use as a handle on each widget.
    template <class T>
    T* C(const char* name) { return dlg->Control<T>(name); }
    void Click(const QString& caption)
    {
        // A caption that no button carries fails here, with the caption in the message, instead of
        // crashing on a null pointer.
        QPushButton* b = dlg->Button(caption);
        ASSERT_NE(b, nullptr) << caption.toStdString();
        b->click();
    }

    CallOutSetupLinks links;
    TCallOutSetup* dlg = nullptr;
    std::function<void()> action;
};

// Checks the page order and the defaults, and that enabling follows clicks at once. OK must store
// values brought into range: 0 attempts becomes 1, 1500 seconds becomes 1000 and a pager delay of
// 25 becomes 20, and a fresh loader must read the same values back.
TEST_F(CallOutSetupDlgTest, PagesInOrderAndOkStoresWhatTheSettingsLoaderReads)
{
    Open([this] {
        QTabWidget* pages = dlg->PageControl();
        Strings titles;
        for (int i = 0; i < pages->count(); ++i)
            titles.push_back(pages->tabText(i).toStdString());
        EXPECT_EQ(titles, (Strings{"Modem", "Scheduler", "Rrn To Alarm", "Email", "Call Out", "Pager",
                                   "Trigger Strings", "SMS"}));
        // The pager delay is shown with two digits, so the default of six reads 06.
        EXPECT_EQ(C<QLineEdit>("PagerDelay1")->text(), "06");
        EXPECT_FALSE(C<QCheckBox>("CalloutAlarmListActive1")->isEnabled());
        EXPECT_FALSE(dlg->Button("Alarm List Panel")->isEnabled());
        // Without a modem the modem boxes are off and disabled.
        EXPECT_FALSE(C<QCheckBox>("DoVoiceCallOut1")->isEnabled());
        EXPECT_FALSE(C<QCheckBox>("EmailViaDun1")->isEnabled());
        EXPECT_TRUE(C<QLineEdit>("EmailServer1")->isEnabled());
        // The server field is enabled before this click and disabled after it, so the e-mail box
        // starts ticked and unticking it disables its fields and the help-desk box at once.
        C<QCheckBox>("DoEmails1")->click();
        EXPECT_FALSE(C<QLineEdit>("EmailServer1")->isEnabled());
        EXPECT_FALSE(C<QCheckBox>("HelpDeskAlways1")->isEnabled());
        // Text typed into the port box counts as a modem and enables the modem options; clearing
        // it leaves no modem, so OK stores none of them.
        C<QComboBox>("PortComboBox")->setEditText("Modem A");
        EXPECT_TRUE(C<QCheckBox>("DoVoiceCallOut1")->isEnabled());
        C<QComboBox>("PortComboBox")->setEditText("");
        C<QLineEdit>("NbrAttemptPerNbr1")->setText("0");
        C<QLineEdit>("TimeBetweenCallToOtherPC1")->setText("1500");
        C<QLineEdit>("PagerDelay1")->setText("25");
        C<QLineEdit>("EmailServer1")->setText("mail.example");
        int topic = 0;
        // Help hands its context number to this hook instead of opening any help viewer.
        dlg->HelpRequested = [&topic](int context) { topic = context; };
        Click("Help");
        EXPECT_EQ(topic, 1090);
        Click("OK");
    });
    ViewerSettings again;
    ViewerSettingsFile(again).LoadSettings(dir);
    EXPECT_FALSE(again.DoEmails);
    EXPECT_EQ(again.NbrAttemptPerNbr, 1);
    EXPECT_EQ(again.TimeBetweenCallToOtherPC, 1000);
    EXPECT_EQ(again.PagerDelay, 20);
    EXPECT_EQ(again.EmailServer, "mail.example");
    // Beyond the named fields, the whole settings object in memory must equal what the file gives
    // back, so nothing is stored that the loader reads differently.
    EXPECT_EQ(again, settings);
}

// Escape and the close box both leave the settings in memory and on disk untouched. Only Escape
// also throws away the grid's flag changes; the close box writes them to the RRN file.
TEST_F(CallOutSetupDlgTest, CancelAndCloseBoxStoreNoSettingOnlyTheCloseBoxKeepsTheGrid)
{
    Open([this] {
        C<QLineEdit>("EmailServer1")->setText("changed");
        // A double click on a flag cell flips it at once, so the cell shows Y before any button is
        // pressed.
        C<QTableWidget>("StringGrid1")->setCurrentCell(3, 2);
        emit C<QTableWidget>("StringGrid1")->cellDoubleClicked(3, 2);
        EXPECT_EQ(C<QTableWidget>("StringGrid1")->item(3, 2)->text(), " Y");
        // Escape is delivered to the grid and must still end the whole dialog, as Cancel does.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(C<QTableWidget>("StringGrid1"), &esc);
    });
    EXPECT_EQ(settings.EmailServer, "");
    EXPECT_EQ(tables.RrnTable[3].CallOut, 0);  // read again from the file
    EXPECT_EQ(test::ReadBytes(dir + "Kestova.RRN"), RrnFile);

    Open([this] {
        C<QLineEdit>("EmailServer1")->setText("changed");
        // Activate all sets every row's flag. The file written on close shows every RRN on except
        // the zero entry, which stays N.
        dlg->Button("Activate all")->click();
        dlg->close();
    });
    EXPECT_EQ(settings.EmailServer, "");
    EXPECT_EQ(test::ReadBytes(dir + "Kestova.RRN"), " 00000 00 00 N\r\n 00011 05 03 Y\r\n 00012 05 00 Y\r\n 00020 07 00 Y\r\n");
}

// Builds a schedule and a trigger through the dialog's own controls; the engine's readers, not the
// dialog, must read them back.
TEST_F(CallOutSetupDlgTest, ScheduleAndTriggerPagesWriteWhatTheEngineReads)
{
    Open([this] {
        EXPECT_EQ(C<QComboBox>("FirstName")->itemText(0), "Attended");
        C<QDateEdit>("DateTimePicker1")->setDate(QDate(2024, 1, 15));
        C<QLineEdit>("Hour")->setText("8");
        C<QComboBox>("FirstName")->setCurrentText("John");
        C<QComboBox>("SecondName")->setCurrentText("");
        Click("Add");
        ASSERT_EQ(C<QListWidget>("ScheduleList")->count(), 1);
        // With the second name left empty, the first person fills both halves of the line,
        // numbers, addresses and SMS numbers included; the hour typed as 8 is written as 08:00.
        EXPECT_EQ(C<QListWidget>("ScheduleList")->item(0)->text().toStdString(),
                  "2024, 01, 15, 08:00 Jan,Mon 1) John 2) John 3) 111 4) 112 5) 111 6) 112 7) john@x 8) john@x "
                  "9) +4179 10) +4179");
        C<QLineEdit>("Hour")->setText("13");
        // An Attended line at 13:00 ends the first period, which the switch time read back below
        // shows.
        C<QComboBox>("FirstName")->setCurrentText("Attended");
        Click("Add");
        // A click on the first line gives its fields back.
        QListWidget* list = C<QListWidget>("ScheduleList");
        // Selecting the row alone is not enough: the click signal is what copies the line back
        // into the editing fields.
        list->setCurrentRow(0);
        emit list->itemClicked(list->item(0));
        EXPECT_EQ(C<QLineEdit>("Hour")->text(), "08");
        EXPECT_EQ(C<QComboBox>("FirstName")->currentText(), "John");

        // Index 6 is the Trigger Strings page, in the page order checked by the first test.
        dlg->PageControl()->setCurrentIndex(6);
        Click("New");
        EXPECT_TRUE(C<QWidget>("TriggerPanel")->isVisible());
        // The dialog's OK stays disabled while the trigger panel is open.
        EXPECT_FALSE(dlg->Button("OK")->isEnabled());
        C<QLineEdit>("TriggerString1")->setText("A");
        C<QLineEdit>("TriggerString3")->setText("C");
        C<QPushButton>("TriggerOk")->click();
        EXPECT_FALSE(C<QWidget>("TriggerPanel")->isVisible());
        ASSERT_EQ(C<QListWidget>("TriggerStringBox")->count(), 1);
        // The empty second field is skipped and the empty message still leaves its bar, giving
        // A+C|. A new trigger starts ticked, which the file writes as a leading T.
        EXPECT_EQ(C<QListWidget>("TriggerStringBox")->item(0)->text(), "A+C|");
        EXPECT_EQ(C<QListWidget>("TriggerStringBox")->item(0)->checkState(), Qt::Checked);
        Click("OK");
    });
    EXPECT_EQ(test::ReadBytes(dir + "Kestova.Str"), "TA+C|\r\n");
    // The reader fills the missing third and fourth sub-strings and the empty message with F.
    EXPECT_EQ(ReadTriggerFile(dir), (Strings{"A", "C", "F", "F", "F"}));
    const ScheduleReading r = ReadScheduleFile(dir, QDateTime(QDate(2024, 1, 15), QTime(9, 0)));
    EXPECT_EQ(r.Schedule.Person1.Get(), "John");
    EXPECT_EQ(r.Schedule.Number1.Get(), "111");
    EXPECT_EQ(r.Schedule.Sms2.Get(), "+4179");
    EXPECT_EQ(r.ScheduleSwitchTime, "202401151300");
}

// The panel's fields keep what was typed in them when the panel is left by
// its Cancel or by another page, so "New" shows it again.
TEST_F(CallOutSetupDlgTest, TriggerPanelFieldsKeepWhatWasTypedWhenThePanelIsLeft)
{
    Open([this] {
        dlg->PageControl()->setCurrentIndex(6);
        Click("New");
        C<QLineEdit>("TriggerString1")->setText("ALARM");
        C<QLineEdit>("SMSText1")->setText("Board alarm");
        C<QPushButton>("TriggerCancel")->click();
        Click("New");
        EXPECT_EQ(C<QLineEdit>("TriggerString1")->text(), "ALARM");
        C<QLineEdit>("TriggerString2")->setText("BOARD 3");
        // Leaving the page and coming back hides the panel as Cancel does, yet the typed texts
        // stay for the next New.
        dlg->PageControl()->setCurrentIndex(0);
        dlg->PageControl()->setCurrentIndex(6);
        EXPECT_FALSE(C<QWidget>("TriggerPanel")->isVisible());
        Click("New");
        EXPECT_EQ(C<QLineEdit>("TriggerString2")->text(), "BOARD 3");
        EXPECT_EQ(C<QLineEdit>("SMSText1")->text(), "Board alarm");
        C<QPushButton>("TriggerOk")->click();
        EXPECT_FALSE(C<QWidget>("TriggerPanel")->isVisible());
        if (C<QWidget>("TriggerPanel")->isVisible())
            C<QPushButton>("TriggerCancel")->click();  // else OK stays disabled
        Click("OK");
    });
    EXPECT_EQ(test::ReadBytes(dir + "Kestova.Str"), "TALARM+BOARD 3|Board alarm\r\n");
}

// A 256-character address list typed into every text field is stored cut to 254 characters, and
// the settings file gives back exactly what was stored.
TEST_F(CallOutSetupDlgTest, TextFieldsTakeNoMoreThanTheSettingsFileGivesBack)
{
    std::string list;
    // Appends numbered addresses until the text reaches 256 characters, then cuts it there, so the
    // last address may end mid-word.
    while (list.size() < 256)
        list += "duty" + std::to_string(list.size()) + "@example.org;";
    list.resize(256);
    const char* const fields[] = {"ExchangeName1",  "EmailServer1",         "OwnEmailAddr1",
                                  "HelpDeskAddr1",  "AdditionEmail1",       "CompressedEMail1",
                                  "PagerCallNumber1", "SendToOtherPcNumber1", "PagerId1"};
    Open([this, &list, &fields] {
        for (const char* name : fields)
            C<QLineEdit>(name)->setText(QString::fromLatin1(list.c_str()));
        Click("OK");
    });
    EXPECT_EQ(settings.HelpDeskEmailAddress, list.substr(0, 254));
    ViewerSettings again;
    ViewerSettingsFile(again).LoadSettings(dir);
    EXPECT_EQ(again, settings);
}

// The line reached with the arrow keys, not only a clicked line, is the one Delete removes.
TEST_F(CallOutSetupDlgTest, ScheduleDeleteRemovesTheLineSelectedByKeyboard)
{
    const std::string a = "2024, 01, 15, 08:00 Jan,Mon 1) Attended 2) Attended 3) ";
    const std::string b = "2024, 01, 15, 13:00 Jan,Mon 1) Attended 2) Attended 3) ";
    const std::string c = "2024, 01, 16, 08:00 Jan,Tue 1) Attended 2) Attended 3) ";
    test::WriteBytes(dir + "Kestova.sch", a + "\r\n" + b + "\r\n" + c + "\r\n");
    Open([this] {
        QListWidget* list = C<QListWidget>("ScheduleList");
        const auto deleteLine = [this] {
            // Clicks only a Delete button found on the scheduler page, leaving any button of the
            // same caption on another page alone.
            for (QPushButton* button : dlg->PageControl()->widget(1)->findChildren<QPushButton*>())
                if (button->text() == "Delete")
                    button->click();
        };
        list->setCurrentRow(0);
        emit list->itemClicked(list->item(0));
        // The arrow keys move the selection; Delete removes what is shown.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(list, &down);
        EXPECT_EQ(list->currentRow(), 1);
        // Down moved from the first line to the second, so this deletes the middle line; the
        // selection stays on row 1, which is now the last line.
        deleteLine();
        EXPECT_EQ(list->count(), 2);
        EXPECT_EQ(list->currentRow(), 1);
        QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
        QApplication::sendEvent(list, &up);
        // Up moved to the first line, so only the last of the three lines is left to be written on
        // OK.
        deleteLine();
        Click("OK");
    });
    EXPECT_EQ(test::ReadBytes(dir + "Kestova.sch"), c + "\r\n");
}

// The phone book is a second modal dialog opened from inside the settings dialog. Its OK must
// refresh both name lists and select the new name, and that choice must survive a Cancel of the
// settings dialog.
TEST_F(CallOutSetupDlgTest, PhoneBookOkRefreshesTheNameListsAndSelectsTheNewName)
{
    Open([this] {
        // Queued before the click, so it runs once the phone book's own modal loop has started and
        // the phone book is the active modal widget.
        QTimer::singleShot(0, [this] {
            auto* book = dynamic_cast<TPhonebook*>(QApplication::activeModalWidget());
            ASSERT_NE(book, nullptr);
            EXPECT_EQ(book->Name1()->text(), "John");
            book->Name1()->setText("Anne");
            book->TelNbr11()->setText("999");
            book->Button("&OK")->click();
        });
        Click("New/Edit Callout Dest");
        QComboBox* first = C<QComboBox>("FirstName");
        // OK under a new name adds a record beside the old one, so the first list holds Attended
        // plus two names and the second list holds the two names.
        ASSERT_EQ(first->count(), 3);
        EXPECT_EQ(first->itemText(0), "Attended");
        EXPECT_EQ(first->itemText(1), "Anne");
        EXPECT_EQ(C<QComboBox>("SecondName")->count(), 2);
        Click("Cancel");
    });
    // The subsystem keeps the chosen name even though the settings dialog was cancelled, and a
    // phone book opened with that choice selects it again.
    EXPECT_EQ(callOut.PhoneBookNames().PhoneBookName, "Anne");
    PhoneBookChoice choice = callOut.PhoneBookNames();
    TPhonebook again(settings.PhoneBookFile, choice);
    EXPECT_EQ(again.ListBox1()->currentItem()->text(), "Anne");
    EXPECT_EQ(again.TelNbr11()->text(), "999");
}

// A book written elsewhere may hold a name longer than its edit takes: OK on
// that entry, unchanged, keeps one record, not a second one under the cut name.
TEST_F(CallOutSetupDlgTest, PhoneBookOkOnAnOverlongEntryAddsNoSecondRecord)
{
    // A name longer than the 30 characters the name edit holds, written straight into the file.
    const std::string name = "Anna Maria Theresia Schneider-Mueller";
    test::WriteBytes(settings.PhoneBookFile, "[" + name + "]\r\nName=" + name + "\r\nTelNbr1=111\r\n");
    PhoneBookChoice choice;
    TPhonebook book(settings.PhoneBookFile, choice);
    EXPECT_EQ(book.Name1()->text().toStdString(), name.substr(0, 30));
    book.Button("&OK")->click();
    const std::vector<std::string> names = PhoneBook(settings.PhoneBookFile).Names();
    ASSERT_EQ(names.size(), 1u);
    // The choice names the record as the file spells it, not the cut text of the edit.
    EXPECT_EQ(choice.PhoneBookName, names[0]);
    EXPECT_EQ(PhoneBook(settings.PhoneBookFile).Read(names[0])->TelNbr1, "111");
}

// The SMS page lists devices from its link and passes device, number and text to the test link.
// The Alarm List Panel button stores as OK does and then shows the alarm list through its link.
TEST_F(CallOutSetupDlgTest, SmsPageAndAlarmListUseTheirLinks)
{
    Strings calls;
    links.SmsDeviceNames = [] { return Strings{"COM3", "Phone"}; };
    links.TestSms = [&calls](const std::string& d, const std::string& n, const std::string& t) {
        calls.push_back(d + "|" + n + "|" + t);
    };
    links.ShowAlarmList = [&calls] { calls.push_back("alarm list shown"); };
    settings.CalloutAlarmListActive = true;
    file.WriteCallOutSection();
    // Installed again after the links and the alarm-list setting change, so the next dialog opens
    // with them.
    callOut.SetSetupWindow(
        [this](CallOutSetup& setup) {
            TCallOutSetup dialog(setup);
            dlg = &dialog;
            QTimer::singleShot(0, [this] { action(); });
            return dialog.exec() == QDialog::Accepted;
        },
        links);
    Open([this] {
        EXPECT_TRUE(callOut.CalloutAlarmListFormExists());
        EXPECT_TRUE(C<QCheckBox>("CalloutAlarmListActive1")->isChecked());
        QComboBox* sms = C<QComboBox>("ComboBox1");
        ASSERT_EQ(sms->count(), 2);
        sms->setCurrentIndex(0);
        // Qt emits activated only on a user's choice, not on setCurrentIndex, so the test emits it
        // to make the choice the dialog reacts to.
        emit sms->activated(0);
        C<QLineEdit>("SmsDestination1")->setText("4179");
        C<QLineEdit>("SmsText2")->setText("abc");
        Click("Test SMS ");
        // Test SMS also shows the call-out window.
        EXPECT_TRUE(window.isVisible());
        Click("Alarm List Panel");  // then acts as OK
    });
    EXPECT_EQ(calls, (Strings{"COM3|4179|abc", "alarm list shown"}));
    ViewerSettings again;
    ViewerSettingsFile(again).LoadSettings(dir);
    EXPECT_EQ(again.SMSDeviceName, "COM3");
    EXPECT_TRUE(again.CalloutAlarmListActive);
    // The window that Test SMS showed is hidden so it does not stay visible into later tests.
    window.hide();
}

} // namespace
} // namespace kestova
