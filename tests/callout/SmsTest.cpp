#include <gtest/gtest.h>

#include "callout/SmsPdu.h"
#include "callout/SmsSender.h"
#include "tests/callout/CallOutEngineRig.h"
#include "tests/callout/PeerTickWaiter.h"
#include "platform/Clock.h"
#include "platform/TickWait.h"
#include "tests/EventSpin.h"
#include "tests/TestFiles.h"
#include "tests/callout/SerialPeer.h"

#include <QTemporaryDir>
#include <QTest>

namespace kestova {
namespace {

using Strings = std::vector<std::string>;

TEST(SmsPduTest, PacksAndAddresses)
{
    EXPECT_EQ(SmsSubmitPdu("4179", "abc"), "001100049114970000AA0361F118");
    EXPECT_EQ(PduOctetCount(SmsSubmitPdu("4179", "abc")), 13);
    EXPECT_EQ(SmsSubmitPdu("41791", ""), "00110005911497F10000AA00");
    struct Case {
        std::string Text;
        std::size_t Octets;
    };
    for (const Case& c : {Case{"abcdefg", 7}, Case{"abcdefgh", 7}, Case{"abcdefghi", 8}, Case{"", 0}})
        EXPECT_EQ(PackSeptets(c.Text).size(), c.Octets) << c.Text;
    // The eighth character fills the top of the seventh octet; top bits are dropped.
    EXPECT_EQ(PackSeptets("\xE1"), std::string("\x61"));
    EXPECT_EQ(static_cast<unsigned char>(PackSeptets("aaaaaaaa")[6]), 0xC3);
    EXPECT_EQ(SmsSubmitPdu("1", std::string(200, 'a')).substr(18, 2), "A0");
    // At the limit the text is whole, 140 octets; one past it goes out cut.
    const std::string full = SmsSubmitPdu("1", std::string(160, 'a'));
    EXPECT_EQ(full.size(), 20u + 2 * 140);
    EXPECT_EQ(SmsSubmitPdu("1", std::string(160, 'a') + "b"), full);
}

TEST(SmsPduTest, DestinationAsTypedWithPlusAndBlanksKeepsItsDigits)
{
    // The PDU is hexadecimal text: anything but a digit in it would be refused.
    EXPECT_EQ(SmsSubmitPdu("+41 79-1", "abc"), SmsSubmitPdu("41791", "abc"));
}

using test::PeerTickWaiter;

class SmsSenderTest : public ::testing::Test {
protected:
    SmsSenderTest()
    {
        SetTickWaiter(&waiter);
        sender.SetDataDir(dir);
        sender.SetLog([this](const std::string& line) { log.push_back(line); });
    }
    ~SmsSenderTest() override { SetTickWaiter(nullptr); }
    bool StartPhone(const char* mode)
    {
        return phone.Start(dir, 7, "fake_gsm_phone.py", {mode, QString::fromStdString(received)}, received);
    }
    std::string Test(const std::string& device = "COM7")
    {
        shown.clear();
        return sender.TestSms(device, "4179", "abc", [this](const std::string& line) { shown.push_back(line); });
    }
    std::string Received() { return test::ReadBytes(received); }

