// The walk through the day index over stores written by the real writers,
// and the report filter as a table of cases.

#include "tests/viewing/WalkFixture.h"

#include "core/Mnemonics.h"
#include "core/TextRoutines.h"
#include "core/store/Defrag.h"
#include "core/store/StoreFormat.h"
#include "platform/ErrorLog.h"
#include "platform/TickWait.h"
#include "tests/TestFiles.h"
#include "viewing/DdeInterface.h"
#include "viewing/ReportViewEngine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace kestova {
namespace {

using Shown = test::WalkFixture::Shown;
using test::HeaderLine;

class ReportWalkTest : public test::WalkFixture {
protected:
    // Five days, two of them without reports; every entry kind and every
    // sub-folder form:
    //   10th: the collector (packed entries, sub-folder named after the exchange)
    //   12th: the viewer with line codes in the day folder, and an entry of
    //         the shared writer in the numbered sub-folder "07/"
    //   14th (today): the viewer without line codes, multi-port (named sub-folder)
    void BuildStore()
    {
        PutCollector("20261210", "08:00:00", 168);
        PutCollector("20261210", "09:00:00", 35);
        PutViewer("20261212", "10:00:00", 11);
        PutViewer("20261212", "11:00:00", 4242);  // not in the RRN table
        PutNumbered("20261212", "120000", 35);
        settings_.Compress = false;
        settings_.UseMulti = true;
        PutViewer("20261214", "06:00:00", 168);
        PutViewer("20261214", "07:00:00", 1692);
        settings_.Compress = true;
        settings_.UseMulti = false;
        SetDay("20261214");
        clock_.Set(QDateTime(QDate(2026, 12, 14), QTime(12, 0)));
    }
    // Today: one RRN 168 report at 00:01 and 300 RRN 11 reports after it, the
    // newest shown; a walk back to the first lets events run on the way.
    void ShowLongDay(const std::string& date)
    {
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Day(date))));
        const auto put = [&](const std::string& time, int16_t rrn) {
            T_ReportIndex_rec rec;
            rec.SetDate(date);
            rec.SetTime(time);
            rec.Rrn = rrn;
            rec.Group = static_cast<uint8_t>(RrnToType(tables_, rrn).Group);
            ASSERT_TRUE(StoreReportEntry(ReportDataFile(Day(date), date, rec.Group), Index(date), rec,
                                         std::vector<std::string>{HeaderLine("NORTH", Dashed(date),
                                                                             time.substr(0, 2) + ":" + time.substr(2, 2)
                                                                                 + ":" + time.substr(4, 2)),
                                                                  test::Alarm(rrn), "X"},
                                         StoreOptions{})
                            .ok());
        };
        put("000100", 168);
        for (int i = 0; i < 300; ++i)
            put("01" + LongToText(i / 60, 2, true) + LongToText(i % 60, 2, true), 11);
        clock_.Set(QDateTime(QDate(2026, 12, 14), QTime(12, 0)));
        F8(true);
        ASSERT_EQ(LastShown(), (Shown{date, 300, "01:04:59"}));
    }
    // The view's filter passes one group only.
    void OnlyGroup(int group)
    {
        view_.CurrentFilter = 1;
        view_.CurrentFilterMask = std::string(40, '0');
        view_.CurrentFilterMask[static_cast<std::size_t>(group - 1)] = '1';
    }
    void PutNumbered(const std::string& date, const std::string& time, int16_t rrn)
    {
        const std::string folder = Day(date) + "07/";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
        T_ReportIndex_rec rec;
        rec.SetDate(date);
        rec.SetTime(time);
        rec.Rrn = rrn;
        rec.Group = 4;
        rec.Exchange = 7;
        rec.Flags = IdxFlagSubDir;
        const std::string header = HeaderLine("SOUTH", Dashed(date), time.substr(0, 2) + ":" + time.substr(2, 2) + ":"
                                                                         + time.substr(4, 2));
        ASSERT_TRUE(StoreReportEntry(ReportDataFile(folder, date, 4), Index(date), rec,
                                     std::vector<std::string>{header, test::Alarm(rrn), "NUMBERED"}, StoreOptions{})
                        .ok());
    }

    // Three collector reports of 14 December (RRN 168, 11, 168) seen at noon;
    // the data file that holds the middle one, its record and its path.
    std::pair<T_ReportIndex_rec, std::string> ThreeReportsAndTheMiddleOnesFile()
    {
        PutCollector("20261214", "08:00:00", 168);
        PutCollector("20261214", "09:00:00", 11);
        PutCollector("20261214", "10:00:00", 168);
        clock_.Set(QDateTime(QDate(2026, 12, 14), QTime(12, 0)));
        const auto rec = ReadIndexRecord(Index(), 1);
        EXPECT_TRUE(rec);
        if (!rec)
            return {};
        return {*rec, ReportDataFile(Day() + ExchangeSubDir(rec->Exchange, rec->Flags, tables_.ExchangeNames),
                                     "20261214", rec->Group)};
    }

    // The 14th's index goes while its report is shown: F8 has nothing to show.
    void TheViewedDayLosesItsIndexAndF8ShowsNothing()
    {
        ASSERT_TRUE(QFile::remove(QString::fromStdString(Index("20261214"))));
        shown_.clear();
        F8();
        ASSERT_TRUE(shown_.empty());
    }

    static std::vector<Shown> AllOldestFirst()
    {
        return {{"20261210", 0, "08:00:00"}, {"20261210", 1, "09:00:00"}, {"20261212", 0, "10:00:00"},
                {"20261212", 1, "11:00:00"}, {"20261212", 2, "12:00:00"}, {"20261214", 0, "06:00:00"},
                {"20261214", 1, "07:00:00"}};
    }
    void ViewLastOf450(const std::string& date);
    // A collector's report, filed with the clock at noon on the 14th.
    void PutAtNoon(const std::string& date, const char* time)
    {
        PutCollector(date, time, 11);
        clock_.Set(QDateTime(QDate(2026, 12, 14), QTime(12, 0)));
    }
    void ThreeReportsOfThe12thAndOneOfThe14thViewed()
    {
        for (const char* time : {"10:00:00", "11:00:00", "12:00:00"})
            PutAtNoon("20261212", time);
        PutAtNoon("20261214", "08:00:00");
        F8(true);
    }
};

