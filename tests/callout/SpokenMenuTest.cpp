/*
 * Tests the spoken call-out menu through a CallOutEngine rig. The fixture writes stub prompt files
 * into a wave folder and gives the rig a SpokenMenu whose name lookup reads an array indexed by
 * exchange. Most tests set engine states directly and step them by hand. States below 1000 advance
 * on HandleAlarmCenter passes, and states of 1000 and up wait until TapiWaveNotify(2) reports that
 * a prompt has ended. The derived run fixture instead drives whole simulated call-outs second by
 * second, with keys and prompt ends arriving as delivered line events.
 */
#include <gtest/gtest.h>

#include "callout/SpokenMenu.h"
#include "tests/callout/CallOutEngineRig.h"

#include <QDir>

namespace kestova {
namespace {

using namespace test;

class SpokenMenuTest : public CallOutEngineRig {
protected:
    SpokenMenuTest()
    {
        // The menu only reacts while voice call-out is on; the key test at the end switches it off
        // and expects keys to be ignored.
        settings.DoVoiceCallOut = true;
        // Hands this fixture's own menu to the rig, so the engine's spoken states play through it.
        menuUsed = &spoken;
        // The folder's spelling is found whatever its case.
        QDir().mkpath(QString::fromStdString(dir + "Wave"));
        wave = dir + "Wave/";
        // Each file holds only "RIFF", so the menu needs a file to exist and nothing more. Far.wav
        // is left out on purpose.
        for (const char* name : {"Intro", "Explain", "ErrorReceived", "NoPrevReport", "NoNextReport", "PlayNbrReports",
                                 "All Exchanges", "Anna", "North", "Play0", "Play1", "Play2", "Play3", "Play4",
                                 "Play5", "Play8"})
            test::WriteBytes(wave + name + ".wav", "RIFF");
        // The exchange test expects North.wav for exchange 3, so the padding around this name must
        // not reach the file path.
        names[3] = "  North  ";
        // Exchange 64 has a name but no prompt file, which exercises the fallback; 64 is the last
        // index of the 65-entry array.
        names[64] = "Far";
    }
    // A call answered by the first number, the record in play.
    CallOutEngine& Answered(int16_t rrn = 35, uint8_t exchange = 3)
    {
        Alarm(rrn, {"HDR", "ALARM", "END"}, exchange);
        CallOutEngine& e = Engine();
        e.Player().GetFirstReport(2);
        // From 400 a single pass plays Intro, arms the 180 second watchdog and waits in 4001, as
        // the first test checks.
        e.SetState(400);
        return e;
    }
    // Steps and ends prompts until the menu waits in a state of `until`.
    void StepTo(std::initializer_list<int32_t> until)
    {
        // The 100-pass bound turns a menu that never reaches a target state into a reported
        // failure instead of an endless loop.
        for (int i = 0; i < 100; ++i) {
            if (std::find(until.begin(), until.end(), shared.CallOutState) != until.end())
                return;
            // Below 1000 the engine has work to do; from 1000 up it waits for the current prompt,
            // which only notification 2 ends.
            if (shared.CallOutState < 1000)
                Engine().HandleAlarmCenter();
            else
                Engine().TapiWaveNotify(2);
        }
        ADD_FAILURE() << "stuck in " << shared.CallOutState;
    }
    Strings Played(std::size_t from = 0) const
    {
        Strings out;
        for (std::size_t i = from; i < sim.WavesPlayed.size(); ++i) {
            const std::string& p = sim.WavesPlayed[i];
            // Keeps the file name after the last slash, so wave + "Intro.wav" becomes "Intro.wav".
            // With no slash, npos + 1 wraps to 0 and the whole string is kept.
            out.push_back(p.substr(p.rfind('/') + 1));
        }
        return out;
    }

