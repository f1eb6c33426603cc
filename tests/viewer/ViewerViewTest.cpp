// The report view as the viewer runs it: the walk, the display and its view
// model joined at start-up, over reports the viewer itself stored.

#include "tests/viewer/ViewerTestRig.h"

#include "tests/StoreTestHelpers.h"
#include "viewing/ReportDisplay.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace kestova {
namespace {

using test::ViewerRig;

std::string Alarm(int rrn)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "***  ALARM =0042.   %04d", rrn);
    return buf;
}

std::string Framed(const std::string& time, int rrn, const std::string& text)
{
    return "\x02\r\n" + test::HeaderLine("NORTH", "2026-12-14", time) + "\r\n" + Alarm(rrn) + "\r\n  " + text
        + "\r\n  END\r\n\x03\r\n";
}

TEST(ViewerView, AWalkFromTheNewestFillsTheViewModelFromTheStoredDay)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start();
    ViewingSteps& viewing = rig.Viewing;
    ASSERT_NE(viewing.ViewModel(), nullptr);

    // Nothing stored yet: the terminal says so and the view stays empty.
    viewing.GetReportFromFile(true, true);
    EXPECT_NE(rig.TerminalText().find("No Reports Found !!!"), std::string::npos);
    EXPECT_TRUE(viewing.ViewModel()->Lines.empty());

    core.Port().Intake().Take(Framed("11:30:00", 11, "FIRST"), false);
    core.Timer100MsecTimer();
    core.Port().Intake().Take(Framed("11:31:00", 168, "SECOND"), false);
    core.Timer100MsecTimer();

    core.View().NavDirection = 8;
    viewing.GetReportFromFile(true, true);
    const std::vector<std::string> newest = {
        test::HeaderLine("NORTH", "2026-12-14", "11:31:00") + " Report Group:02 RRN:00168     1",
        Alarm(168), "  SECOND", "  END"};
    EXPECT_EQ(viewing.ViewModel()->Lines, newest);
    EXPECT_EQ(core.View().ShownRecNo, 1);

    viewing.GetReportFromFile(true, false);
    EXPECT_EQ(viewing.ViewModel()->Lines.front(),
              test::HeaderLine("NORTH", "2026-12-14", "11:30:00") + " Report Group:01 RRN:00011     0");
    EXPECT_EQ(viewing.ViewModel()->ExcludeRrnField, "00011");

    // Past the oldest report the view goes back to it and F8 is spent.
    viewing.GetReportFromFile(true, false);
    EXPECT_TRUE(core.View().AtFirstReport);
    EXPECT_EQ(viewing.ViewModel()->Lines[2], "  FIRST");
}

TEST(ViewerView, TheIdlePassSearchesBackToBackUntilAHitIsShown)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start();
    for (const auto& [time, text] : {std::pair{"11:30:00", "TRUNK BLOCKED"}, std::pair{"11:31:00", "IDLE"},
                                     std::pair{"11:32:00", "IDLE"}, std::pair{"11:33:00", "IDLE"}}) {
        core.Port().Intake().Take(Framed(time, 11, text), false);
        core.Timer100MsecTimer();
    }
    ViewState& view = core.View();
    rig.Viewing.GetReportFromFile(true, true);  // the newest on the screen
    view.Search = MakeSearchTexts("blocked", "", SearchAnd);
    view.SearchMode = view.SearchFlag = true;
    rig.Viewing.GetReportFromFile(true, false);  // the search's first step, by F8

    // Each pass is one walk; the loop is told not to wait while one is due.
    int passes = 0;
    while (core.IdleWorkPending() && passes < 10) {
        core.AppIdle();
        ++passes;
    }
    EXPECT_EQ(passes, 2);
    const ReportViewModel& model = *rig.Viewing.ViewModel();
    ASSERT_EQ(model.Lines.size(), 5u);
    EXPECT_EQ(model.Lines[2], "->TRUNK BLOCKED");
    EXPECT_EQ(model.Lines[3], "->>>");
    EXPECT_TRUE(view.SearchFlag);  // stays set; F8 or F9 goes on from here
    EXPECT_FALSE(core.IdleWorkPending());
}

TEST(ViewerView, TheStatusBarShowsTheModeAndMarksASelection)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start();
    ViewState& view = core.View();
    struct Case {
        bool viewing, searching;
        uint8_t filter, exchange;
        const char* mode;
        bool marked;
    };
    const Case cases[] = {
        {false, false, 5, 0, "On Line ", false},
        {true, false, 0, 0, "Viewing ", false},
        {true, false, 5, 0, "Viewing ", true},
        {true, true, 0, 3, "Searching ", true},
    };
    for (const Case& c : cases) {
        view.ViewMode = c.viewing;
        view.SearchMode = c.searching;
        view.CurrentFilter = c.filter;
        view.CurrentExchange = c.exchange;
        rig.Window.Panel2Marked = !c.marked;
        core.Status("");
        EXPECT_EQ(rig.Window.Panels[0], c.mode);
        if (c.viewing) {
            EXPECT_EQ(rig.Window.Panel2Marked, c.marked) << c.mode << int(c.filter);
        }
    }
}

} // namespace
} // namespace kestova
