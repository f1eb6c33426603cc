#include <gtest/gtest.h>

#include "tests/callout/CallOutEngineRig.h"
#include "callout/CallOutEngine.h"
#include "callout/CallOutPartners.h"
#include "callout/CallOutSubsystem.h"
#include "callout/SimulatedTelephony.h"
#include "core/Settings.h"
#include "platform/Clock.h"
#include "platform/ErrorLog.h"
#include "platform/FileIo.h"
#include "platform/TickWait.h"
#include "tests/FailingReads.h"
#include "tests/FileSizeLimit.h"
#include "tests/LocalZone.h"
#include "tests/TestFiles.h"

#include <QMetaObject>
#include <QObject>
#include <QTemporaryDir>

#include <algorithm>
#include <set>
#include <utility>
#include <sys/stat.h>

namespace kestova {
namespace {

using namespace test;
using CallOutEngineTest = CallOutEngineRig;

TEST(DialTextTest, PagerAndVoiceTexts)
{
    EXPECT_EQ(PagerDialText("0800", 6, "4711"), "T0800,,,,4711");
    EXPECT_EQ(PagerDialText("0800", 0, "1"), "T0800,1");
    EXPECT_EQ(VoiceDialText("0441234"), "0441234,,,,,");
    EXPECT_EQ(VoiceDialText(std::string(19, '9')), std::string(19, '9') + ",,,,,");
    EXPECT_EQ(VoiceDialText(std::string(20, '9')), std::string(20, '9') + ",,,,,");
    EXPECT_EQ(VoiceDialText(std::string(22, '9')), std::string(22, '9') + ",,,");
}

TEST_F(CallOutEngineTest, AllWaysOffRunsThroughAndClearsEverything)
{
    settings.ModemSharedVoice = true;
    partners.Windows = {VoLynTitle};
    Alarm();
    Alarm();
    EXPECT_EQ(Run(), (std::vector<int32_t>{0, 100, 231, 250, 270}));
    EXPECT_FALSE(shared.CallOutPending);
    EXPECT_EQ(shared.CallOutState, 0);
    EXPECT_EQ(Pending(0), 0);
    EXPECT_EQ(Pending(1), 0);
    ASSERT_EQ(partners.Messages.size(), 1u);
    EXPECT_EQ(partners.Messages[0].Code, 9u);
    EXPECT_EQ(partners.Messages[0].Text, "From Kestova : Return modem to VoLyn");
    EXPECT_TRUE(sim.Dialled.empty());
}

TEST_F(CallOutEngineTest, FourFailingNumbersThreeTimesEachEndTheRun)
{
    settings.DoVoiceCallOut = true;
    settings.NbrAttemptPerNbr = 3;
    settings.TimeBetweenCalls = 5;
    sim.Script.assign(12, SimulatedTelephony::Outcome::Fail);
    Alarm();
    Run();
    EXPECT_EQ(sim.Dialled, (Strings{"111,,,,,", "111,,,,,", "111,,,,,", "112,,,,,", "112,,,,,", "112,,,,,",
                                    "221,,,,,", "221,,,,,", "221,,,,,", "222,,,,,", "222,,,,,", "222,,,,,"}));
    const Strings log = Log();
    const auto waits = std::count_if(log.begin(), log.end(),
                                     [](const std::string& l) { return l.starts_with("Wait before new attempt"); });
    EXPECT_EQ(waits, 11);
    EXPECT_EQ(log.back(), "All calls failed, all reset, but previous reports are still active");
    EXPECT_FALSE(shared.CallOutPending);
    EXPECT_EQ(Pending(0), 6);  // the voice bit stays for the next run
    EXPECT_EQ(sim.Mode, TapiMode::tmOn);
}

// Both persons called: the first answered, a failed call to the second is
// tried again after the wait, not given up with the first person's success.
TEST_F(CallOutEngineTest, BothPersonsCalledTheSecondIsTriedAgainAfterAFailedCall)
{
    settings.DoVoiceCallOut = true;
    settings.VoiceCallBoth = true;
    settings.NbrAttemptPerNbr = 2;
    settings.TimeBetweenCalls = 5;
    sim.Script = {SimulatedTelephony::Outcome::Answer, SimulatedTelephony::Outcome::Fail,
                  SimulatedTelephony::Outcome::Answer};
    Alarm();
    Run();
    EXPECT_EQ(sim.Dialled, (Strings{"111,,,,,", "221,,,,,", "221,,,,,"}));
    EXPECT_FALSE(shared.CallOutPending);
}

// A standby number left empty in the schedule is passed over, not dialled.
TEST_F(CallOutEngineTest, AnEmptyFirstStandbyNumberIsPassedOver)
{
    settings.DoVoiceCallOut = true;
    settings.NbrAttemptPerNbr = 1;
    settings.TimeBetweenCalls = 5;
    test::WriteBytes(dir + "Kestova.sch", "2026, 12, 01, 08:00 Dec,Tue 1) Anna 2) Bert 3) 111 4)  5) 221 6) 222 7) a@x "
                                          "8) b@x 9) 0791 10) 0792\r\n");
    sim.Script.assign(4, SimulatedTelephony::Outcome::Fail);
    Alarm();
    Run();
    ASSERT_FALSE(sim.Dialled.empty());
    EXPECT_EQ(sim.Dialled.front(), "111,,,,,");
    EXPECT_EQ(sim.Dialled.back(), "222,,,,,");
    EXPECT_EQ(std::count(sim.Dialled.begin(), sim.Dialled.end(), ",,,,,"), 0);
    EXPECT_EQ(LogCount("No first standy number"), 1);
    EXPECT_FALSE(shared.CallOutPending);
}

// One person on call in both places is called once.
TEST_F(CallOutEngineTest, BothPersonsCalledTheSamePersonIsCalledOnce)
{
    settings.DoVoiceCallOut = true;
    settings.VoiceCallBoth = true;
    test::WriteBytes(dir + "Kestova.sch", "2026, 12, 01, 08:00 Dec,Tue 1) Anna 2) Anna 3) 111 4) 112 5) 221 6) 222 "
                                          "7) a@x 8) b@x 9) 0791 10) 0792\r\n");
    sim.Script = {SimulatedTelephony::Outcome::Answer, SimulatedTelephony::Outcome::Answer};
    Alarm();
    Run();
    EXPECT_EQ(sim.Dialled, (Strings{"111,,,,,"}));
    EXPECT_FALSE(shared.CallOutPending);
}

TEST_F(CallOutEngineTest, VoiceCallOutSwitchedOffDuringItsCallsEndsTheRun)
{
    settings.NbrAttemptPerNbr = 1;
    settings.TimeBetweenCalls = 5;
    // Switched off while waiting for the next attempt, and while a call rings.
    for (const int32_t at : {7312, 3120}) {
        SCOPED_TRACE(at);
        settings.DoVoiceCallOut = true;
        sim.Script = {SimulatedTelephony::Outcome::Fail};
        Alarm();
        Run(30, [&] { return shared.CallOutState == at; });
        ASSERT_EQ(shared.CallOutState, at);
        settings.DoVoiceCallOut = false;
        if (at == 3120) {
            sim.Queue([](TelephonyEvents& ev) { ev.TapiFail(); });
            sim.Deliver();
        }
        Run(30);
        EXPECT_FALSE(shared.CallOutPending);
        EXPECT_EQ(shared.CallOutState, 0);
    }
}

TEST_F(CallOutEngineTest, WaitBetweenCallsOfNoSecondsStillEnds)
{
    settings.DoVoiceCallOut = true;
    settings.NbrAttemptPerNbr = 1;
    for (const int16_t seconds : {0, -5}) {
        SCOPED_TRACE(seconds);
        settings.TimeBetweenCalls = seconds;  // as a settings file may hold it
        sim.Script.assign(4, SimulatedTelephony::Outcome::Fail);
        sim.Dialled.clear();
        Alarm();
        Run(60);
        EXPECT_FALSE(shared.CallOutPending);
        EXPECT_EQ(sim.Dialled.size(), 4u);
    }
}

// A tick that comes late counts the seconds missed, up to five; a longer
// stall is not made up.
TEST_F(CallOutEngineTest, ALateTickCatchesUpAtMostFiveSeconds)
{
    CallOutEngine& e = Engine();
    e.VoiceCallTimer = 20;
    clock.AdvanceMs(3500);
    e.OnTimerTick();
    EXPECT_EQ(e.VoiceCallTimer, 17);
    clock.AdvanceMs(60000);
    e.OnTimerTick();
    EXPECT_EQ(e.VoiceCallTimer, 12);
    clock.AdvanceMs(999);
    e.OnTimerTick();
    EXPECT_EQ(e.VoiceCallTimer, 12);
    clock.AdvanceMs(1);
    e.OnTimerTick();
    EXPECT_EQ(e.VoiceCallTimer, 11);
}

TEST_F(CallOutEngineTest, AnsweredCallEndsTheRunWithTheVoiceBitCleared)
{
    SharedModemAnswers(2);  // the modem is free
    sim.Script = {SimulatedTelephony::Outcome::Fail, SimulatedTelephony::Outcome::Answer};
    Alarm();
    Run();
    EXPECT_EQ(sim.Dialled, (Strings{"111,,,,,", "111,,,,,"}));
    EXPECT_EQ(LogCount("Call to first number successful(111"), 1);
    EXPECT_EQ(LogCount("End Call-2"), 1);
    EXPECT_EQ(Pending(0), 4);  // e-mail and voice done; nothing sends to the other PC
    EXPECT_EQ(partners.Messages.front().Text, "From Kestova : Release Modem");
    EXPECT_EQ(partners.Messages.back().Text, "From Kestova : Return modem to VoLyn");
}

TEST_F(CallOutEngineTest, PagerAndOtherPc)
{
    settings.DoPaging = true;
    settings.PagerCallNumber = "0800";
    settings.PagerId = "4711";
    settings.PagerDelay = 6;
    settings.SendToOtherPC = true;
    settings.SendToOtherPcNumber = "999";
    settings.NbrAttemptsToConnectToOtherPC = 2;
    sim.Script = {SimulatedTelephony::Outcome::NoAnswer, SimulatedTelephony::Outcome::Answer};
    Alarm();
    CallOutEngine& e = Engine();
    // The first data call is not answered: after 60 s the other PC is dialled again.
    for (int i = 0; i < 5 && shared.CallOutState < 1000; ++i)
        e.HandleAlarmCenter();
    EXPECT_EQ(shared.CallOutState, 2231);
    for (int s = 0; s < 60; ++s) {
        clock.AdvanceMs(1000);
        e.OnTimerTick();
        sim.Deliver();
    }
    EXPECT_EQ(sim.DataDialled, (Strings{"999", "999"}));
    // Carrier up: the text goes out; the run waits until the far end took it.
    clock.AdvanceMs(1000);
    e.OnTimerTick();
    e.HandleAlarmCenter();  // 233
    e.HandleAlarmCenter();  // 234
    e.HandleAlarmCenter();
    EXPECT_EQ(shared.CallOutState, 235);
    e.HandleAlarmCenter();
    EXPECT_EQ(shared.CallOutState, 235);
    sim.Drain();
    Run();
    EXPECT_EQ(sim.Sent, "HDR\r\nALARM BOARD 3<>\r\nEND\r\n");
    EXPECT_EQ(sim.Dialled, (Strings{"T0800,,,,4711"}));
    EXPECT_EQ(LogCount("Sending to other PC finished"), 1);
    EXPECT_EQ(LogCount("Starting Paging dialing to 0800 4711"), 1);
    EXPECT_EQ(Pending(0), 0);
}

// The data call to the other PC is still being hung up when the pager is due
// (a far end that takes no more bytes holds the line a while): the pager is
// dialled once the line is free, not passed over.
TEST_F(CallOutEngineTest, PagerIsDialledAfterAHangUpStillUnderWay)
{
    settings.DoPaging = true;
    settings.PagerCallNumber = "0800";
    settings.PagerId = "4711";
    settings.PagerDelay = 6;
    settings.SendToOtherPC = true;
    settings.SendToOtherPcNumber = "999";
    settings.NbrAttemptsToConnectToOtherPC = 1;
    sim.Script = {SimulatedTelephony::Outcome::Answer};
    OtherPcTakesAll = true;
    Alarm();
    Run(60, [&] { return shared.CallOutState == 235; });
    ASSERT_EQ(shared.CallOutState, 235);
    sim.CancelSucceeds = false;
    Run();
    EXPECT_FALSE(shared.CallOutPending);
    EXPECT_EQ(sim.Dialled, (Strings{"T0800,,,,4711"}));
    EXPECT_EQ(Pending(0), 0);
}

// The line is still being hung up (an earlier run's call) when the run
// dials the other PC: the dial follows the hang-up, not passed over.
TEST_F(CallOutEngineTest, OtherPcIsDialledAfterAHangUpStillUnderWay)
{
    settings.SendToOtherPC = true;
    settings.SendToOtherPcNumber = "999";
    settings.NbrAttemptsToConnectToOtherPC = 1;
    sim.Script = {SimulatedTelephony::Outcome::Answer};
    sim.CancelSucceeds = false;
    OtherPcTakesAll = true;
    Alarm();
    Run();
    EXPECT_FALSE(shared.CallOutPending);
    EXPECT_EQ(sim.DataDialled, (Strings{"999"}));
    EXPECT_EQ(sim.Sent, "HDR\r\nALARM BOARD 3<>\r\nEND\r\n");
}

TEST_F(CallOutEngineTest, OtherPcThatTakesNothingMoreDoesNotHoldTheRun)
{
    settings.SendToOtherPC = true;
    settings.SendToOtherPcNumber = "999";
    settings.NbrAttemptsToConnectToOtherPC = 1;
    // The far end stops taking bytes, the line stays up: once the last line
    // is out (235), and while the buffer is full mid-report (234).
    const Strings small{"HDR", "ALARM BOARD 3", "END"};
    const Strings large(100, std::string(80, 'x'));
    for (const auto& [lines, stuckIn] : {std::pair{small, 235}, std::pair{large, 234}}) {
        SCOPED_TRACE(stuckIn);
        sim.Script = {SimulatedTelephony::Outcome::Answer};
        sim.Drain();
        Alarm(35, lines);
        Run(30, [&, stuckIn = stuckIn] { return shared.CallOutState == stuckIn; });
        ASSERT_EQ(shared.CallOutState, stuckIn);
        Run(59);
        EXPECT_EQ(shared.CallOutState, stuckIn);
        Run(120);
        EXPECT_FALSE(shared.CallOutPending);
        EXPECT_EQ(LogCount("Sending to other PC finished"), 0);
        EXPECT_FALSE(sim.Carrier);
    }
}

TEST_F(CallOutEngineTest, ModemShareAndDialUpMessages)
{
    settings.DoVoiceCallOut = true;
    settings.ModemSharedVoice = true;
    partners.Windows = {VoLynTitle, RasDialTitle};
    Alarm();
    CallOutEngine& e = Engine();
    e.HandleAlarmCenter();
    e.HandleAlarmCenter();
    ASSERT_EQ(shared.CallOutState, 6100);
    EXPECT_EQ(partners.Count(ModemShareMessage, 1), 1);

    const auto send = [&e](uint32_t kind, uint32_t code) {
        CopyDataBlock b;
        b.Code = code;
        e.HandleCopyDataMessage(kind, b);
    };
    send(ModemShareMessage, 300);
    send(ModemShareMessage, 10);
    EXPECT_EQ(shared.CallOutState, 6100);
    EXPECT_TRUE(host.Terminal.empty());
    send(ModemShareMessage, 9);
    EXPECT_EQ(host.Terminal, (Strings{"Program Error, wrong state : 009\r\n"}));
    EXPECT_EQ(shared.CallOutState, 6100);
    EXPECT_EQ(shared.CallOutTimeout, 120);

    send(ModemShareMessage, 5);
    EXPECT_EQ(shared.CallOutState, 9999);
    send(ModemShareMessage, 10);
    EXPECT_EQ(shared.CallOutState, 0);
    EXPECT_FALSE(shared.CallOutPending);
    EXPECT_EQ(Pending(0), 5);

    // Code 2 moves on only while waiting for the modem.
    shared.CallOutPending = true;
    shared.CallOutState = 7300;
    shared.CallOutTimeout = 30;
    send(ModemShareMessage, 2);
    EXPECT_EQ(shared.CallOutState, 7300);
    EXPECT_EQ(shared.CallOutTimeout, 30);

    shared.CallOutState = 6201;
    send(DialUpMessage, 2);
    EXPECT_EQ(shared.CallOutState, 6201);
    EXPECT_EQ(Log().back(), "Ras Dial failed");
    send(DialUpMessage, 1);
    EXPECT_EQ(shared.CallOutState, 210);
    send(DialUpMessage, 3);
    EXPECT_EQ(shared.CallOutState, 0);
    EXPECT_FALSE(shared.CallOutPending);
    EXPECT_EQ(partners.Messages.back().Code, 9u);
    EXPECT_EQ(partners.Messages.back().Text, "From Ras-Dail(through Kestova): Start using Modem again");
}

// A block code past 255 is a fault of the sender: it moves nothing, whichever
// code its low byte would be, and is written to the error log.
TEST_F(CallOutEngineTest, BlockCodeAbove255IsARecordedFailure)
{
    CallOutEngine& e = Engine();
    struct Case {
        uint32_t Kind;
        int32_t State;
        uint32_t Code;
    };
    for (const Case& c : {Case{DialUpMessage, 6201, 256 + 1}, Case{DialUpMessage, 6201, 256 + 3},
                          Case{DialUpMessage, 6221, 512 + 2}, Case{ModemShareMessage, 6100, 256 + 2}}) {
        shared.CallOutPending = true;
        shared.CallOutState = c.State;
        shared.CallOutTimeout = 30;
        ErrorText().Take();
        CopyDataBlock b;
        b.Code = c.Code;
        e.HandleCopyDataMessage(c.Kind, b);
        EXPECT_EQ(shared.CallOutState, c.State) << c.Code;
        EXPECT_EQ(shared.CallOutTimeout, 30) << c.Code;
        EXPECT_TRUE(shared.CallOutPending) << c.Code;
        EXPECT_EQ(ErrorText().Take(), "HandleCopyDataMessage+ ") << c.Code;
    }
    EXPECT_TRUE(partners.Messages.empty());
    EXPECT_TRUE(host.Terminal.empty());
}

TEST_F(CallOutEngineTest, ModemSharingProgramTakesTheReports)
{
    settings.DoVoiceCallOut = true;
    settings.ModemSharedVoice = true;
    partners.Windows = {VoLynTitle};
    Alarm(35);
    Alarm(36);
    CallOutEngine& e = Engine();
    e.HandleAlarmCenter();
    e.HandleAlarmCenter();
    ASSERT_EQ(shared.CallOutState, 6100);
    CopyDataBlock b;
    b.Code = 4;
    e.HandleCopyDataMessage(ModemShareMessage, b);
    Strings lines;
    for (const auto& m : partners.Messages)
        if (m.Code == 100)
            lines.push_back(m.Text);
    EXPECT_EQ(lines, (Strings{"HDR", "ALARM BOARD 3<>", "END", "HDR", "ALARM BOARD 3<>", "END"}));
    EXPECT_EQ(shared.CallOutState, 0);
    EXPECT_FALSE(shared.CallOutPending);
    EXPECT_EQ(Pending(0), 5);
    EXPECT_EQ(Pending(1), 5);

    // Ended by the program itself during the transfer: the run stays ended,
    // and the next alarm's run starts from its beginning.
    shared.CallOutPending = true;
    shared.CallOutState = 6100;
    partners.Reply = [&e](const PartnerStandIns::Sent& m) {
        if (m.Code == 100) {
            CopyDataBlock stop;
            stop.Code = 3;
            e.HandleCopyDataMessage(ModemShareMessage, stop);
        }
    };
    Alarm(37);
    const int sentBefore = partners.Count(ModemShareMessage, 100);
    e.HandleCopyDataMessage(ModemShareMessage, b);
    EXPECT_EQ(shared.CallOutState, 0);
    EXPECT_FALSE(shared.CallOutPending);
    // The transfer ended with the run: no line after the one it was sending.
    EXPECT_EQ(partners.Count(ModemShareMessage, 100) - sentBefore, 1);
}

// Reports asked for while the program makes the calls itself: none is left to
// hand over, and the run goes on with the e-mail rather than waiting on.
TEST_F(CallOutEngineTest, ReportsAskedForWhileTheProgramCallsOutGoOnWithTheEmail)
{
    settings.DoVoiceCallOut = true;
    settings.ModemSharedVoice = true;
    partners.Windows = {VoLynTitle};
    Alarm();
    CallOutEngine& e = Engine();
    e.HandleAlarmCenter();
    e.HandleAlarmCenter();
    ASSERT_EQ(shared.CallOutState, 6100);
    CopyDataBlock b;
    b.Code = 5;
    e.HandleCopyDataMessage(ModemShareMessage, b);
    ASSERT_EQ(shared.CallOutState, 9999);
    shared.CallOutTimeout = 30;
    Alarm(36);  // stored since: the one report still waiting for a call
    b.Code = 4;
    e.HandleCopyDataMessage(ModemShareMessage, b);
    EXPECT_EQ(shared.CallOutState, 200);
    EXPECT_EQ(shared.CallOutTimeout, 0);
    Strings lines;
    for (const auto& m : partners.Messages)
        if (m.Code == 100)
            lines.push_back(m.Text);
    EXPECT_EQ(lines, (Strings{"HDR", "ALARM BOARD 3<>", "END"}));
}

// The transfer serves events between its lines; a second request for the
// reports among them sends them all and ends the run, which ends the first
// transfer: no line goes twice.
TEST_F(CallOutEngineTest, ReportsAskedForAgainDuringTheirTransferLeaveItsLinesWhole)
{
    settings.DoVoiceCallOut = true;
    settings.ModemSharedVoice = true;
    partners.Windows = {VoLynTitle};
    const Strings longer(20, std::string(40, 'L'));
    Alarm(35);
    Alarm(36, longer);
    CallOutEngine& e = Engine();
    e.HandleAlarmCenter();
    e.HandleAlarmCenter();
    ASSERT_EQ(shared.CallOutState, 6100);
    QObject context;
    CopyDataBlock take;
    take.Code = 4;
    bool asked = false;
    partners.Reply = [&](const PartnerStandIns::Sent& m) {
        if (m.Code == 100 && !asked) {
            asked = true;
            QMetaObject::invokeMethod(
                &context, [&] { e.HandleCopyDataMessage(ModemShareMessage, take); }, Qt::QueuedConnection);
        }
    };
    e.HandleCopyDataMessage(ModemShareMessage, take);
    Strings lines;
    for (const auto& m : partners.Messages)
        if (m.Code == 100)
            lines.push_back(m.Text);
    Strings second = {"HDR", "ALARM BOARD 3<>", "END"};
    second.insert(second.end(), longer.begin(), longer.end());
    second[4] += "<>";  // the alarm's own line is marked
    Strings expected = {"HDR"};
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(shared.CallOutState, 0);
    EXPECT_FALSE(shared.CallOutPending);
}

// The modem-sharing program that makes the voice calls itself, or takes the
// reports for them, has not sent the e-mail: the run goes on with it.
TEST_F(CallOutEngineTest, ModemSharingProgramTakingTheVoiceCallsLeavesTheEmail)
{
    settings.DoEmails = true;
    settings.DoVoiceCallOut = true;
    settings.ModemSharedVoice = true;
    partners.Windows = {VoLynTitle};
    uint32_t answer = 0;
    partners.Reply = [&](const PartnerStandIns::Sent& m) {
        if (m.Code == 1) {
            CopyDataBlock b;
            b.Code = answer;
            Engine().HandleCopyDataMessage(ModemShareMessage, b);
        }
    };
    const uint32_t answers[] = {3, 4};
    for (int i = 0; i < 2; ++i) {
        answer = answers[i];
        Alarm(static_cast<int16_t>(35 + i));
        Run();
        EXPECT_FALSE(shared.CallOutPending) << answer;
        EXPECT_EQ(email.Sent, i + 1) << answer;
        EXPECT_EQ(Pending(i), 0) << answer;
    }
    EXPECT_TRUE(sim.Dialled.empty());
}

// The transfer to the modem-sharing program serves events between its lines;
// the operator switching the call-out off meanwhile must not free it under
// the transfer.
TEST_F(CallOutEngineTest, SwitchingTheCallOutOffWhileTheModemSharingProgramTakesTheReports)
{
    settings.DoVoiceCallOut = true;
    settings.ModemSharedVoice = true;
    partners.Windows = {VoLynTitle};
    CallOutSubsystem callOut{CallOutDeviceParts{clock, sim, partners, host, email, menu}, dir, settings};
    callOut.CreateAlarmctr1();
    CallOutEngine* e = callOut.Engine();
    ASSERT_NE(e, nullptr);
    AlarmOn(*e);
    callOut.HandleAlarmCenter();
    callOut.HandleAlarmCenter();
    ASSERT_EQ(e->Shared().CallOutState, 6100);

    QObject context;
    partners.Reply = [&](const PartnerStandIns::Sent& m) {
        if (m.Code == 100 && m.Text == "HDR")
            QMetaObject::invokeMethod(
                &context,
                [&] {
                    settings.AlarmCtrActive = false;
                    callOut.FreeAlarmctr1();
                },
                Qt::QueuedConnection);
    };
    CopyDataBlock take;
    take.Code = 4;
    callOut.HandleCopyDataMessage(ModemShareMessage, take);
    EXPECT_EQ(callOut.Engine(), nullptr);
}

// The call-out switched off while a dial is out, and on again: the dial's
// result went to nobody, and the alarm is still called out.
TEST_F(CallOutEngineTest, CallOutSwitchedOffDuringADialAndOnAgainStillCallsOut)
{
    settings.DoVoiceCallOut = true;
    sim.Script = {SimulatedTelephony::Outcome::NoAnswer, SimulatedTelephony::Outcome::Answer};
    CallOutSubsystem callOut{CallOutDeviceParts{clock, sim, partners, host, email, menu}, dir, settings};
    callOut.CreateAlarmctr1();
    CallOutEngine* e = callOut.Engine();
    AlarmOn(*e);
    CallOutSteps::State& s = e->Shared();
    for (int i = 0; i < 20 && s.CallOutState < 1000; ++i)
        callOut.HandleAlarmCenter();
    ASSERT_EQ(s.CallOutState, 3110);

    settings.AlarmCtrActive = false;
    callOut.FreeAlarmctr1();
    settings.AlarmCtrActive = true;
    callOut.CreateAlarmctr1();
    for (int second = 0; second < 600 && s.CallOutPending; ++second) {
        for (int i = 0; i < 50 && s.CallOutPending && s.CallOutState < 1000; ++i) {
            callOut.HandleAlarmCenter();
            sim.Deliver();
        }
        clock.AdvanceMs(1000);
        callOut.Engine()->OnTimerTick();
        sim.Deliver();
    }
    EXPECT_FALSE(s.CallOutPending);
    EXPECT_EQ(sim.Dialled, (Strings{"111,,,,,", "111,,,,,"}));
    EXPECT_EQ(Pending(0) & 2, 0);
}

// The run started anew for a pending alarm works from that alarm's schedule:
// its e-mail goes to the persons on call, and an attended period stays
// attended (no voice calls to the empty numbers of "Attended").
TEST_F(CallOutEngineTest, RunStartedAnewAfterSwitchingOffAndOnKeepsTheAlarmsSchedule)
{
    test::WriteBytes(dir + "Kestova.sch", std::string(ScheduleFile) +
                                              "2026, 12, 14, 13:00 Dec,Mon 1) Attended 2) Attended 3) \r\n");
    settings.DoEmails = true;
    settings.HelpDeskAlways = true;
    settings.DoVoiceCallOut = true;
    for (const bool attended : {false, true}) {
        SCOPED_TRACE(attended);
        clock.Set(QDateTime(QDate(2026, 12, 14), QTime(attended ? 13 : 12, 0)));
        const int toAll = LogCount("Sending email to all destinations");
        email.EmailList1.clear();
        email.CloseAtOnce = false;
        sim.Dialled.clear();
        CallOutSubsystem callOut{CallOutDeviceParts{clock, sim, partners, host, email, menu}, dir, settings};
        callOut.CreateAlarmctr1();
        AlarmOn(*callOut.Engine());
        CallOutSteps::State& s = callOut.Engine()->Shared();
        for (int i = 0; i < 20 && s.CallOutState < 1000; ++i)
            callOut.HandleAlarmCenter();
        ASSERT_EQ(s.CallOutState, 6210);

        settings.AlarmCtrActive = false;
        callOut.FreeAlarmctr1();
        settings.AlarmCtrActive = true;
        callOut.CreateAlarmctr1();
        callOut.ReadCallOutSchedule();
        email.CloseAtOnce = true;
        for (int i = 0; i < 50 && s.CallOutPending && s.CallOutState < 1000; ++i)
            callOut.HandleAlarmCenter();
        const std::string list = attended ? "" : "a@x";
        EXPECT_EQ(email.EmailList1, (Strings{list, list}));
        EXPECT_EQ(LogCount("Sending email to all destinations") - toAll, attended ? 0 : 2);
        EXPECT_EQ(sim.Dialled, attended ? Strings{} : Strings{"111,,,,,"});
        callOut.ResetCallFromButton();
    }
}

// Switched off, the call-out leaves no call behind on the modem: nothing
// would hang it up.
TEST_F(CallOutEngineTest, CallOutSwitchedOffDuringADialHangsItUp)
{
    settings.DoVoiceCallOut = true;
    CallOutSubsystem callOut{CallOutDeviceParts{clock, sim, partners, host, email, menu}, dir, settings};
    callOut.CreateAlarmctr1();
    CallOutEngine* e = callOut.Engine();
    AlarmOn(*e);
    const CallOutSteps::State& s = e->Shared();
    for (int i = 0; i < 20 && s.CallOutState < 1000; ++i)
        callOut.HandleAlarmCenter();
    ASSERT_EQ(s.CallOutState, 3110);
    ASSERT_EQ(sim.CallState(), LineCallState::Dialing);

    settings.AlarmCtrActive = false;
    callOut.FreeAlarmctr1();
    EXPECT_EQ(sim.CallState(), LineCallState::Idle);
}

// A menu that answers and then waits for keys, as the spoken menu does.
class WaitingMenu final : public VoiceMenu {
public:
    void Step(CallOutEngine& engine, int32_t state) override
    {
        if (state == 400) {
            engine.VoiceCallTimer = 180;
            engine.CallOutWaiting = true;
            engine.SetState(5020);
        }
    }
    void Key(CallOutEngine& engine, char) override
    {
        if (engine.VoiceCallTimer > 0)
            engine.VoiceCallTimer = 180;
    }
    void WaveNotify(CallOutEngine&, int) override {}
};

TEST_F(CallOutEngineTest, AnsweredCallThatGoesQuietOrIsHungUpCountsAsFailed)
{
    settings.DoVoiceCallOut = true;
    settings.NbrAttemptPerNbr = 2;
    settings.TimeBetweenCalls = 5;
    WaitingMenu waiting;
    engine = std::make_unique<CallOutEngine>(
        CallOutEngineParts{dir, settings, clock, shared, sim, partners, host, email, waiting});
    sim.Script = {SimulatedTelephony::Outcome::Answer, SimulatedTelephony::Outcome::Answer};
    Alarm();
    CallOutEngine& e = Engine();
    const auto stepUntilWait = [&] {
        for (int i = 0; i < 20 && shared.CallOutState < 1000; ++i) {
            e.HandleAlarmCenter();
            sim.Deliver();
        }
    };
    const auto seconds = [&](int n) {
        for (int i = 0; i < n; ++i) {
            clock.AdvanceMs(1000);
            e.OnTimerTick();
            sim.Deliver();
        }
    };
    stepUntilWait();
    ASSERT_EQ(shared.CallOutState, 5020);
    // A key 100 s in restarts the watchdog; 180 s after it the call is given up.
    seconds(100);
    e.TapiDTMF('*');
    seconds(179);
    EXPECT_EQ(shared.CallOutState, 5020);
    seconds(1);
    EXPECT_EQ(shared.CallOutState, 7300);
    EXPECT_EQ(e.CallOutAttempt, 1);

    // The second attempt is answered, then the far end hangs up.
    seconds(5);
    stepUntilWait();
    ASSERT_EQ(shared.CallOutState, 5020);
    sim.HangUpFarEnd();
    sim.Deliver();
    EXPECT_EQ(shared.CallOutState, 7312);
    EXPECT_EQ(e.CallOutPhase, 1);
    EXPECT_EQ(LogCount("Call to first number successful(111"), 2);

    // The ended call's watchdog ended with it: the standby number, not
    // answered yet, is left to ring until the line itself gives up.
    seconds(5);
    stepUntilWait();
    ASSERT_EQ(shared.CallOutState, 3120);
    seconds(300);
    EXPECT_EQ(shared.CallOutState, 3120);
    EXPECT_EQ(e.CallOutPhase, 1);
    EXPECT_EQ(sim.Dialled, (Strings{"111,,,,,", "111,,,,,", "112,,,,,"}));
}

TEST_F(CallOutEngineTest, DialUpProgramEndingTheRunDuringAnAnsweredCallHangsItUp)
{
    settings.DoVoiceCallOut = true;
    WaitingMenu waiting;
    menuUsed = &waiting;
    sim.Script = {SimulatedTelephony::Outcome::Answer};
    Alarm();
    Run(5, [&] { return shared.CallOutState == 5020; });
    ASSERT_EQ(shared.CallOutState, 5020);
    ASSERT_EQ(sim.State, LineCallState::Connected);
    CopyDataBlock b;
    b.Code = 3;
    Engine().HandleCopyDataMessage(DialUpMessage, b);
    EXPECT_EQ(shared.CallOutState, 0);
    EXPECT_FALSE(shared.CallOutPending);
    EXPECT_EQ(sim.State, LineCallState::Idle);
}

TEST_F(CallOutEngineTest, ReleaseRequestIsRepeatedWithOnlyPagingOn)
{
    settings.DoPaging = true;
    settings.ModemSharedPager = true;
    partners.Windows = {VoLynTitle};  // present, but never answers
    Alarm();
    Run(250);
    EXPECT_EQ(shared.CallOutState, 6100);
    EXPECT_EQ(partners.Count(ModemShareMessage, 1), 3);  // at 0, 120 and 240 s
}

TEST_F(CallOutEngineTest, ModemSharingProgramThatIsGoneNoLongerHoldsTheRun)
{
    settings.DoVoiceCallOut = true;
    settings.ModemSharedVoice = true;
    sim.Script = {SimulatedTelephony::Outcome::Answer};
    partners.Windows = {VoLynTitle};  // takes the release request, then ends
    Alarm();
    Run(5, [&] { return shared.CallOutState == 6100; });
    ASSERT_EQ(shared.CallOutState, 6100);
    partners.Windows.clear();
    Run(300);
    EXPECT_FALSE(shared.CallOutPending);
    EXPECT_EQ(sim.Dialled, (Strings{"111,,,,,"}));
    EXPECT_EQ(Pending(0), 4);
}

TEST_F(CallOutEngineTest, ModemSharingProgramGoneBeforeItFinishedEndsTheRun)
{
    SharedModemAnswers(5);  // it calls out itself
    Alarm();
    Run(5, [&] { return shared.CallOutState == 9999; });
    ASSERT_EQ(shared.CallOutState, 9999);
    Run(5);
    EXPECT_EQ(shared.CallOutState, 9999);  // still working
    partners.Windows.clear();
    Run(5);
    EXPECT_FALSE(shared.CallOutPending);
    EXPECT_EQ(shared.CallOutState, 0);
    EXPECT_FALSE(host.Visible);
    EXPECT_EQ(Pending(0), 5);
}

// An alarm stored while the modem-sharing program makes the calls itself has
// not reached it: its end leaves that alarm waiting, with a run of its own.
TEST_F(CallOutEngineTest, AlarmStoredWhileTheModemSharingProgramCallsOutGetsARunOfItsOwn)
{
    SharedModemAnswers(5);  // it calls out itself
    CopyDataBlock done;
    done.Code = 10;
    Alarm(35);
    Run(5, [&] { return shared.CallOutState == 9999; });
    ASSERT_EQ(shared.CallOutState, 9999);
    Alarm(36);
    Engine().HandleCopyDataMessage(ModemShareMessage, done);
    EXPECT_EQ(Pending(0) & 2, 0);
    EXPECT_EQ(Pending(1) & 2, 2);
    ASSERT_TRUE(shared.CallOutPending);

    // Its run hands it to the program in turn, and then ends.
    Run(5, [&] { return shared.CallOutState == 9999; });
    ASSERT_EQ(shared.CallOutState, 9999);
    EXPECT_EQ(partners.Count(ModemShareMessage, 1), 2);
    Engine().HandleCopyDataMessage(ModemShareMessage, done);
    EXPECT_FALSE(shared.CallOutPending);
    EXPECT_EQ(Pending(1) & 2, 0);
}

TEST_F(CallOutEngineTest, DialUpProgramThatIsGoneNoLongerHoldsTheRun)
{
    settings.DoEmails = true;
    settings.EmailViaDun = true;
    settings.DoVoiceCallOut = true;
    sim.Script = {SimulatedTelephony::Outcome::Answer};
    partners.Windows = {RasDialTitle};  // takes the connect request, then ends
    Alarm();
    Run(5, [&] { return shared.CallOutState == 6201; });
    ASSERT_EQ(shared.CallOutState, 6201);
    partners.Windows.clear();
    Run(300);
    EXPECT_FALSE(shared.CallOutPending);
    EXPECT_EQ(LogCount("Email Skipped"), 1);
    EXPECT_EQ(email.Sent, 0);
    EXPECT_EQ(sim.Dialled, (Strings{"111,,,,,"}));
}

TEST_F(CallOutEngineTest, AlarmStoredDuringTheEmailStartsANewRun)
{
    settings.DoEmails = true;
    email.CloseAtOnce = false;
    Alarm();
    CallOutEngine& e = Engine();
    for (int i = 0; i < 5 && shared.CallOutState < 1000; ++i)
        e.HandleAlarmCenter();
    ASSERT_EQ(shared.CallOutState, 6210);
    Alarm(36);  // after the e-mail was built
    e.SmtpSessionClosed();
    email.CloseAtOnce = true;
    Run();
    EXPECT_EQ(email.Sent, 2);  // the late alarm got its own e-mail
    EXPECT_EQ(Pending(0), 0);
    EXPECT_EQ(Pending(1), 0);
    EXPECT_FALSE(shared.CallOutPending);
}

// An alarm stored during the last voice call is not dropped when that call
// ends the run, and the log says it came during the voice call-out.
class LateAlarmDuringTheVoiceCallsTest : public CallOutEngineRig {
protected:
    void StoreDuringTheLastCall(bool both)
    {
        settings.DoEmails = true;
        settings.DoVoiceCallOut = true;
        settings.VoiceCallBoth = both;
        sim.Script = {SimulatedTelephony::Outcome::Answer, SimulatedTelephony::Outcome::Answer};
        Alarm();
        const Strings dialled = both ? Strings{"111,,,,,", "221,,,,,"} : Strings{"111,,,,,"};
        Run(600, [&] { return sim.Dialled.size() == dialled.size(); });
        ASSERT_EQ(sim.Dialled, dialled);
        Alarm(36);
        Run();
        EXPECT_FALSE(shared.CallOutPending);
        EXPECT_EQ(email.Sent, 2);
        EXPECT_EQ(Pending(1) & 1, 0);
        EXPECT_EQ(LogCount("During the voice call-out new reports arrived which "), 1);
        EXPECT_EQ(LogCount("  need to be send with a new email! "), 1);
    }
};

TEST_F(LateAlarmDuringTheVoiceCallsTest, OnePersonCalled)
{
    StoreDuringTheLastCall(false);
}

TEST_F(LateAlarmDuringTheVoiceCallsTest, BothPersonsCalled)
{
    StoreDuringTheLastCall(true);
}

TEST_F(CallOutEngineTest, RunForALateAlarmFollowsTheScheduleInForceWhenItCame)
{
    settings.DoEmails = true;
    email.CloseAtOnce = false;
    test::WriteBytes(dir + "Kestova.sch", std::string(ScheduleFile) +
                                              "2026, 12, 14, 12:30 Dec,Mon 1) Carl 2) Dora 3) 331 4) 7) c@x 8) d@x\r\n");
    Alarm();
    Run(10, [&] { return shared.CallOutState == 6210; });
    ASSERT_EQ(shared.CallOutState, 6210);
    // The next period has begun when the second alarm comes.
    clock.Set(QDateTime(QDate(2026, 12, 14), QTime(12, 31)));
    Alarm(36);
    email.CloseAtOnce = true;
    Engine().SmtpSessionClosed();
    Run();
    EXPECT_EQ(email.EmailList1, (Strings{"a@x", "c@x"}));
}

// An alarm that cannot be stored (a full disk) still starts its run with the
// schedule in force: the reports still owed their e-mail go to those now on call.
TEST_F(CallOutEngineTest, AlarmThatCannotBeStoredStillTakesTheScheduleInForce)
{
    settings.DoVoiceCallOut = true;
    settings.ModemSharedVoice = true;
    partners.Windows = {VoLynTitle};
    test::WriteBytes(dir + "Kestova.sch", std::string(ScheduleFile) +
                                              "2026, 12, 14, 12:30 Dec,Mon 1) Carl 2) Dora 3) 331 4) 7) c@x 8) d@x\r\n");
    Alarm();
    CallOutEngine& e = Engine();
    e.HandleAlarmCenter();
    e.HandleAlarmCenter();
    ASSERT_EQ(shared.CallOutState, 6100);
    // The modem-sharing program takes the reports and ends the run, while
    // e-mail is off; then it is switched on.
    CopyDataBlock b;
    b.Code = 4;
    e.HandleCopyDataMessage(ModemShareMessage, b);
    ASSERT_FALSE(shared.CallOutPending);
    ASSERT_EQ(Pending(0), 5);
    settings.DoEmails = true;

    clock.Set(QDateTime(QDate(2026, 12, 14), QTime(12, 31)));
    {
        test::FileSizeLimit full(0);
        Alarm(36);
    }
    ASSERT_EQ(e.Files().RecordCount("20261214"), 1);
    partners.Windows.clear();
    Run();
    EXPECT_FALSE(shared.CallOutPending);
    EXPECT_EQ(email.EmailList1, (Strings{"c@x"}));
    EXPECT_EQ(Pending(0), 0);
}

TEST_F(CallOutEngineTest, AlarmStoredDuringFailingCallsIsNotDroppedWhenTheRunGivesUp)
{
    settings.DoEmails = true;
    settings.DoVoiceCallOut = true;
    settings.NbrAttemptPerNbr = 1;
    settings.TimeBetweenCalls = 5;
    // All four numbers fail; then the standby second number is missing.
    for (const char* schedule :
         {ScheduleFile, "2026, 12, 01, 08:00 Dec,Tue 1) Anna 2) Bert 3) 111 4) 112 5) 221 6) 7) a@x 8) b@x\r\n"}) {
        SCOPED_TRACE(schedule);
        test::WriteBytes(dir + "Kestova.sch", schedule);
        const int sentBefore = email.Sent;
        sim.Script.assign(4, SimulatedTelephony::Outcome::Fail);
        Alarm();
        CallOutEngine& e = Engine();
        for (int i = 0; i < 20 && shared.CallOutState < 1000; ++i) {
            e.HandleAlarmCenter();
            sim.Deliver();
        }
        ASSERT_EQ(shared.CallOutState, 7312);
        Alarm(36);  // while the voice calls are being made
        sim.Script.assign(8, SimulatedTelephony::Outcome::Fail);
        Run();
        EXPECT_FALSE(shared.CallOutPending);
        // The late alarm got its e-mail in a run of its own.
        EXPECT_EQ(email.Sent, sentBefore + 2);
        const int32_t count = *e.Files().RecordCount("20261214");
        EXPECT_EQ(Pending(count - 1) & 1, 0);
    }
}

TEST_F(CallOutEngineTest, AlarmStoredAfterTheOtherPcWasServedGetsARunOfItsOwn)
{
    settings.DoPaging = true;
    settings.PagerCallNumber = "0800";
    settings.PagerId = "4711";
    settings.PagerDelay = 6;
    settings.SendToOtherPC = true;
    settings.SendToOtherPcNumber = "999";
    settings.NbrAttemptsToConnectToOtherPC = 1;
    using O = SimulatedTelephony::Outcome;
    sim.Script = {O::Answer, O::NoAnswer, O::Answer, O::NoAnswer};
    OtherPcTakesAll = true;
    Alarm();
    // The report went to the other PC; the pager is being called.
    Run(600, [&] { return shared.CallOutState == 2250; });
    ASSERT_EQ(shared.CallOutState, 2250);
    // Too late for this run's other PC and pager.
    Alarm(36, {"HDR", "LATE ALARM", "END"});
    Run(600);
    EXPECT_FALSE(shared.CallOutPending);
    EXPECT_EQ(sim.Sent, "HDR\r\nALARM BOARD 3<>\r\nEND\r\nHDR\r\nLATE ALARM<>\r\nEND\r\n");
    EXPECT_EQ(sim.Dialled, (Strings{"T0800,,,,4711", "T0800,,,,4711"}));
    EXPECT_EQ(Pending(0), 0);
    EXPECT_EQ(Pending(1), 0);
}

TEST_F(CallOutEngineTest, OtherPcIsSentNothingWhenNoReportWaitsForIt)
{
    settings.DoEmails = true;
    settings.SendToOtherPC = true;
    settings.SendToOtherPcNumber = "999";
    settings.NbrAttemptsToConnectToOtherPC = 1;
    sim.Script = {SimulatedTelephony::Outcome::Answer, SimulatedTelephony::Outcome::Answer};
    OtherPcTakesAll = true;
    email.CloseAtOnce = false;
    Alarm();
    Run(10, [&] { return shared.CallOutState == 6210; });
    ASSERT_EQ(shared.CallOutState, 6210);
    // Too late for this e-mail, in time for the other PC: the next run's
    // e-mail carries it, and its other PC call has nothing to send.
    Alarm(36, {"HDR", "LATE ALARM", "END"});
    email.CloseAtOnce = true;
    Engine().SmtpSessionClosed();
    Run(600);
    EXPECT_FALSE(shared.CallOutPending);
    EXPECT_EQ(email.Sent, 2);
    EXPECT_EQ(sim.DataDialled.size(), 2u);
    EXPECT_EQ(sim.Sent, "HDR\r\nALARM BOARD 3<>\r\nEND\r\nHDR\r\nLATE ALARM<>\r\nEND\r\n");
}

TEST_F(CallOutEngineTest, DialUpProgramIsStartedFromTheDataFolder)
{
    settings.DoEmails = true;
    settings.EmailViaDun = true;
    Alarm();
    CallOutEngine& e = Engine();
    e.HandleAlarmCenter();  // 0
    e.HandleAlarmCenter();  // 100: no sharing
    e.HandleAlarmCenter();  // 200: no window, no program
    EXPECT_EQ(shared.CallOutState, 231);
    const Strings log = Log();
    EXPECT_EQ(log[log.size() - 2], "Loading of program " + dir + "Rasdial.exe failed");
    EXPECT_EQ(log.back(), "Email Skipped");

    test::WriteBytes(dir + "RASDIAL", "#!/bin/sh\nexit 0\n");
    ::chmod((dir + "RASDIAL").c_str(), 0755);
    shared.CallOutState = 200;
    e.HandleAlarmCenter();
    EXPECT_EQ(shared.CallOutState, 201);
}

// The dial-up program just started takes a moment before its window is
// there: the connect request waits for it instead of going to nobody.
TEST_F(CallOutEngineTest, DialUpProgramJustStartedGetsTheConnectRequest)
{
    EmailViaDialUpProgram();
    CallOutEngine& e = Engine();
    const int64_t upAt = clock.ElapsedMs() + 2000;
    partners.BeforeLook = [&] {
        if (clock.ElapsedMs() >= upAt)
            partners.Windows.insert(RasDialTitle);
    };
    partners.Reply = [&](const PartnerStandIns::Sent& m) {
        CopyDataBlock answer;
        answer.Code = m.Code;  // 1 connected, 2 disconnected
        if (m.Kind == DialUpMessage)
            e.HandleCopyDataMessage(DialUpMessage, answer);
    };
    Alarm();
    Run(60, [&] { return email.Sent > 0; });
    EXPECT_EQ(email.Sent, 1);
    EXPECT_EQ(partners.Count(DialUpMessage, 1), 1);
    EXPECT_EQ(LogCount("Ras Dial Connected"), 1);
    Run();
    EXPECT_FALSE(shared.CallOutPending);
    EXPECT_EQ(LogCount("Ras Dial disconnected correctly"), 1);
}

// The run ended while the engine waits for the dial-up program to come up
// (the operator's reset, the program's own stop) stays ended, and the next
// alarm starts a whole run.
TEST_F(CallOutEngineTest, RunEndedWhileTheDialUpProgramStartsStaysEnded)
{
    EmailViaDialUpProgram();
    CallOutEngine& e = Engine();
    const std::vector<std::function<void()>> enders = RunEnders(e);
    // Before the e-mail's connection and before its hang-up.
    for (const int32_t waiting : {200, 220}) {
        for (std::size_t k = 0; k < enders.size(); ++k) {
            SCOPED_TRACE(testing::Message() << waiting << " " << k);
            partners.Windows.clear();
            partners.Messages.clear();
            Alarm();
            shared.CallOutState = waiting;
            const int64_t endAt = clock.ElapsedMs() + 1000;
            bool ended = false;
            partners.BeforeLook = [&] {
                if (!ended && clock.ElapsedMs() >= endAt) {
                    ended = true;
                    enders[k]();
                    partners.Windows.insert(RasDialTitle);
                }
            };
            e.HandleAlarmCenter();  // starts the program and waits for it
            partners.BeforeLook = nullptr;
            ASSERT_TRUE(ended);
            EXPECT_EQ(shared.CallOutState, 0);
            EXPECT_FALSE(shared.CallOutPending);
            // The next alarm's run starts from its beginning.
            Alarm();
            e.HandleAlarmCenter();
            EXPECT_EQ(shared.CallOutState, 100);
            e.ResetCallFromButton();
        }
    }
}

// The dial-up program gone by the time its connection is to be hung up: the
// e-mail has gone out, and the persons on call are still called.
TEST_F(CallOutEngineTest, DialUpProgramGoneAfterTheEmailLeavesTheVoiceCalls)
{
    settings.DoEmails = true;
    settings.EmailViaDun = true;
    settings.DoVoiceCallOut = true;
    sim.Script = {SimulatedTelephony::Outcome::Answer};
    partners.Windows = {RasDialTitle};
    CallOutEngine& e = Engine();
    partners.Reply = [&](const PartnerStandIns::Sent& m) {
        if (m.Kind == DialUpMessage && m.Code == 1) {
            CopyDataBlock connected;
            connected.Code = 1;
            e.HandleCopyDataMessage(DialUpMessage, connected);
            partners.Windows.clear();
        }
    };
    Alarm();
    Run(600);
    EXPECT_FALSE(shared.CallOutPending);
    EXPECT_EQ(email.Sent, 1);
    EXPECT_EQ(LogCount("Loading of program " + dir + "Rasdial.exe failed"), 1);
    EXPECT_EQ(sim.Dialled, (Strings{"111,,,,,"}));
    EXPECT_EQ(Pending(0), 4);
}

TEST_F(CallOutEngineTest, ScheduleIsReadAgainAtItsSwitchTime)
{
    test::WriteBytes(dir + "Kestova.sch", std::string(ScheduleFile) +
                                              "2026, 12, 14, 17:00 Dec,Mon 1) Attended 2) Attended 3) \r\n");
    CallOutEngine& e = Engine();
    e.ReadCallOutSchedule();
    EXPECT_EQ(shared.ScheduleSwitchTime, "202612141700");
    EXPECT_FALSE(e.ScheduleSwitchDue());
    clock.Set(QDateTime(QDate(2026, 12, 14), QTime(17, 0)));
    EXPECT_TRUE(e.ScheduleSwitchDue());
    e.ReadCallOutSchedule();
    EXPECT_TRUE(e.NewCallOutRecord.Attended());
    EXPECT_EQ(shared.ScheduleSwitchTime, "");
}

// A schedule or trigger list that fails to read is no empty one: the
// period and the triggers in force stay, the error is logged, and the
// switch is read again at the next tick.
TEST_F(CallOutEngineTest, AScheduleThatFailsToReadKeepsThePeriodAndTriggersInForce)
{
    test::WriteBytes(dir + "Kestova.sch", std::string(ScheduleFile) +
                                              "2026, 12, 14, 17:00 Dec,Mon 1) Attended 2) Attended 3) \r\n");
    test::WriteBytes(dir + "Kestova.Str", "TALARM\r\n");
    CallOutEngine& e = Engine();
    e.ReadCallOutSchedule();
    e.ReadTriggerStrings();
    const std::vector<std::string> triggers = shared.TriggerStrings;
    ASSERT_EQ(e.NewCallOutRecord.Person1.Get(), "Anna");
    ASSERT_FALSE(triggers.empty());
    ErrorText().Take();
    clock.Set(QDateTime(QDate(2026, 12, 14), QTime(17, 0)));
    {
        test::FailingReads failing("Kestova.sch", 10);
        e.ReadCallOutSchedule();
        EXPECT_GT(failing.Failed(), 0);
    }
    EXPECT_EQ(ErrorText().Take(), "ReadCallOutSchedule+ " + dir + "Kestova.sch");
    {
        test::FailingReads failing("Kestova.Str", 3);
        e.ReadTriggerStrings();
        EXPECT_GT(failing.Failed(), 0);
    }
    EXPECT_EQ(ErrorText().Take(), "ReadTriggerStrings+ " + dir + "Kestova.Str");
    EXPECT_EQ(e.NewCallOutRecord.Person1.Get(), "Anna");
    EXPECT_EQ(shared.TriggerStrings, triggers);
    ASSERT_TRUE(e.ScheduleSwitchDue());
    e.ReadCallOutSchedule();
    EXPECT_TRUE(e.NewCallOutRecord.Attended());
}

// A call-out index that fails to read for a moment holds its alarms all the
// same: the run waits for it and calls out, instead of ending unheard.
TEST_F(CallOutEngineTest, AnIndexThatFailsToReadForAMomentDelaysTheCallOut)
{
    settings.DoVoiceCallOut = true;
    settings.NbrAttemptPerNbr = 1;
    // From the run's start, and from the look for alarms to call by voice.
    for (const int32_t from : {0, 270}) {
        SCOPED_TRACE(from);
        sim.Dialled.clear();
        sim.Script = {SimulatedTelephony::Outcome::Answer};
        Alarm();
        Run(3600, [&] { return shared.CallOutState == from; });
        {
            test::FailingReads failing("20261214.IDX");
            Run(3);
            EXPECT_GT(failing.Failed(), 0);
        }
        EXPECT_TRUE(sim.Dialled.empty());
        Run();
        EXPECT_EQ(sim.Dialled, (Strings{"111,,,,,"}));
        EXPECT_EQ(Pending(from == 0 ? 0 : 1), 4);
    }
}

// One that never reads again (a bad sector) does not hold the run for ever,
// and with it the shared modem and the window: the run ends as it did.
TEST_F(CallOutEngineTest, AnIndexThatNeverReadsEndsTheRun)
{
    settings.DoVoiceCallOut = true;
    settings.NbrAttemptPerNbr = 1;
    for (const int32_t from : {0, 270}) {
        SCOPED_TRACE(from);
        sim.Script = {SimulatedTelephony::Outcome::Answer};
        Alarm();
        Run(3600, [&] { return shared.CallOutState == from; });
        ASSERT_TRUE(shared.CallOutPending);
        test::FailingReads failing("20261214.IDX");
        Run(600);
        EXPECT_FALSE(shared.CallOutPending);
    }
}

// A run ended from outside while it waited for an index that failed to read
// leaves no wait behind: a later run whose index fails for a moment waits
// its own minute, and its alarm is e-mailed.
TEST_F(CallOutEngineTest, ARunEndedDuringTheWaitForAnUnreadIndexLeavesTheNextRunItsWait)
{
    settings.DoEmails = true;
    for (auto& endRun : RunEnders(Engine())) {
        Alarm();
        {
            test::FailingReads failing("20261214.IDX");
            Run(3);
            ASSERT_TRUE(shared.CallOutPending);
        }
        endRun();
        ASSERT_FALSE(shared.CallOutPending);
        clock.AdvanceMs(10 * 60 * 1000);

        const int sentBefore = email.Sent;
        Alarm(36);
        {
            test::FailingReads failing("20261214.IDX");
            Run(3);
        }
        Run();
        EXPECT_EQ(email.Sent, sentBefore + 1);
    }
}

// The minute's wait for an index that fails to read is time that passed, not
// what the wall clock says: a clock put forward meanwhile (a time server's
// step) must not end the run before its alarms are called.
TEST_F(CallOutEngineTest, AClockPutForwardDoesNotCutShortTheWaitForAnIndexThatFailsToRead)
{
    settings.DoVoiceCallOut = true;
    settings.NbrAttemptPerNbr = 1;
    for (const int32_t from : {0, 270}) {
        SCOPED_TRACE(from);
        sim.Dialled.clear();
        sim.Script = {SimulatedTelephony::Outcome::Answer};
        Alarm();
        Run(3600, [&] { return shared.CallOutState == from; });
        {
            test::FailingReads failing("20261214.IDX");
            Run(2);
            clock.Set(clock.Now().addSecs(10 * 60));
            Run(2);
            ASSERT_TRUE(shared.CallOutPending);
        }
        Run();
        EXPECT_EQ(sim.Dialled, (Strings{"111,,,,,"}));
    }
}

// A clock put back before the start of the period in force (a clock that ran
// ahead, corrected) makes the schedule be read again, so the period of the
// corrected time is called out, not the later one until its switch comes.
TEST_F(CallOutEngineTest, ScheduleIsReadAgainWhenTheClockIsSetBack)
{
    test::WriteBytes(dir + "Kestova.sch", std::string(ScheduleFile) +
                                              "2026, 12, 14, 17:00 Dec,Mon 1) Attended 2) Attended 3) \r\n"
                                              "2026, 12, 15, 08:00 Dec,Tue 1) Carl 2) Dora 3) 331\r\n");
    for (const bool lastLine : {false, true}) {
        SCOPED_TRACE(lastLine);
        CallOutEngine& e = Engine();
        clock.Set(QDateTime(QDate(2026, 12, lastLine ? 15 : 14), QTime(18, 0)));
        e.ReadCallOutSchedule();
        EXPECT_EQ(shared.ScheduleSwitchTime, lastLine ? "" : "202612150800");
        EXPECT_FALSE(e.ScheduleSwitchDue());
        clock.Set(QDateTime(QDate(2026, 12, 14), QTime(12, 0)));
        ASSERT_TRUE(e.ScheduleSwitchDue());
        e.ReadCallOutSchedule();
        EXPECT_EQ(e.NewCallOutRecord.Person1.Get(), "Anna");
        EXPECT_FALSE(e.ScheduleSwitchDue());
    }
}

TEST_F(CallOutEngineTest, TheWindowsListKeepsTheNewest250Lines)
{
    CallOutEngine& e = Engine();
    for (int i = 0; i < 260; ++i)
        e.AddListLine("L" + std::to_string(i));
    ASSERT_EQ(e.LogList.size(), 250u);
    EXPECT_EQ(e.LogList.front(), "L10");
    EXPECT_EQ(e.LogList.back(), "L259");
}

// The run follows the schedule of its first alarm: a later alarm stored
// under the next period does not change whom the run calls.
TEST_F(CallOutEngineTest, AnAlarmDuringARunKeepsTheRunsSchedule)
{
    test::WriteBytes(dir + "Kestova.sch", std::string(ScheduleFile) +
                                              "2026, 12, 14, 17:00 Dec,Mon 1) Carl 2) Dora 3) 331 4) 332\r\n");
    Alarm();
    CallOutEngine& e = Engine();
    ASSERT_EQ(e.ActiveCallOutRecord.Person1.Get(), "Anna");
    clock.Set(QDateTime(QDate(2026, 12, 14), QTime(17, 30)));
    Alarm();
    ASSERT_EQ(e.NewCallOutRecord.Person1.Get(), "Carl");
    EXPECT_EQ(e.ActiveCallOutRecord.Person1.Get(), "Anna");
    EXPECT_EQ(e.ActiveCallOutRecord.Number1.Get(), "111");
}

// In the hour the clocks go back the wall clock reads earlier than the start
// of the period in force, yet no time went back: the period stays.
TEST_F(CallOutEngineTest, ScheduleKeepsItsPeriodInTheRepeatedHour)
{
    test::LocalZone zone("Europe/Stockholm");
    test::WriteBytes(dir + "Kestova.sch", "2026, 10, 24, 08:00 Oct,Sat 1) Anna 2) Anna 3) 111\r\n"
                                          "2026, 10, 25, 02:30 Oct,Sun 1) Carl 2) Dora 3) 331\r\n");
    CallOutEngine& e = Engine();
    clock.Set(test::LocalAtUtc(2026, 10, 25, 0, 45));  // 02:45, the first time
    e.ReadCallOutSchedule();
    ASSERT_EQ(e.NewCallOutRecord.Person1.Get(), "Carl");
    for (const int minute : {5, 10, 29, 45}) {
        SCOPED_TRACE(minute);
        clock.Set(test::LocalAtUtc(2026, 10, 25, 1, minute));  // 02:mm, the second time
        EXPECT_FALSE(e.ScheduleSwitchDue());
    }
}

// A CR left inside a hand-edited value would end the modem's dial command
// early and make the rest of the value a command of its own.
TEST_F(CallOutEngineTest, LoneCrInAScheduleValueDoesNotReachTheDialString)
{
    test::WriteBytes(dir + "Kestova.sch",
                     "2026, 12, 01, 08:00 Dec,Tue 1) Anna 2) Anna 3) 111\rATZ 4)  5)  6)  7)  8)  9)  10) \r\n");
    settings.DoVoiceCallOut = true;
    settings.NbrAttemptPerNbr = 1;
    sim.Script = {SimulatedTelephony::Outcome::Fail};
    Alarm();
    Run(30, [&] { return !sim.Dialled.empty(); });
    ASSERT_EQ(sim.Dialled.size(), 1u);
    EXPECT_EQ(sim.Dialled[0], "111 ATZ,,,,,");
    EXPECT_EQ(Engine().NewCallOutRecord.Standby1.Get(), "");
}

// Alarms written into the next day's files before the clock was put back
// across midnight still belong to the run: dropped, nobody would be told.
TEST_F(CallOutEngineTest, AlarmWrittenBeforeTheClockWasSetBackAcrossMidnightIsCalledOut)
{
    clock.Set(QDateTime(QDate(2026, 12, 15), QTime(0, 5)));
    Alarm();
    clock.Set(QDateTime(QDate(2026, 12, 14), QTime(23, 55)));
    settings.DoEmails = true;
    Run();
    EXPECT_EQ(email.Sent, 1);
    EXPECT_FALSE(shared.CallOutPending);
    TCallOutRecord r;
    ASSERT_TRUE(Engine().Files().ReadRecord("20261215", 0, r));
    EXPECT_EQ(r.Pending, 0);
}

// The line's events reach the engine while a hang-up waits for the port.
class DeliveringWaiter final : public TickWaiter {
public:
    // during runs once on the first tick, inside the wait.
    explicit DeliveringWaiter(SimulatedTelephony& sim, std::function<void()> during = {})
        : sim_(sim), during_(std::move(during))
    {
    }
    void Wait(int ticks, const std::function<bool()>& until) override
    {
        for (int i = 0; i < ticks && !(until && until()); ++i) {
            // The port closes on the first tick; a later cancel succeeds at once.
            sim_.CancelSucceeds = true;
            if (auto during = std::exchange(during_, nullptr))
                during();
            sim_.Deliver();
        }
    }

private:
    SimulatedTelephony& sim_;
    std::function<void()> during_;
};

// A call answered and run to its hang-up; the hang-up then waits with ender
// delivered in its wait. atHangUp runs once the call has come that far.
class HangUpEndTest : public CallOutEngineRig {
protected:
    void EndDuringTheHangUp(CallOutEngine& e, const std::function<void()>& ender, const std::function<void()>& atHangUp)
    {
        sim.Script = {SimulatedTelephony::Outcome::Answer};
        sim.CancelSucceeds = true;
        Alarm();
        Run(60, [&] { return shared.CallOutState == 509; });
        ASSERT_EQ(shared.CallOutState, 509);
        atHangUp();
        if (HasFatalFailure())
            return;
        sim.CancelSucceeds = false;
        DeliveringWaiter delivering(sim, ender);
        SetTickWaiter(&delivering);
        e.HandleAlarmCenter();
        SetTickWaiter(&waiter);
    }
};

// A voice call answered and then quiet until its watchdog gives it up; the
// line's events reach the engine while that hang-up waits for the port.
class WatchdogHangUpTest : public CallOutEngineTest {
protected:
    ~WatchdogHangUpTest() override { engine.reset(); }  // before the menu it holds
    CallOutEngine& AnsweredQuietCall()
    {
        settings.DoVoiceCallOut = true;
        settings.NbrAttemptPerNbr = 2;
        settings.TimeBetweenCalls = 5;
        engine = std::make_unique<CallOutEngine>(
            CallOutEngineParts{dir, settings, clock, shared, sim, partners, host, email, waiting_});
        sim.Script = {SimulatedTelephony::Outcome::Answer};
        Alarm();
        CallOutEngine& e = Engine();
        for (int i = 0; i < 20 && shared.CallOutState < 1000; ++i) {
            e.HandleAlarmCenter();
            sim.Deliver();
        }
        EXPECT_EQ(shared.CallOutState, 5020);
        sim.CancelSucceeds = false;
        return e;
    }
    // The watchdog runs out; the call counts as one failed attempt.
    void WatchdogEndsTheCallOnce(CallOutEngine& e)
    {
        DeliveringWaiter delivering(sim);
        SetTickWaiter(&delivering);
        e.VoiceCallTimer = 1;
        clock.AdvanceMs(1000);
        e.OnTimerTick();
        SetTickWaiter(&waiter);
        EXPECT_EQ(shared.CallOutState, 7300);
        EXPECT_EQ(e.CallOutAttempt, 1);
        EXPECT_EQ(LogCount("Wait before new attempt to call first number"), 1);
    }

private:
    WaitingMenu waiting_;
};

// The port closing under the watchdog's own hang-up is that hang-up, not a
// second failure of the same call.
TEST_F(WatchdogHangUpTest, ThePortClosingCountsTheQuietCallOnce)
{
    WatchdogEndsTheCallOnce(AnsweredQuietCall());
}

// The line reporting idle under the watchdog's own hang-up is that hang-up too.
TEST_F(WatchdogHangUpTest, TheLineReportedIdleCountsTheQuietCallOnce)
{
    CallOutEngine& e = AnsweredQuietCall();
    e.LastCallState = static_cast<uint8_t>(LineCallState::Connected);
    sim.Queue([](TelephonyEvents& ev) {
        ev.TapiStatus(false, false, 2, static_cast<uint32_t>(LineCallState::Idle), 0, "idle");
    });
    WatchdogEndsTheCallOnce(e);
}

// The first person's call ended, a reset (or the dial-up program's stop)
// coming while its hang-up waits ends the run: the second person is not
// called, and the next alarm starts a whole run.
TEST_F(HangUpEndTest, RunEndedDuringTheFirstPersonsHangUpStaysEnded)
{
    settings.DoVoiceCallOut = true;
    settings.VoiceCallBoth = true;
    CallOutEngine& e = Engine();
    const std::vector<std::function<void()>> enders = RunEnders(e);
    for (std::size_t k = 0; k < enders.size(); ++k) {
        SCOPED_TRACE(k);
        sim.Dialled.clear();
        ASSERT_NO_FATAL_FAILURE(EndDuringTheHangUp(e, enders[k], [&] { ASSERT_EQ(sim.Dialled, (Strings{"111,,,,,"})); }));
        EXPECT_EQ(shared.CallOutState, 0);
        EXPECT_FALSE(shared.CallOutPending);
        Alarm();
        e.HandleAlarmCenter();
        EXPECT_EQ(shared.CallOutState, 100);
        EXPECT_EQ(sim.Dialled, (Strings{"111,,,,,"}));
        e.ResetCallFromButton();
    }
}

// A single call's hang-up: a reset (or the dial-up program's stop) coming
// while it waits has already handed the modem back; the run's end must not
// hand it back a second time nor start anything.
TEST_F(HangUpEndTest, RunEndedDuringTheLastHangUpReturnsTheModemOnce)
{
    settings.DoVoiceCallOut = true;
    settings.ModemSharedVoice = true;
    CallOutEngine& e = Engine();
    const std::vector<std::function<void()>> enders = RunEnders(e);
    for (std::size_t k = 0; k < enders.size(); ++k) {
        SCOPED_TRACE(k);
        // No partner until the call is up: the run takes the modem itself.
        partners.Windows.clear();
        partners.Messages.clear();
        sim.Dialled.clear();
        ASSERT_NO_FATAL_FAILURE(EndDuringTheHangUp(e, enders[k], [&] { partners.Windows = {VoLynTitle}; }));
        EXPECT_EQ(partners.Count(ModemShareMessage, 9), 1);
        EXPECT_EQ(shared.CallOutState, 0);
        EXPECT_FALSE(shared.CallOutPending);
    }
}

TEST_F(CallOutEngineTest, HangUpWaitIsBounded)
{
    sim.CancelSucceeds = false;
    Engine().CloseTapiWithWait();
    EXPECT_EQ(waiter.TicksWaited(), 90);
    EXPECT_EQ(Engine().CloseWaitTicks, 0);
}

} // namespace
} // namespace kestova