TEST_F(ReportWalkTest, F8FromTheNewestVisitsEveryReportBackToTheOldestAndStaysThere)
{
    BuildStore();
    F8(true);
    for (int i = 0; i < 6; ++i)
        F8();
    std::vector<Shown> expected = AllOldestFirst();
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(shown_, expected);
    EXPECT_FALSE(view_.AtFirstReport);

    // Nothing before the oldest: flagged for the key, and the view goes back
    // to the report it stood on.
    F8();
    EXPECT_TRUE(view_.AtFirstReport);
    EXPECT_FALSE(view_.AtLastReport);
    EXPECT_EQ(LastShown(), (Shown{"20261210", 0, "08:00:00"}));
    EXPECT_EQ(view_.Nav.CurrentDay, "20261210");
    EXPECT_EQ(view_.Nav.CurrentDayFolder, Day("20261210"));
    EXPECT_EQ(view_.Nav.CurrentRecNo, 0);
    EXPECT_EQ(view_.Nav.LastRecNo, 1);
    EXPECT_EQ(locks_, "+-+-+-+-+-+-+-+-");
    EXPECT_TRUE(terminal_.empty());
    EXPECT_FALSE(view_.GetReportBusy);
}

// An Esc that came after the last walk ended does not stop the next one.
TEST_F(ReportWalkTest, AnEscLeftFromBeforeTheWalkDoesNotStopIt)
{
    BuildStore();
    F8(true);
    const std::vector<Shown> all = AllOldestFirst();
    ASSERT_GE(all.size(), 2u);
    view_.SearchAbort = true;
    F8();
    EXPECT_EQ(LastShown(), all[all.size() - 2]);
}

TEST_F(ReportWalkTest, F9WalksForwardAcrossTheGapsAndFindsARecordAppendedDuringTheWalk)
{
    BuildStore();
    F8(true);
    for (int i = 0; i < 6; ++i)
        F8();
    shown_.clear();
    for (int i = 0; i < 6; ++i)
        F9();
    std::vector<Shown> expected = AllOldestFirst();
    expected.erase(expected.begin());
    EXPECT_EQ(shown_, expected);

    // The collector appends to today while the walk waits for the lock: the
    // walk measures the index again before it leaves the day.
    onLock_ = [this](bool request) {
        if (request)
            PutCollector("20261214", "08:00:00", 11);
    };
    F9();
    onLock_ = nullptr;
    EXPECT_EQ(LastShown(), (Shown{"20261214", 2, "08:00:00"}));
    EXPECT_EQ(view_.Nav.LastRecNo, 2);

    F9();
    EXPECT_TRUE(view_.AtLastReport);
    EXPECT_FALSE(view_.AtFirstReport);
    EXPECT_EQ(LastShown(), (Shown{"20261214", 2, "08:00:00"}));
    EXPECT_EQ(view_.Nav.CurrentDay, "20261214");
    EXPECT_EQ(view_.Nav.CurrentRecNo, 2);
}

// Reports dated ahead of the clock: a forward walk goes on into tomorrow but
// no further.
TEST_F(ReportWalkTest, AForwardWalkStopsAtTomorrow)
{
    for (const char* date : {"20261214", "20261215", "20261216"})
        PutAtNoon(date, "08:00:00");
    F8(true);
    ASSERT_EQ(LastShown(), (Shown{"20261214", 0, "08:00:00"}));
    F9();
    EXPECT_EQ(LastShown(), (Shown{"20261215", 0, "08:00:00"}));
    F9();
    EXPECT_TRUE(view_.AtLastReport);
    EXPECT_EQ(LastShown(), (Shown{"20261215", 0, "08:00:00"}));
    EXPECT_EQ(view_.Nav.CurrentDay, "20261215");
}

// The collector files a late report before the one on the screen and tells
// the view nothing: the next step still goes to the report's neighbour.
TEST_F(ReportWalkTest, AReportTheCollectorFilesBeforeTheShownOneNeitherSkipsNorRepeatsOne)
{
    for (const char* time : {"10:00:00", "11:00:00", "12:00:00"})
        PutCollector("20261214", time, 11);
    F8(true);
    F8();
    ASSERT_EQ(LastShown(), (Shown{"20261214", 1, "11:00:00"}));
    PutCollector("20261214", "09:00:00", 11);
    F8();
    EXPECT_EQ(LastShown(), (Shown{"20261214", 1, "10:00:00"}));
    PutCollector("20261214", "09:30:00", 11);
    F9();
    EXPECT_EQ(LastShown(), (Shown{"20261214", 3, "11:00:00"}));
    F8();
    EXPECT_EQ(LastShown(), (Shown{"20261214", 2, "10:00:00"}));
}

TEST_F(ReportWalkTest, AReportStoredBeforeTheShownOneMovesTheViewWithIt)
{
    BuildStore();
    F8(true);
    PutViewer("20261214", "06:30:00", 11);
    EXPECT_EQ(view_.Nav.CurrentRecNo, 2);
    EXPECT_EQ(view_.ShownRecNo, 2);
    F8();
    EXPECT_EQ(LastShown(), (Shown{"20261214", 1, "06:30:00"}));
    F8();
    EXPECT_EQ(LastShown(), (Shown{"20261214", 0, "06:00:00"}));
}

