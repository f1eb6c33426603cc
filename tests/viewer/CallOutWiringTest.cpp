// The viewer runs the real call-out: attached at start-up to its data folder
// and settings, stepped by the idle pass, stopped by the program's close.

#include "tests/viewer/ViewerTestRig.h"

#include "callout/CallOutSubsystem.h"
#include "callout/SimulatedTelephony.h"
#include "tests/StoreTestHelpers.h"

#include <gtest/gtest.h>

#include <utility>

namespace kestova {
namespace {

class RecordingHost final : public CallOutHost {
public:
    CallOutEngine* Engine = nullptr;
    void AttachEngine(CallOutEngine* engine) override { Engine = engine; }
    void SetCallOutWindowVisible(bool) override {}
    void LogListChanged() override {}
    void ShowTerminalText(const std::string&) override {}
    void Beep() override {}
};

void Store(ViewerCore& core, const std::vector<std::string>& lines)
{
    TThreadStringList list;
    for (const std::string& line : lines)
        list.Add(line);
    core.Sink().PutReportInFile(list, 0);
}

// A viewer rig running the call-out over a simulated line and no partners.
class CallOutWiring : public ::testing::Test {
protected:
    CallOutWiring() { rig.CallOutUsed = &callOut; }

    test::ViewerRig rig;
    SimulatedTelephony sim;
    NoCompanions partners;
    RecordingHost host;
    NoCallOutEmail email;
    NoVoiceMenu menu;
    CallOutSubsystem callOut{CallOutDeviceParts{rig.Clock, sim, partners, host, email, menu}};
};

TEST_F(CallOutWiring, StoredReportMatchingATriggerStartsARunThatEnds)
{
    QDir().mkpath(QString::fromStdString(rig.DataDir));
    test::WriteBytes(rig.DataDir + "Kestova.Str", "TBOARD 3|Board alarm\r\n");
    ViewerCore& core = rig.Start("[Preferences]\r\nAlarmCtrActive=TRUE\r\n"
                                 "[CallOut]\r\nDoVoiceCallOut=FALSE\r\nEmailViaDun=FALSE\r\n"
                                 "ModemSharedEmail=FALSE\r\nModemSharedVoice=FALSE\r\nModemSharedPager=FALSE\r\n");
    ASSERT_EQ(core.Outcome(), StartOutcome::Running);
    ASSERT_NE(callOut.Engine(), nullptr);
    EXPECT_EQ(host.Engine, callOut.Engine());

    const std::string header = test::HeaderLine("NORTH", "2026-12-14", "11:30:00");
    Store(core, {header, "    ALARM =0042.   0168", "  QUIET", "END"});
    EXPECT_FALSE(callOut.CallOutPending());
    Store(core, {test::HeaderLine("NORTH", "2026-12-14", "11:31:00"), "    ALARM =0042.   0168", "  BOARD 3 FAULT",
                 "END"});
    ASSERT_TRUE(callOut.CallOutPending());
    EXPECT_NE(test::ReadBytes(rig.DataDir + "CallOut/20261214.Alm").find("<>Board alarm\r\n"), std::string::npos);

    // While the program closes the idle pass's step does nothing.
    core.ProgramClosing = true;
    callOut.HandleAlarmCenter();
    EXPECT_EQ(callOut.CallOutState(), 0);
    core.ProgramClosing = false;

    for (int pass = 0; pass < 50 && callOut.CallOutPending(); ++pass)
        core.AppIdle();
    EXPECT_FALSE(callOut.CallOutPending());
    EXPECT_EQ(callOut.CallOutState(), 0);
    TCallOutRecord r;
    ASSERT_TRUE(callOut.Engine()->Files().ReadRecord("20261214", 0, r));
    EXPECT_EQ(r.Pending, 0);
    EXPECT_EQ(r.Rrn, 168);

    core.FormDestroy();
    EXPECT_EQ(callOut.Engine(), nullptr);
    EXPECT_EQ(host.Engine, nullptr);
}

TEST_F(CallOutWiring, CallOutCommandOpensTheSettingsAndTheEngineReadsWhatOkWrote)
{
    int opened = 0;
    // Stands in for the window: edits the opened dialog, then OK or Cancel.
    std::function<bool(CallOutSetup&)> operatorDoes;
    callOut.SetSetupWindow(
        [&](CallOutSetup& setup) {
            ++opened;
            return operatorDoes(setup);
        },
        {});
    ViewerCore& core = rig.Start("[Preferences]\r\nAlarmCtrActive=TRUE\r\n");
    ASSERT_EQ(core.Outcome(), StartOutcome::Running);
    EXPECT_TRUE(callOut.TriggerStrings().empty());

    operatorDoes = [](CallOutSetup& setup) {
        setup.Triggers.NewBtnClick();
        setup.Triggers.Fields.Sub[0] = "BOARD 3";
        EXPECT_TRUE(setup.Triggers.TriggerOkClick());
        setup.Controls.EmailServer = "mail.example";
        setup.OkBtnClick();
        return true;
    };
    core.CallOut11Click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(callOut.TriggerStrings(), (std::vector<std::string>{"BOARD 3", "F", "F", "F", "F"}));
    EXPECT_EQ(core.Settings().EmailServer, "mail.example");

    // Anything but OK stores nothing typed.
    operatorDoes = [](CallOutSetup& setup) {
        setup.Controls.EmailServer = "typed";
        setup.CancelBtnClick();
        return false;
    };
    core.CallOut11Click();
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(core.Settings().EmailServer, "mail.example");

    core.Settings().AlarmCtrActive = false;
    core.CallOut11Click();
    EXPECT_EQ(opened, 2);
    core.FormDestroy();
}

// Cancel puts back what the dialog changed; a file that no longer reads
// (saved as UTF-16 meanwhile) must not put the running viewer on the
// defaults, the call-out switched off among them.
TEST_F(CallOutWiring, CancelKeepsTheSettingsWhenTheFileNoLongerReads)
{
    callOut.SetSetupWindow(
        [](CallOutSetup& setup) {
            setup.CancelBtnClick();
            return false;
        },
        {});
    // The dialog clears a device without a modem and the options that need
    // one as it opens; Cancel must undo that too.
    const std::string ini = "[Preferences]\r\nAlarmCtrActive=TRUE\r\n[Port]\r\nDevice=TCP/IP\r\n"
                            "[CallOut]\r\nEmailServer=mail.example\r\nSendToOtherPC=TRUE\r\n";
    ViewerCore& core = rig.Start(ini);
    ASSERT_EQ(core.Outcome(), StartOutcome::Running);
    ASSERT_EQ(core.Settings().EmailServer, "mail.example");
    ASSERT_TRUE(core.Settings().SendToOtherPC);
    test::WriteBytes(rig.DataDir + "Kestovac.INI", test::Utf16(ini));
    ErrorText().Take();

    core.CallOut11Click();
    EXPECT_TRUE(core.Settings().AlarmCtrActive);
    EXPECT_EQ(core.Settings().EmailServer, "mail.example");
    EXPECT_EQ(core.Settings().Device, "TCP/IP");
    EXPECT_TRUE(core.Settings().SendToOtherPC);
    EXPECT_EQ(ErrorText().Take(), "");
    core.FormDestroy();
}

// Some settings reach the file only at the close (the help folder of Help
// Setup, for one): Cancel must not take them back with a reading of it.
TEST_F(CallOutWiring, CancelKeepsWhatTheRunChangedAndHasNotWritten)
{
    callOut.SetSetupWindow(
        [](CallOutSetup& setup) {
            setup.CancelBtnClick();
            return false;
        },
        {});
    ViewerCore& core = rig.Start("[Preferences]\r\nAlarmCtrActive=TRUE\r\n[Port]\r\nDevice=TCP/IP\r\n");
    ASSERT_EQ(core.Outcome(), StartOutcome::Running);
    core.Settings().Help_RRN_location = "/srv/rrnhelp/";

    core.CallOut11Click();
    EXPECT_EQ(core.Settings().Help_RRN_location, "/srv/rrnhelp/");
    EXPECT_EQ(core.Settings().Device, "TCP/IP");
    core.FormDestroy();
}

// A start stopped by a missing table has read no RRN table: "Activate
// All" and OK in the call-out settings would write that empty table over
// Kestova.RRN.
TEST_F(CallOutWiring, AStartStoppedByAMissingTableKeepsKestovaRrn)
{
    int opened = 0;
    callOut.SetSetupWindow(
        [&](CallOutSetup& setup) {
            ++opened;
            setup.Rrn.ActivateAll();
            setup.OkBtnClick();
            return true;
        },
        {});
    QDir().mkpath(QString::fromStdString(rig.DataDir));
    test::WriteShippedTables(rig.DataDir);
    std::remove((rig.DataDir + "Kestova.Fil").c_str());
    test::WriteBytes(rig.DataDir + "Kestovac.INI", "[Preferences]\r\nAlarmCtrActive=TRUE\r\n");
    const std::string rrn = test::ReadBytes(rig.DataDir + "Kestova.RRN");
    ViewerCore& core = rig.Make({rig.DataDir});
    ASSERT_EQ(core.FormCreate(), StartOutcome::TableMissing);

    core.CallOut11Click();
    EXPECT_EQ(test::ReadBytes(rig.DataDir + "Kestova.RRN"), rrn) << opened;
    core.FormDestroy();
}

// "Reset Callout" waits for the line to hang up; the operator switching the
// call-out off in the preferences, or closing the viewer, meanwhile must not
// free it under the wait.
class InTheWait final : public TickWaiter {
public:
    InTheWait(test::ViewerRig& r, std::function<void()> action) : rig_(r), action_(std::move(action)) {}
    void Wait(int ticks, const std::function<bool()>& until) override
    {
        if (action_)
            std::exchange(action_, {})();
        rig_.Waiter.Wait(ticks, until);
    }

private:
    test::ViewerRig& rig_;
    std::function<void()> action_;
};

TEST_F(CallOutWiring, SwitchingTheCallOutOffWhileItWaitsForTheLine)
{
    ViewerCore& core = rig.Start("[Preferences]\r\nAlarmCtrActive=TRUE\r\n");
    ASSERT_NE(host.Engine, nullptr);
    sim.CancelSucceeds = false;
    rig.Viewing.OnPreferences = [&] { core.Settings().AlarmCtrActive = false; };
    InTheWait waiter(rig, [&] { core.PreferencesClick(); });
    SetTickWaiter(&waiter);
    core.ResetCallout1Click();
    SetTickWaiter(&rig.Waiter);
    EXPECT_EQ(host.Engine, nullptr);
    EXPECT_EQ(callOut.Calls.FreeAlarmctr1, 1);

    // Switched on again, a fresh call-out runs.
    rig.Viewing.OnPreferences = [&] { core.Settings().AlarmCtrActive = true; };
    core.PreferencesClick();
    EXPECT_NE(host.Engine, nullptr);
    core.FormDestroy();
}

TEST_F(CallOutWiring, ClosingWhileTheCallOutWaitsForTheLine)
{
    ViewerCore& core = rig.Start("[Preferences]\r\nAlarmCtrActive=TRUE\r\n");
    ASSERT_NE(host.Engine, nullptr);
    sim.CancelSucceeds = false;
    InTheWait waiter(rig, [&] {
        ASSERT_TRUE(core.FormCloseQuery(false));
        core.FormDestroy();
    });
    SetTickWaiter(&waiter);
    core.ResetCallout1Click();
    SetTickWaiter(&rig.Waiter);
    EXPECT_EQ(host.Engine, nullptr);
}

// Ctrl+F6 on the pop-up's buttons switches the replay of "rep.lll", as in the
// behaviour window, not the terminal's import window.
TEST_F(CallOutWiring, PopUpCtrlF6SwitchesTheReplayOfTheImportFile)
{
    ViewerCore& core = rig.Start();
    ASSERT_EQ(core.Outcome(), StartOutcome::Running);
    callOut.CreatePopUpForm();
    ASSERT_NE(callOut.PopUp(), nullptr);
    test::WriteBytes(rig.DataDir + "rep.lll", "\x02\r\nLINE\r\n");
    callOut.PopUp()->ReplayToggle();
    EXPECT_TRUE(core.Import()->ImportActive);
    callOut.PopUp()->ReplayToggle();
    EXPECT_FALSE(core.Import()->ImportActive);
    core.FormDestroy();
}

} // namespace
} // namespace kestova
