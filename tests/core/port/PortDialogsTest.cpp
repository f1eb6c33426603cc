// The port options dialog and the port selection dialog, offscreen, driven
// from inside their modal loops as an operator would.

#include "core/Settings.h"
#include "core/port/widgets/PortOptionsDlg.h"
#include "core/port/widgets/PortSelectDlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>

namespace kestova {
namespace {

// Fixture sharing one settings object s with one options dialog built over it and the serial ports
// COM1 and COM7; dlg is declared after s, so s already exists when dlg is constructed from it.
class PortOptionsTest : public ::testing::Test {
protected:
    // Runs Execute, doing action inside the modal loop before OK or Cancel.
    bool Run(const std::function<void()>& action, bool ok)
    {
        // The zero-delay timer only fires once Execute has entered its modal loop, so the action
        // sees the dialog shown and isVisible checks are meaningful; capturing by reference holds
        // because Execute blocks until the click ends the loop.
        QTimer::singleShot(0, [&] {
            action();
            (ok ? dlg.OK() : dlg.Cancel())->click();
        });
        return dlg.Execute();
    }

    // Selects an entry the way an operator pick would, so the dialog's own reaction to the choice
    // runs.
    void Choose(const QString& entry)
    {
        QComboBox* box = dlg.PortComboBox();
        const int index = box->findText(entry);
        // findText gives -1 for an absent entry; this ASSERT leaves only this helper, not the
        // calling test.
        ASSERT_GE(index, 0) << entry.toStdString();
        box->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, which Qt sends only for user interaction,
        // so it is emitted by hand.
        emit box->activated(index);
    }