TEST_F(ReportWalkTest, AFilterWalkSkipsAcrossDaysAndReturnsToItsStartWhenNothingMatches)
{
    BuildStore();
    F8(true);
    ASSERT_EQ(LastShown(), (Shown{"20261214", 1, "07:00:00"}));

    // Only group 5 (RRN 168): the collector's report of the 10th is next.
    OnlyGroup(5);
    F8();
    EXPECT_EQ(LastShown(), (Shown{"20261214", 0, "06:00:00"}));
    F8();
    EXPECT_EQ(LastShown(), (Shown{"20261210", 0, "08:00:00"}));
    F9();
    EXPECT_EQ(LastShown(), (Shown{"20261214", 0, "06:00:00"}));

    // A group nothing is filed in: the walk runs to the first day of the
    // store and comes back to the report and day it started from.
    view_.CurrentFilterMask = std::string(40, '0');
    view_.CurrentFilterMask[39] = '1';
    shown_.clear();
    F8();
    EXPECT_EQ(shown_, (std::vector<Shown>{{"20261214", 0, "06:00:00"}}));
    EXPECT_TRUE(view_.AtFirstReport);
    EXPECT_EQ(view_.Nav.CurrentDay, "20261214");
    EXPECT_EQ(view_.Nav.CurrentDayFolder, Day("20261214"));
    EXPECT_EQ(view_.Nav.CurrentRecNo, 0);
    EXPECT_EQ(view_.Nav.IndexRecView.TimeText(), "060000");
    EXPECT_EQ(view_.IndexRecLast.TimeText(), "080000");  // the last record examined, on the 10th

    // After a filter change (NavDirection 0) the end sets neither flag.
    view_.AtFirstReport = false;
    view_.NavDirection = 0;
    Walker().GetReportFromFile(false, false);
    EXPECT_FALSE(view_.AtFirstReport);
    EXPECT_FALSE(view_.AtLastReport);
}

TEST_F(ReportWalkTest, AFilterWalkCrossesADayOfOneRejectedReportBothWays)
{
    // The 12th holds one report that the filter rejects; its record number
    // is the one last read when the walk reaches the day beyond it. The
    // 13th has an index without records.
    PutViewer("20261210", "08:00:00", 168);
    PutViewer("20261212", "10:00:00", 11);
    PutViewer("20261214", "06:00:00", 168);
    PutViewer("20261214", "07:00:00", 11);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Day("20261213"))));
    test::WriteBytes(Index("20261213"), "");
    clock_.Set(QDateTime(QDate(2026, 12, 14), QTime(12, 0)));
    F8(true);
    ASSERT_EQ(LastShown(), (Shown{"20261214", 1, "07:00:00"}));

    OnlyGroup(5);
    F8();
    EXPECT_EQ(LastShown(), (Shown{"20261214", 0, "06:00:00"}));
    F8();
    EXPECT_EQ(LastShown(), (Shown{"20261210", 0, "08:00:00"}));
    EXPECT_FALSE(view_.AtFirstReport);
    F9();
    EXPECT_EQ(LastShown(), (Shown{"20261214", 0, "06:00:00"}));
    EXPECT_FALSE(view_.AtLastReport);
}

// The collector filed the report in a sub-folder named after the exchange as
// its table spells it; the view's table spells it in other letter case or
// with blanks around it, and the report is shown all the same.
TEST_F(ReportWalkTest, AReportInTheExchangeFolderIsFoundWhateverTheNamesLetterCase)
{
    PutCollector("20261214", "10:00:00", 11);
    clock_.Set(QDateTime(QDate(2026, 12, 14), QTime(12, 0)));
    for (const char* name : {"North", " NORTH  ", "north "}) {
        SCOPED_TRACE(name);
        tables_.ExchangeNames[1] = name;
        shown_.clear();
        view_.ShownRecNo = -1;
        F8(true);
        EXPECT_EQ(LastShown(), (Shown{"20261214", 0, "10:00:00"}));
    }
}

TEST_F(ReportWalkTest, AnEmptyStoreSaysNoReportsFoundOnceAWalk)
{
    F8(true);
    EXPECT_EQ(terminal_, "No Reports Found !!!\r\n");
    F8();
    EXPECT_EQ(terminal_, "No Reports Found !!!\r\nNo Reports Found !!!\r\n");
    EXPECT_TRUE(shown_.empty());
    EXPECT_EQ(locks_, "+-+-");

    // Today without an index but an earlier day with one: F8 from the view
    // opens the earlier day's newest report.
    PutViewer("20261212", "10:00:00", 11);
    SetDay("20261214");
    terminal_.clear();
    F8(true);
    EXPECT_EQ(LastShown(), (Shown{"20261212", 0, "10:00:00"}));
    // A walk from a day without an index only moves to the earlier day's end.
    view_.Nav.CurrentDay = "20261214";
    view_.Nav.CurrentDayFolder = Day("20261214");
    shown_.clear();
    F9();
    EXPECT_TRUE(shown_.empty());
    EXPECT_EQ(view_.Nav.CurrentDay, "20261212");
    EXPECT_EQ(view_.Nav.CurrentRecNo, 0);
    EXPECT_TRUE(terminal_.empty());
}

TEST_F(ReportWalkTest, AReportFiledLateIntoTheEarlierDayAfterTheViewedDayLostItsIndexIsNotSkipped)
{
    ThreeReportsOfThe12thAndOneOfThe14thViewed();
    ASSERT_EQ(LastShown(), (Shown{"20261214", 0, "08:00:00"}));
    ASSERT_NO_FATAL_FAILURE(TheViewedDayLosesItsIndexAndF8ShowsNothing());

    // Filed before the newest of the earlier day, which moves up by one.
    PutAtNoon("20261212", "09:00:00");
    F8();
    EXPECT_EQ(LastShown(), (Shown{"20261212", 3, "12:00:00"}));
    F8();
    EXPECT_EQ(LastShown(), (Shown{"20261212", 2, "11:00:00"}));
}

TEST_F(ReportWalkTest, AViewRestoredIntoTheEarlierDayAfterTheViewedDayLostItsIndexOpensItsOwnReport)
{
    ThreeReportsOfThe12thAndOneOfThe14thViewed();
    F8();
    ASSERT_EQ(LastShown(), (Shown{"20261212", 2, "12:00:00"}));
    const DayNavigation saved = view_.Nav;
    F9();
    ASSERT_EQ(LastShown(), (Shown{"20261214", 0, "08:00:00"}));
    ASSERT_NO_FATAL_FAILURE(TheViewedDayLosesItsIndexAndF8ShowsNothing());

    // Filed late after the saved report; the view put back on the saved
    // report walks back from just past it, as the saved view does.
    PutAtNoon("20261212", "13:00:00");
    view_.Nav = saved;
    ++view_.Nav.CurrentRecNo;
    view_.ShownRecNo = -1;
    view_.ShownDayFolder.clear();
    F8();
    EXPECT_EQ(LastShown(), (Shown{"20261212", 2, "12:00:00"}));
}

