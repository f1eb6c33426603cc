/*
 * Checks the services object that runs without real devices. ResetForStart must put every shared
 * call-out field back to its start-up value. A pop-up geometry applied through the window
 * interface must be what the steps interface hands back for saving on close.
 */
#include <gtest/gtest.h>

#include "callout/CallOutServices.h"

namespace kestova {
namespace {

TEST(CallOutStepsTest, ResetForStartRestoresStartUpState)
{
    NullCallOutServices services;
    // Own gives the shared state as a reference, so the fields set here are the very ones
    // ResetForStart must clear.
    auto& shared = services.Own();
    shared.StoringAlarm = true;
    shared.CallOutPending = true;
    shared.CallOutState = 1000;
    shared.CallOutTimeout = 7;
    shared.PlayDay = "20261214";
    shared.PlayRecNo = 12;
    shared.FirstPersonDone = shared.SecondPersonDone = true;
    shared.ScheduleSwitchTime = "202612150800";
    shared.TriggerStrings = {"ALARM", "F", "F", "F", "msg"};
    shared.TriggerMessage = "msg";
    shared.PopUpBlink = true;
    shared.PopUpBlinkClass = 3;
    shared.IndexResorted = true;

    services.ResetForStart();

    // No report may count as played: record numbers start at 0.
    EXPECT_EQ(shared.PlayRecNo, -1);
    EXPECT_FALSE(shared.StoringAlarm);
    EXPECT_FALSE(shared.CallOutPending);
    EXPECT_EQ(shared.CallOutState, 0);
    EXPECT_EQ(shared.CallOutTimeout, 0);
    EXPECT_TRUE(shared.PlayDay.empty());
    EXPECT_FALSE(shared.FirstPersonDone || shared.SecondPersonDone);
    EXPECT_TRUE(shared.ScheduleSwitchTime.empty());
    EXPECT_TRUE(shared.TriggerStrings.empty());
    EXPECT_TRUE(shared.TriggerMessage.empty());
    EXPECT_FALSE(shared.PopUpBlink);
    EXPECT_EQ(shared.PopUpBlinkClass, 0);
    EXPECT_FALSE(shared.IndexResorted);
    EXPECT_TRUE(shared.DoublePagingAssumedOn);
}

// The close saves the pop-up geometry from the subsystem's state, so applying a
// geometry must leave it there.
TEST(NullCallOutServicesTest, AppliedPopUpGeometryIsWhatTheCloseSaves)
{
    NullCallOutServices nullServices;
    // One object is seen through two of its interfaces: the geometry goes in through one and must
    // come out unchanged through the other.
    CallOutWindows& windows = nullServices;
    const CallOutSteps& steps = nullServices;
    windows.ApplyPopUpGeometry(PopUpRect{15, 120, 300, 500});
    const PopUpRect saved = steps.PopUpGeometry();
    EXPECT_EQ(saved.Left, 15);
    EXPECT_EQ(saved.Top, 120);
    EXPECT_EQ(saved.Width, 300);
    EXPECT_EQ(saved.Height, 500);
}

} // namespace
} // namespace kestova