    std::array<std::string, 65> names;
    // The lookup reads the array each time it is called, so a test may change names after the menu
    // is built.
    SpokenMenu spoken{[this](uint8_t n) { return names[n]; }};
    std::string wave;
};

TEST_F(SpokenMenuTest, IntroNameAndExplanationRepeatWithoutKeys)
{
    CallOutEngine& e = Answered();
    // From 400, one pass starts Intro and arms the watchdog.
    e.HandleAlarmCenter();
    EXPECT_EQ(shared.CallOutState, 4001);
    EXPECT_EQ(e.VoiceCallTimer, 180);
    EXPECT_TRUE(e.CallOutWaiting);
    StepTo({4001 + 0});
    e.TapiWaveNotify(1);  // only 2 ends a prompt
    EXPECT_EQ(shared.CallOutState, 4001);
    e.TapiWaveNotify(2);
    // The end of Intro leads through the name prompt to Explain, which waits in 4003. Ending
    // Explain with no key returns to Intro, so the sequence repeats.
    StepTo({4003});
    e.TapiWaveNotify(2);
    StepTo({4001});
    EXPECT_EQ(Played(), (Strings{"Intro.wav", "Anna.wav", "Explain.wav", "Intro.wav"}));
    for (const char* line : {"Start playing intro", "Start playing name", "Start playing explain.wav"})
        EXPECT_GE(LogCount(line), 1) << line;
}

TEST_F(SpokenMenuTest, PromptsFallBackAndUnsafeNamesNeverLeaveTheWaveFolder)
{
    struct Case {
        std::string Person;
        bool Fallback;
    };
    // A missing prompt and names that are not one file name of the folder.
    const Case cases[] = {{"Anna", false}, {"Nobody", true}, {"../Anna", true}, {"..", true},
                          {"a/../../Anna", true}, {std::string("An\x01na", 5), true}, {"", true}};
    CallOutEngine& e = Answered();
    for (const Case& c : cases) {
        sim.WavesPlayed.clear();
        // Each case sets the person's name and replays state 401, so exactly one file is played
        // per case.
        e.Player().PlayCallOutRecord.Person1.Set(c.Person);
        e.SetState(401);
        e.HandleAlarmCenter();
        ASSERT_EQ(sim.WavesPlayed.size(), 1u) << c.Person;
        // A name with no file, or one that is not a single plain file name of the folder, plays
        // All Exchanges.wav from the same folder instead.
        EXPECT_EQ(sim.WavesPlayed[0], wave + (c.Fallback ? "All Exchanges.wav" : "Anna.wav")) << c.Person;
        EXPECT_EQ(shared.CallOutState, 4002);
        if (c.Fallback) {
            std::string shown = c.Person;
            // The log shows the control byte as '?'.
            std::replace(shown.begin(), shown.end(), '\x01', '?');
            EXPECT_EQ(Log().back(), "Error: " + wave + shown + ".wav not found") << c.Person;
        }
    }

    // Neither the prompt nor the fallback: the menu goes on at once.
    QFile::remove(QString::fromStdString(wave + "All Exchanges.wav"));
    QFile::remove(QString::fromStdString(wave + "Explain.wav"));
    sim.WavesPlayed.clear();
    // With Explain and its fallback both gone, state 402 plays nothing and moves straight on to
    // 403. It logs the missing prompt first and the missing fallback second.
    Engine().SetState(402);
    Engine().HandleAlarmCenter();
    EXPECT_TRUE(sim.WavesPlayed.empty());
    EXPECT_EQ(shared.CallOutState, 403);
    const Strings log = Log();
    EXPECT_EQ(Strings(log.end() - 2, log.end()),
              (Strings{"Error: " + wave + "Explain.wav not found", "Error: " + wave + "All Exchanges.wav not found"}));

    // A prompt the device refuses is skipped, without the fallback.
    sim.WaveFilesPlay = false;
    Engine().SetState(400);
    Engine().HandleAlarmCenter();
    // A file the device refuses is logged as skipped, and the menu moves on from 400 to 401
    // without waiting for a prompt end.
    EXPECT_EQ(Log().back(), "Play Wave File error, file " + wave + "Intro.wav skipped");
    EXPECT_EQ(shared.CallOutState, 401);
}

TEST_F(SpokenMenuTest, ExchangeAndRrnDigits)
{
    struct Case {
        uint8_t Exchange;
        std::string Prompt;
    };
    CallOutEngine& e = Answered(35);
    for (const Case& c : {Case{3, "North.wav"}, Case{64, "All Exchanges.wav"}, Case{65, "All Exchanges.wav"}}) {
        e.Player().PlayCallOutRecord.Exchange = c.Exchange;
        const std::size_t from = sim.WavesPlayed.size();
        // State 499 reports the error: the exchange prompt, then ErrorReceived, then record number
        // 35 as four digits (0, 0, 3, 5), and then it waits for a key in 5020.
        e.SetState(499);
        StepTo({5020});
        // Exchange 64 has a name but no prompt of its own here: the fallback.
        EXPECT_EQ(Played(from), (Strings{c.Prompt, "ErrorReceived.wav", "Play0.wav", "Play0.wav", "Play3.wav",
                                         "Play5.wav"}))
            << int(c.Exchange);
    }
    // The record number is logged zero-padded to four digits, matching the four spoken digits.
    EXPECT_GE(LogCount("Start sending an error info of RRN 0035"), 1);
    EXPECT_GE(LogCount("Error: " + wave + "Far.wav not found"), 1);
    EXPECT_GE(LogCount("wait for DTMF"), 1);
}

TEST_F(SpokenMenuTest, CountsAreSpokenWithoutLeadingZeros)
{
    struct Case {
        uint16_t Count;
        Strings Digits;
    };
    // Unlike the record number, counts drop leading zeros: 8 gives one digit, 42 gives two and
    // 1234 gives four.
    const Case cases[] = {{8, {"Play8.wav"}},
                          {42, {"Play4.wav", "Play2.wav"}},
                          {1234, {"Play1.wav", "Play2.wav", "Play3.wav", "Play4.wav"}}};
    CallOutEngine& e = Answered();
    for (const Case& c : cases) {
        const std::size_t from = sim.WavesPlayed.size();
        // Ending the prompt of state 5010 starts the count digits, which finish in 5015.
        e.SetState(5010);
        e.Player().ActiveReportCount = c.Count;
        e.TapiWaveNotify(2);
        StepTo({5015});
        EXPECT_EQ(Played(from), c.Digits) << c.Count;
    }
    // State 510 logs a count of 0001, not the 1234 set last, so the value it logs does not come
    // from ActiveReportCount as set above.
    e.SetState(510);
    e.HandleAlarmCenter();
    EXPECT_EQ(Log().back(), "Play Nbr of Reports (0001)");
}

TEST_F(SpokenMenuTest, KeysMoveTheMenuAndRestartTheWatchdog)
{
    CallOutEngine& e = Answered();
    StepTo({4001});
    // Each key pressed in waiting state 5020 selects a menu state. Key 7 comes last, which leaves
    // the state at 508 for the hang-up checks below.
    const std::pair<char, int32_t> keys[] = {{'0', 400}, {'1', 401}, {'2', 402}, {'3', 499}, {'4', 505},
                                             {'5', 506}, {'6', 507}, {'8', 510}, {'9', 530}, {'7', 508}};
    for (const auto& [key, state] : keys) {
        e.SetState(5020);
        e.TapiDTMF(key);
        EXPECT_EQ(shared.CallOutState, state) << key;
    }
    // "*" and "#" change nothing but the watchdog.
    for (char key : {'*', '#'}) {
        e.SetState(5020);
        // The timer is set low so the check can see that any key rearms it to 180.
        e.VoiceCallTimer = 3;
        e.TapiDTMF(key);
        EXPECT_EQ(shared.CallOutState, 5020);
        EXPECT_EQ(e.VoiceCallTimer, 180);
    }
    // "7", "1", "7" does not end the call; "7", "7" does.
    const auto press = [&](char key) {
        e.TapiDTMF(key);
        e.HandleAlarmCenter();
    };
    // A 7 followed by a pass leaves the menu waiting in 5008.
    press('7');
    EXPECT_EQ(shared.CallOutState, 5008);
    // A different key in between breaks the pair, so the next 7 only waits in 5008 again.
    press('1');
    press('7');
    EXPECT_EQ(shared.CallOutState, 5008);
    // A second 7 straight after the first ends the call in 509.
    e.TapiDTMF('7');
    EXPECT_EQ(shared.CallOutState, 509);
    // Off, keys are ignored.
    settings.DoVoiceCallOut = false;
    e.SetState(5020);
    e.TapiDTMF('0');
    EXPECT_EQ(shared.CallOutState, 5020);
}

// The window's key pad outside an answered call: no menu to steer, and the
// run, or the next one, must not be thrown into one.
TEST_F(SpokenMenuTest, KeyPadOutsideACallLeavesTheEngineAlone)
{
    CallOutEngine& e = Engine();
    // None of these states is an answered call, and each must keep its value after a key.
    const std::pair<int32_t, char> cases[] = {{0, '7'}, {0, '9'}, {6210, '1'}, {2250, '0'}, {3110, '4'}, {7300, '8'}};
    for (const auto& [state, key] : cases) {
        e.SetState(state);
        e.TapiDTMF(key);
        EXPECT_EQ(shared.CallOutState, state) << key;
    }
    e.SetState(0);
    // A stray 7 at idle must not carry over, so the following failing run logs no End Call-1.
    e.TapiDTMF('7');
    sim.Script.assign(4, SimulatedTelephony::Outcome::Fail);
    settings.NbrAttemptPerNbr = 1;
    settings.TimeBetweenCalls = 1;
    Alarm();
    Run(60);
    EXPECT_FALSE(shared.CallOutPending);
    EXPECT_EQ(LogCount("End Call-1"), 0);
}

// Whole runs with the simulated line: prompts end, keys arrive as events.
class SpokenMenuRunTest : public SpokenMenuTest {
protected:
    SpokenMenuRunTest()
    {
        // Prompts end on their own as line events, so no test has to call TapiWaveNotify.
        sim.PromptsEnd = true;
        settings.NbrAttemptPerNbr = 1;
        settings.TimeBetweenCalls = 5;
    }
    void Store(int16_t rrn) { Alarm(rrn, {"HDR", "ALARM", "END"}); }
    // Steps a second at a time; at(state) may act (press keys) on each pass.
    void RunWith(const std::function<void()>& each, int seconds = 900)
    {
        CallOutEngine& e = Engine();
        // Each simulated second runs up to 50 passes, delivering line events after each one, then
        // advances the clock and ticks the timer. The loop stops as soon as no call-out is
        // pending.
        for (int s = 0; s < seconds && shared.CallOutPending; ++s) {
            for (int step = 0; step < 50 && shared.CallOutPending; ++step) {
                e.HandleAlarmCenter();
                sim.Deliver();
                // The callback sees every intermediate state, so keys can be pressed at an exact
                // state.
                if (each)
                    each();
            }
            clock.AdvanceMs(1000);
            e.OnTimerTick();
            sim.Deliver();
        }
    }
};

TEST_F(SpokenMenuRunTest, BothPersonsHearTheMenuAndEndTheCall)
{
    settings.VoiceCallBoth = true;
    sim.Script = {SimulatedTelephony::Outcome::Answer, SimulatedTelephony::Outcome::Answer};
    Store(35);
    int sevens = 0;
    RunWith([&] {
        // Each person presses 7 at 401 to reach 5008 and 7 again there to end the call. The parity
        // check keeps 401 from taking a third press, which gives four presses for two calls.
        if (shared.CallOutState == 5008 || (shared.CallOutState == 401 && sevens % 2 == 0)) {
            ++sevens;
            sim.KeyPressed('7');
        }
    });
    EXPECT_FALSE(shared.CallOutPending);
    ASSERT_EQ(sim.Dialled.size(), 2u);
    EXPECT_EQ(sevens, 4);
    // After the answered run, bit 2 of the first record's pending flags is clear. The failing runs
    // below expect it to stay set.
    EXPECT_EQ(Pending(0) & 2, 0);
}

// The first person's call ended with "7" twice: its watchdog does not cut the
// call to the second person while that phone still rings.
TEST_F(SpokenMenuRunTest, SecondPersonsRingingCallOutlastsTheFirstCallsWatchdog)
{
    settings.VoiceCallBoth = true;
    sim.Script = {SimulatedTelephony::Outcome::Answer, SimulatedTelephony::Outcome::NoAnswer};
    Store(35);
    int sevens = 0;
    RunWith([&] {
        // Only the first call gets its two presses; the second call is never answered.
        if (sevens < 2 && (shared.CallOutState == 5008 || shared.CallOutState == 401)) {
            ++sevens;
            sim.KeyPressed('7');
        }
    }, 300);
    EXPECT_EQ(sim.Dialled, (Strings{"111,,,,,", "221,,,,,"}));
    // After 300 seconds the run is still in 3210 with the second call, so the first call's
    // watchdog has not cut it.
    EXPECT_EQ(shared.CallOutState, 3210);
}

TEST_F(SpokenMenuRunTest, PersonWhoPressesNoKeyIsHungUpAfter180Seconds)
{
    sim.Script = {SimulatedTelephony::Outcome::Answer};
    Store(35);
    CallOutEngine& e = Engine();
    int64_t answeredAt = -1;
    int64_t endedAt = -1;
    RunWith([&] {
        // The answer time is taken from the first pass on which the watchdog reads 180.
        if (answeredAt < 0 && e.VoiceCallTimer == 180)
            answeredAt = clock.ElapsedMs();
        if (answeredAt >= 0 && endedAt < 0 && !CallOutEngine::VoiceCallState(shared.CallOutState))
            endedAt = clock.ElapsedMs();
    }, 200);
    ASSERT_GE(answeredAt, 0);
    ASSERT_GE(endedAt, 0);
    // The 1.5 second tolerance allows for the one-second steps of RunWith.
    EXPECT_NEAR(double(endedAt - answeredAt) / 1000, 180, 1.5);
    EXPECT_GE(sim.Cancels, 1);
    EXPECT_NE(Pending(0) & 2, 0);
}

// A key that comes between the answer and the intro (the idle pass held by
// a wait of the viewer) does not leave the call without its watchdog.
TEST_F(SpokenMenuRunTest, KeyBeforeTheIntroLeavesTheWatchdogOn)
{
    sim.Script = {SimulatedTelephony::Outcome::Answer};
    Store(35);
    CallOutEngine& e = Engine();
    bool pressed = false;
    RunWith([&] {
        if (!pressed && shared.CallOutState == 400) {
            pressed = true;
            // The key arrives directly while the state is still 400, before the intro has started.
            e.TapiDTMF('3');
        }
    }, 200);
    ASSERT_TRUE(pressed);
    EXPECT_FALSE(CallOutEngine::VoiceCallState(shared.CallOutState));
    EXPECT_GE(sim.Cancels, 1);
    EXPECT_NE(Pending(0) & 2, 0);
}

// "9" leaves the menu waiting for a key; the far end hanging up there ends
// the call as anywhere else in the menu, not when the watchdog runs out.
TEST_F(SpokenMenuRunTest, HangUpWhileWaitingAfterKeyNineFailsTheCallAtOnce)
{
    sim.Script = {SimulatedTelephony::Outcome::Answer};
    Store(35);
    bool pressed = false;
    int64_t hungUpAt = -1;
    int64_t endedAt = -1;
    RunWith([&] {
        if (!pressed && shared.CallOutState == 401) {
            pressed = true;
            sim.KeyPressed('9');
        } else if (hungUpAt < 0 && shared.CallOutState == 530) {
            hungUpAt = clock.ElapsedMs();
            sim.HangUpFarEnd();
        } else if (hungUpAt >= 0 && endedAt < 0 && shared.CallOutState != 530) {
            endedAt = clock.ElapsedMs();
        }
    }, 200);
    ASSERT_GE(hungUpAt, 0);
    ASSERT_GE(endedAt, 0);
    // Equal clock readings mean the call ended within the same simulated second as the hang-up,
    // long before the watchdog would run out.
    EXPECT_EQ(endedAt, hungUpAt);
    EXPECT_GE(sim.Cancels, 1);
    EXPECT_NE(Pending(0) & 2, 0);
}

TEST_F(SpokenMenuRunTest, AlarmDuringTheCallStartsANewRunWithTheEmail)
{
    settings.DoEmails = true;
    sim.Script = {SimulatedTelephony::Outcome::Answer, SimulatedTelephony::Outcome::Answer};
    Store(35);
    bool stored = false;
    bool ended = false;
    RunWith([&] {
        if (!stored && shared.CallOutState == 402) {
            stored = true;
            // A second alarm is stored while the first call is still in the menu.
            Store(36);
        }
        // The 403 press happens once. Any call that reaches 5008 gets the second 7 and ends.
        if (stored && ((!ended && shared.CallOutState == 403) || shared.CallOutState == 5008)) {
            ended = true;
            sim.KeyPressed('7');
        }
    });
    EXPECT_TRUE(stored);
    // Two emails are sent, one for each run, and both records end with no pending flags.
    EXPECT_EQ(email.Sent, 2);
    EXPECT_EQ(Pending(0), 0);
    EXPECT_EQ(Pending(1), 0);
}

} // namespace
} // namespace kestova