TEST_F(ReportWalkTest, ANestedWalkIsRefusedAndAFailingDisplayStillEndsTheWalk)
{
    BuildStore();
    onDisplay_ = [this](const T_ReportIndex_rec&) { Walker().GetReportFromFile(true, false); };
    F8(true);
    EXPECT_EQ(shown_.size(), 1u);
    EXPECT_EQ(locks_, "+-");

    ErrorText().Take();
    onDisplay_ = [](const T_ReportIndex_rec&) { throw std::runtime_error("display"); };
    F8();
    EXPECT_EQ(ErrorText().Take(), "GetReportFromFile+ ");
    EXPECT_FALSE(view_.GetReportBusy);
    EXPECT_EQ(locks_, "+-+-");
    onDisplay_ = nullptr;
    F8();
    EXPECT_EQ(locks_, "+-+-+-");
}

// With the real display: a report whose packed block is broken cannot be
// shown, and the view must not stand on it while the screen shows another.
TEST_F(ReportWalkTest, AnUnreadableReportIsPassedOverAndTheViewStaysWithTheScreen)
{
    const auto [broken, file] = ThreeReportsAndTheMiddleOnesFile();
    ASSERT_TRUE(broken.Flags & IdxFlagPacked);
    std::string bytes = test::ReadBytes(file);
    ASSERT_LT(static_cast<std::size_t>(broken.Position) + 4, bytes.size());
    for (std::size_t i = static_cast<std::size_t>(broken.Position) + 4; i < bytes.size(); ++i)
        bytes[i] = '\xFF';
    test::WriteBytes(file, bytes);

    ReportViewEngine engine(ViewEngineParts{view_, dataDir_, settings_, tables_, {},
                                            [this](const std::string& text) { terminal_ += text; }, {}, [] {}});
    view_.ViewMode = true;
    const auto onScreen = [&](const char* time, int32_t recNo) {
        ASSERT_FALSE(engine.Model().Lines.empty());
        EXPECT_NE(engine.Model().Lines[0].find(time), std::string::npos) << engine.Model().Lines[0];
        EXPECT_EQ(view_.Nav.CurrentRecNo, recNo);
        EXPECT_EQ(view_.Viewed().CurrentRecNo, recNo);
        EXPECT_EQ(view_.ShownRecNo, recNo);
        EXPECT_EQ(engine.Model().ExcludeRrnField, "00168");
    };
    view_.NavDirection = 8;
    engine.GetReportFromFile(true, true);
    onScreen("10:00:00", 2);
    ErrorText().Take();
    engine.GetReportFromFile(true, false);
    onScreen("08:00:00", 0);
    EXPECT_EQ(ErrorText().Take(), "DisplayReport+ ");
    view_.NavDirection = 9;
    engine.GetReportFromFile(false, false);
    onScreen("10:00:00", 2);
}

// A report whose data file goes after the walk's filter test let it through:
// the screen keeps the report before, so the view must not stand on the gone one.
TEST_F(ReportWalkTest, AReportWhoseFileGoesBeforeItIsShownIsPassedOver)
{
    const std::string file = ThreeReportsAndTheMiddleOnesFile().second;
    ASSERT_TRUE(QFile::exists(QString::fromStdString(file)));

    // The display asks whether the program closes before it reads: the file
    // goes just then, once the walk has passed the record.
    ReportViewEngine engine(ViewEngineParts{view_, dataDir_, settings_, tables_, {},
                                            [this](const std::string& text) { terminal_ += text; },
                                            [&] {
                                                if (view_.Nav.IndexRecView.Rrn == 11)
                                                    QFile::remove(QString::fromStdString(file));
                                                return false;
                                            },
                                            [] {}});
    view_.ViewMode = true;
    view_.NavDirection = 8;
    engine.GetReportFromFile(true, true);
    ASSERT_FALSE(engine.Model().Lines.empty());
    EXPECT_NE(engine.Model().Lines[0].find("10:00:00"), std::string::npos);
    engine.GetReportFromFile(true, false);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file)));
    ASSERT_FALSE(engine.Model().Lines.empty());
    EXPECT_NE(engine.Model().Lines[0].find("08:00:00"), std::string::npos) << engine.Model().Lines[0];
    EXPECT_EQ(view_.Nav.CurrentRecNo, 0);
    EXPECT_EQ(view_.ShownRecNo, 0);
    EXPECT_EQ(engine.Model().ExcludeRrnField, "00168");
}

// 450 reports of one day, one a second from midnight, the view on the last.
void ReportWalkTest::ViewLastOf450(const std::string& date)
{
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Day(date))));
    for (int i = 0; i < 450; ++i) {
        T_ReportIndex_rec rec;
        rec.SetDate(date);
        rec.SetTime(LongToText(i, 6, true));
        rec.Rrn = 168;
        rec.Group = 5;
        ASSERT_TRUE(StoreReportEntry(ReportDataFile(Day(date), date, 5), Index(date), rec,
                                     std::vector<std::string>{HeaderLine("NORTH"), test::Alarm(168), "X"},
                                     StoreOptions{})
                        .ok());
    }
    F8(true);
    ASSERT_EQ(view_.Nav.CurrentRecNo, 449);
}

