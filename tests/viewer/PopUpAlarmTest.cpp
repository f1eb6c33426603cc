// The pop-up lists against the real store and the real report view: lines
// of reports stored out of time order keep pointing at their own reports,
// the Reload list reads the day back, and an alarm opens in the view.

#include "viewer/AlarmViewLink.h"
#include "viewer/StoreWiring.h"

#include "analysis/AnalysisServices.h"
#include "callout/AlarmLine.h"
#include "core/TextRoutines.h"
#include "callout/CallOutServices.h"
#include "viewing/PrintQueueFile.h"
#include "viewing/ReportDisplay.h"
#include "viewing/ServerState.h"
#include "viewing/ViewState.h"
#include "viewing/ViewingServices.h"

#include "tests/FailingReads.h"
#include "tests/viewer/WiredStoreFixture.h"

#include <algorithm>

namespace kestova {
namespace {

using test::Alarm;
using test::HeaderLine;
using Lines = std::vector<std::string>;

class PopUpAlarmTest : public test::WiredStoreFixture {
protected:
    void PutAt(const char* time, const std::string& urgency, const std::string& text)
    {
        Put({HeaderLine("NORTH", "2026-12-14", time), Alarm(168, urgency), text});
    }
};

TEST_F(PopUpAlarmTest, LinesFollowTheirReportsWhateverTheFlagsAndTheLoadedDay)
{
    PutAt("11:00:00", "***", "ELEVEN");
    PutAt("12:00:00", "***", "TWELVE");
    callOut_.AlarmBox.push_back("#09:00:00 2026:12:13 00168      (05 0000000)");
    // The Reload list holds another day's lines than the one last loaded.
    callOut_.Own().ReloadListDate = "20261213";
    callOut_.ReloadBox = *LoadReloadList(dataDir_, "20261214", settings_);
    ASSERT_EQ(callOut_.ReloadBox.size(), 2u);

    // Pop-ups switched off: new reports add nothing, but lines still move.
    settings_.PopUpFlag = false;
    PutAt("10:00:00", "***", "TEN");
    EXPECT_EQ(callOut_.AlarmBox, (Lines{"#11:00:00 2026:12:14 00168      (05 0000001)",
                                        "#12:00:00 2026:12:14 00168      (05 0000002)",
                                        "#09:00:00 2026:12:13 00168      (05 0000000)"}));
    EXPECT_EQ(callOut_.ReloadBox, (Lines{"#11:00:00 2026:12:14 00168      (05 0000001)",
                                         "#12:00:00 2026:12:14 00168      (05 0000002)"}));
    // Every line of the day still names its own report.
    for (const std::string& line : callOut_.ReloadBox) {
        const auto ref = ParseAlarmLine(line);
        const auto rec = ReadIndexRecord(Index(ref->Day), ref->RecNo);
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->TimeText(), line.substr(1, 2) + line.substr(4, 2) + line.substr(7, 2));
    }
}

TEST_F(PopUpAlarmTest, ReloadListTakesTheDaysRecordsByItsClassRule)
{
    settings_.PopUpFlag = false;
    PutAt("08:00:00", "***", "URGENT");
    PutAt("09:00:00", " **", "NON-URGENT");
    PutAt("10:00:00", "  *", "LOW");
    PutAt("11:00:00", "   ", "NONE");
    const auto urgencies = [&] {
        std::string marks;
        const auto lines = LoadReloadList(dataDir_, "20261214", settings_);
        for (const std::string& line : *lines)
            marks += line.front();
        return marks;
    };
    EXPECT_EQ(urgencies(), "#");
    settings_.LowUrgentFlag = true;
    EXPECT_EQ(urgencies(), "#~");
    settings_.NonUrgentFlag = true;
    EXPECT_EQ(urgencies(), "#_~");
    bool unreadable = true;
    EXPECT_FALSE(LoadReloadList(dataDir_, "20261201", settings_, &unreadable));
    EXPECT_FALSE(unreadable);
    // An index that fails to read part way is no day without alarms.
    test::FailingReads failing("20261214.IDX", 50);
    EXPECT_FALSE(LoadReloadList(dataDir_, "20261214", settings_, &unreadable));
    EXPECT_TRUE(unreadable);
}

TEST_F(PopUpAlarmTest, AnAlarmOpensInTheView)
{
    PutAt("11:00:00", "***", "FIRST REPORT");
    PutAt("10:00:00", "***", "SECOND REPORT");
    ReportDisplay display(view_, dataDir_, settings_, tables_, ReportDisplayLinks{});
    int opened = 0;
    AlarmViewLink link({view_, [&display] { return &display; }, [&opened] { ++opened; }, {}, {}, nullptr, {}, {}});

    // The first line's report moved to record 1 when the second came.
    ASSERT_EQ(callOut_.AlarmBox.size(), 2u);
    EXPECT_TRUE(OpenAlarm(callOut_.AlarmBox[0], dataDir_, link));
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(view_.ViewMode);
    EXPECT_EQ(view_.Nav.CurrentDay, "20261214");
    EXPECT_EQ(view_.Nav.CurrentRecNo, 1);
    EXPECT_EQ(view_.ShownRecNo, 1);
    EXPECT_EQ(view_.Nav.LastRecNo, 1);
    const Lines& shown = display.Model().Lines;
    EXPECT_NE(std::find(shown.begin(), shown.end(), "FIRST REPORT"), shown.end());

    // Already viewing: the search and end marks go, the view is not opened again.
    view_.SearchMode = view_.AtLastReport = true;
    std::string pastEnd = callOut_.AlarmBox[0];
    pastEnd.replace(36, 7, "0000007");
    EXPECT_FALSE(OpenAlarm(pastEnd, dataDir_, link));
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(view_.SearchMode);
    EXPECT_FALSE(view_.AtLastReport);
    EXPECT_EQ(view_.Nav.CurrentRecNo, 1);
    EXPECT_EQ(view_.ShownRecNo, 1);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "FIRST REPORT"), shown.end());
}

