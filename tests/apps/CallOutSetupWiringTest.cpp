// "Test SMS " of the call-out settings dialog as the running viewer wires it:
// the dialog offscreen, the channels' links, and the call-out's own SMS line
// to a fake GSM phone on a pty.

#include "apps/CallOutSetupWiring.h"

#include "callout/CallOutEngine.h"
#include "callout/widgets/CallOutSetupDlg.h"
#include "tests/callout/PeerTickWaiter.h"
#include "tests/callout/SerialPeer.h"
#include "tests/callout/SetupCallOut.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace kestova {
namespace {

class CallOutSetupWiringTest : public ::testing::Test, protected test::SetupCallOut {
protected:
    // The tick waiter is set before AttachToFolder and CreateAlarmctr1 run, and TearDown clears it
    // again so that no later test is left with a waiter tied to this fixture's clock.
    void SetUp() override
    {
        SetTickWaiter(&waiter);
        ASSERT_NO_FATAL_FAILURE(AttachToFolder());
        callOut.CreateAlarmctr1();
    }
    void TearDown() override { SetTickWaiter(nullptr); }

    test::PeerTickWaiter waiter{clock};
    test::SerialPeer phone;
};

TEST_F(CallOutSetupWiringTest, TestSmsGoesThroughTheChosenDeviceToThePhone)
{
    const std::string received = dir + "received";
    // The fake phone is started on port number 7, which is why the dialog is expected to list it
    // as COM7; whatever the phone receives is written to the received file.
    ASSERT_TRUE(phone.Start(dir, 7, "fake_gsm_phone.py", {"ok", QString::fromStdString(received)}, received));
    bool listed = false;
    callOut.SetSetupWindow(
        [&](CallOutSetup& setup) {
            TCallOutSetup dialog(setup);
            // A zero-delay single shot runs only once exec() has started the dialog's own loop, so
            // the controls are driven inside the modal dialog; set before exec, the steps would
            // not run until the dialog closed.
            QTimer::singleShot(0, [&] {
                // The list comes from the data folder's serial ports.
                QComboBox* sms = dialog.Control<QComboBox>("ComboBox1");
                const int at = sms->findText("COM7");
                // OK is clicked even when COM7 is missing, so exec() still returns and the ASSERT
                // on listed reports the failure.
                listed = at >= 0;
                if (listed) {
                    sms->setCurrentIndex(at);
                    // Qt emits activated only on a user's choice, not on setCurrentIndex, so it is
                    // emitted by hand to run the dialog's handler as a real pick would.
                    emit sms->activated(at);
                    dialog.Control<QLineEdit>("SmsDestination1")->setText("4179");
                    dialog.Control<QLineEdit>("SmsText2")->setText("abc");
                    dialog.Button("Test SMS ")->click();
                }
                dialog.Button("OK")->click();
            });
            return dialog.exec() == QDialog::Accepted;
        },
        CallOutChannelLinks(callOut, [this] { return dir; }));
    callOut.SetupCallOutPageControl();

    ASSERT_TRUE(listed);
    // The whole byte stream the phone received is compared exactly, so any extra, missing or
    // reordered command fails the test.
    EXPECT_EQ(test::ReadBytes(received), "AT\r\rAT&K3E1\r\rAT E1 H0 Q0 V1 S0=0 +FCLASS=1\r\rAT+CMGS=013\r\r"
                                         "001100049114970000AA0361F118\x1A\r");
    EXPECT_TRUE(window.isVisible());
    ASSERT_NE(callOut.Engine(), nullptr);
    ASSERT_FALSE(callOut.Engine()->LogList.empty());
    EXPECT_EQ(callOut.Engine()->LogList.back(), "SMS sent!");
    // The device picked in the combo box ends up in the settings once the dialog is closed with
    // OK.
    EXPECT_EQ(settings.SMSDeviceName, "COM7");
    window.hide();
}

} // namespace
} // namespace kestova