TEST_F(ReportWalkTest, EscStopsTheWalkAtTheRecordAfterTheYield)
{
    const std::string date = "20261214";
    ViewLastOf450(date);
    if (HasFatalFailure())
        return;

    // Nothing passes; Esc is pressed while the walk lets events run.
    view_.CurrentFilter = 1;
    view_.CurrentFilterMask = std::string(40, '0');
    view_.WalkYieldCount = 0;
    onYield_ = [this] { view_.SearchAbort = true; };
    shown_.clear();
    F8();
    EXPECT_EQ(yields_, 1);
    EXPECT_EQ(view_.IndexRecLast.TimeText(), LongToText(449 - (WalkYieldRecords + 1), 6, true));
    EXPECT_EQ(view_.Nav.CurrentRecNo, 449);
    EXPECT_EQ(shown_, (std::vector<Shown>{{date, 449, "11:30:00"}}));
    EXPECT_FALSE(view_.AtFirstReport);

    // Without Esc the walk yields every 201 records and runs to the end.
    onYield_ = nullptr;
    view_.SearchAbort = false;
    F8();
    EXPECT_EQ(yields_, 1 + 449 / (WalkYieldRecords + 1));
    EXPECT_TRUE(view_.AtFirstReport);
}

// The viewer closed while a walk let events run: the walk ends there and
// neither walks the rest of the store nor puts anything on the screen.
TEST_F(ReportWalkTest, AClosingViewerStopsTheWalkAtItsNextYield)
{
    const std::string date = "20261214";
    ViewLastOf450(date);
    if (HasFatalFailure())
        return;

    view_.CurrentFilter = 1;
    view_.CurrentFilterMask = std::string(40, '0');
    view_.SearchMode = view_.SearchFlag = true;
    view_.WalkYieldCount = 0;
    onYield_ = [this] { closing_ = true; };
    shown_.clear();
    F8();
    EXPECT_EQ(yields_, 1);
    EXPECT_EQ(view_.IndexRecLast.TimeText(), LongToText(449 - WalkYieldRecords, 6, true));
    EXPECT_TRUE(shown_.empty());
    EXPECT_FALSE(view_.GetReportBusy);
    EXPECT_EQ(locks_.back(), '-');
}

TEST_F(ReportWalkTest, AReportStoredBeforeTheWalkWhileItYieldsNeitherEndsNorShiftsIt)
{
    const std::string date = "20261214";
    ASSERT_NO_FATAL_FAILURE(ShowLongDay(date));

    // Only group 5: the oldest report. An earlier one is stored while the
    // walk lets events run; the walk goes on to the report it was after.
    OnlyGroup(5);
    bool storeOne = true;
    onYield_ = [&] {
        if (std::exchange(storeOne, false)) {
            PutViewer(date, "00:00:00", 11);
            clock_.Set(QDateTime(QDate(2026, 12, 14), QTime(12, 0)));
        }
    };
    view_.WalkYieldCount = 0;
    F8();
    EXPECT_EQ(LastShown(), (Shown{date, 1, "00:01:00"}));
    EXPECT_FALSE(view_.AtFirstReport);

    // Nothing passes: the walk returns to the report it started from, under
    // its new number.
    view_.CurrentFilterMask[4] = '0';
    storeOne = true;
    view_.WalkYieldCount = 0;
    F9();
    EXPECT_FALSE(storeOne);
    EXPECT_EQ(LastShown(), (Shown{date, 2, "00:01:00"}));
    EXPECT_EQ(view_.Nav.CurrentRecNo, 2);
    EXPECT_EQ(view_.ShownRecNo, 2);
    onYield_ = nullptr;
}

// The collector files a late report at the head of the day while a long
// walk lets events run, and tells the view nothing: the walk still reads the
// record it would have read next.
TEST_F(ReportWalkTest, AReportTheCollectorFilesWhileTheWalkYieldsDoesNotMakeItSkipOne)
{
    const std::string date = "20261214";
    const auto at = [](const char* hh, int i) {
        return std::string(hh) + ":" + LongToText(i / 60, 2, true) + ":" + LongToText(i % 60, 2, true);
    };
    for (int i = 0; i < 100; ++i)
        PutCollector(date, at("01", i), 11);
    PutCollector(date, "02:00:00", 168);
    for (int i = 0; i <= WalkYieldRecords; ++i)
        PutCollector(date, at("03", i), 11);
    F8(true);
    ASSERT_EQ(LastShown(), (Shown{date, 301, "03:03:20"}));

    // Only group 5; the yield comes just before the walk reads its report.
    OnlyGroup(5);
    bool storeOne = true;
    onYield_ = [&] {
        if (std::exchange(storeOne, false))
            PutCollector(date, "00:00:00", 11);
    };
    view_.WalkYieldCount = 0;
    F8();
    EXPECT_FALSE(storeOne);
    EXPECT_EQ(LastShown(), (Shown{date, 101, "02:00:00"}));
    onYield_ = nullptr;
}

// Nothing passes, and the collector files a late report at the head of the
// day while the walk lets events run: the report the walk goes back to is
// shown under the number it has now, and the view stands there.
TEST_F(ReportWalkTest, AWalkThatFindsNothingReturnsToItsReportWhereTheCollectorMovedIt)
{
    const std::string date = "20261214";
    ASSERT_NO_FATAL_FAILURE(ShowLongDay(date));
    OnlyGroup(5);
    view_.CurrentFilterMask[4] = '0';
    bool storeOne = true;
    onYield_ = [&] {
        if (std::exchange(storeOne, false))
            PutCollector(date, "00:00:00", 11);
    };
    view_.WalkYieldCount = 0;
    F8();
    onYield_ = nullptr;
    EXPECT_FALSE(storeOne);
    EXPECT_EQ(LastShown(), (Shown{date, 301, "01:04:59"}));
    EXPECT_EQ(view_.Nav.CurrentRecNo, 301);
    EXPECT_EQ(view_.Nav.LastRecNo, 301);
}

// Without the collector's lock the collector files a late report before the
// shown one while the walk lets events run before its first read: the walk
// still steps from the shown report, neither showing it again nor passing
// over its neighbour.
TEST_F(ReportWalkTest, AReportTheCollectorFilesBeforeTheFirstReadOfAWalkNeitherRepeatsNorSkipsOne)
{
    const std::string date = "20261214";
    for (const char* time : {"10:00:00", "11:00:00", "12:00:00"})
        PutCollector(date, time, 11);
    F8(true);
    F8();
    ASSERT_EQ(LastShown(), (Shown{date, 1, "11:00:00"}));
    std::vector<const char*> late{"09:00:00", "09:30:00"};
    onYield_ = [&] {
        if (!late.empty()) {
            PutCollector(date, late.back(), 11);
            late.pop_back();
        }
    };
    view_.WalkYieldCount = WalkYieldRecords;
    F9();
    EXPECT_EQ(LastShown(), (Shown{date, 3, "12:00:00"}));
    F8();
    view_.WalkYieldCount = WalkYieldRecords;
    F8();
    onYield_ = nullptr;
    EXPECT_TRUE(late.empty());
    EXPECT_EQ(LastShown(), (Shown{date, 2, "10:00:00"}));
}

