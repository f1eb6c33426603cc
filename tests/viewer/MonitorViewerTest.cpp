// The report monitor window in the viewer's store: matches of stored reports
// reach its list, and a row opened from another day puts the view on that
// day, so the view's next walk goes on in the row's day.

#include "analysis/AnalysisSubsystem.h"
#include "viewer/AlarmViewLink.h"
#include "viewing/ReportViewEngine.h"

#include "tests/TestFiles.h"
#include "tests/viewer/WiredStoreFixture.h"

#include <QDir>

#include <algorithm>
#include <cstdio>

namespace kestova {
namespace {

using test::Alarm;
using test::HeaderLine;
using Lines = std::vector<std::string>;

class MonitorViewerTest : public test::WiredStoreFixture {
protected:
    AnalysisNotices& Analysis() override { return analysis_; }

    void SetUp() override
    {
        test::WiredStoreFixture::SetUp();
        settings_.RepmonActive = true;
        test::WriteBytes(dataDir_ + "Kestova.Mon", "| 01 | 03 | ALLOC | 00 | 00 | | 00 | 00 | 00 | 00 | 00 | 00|+\r\n");
        engine_ = std::make_unique<ReportViewEngine>(
            ViewEngineParts{view_, dataDir_, settings_, tables_, {}, {}, [] { return false; }, {}});
        link_ = std::make_unique<AlarmViewLink>(
            AlarmViewParts{view_, [this] { return &engine_->Display(); }, {}, {}, {}, nullptr, {}, {}});
        analysis_.AttachViewer(ReportHandlerParts{
            .DataDir = dataDir_, .Settings = settings_, .ExchangeNames = tables_.ExchangeNames, .Cmd7703List = cmdList_,
            .Sender = sender_, .ClockSource = clock_, .Tables = &tables_, .ProgramClosing = [] { return false; },
            .Beep = [] {},
            .MonitorLinks = MonitorWindowLinks{.ReportView = link_.get(),
                               .ViewMode = [this] { return view_.ViewMode; },
                               .F8prior2Click = [this] { ++f8_; }}});
        analysis_.CreateOverView1("Report Monitor LAB", false);
        ASSERT_TRUE(analysis_.OverView1Exists());
    }
    void TearDown() override
    {
        analysis_.FreeOverView1();
        test::WiredStoreFixture::TearDown();
    }

    ReportMonitorWindow& Window() { return *analysis_.OverView()->Window(); }
    void Run()
    {
        while (Window().StepJobs()) {
        }
    }
    Lines Shown() const { return engine_->Display().Model().Lines; }
    static bool Holds(const Lines& lines, const std::string& text)
    {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }

