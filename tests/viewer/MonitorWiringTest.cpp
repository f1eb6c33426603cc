// The report monitor in the running viewer with "RepmonActive" on: the real
// store matches every report it writes, records the matches in the day's
// monitor index, keeps MonitorDay on today and holds MonitorUpdating around
// its calls.

#include "analysis/AnalysisSubsystem.h"
#include "core/store/DayStore.h"
#include "core/store/StoreFormat.h"
#include "platform/ErrorLog.h"
#include "tests/StoreTestHelpers.h"
#include "tests/core/store/ReportStoreFixture.h"
#include "tests/viewer/ViewerTestRig.h"
#include "viewing/ViewingSubsystem.h"

#include <gtest/gtest.h>

namespace kestova {
namespace {

// The window's side as far as the store reaches it.
class RecordingScreen final : public MonitorScreen {
public:
    explicit RecordingScreen(AnalysisSubsystem& analysis) : analysis_(analysis) {}

    std::vector<std::string> Rows;       // record number, command, extract
    std::vector<std::string> Inits;      // MonitorDay at each InitOverView
    int UpdatingSeen = 0;

    bool MonitorStopped() const override { return false; }
    void PutReportInMonitorScreen(const T_ReportIndex_rec&, int32_t recNo, const MonitorMatch& m) override
    {
        Rows.push_back(std::to_string(recNo) + " " + m.MonitorCommandText + " [" + m.MonitorExtract1 + "]");
        UpdatingSeen += analysis_.MonitorUpdating();
    }
    bool InitOverView(int reload) override
    {
        Inits.push_back(analysis_.MonitorDay() + (reload ? " reload" : ""));
        UpdatingSeen += analysis_.MonitorUpdating();
        return true;
    }

private:
    AnalysisSubsystem& analysis_;
};

TEST(MonitorWiring, TheStoreMatchesWrittenReportsIntoTheDayMonitorIndex)
{
    test::ViewerRig rig;
    AnalysisSubsystem analysis;
    rig.AnalysisUsed = &analysis;
    QDir().mkpath(QString::fromStdString(rig.DataDir));
    test::WriteBytes(rig.DataDir + "Kestova.Mon",
                     "| 01 | 03 | CMD | 00 | 00 | CMD | 00 | 05 | 03 | 00 | 00 | 00 |+\r\n"
                     "| 00 | 00 | 2020-01-01 | 00 | 00 | V | 00 | 00 | 00 | 00 | 00 | 00 |+\r\n");
    ViewerCore& core = rig.Start("[Preferences]\r\nRepmonActive=TRUE\r\n");
    ASSERT_EQ(core.Outcome(), StartOutcome::Running);
    ASSERT_NE(analysis.Monitor(), nullptr);
    analysis.ReadTriggerStrings();
    RecordingScreen screen(analysis);
    analysis.Monitor()->SetScreen(&screen);

    const auto put = [&core](const std::vector<std::string>& lines) {
        TThreadStringList list;
        list.AddLines(lines);
        core.Sink().PutReportInFile(list, 0);
    };
    put({test::HeaderLine("NORTH", "2026-12-14", "11:30:00"), test::Alarm(168), "CMD 1 2 3"});
    put({test::HeaderLine("NORTH", "2026-12-14", "11:31:00"), test::Alarm(168), "NOTHING"});
    // The monitor window, made at the start-up, set MonitorDay to today.
    EXPECT_TRUE(screen.Inits.empty());
    EXPECT_EQ(screen.Rows, std::vector<std::string>{"0 CMD [1 2]"});
    const std::string day14 = DayFolder(rig.DataDir, "20261214");
    const std::string index14 = test::ReadBytes(ReportIndexFile(day14, "20261214"));
    ASSERT_EQ(index14.size(), 80u);
    EXPECT_EQ(test::ReadBytes(day14 + "20261214.IDM"), index14.substr(0, 40));

    // After midnight a report of the day before: MonitorDay becomes today,
    // the match goes into its own day's index and shows in no today row.
    rig.Clock.Set(QDateTime(QDate(2026, 12, 15), QTime(0, 30)));
    put({test::HeaderLine("NORTH", "2026-12-14", "23:59:00"), test::Alarm(168), "CMD LATE"});
    EXPECT_EQ(screen.Inits, (std::vector<std::string>{"20261215 reload"}));
    EXPECT_EQ(analysis.MonitorDay(), "20261215");
    EXPECT_EQ(screen.Rows.size(), 1u);
    EXPECT_EQ(test::ReadBytes(day14 + "20261214.IDM").size(), 80u);

    // A header that fails the date test: the store's own line stands above
    // it, and the triggers still count lines from the report's header.
    put({test::HeaderLine("NORTH", "2020-01-01", "11:30:00"), test::Alarm(168), "Z"});
    EXPECT_EQ(screen.Rows, (std::vector<std::string>{"0 CMD [1 2]", "0 2020-01-01 []"}));
    const std::string day15 = DayFolder(rig.DataDir, "20261215");
    EXPECT_EQ(test::ReadBytes(day15 + "20261215.IDM"), test::ReadBytes(ReportIndexFile(day15, "20261215")));

    EXPECT_EQ(screen.UpdatingSeen, 3) << "MonitorUpdating is held around each call";
    EXPECT_FALSE(analysis.MonitorUpdating());
}

// A fault in the monitor's window while the store calls it is recorded, and
// the grid takes double-clicks again afterwards: the store's flag is down.
TEST(MonitorWiring, AFaultInTheMonitorLeavesItsUpdatingFlagDown)
{
    struct ThrowingScreen final : MonitorScreen {
        bool MonitorStopped() const override { return false; }
        void PutReportInMonitorScreen(const T_ReportIndex_rec&, int32_t, const MonitorMatch&) override
        {
            throw std::runtime_error("grid");
        }
        bool InitOverView(int) override { throw std::runtime_error("grid"); }
    } screen;
    test::ViewerRig rig;
    AnalysisSubsystem analysis;
    rig.AnalysisUsed = &analysis;
    QDir().mkpath(QString::fromStdString(rig.DataDir));
    test::WriteBytes(rig.DataDir + "Kestova.Mon", "| 01 | 03 | CMD | 00 | 00 | CMD | 00 | 05 | 03 | 00 | 00 | 00 |+\r\n");
    ViewerCore& core = rig.Start("[Preferences]\r\nRepmonActive=TRUE\r\n");
    ASSERT_EQ(core.Outcome(), StartOutcome::Running);
    analysis.ReadTriggerStrings();
    analysis.Monitor()->SetScreen(&screen);
    const auto put = [&core](const std::string& date) {
        TThreadStringList list;
        list.AddLines({test::HeaderLine("NORTH", date, "11:30:00"), test::Alarm(168), "CMD 1"});
        core.Sink().PutReportInFile(list, 0);
    };

    put("2026-12-14");  // the row
    EXPECT_FALSE(analysis.MonitorUpdating());
    EXPECT_EQ(ErrorText().Take(), "PutReportInFile+ ");
    rig.Clock.Set(QDateTime(QDate(2026, 12, 15), QTime(0, 30)));
    put("2026-12-15");  // the new day's loading
    EXPECT_FALSE(analysis.MonitorUpdating());
    EXPECT_FALSE(ErrorText().Take().empty());
    analysis.Monitor()->SetScreen(nullptr);
}

// The store keeps a line up to its length cap: a command text the cap cuts
// is not in the stored report, so a new report does not match on it either,
// and a rebuild from the store lists the same reports.
TEST(MonitorWiring, ANewReportMatchesOnlyWhatTheStoreKeepsOfALine)
{
    test::ViewerRig rig;
    AnalysisSubsystem analysis;
    rig.AnalysisUsed = &analysis;
    QDir().mkpath(QString::fromStdString(rig.DataDir));
    test::WriteBytes(rig.DataDir + "Kestova.Mon", "| 01 | 03 | CMD | 00 | 00 | CMD | 00 | 01 | 05 | 00 | 00 | 00 |+\r\n");
    ViewerCore& core = rig.Start("[Preferences]\r\nRepmonActive=TRUE\r\n");
    ASSERT_EQ(core.Outcome(), StartOutcome::Running);
    analysis.ReadTriggerStrings();
    RecordingScreen screen(analysis);
    analysis.Monitor()->SetScreen(&screen);
    ASSERT_EQ(kMaxReportLine, 255u);
    const std::string lines[] = {
        std::string(252, '.') + "CMD",    // ends at the cap
        std::string(253, '.') + "CMD 1",  // cut after "CM"
    };
    for (const std::string& line : lines) {
        TThreadStringList list;
        list.AddLines({test::HeaderLine("NORTH", "2026-12-14", "11:30:00"), test::Alarm(168), line});
        core.Sink().PutReportInFile(list, 0);
    }
    ASSERT_EQ(screen.Rows.size(), 1u);
    const std::string day = DayFolder(rig.DataDir, "20261214");
    const std::string index = test::ReadBytes(ReportIndexFile(day, "20261214"));
    ASSERT_EQ(index.size(), 80u);
    EXPECT_EQ(test::ReadBytes(day + "20261214.IDM"), index.substr(0, 40));
    const std::vector<T_ReportIndex_rec> stored = ReadIndexFile(ReportIndexFile(day, "20261214"));
    EXPECT_TRUE(analysis.Monitor()->GetReport(stored[0]).MonitorMatchFound);
    EXPECT_FALSE(analysis.Monitor()->GetReport(stored[1]).MonitorMatchFound);
    analysis.Monitor()->SetScreen(nullptr);
}

// The view's day navigation sets the one MonitorDay the monitor and the
// store use; the next report of today brings it back with a reload.
TEST(MonitorWiring, TheNavigatedDayIsTheMonitorsDayUntilTheNextReport)
{
    test::ViewerRig rig;
    AnalysisSubsystem analysis;
    ViewingSubsystem viewing;
    rig.AnalysisUsed = &analysis;
    rig.UseViewing(viewing);
    std::string gotoDate;
    ViewWindowLinks links;
    links.DateTimeDialog = [&gotoDate](std::string& date, std::string& time) {
        date = gotoDate;
        time = "000000";
        return true;
    };
    viewing.SetViewWindowLinks(std::move(links));
    QDir().mkpath(QString::fromStdString(rig.DataDir));
    test::WriteBytes(rig.DataDir + "Kestova.Mon", "| 01 | 03 | CMD | 00 | 00 | CMD | 00 | 05 | 03 | 00 | 00 | 00 |+\r\n");
    ViewerCore& core = rig.Start("[Preferences]\r\nRepmonActive=TRUE\r\n");
    ASSERT_EQ(core.Outcome(), StartOutcome::Running);
    analysis.ReadTriggerStrings();
    RecordingScreen screen(analysis);
    analysis.Monitor()->SetScreen(&screen);
    const auto put = [&core](const std::string& date, const std::string& time, const std::string& body) {
        TThreadStringList list;
        list.AddLines({test::HeaderLine("NORTH", date, time), test::Alarm(168), body});
        core.Sink().PutReportInFile(list, 0);
    };
    rig.Clock.Set(QDateTime(QDate(2026, 12, 12), QTime(12, 0)));
    put("2026-12-12", "09:00:00", "CMD OLD");
    rig.Clock.Set(QDateTime(QDate(2026, 12, 14), QTime(12, 0)));
    put("2026-12-14", "09:00:00", "CMD TODAY");
    screen.Inits.clear();
    screen.Rows.clear();

    // F5 to a day without index opens the next one that has one.
    gotoDate = "20261211";
    viewing.DateTime1Click();
    EXPECT_EQ(core.View().Nav.CurrentDay, "20261212");
    EXPECT_EQ(analysis.MonitorDay(), "20261212");

    put("2026-12-14", "10:00:00", "CMD NEXT");
    EXPECT_EQ(analysis.MonitorDay(), "20261214");
    EXPECT_EQ(screen.Inits, (std::vector<std::string>{"20261214 reload"}));
    EXPECT_EQ(screen.Rows, (std::vector<std::string>{"1 CMD [NEX]"}));
    analysis.Monitor()->SetScreen(nullptr);
}

// The monitor window as far as showing and hiding go.
class VisibleDisplay final : public MonitorDisplay {
public:
    explicit VisibleDisplay(bool& shown) : shown_(shown) { shown_ = false; }
    void GridChanged(int) override {}
    void RowsAppended(int) override {}
    void SelectionMoved(int) override {}
    void ControlsChanged() override {}
    void BringToFront() override {}
    int ScreenRows(int) const override { return 10; }
    void ApplyGeometry(int, int, int, int) override {}
    void WorkPending() override {}
    void Show() override { shown_ = true; }
    void Hide() override { shown_ = false; }
    void ShowPage(int) override {}

private:
    bool& shown_;
};

// "Report Monitor" shows the monitor and hides it again, also when the
// monitor was switched off and on in the preferences meanwhile.
TEST(MonitorWiring, ReportMonitorShowsThenHidesTheWindow)
{
    test::ViewerRig rig;
    AnalysisSubsystem analysis;
    bool shown = false;
    analysis.SetMonitorWidgets({[&](ReportMonitorWindow&, const std::string&) {
                                    return std::make_unique<VisibleDisplay>(shown);
                                },
                                {}});
    rig.AnalysisUsed = &analysis;
    ViewerCore& core = rig.Start("[Preferences]\r\nRepmonActive=TRUE\r\n");
    ASSERT_EQ(core.Outcome(), StartOutcome::Running);
    EXPECT_TRUE(rig.Window.Visible[MenuItem::ReportMonitor1]);

    for (const bool expected : {true, false, true}) {
        core.ReportMonitor1Click();
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(analysis.MonitorHidden(), !expected);
    }

    rig.Viewing.OnPreferences = [&] { core.Settings().RepmonActive = false; };
    core.PreferencesClick();
    EXPECT_FALSE(analysis.OverView1Exists());
    EXPECT_FALSE(rig.Window.Visible[MenuItem::ReportMonitor1]);

    // Switched on again the window comes up; the next click hides it.
    rig.Viewing.OnPreferences = [&] { core.Settings().RepmonActive = true; };
    core.PreferencesClick();
    ASSERT_TRUE(analysis.OverView1Exists());
    EXPECT_TRUE(rig.Window.Visible[MenuItem::ReportMonitor1]);
    EXPECT_TRUE(shown);
    core.ReportMonitor1Click();
    EXPECT_FALSE(shown);
    EXPECT_TRUE(analysis.MonitorHidden());
}

} // namespace
} // namespace kestova