// The same when both writers file a late report while the walk lets events
// run: the viewer's store moves the walk's place on by one, the collector
// once more without telling it. Before the first read and after a read,
// the walk neither repeats nor passes over a report.
TEST_F(ReportWalkTest, ReportsBothWritersFileWhileTheWalkYieldsNeitherRepeatNorSkipOne)
{
    const std::string date = "20261214";
    for (const char* time : {"10:00:00", "11:00:00", "12:00:00"})
        PutCollector(date, time, 11);
    F8(true);
    F8();
    ASSERT_EQ(LastShown(), (Shown{date, 1, "11:00:00"}));
    std::vector<std::pair<const char*, const char*>> late{{"08:00:00", "08:30:00"}, {"09:00:00", "09:30:00"}};
    const auto fileOneLatePair = [&] {
        if (!late.empty()) {
            PutCollector(date, late.back().first, 11);
            PutViewer(date, late.back().second, 11);
            late.pop_back();
        }
    };
    onYield_ = fileOneLatePair;
    // Before the first read.
    view_.WalkYieldCount = WalkYieldRecords;
    F9();
    EXPECT_EQ(LastShown(), (Shown{date, 4, "12:00:00"}));
    // After reading the report next to the one it is after (group 5 only:
    // the oldest, with the late ones filed before it).
    onYield_ = nullptr;
    PutCollector(date, "09:50:00", 168);
    onYield_ = fileOneLatePair;
    OnlyGroup(5);
    view_.WalkYieldCount = WalkYieldRecords - 2;
    F8();
    onYield_ = nullptr;
    EXPECT_TRUE(late.empty());
    EXPECT_EQ(LastShown(), (Shown{date, 4, "09:50:00"}));
}

// Alt+F7 pressed while the walk waits for the collector's lock: the walk
// goes back to the report on the screen, as when the key comes while it
// lets events run, instead of showing the next report as if found.
TEST_F(ReportWalkTest, ASearchStoppedWhileTheWalkWaitsForTheLockStaysOnTheScreen)
{
    BuildStore();
    F8(true);
    view_.ScreenNav = view_.Nav;  // as the display keeps it
    view_.SearchMode = true;
    view_.SearchFlag = true;
    searchMisses_ = true;
    F8();
    ASSERT_EQ(LastShown(), (Shown{"20261214", 0, "06:00:00"}));

    onLock_ = [this](bool request) {
        if (request) {
            view_.SearchMode = false;
            view_.SearchFlag = false;
            view_.SearchAbort = true;
        }
    };
    searchMisses_ = false;
    shown_.clear();
    F8();
    onLock_ = nullptr;
    EXPECT_TRUE(shown_.empty());
    EXPECT_EQ(view_.Nav.CurrentDay, "20261214");
    EXPECT_EQ(view_.Nav.CurrentRecNo, 1);
    EXPECT_EQ(view_.Nav.IndexRecView.TimeText(), "070000");
}

// F8 pressed while an F9 walk lets events run is refused, but it turns the
// keys' direction to 8: the F9 walk that then runs off the newest report
// must not mark the oldest as reached, or the next F8 would only beep.
TEST_F(ReportWalkTest, AKeyPressedInsideAWalkLeavesTheEndFlagsAlone)
{
    const std::string date = "20261214";
    ASSERT_NO_FATAL_FAILURE(ShowLongDay(date));
    OnlyGroup(5);
    F8();
    ASSERT_EQ(LastShown(), (Shown{date, 0, "00:01:00"}));
    view_.WalkYieldCount = 0;
    onYield_ = [this] { F8(); };
    F9();
    onYield_ = nullptr;
    EXPECT_EQ(LastShown(), (Shown{date, 0, "00:01:00"}));
    EXPECT_FALSE(view_.AtFirstReport);
    EXPECT_FALSE(view_.AtLastReport);
}

TEST_F(ReportWalkTest, ASearchWalkStaysOnAReportWithoutAHitSoTheNextStepGoesOn)
{
    BuildStore();
    F8(true);
    view_.SearchMode = true;
    view_.SearchFlag = true;
    searchMisses_ = true;
    F8();
    EXPECT_EQ(LastShown(), (Shown{"20261214", 0, "06:00:00"}));
    EXPECT_FALSE(view_.LastWalkShown);
    EXPECT_TRUE(view_.SearchFlag);
    EXPECT_EQ(view_.Nav.CurrentRecNo, 0);
    EXPECT_EQ(searchWindowShown_, 1);
    F8();
    EXPECT_EQ(LastShown(), (Shown{"20261212", 2, "12:00:00"}));

    searchMisses_ = false;
    F8();
    EXPECT_TRUE(view_.LastWalkShown);
    EXPECT_EQ(LastShown(), (Shown{"20261212", 1, "11:00:00"}));
}

// A search that runs off the oldest report without a hit ends: the idle
// pass has no step left to run, and the view is back on its report.
TEST_F(ReportWalkTest, ASearchThatRunsOffTheStoreEndsThere)
{
    BuildStore();
    F8(true);
    view_.ScreenNav = view_.Nav;  // as the display keeps it
    view_.SearchMode = true;
    view_.SearchFlag = true;
    searchMisses_ = true;
    int steps = 0;
    for (; steps < 20 && view_.SearchFlag; ++steps)
        F8();
    EXPECT_FALSE(view_.SearchFlag);
    EXPECT_EQ(steps, 7);  // the six reports before the screen's, then the end
    EXPECT_EQ(view_.Nav.CurrentDay, "20261214");
    EXPECT_EQ(view_.Nav.CurrentRecNo, 1);

    // Forward from the newest: the search ends at once, and leaves no report
    // counted as on the screen, so the next step shows one.
    view_.SearchFlag = true;
    F9();
    EXPECT_FALSE(view_.SearchFlag);
    view_.SearchMode = false;
    searchMisses_ = false;
    shown_.clear();
    F9();
    EXPECT_EQ(shown_, (std::vector<Shown>{{"20261214", 1, "07:00:00"}}));
    EXPECT_FALSE(view_.AtLastReport);
    F9();
    EXPECT_TRUE(view_.AtLastReport);
}

