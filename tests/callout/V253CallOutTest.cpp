#include <gtest/gtest.h>

#include "callout/SpokenMenu.h"
#include "callout/V253Modem.h"
#include "tests/EventSpin.h"
#include "tests/callout/CallOutEngineRig.h"
#include "tests/callout/SerialPeer.h"
#include "tests/callout/WaveFile.h"

#include <QDir>

namespace kestova {
namespace {

using namespace test;
using namespace std::string_literals;

// Whole call-out runs through the V.253 modem against the fake voice modem
// on a pty: the engine steps on the manual clock, the line's replies arrive
// from the event loop between its seconds.
class V253CallOutTest : public CallOutEngineRig {
protected:
    V253CallOutTest()
    {
        settings.Device = "COM7";
        settings.NbrAttemptPerNbr = 1;
        settings.TimeBetweenCalls = 5;
        deviceUsed = &modem;
        menuUsed = &spoken;
        QDir().mkpath(QString::fromStdString(dir + "wave"));
        // One sample each, so every prompt's bytes on the line tell which it was.
        int16_t sample = 0x100;
        for (const char* name : {"Intro", "Explain", "Anna", "All Exchanges", "PlayNbrReports", "Play0", "Play1",
                                 "Play3", "Play5"}) {
            prompts[name] = static_cast<char>((sample >> 8) + 128);
            test::WriteBytes(dir + "wave/" + name + ".wav", test::MonoWave({sample}));
            sample = static_cast<int16_t>(sample + 0x100);
        }
    }
    bool StartModem(const char* keys = "", const char* mode = "answer")
    {
        // The runs step a second of the clock in a few milliseconds: the
        // modem's guard time is as short.
        return peer.Start(dir, 7, "fake_voice_modem.py",
                          {mode, QString::fromStdString(prefix), keys, "guard=0.005"}, prefix + ".cmds");
    }
    // Steps a second at a time, serving the line's events in between, until
    // the run ends; false when it has not ended within `seconds`.
    bool RunOnLine(int seconds)
    {
        CallOutEngine& e = Engine();
        for (int s = 0; s < seconds && shared.CallOutPending; ++s) {
            for (int step = 0; step < 50 && shared.CallOutPending && shared.CallOutState < 1000; ++step)
                e.HandleAlarmCenter();
            test::SpinUntil([] { return false; }, {}, 20);
            clock.AdvanceMs(1000);
            modem.Tick();
            e.OnTimerTick();
        }
        return !shared.CallOutPending;
    }
    Strings Commands() const
    {
        Strings out;
        for (const std::string& l : SplitLines(test::ReadBytes(prefix + ".cmds")))
            out.push_back(l);
        return out;
    }
    // The modem takes the last hang-up in its own time.
    bool HungUp() const
    {
        return test::SpinUntil([&] { return Commands().back() == "ATH0"; });
    }
    int Count(const std::string& command) const
    {
        const Strings c = Commands();
        return static_cast<int>(std::count(c.begin(), c.end(), command));
    }

