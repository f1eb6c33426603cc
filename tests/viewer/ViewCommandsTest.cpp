// The report view's commands as the viewer runs them: the real viewing
// subsystem on a viewer core over two stored days, with the windows replaced
// by recording links.

#include "tests/viewer/ViewerTestRig.h"

#include "analysis/n7/N7Decoder.h"
#include "callout/AlarmLine.h"
#include "callout/PopUpList.h"
#include "core/TextRoutines.h"
#include "core/store/DayStore.h"
#include "core/store/StoreFormat.h"
#include "tests/FileSizeLimit.h"
#include "tests/StoreTestHelpers.h"
#include "viewing/FilterEditor.h"
#include "viewing/ReportAdditions.h"
#include "viewing/PrintQueueFile.h"
#include "viewing/PrintRecordingCanvas.h"
#include "viewing/PrintServices.h"
#include "viewing/ReportDisplay.h"
#include "viewing/ViewingSubsystem.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>

namespace kestova {
namespace {

using test::ViewerRig;

std::string Framed(const std::string& date, const std::string& time, int rrn, const std::vector<std::string>& body,
                   const std::string& exchange = "NORTH")
{
    char alarm[64];
    std::snprintf(alarm, sizeof alarm, "***  ALARM =0042.   %04d", rrn);
    std::string text = "\x02\r\n" + test::HeaderLine(exchange, date, time) + "\r\n" + alarm + "\r\n";
    for (const std::string& line : body)
        text += line + "\r\n";
    return text + "\x03\r\n";
}

class ViewCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig_.UseViewing(viewing_);
        ViewWindowLinks l;
        l.ShowViewBox = [this](bool visible) { viewBoxVisible_ = visible; };
        l.ShowTerminal = [this](bool activate) { terminalShown_ += activate ? "A" : "S"; };
        l.Beep = [this] { ++beeps_; };
        l.FilterDialog = [this](int) { return Next(filterAnswers_); };
        l.ExchangeDialog = [this](int) { return Next(exchangeAnswers_); };
        l.DateTimeDialog = [this](std::string& date, std::string& time) {
            date = gotoDate_;
            time = gotoTime_;
            return dateOk_;
        };
        l.OpenSearchWindow = [this](const SearchTexts&) { searchWindow_ = true; };
        l.SearchWindowVisible = [this] { return searchWindow_; };
        l.SearchWindowTexts = [this] { return searchFields_; };
        l.HideSearchWindow = [this] { searchWindow_ = false; };
        l.BusyCursor = [this](bool busy) { busyCursor_ = busy; };
        l.FolderDialog = [this](const std::string& caption, const std::string&) {
            folderCaption_ = caption;
            return folderAnswer_;
        };
        l.ExpandN7 = [this](int rrn, const std::vector<std::string>& lines, const std::string& dataDir, bool newType) {
            return decoder_.ExpandN7Report(rrn, lines, dataDir, newType);
        };
        viewing_.SetViewWindowLinks(std::move(l));
        std::filesystem::create_directories(rig_.DataDir);
        // Filter 01 lets report group 1 pass (RRN 11).
        test::WriteBytes(rig_.DataDir + "Kestova.Fil", "FILTER01=1" + std::string(39, '0') + " : Group one\r\n");
        test::WriteBytes(rig_.DataDir + "Kestova.RRN", " 00011 01 00 N\r\n 00121 03 00 N\r\n 00168 02 00 N\r\n");
    }

    static std::optional<int> Next(std::deque<std::optional<int>>& answers)
    {
        if (answers.empty())
            return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }

    // Starts the viewer and stores reports on 2026-12-13 and 2026-12-14.
    ViewerCore& StartWithTwoDays(const std::string& ini = "")
    {
        std::filesystem::create_directories(rig_.DataDir);
        ViewerCore& core = rig_.Start(ini);
        Store("2026-12-13", "09:00:00", 11, {"  MONDAY ONE", "  END"});
        Store("2026-12-13", "10:00:00", 168, {"  MONDAY TWO TRUNK BLOCKED", "  END"});
        Store("2026-12-14", "08:00:00", 11, {"  TUESDAY ONE", "  END"});
        Store("2026-12-14", "11:00:00", 168, {"  TUESDAY TWO", "  END"});
        return core;
    }
    // A signalling trace report (RRN 121) shown, with the decoder's files at hand.
    void ShowATraceReport()
    {
        StartWithTwoDays();
        std::filesystem::copy(KESTOVA_SOURCE_DIR "/data/N7", rig_.DataDir + "N7");
        Store("2026-12-14", "11:30:00", 121,
              {"START OF RECORDING", "RECEIVED", "", "85 01 02 03 04 05 06 06 16 14 01 29 01 01 00", "", "REPORT"});
        viewing_.F8prior2Click();
    }

    void Store(const std::string& date, const std::string& time, int rrn, const std::vector<std::string>& body,
               const std::string& exchange = "NORTH")
    {
        rig_.Clock.Set(QDateTime(QDate::fromString(QString::fromStdString(date), "yyyy-MM-dd"), QTime(12, 0)));
        rig_.Core->Port().Intake().Take(Framed(date, time, rrn, body, exchange), false);
        rig_.Core->Timer100MsecTimer();
        rig_.Clock.Set(QDateTime(QDate(2026, 12, 14), QTime(12, 0)));
    }
    // Saturday's many reports of group 2 and one of group 1 at 09:00, the
    // view on Tuesday's with the filter on group 1; then F5 to Saturday 00:03,
    // with inside run while its walk back lets events run. False when inside
    // did not run within the walk.
    bool F5ToSaturdayRunning(const std::function<void()>& inside)
    {
        StartWithTwoDays();
        StoreManyOnSaturday(168, 2);
        Store("2026-12-12", "09:00:00", 11, {"  SATURDAY ONE", "  END"});
        viewing_.F8prior2Click();
        filterAnswers_ = {1};  // group 1: RRN 11
        viewing_.F3filterClick();
        if (Shown() != "  TUESDAY ONE")
            return false;
        gotoDate_ = "20261212";
        gotoTime_ = "000300";
        dateOk_ = true;
        View().WalkYieldCount = 0;
        bool insideTheWalk = false;
        QTimer::singleShot(0, [&] {
            insideTheWalk = View().GetReportBusy;
            inside();
        });
        viewing_.DateTime1Click();
        return insideTheWalk;
    }
    // 250 reports of one RRN written straight into 12 December's files, so
    // that a walk over them lets events run.
    void StoreManyOnSaturday(int16_t rrn, uint8_t group, const std::string& date = "20261212")
    {
        const std::string day = DayFolder(rig_.DataDir, date);
        std::filesystem::create_directories(day);
        for (int i = 0; i < 250; ++i) {
            T_ReportIndex_rec rec;
            rec.SetDate(date);
            rec.SetTime(LongToText(i, 6, true));
            rec.Rrn = rrn;
            rec.Group = group;
            rec.Exchange = 1;
            ASSERT_TRUE(StoreReportEntry(ReportDataFile(day, date, group), ReportIndexFile(day, date), rec,
                                         {test::HeaderLine("NORTH",
                                                           date.substr(0, 4) + "-" + date.substr(4, 2) + "-"
                                                               + date.substr(6, 2),
                                                           "00:00:00"),
                                          "***  ALARM =0042.   " + LongToText(rrn, 4, true), "  FILLER"},
                                         StoreOptions{})
                            .ok());
        }
    }
    // Tuesday's newest report shown, a search for a text nowhere, and a key
    // pressed the first time events run: inside a walk, after 200 records
    // (insideWalk tells whether it was).
    void SearchWithAKeyInsideAWalk(const std::function<void()>& key, bool& insideWalk)
    {
        StartWithTwoDays();
        StoreManyOnSaturday(11, 1);
        viewing_.F8prior2Click();
        ASSERT_EQ(Shown(), "  TUESDAY TWO");
        viewing_.F7Search1Click();
        searchFields_ = {"no such text", ""};
        View().WalkYieldCount = 0;
        QTimer::singleShot(0, [&, key] {
            insideWalk = View().GetReportBusy;
            key();
        });
        EXPECT_TRUE(viewing_.View()->SearchOk(true, "no such text", "", SearchAnd));
        RunSearch(400);
    }
    // From the newest report, choose(1) narrows the view, a search for text
    // takes one step, then choose(0) widens it again: the search goes on from
    // the report on the screen and finds what the narrow choice passed over.
    void SearchWhileOneIsChosen(const std::function<void(int)>& choose, const std::string& text,
                                const std::string& found)
    {
        viewing_.F8prior2Click();
        choose(1);
        ASSERT_EQ(Shown(), "  TUESDAY ONE");
        viewing_.F7Search1Click();
        searchFields_ = {text, ""};
        ASSERT_TRUE(viewing_.View()->SearchOk(true, text, "", SearchAnd));
        ASSERT_TRUE(viewing_.SearchStepDue());
        choose(0);
        RunSearch();
        EXPECT_EQ(Shown(), found);
    }
    // F7, the texts typed into the search window, and its Ok (backward, AND).
    bool OpenSearch(const std::string& text1, const std::string& text2 = "")
    {
        viewing_.F7Search1Click();
        searchFields_ = {text1, text2};
        return viewing_.View()->SearchOk(true, text1, text2, SearchAnd);
    }
    // The idle passes' search steps, until none is due.
    void RunSearch(int most = 10)
    {
        for (int i = 0; i < most && viewing_.SearchStepDue(); ++i)
            viewing_.SearchStep();
    }
    // The body text of the report on the screen (its third line).
    std::string Shown() const
    {
        const auto& lines = viewing_.ViewModel()->Lines;
        return lines.size() > 2 ? lines[2] : "<nothing>";
    }
    ViewState& View() { return rig_.Core->View(); }