// A search step without a hit stays on the report it searched; the
// collector files late reports before it and tells the view nothing, and the
// next steps still go on to that report's neighbours.
TEST_F(ReportWalkTest, ASearchGoesOnFromItsPlaceWhenTheCollectorFilesAReportBeforeIt)
{
    for (const char* time : {"10:00:00", "11:00:00", "12:00:00"})
        PutCollector("20261214", time, 11);
    F8(true);
    view_.SearchMode = true;
    view_.SearchFlag = true;
    searchMisses_ = true;
    F8();
    ASSERT_EQ(LastShown(), (Shown{"20261214", 1, "11:00:00"}));
    PutCollector("20261214", "09:00:00", 11);
    F8();
    EXPECT_EQ(LastShown(), (Shown{"20261214", 1, "10:00:00"}));
    PutCollector("20261214", "09:30:00", 11);
    F9();
    EXPECT_EQ(LastShown(), (Shown{"20261214", 3, "11:00:00"}));

    // Run off the end back to the shown report, which the collector then
    // moves on: the next hit is the report before it.
    F9();
    ASSERT_EQ(LastShown(), (Shown{"20261214", 4, "12:00:00"}));
    F9();
    PutCollector("20261214", "08:00:00", 11);
    searchMisses_ = false;
    F8();
    EXPECT_EQ(LastShown(), (Shown{"20261214", 4, "11:00:00"}));
}

// Both writers file a late report before the place a search step left:
// the collector tells the view nothing, the viewer's store moves the place
// on by one; the next step still searches the report before it.
TEST_F(ReportWalkTest, ASearchGoesOnFromItsPlaceWhenBothWritersFileAReportBeforeIt)
{
    const std::string date = "20261214";
    for (const char* time : {"10:00:00", "11:00:00", "12:00:00"})
        PutCollector(date, time, 11);
    F8(true);
    view_.SearchMode = true;
    view_.SearchFlag = true;
    searchMisses_ = true;
    F8();
    ASSERT_EQ(LastShown(), (Shown{date, 1, "11:00:00"}));
    PutCollector(date, "09:00:00", 11);
    PutViewer(date, "09:30:00", 11);
    F8();
    EXPECT_EQ(LastShown(), (Shown{date, 2, "10:00:00"}));
}

TEST_F(ReportWalkTest, HalvikTurnsShowWith00OnForGood)
{
    settings_.Halvik = true;
    F8(true);
    EXPECT_TRUE(settings_.ShowWith00);
    settings_.Halvik = false;
    F8(true);
    EXPECT_TRUE(settings_.ShowWith00);
}

// ---------------------------------------------------------------------------

class InfilterTest : public test::WalkFixture {
protected:
    void SetUp() override
    {
        WalkFixture::SetUp();
        AddRrn(2000, 45);  // a group beyond the 40 characters of a filter mask
        for (const std::string& folder : {Day("20261214"), Day("20261214") + "NORTH/", Day("20261214") + "07/"})
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
        for (const char* file : {"20261214.05", "20261214.07", "20261214.00", "20261214.03", "NORTH/20261214.05",
                                        "07/20261214.05"})
            test::WriteBytes(Day("20261214") + file, "");
    }
};

TEST_F(InfilterTest, Cases)
{
    struct Case {
        const char* what;
        uint8_t filter;
        int maskGroup;  // the one group the mask lets pass; 0 = all 40
        uint8_t exchange;
        bool showWith00;
        int16_t rrn;
        uint8_t group;  // the record's own group, naming its data file
        uint8_t recExchange;
        uint8_t flags;
        const char* date;
        bool pass;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"no selection, known RRN", 0, 0, 0, false, 168, 5, 1, 0, "20261214", true, ""},
        {"no selection, RRN not in the table", 0, 0, 0, false, 4242, 0, 1, 0, "20261214", true, ""},
        {"the table's group decides, not the record's", 1, 7, 0, false, 168, 7, 1, 0, "20261214", false, ""},
        {"the table's group passes the mask", 1, 5, 0, false, 168, 7, 1, 0, "20261214", true, ""},
        {"filter: unknown RRN without ShowWith00", 1, 0, 0, false, 4242, 0, 1, 0, "20261214", false, ""},
        {"filter: unknown RRN with ShowWith00", 1, 0, 0, true, 4242, 0, 1, 0, "20261214", true, ""},
        {"exchange: unknown RRN, ShowWith00, other exchange", 0, 0, 2, true, 4242, 0, 1, 0, "20261214", false, ""},
        {"exchange: unknown RRN, ShowWith00, its exchange", 0, 0, 1, true, 4242, 0, 1, 0, "20261214", true, ""},
        {"exchange: its exchange", 0, 0, 1, false, 168, 5, 1, 0, "20261214", true, ""},
        {"exchange: another exchange", 0, 0, 2, false, 168, 5, 1, 0, "20261214", false, ""},
        {"data file gone", 0, 0, 0, false, 168, 5, 1, 0, "20261213", false, ""},
        {"data file in the named sub-folder", 0, 0, 0, false, 168, 5, 1, 0x18, "20261214", true, ""},
        {"data file in the numbered sub-folder", 0, 0, 0, false, 168, 5, 7, 0x10, "20261214", true, ""},
        {"named sub-folder without the file", 0, 0, 0, false, 168, 5, 2, 0x18, "20261214", false, ""},
        {"excluded RRN", 0, 0, 0, false, 11, 3, 1, 0, "20261214", false, ""},
        {"RRN 0 is never excluded", 0, 0, 0, false, 0, 0, 1, 0, "20261214", true, ""},
        // A group past the mask passes where no filter is chosen, and no
        // filter's mask lets it pass.
        {"group past the mask, no filter", 0, 0, 0, false, 2000, 5, 1, 0, "20261214", true, ""},
        {"group past the mask, its exchange", 0, 0, 1, false, 2000, 5, 1, 0, "20261214", true, ""},
        {"group past the mask, another exchange", 0, 0, 2, false, 2000, 5, 1, 0, "20261214", false, ""},
        {"group past the mask, a filter", 1, 0, 0, false, 2000, 5, 1, 0, "20261214", false, ""},
    };
    excluded_ = {"00011", "00000"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view_.CurrentFilter = c.filter;
        view_.CurrentFilterMask = std::string(40, c.maskGroup == 0 ? '1' : '0');
        if (c.maskGroup > 0)
            view_.CurrentFilterMask[static_cast<std::size_t>(c.maskGroup - 1)] = '1';
        view_.CurrentExchange = c.exchange;
        T_ReportIndex_rec rec;
        rec.SetDate(c.date);
        rec.Rrn = c.rrn;
        rec.Group = c.group;
        rec.Exchange = c.recExchange;
        rec.Flags = c.flags;
        ErrorText().Take();
        EXPECT_EQ(Walker().Infilter(rec, c.showWith00), c.pass);
        EXPECT_EQ(ErrorText().Take(), c.error);
    }
    // The exclusion list is asked with five digits, and never about RRN 0.
    EXPECT_NE(std::find(excludedAsked_.begin(), excludedAsked_.end(), "00011"), excludedAsked_.end());
    EXPECT_EQ(std::find(excludedAsked_.begin(), excludedAsked_.end(), "00000"), excludedAsked_.end());
}