    std::string prefix = dir + "modem";
    V253Modem modem{clock, [this] { return dir; }};
    SpokenMenu spoken{[](uint8_t) { return std::string(); }};
    std::map<std::string, char> prompts;
    SerialPeer peer;
};

TEST_F(V253CallOutTest, AnsweredVoiceCallHearsTheMenuAndEndsWithSevenTwice)
{
    settings.DoVoiceCallOut = true;
    // The person presses 7 after the first prompt, and 7 again a moment later.
    ASSERT_TRUE(StartModem("7.7"));
    Alarm();
    ASSERT_TRUE(RunOnLine(170));  // within the 180 s watchdog: the keys ended it
    ASSERT_TRUE(HungUp());

    EXPECT_EQ(Commands().front(), "ATZ");
    EXPECT_EQ(Count("ATD111,,,,,"), 1);
    EXPECT_EQ(Commands().back(), "ATH0");
    // The intro went out on the line in the modem's 8-bit compression.
    EXPECT_EQ(test::ReadBytes(prefix + ".voice1"), std::string(1, prompts["Intro"]));
    EXPECT_EQ(LogCount("Call to first number successful(111"), 1);
    EXPECT_EQ(LogCount("End Call-1"), 1);
    EXPECT_EQ(LogCount("End Call-2"), 1);
    EXPECT_EQ(Pending(0) & 2, 0);
}

TEST_F(V253CallOutTest, OtherPcDataCallAndPagerDial)
{
    settings.SendToOtherPC = true;
    settings.SendToOtherPcNumber = "999";
    settings.NbrAttemptsToConnectToOtherPC = 2;
    settings.DoPaging = true;
    settings.PagerCallNumber = "0800";
    settings.PagerId = "4711";
    settings.PagerDelay = 6;
    ASSERT_TRUE(StartModem());
    Alarm();
    ASSERT_TRUE(RunOnLine(300));
    ASSERT_TRUE(HungUp());

    // The reports reach the other PC byte for byte over the data call.
    EXPECT_EQ(test::ReadBytes(prefix + ".data"), "HDR\r\nALARM BOARD 3<>\r\nEND\r\n");
    const Strings cmds = Commands();
    const auto at = [&](const std::string& c) { return std::find(cmds.begin(), cmds.end(), c) - cmds.begin(); };
    ASSERT_LT(at("ATD999"), static_cast<long>(cmds.size()));
    ASSERT_LT(at("ATDT0800,,,,4711"), static_cast<long>(cmds.size()));
    EXPECT_LT(at("ATD999"), at("ATDT0800,,,,4711"));
    EXPECT_EQ(cmds[static_cast<std::size_t>(at("ATD999")) - 1], "AT+FCLASS=0");
    EXPECT_EQ(cmds[static_cast<std::size_t>(at("ATDT0800,,,,4711")) - 1], "AT+FCLASS=0");
    // The data call was left with the escape, then hung up, before the pager dial.
    EXPECT_LT(at("ATD999"), at("+++"));
    EXPECT_LT(at("+++"), at("ATDT0800,,,,4711"));
    EXPECT_EQ(cmds[static_cast<std::size_t>(at("+++")) + 1], "ATH0");
    // The fake modem connects the pager dial in data class too: left the same way.
    EXPECT_EQ(Strings(cmds.end() - 2, cmds.end()), (Strings{"+++", "ATH0"}));
    EXPECT_EQ(Count("ATD999"), 1);
    EXPECT_EQ(LogCount("Sending to other PC finished"), 1);
    EXPECT_EQ(LogCount("Starting Paging dialing to 0800 4711"), 1);
    EXPECT_EQ(Pending(0), 0);
}

// The other PC does not answer the first dial: the redial a minute later
// takes its own answer, not the one the modem gives the cancelled dial.
TEST_F(V253CallOutTest, OtherPcAnsweringTheRedialGetsTheReports)
{
    settings.SendToOtherPC = true;
    settings.SendToOtherPcNumber = "999";
    settings.NbrAttemptsToConnectToOtherPC = 2;
    ASSERT_TRUE(StartModem("", "slow"));
    Alarm();
    ASSERT_TRUE(RunOnLine(300));
    ASSERT_TRUE(HungUp());

    EXPECT_EQ(Count("ATD999"), 2);
    EXPECT_EQ(test::ReadBytes(prefix + ".data"), "HDR\r\nALARM BOARD 3<>\r\nEND\r\n");
    EXPECT_EQ(LogCount("Sending to other PC finished"), 1);
    EXPECT_EQ(Pending(0), 0);
}

// Reset while the other PC's dial is out: the modem has answered it before it
// reads the cancel, so it is online and takes the hang-up as data. It is left
// with the escape and put on hook, and the next run's dial reaches it.
TEST_F(V253CallOutTest, DataCallAnsweredAsTheResetCancelsItIsHungUp)
{
    settings.SendToOtherPC = true;
    settings.SendToOtherPcNumber = "999";
    settings.NbrAttemptsToConnectToOtherPC = 1;
    ASSERT_TRUE(StartModem());
    Alarm();
    CallOutEngine& e = Engine();
    while (shared.CallOutState < 1000)
        e.HandleAlarmCenter();
    ASSERT_EQ(shared.CallOutState, 2231);
    e.ResetCallFromButton();
    ASSERT_TRUE(test::SpinUntil([&] { return Count("+++") == 1 && Commands().back() == "ATH0"; },
                                [&] { clock.AdvanceMs(100); }));

    Alarm();
    ASSERT_TRUE(RunOnLine(300));
    ASSERT_TRUE(HungUp());
    EXPECT_EQ(Count("ATD999"), 2);
    EXPECT_EQ(LogCount("Sending to other PC finished"), 1);
}

// The modem's port cannot be opened (no such device): the operator reads why
// in the call-out's log and list, and the run still ends.
TEST_F(V253CallOutTest, ModemPortThatCannotBeOpenedSaysSoAndTheRunEnds)
{
    settings.DoVoiceCallOut = true;
    settings.Device = "COM9";
    Alarm();
    ASSERT_TRUE(RunOnLine(120));

    const std::string why = "Modem COM9 cannot be opened: ";
    const Strings log = Log();
    const auto said = std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(why, 0) == 0; });
    // At the window's creation, and at each of the four numbers' dials.
    EXPECT_EQ(said, 5);
    const auto& list = Engine().LogList;
    EXPECT_TRUE(std::any_of(list.begin(), list.end(),
                            [&](const std::string& l) { return l.find(":" + why) != std::string::npos; }));
    EXPECT_EQ(LogCount("All calls failed, all reset, but previous reports are still active"), 1);
}

} // namespace
} // namespace kestova