    ViewerRig rig_;
    ViewingSubsystem viewing_;
    N7Decoder decoder_;
    bool viewBoxVisible_ = false, searchWindow_ = false, dateOk_ = true, busyCursor_ = false;
    std::string terminalShown_, gotoDate_, gotoTime_, folderCaption_;
    std::optional<std::string> folderAnswer_;
    std::pair<std::string, std::string> searchFields_;
    std::deque<std::optional<int>> filterAnswers_, exchangeAnswers_;
    int beeps_ = 0;
};

TEST_F(ViewCommandsTest, F8AndF9WalkAcrossTheDaysAndBeepOnceTheEndIsKnown)
{
    StartWithTwoDays();
    viewing_.F8prior2Click();  // enters the view at the newest report
    EXPECT_TRUE(View().ViewMode);
    EXPECT_TRUE(viewBoxVisible_);
    EXPECT_EQ(Shown(), "  TUESDAY TWO");
    for (const char* expected : {"  TUESDAY ONE", "  MONDAY TWO TRUNK BLOCKED", "  MONDAY ONE"}) {
        viewing_.F8prior2Click();
        EXPECT_EQ(Shown(), expected);
    }
    viewing_.F8prior2Click();  // past the oldest: the oldest stays, F8 is spent
    EXPECT_TRUE(View().AtFirstReport);
    EXPECT_EQ(Shown(), "  MONDAY ONE");
    EXPECT_EQ(beeps_, 0);
    viewing_.F8prior2Click();
    EXPECT_EQ(beeps_, 1);
    viewing_.F9Next2Click();  // F9 clears AtFirstReport and steps
    EXPECT_FALSE(View().AtFirstReport);
    EXPECT_EQ(Shown(), "  MONDAY TWO TRUNK BLOCKED");
    viewing_.F9Next2Click();
    viewing_.F9Next2Click();
    viewing_.F9Next2Click();  // past the newest
    EXPECT_TRUE(View().AtLastReport);
    viewing_.F9Next2Click();
    EXPECT_EQ(beeps_, 2);
    viewing_.F8prior2Click();  // F8 clears AtLastReport, so F9 works again
    viewing_.F9Next2Click();
    EXPECT_EQ(beeps_, 2);
    EXPECT_EQ(Shown(), "  TUESDAY TWO");
}

TEST_F(ViewCommandsTest, EscSavesTheViewAndF6ReturnsToIt)
{
    ViewerCore& core = StartWithTwoDays();
    core.Settings().DefaultFilter = true;
    viewing_.F8prior2Click();
    viewing_.F8prior2Click();
    viewing_.F8prior2Click();
    ASSERT_EQ(Shown(), "  MONDAY TWO TRUNK BLOCKED");
    View().CurrentExchange = 1;
    viewing_.Esc1Click();
    EXPECT_FALSE(View().ViewMode);
    EXPECT_FALSE(viewBoxVisible_);
    EXPECT_EQ(View().CurrentFilter, 60);  // DefaultFilter
    EXPECT_EQ(View().CurrentExchange, 0);
    EXPECT_EQ(View().ShownRecNo, -1);
    viewing_.EnterSavedView();
    EXPECT_TRUE(View().ViewMode);
    EXPECT_EQ(Shown(), "  MONDAY TWO TRUNK BLOCKED");
    EXPECT_EQ(View().CurrentFilter, 0);
    EXPECT_EQ(View().CurrentExchange, 1);
}

TEST_F(ViewCommandsTest, F6ReturnsToTheOldestAndTheNewestReportToo)
{
    StartWithTwoDays();
    for (int i = 0; i < 4; ++i)
        viewing_.F8prior2Click();
    ASSERT_EQ(Shown(), "  MONDAY ONE");
    viewing_.Esc1Click();
    viewing_.EnterSavedView();
    EXPECT_EQ(Shown(), "  MONDAY ONE");

    for (int i = 0; i < 3; ++i)
        viewing_.F9Next2Click();
    ASSERT_EQ(Shown(), "  TUESDAY TWO");
    viewing_.Esc1Click();
    viewing_.EnterSavedView();
    EXPECT_EQ(Shown(), "  TUESDAY TWO");
}

// Esc on the newest report of the day, then a newer one arrives on-line:
// F6 returns to the report Esc left, not to the new one.
TEST_F(ViewCommandsTest, F6ReturnsToTheNewestReportEscLeftAfterANewerOneArrived)
{
    StartWithTwoDays();
    viewing_.F8prior2Click();
    ASSERT_EQ(Shown(), "  TUESDAY TWO");
    viewing_.Esc1Click();
    Store("2026-12-14", "11:30:00", 11, {"  TUESDAY NEWER", "  END"});
    viewing_.EnterSavedView();
    EXPECT_EQ(Shown(), "  TUESDAY TWO");
    viewing_.F9Next2Click();
    EXPECT_EQ(Shown(), "  TUESDAY NEWER");
}