TEST_F(InfilterTest, APassingRecordNamesItsDataFolder)
{
    T_ReportIndex_rec rec;
    rec.SetDate("20261214");
    rec.Rrn = 168;
    rec.Group = 5;
    rec.Exchange = 1;
    rec.Flags = 0x18;
    ASSERT_TRUE(Walker().Infilter(rec, false));
    EXPECT_EQ(view_.Nav.DataFileName, Day("20261214") + "NORTH/");
}

// Another program's COPY that comes in while a walk lets events run would set
// the view's filter and exchange under the walk, which then stops at reports
// the operator's filter leaves out. It is refused; the walk keeps its filter.
TEST_F(ReportWalkTest, ACopyRequestedWhileTheWalkYieldsIsRefusedAndTheWalkKeepsItsFilter)
{
    struct NoCopy final : DdeCopyQueue {
        int started = 0;
        bool CopyActive() const override { return false; }
        DdeCopyStart StartCopyToFileFromDDE(const DdeCopyRequest&, std::function<void(bool)>) override
        {
            ++started;
            return DdeCopyStart::NothingFound;
        }
    } copy;
    DdeInterface dde({dataDir_, copy, view_, tables_, [] { return false; }, {}, {}, 1000,
                      [](std::function<void()>) {}});

    const std::string date = "20261214";
    ASSERT_NO_FATAL_FAILURE(ShowLongDay(date));

    OnlyGroup(5);
    const uint8_t filter = view_.CurrentFilter;
    const std::string mask = view_.CurrentFilterMask;
    bool answered = true;
    onYield_ = [&] { answered = dde.KestovaTopicExecuteMacro("COPY /tmp/x 20261214 000000 20261214 235959 0 0"); };
    view_.WalkYieldCount = 0;
    F8();
    onYield_ = nullptr;
    EXPECT_EQ(LastShown(), (Shown{date, 0, "00:01:00"}));
    EXPECT_FALSE(answered);
    EXPECT_EQ(copy.started, 0);
    EXPECT_EQ(view_.CurrentFilter, filter);
    EXPECT_EQ(view_.CurrentFilterMask, mask);
    EXPECT_FALSE(dde.DdeCopyRequested());

    // Once the walk is over the request is taken.
    EXPECT_TRUE(dde.KestovaTopicExecuteMacro("COPY /tmp/x 20261214 000000 20261214 235959 0 0"));
    EXPECT_EQ(copy.started, 1);
}

// The daily defragmentation replaces yesterday's index while a walk through
// it lets events run: a report stored into the day after that is found by
// the same walk, as one stored without the replacement would be.
TEST_F(ReportWalkTest, AWalkGoesOnInTheIndexTheDefragmentationPutInItsPlace)
{
    PutViewer("20261213", "10:00:00", 168);
    PutViewer("20261213", "11:00:00", 11);
    clock_.Set(QDateTime(QDate(2026, 12, 14), QTime(12, 0)));
    F8(true);
    F8();
    ASSERT_EQ(LastShown(), (Shown{"20261213", 0, "10:00:00"}));

    struct QuietView final : DefragView {
        void ClearLists() override {}
        void AddFile(const std::string&) override {}
        void AddAction(const std::string&) override {}
        void HideWindow() override {}
    } defragView;
    ManualTickWaiter waiter{clock_};
    SetTickWaiter(&waiter);
    uint16_t reload = 0;
    bool replaced = false;
    onYield_ = [&] {
        if (std::exchange(replaced, true))
            return;
        DefragEngine(DefragLinks{dataDir_, tables_.ExchangeNames, reload, {}}).Execute1("20261213", defragView);
        PutViewer("20261213", "12:00:00", 168);
    };
    OnlyGroup(RrnToType(tables_, 168).Group);
    ASSERT_NE(RrnToType(tables_, 11).Group, RrnToType(tables_, 168).Group);
    view_.WalkYieldCount = WalkYieldRecords;
    F9();
    onYield_ = nullptr;
    SetTickWaiter(nullptr);
    ASSERT_EQ(reload, 10);  // the run did replace the day's files
    EXPECT_EQ(LastShown(), (Shown{"20261213", 2, "12:00:00"}));
    EXPECT_FALSE(view_.AtLastReport);
}

} // namespace
} // namespace kestova