    AnalysisSubsystem analysis_;
    std::vector<std::string> cmdList_;
    NoCommandRequests sender_;
    std::unique_ptr<ReportViewEngine> engine_;
    std::unique_ptr<AlarmViewLink> link_;
    int f8_ = 0;
};

TEST_F(MonitorViewerTest, StoredMatchesAreListedAndARowOpensOnItsOwnDay)
{
    // Within the store's day of the clock, so both keep their dates.
    Put({HeaderLine("NORTH", "2026-12-13", "13:00:00"), Alarm(168), "<ALLOC:YESTERDAY;", "FIRST"});
    Put({HeaderLine("NORTH", "2026-12-13", "14:00:00"), Alarm(168), "<DISP:X;", "SECOND OF YESTERDAY"});
    Put({HeaderLine("NORTH", "2026-12-14", "11:00:00"), Alarm(168), "<ALLOC:TODAY;", "TODAY"});
    Window().Timer1Timer();
    Run();
    ASSERT_EQ(Window().Grid(TodayAll).Rows.size(), 1u);
    EXPECT_EQ(Window().Grid(TodayAll).Rows[0][3], "<ALLOC:TODAY;");
    // A new match of today is listed as the store records it.
    Put({HeaderLine("NORTH", "2026-12-14", "11:30:00"), Alarm(168), "<ALLOC:LATER;", "LATER"});
    ASSERT_EQ(Window().Grid(TodayAll).Rows.size(), 2u);
    EXPECT_EQ(Window().Grid(TodayAll).Rows[1][0], "00000001");

    // The view shows today; yesterday's match opens by double-click.
    view_.Nav.CurrentDay = "20261214";
    view_.Nav.CurrentDayFolder = Day("20261214");
    Window().SetOtherDate(QDate(2026, 12, 13));
    Window().Extract1Click();
    Run();
    ASSERT_EQ(Window().Grid(OtherDayAll).Rows.size(), 1u);
    Window().SelectRow(OtherDayAll, 1);
    Window().GridDoubleClick(OtherDayAll);
    EXPECT_EQ(f8_, 1);
    EXPECT_TRUE(Holds(Shown(), "FIRST"));
    EXPECT_EQ(view_.Nav.CurrentDay, "20261213");
    EXPECT_EQ(view_.Nav.CurrentDayFolder, Day("20261213"));
    EXPECT_EQ(view_.Nav.CurrentRecNo, 0);
    EXPECT_EQ(view_.Nav.LastRecNo, 1);

    // Next walks on in yesterday.
    view_.ViewMode = true;
    engine_->GetReportFromFile(false, false);
    EXPECT_TRUE(Holds(Shown(), "SECOND OF YESTERDAY"));
}

// A row opened while a search runs puts its report on the screen and ends
// the search: searched instead, a report without the text is not shown, and
// the next search step would walk away from it.
TEST_F(MonitorViewerTest, ARowOpenedDuringASearchIsShownAndEndsTheSearch)
{
    Put({HeaderLine("NORTH", "2026-12-14", "10:00:00"), Alarm(168), "<ALLOC:FIRST;", "FIRST"});
    Put({HeaderLine("NORTH", "2026-12-14", "11:00:00"), Alarm(168), "<ALLOC:SECOND;", "SECOND"});
    Put({HeaderLine("NORTH", "2026-12-14", "12:00:00"), Alarm(11), "NEWEST"});
    Window().Timer1Timer();
    Run();
    ASSERT_EQ(Window().Grid(TodayAll).Rows.size(), 2u);

    view_.ViewMode = true;
    view_.SearchMode = view_.SearchFlag = true;
    view_.Search = MakeSearchTexts("NO SUCH TEXT", "", SearchAnd);
    engine_->GetReportFromFile(true, true);
    ASSERT_FALSE(view_.LastWalkShown);

    Window().SelectRow(TodayAll, 1);
    Window().GridDoubleClick(TodayAll);
    EXPECT_TRUE(Holds(Shown(), "FIRST"));
    EXPECT_FALSE(view_.SearchMode);
    EXPECT_FALSE(view_.SearchFlag);
}

// A report kept for a while (its exchange folder could not be made) is
// written after the view stepped the monitor's day back to yesterday: its
// match is listed all the same.
TEST_F(MonitorViewerTest, AKeptMatchIsListedWhateverDayTheViewMovedTheMonitorTo)
{
    Window().Timer1Timer();
    Run();
    settings_.UseMulti = true;
    settings_.ComPortName = "COMB";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Day())));
    test::WriteBytes(Day() + "NORTH", "a file where the exchange folder belongs");
    Put({HeaderLine("NORTH", "2026-12-14", "11:00:00"), Alarm(168), "<ALLOC:KEPT;", "KEPT"});
    ASSERT_TRUE(store_->ReportKept());

    analysis_.SetMonitorDay("20261213");
    ASSERT_EQ(std::remove((Day() + "NORTH").c_str()), 0);
    store_->PutReportInFile(list_, 0);
    ASSERT_FALSE(store_->ReportKept());
    Run();
    EXPECT_EQ(analysis_.MonitorDay(), "20261214");
    ASSERT_EQ(Window().Grid(TodayAll).Rows.size(), 1u);
    EXPECT_EQ(Window().Grid(TodayAll).Rows[0][3], "<ALLOC:KEPT;");
    ErrorText().Take();
}

// A stop signal closes the viewer while the trigger editor is open: the
// editor's OK (or a change) that lands after it finds no window to reload.
TEST_F(MonitorViewerTest, TheTriggerEditorOutlivingTheMonitorWindowTouchesNothingFreed)
{
    analysis_.FreeOverView1();
    for (const bool changedAfter : {false, true}) {
        analysis_.SetMonitorWidgets({{}, [this, changedAfter](const std::string&, std::function<void()> listChanged) {
                                         // The window's copy of this closure goes with it.
                                         const bool changed = changedAfter;
                                         AnalysisSubsystem& analysis = analysis_;
                                         analysis.FreeOverView1();
                                         if (changed)
                                             listChanged();
                                         return true;
                                     }});
        analysis_.CreateOverView1("Report Monitor LAB", false);
        Window().CommandList1Click();
        EXPECT_FALSE(analysis_.OverView1Exists());
    }
}

} // namespace
} // namespace kestova