// A report stored on-line before the one Esc left moves it up; F6 still
// returns to it, not to the report now in its old place.
TEST_F(ViewCommandsTest, F6ReturnsToTheSavedReportAfterAnEarlierOneWasStored)
{
    StartWithTwoDays();
    viewing_.F8prior2Click();
    viewing_.F8prior2Click();
    ASSERT_EQ(Shown(), "  TUESDAY ONE");
    viewing_.Esc1Click();
    Store("2026-12-14", "07:00:00", 11, {"  TUESDAY EARLY", "  END"});
    viewing_.EnterSavedView();
    EXPECT_EQ(Shown(), "  TUESDAY ONE");
    viewing_.F8prior2Click();
    EXPECT_EQ(Shown(), "  TUESDAY EARLY");
}

// The same when the collector files the earlier report: it tells the view
// nothing, and F6 still finds the saved report where it is now.
TEST_F(ViewCommandsTest, F6ReturnsToTheSavedReportAfterTheCollectorFiledOneBeforeIt)
{
    StartWithTwoDays();
    viewing_.F8prior2Click();
    viewing_.F8prior2Click();
    ASSERT_EQ(Shown(), "  TUESDAY ONE");
    viewing_.Esc1Click();
    T_ReportIndex_rec rec;
    rec.SetDate("20261214");
    rec.SetTime("070000");
    rec.Rrn = 11;
    rec.Group = 1;
    const std::string day = DayFolder(rig_.DataDir, "20261214");
    ASSERT_TRUE(StoreReportEntry(ReportDataFile(day, "20261214", 1), ReportIndexFile(day, "20261214"), rec,
                                 {test::HeaderLine("NORTH", "2026-12-14", "07:00:00"), "***  ALARM =0042.   0011",
                                  "  TUESDAY LATE"},
                                 StoreOptions{})
                    .ok());
    viewing_.EnterSavedView();
    EXPECT_EQ(Shown(), "  TUESDAY ONE");
    viewing_.F8prior2Click();
    EXPECT_EQ(Shown(), "  TUESDAY LATE");
}

// Esc pressed while a long walk lets events run: F6 returns to the report
// that was on the screen, not to where the walk had got to.
TEST_F(ViewCommandsTest, F6AfterEscInsideAWalkReturnsToTheReportOnTheScreen)
{
    StartWithTwoDays();
    Store("2026-12-11", "09:00:00", 11, {"  FRIDAY ONE", "  END"});
    StoreManyOnSaturday(168, 2);
    viewing_.F8prior2Click();
    filterAnswers_ = {1};  // group 1: RRN 11
    viewing_.F3filterClick();
    viewing_.F8prior2Click();
    ASSERT_EQ(Shown(), "  MONDAY ONE");
    View().WalkYieldCount = 0;
    bool escInsideTheWalk = false;
    QTimer::singleShot(0, [&] {
        escInsideTheWalk = View().GetReportBusy;
        viewing_.Esc1Click();
    });
    viewing_.F8prior2Click();
    ASSERT_TRUE(escInsideTheWalk);
    EXPECT_FALSE(View().ViewMode);
    viewing_.EnterSavedView();
    EXPECT_EQ(Shown(), "  MONDAY ONE");
    EXPECT_EQ(View().CurrentFilter, 1);
}

// Esc inside a long walk leaves the view for good: the walk going back to
// the report it started from puts nothing on the screen again, so "Expand N7"
// stays hidden on-line and no report counts as shown.
TEST_F(ViewCommandsTest, EscInsideAWalkPutsNothingBackOnTheScreen)
{
    ShowATraceReport();
    StoreManyOnSaturday(168, 2);
    ASSERT_TRUE(viewing_.ViewModel()->ExpandN7Visible);
    View().CurrentExchange = 5;  // nothing passes: the walk runs to the oldest
    View().WalkYieldCount = 0;
    bool escInsideTheWalk = false;
    QTimer::singleShot(0, [&] {
        escInsideTheWalk = View().GetReportBusy;
        viewing_.Esc1Click();
    });
    const uint64_t shownBefore = viewing_.ViewModel()->Shown;
    viewing_.F8prior2Click();
    ASSERT_TRUE(escInsideTheWalk);
    EXPECT_FALSE(View().ViewMode);
    EXPECT_FALSE(viewing_.ViewModel()->ExpandN7Visible);
    EXPECT_EQ(viewing_.ViewModel()->Shown, shownBefore);
    EXPECT_EQ(View().ShownRecNo, -1);
    // F6 still returns to the trace.
    viewing_.EnterSavedView();
    EXPECT_TRUE(viewing_.ViewModel()->ExpandN7Visible);
    EXPECT_EQ(int{View().Nav.IndexRecView.Rrn}, 121);
}

// Esc and then a key that enters the view again, both while a long walk
// lets events run: the walk still puts nothing on the screen, and the key
// does not enter the view under it (the walk would then show whatever
// record it read next, with the view's position moved under it).
TEST_F(ViewCommandsTest, AKeyThatEntersTheViewInsideAWalkLeftByEscIsRefused)
{
    const struct {
        const char* what;
        std::function<void()> key;
    } keys[] = {
        {"F8", [this] { viewing_.F8prior2Click(); }},
        {"F9", [this] { viewing_.F9Next2Click(); }},
        {"F6", [this] { viewing_.EnterSavedView(); }},
        {"Ok in the search window", [this] {
             viewing_.F7Search1Click();
             searchFields_ = {"monday", ""};
             viewing_.View()->SearchOk(true, "monday", "", SearchAnd);
         }},
    };
    StartWithTwoDays();
    StoreManyOnSaturday(168, 2);
    Store("2026-12-11", "09:00:00", 11, {"  FRIDAY ONE", "  END"});
    for (const auto& k : keys) {
        SCOPED_TRACE(k.what);
        viewing_.F8prior2Click();
        filterAnswers_ = {1};  // group 1: RRN 11; the walk back crosses Saturday
        viewing_.F3filterClick();
        viewing_.F8prior2Click();
        ASSERT_EQ(Shown(), "  MONDAY ONE");
        const uint64_t shownBefore = viewing_.ViewModel()->Shown;
        bool insideWalk = false;
        View().WalkYieldCount = 0;
        QTimer::singleShot(0, [&] {
            insideWalk = View().GetReportBusy;
            viewing_.Esc1Click();
            k.key();
        });
        viewing_.F8prior2Click();
        ASSERT_TRUE(insideWalk);
        EXPECT_FALSE(View().ViewMode);
        EXPECT_EQ(viewing_.ViewModel()->Shown, shownBefore);
        EXPECT_FALSE(View().SearchMode);
        EXPECT_FALSE(View().SearchFlag);
        searchWindow_ = false;
        // Once the walk is over the key works, and F6 still returns to Monday.
        viewing_.EnterSavedView();
        EXPECT_EQ(Shown(), "  MONDAY ONE");
        viewing_.Esc1Click();
    }
}