// An alarm opened while a search is under way ends the search: the idle
// pass's next step would walk on from the alarm's report and put the report
// next to it on the screen in its place.
TEST_F(PopUpAlarmTest, AnAlarmOpenedDuringASearchStaysOnTheScreen)
{
    PutAt("09:00:00", "***", "NINE");
    PutAt("10:00:00", "***", "TEN");
    PutAt("11:00:00", "***", "ELEVEN");
    NullViewingServices viewing;
    viewing.AttachView(view_);
    viewing.StartViewEngine(ViewEngineParts{view_, dataDir_, settings_, tables_, {}, {}, {}, [] {}});
    AlarmViewLink link({view_, [&viewing] { return viewing.Display(); }, [] {}, {}, {}, nullptr, {}, {}});
    // A search back from the newest report that has found nothing yet.
    view_.ViewMode = true;
    view_.SearchMode = view_.SearchFlag = true;
    view_.Search = MakeSearchTexts("NO SUCH TEXT", "", SearchAnd);
    viewing.GetReportFromFile(true, true);
    ASSERT_TRUE(viewing.SearchStepDue());

    ASSERT_EQ(callOut_.AlarmBox.size(), 3u);
    ASSERT_TRUE(OpenAlarm(callOut_.AlarmBox[1], dataDir_, link));
    const Lines& shown = viewing.ViewModel()->Lines;
    ASSERT_NE(std::find(shown.begin(), shown.end(), "TEN"), shown.end());
    EXPECT_FALSE(viewing.SearchStepDue());
    if (viewing.SearchStepDue())
        viewing.SearchStep();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "TEN"), shown.end());
}

// An alarm opened while a long walk lets events run: the walk gives way and
// leaves the alarm's report on the screen and the view's place at it.
TEST_F(PopUpAlarmTest, AnAlarmOpenedWhileAWalkLetsEventsRunStaysOnTheScreen)
{
    PutAt("09:00:00", "***", "NINE");
    PutAt("10:00:00", "***", "TEN");
    for (int i = 0; i < 250; ++i)
        PutAt(("11:0" + std::to_string(i / 60) + ":" + LongToText(i % 60, 2, true)).c_str(), "", "FILLER");
    PutAt("12:00:00", "***", "TWELVE");
    const auto ten = std::find_if(callOut_.AlarmBox.begin(), callOut_.AlarmBox.end(),
                                  [](const std::string& line) { return line.substr(1, 8) == "10:00:00"; });
    ASSERT_NE(ten, callOut_.AlarmBox.end());
    NullViewingServices viewing;
    std::function<void()> onYield;
    viewing.AttachView(view_);
    viewing.StartViewEngine(ViewEngineParts{view_, dataDir_, settings_, tables_, {}, {}, {}, [&onYield] {
                                                if (auto once = std::exchange(onYield, {}))
                                                    once();
                                            }});
    AlarmViewLink link({view_, [&viewing] { return viewing.Display(); }, [] {}, {}, {}, nullptr, {}, {}});
    const Lines& shown = viewing.ViewModel()->Lines;
    view_.ViewMode = true;
    viewing.GetReportFromFile(true, true);
    ASSERT_NE(std::find(shown.begin(), shown.end(), "TWELVE"), shown.end());

    // A filter nothing passes: the walk back steps over every record.
    view_.CurrentFilter = 1;
    view_.CurrentFilterMask = std::string(40, '0');
    view_.WalkYieldCount = 0;
    bool opened = false;
    onYield = [&] { opened = OpenAlarm(*ten, dataDir_, link); };
    viewing.GetReportFromFile(true, false);
    ASSERT_TRUE(opened);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "TEN"), shown.end());
    EXPECT_EQ(view_.Nav.CurrentRecNo, 1);
    EXPECT_EQ(view_.Nav.IndexRecView.TimeText(), "100000");
}

// On the collector link the collector files a late report before the day's
// others and nobody renumbers the Reload list: its line still opens its own
// report, not the one that came to its old number.
TEST_F(PopUpAlarmTest, AReloadedAlarmOpensItsReportAfterALateOneIsFiledBeforeIt)
{
    settings_.PopUpFlag = false;
    PutAt("11:00:00", "***", "ELEVEN");
    PutAt("12:00:00", "***", "TWELVE");
    const Lines reload = *LoadReloadList(dataDir_, "20261214", settings_);
    ASSERT_EQ(reload.size(), 2u);
    PutAt("10:00:00", "***", "TEN");
    ReportDisplay display(view_, dataDir_, settings_, tables_, ReportDisplayLinks{});
    AlarmViewLink link({view_, [&display] { return &display; }, [] {}, {}, {}, nullptr, {}, {}});
    const Lines& shown = display.Model().Lines;

    ASSERT_TRUE(OpenAlarm(reload[0], dataDir_, link));
    EXPECT_NE(std::find(shown.begin(), shown.end(), "ELEVEN"), shown.end());
    EXPECT_EQ(view_.Nav.CurrentRecNo, 1);
    EXPECT_EQ(view_.ShownRecNo, 1);
    ASSERT_TRUE(OpenAlarm(reload[1], dataDir_, link));
    EXPECT_NE(std::find(shown.begin(), shown.end(), "TWELVE"), shown.end());
    EXPECT_EQ(view_.Nav.CurrentRecNo, 2);
}

} // namespace
} // namespace kestova