    ViewerSettings s;
    TComPortOptions dlg{s, {"COM1", "COM7"}};
};

TEST_F(PortOptionsTest, ListAndFieldsFollowThePortKind)
{
    s.ComPortName = "COM7";
    s.BaudRate1 = 19200;
    Run(
        [&] {
            QComboBox* box = dlg.PortComboBox();
            // Five entries: the two serial ports given to the fixture, then TCP/IP, Service and
            // None.
            ASSERT_EQ(box->count(), 5);
            EXPECT_EQ(box->itemText(2), "TCP/IP");
            EXPECT_EQ(box->itemText(3), "Service");
            EXPECT_EQ(box->itemText(4), "None");
            EXPECT_EQ(box->currentText(), "COM7");
            EXPECT_EQ(dlg.BaudGroup()->checkedButton()->text(), "19200");
            EXPECT_TRUE(dlg.Bauds()->isVisible());
            EXPECT_FALSE(dlg.IPAddressBox()->isVisible());

            Choose("TCP/IP");
            // The working name follows the kind: TCP/IP gives COMA, Service COMC, and None COMB
            // (see the serial test below).
            EXPECT_EQ(dlg.WorkingName(), "COMA");
            EXPECT_FALSE(dlg.Bauds()->isVisible());
            EXPECT_FALSE(dlg.Paritys()->isVisible());
            EXPECT_FALSE(dlg.BitBtn1()->isVisible());
            EXPECT_TRUE(dlg.Databits()->isVisible());
            EXPECT_TRUE(dlg.IPAddressBox()->isVisible());
            EXPECT_TRUE(dlg.IpRepsBox()->isVisible());

            Choose("Service");
            EXPECT_EQ(dlg.WorkingName(), "COMC");
            EXPECT_FALSE(dlg.IPAddressBox()->isVisible());
        },
        true);
    // OK commits the working name, so the last choice, Service, lands in s as COMC.
    EXPECT_EQ(s.ComPortName, "COMC");
    EXPECT_EQ(dlg.windowTitle(), "Com Port Options");
}

// Each text field is cut to its width on OK: 70 characters of address become 60, a 10-character
// user name or LDEV becomes 8.
TEST_F(PortOptionsTest, OkStoresTheFieldsCutToTheirWidths)
{
    s.ComPortName = "COMA";
    s.DataBits1 = 8;
    const bool ok = Run(
        [&] {
            EXPECT_EQ(dlg.PortComboBox()->currentText(), "TCP/IP");
            dlg.IPAddress1()->setText(QString(70, 'a'));
            dlg.IpPort1()->setText("23|2323");
            dlg.DatabitsGroup()->button(1)->click();  // 7 bits
            dlg.D44ReportsViaIp1()->setChecked(true);
            dlg.IpUsername1()->setText("OPERATOR99");
            dlg.IpUserLDEV1()->setText("1234567890");
        },
        true);
    EXPECT_TRUE(ok);
    EXPECT_EQ(s.IPAddress, std::string(60, 'a'));
    EXPECT_EQ(s.IpPort, "23|2323");
    EXPECT_TRUE(s.D44ReportsViaIp);
    // The 7-bit click is ignored for TCP/IP, since network log-in needs 8 bits, so s keeps 8.
    EXPECT_EQ(s.DataBits1, 8);  // network log-in needs 8 bits
    EXPECT_EQ(s.IpUsername, "OPERATOR");
    EXPECT_EQ(s.IpUserLDEV, "12345678");
    EXPECT_EQ(s.DeviceTapi, "TCP/IP");
}

TEST_F(PortOptionsTest, SerialChoiceStoresLineParameters)
{
    s.ComPortName = "COMB";
    dlg.AssignPort(1234);  // a rate not offered: 9600 is preselected
    Run(
        [&] {
            EXPECT_EQ(dlg.BaudGroup()->checkedButton()->text(), "9600");
            EXPECT_EQ(dlg.PortComboBox()->currentText(), "None");
            Choose("COM7");
            // Button 7 of the baud group stores 115200, as the check after OK shows.
            dlg.BaudGroup()->button(7)->click();
            dlg.ParityGroup()->button(1)->click();
        },
        true);
    EXPECT_EQ(s.ComPortName, "COM7");
    EXPECT_EQ(s.BaudRate1, 115200);
    EXPECT_EQ(s.Parity1, 1);
}

TEST_F(PortOptionsTest, CancelRestoresEverythingItChanged)
{
    s.ComPortName = "COMA";
    s.DeviceTapi = "Old device";
    s.Parity1 = 0;
    s.DataBits1 = 8;
    s.IPAddress = "127.0.0.1";
    const bool ok = Run(
        [&] {
            // The 7E1 preset writes s at once (parity 2, 7 data bits), so Cancel has to undo it
            // along with the unsaved address and port choice.
            dlg.BitBtn1()->click();  // 7E1 takes effect at once
            EXPECT_EQ(s.Parity1, 2);
            EXPECT_EQ(s.DataBits1, 7);
            dlg.IPAddress1()->setText("127.0.0.9");
            Choose("Service");
        },
        false);
    EXPECT_FALSE(ok);
    EXPECT_EQ(s.Parity1, 0);
    EXPECT_EQ(s.DataBits1, 8);
    EXPECT_EQ(s.DeviceTapi, "Old device");
    EXPECT_EQ(s.ComPortName, "COMA");
    EXPECT_EQ(s.IPAddress, "127.0.0.1");
}

TEST_F(PortOptionsTest, PresetOkKeepsIt)
{
    s.ComPortName = "COM7";
    s.Parity1 = 2;
    s.DataBits1 = 7;
    // The BitBtn3 preset, kept by OK, turns 7E1 back into parity 0 and 8 data bits.
    Run([&] { dlg.BitBtn3()->click(); }, true);
    EXPECT_EQ(s.Parity1, 0);
    EXPECT_EQ(s.DataBits1, 8);
}

// Settings text is single-byte: OK without an edit gives back the very
// bytes, and a typed accented letter is stored as one byte.
TEST_F(PortOptionsTest, SingleByteTextSurvivesOkAndTypedLettersAreOneByte)
{
    s.ComPortName = "COMA";
    // Each string holds a byte above 127; OK without edits must write back exactly these bytes.
    s.IPAddress = "h\xF6st|10.0.0.1";
    s.IpPort = "p\xE9rt";
    s.IpUsername = "J\xD6RG";
    s.IpUserLDEV = "L\xC5";
    Run([] {}, true);
    EXPECT_EQ(s.IPAddress, "h\xF6st|10.0.0.1");
    EXPECT_EQ(s.IpPort, "p\xE9rt");
    EXPECT_EQ(s.IpUsername, "J\xD6RG");
    EXPECT_EQ(s.IpUserLDEV, "L\xC5");

    Run(
        [&] {
            // Nine accented letters: stored as eight bytes of 0xC4, cut to width and one byte
            // each.
            dlg.IpUsername1()->setText(QStringLiteral("\u00C4\u00C4\u00C4\u00C4\u00C4\u00C4\u00C4\u00C4\u00C4"));
            QLineEdit* box = dlg.IpUserpassword1();
            box->selectAll();
            QTest::keyClick(box, Qt::Key_Backspace);
            QTest::keyClicks(box, QStringLiteral("p"));
            // The letter has no key code of its own, so it is sent as event text with Key_unknown.
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QStringLiteral("\u00E4"), Qt::NoModifier);
            QTest::keyClicks(box, QStringLiteral("ss"));
        },
        true);
    EXPECT_EQ(s.IpUsername, std::string(8, '\xC4'));
    EXPECT_EQ(s.IpUserpassword, "p\xE4ss");
}

TEST_F(PortOptionsTest, StoredPasswordChangesOnlyWhenTyped)
{
    // shown is what the password box starts with: eight asterisks stand for a stored password when
    // a user name is set, and it is empty with no user name.
    struct Case {
        std::string user, stored;
        std::optional<std::string> typed;  // nullopt: the box is left alone
        std::string shown, expected;
    };
    // Untouched boxes keep the stored password; a box cleared by typing stores empty; an
    // 11-character entry is cut to 8, NEWPASSW.
    const std::vector<Case> cases = {
        {"OPER", "SECRET", std::nullopt, "********", "SECRET"},
        {"", "SECRET", std::nullopt, "", "SECRET"},
        {"OPER", "SECRET", "", "********", ""},
        {"OPER", "SECRET", "NEWPASSWORD", "********", "NEWPASSW"},
    };
    for (const Case& c : cases) {
        s.ComPortName = "COMA";
        s.IpUsername = c.user;
        s.IpUserpassword = c.stored;
        Run(
            [&] {
                QLineEdit* box = dlg.IpUserpassword1();
                EXPECT_EQ(box->text().toStdString(), c.shown);
                if (c.typed) {
                    box->selectAll();
                    QTest::keyClick(box, Qt::Key_Backspace);
                    QTest::keyClicks(box, QString::fromStdString(*c.typed));
                }
            },
            true);
        // The streamed user and typed text name the failing case, with "-" for an untouched box.
        EXPECT_EQ(s.IpUserpassword, c.expected) << c.user << "/" << c.typed.value_or("-");
    }
}

TEST_F(PortOptionsTest, HelpAsksForItsContext)
{
    int context = 0;
    dlg.HelpRequested = [&](int c) { context = c; };
    // Help is asked for with context 1070; Run then cancels so the dialog closes.
    Run([&] { dlg.BitBtn2()->click(); }, false);
    EXPECT_EQ(context, 1070);
}

TEST(PortSelectDlg, OffersThePortsAndReturnsTheChoice)
{
    TPortSelectDlg dlg({"COM3", "COM7"});
    EXPECT_EQ(dlg.windowTitle(), "Kestova-Callout : Select Port");
    // With no choice made, the first offered port is the selection.
    EXPECT_EQ(dlg.Selected(), "COM3");
    QStringList texts;
    for (QLabel* label : dlg.findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("The configured serial port is not valid."));
    EXPECT_TRUE(texts.contains("Please choose another port."));

    QtPortSelector selector;
    // The reply is queued before SelectPort opens its dialog; when the timer fires, the dialog is
    // the active modal widget, and an ASSERT failure leaves only this lambda.
    auto answer = [](int index, bool ok) {
        QTimer::singleShot(0, [=] {
            auto* shown = qobject_cast<TPortSelectDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(shown, nullptr);
            shown->PortList()->setCurrentIndex(index);
            (ok ? shown->OKBtn() : shown->CancelBtn())->click();
        });
    };
    answer(1, true);
    // Choosing the second port and OK returns its name.
    EXPECT_EQ(selector.SelectPort({"COM3", "COM7"}), std::optional<std::string>("COM7"));
    answer(0, false);
    // Cancel returns no port, whatever row is selected.
    EXPECT_EQ(selector.SelectPort({"COM3", "COM7"}), std::nullopt);
}

} // namespace
} // namespace kestova