TEST_F(ViewCommandsTest, SelectionsRestoreOnCancelAndEnterTheViewOnOk)
{
    StartWithTwoDays();
    // F3 from on-line, cancelled: nothing moves.
    filterAnswers_ = {std::nullopt};
    viewing_.F3filterClick();
    EXPECT_FALSE(View().ViewMode);
    EXPECT_EQ(View().CurrentFilter, 0);
    // F4 from on-line with exchange 1: the view shows the newest of it.
    exchangeAnswers_ = {1};
    viewing_.F4Exchange1Click();
    EXPECT_TRUE(View().ViewMode);
    EXPECT_EQ(View().CurrentExchange, 1);
    EXPECT_EQ(Shown(), "  TUESDAY TWO");
    // F4 cancelled while viewing: the exchange from before stays; the view
    // moves back as after every selection.
    exchangeAnswers_ = {std::nullopt};
    viewing_.F4Exchange1Click();
    EXPECT_EQ(View().CurrentExchange, 1);
    EXPECT_EQ(Shown(), "  TUESDAY ONE");
    // F3 with filter 1 (report group 1 only) while viewing: the nearest
    // earlier report that passes.
    filterAnswers_ = {1};
    viewing_.F3filterClick();
    EXPECT_EQ(View().CurrentFilter, 1);
    EXPECT_EQ(Shown(), "  MONDAY ONE");
    EXPECT_EQ(View().NavDirection, 0);
}

// The default filter is the current one while on-line: a group taken out of
// it in "Filter Setup" stays out when F8 then enters the view.
TEST_F(ViewCommandsTest, AFilterEditedOnLineAppliesWhenTheViewIsEntered)
{
    ViewerCore& core = StartWithTwoDays();
    core.Settings().DefaultFilter = true;
    viewing_.F8prior2Click();
    viewing_.Esc1Click();
    ASSERT_EQ(View().CurrentFilter, 60);
    viewing_.SetDialogLinks({.Filter = [](FilterEditor& e) {
        e.ChooseFilter(60 - FilterEditor::FirstFilter);
        e.RemoveGroup("02 : ");  // RRN 168
        return e.OkClick();
    }});
    core.FiltersClick();
    ASSERT_EQ(core.Tables().FilterTable[60].Mask[1], '0');
    viewing_.F8prior2Click();
    EXPECT_EQ(Shown(), "  TUESDAY ONE");
}

TEST_F(ViewCommandsTest, FilterSetupOkThatCannotBeWrittenSaysSo)
{
    ViewerCore& core = StartWithTwoDays();
    const std::string before = test::ReadBytes(core.DataDir + "Kestova.Fil");
    viewing_.SetDialogLinks({.Filter = [](FilterEditor& e) {
        e.RemoveGroup("02 : ");
        return e.OkClick();
    }});
    rig_.Boxes.Clear();
    {
        test::FileSizeLimit full(10);
        core.FiltersClick();
    }
    EXPECT_EQ(test::ReadBytes(core.DataDir + "Kestova.Fil"), before);
    const auto boxes = rig_.Boxes.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "The filters could not be written; Kestova.Fil is kept as it was");
}

// F3, F4 or F5 pressed while a long walk lets events run would move the
// selection or the position under that walk, which then skips reports or
// leaves the view on a record of another day: the key is refused, and the
// walk ends where it would have.
TEST_F(ViewCommandsTest, SelectionKeysInsideALongWalkAreRefused)
{
    StartWithTwoDays();
    StoreManyOnSaturday(168, 2);
    Store("2026-12-11", "09:00:00", 11, {"  FRIDAY ONE", "  END"});
    viewing_.F8prior2Click();
    // Filter 1 (RRN 11) walks over Saturday.
    const struct {
        const char* what;
        std::function<void()> key;
    } keys[] = {
        {"F3, every group", [this] { filterAnswers_ = {0}; viewing_.F3filterClick(); }},
        {"F4, an exchange without reports", [this] { exchangeAnswers_ = {2}; viewing_.F4Exchange1Click(); }},
        {"F5, Tuesday 08:00", [this] {
             gotoDate_ = "20261214";
             gotoTime_ = "080000";
             viewing_.DateTime1Click();
         }},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.what);
        View().CurrentExchange = 0;
        filterAnswers_ = {1};
        viewing_.F3filterClick();
        gotoDate_ = "20261213";
        gotoTime_ = "090000";
        dateOk_ = true;
        viewing_.DateTime1Click();
        ASSERT_EQ(Shown(), "  MONDAY ONE");
        bool insideWalk = false;
        View().WalkYieldCount = 0;
        QTimer::singleShot(0, [&] {
            insideWalk = View().GetReportBusy;
            k.key();
        });
        viewing_.F8prior2Click();
        EXPECT_TRUE(insideWalk);
        EXPECT_EQ(Shown(), "  FRIDAY ONE");
        EXPECT_EQ(View().CurrentFilter, 1);
        EXPECT_EQ(View().CurrentExchange, 0);
        viewing_.F9Next2Click();
        EXPECT_EQ(Shown(), "  MONDAY ONE");
        filterAnswers_.clear();
        exchangeAnswers_.clear();
    }
}