    QTemporaryDir tmp;
    std::string dir = tmp.path().toStdString() + "/";
    std::string received = dir + "received";
    ManualClock clock;
    PeerTickWaiter waiter{clock};
    SmsSender sender{clock};
    test::SerialPeer phone;
    Strings log, shown;
};

const std::string Dialogue = "AT\r\rAT&K3E1\r\rAT E1 H0 Q0 V1 S0=0 +FCLASS=1\r\rAT+CMGS=013\r\r"
                             "001100049114970000AA0361F118\x1A\r";

TEST_F(SmsSenderTest, SentAndSentAgainOnTheOpenLine)
{
    ASSERT_TRUE(StartPhone("ok"));
    EXPECT_EQ(Test(), "SMS sent!");
    EXPECT_EQ(Received(), Dialogue);
    EXPECT_EQ(shown, (Strings{"OK", "OK", "OK", "> ", "+CMGS: 7", "OK", "SMS sent!"}));
    EXPECT_EQ(log.size() + 1, shown.size());

    EXPECT_EQ(Test(), "SMS sent!");
    EXPECT_EQ(sender.Opens(), 1);
    EXPECT_EQ(Received(), Dialogue + Dialogue);

    // A name holding "COM" with no number after it leaves the port as it was.
    EXPECT_EQ(Test("GSM (COM)"), "SMS sent!");
    EXPECT_EQ(Received(), Dialogue + Dialogue + Dialogue);
}

// "Test SMS " pressed again while a test waits for the phone.
TEST_F(SmsSenderTest, SecondTestDuringATestIsNotStarted)
{
    ASSERT_TRUE(StartPhone("ok"));
    std::string nested = "not run";
    const std::string outcome = sender.TestSms("COM7", "4179", "abc", [&](const std::string& line) {
        shown.push_back(line);
        if (nested == "not run")
            nested = sender.TestSms("COM7", "4179", "abc", {});
    });
    EXPECT_EQ(outcome, "SMS sent!");
    EXPECT_EQ(nested, "");
    EXPECT_EQ(Received(), Dialogue);
    EXPECT_EQ(shown.back(), "SMS sent!");
}

TEST_F(SmsSenderTest, ChosenDeviceClosesTheOpenLineFirst)
{
    ASSERT_TRUE(StartPhone("ok"));
    test::SerialPeer other;
    const std::string otherReceived = dir + "other";
    ASSERT_TRUE(other.Start(dir, 8, "fake_gsm_phone.py", {"ok", QString::fromStdString(otherReceived)},
                            otherReceived));
    EXPECT_EQ(Test(), "SMS sent!");
    const int64_t before = clock.ElapsedMs();
    sender.ChooseDevice("COM8");
    EXPECT_FALSE(sender.SmsTapiOpen());
    EXPECT_GE(clock.ElapsedMs() - before, 20 * kTickMs);
    EXPECT_EQ(sender.SMSDeviceName, "COM8");
    EXPECT_EQ(sender.TestSms(sender.SMSDeviceName, "4179", "abc", {}), "SMS sent!");
    EXPECT_EQ(sender.Opens(), 2);
    EXPECT_EQ(test::ReadBytes(otherReceived), Dialogue);
}

// A phone unplugged between two tests and plugged in again.
TEST_F(SmsSenderTest, PhoneThatWentAwayIsOpenedAgainForTheNextTest)
{
    ASSERT_TRUE(StartPhone("ok"));
    EXPECT_EQ(Test(), "SMS sent!");
    phone.Stop();
    ASSERT_TRUE(test::SpinUntil([&] { return !sender.SmsTapiOpen(); }));
    test::SerialPeer back;
    const std::string again = dir + "again";
    ASSERT_TRUE(back.Start(dir, 7, "fake_gsm_phone.py", {"ok", QString::fromStdString(again)}, again));
    EXPECT_EQ(Test(), "SMS sent!");
    EXPECT_EQ(sender.Opens(), 2);
    EXPECT_EQ(test::ReadBytes(again), Dialogue);
}

// A viewer's call-out subsystem, its window made, on the fixture's clock and
// folder: its SMS tests go to the fake phone.
struct CallOutRig {
    CallOutRig(ManualClock& clock, const std::string& dir)
        : callOut{CallOutDeviceParts{clock, sim, partners, host, email, menu}, dir, settings}
    {
        callOut.CreateAlarmctr1();
    }
    ViewerSettings settings;
    SimulatedTelephony sim;
    NoCompanions partners;
    test::RecordingHost host;
    NoCallOutEmail email;
    NoVoiceMenu menu;
    CallOutSubsystem callOut;
};

// The settings' "Test SMS " through the call-out: its window shows and its
// list takes the outcome.
TEST_F(SmsSenderTest, OutcomeReachesTheCallOutWindowsList)
{
    ASSERT_TRUE(StartPhone("ok"));
    CallOutRig rig(clock, dir);
    CallOutSubsystem& callOut = rig.callOut;
    test::RecordingHost& host = rig.host;
    for (const auto& [device, outcome] : {std::pair<std::string, std::string>{"COM7", "SMS sent!"},
                                          {"COM9", "Failed at 00"}}) {
        host.Visible = false;
        EXPECT_EQ(callOut.TestSms(device, "4179", "abc", {}), outcome);
        EXPECT_TRUE(host.Visible);
        ASSERT_FALSE(callOut.Engine()->LogList.empty());
        EXPECT_EQ(callOut.Engine()->LogList.back(), outcome);
    }
}

// What the phone answers is what tells the operator why a test failed: the
// window's list shows it, once, whether or not a report is being played.
TEST_F(SmsSenderTest, PhoneRepliesReachTheCallOutWindowsList)
{
    ASSERT_TRUE(StartPhone("ok"));
    CallOutRig rig(clock, dir);
    CallOutSubsystem& callOut = rig.callOut;
    CallOutEngine& e = *callOut.Engine();
    ASSERT_EQ(e.Shared().PlayRecNo, -1);
    EXPECT_EQ(callOut.TestSms("COM7", "4179", "abc", {}), "SMS sent!");
    EXPECT_EQ(Strings(e.LogList.begin(), e.LogList.end()),
              (Strings{"OK", "OK", "OK", "> ", "+CMGS: 7", "OK", "SMS sent!"}));

    e.LogList.clear();
    e.Shared().PlayRecNo = 4;
    EXPECT_EQ(callOut.TestSms("COM7", "4179", "abc", {}), "SMS sent!");
    EXPECT_EQ(e.LogList.size(), 7u);
    EXPECT_EQ(e.LogList.front(), "Ptr=  4:OK");
}

TEST_F(SmsSenderTest, StagesThatFail)
{
    struct Case {
        const char* Mode;
        std::string Outcome;
        int64_t MinSeconds;
    };
    // Set-up replies wait 3 s, the message's 40 s; a phone that answers only
    // after the Ctrl-Z goes on.
    const Case cases[] = {{"silent", "Failed at 02", 9},
                          {"noprompt", "Failed at 06", 40},
                          {"noconfirm", "Failed at 07", 40},
                          {"wakeup", "SMS sent!", 6}};
    int port = 10;
    for (const Case& c : cases) {
        SmsSender fresh{clock};
        fresh.SetDataDir(dir);
        test::SerialPeer peer;
        const std::string file = dir + c.Mode;
        ASSERT_TRUE(peer.Start(dir, port, "fake_gsm_phone.py", {c.Mode, QString::fromStdString(file)}, file));
        const int64_t start = clock.ElapsedMs();
        EXPECT_EQ(fresh.TestSms("COM" + std::to_string(port), "4179", "abc", {}), c.Outcome) << c.Mode;
        EXPECT_GE(clock.ElapsedMs() - start, c.MinSeconds * 1000) << c.Mode;
        EXPECT_LT(clock.ElapsedMs() - start, (c.MinSeconds + 5) * 1000) << c.Mode;
        if (std::string(c.Mode) == "silent") {
            EXPECT_EQ(test::ReadBytes(file), "AT\r\r\x1A\x1A\r\rAT\r\r");
        }
        ++port;
    }
}

// A phone that sends on and on without a line end: the reply line stays
// bounded, nothing it sent is lost from the log, and the answer after it counts.
TEST_F(SmsSenderTest, ReplyWithoutLineEndIsLoggedInBoundedPieces)
{
    ASSERT_TRUE(StartPhone("noend"));
    EXPECT_EQ(Test(), "SMS sent!");
    std::size_t junk = 0;
    for (const std::string& line : log) {
        EXPECT_LE(line.size(), 1024u);
        if (line.find_first_not_of('x') == std::string::npos)
            junk += line.size();
    }
    EXPECT_EQ(junk, 65536u);
}

// One message holds 160 characters: a longer text goes out cut, and the
// operator and the log are told so.
TEST_F(SmsSenderTest, TextOverOneMessageIsCutAndSaysSo)
{
    ASSERT_TRUE(StartPhone("ok"));
    const std::string text = std::string(160, 'a') + "LOST";
    EXPECT_EQ(sender.TestSms("COM7", "4179", text,
                             [this](const std::string& line) { shown.push_back(line); }),
              "SMS sent!");
    const std::string pdu = SmsSubmitPdu("4179", std::string(160, 'a'));
    EXPECT_NE(Received().find("AT+CMGS=150\r\r" + pdu + "\x1A\r"), std::string::npos);
    const std::string notice = "SMS text cut to 160 characters, 4 left out";
    EXPECT_EQ(std::count(shown.begin(), shown.end(), notice), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), notice), 1);
    EXPECT_EQ(shown.back(), "SMS sent!");

    // A text of exactly one message goes whole, without a notice.
    log.clear();
    EXPECT_EQ(sender.TestSms("COM7", "4179", std::string(160, 'a'), {}), "SMS sent!");
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.starts_with("SMS text cut"); }),
              0);
}

TEST_F(SmsSenderTest, DeviceThatCannotBeOpened)
{
    EXPECT_EQ(Test("COM9"), "Failed at 00");
    EXPECT_EQ(Test("Phone"), "Failed at 00");
    EXPECT_EQ(shown.front(), "SMS device Phone cannot be opened: no serial port in the name");
}

} // namespace
} // namespace kestova