TEST_F(ViewCommandsTest, F5GoesToTheDateAndTimeOrTheNextDayWithAnIndex)
{
    StartWithTwoDays();
    const struct {
        const char* date;
        const char* time;
        bool ok;
        const char* shown;
        const char* timeAfter;
    } cases[] = {
        {"20261213", "100000", true, "  MONDAY TWO TRUNK BLOCKED", "100000"},
        {"20261213", "093000", true, "  MONDAY ONE", "093000"},  // the nearest earlier
        {"20261210", "120000", true, "  MONDAY ONE", "000000"},  // no index: the next day, at 00:00:00
        {"20261214", "110000", true, "  TUESDAY TWO", "110000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.date) + " " + c.time);
        gotoDate_ = c.date;
        gotoTime_ = c.time;
        dateOk_ = c.ok;
        viewing_.DateTime1Click();
        EXPECT_TRUE(View().ViewMode);
        EXPECT_EQ(Shown(), c.shown);
        EXPECT_EQ(viewing_.View()->GotoTime(), c.timeAfter);
    }
    // Cancelled: the texts stay for the next F5, the view does not move.
    gotoDate_ = "20261213";
    gotoTime_ = "090000";
    dateOk_ = false;
    viewing_.DateTime1Click();
    EXPECT_EQ(Shown(), "  TUESDAY TWO");
    EXPECT_EQ(viewing_.View()->GotoDate(), "20261213");
}

// No report at or before the chosen time passes the filter: F5 shows the
// first one after it, and F9 goes on from there without skipping one.
TEST_F(ViewCommandsTest, F5BeforeEveryReportThatPassesShowsTheFirstAfterTheTime)
{
    StartWithTwoDays();
    Store("2026-12-12", "08:00:00", 168, {"  SATURDAY TRUNK", "  END"});
    Store("2026-12-12", "09:00:00", 11, {"  SATURDAY ONE", "  END"});
    Store("2026-12-12", "09:30:00", 11, {"  SATURDAY TWO", "  END"});
    viewing_.F8prior2Click();
    filterAnswers_ = {1};  // group 1: RRN 11
    viewing_.F3filterClick();
    ASSERT_EQ(Shown(), "  TUESDAY ONE");
    gotoDate_ = "20261212";
    gotoTime_ = "083000";
    dateOk_ = true;
    viewing_.DateTime1Click();
    EXPECT_EQ(Shown(), "  SATURDAY ONE");
    viewing_.F9Next2Click();
    EXPECT_EQ(Shown(), "  SATURDAY TWO");
}

// The same when the walk back from the time lets events run and the store
// files a late report before the place meanwhile: F5 still shows the first
// report after the time, not the one shown before.
TEST_F(ViewCommandsTest, F5BeforeEveryReportThatPassesShowsTheFirstAfterTheTimeWhenAReportIsFiledMeanwhile)
{
    ASSERT_TRUE(F5ToSaturdayRunning([&] { Store("2026-12-12", "00:00:00", 168, {"  SATURDAY LATE", "  END"}); }));
    EXPECT_EQ(Shown(), "  SATURDAY ONE");
}

// A late report that passes, filed between the time and the first report
// after it while the walk back runs, is the first after the time now: F5
// shows it, not the one that followed before.
TEST_F(ViewCommandsTest, F5ShowsALateReportFiledAfterTheTimeWhileTheWalkRuns)
{
    ASSERT_TRUE(F5ToSaturdayRunning([&] { Store("2026-12-12", "00:04:00", 11, {"  SATURDAY LATE", "  END"}); }));
    EXPECT_EQ(Shown(), "  SATURDAY LATE");
    viewing_.F9Next2Click();
    EXPECT_EQ(Shown(), "  SATURDAY ONE");
}

// Esc stops a search while F5's walk back runs: the walk to the newest
// report that Esc asks for is the last word, even when that report is of the
// day chosen; F5 does not go on to the first report after its time.
TEST_F(ViewCommandsTest, EscInsideAnF5SearchWalkLeavesTheNewestReport)
{
    std::filesystem::create_directories(rig_.DataDir);
    rig_.Start("");
    StoreManyOnSaturday(168, 2, "20261214");
    Store("2026-12-14", "08:00:00", 11, {"  TUESDAY ONE", "  END"});
    Store("2026-12-14", "11:00:00", 11, {"  TUESDAY TWO", "  END"});
    viewing_.F8prior2Click();
    filterAnswers_ = {1};  // group 1: RRN 11
    viewing_.F3filterClick();
    viewing_.F9Next2Click();
    ASSERT_EQ(Shown(), "  TUESDAY TWO");
    searchFields_ = {"no such text", ""};
    ASSERT_TRUE(viewing_.View()->SearchOk(true, "no such text", "", SearchAnd));
    gotoDate_ = "20261214";
    gotoTime_ = "000300";
    dateOk_ = true;
    View().WalkYieldCount = 0;
    bool escInsideTheWalk = false;
    QTimer::singleShot(0, [&] {
        escInsideTheWalk = View().GetReportBusy;
        viewing_.Esc1Click();
    });
    viewing_.DateTime1Click();
    ASSERT_TRUE(escInsideTheWalk);
    EXPECT_FALSE(View().SearchMode);
    EXPECT_EQ(Shown(), "  TUESDAY TWO");
}

// Esc leaves the view while F5's walk back runs: nothing is put on the
// hidden view afterwards, neither the report after the time nor another.
TEST_F(ViewCommandsTest, EscInsideTheWalkOfF5PutsNothingOnTheScreen)
{
    uint64_t shownAtEsc = 0;
    ASSERT_TRUE(F5ToSaturdayRunning([&] {
        shownAtEsc = viewing_.ViewModel()->Shown;
        viewing_.Esc1Click();
    }));
    EXPECT_FALSE(View().ViewMode);
    EXPECT_EQ(viewing_.ViewModel()->Shown, shownAtEsc);
    EXPECT_EQ(View().ShownRecNo, -1);
}

TEST_F(ViewCommandsTest, TheViewReturnsOnLineAfterTenIdleMinutesButNeverOnComb)
{
    ViewerCore& core = StartWithTwoDays();
    for (const bool comb : {false, true}) {
        SCOPED_TRACE(comb ? "COMB" : "COM1");
        core.Settings().ComPortName = comb ? "COMB" : "COM1";
        viewing_.F8prior2Click();
        ASSERT_TRUE(View().ViewMode);
        for (int minute = 1; minute <= 9; ++minute)
            core.Timer60SecTimer();
        EXPECT_TRUE(View().ViewMode);
        viewing_.RestartViewIdleTime();  // a view key
        for (int minute = 1; minute <= 9; ++minute)
            core.Timer60SecTimer();
        EXPECT_TRUE(View().ViewMode);
        core.Timer60SecTimer();
        EXPECT_EQ(View().ViewMode, comb);
        if (!comb) {
            // Unlike Esc, the time-out keeps nothing for F6.
            viewing_.EnterSavedView();
            EXPECT_FALSE(View().ViewMode);
        }
    }
}

TEST_F(ViewCommandsTest, BusyFlagsRefuseTheirCommands)
{
    ViewerCore& core = StartWithTwoDays();
    viewing_.F8prior2Click();
    ASSERT_EQ(Shown(), "  TUESDAY TWO");
    // The DDE flag is the macro's own; it is set here as a running COPY has it.
    bool ddeBusy = false, reloadBusy = false;
    ViewEngineParts parts{View(), rig_.DataDir, core.Settings(), core.Tables(), {}, {}, {}, {}, nullptr, nullptr, nullptr,
                          [&] { return ddeBusy; }, [&] { return reloadBusy; }};
    viewing_.StartViewEngine(parts);
    View().ViewMode = true;
    const struct {
        const char* name;
        void (ViewingSubsystem::*command)();
        bool refusedByDde, refusedByReload;
    } commands[] = {
        {"F3", &ViewingSubsystem::F3filterClick, true, true},
        {"F4", &ViewingSubsystem::F4Exchange1Click, true, false},
        {"F5", &ViewingSubsystem::DateTime1Click, true, true},
        {"F7", &ViewingSubsystem::F7Search1Click, true, true},
        {"F8", &ViewingSubsystem::F8prior2Click, false, true},
        {"F9", &ViewingSubsystem::F9Next2Click, false, true},
        {"Esc", &ViewingSubsystem::Esc1Click, true, false},
    };
    for (const auto& c : commands) {
        for (const bool dde : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (dde ? " DdeBusy" : " BehaviorReloadBusy"));
            ddeBusy = dde;
            reloadBusy = !dde;
            const bool refused = dde ? c.refusedByDde : c.refusedByReload;
            filterAnswers_ = {std::nullopt};
            exchangeAnswers_ = {std::nullopt};
            const uint64_t shownBefore = viewing_.ViewModel()->Shown;
            const int beepsBefore = beeps_;
            searchWindow_ = false;
            View().ViewMode = true;
            // F9 beeps when it acts; F8 walks.
            View().AtFirstReport = false;
            View().AtLastReport = true;
            (viewing_.*c.command)();
            const bool acted = filterAnswers_.empty() || exchangeAnswers_.empty() || searchWindow_ || !View().ViewMode
                || viewing_.ViewModel()->Shown != shownBefore || beeps_ != beepsBefore;
            EXPECT_EQ(acted, !refused);
        }
    }
}

TEST_F(ViewCommandsTest, SearchFromTheWindowFindsTheTextAndEscEndsItInTwoSteps)
{
    StartWithTwoDays();
    viewing_.F8prior2Click();
    viewing_.F7Search1Click();
    EXPECT_TRUE(searchWindow_);
    searchFields_ = {"->", ""};
    // "->" is no text: the search ends before it starts.
    EXPECT_FALSE(viewing_.View()->SearchOk(true, "->", "", SearchAnd));
    EXPECT_FALSE(View().SearchMode);
    EXPECT_FALSE(searchWindow_);
    EXPECT_TRUE(OpenSearch("trunk blocked"));
    // The idle pass walks on until the hit is on the screen.
    RunSearch();
    const auto& lines = viewing_.ViewModel()->Lines;
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], "->MONDAY TWO TRUNK BLOCKED");
    EXPECT_EQ(lines[3], "->>>");
    // Esc in search mode keeps the view and shows the newest report.
    viewing_.Esc1Click();
    EXPECT_TRUE(View().ViewMode);
    EXPECT_FALSE(View().SearchMode);
    EXPECT_FALSE(searchWindow_);
    EXPECT_EQ(Shown(), "  TUESDAY TWO");
    viewing_.Esc1Click();
    EXPECT_FALSE(View().ViewMode);
}

// The view shows the hourglass while a search walks, and the default cursor
// again once the hit is on the screen or the search has run off the store.
TEST_F(ViewCommandsTest, TheViewShowsTheHourglassWhileASearchWalks)
{
    StartWithTwoDays();
    viewing_.F8prior2Click();
    EXPECT_TRUE(OpenSearch("trunk blocked"));
    ASSERT_TRUE(viewing_.SearchStepDue());
    EXPECT_TRUE(busyCursor_);
    RunSearch();
    ASSERT_EQ(Shown(), "->MONDAY TWO TRUNK BLOCKED");
    EXPECT_FALSE(busyCursor_);

    EXPECT_TRUE(OpenSearch("no such text"));
    EXPECT_TRUE(busyCursor_);
    RunSearch();
    EXPECT_FALSE(View().SearchFlag);
    EXPECT_FALSE(busyCursor_);

    // Ten idle minutes in a search still walking end it on-line.
    EXPECT_TRUE(OpenSearch("no such text"));
    ASSERT_TRUE(viewing_.SearchStepDue());
    ASSERT_TRUE(busyCursor_);
    for (int minute = 0; minute < 10; ++minute)
        viewing_.ViewTimeoutMinute();
    ASSERT_FALSE(View().ViewMode);
    EXPECT_FALSE(View().SearchMode);
    EXPECT_FALSE(busyCursor_);
}

// Ok with the second text alone starts searching without a step; the next
// F8 with the first field still empty ends the search.
TEST_F(ViewCommandsTest, OnlyASecondTextSearchesNothingAndTheNextStepEndsTheSearch)
{
    StartWithTwoDays();
    viewing_.F8prior2Click();
    EXPECT_TRUE(OpenSearch("", "trunk"));
    EXPECT_TRUE(View().SearchMode);
    EXPECT_FALSE(viewing_.SearchStepDue());
    EXPECT_EQ(Shown(), "  TUESDAY TWO");
    viewing_.F8prior2Click();
    EXPECT_FALSE(View().SearchMode);
    EXPECT_FALSE(View().SearchFlag);
    EXPECT_FALSE(searchWindow_);
    EXPECT_EQ(Shown(), "  TUESDAY TWO");
}

// Ok with both fields emptied ends a running search: F8 then steps to the
// report before, as without a search.
TEST_F(ViewCommandsTest, AnEmptyOkEndsTheSearchAndF8StepsAgain)
{
    StartWithTwoDays();
    viewing_.F8prior2Click();
    EXPECT_TRUE(OpenSearch("trunk blocked"));
    RunSearch();
    ASSERT_EQ(Shown(), "->MONDAY TWO TRUNK BLOCKED");

    EXPECT_FALSE(OpenSearch(""));
    EXPECT_FALSE(searchWindow_);
    EXPECT_FALSE(View().SearchMode);
    viewing_.F8prior2Click();
    RunSearch();
    EXPECT_EQ(Shown(), "  MONDAY ONE");
    EXPECT_FALSE(View().SearchMode);
}

// A search that runs off the end of the store leaves the view on the report
// it started from, which stays on the screen: the keys, the print and the
// exclusion list act on that report, not on the last one searched.
TEST_F(ViewCommandsTest, ASearchWithoutAHitLeavesTheViewOnTheReportItStartedFrom)
{
    StartWithTwoDays();
    viewing_.F8prior2Click();
    ASSERT_EQ(Shown(), "  TUESDAY TWO");
    for (const bool backward : {true, false}) {
        SCOPED_TRACE(backward ? "backward" : "forward");
        viewing_.F7Search1Click();
        searchFields_ = {"no such text", ""};
        EXPECT_TRUE(viewing_.View()->SearchOk(backward, "no such text", "", SearchAnd));
        RunSearch();
        EXPECT_FALSE(View().SearchFlag);
        EXPECT_EQ(Shown(), "  TUESDAY TWO");
        EXPECT_EQ(View().Nav.IndexRecView.TimeText(), "110000");
        // The exclusion window's field names it too, not the last one searched.
        EXPECT_EQ(viewing_.ViewModel()->ExcludeRrnField, "00168");
        viewing_.View()->CancelSearch(true);
    }
    viewing_.F8prior2Click();
    EXPECT_EQ(Shown(), "  TUESDAY ONE");
    EXPECT_EQ(beeps_, 0);
}

// A search that the idle pass walks off the end of the store stops, and its
// window goes with it: nothing is searched any more.
TEST_F(ViewCommandsTest, ASearchThatRunsOffTheStoreHidesItsWindow)
{
    StartWithTwoDays();
    viewing_.F8prior2Click();
    EXPECT_TRUE(OpenSearch("no such text"));
    ASSERT_TRUE(viewing_.SearchStepDue());  // the end comes in an idle step
    EXPECT_TRUE(searchWindow_);
    RunSearch();
    EXPECT_FALSE(View().SearchFlag);
    EXPECT_FALSE(searchWindow_);
    EXPECT_EQ(Shown(), "  TUESDAY TWO");
}

// Between two steps of a search the walk stands on the last report searched,
// not on the one on the screen: Exclude RRN and Print take the report on the
// screen, and a search stopped there goes on with F8 from it.
TEST_F(ViewCommandsTest, BetweenSearchStepsTheKeysActOnTheReportOnTheScreen)
{
    PrintRecordingCanvas canvas({"Office"});
    PrintWindowLinks printing;
    printing.Canvas = &canvas;
    viewing_.SetPrintLinks(std::move(printing));
    ViewerCore& core = StartWithTwoDays();
    core.Settings().PrinterName = "Office";
    viewing_.StartupInitPrinter();
    ASSERT_TRUE(viewing_.PrinterReady());
    viewing_.F8prior2Click();
    ASSERT_EQ(Shown(), "  TUESDAY TWO");
    ASSERT_TRUE(OpenSearch("no such text"));
    ASSERT_TRUE(viewing_.SearchStepDue());  // TUESDAY ONE searched
    ASSERT_EQ(Shown(), "  TUESDAY TWO");

    viewing_.ExcludeRRN1Click();
    EXPECT_EQ(viewing_.ViewModel()->ExcludeRrnField, "00168");
    viewing_.Print1Click();
    const auto entry = ReadPrintQueueEntry(rig_.DataDir, 0);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->DateText(), "20261214");
    EXPECT_EQ(int32_t{entry->IndexRec}, 1);

    viewing_.StopSearch();
    viewing_.F8prior2Click();
    EXPECT_EQ(Shown(), "  TUESDAY ONE");
}

// New texts typed while a search is between its steps are looked for from
// the report on the screen: the reports the old texts were looked for in lie
// between it and the place the old search had reached.
TEST_F(ViewCommandsTest, NewTextsSearchFromTheReportOnTheScreen)
{
    StartWithTwoDays();
    viewing_.F8prior2Click();
    ASSERT_EQ(Shown(), "  TUESDAY TWO");
    ASSERT_TRUE(OpenSearch("no such text"));
    ASSERT_TRUE(viewing_.SearchStepDue());  // TUESDAY ONE searched

    ASSERT_TRUE(OpenSearch("tuesday one"));
    RunSearch();
    EXPECT_EQ(Shown(), "->TUESDAY ONE");
}

// A filter chosen while a search is between its steps applies from the
// report on the screen: the reports the old filter left out, between it and
// the place the search had reached, are searched too.
TEST_F(ViewCommandsTest, AFilterChosenDuringASearchSearchesFromTheReportOnTheScreen)
{
    StartWithTwoDays();
    // Group 1 (RRN 11): MONDAY ONE searched, MONDAY TWO left out.
    SearchWhileOneIsChosen([this](int group) {
        filterAnswers_ = {group};
        viewing_.F3filterClick();
    }, "monday two", "->MONDAY TWO TRUNK BLOCKED");
}

// The same for the exchange: a report of another exchange, passed over while
// only NORTH was chosen, is searched once every exchange is.
TEST_F(ViewCommandsTest, AnExchangeChosenDuringASearchSearchesFromTheReportOnTheScreen)
{
    StartWithTwoDays();
    Store("2026-12-13", "10:30:00", 11, {"  MONDAY SOUTH", "  END"}, "SOUTH");
    // Exchange 1: NORTH only.
    SearchWhileOneIsChosen([this](int exchange) {
        exchangeAnswers_ = {exchange};
        viewing_.F4Exchange1Click();
    }, "monday south", "->MONDAY SOUTH");
}

// The viewed day's index gone: the walk that finds it missing moves to the
// earlier day without reading it, so the next one reads that day's newest.
TEST_F(ViewCommandsTest, AfterTheViewedDaysIndexIsGoneTheSearchReadsTheEarlierDayWhole)
{
    StartWithTwoDays();
    viewing_.F8prior2Click();
    viewing_.F8prior2Click();
    ASSERT_EQ(Shown(), "  TUESDAY ONE");
    const std::string tuesday = DayFolder(rig_.DataDir, "20261214");
    ASSERT_TRUE(std::filesystem::remove(ReportIndexFile(tuesday, "20261214")));
    ASSERT_TRUE(OpenSearch("monday two"));
    RunSearch();
    EXPECT_EQ(Shown(), "->MONDAY TWO TRUNK BLOCKED");
}

// Every index gone under a search: the walk finds no report anywhere, and
// the search stops there, as at the end of the store, instead of being
// walked again by every idle pass, each one telling the terminal so.
TEST_F(ViewCommandsTest, ASearchInAStoreWithoutAnIndexStops)
{
    StartWithTwoDays();
    viewing_.F8prior2Click();
    ASSERT_EQ(Shown(), "  TUESDAY TWO");
    for (const char* day : {"20261213", "20261214"})
        ASSERT_TRUE(std::filesystem::remove(ReportIndexFile(DayFolder(rig_.DataDir, day), day)));
    EXPECT_TRUE(OpenSearch("monday"));
    EXPECT_FALSE(View().SearchFlag);
    EXPECT_FALSE(viewing_.SearchStepDue());
    EXPECT_FALSE(searchWindow_);
    EXPECT_EQ(Shown(), "  TUESDAY TWO");
}

// Esc pressed while a search walk lets events run: that walk stops, and the
// view still shows the newest report, not the last one searched.
TEST_F(ViewCommandsTest, EscDuringASearchWalkShowsTheNewestReport)
{
    bool escPressed = false;
    ASSERT_NO_FATAL_FAILURE(SearchWithAKeyInsideAWalk([&] { viewing_.Esc1Click(); }, escPressed));
    ASSERT_TRUE(escPressed);
    EXPECT_FALSE(View().SearchMode);
    EXPECT_TRUE(View().ViewMode);
    EXPECT_EQ(Shown(), "  TUESDAY TWO");
    EXPECT_EQ(View().Nav.IndexRecView.TimeText(), "110000");
}

// The pop-up list's way into the view, as the viewer hands it to the call-out.
struct PopUpCatcher final : NullCallOutServices {
    void AttachViewer(const CallOutViewerLinks& links) override { Host = links.PopUp; }
    PopUpHost* Host = nullptr;
};

// An alarm opened while a search runs ends the search, and its window and
// hourglass go with it: left on top, the window would hide the alarm's
// report, and the next F8 would take up its texts and search again instead
// of stepping.
TEST_F(ViewCommandsTest, AnAlarmThatEndsASearchTakesTheSearchWindowAway)
{
    PopUpCatcher callOut;
    rig_.CallOutUsed = &callOut;
    StartWithTwoDays();
    ASSERT_NE(callOut.Host, nullptr);
    viewing_.F8prior2Click();
    ASSERT_TRUE(OpenSearch("no such text"));
    ASSERT_TRUE(viewing_.SearchStepDue());
    ASSERT_TRUE(searchWindow_);
    ASSERT_TRUE(busyCursor_);

    const std::string day = DayFolder(rig_.DataDir, "20261214");
    const auto rec = ReadIndexRecord(ReportIndexFile(day, "20261214"), 0);
    ASSERT_TRUE(rec);
    ASSERT_TRUE(OpenAlarm(AlarmLine(*rec, 0), rig_.DataDir, callOut.Host->AlarmView()));
    EXPECT_EQ(Shown(), "  TUESDAY ONE");
    EXPECT_FALSE(View().SearchMode);
    EXPECT_FALSE(searchWindow_);
    EXPECT_FALSE(busyCursor_);
    viewing_.F8prior2Click();
    EXPECT_EQ(Shown(), "  MONDAY TWO TRUNK BLOCKED");
}

// Alt+F7 pressed while a search walk lets events run: the search stops on
// the report on the screen, not on whatever report that walk reaches next.
TEST_F(ViewCommandsTest, AltF7DuringASearchWalkStaysOnTheReportOnTheScreen)
{
    bool stopped = false;
    ASSERT_NO_FATAL_FAILURE(SearchWithAKeyInsideAWalk([&] { viewing_.StopSearch(); }, stopped));
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(View().SearchMode);
    EXPECT_EQ(Shown(), "  TUESDAY TWO");
    viewing_.F8prior2Click();
    EXPECT_EQ(Shown(), "  TUESDAY ONE");
}

TEST_F(ViewCommandsTest, HelpOnRrnStartsTheBrowserWithThePageOrNamesBothPrograms)
{
    ViewerCore& core = StartWithTwoDays();
    const std::string help = rig_.Root + "help/";
    std::filesystem::create_directories(help + "def_lang");
    test::WriteBytes(help + "RDHELP.HTML", "main");
    test::WriteBytes(help + "def_lang/REPORT_HELP.INDEX", "00011 A011\r\n00168 B168\r\n");
    test::WriteBytes(help + "B168.HTML", "page");
    // A recording script stands in for the browser.
    const std::string record = rig_.Root + "args.txt";
    const std::string browser = rig_.Root + "browser.sh";
    test::WriteBytes(browser, "#!/bin/sh\nprintf '%s|' \"$@\" > '" + record + "'\n");
    std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
    ViewerSettings& s = core.Settings();
    s.FirefoxLocation = rig_.Root + "no-such-browser";
    s.IExploreLocation = browser;

    // Help Setup: the folder chosen gets its "/".
    folderAnswer_ = help.substr(0, help.size() - 1);
    viewing_.HelpSetup1Click();
    EXPECT_EQ(folderCaption_, "Select Rnn Help Directory (where RDHELP.HTML is)");
    EXPECT_EQ(s.Help_RRN_location, help);

    const auto ranWith = [&] {
        for (int i = 0; i < 500 && test::ReadBytes(record).empty(); ++i)
            QThread::msleep(10);
        const std::string got = test::ReadBytes(record);
        std::filesystem::remove(record);
        return got;
    };
    viewing_.HelponRRN1Click();  // on-line: the main page
    EXPECT_EQ(ranWith(), help + "RDHELP.HTML|");
    viewing_.F8prior2Click();  // RRN 168
    viewing_.HelponRRN1Click();
    EXPECT_EQ(ranWith(), help + "B168.HTML|");
    viewing_.F8prior2Click();  // RRN 11: its page is missing, nothing starts
    viewing_.HelponRRN1Click();
    s.IExploreLocation = rig_.Root + "no-such-either";
    viewing_.Esc1Click();
    rig_.Boxes.Clear();
    viewing_.HelponRRN1Click();
    const auto boxes = rig_.Boxes.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, s.FirefoxLocation + " and\r\n" + s.IExploreLocation + "\r\n not found!");
    EXPECT_FALSE(test::PathExists(record));
}

TEST_F(ViewCommandsTest, ExpandN7RefillsTheViewWithTheDecodedTrace)
{
    ShowATraceReport();
    const ReportViewModel& model = *viewing_.ViewModel();
    ASSERT_TRUE(model.ExpandN7Visible);
    const auto before = model.Lines;
    const uint64_t shown = model.Shown;
    viewing_.ExpandN71Click();
    EXPECT_FALSE(model.ExpandN7Visible);
    EXPECT_TRUE(model.N7Expanded);
    EXPECT_GT(model.Shown, shown);  // the view box takes the new lines
    EXPECT_GT(model.Lines.size(), before.size());
    const auto sio = std::find_if(model.Lines.begin(), model.Lines.end(),
                                  [](const std::string& l) { return l.starts_with("  SIO         : 85 - SSF: 8 - "); });
    EXPECT_NE(sio, model.Lines.end());
    // An RRN other than 121 leaves the view as it is.
    viewing_.F8prior2Click();
    const auto other = model.Lines;
    viewing_.ExpandN71Click();
    EXPECT_EQ(model.Lines, other);
    EXPECT_FALSE(model.N7Expanded);
}

// A search step without a hit leaves the view as it is: "Expand N7" stays
// with the trace on the screen, and so does its expansion, which Print
// prints as shown.
TEST_F(ViewCommandsTest, ASearchStepWithoutAHitLeavesTheN7ExpansionAlone)
{
    ShowATraceReport();
    const ReportViewModel& model = *viewing_.ViewModel();
    ASSERT_TRUE(OpenSearch("no such text"));
    ASSERT_TRUE(viewing_.SearchStepDue());  // TUESDAY TWO searched
    EXPECT_TRUE(model.ExpandN7Visible);
    viewing_.ExpandN71Click();
    ASSERT_TRUE(model.N7Expanded);
    viewing_.SearchStep();  // TUESDAY ONE searched
    ASSERT_TRUE(viewing_.SearchStepDue());
    EXPECT_TRUE(model.N7Expanded);
}

// The expansion lets window events run after every line; a move to another
// report meanwhile must keep that report on the screen.
TEST_F(ViewCommandsTest, ExpandN7LeavesAReportShownDuringTheExpansionAlone)
{
    ShowATraceReport();
    const ReportViewModel& model = *viewing_.ViewModel();
    ASSERT_TRUE(model.ExpandN7Visible);
    bool moved = false;
    decoder_.SetPendingEventsHook([&] {
        if (!moved) {
            moved = true;
            viewing_.F8prior2Click();
        }
    });
    viewing_.ExpandN71Click();
    ASSERT_TRUE(moved);
    EXPECT_EQ(Shown(), "  TUESDAY TWO");
    EXPECT_FALSE(model.N7Expanded);  // Print queues that report, not the trace's lines
    EXPECT_EQ(std::count_if(model.Lines.begin(), model.Lines.end(),
                            [](const std::string& l) { return l.starts_with("  SIO "); }),
              0);
}

// "Expand N7" asked for on another trace while the first one's expansion
// runs is refused; the command stays for that trace instead of vanishing.
TEST_F(ViewCommandsTest, ExpandN7RefusedDuringAnExpansionKeepsTheCommand)
{
    ShowATraceReport();
    Store("2026-12-14", "11:15:00", 121,
          {"START OF RECORDING", "SENT", "", "85 01 02 03 04 05 06 10 00", "", "REPORT"});
    const ReportViewModel& model = *viewing_.ViewModel();
    viewing_.F8prior2Click();
    viewing_.F9Next2Click();  // the trace of 11:30 again
    ASSERT_TRUE(model.ExpandN7Visible);
    bool moved = false;
    decoder_.SetPendingEventsHook([&] {
        if (!moved) {
            moved = true;
            viewing_.F8prior2Click();  // the trace of 11:15
            viewing_.ExpandN71Click();
        }
    });
    viewing_.ExpandN71Click();
    ASSERT_TRUE(moved);
    ASSERT_EQ(int{View().Nav.IndexRecView.Rrn}, 121);
    EXPECT_FALSE(model.N7Expanded);
    EXPECT_TRUE(model.ExpandN7Visible);
    decoder_.SetPendingEventsHook({});
    viewing_.ExpandN71Click();
    EXPECT_TRUE(model.N7Expanded);
}

TEST_F(ViewCommandsTest, CtrlF2CompactsAnRrn1567ReportOnce)
{
    StartWithTwoDays();
    std::vector<std::string> body{std::string(24, ' ') + "01567 TRAFFIC"};
    for (int i = 3; i < 32; ++i)
        body.push_back("  LINE " + std::to_string(i));
    Store("2026-12-14", "11:30:00", 1567, body);
    viewing_.F8prior2Click();
    ReportViewModel& model = viewing_.Display()->Model();
    ASSERT_EQ(int{View().Nav.IndexRecView.Rrn}, 1567);
    ASSERT_TRUE(model.Compressed1567);  // shown compact already
    const auto compact = model.Lines;

    // F9 at the newest report shows nothing; the compact lines stay and
    // Ctrl+F2 leaves them alone.
    viewing_.F9Next2Click();
    viewing_.F9Next2Click();
    EXPECT_EQ(model.Lines, compact);
    viewing_.Compress1567Click();
    EXPECT_EQ(model.Lines, compact);

    // Lines not yet compact are compacted by Ctrl+F2, once.
    std::vector<std::string> full{"HEADER", "ALARM", body[0]};
    full.insert(full.end(), body.begin() + 1, body.end());
    std::vector<std::string> expected = full;
    ViewText expectedView(expected);
    ASSERT_TRUE(Compress1567(expectedView));
    model.Lines = full;
    model.Compressed1567 = false;
    const uint64_t shown = model.Shown;
    viewing_.Compress1567Click();
    EXPECT_EQ(model.Lines, expected);
    EXPECT_TRUE(model.Compressed1567);
    EXPECT_GT(model.Shown, shown);
    viewing_.Compress1567Click();
    EXPECT_EQ(model.Lines, expected);

    // Another report is never touched.
    viewing_.F8prior2Click();
    ASSERT_NE(int{View().Nav.IndexRecView.Rrn}, 1567);
    const auto other = model.Lines;
    viewing_.Compress1567Click();
    EXPECT_EQ(model.Lines, other);
}

} // namespace
} // namespace kestova
