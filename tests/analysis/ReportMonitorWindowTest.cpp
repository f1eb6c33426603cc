// The report monitor window's lists without widgets, over days written by
// the day-store writer in both entry kinds and the real trigger matching:
// the rows and their cells, the rebuild in steps (also with reports stored
// meanwhile), abort, Refresh, Stop, the exchange pages, the other-day
// extraction and opening a row in the view.

#include "analysis/MonitorGrid.h"
#include "analysis/MonitorIndex.h"
#include "analysis/ReportMonitorWindow.h"
#include "core/store/AlarmReportView.h"
#include "core/Settings.h"
#include "core/store/DayStore.h"
#include "core/store/StoreFormat.h"
#include "platform/Clock.h"

#include "tests/FailingReads.h"
#include "tests/StoreTestHelpers.h"
#include "tests/analysis/MonitorWindowState.h"
#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace kestova {
namespace {

using test::HeaderLine;

// ALLOC on lines 1..3; RESULT on the 0..2 lines after it; extract 1 is
// characters 1..10 of the verify line, extract 2 characters 1..5 of the next.
const char* const kTriggers = "| 01 | 03 | ALLOC | 00 | 02 | RESULT | 00 | 01 | 10 | 01 | 01 | 05|+\r\n";

std::vector<std::string> Answer(const std::string& name, const std::string& date, const std::string& time,
                                const std::string& command = "<ALLOC:TRUNK=5;")
{
    return {HeaderLine(name, date, time), command, "RESULT OK    ", "EXECUTED", "END"};
}

class RecordingView final : public AlarmReportView {
public:
    void EnterViewing() override { ++entered; }
    void SetPosition(const std::string& d, const std::string& folder, int32_t recNo, int32_t lastRecNo) override
    {
        day = d;
        dayFolder = folder;
        currentRecNo = recNo;
        last = lastRecNo;
    }
    void ShowRecord(const T_ReportIndex_rec& rec, const std::string&) override { shown.push_back(rec); }

    int entered = 0;
    std::string day, dayFolder;
    int32_t currentRecNo = -9, last = -9;
    std::vector<T_ReportIndex_rec> shown;
};

class RecordingDisplay final : public MonitorDisplay {
public:
    void GridChanged(int) override {}
    void RowsAppended(int) override
    {
        if (onRow)
            onRow();
    }
    void SelectionMoved(int) override {}
    void ControlsChanged() override {}
    void BringToFront() override { ++fronted; }
    int ScreenRows(int) const override { return screen; }
    void ApplyGeometry(int t, int l, int h, int w) override { geometry = {t, l, h, w}; }
    void WorkPending() override { ++pending; }
    void Show() override {}
    void Hide() override {}
    void ShowPage(int) override {}

    std::function<void()> onRow;  // what happens on the store meanwhile
    int screen = 10;
    int fronted = 0;
    int pending = 0;
    std::array<int, 4> geometry{};
};

// Gives path the file time of when, as the clock then read it.
void SetFileTime(const std::string& path, const QDateTime& when)
{
    const timespec at{static_cast<time_t>(when.toSecsSinceEpoch()), 0};
    const timespec times[2] = {at, at};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class ReportMonitorWindowTest : public ::testing::Test, protected test::MonitorWindowState {
protected:
    static constexpr const char* kToday = "20261214";
    static constexpr const char* kYesterday = "20261213";

    ReportMonitorWindowTest()
    {
        tables_.ExchangeNames[1] = "NORTH";
        tables_.ExchangeNames[2] = "SOUTH";
        test::WriteBytes(dir_ + "Kestova.Mon", kTriggers);
    }

    // Written as the store writes it; packed entries for the collector's kind.
    T_ReportIndex_rec Store(const std::string& date, const std::string& time, uint8_t exchange,
                            const std::vector<std::string>& lines, bool packed = false)
    {
        const std::string day = DayFolder(dir_, date);
        std::filesystem::create_directories(day);
        T_ReportIndex_rec rec = Record(date, time, exchange);
        const StoreEntryResult r = StoreReportEntry(ReportDataFile(day, date, 5), ReportIndexFile(day, date), rec,
                                                    lines, Options(packed));
        EXPECT_TRUE(r.ok());
        rec.Position = r.Entry.Position;
        rec.Lines = r.Entry.Lines;
        rec.Flags = r.Entry.Flags;
        return rec;
    }

    // count reports of NORTH, step seconds apart from hour:00:00.
    void StoreRun(const std::string& date, const char* hour, int count, int step = 1)
    {
        const std::string dashed = date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2);
        for (int i = 0; i < count; ++i) {
            char time[32];
            std::snprintf(time, sizeof time, "%.2s%02d%02d", hour, i * step / 60, i * step % 60);
            Store(date, time, 1, Answer("NORTH", dashed, time));
        }
    }

    // Every row of grid names, by its record number, the copy of its own
    // report in date's monitor index.
    void ExpectRowsNameTheirCopies(int grid, const std::string& date) const
    {
        const std::vector<T_ReportIndex_rec> copies = ReadIndexFile(MonitorIndex(date));
        for (const MonitorRow& row : window_->Grid(grid).Rows) {
            const auto ref = RowReference(row);
            ASSERT_TRUE(ref);
            EXPECT_EQ(copies[static_cast<std::size_t>(ref->RecNo)].TimeText(),
                      row[1].substr(11, 2) + row[1].substr(14, 2) + row[1].substr(17, 2));
        }
    }

    // The store's order: data entry, its monitor matching, then the index
    // record in time order.
    void StoreLive(const std::string& date, const std::string& time, uint8_t exchange,
                   const std::vector<std::string>& lines)
    {
        const std::string day = DayFolder(dir_, date);
        T_ReportIndex_rec rec = Record(date, time, exchange);
        const EntryWriteResult entry = AppendReportEntry(ReportDataFile(day, date, 5), lines, 0, Options(false));
        ASSERT_TRUE(entry.ok());
        rec.Position = entry.Position;
        rec.Lines = entry.Lines;
        rec.Flags = entry.Flags;
        updating_ = true;
        monitor_.PutReportInMonitor(true, rec, day, date, lines);
        updating_ = false;
        ASSERT_TRUE(IndexWrittenEntry(ReportIndexFile(day, date), rec, entry).Ok);
    }

    static T_ReportIndex_rec Record(const std::string& date, const std::string& time, uint8_t exchange)
    {
        T_ReportIndex_rec rec;
        rec.SetDate(date);
        rec.SetTime(time);
        rec.Rrn = 168;
        rec.Group = 5;
        rec.Exchange = exchange;
        return rec;
    }

    static StoreOptions Options(bool packed)
    {
        StoreOptions o;
        o.ZippedReports = packed;
        return o;
    }

    void Open()
    {
        window_ = std::make_unique<ReportMonitorWindow>(MonitorWindowParts{
            dir_, tables_.ExchangeNames, clock_, monitor_,
            Shared(),
            MonitorWindowLinks{.ReportView = &view_,
                               .ViewMode = [this] { return viewMode_; },
                               .F8prior2Click =
                                   [this] {
                                       ++f8_, viewMode_ = true;
                                       if (onF8_)
                                           onF8_();
                                   },
                               .Esc1Click = {},
                               .ProgramClosing = [] { return false; },
                               .SaveGeometry = [this](int t, int l, int h, int w) { saved_ = {t, l, h, w}; },
                               .EditTriggers = [this](std::function<void()> changed) {
                                   return editTriggers_ && editTriggers_(std::move(changed));
                               }},
            5, 6, 300, 700});
        window_->AttachDisplay(&display_);
        monitor_.SetScreen(window_.get());
    }

    // The first 300-ms tick, then the rebuild to its end.
    void OpenAndRebuild()
    {
        Open();
        window_->Timer1Timer();
        RunJobs();
    }

    int RunJobs()
    {
        int steps = 0;
        while (window_->StepJobs())
            ++steps;
        return steps;
    }

    std::vector<std::string> Column(int grid, int column) const
    {
        std::vector<std::string> cells;
        for (const MonitorRow& row : window_->Grid(grid).Rows)
            cells.push_back(row[static_cast<std::size_t>(column)]);
        return cells;
    }

    std::string MonitorIndex(const std::string& date) const
    {
        return MonitorIndexFile(DayFolder(dir_, date), date);
    }

    ~ReportMonitorWindowTest() override { monitor_.SetScreen(nullptr); }

    RecordingView view_;
    RecordingDisplay display_;
    bool viewMode_ = false;
    int f8_ = 0;
    std::function<void()> onF8_;  // what the events let in while the view is entered do
    std::array<int, 4> saved_{};
    std::function<bool(std::function<void()>)> editTriggers_;
    std::unique_ptr<ReportMonitorWindow> window_;
};

TEST(MonitorGridTest, RowCellsAndTheWayBack)
{
    ExchangeNameList names{};
    names[3] = "  EAST ";
    T_ReportIndex_rec rec;
    rec.SetDate("20240105");
    rec.SetTime("141703");
    rec.Rrn = 168;
    rec.Exchange = 3;
    const MonitorRow row = MakeMonitorRow(rec, 9, {true, "ALLOC:X;", "E1", "E2"}, names);
    EXPECT_EQ(row, (MonitorRow{"00000009", "2024:01:05-14:17:03", "EAST", "ALLOC:X;", "00168", "E1", "E2"}));
    const auto ref = RowReference(row);
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->Day, "20240105");
    EXPECT_EQ(ref->RecNo, 9);

    rec.Exchange = 0;
    EXPECT_EQ(MakeMonitorRow(rec, 0, {}, names)[2], "");
    // The empty row and the abort notice point nowhere.
    EXPECT_FALSE(RowReference(MonitorRow{}));
    EXPECT_FALSE(RowReference(MonitorRow{"", "", "", kRetrievalAborted, "", "", ""}));
}

TEST(MonitorGridTest, SortByTimeKeepsEqualTimesInOrder)
{
    std::vector<MonitorRow> rows = {{"0", "2026:12:14-10:00:00"}, {"1", "2026:12:14-09:00:00"},
                                    {"2", "2026:12:14-10:00:00"}, {"3", "2026:12:14-09:00:00"}};
    EXPECT_TRUE(SortMonitorRows(rows));
    std::vector<std::string> order;
    for (const MonitorRow& r : rows)
        order.push_back(r[0]);
    EXPECT_EQ(order, (std::vector<std::string>{"1", "3", "0", "2"}));
    EXPECT_FALSE(SortMonitorRows(rows));
}

TEST_F(ReportMonitorWindowTest, CreationDeletesTodaysIndexAndTheFirstTickRebuildsItFromBothEntryKinds)
{
    const T_ReportIndex_rec plain = Store(kToday, "090000", 1, Answer("NORTH", "2026-12-14", "09:00:00"));
    Store(kToday, "091500", 1, {HeaderLine("NORTH", "2026-12-14", "09:15:00"), "<DISP:X;", "NOTHING"});
    const T_ReportIndex_rec packed = Store(kToday, "093000", 2, Answer("SOUTH", "2026-12-14", "09:30:00"), true);
    test::WriteBytes(MonitorIndex(kToday), std::string(40, 'x'));

    Open();
    EXPECT_FALSE(test::PathExists(MonitorIndex(kToday)));
    EXPECT_EQ(monitorDay_, kToday);
    EXPECT_EQ(window_->Grid(TodayAll).ShownRows(), 1);
    window_->Timer1Timer();
    EXPECT_TRUE(window_->Rebuilding());
    EXPECT_FALSE(window_->Grid(TodayAll).Enabled);
    EXPECT_FALSE(window_->RefreshEnabled());
    RunJobs();
    EXPECT_FALSE(window_->Rebuilding());
    EXPECT_TRUE(window_->Grid(TodayAll).Enabled);

    EXPECT_EQ(window_->Grid(TodayAll).Rows,
              (std::vector<MonitorRow>{
                  {"00000000", "2026:12:14-09:00:00", "NORTH", "<ALLOC:TRUNK=5;", "00168", "RESULT OK", "EXECU"},
                  {"00000001", "2026:12:14-09:30:00", "SOUTH", "<ALLOC:TRUNK=5;", "00168", "RESULT OK", "EXECU"}}));
    EXPECT_EQ(gridCount_, 2);
    // The monitor index: the two day index records as they are, byte for byte.
    std::string expected(reinterpret_cast<const char*>(&plain), 40);
    expected.append(reinterpret_cast<const char*>(&packed), 40);
    EXPECT_EQ(test::ReadBytes(MonitorIndex(kToday)), expected);
    EXPECT_EQ(window_->ExchangeList(), (std::vector<std::string>{"NORTH", "SOUTH"}));
}

// Records the day index names but whose report or index cannot be read are
// passed over; the rebuild still ends by itself.
TEST_F(ReportMonitorWindowTest, ARebuildOverUnreadableRecordsEndsWithTheReadableOnes)
{
    const std::string day = DayFolder(dir_, kToday);
    const std::string index = ReportIndexFile(day, kToday);
    const std::string data = ReportDataFile(day, kToday, 5);
    auto overwrite = [](const std::string& file, int64_t at, const std::string& bytes) {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(at);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    const std::string first = "2026:12:14-09:00:00", last = "2026:12:14-09:20:00";
    struct Case {
        const char* what;
        bool packed;
        std::function<void(T_ReportIndex_rec middle)> spoil;
        std::function<void()> onRow;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {"a record pointing past the end of its data file", false,
         [&](T_ReportIndex_rec r) {
             r.Position = 500;
             ASSERT_TRUE(WriteIndexRecord(index, 1, r));
         },
         {}, {first, last}},
        {"a packed entry that does not inflate", true,
         [&](const T_ReportIndex_rec& r) { overwrite(data, r.Position + 4, "\xFF\xFF\xFF\xFF"); }, {}, {first, last}},
        {"a plain entry whose first line ends in a cut-off run code", false,
         [&](const T_ReportIndex_rec& r) {
             const std::string bytes = test::ReadBytes(data);
             const int64_t start = static_cast<int64_t>(r.Position) * 64;
             const int64_t header = start + 1 + static_cast<uint8_t>(bytes[static_cast<std::size_t>(start)]);
             overwrite(data, header + static_cast<uint8_t>(bytes[static_cast<std::size_t>(header)]), "\xC0");
         },
         {}, {first, last}},
        {"a data file replaced by a folder", false,
         [&](const T_ReportIndex_rec&) {
             std::filesystem::remove(data);
             std::filesystem::create_directory(data);
         },
         {}, {}},
        {"a day index that goes while the rebuild reads it", false, {},
         [&] { std::filesystem::remove(index); }, {first}},
        {"a day index replaced by a folder while the rebuild reads it", false, {},
         [&] {
             std::filesystem::remove(index);
             std::filesystem::create_directory(index);
         },
         {first}},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(day);
        Store(kToday, "090000", 1, Answer("NORTH", "2026-12-14", "09:00:00"));
        const T_ReportIndex_rec middle =
            Store(kToday, "091000", 1, Answer("NORTH", "2026-12-14", "09:10:00"), c.packed);
        Store(kToday, "092000", 1, Answer("NORTH", "2026-12-14", "09:20:00"));
        if (c.spoil)
            c.spoil(middle);
        display_.onRow = c.onRow;
        Open();
        window_->Timer1Timer();
        int steps = 0;
        while (steps < 1000 && window_->StepJobs())  // a rebuild that never ends stops here
            ++steps;
        display_.onRow = nullptr;
        EXPECT_FALSE(window_->Rebuilding()) << c.what;
        EXPECT_EQ(Column(TodayAll, 1), c.listed) << c.what;
    }
}

TEST_F(ReportMonitorWindowTest, ReportsStoredDuringTheRebuildEndUpOnceInTheListAndTheIndex)
{
    StoreRun(kToday, "10", 250);
    Open();
    window_->Timer1Timer();
    ASSERT_TRUE(window_->StepJobs());  // 101 records read, the rest waits
    // One report goes in before the rebuild's place, one after it.
    StoreLive(kToday, "100030", 2, Answer("SOUTH", "2026-12-14", "10:00:30", "<ALLOC:EARLY;"));
    StoreLive(kToday, "110000", 2, Answer("SOUTH", "2026-12-14", "11:00:00", "<ALLOC:LATE;"));
    EXPECT_GE(RunJobs(), 1);

    const std::vector<std::string> commands = Column(TodayAll, 3);
    EXPECT_EQ(commands.size(), 252u);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "<ALLOC:EARLY;"), 1);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "<ALLOC:LATE;"), 1);
    EXPECT_EQ(ReadIndexFile(MonitorIndex(kToday)).size(), 252u);
    // Sorted by time at the end; the record numbers still name their copies.
    const std::vector<std::string> times = Column(TodayAll, 1);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    ExpectRowsNameTheirCopies(TodayAll, kToday);
}

// The collector files a report by its time: one of an earlier time goes in
// before the place the rebuild has reached and moves the later ones on.
TEST_F(ReportMonitorWindowTest, AReportFiledBeforeTheRebuildsPlaceIsListedToo)
{
    StoreRun(kToday, "10", 250);
    Open();
    window_->Timer1Timer();
    ASSERT_TRUE(window_->StepJobs());
    Store(kToday, "095959", 2, Answer("SOUTH", "2026-12-14", "09:59:59", "<ALLOC:EARLY;"));
    RunJobs();

    const std::vector<std::string> commands = Column(TodayAll, 3);
    EXPECT_EQ(commands.size(), 251u);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "<ALLOC:EARLY;"), 1);
    EXPECT_EQ(ReadIndexFile(MonitorIndex(kToday)).size(), 251u);
    ExpectRowsNameTheirCopies(TodayAll, kToday);
}

TEST_F(ReportMonitorWindowTest, ASecondStartStopsTheRebuildWithANoticeRowOfItsOwn)
{
    StoreRun(kToday, "08", 150);
    Open();
    window_->Timer1Timer();
    ASSERT_TRUE(window_->StepJobs());
    window_->ExtractAllMonRecordsOfDay();
    EXPECT_TRUE(window_->Rebuilding());
    RunJobs();
    EXPECT_FALSE(window_->Rebuilding());
    const auto& rows = window_->Grid(TodayAll).Rows;
    ASSERT_EQ(rows.size(), 102u);
    EXPECT_EQ(rows[100][3], "<ALLOC:TRUNK=5;");
    EXPECT_EQ(rows.back(), (MonitorRow{"", "", "", "List retrieval aborted", "", "", ""}));
    EXPECT_TRUE(window_->Grid(TodayAll).Enabled);
    EXPECT_TRUE(window_->ExtractEnabled());
}

TEST_F(ReportMonitorWindowTest, RefreshReloadsKeptRowsAndRebuildsAfterATriggerChange)
{
    Store(kToday, "090000", 1, Answer("NORTH", "2026-12-14", "09:00:00"));
    OpenAndRebuild();
    ASSERT_EQ(window_->Grid(TodayAll).Rows.size(), 1u);

    // The triggers no longer match, but the list did not change since the
    // monitor index was written: the row stays, its texts empty.
    test::WriteBytes(dir_ + "Kestova.Mon", "| 01 | 03 | NOSUCH | 00 | 00 | | 00 | 00 | 00 | 00 | 00 | 00|+\r\n");
    window_->MonitorListChanged() = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    SetFileTime(MonitorIndex(kToday), clock_.Now());
    test::WriteBytes(DayFolder(dir_, kToday) + std::string(kToday) + ".Cmd", "x");
    window_->Refresh1Click();
    EXPECT_FALSE(window_->Rebuilding());
    EXPECT_EQ(window_->Grid(TodayAll).Rows,
              (std::vector<MonitorRow>{{"00000000", "2026:12:14-09:00:00", "NORTH", "", "00168", "", ""}}));
    EXPECT_TRUE(test::PathExists(DayFolder(dir_, kToday) + std::string(kToday) + ".Cmd"));
    EXPECT_FALSE(updating_);

    // Changed after the file was written: the command file and the index go
    // and the list is rebuilt with the new triggers.
    window_->MonitorListChanged() = QDateTime::currentDateTime().addDays(1);
    window_->Refresh1Click();
    RunJobs();
    EXPECT_TRUE(window_->Grid(TodayAll).Rows.empty());
    EXPECT_FALSE(test::PathExists(DayFolder(dir_, kToday) + std::string(kToday) + ".Cmd"));
    EXPECT_TRUE(window_->RefreshEnabled());
}

// The clock set back after the monitor index was written: a trigger edit
// made since, even a cancelled one, still rebuilds the list on Refresh,
// though its time is earlier than the index's file time.
TEST_F(ReportMonitorWindowTest, RefreshRebuildsAfterATriggerChangeWhenTheClockWasSetBack)
{
    Store(kToday, "090000", 1, Answer("NORTH", "2026-12-14", "09:00:00"));
    OpenAndRebuild();
    ASSERT_EQ(window_->Grid(TodayAll).Rows.size(), 1u);
    SetFileTime(MonitorIndex(kToday), clock_.Now().addSecs(3600));

    test::WriteBytes(dir_ + "Kestova.Mon", "| 01 | 03 | NOSUCH | 00 | 00 | | 00 | 00 | 00 | 00 | 00 | 00|+\r\n");
    editTriggers_ = [](std::function<void()> listChanged) {
        listChanged();
        return false;
    };
    clock_.AdvanceMs(60000);
    window_->CommandList1Click();
    window_->Refresh1Click();
    RunJobs();
    EXPECT_TRUE(window_->Grid(TodayAll).Rows.empty());
}

// A monitor index that fails to read is rebuilt from the day index, not
// taken for a day without matches.
TEST_F(ReportMonitorWindowTest, AMonitorIndexThatFailsToReadIsRebuilt)
{
    Store(kToday, "090000", 1, Answer("NORTH", "2026-12-14", "09:00:00"));
    OpenAndRebuild();
    ASSERT_EQ(window_->Grid(TodayAll).Rows.size(), 1u);
    {
        test::FailingReads failing(MonitorIndex(kToday));
        window_->InitOverView(1);
        EXPECT_GT(failing.Failed(), 0);
    }
    EXPECT_TRUE(window_->Rebuilding());
    RunJobs();
    EXPECT_EQ(Column(TodayAll, 1), std::vector<std::string>{"2026:12:14-09:00:00"});
}

TEST_F(ReportMonitorWindowTest, WhileStoppedMatchesAreRecordedButShownOnlyAfterRefresh)
{
    Store(kToday, "090000", 1, Answer("NORTH", "2026-12-14", "09:00:00"));
    OpenAndRebuild();
    window_->Stop1Click();
    EXPECT_TRUE(window_->MonitorStopped());
    EXPECT_FALSE(window_->Grid(TodayAll).Enabled);
    StoreLive(kToday, "120000", 2, Answer("SOUTH", "2026-12-14", "12:00:00"));
    EXPECT_EQ(window_->Grid(TodayAll).Rows.size(), 1u);
    EXPECT_EQ(IndexRecordCount(MonitorIndex(kToday)), 2);
    // Rows cannot be opened while stopped.
    window_->ShowReport(TodayAll, 0);
    EXPECT_TRUE(view_.shown.empty());

    window_->Stop1Click();
    EXPECT_EQ(window_->Grid(TodayAll).Rows.size(), 1u);
    window_->MonitorListChanged() = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    SetFileTime(MonitorIndex(kToday), clock_.Now());
    window_->Refresh1Click();
    EXPECT_EQ(Column(TodayAll, 2), (std::vector<std::string>{"NORTH", "SOUTH"}));
}

TEST_F(ReportMonitorWindowTest, TodayOneListsTheChosenExchangeAndItsButtonsStopAtTheEnds)
{
    tables_.ExchangeNames[3] = "EAST";
    Store(kToday, "090000", 1, Answer("NORTH", "2026-12-14", "09:00:00"));
    Store(kToday, "091000", 0, Answer("", "2026-12-14", "09:10:00"));
    Store(kToday, "092000", 3, Answer("EAST", "2026-12-14", "09:20:00"));
    OpenAndRebuild();
    ASSERT_EQ(window_->Grid(TodayAll).Rows.size(), 3u);
    EXPECT_TRUE(window_->Grid(TodayOne).Rows.empty());  // exchange 0 is never listed

    window_->PreviousExchange(TodayOne);  // nothing chosen: the first
    EXPECT_EQ(window_->ChosenExchange(TodayOne), "NORTH");
    EXPECT_EQ(Column(TodayOne, 0), (std::vector<std::string>{"00000000"}));
    window_->PreviousExchange(TodayOne);
    EXPECT_EQ(window_->ChosenExchange(TodayOne), "NORTH");
    window_->NextExchange(TodayOne);
    window_->NextExchange(TodayOne);
    EXPECT_EQ(window_->ChosenExchange(TodayOne), "EAST");
    window_->NextExchange(TodayOne);
    EXPECT_EQ(window_->ChosenExchange(TodayOne), "EAST");
    EXPECT_EQ(Column(TodayOne, 2), (std::vector<std::string>{"EAST"}));

    // New matches of the chosen exchange follow on "Today One".
    StoreLive(kToday, "130000", 3, Answer("EAST", "2026-12-14", "13:00:00"));
    EXPECT_EQ(Column(TodayOne, 1), (std::vector<std::string>{"2026:12:14-09:20:00", "2026:12:14-13:00:00"}));
    window_->ExchangeChosen(TodayOne, "SOUTH");
    EXPECT_TRUE(window_->Grid(TodayOne).Rows.empty());
    // Typing the exchange's text away lists no one, not the reports of exchange 0.
    window_->ExchangeChosen(TodayOne, "");
    EXPECT_TRUE(window_->Grid(TodayOne).Rows.empty());
}

TEST_F(ReportMonitorWindowTest, TheSelectionFollowsNewRowsOnlyWithinAScreenful)
{
    StoreRun(kToday, "09", 30, 60);
    OpenAndRebuild();
    EXPECT_EQ(window_->Grid(TodayAll).Selected, 30);
    StoreLive(kToday, "120000", 1, Answer("NORTH", "2026-12-14", "12:00:00"));
    EXPECT_EQ(window_->Grid(TodayAll).Selected, 31);
    window_->SelectRow(TodayAll, 5);
    StoreLive(kToday, "120100", 1, Answer("NORTH", "2026-12-14", "12:01:00"));
    EXPECT_EQ(window_->Grid(TodayAll).Selected, 5);
    // At the edge: a row a whole screenful above the new last row stays put,
    // one row nearer follows.
    const int screen = display_.screen;
    window_->SelectRow(TodayAll, 33 - screen);
    StoreLive(kToday, "120200", 1, Answer("NORTH", "2026-12-14", "12:02:00"));
    EXPECT_EQ(window_->Grid(TodayAll).Selected, 33 - screen);
    window_->SelectRow(TodayAll, 34 - screen + 1);
    StoreLive(kToday, "120300", 1, Answer("NORTH", "2026-12-14", "12:03:00"));
    EXPECT_EQ(window_->Grid(TodayAll).Selected, 34);
}

TEST_F(ReportMonitorWindowTest, ExtractFillsTheOtherDayListsAndItsIndexAndASecondClickAborts)
{
    Store(kYesterday, "090000", 1, Answer("NORTH", "2026-12-13", "09:00:00"));
    Store(kYesterday, "100000", 2, Answer("SOUTH", "2026-12-13", "10:00:00"), true);
    Store(kYesterday, "110000", 1, {HeaderLine("NORTH", "2026-12-13", "11:00:00"), "<DISP:X;", "NOTHING"});
    OpenAndRebuild();

    // Today's date extracts nothing.
    window_->Extract1Click();
    EXPECT_FALSE(window_->Extracting());

    window_->ExchangeChosen(OtherDayOne, "SOUTH");
    window_->SetOtherDate(QDate(2026, 12, 13));
    window_->Stop1Click();  // extraction works while stopped too
    window_->Extract1Click();
    EXPECT_TRUE(window_->Extracting());
    RunJobs();
    EXPECT_EQ(window_->OtherDay(), kYesterday);
    EXPECT_EQ(Column(OtherDayAll, 0), (std::vector<std::string>{"00000000", "00000001"}));
    EXPECT_EQ(Column(OtherDayOne, 2), (std::vector<std::string>{"SOUTH"}));
    EXPECT_EQ(IndexRecordCount(MonitorIndex(kYesterday)), 2);

    // A day without reports: empty lists and an empty monitor index.
    std::filesystem::create_directories(DayFolder(dir_, "20261201"));
    window_->SetOtherDate(QDate(2026, 12, 1));
    window_->Extract1Click();
    RunJobs();
    EXPECT_TRUE(window_->Grid(OtherDayAll).Rows.empty());
    EXPECT_EQ(test::ReadBytes(MonitorIndex("20261201")), "");

    StoreRun(kYesterday, "12", 150);
    window_->SetOtherDate(QDate(2026, 12, 13));
    window_->Extract1Click();
    ASSERT_TRUE(window_->StepJobs());
    window_->Extract1Click();
    RunJobs();
    EXPECT_FALSE(window_->Extracting());
    EXPECT_EQ(window_->Grid(OtherDayAll).Rows.back()[3], "List retrieval aborted");
}

// A day whose monitor index cannot be written still lists its matches;
// only opening them finds nothing. A folder in the index's place stands for
// it: neither deleting nor writing gets past it. Today's is there before the
// rebuild (an old index that stays), the other day's comes once the
// extraction has begun (no copy can be written).
TEST_F(ReportMonitorWindowTest, ADayWhoseMonitorIndexCannotBeWrittenStillListsItsMatches)
{
    const auto blockIndex = [this](const std::string& date) {
        std::filesystem::create_directories(MonitorIndex(date));
        test::WriteBytes(MonitorIndex(date) + "/keep", "x");
    };
    for (const char* date : {kToday, kYesterday}) {
        const std::string dashed = std::string(date).substr(0, 4) + "-12-" + std::string(date).substr(6, 2);
        Store(date, "090000", 1, Answer("NORTH", dashed, "09:00:00"));
        Store(date, "100000", 2, Answer("SOUTH", dashed, "10:00:00"), true);
    }
    blockIndex(kToday);
    OpenAndRebuild();
    EXPECT_EQ(Column(TodayAll, 0), (std::vector<std::string>{"00000000", "00000001"}));
    EXPECT_EQ(Column(TodayAll, 2), (std::vector<std::string>{"NORTH", "SOUTH"}));

    window_->SetOtherDate(QDate(2026, 12, 13));
    window_->Extract1Click();
    blockIndex(kYesterday);
    RunJobs();
    EXPECT_EQ(Column(OtherDayAll, 0), (std::vector<std::string>{"00000000", "00000001"}));
    EXPECT_EQ(Column(OtherDayAll, 2), (std::vector<std::string>{"NORTH", "SOUTH"}));
}

TEST_F(ReportMonitorWindowTest, ReportsStoredDuringAnExtractionEndUpOnceInTheOtherDayListsAndTheIndex)
{
    StoreRun(kYesterday, "10", 250);
    OpenAndRebuild();
    window_->ExchangeChosen(OtherDayOne, "SOUTH");
    window_->SetOtherDate(QDate(2026, 12, 13));
    window_->Extract1Click();
    ASSERT_TRUE(window_->StepJobs());  // 101 records read, the rest waits
    // One report goes in before the extraction's place, one after it.
    StoreLive(kYesterday, "100030", 2, Answer("SOUTH", "2026-12-13", "10:00:30", "<ALLOC:EARLY;"));
    StoreLive(kYesterday, "110000", 2, Answer("SOUTH", "2026-12-13", "11:00:00", "<ALLOC:LATE;"));
    EXPECT_GE(RunJobs(), 1);
    EXPECT_FALSE(window_->Extracting());

    EXPECT_TRUE(window_->Grid(TodayAll).Rows.empty());
    const std::vector<std::string> commands = Column(OtherDayAll, 3);
    EXPECT_EQ(commands.size(), 252u);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "<ALLOC:EARLY;"), 1);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "<ALLOC:LATE;"), 1);
    EXPECT_EQ(Column(OtherDayOne, 3), (std::vector<std::string>{"<ALLOC:EARLY;", "<ALLOC:LATE;"}));
    EXPECT_EQ(ReadIndexFile(MonitorIndex(kYesterday)).size(), 252u);
    const std::vector<std::string> times = Column(OtherDayAll, 1);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    ExpectRowsNameTheirCopies(OtherDayAll, kYesterday);
}

TEST_F(ReportMonitorWindowTest, OpeningARowSetsTheViewsDayAndRecordFromTheRowsOwnDay)
{
    // Five reports share a time; the matching one is the fourth of them.
    Store(kYesterday, "085959", 1, {HeaderLine("NORTH", "2026-12-13", "08:59:59"), "<DISP:X;", "NO"});
    for (int i = 0; i < 3; ++i)
        Store(kYesterday, "090000", 1, {HeaderLine("NORTH", "2026-12-13", "09:00:00"), "<DISP:X;", "NO"});
    const T_ReportIndex_rec match = Store(kYesterday, "090000", 2, Answer("SOUTH", "2026-12-13", "09:00:00"));
    Store(kYesterday, "090000", 1, {HeaderLine("NORTH", "2026-12-13", "09:00:00"), "<DISP:X;", "NO"});
    Store(kYesterday, "093000", 1, Answer("NORTH", "2026-12-13", "09:30:00"));
    OpenAndRebuild();
    window_->SetOtherDate(QDate(2026, 12, 13));
    window_->Extract1Click();
    RunJobs();
    ASSERT_EQ(window_->Grid(OtherDayAll).Rows.size(), 2u);

    window_->SelectRow(OtherDayAll, 1);
    window_->ShowReport(OtherDayAll, -1);  // above the first data row
    EXPECT_TRUE(view_.shown.empty());
    window_->ShowReport(OtherDayAll, 0);  // Enter: no switch to viewing
    EXPECT_EQ(f8_, 0);
    ASSERT_EQ(view_.shown.size(), 1u);
    EXPECT_EQ(std::memcmp(&view_.shown[0], &match, sizeof match), 0);
    EXPECT_EQ(view_.day, kYesterday);
    EXPECT_EQ(view_.dayFolder, DayFolder(dir_, kYesterday));
    EXPECT_EQ(view_.currentRecNo, 4);
    EXPECT_EQ(view_.last, 6);

    window_->SelectRow(OtherDayAll, 2);
    window_->ShowReport(OtherDayAll, +1);  // below the last row
    EXPECT_EQ(view_.shown.size(), 1u);
    // A double-click from on-line switches the view to viewing first.
    window_->GridDoubleClick(OtherDayAll);
    EXPECT_EQ(f8_, 1);
    ASSERT_EQ(view_.shown.size(), 2u);
    EXPECT_EQ(view_.currentRecNo, 6);
    window_->GridDoubleClick(OtherDayAll);
    EXPECT_EQ(f8_, 1);
    EXPECT_EQ(view_.shown.size(), 3u);
    // Not while the store or Refresh updates the monitor.
    updating_ = true;
    window_->GridDoubleClick(OtherDayAll);
    EXPECT_EQ(view_.shown.size(), 3u);
}

TEST_F(ReportMonitorWindowTest, TheStoredGeometryComesAtTheFirstTickAndResizesAreSavedAfterIt)
{
    Open();
    window_->FormResize(1, 2, 3, 4);
    EXPECT_EQ(saved_, (std::array<int, 4>{0, 0, 0, 0}));
    window_->Timer1Timer();
    EXPECT_EQ(display_.geometry, (std::array<int, 4>{5, 6, 300, 700}));
    window_->FormResize(10, 20, 400, 800);
    EXPECT_EQ(saved_, (std::array<int, 4>{10, 20, 400, 800}));
    window_->FormClose();
    EXPECT_TRUE(hidden_);
}

TEST_F(ReportMonitorWindowTest, CommandsReloadsOnlyAfterOkButEveryEditCountsAsAChange)
{
    bool ok = false;
    editTriggers_ = [&ok](std::function<void()> listChanged) {
        listChanged();
        return ok;
    };
    Open();
    reloadCountdown_ = 0;
    clock_.AdvanceMs(60000);
    window_->CommandList1Click();
    EXPECT_EQ(window_->MonitorListChanged(), clock_.Now());
    EXPECT_EQ(reloadCountdown_, 0);
    ok = true;
    window_->CommandList1Click();
    EXPECT_EQ(reloadCountdown_, 1);
}

// New triggers taken with OK while the day list is being rebuilt: the next
// tick rebuilds it with them from the start, rather than only stopping the
// running rebuild and leaving the list and the monitor index half made.
TEST_F(ReportMonitorWindowTest, TriggersChangedDuringARebuildRebuildTheWholeDay)
{
    StoreRun(kToday, "08", 150);
    editTriggers_ = [this](std::function<void()> listChanged) {
        test::WriteBytes(dir_ + "Kestova.Mon",
                         "| 01 | 03 | ALLOC | 00 | 02 | RESULT | 00 | 01 | 10 | 01 | 01 | 03|+\r\n");
        listChanged();
        return true;
    };
    Open();
    window_->Timer1Timer();
    ASSERT_TRUE(window_->StepJobs());
    window_->CommandList1Click();
    window_->Timer1Timer();
    RunJobs();

    EXPECT_FALSE(window_->Rebuilding());
    EXPECT_EQ(Column(TodayAll, 6), std::vector<std::string>(150, "EXE"));
    EXPECT_EQ(ReadIndexFile(MonitorIndex(kToday)).size(), 150u);
    ExpectRowsNameTheirCopies(TodayAll, kToday);
    EXPECT_TRUE(window_->Grid(TodayAll).Enabled);
    EXPECT_TRUE(window_->RefreshEnabled());
}

// The store reloads the list (a report after the view moved the monitor's
// day) while today's rebuild has matched nothing yet: the list it empties is
// made again, not left with only the rebuild's abort notice.
TEST_F(ReportMonitorWindowTest, AReloadBeforeTheRebuildsFirstMatchListsTheWholeDay)
{
    for (int i = 0; i < 110; ++i) {
        char time[8];
        std::snprintf(time, sizeof time, "07%02d%02d", i / 60, i % 60);
        Store(kToday, time, 1, {HeaderLine("NORTH", "2026-12-14", time), "<DISP:X;", "NOTHING"});
    }
    StoreRun(kToday, "08", 40);
    Open();
    window_->Timer1Timer();
    ASSERT_TRUE(window_->StepJobs());
    ASSERT_FALSE(test::PathExists(MonitorIndex(kToday)));
    updating_ = true;
    window_->InitOverView(1);
    updating_ = false;
    RunJobs();

    EXPECT_EQ(Column(TodayAll, 3), std::vector<std::string>(40, "<ALLOC:TRUNK=5;"));
    EXPECT_EQ(ReadIndexFile(MonitorIndex(kToday)).size(), 40u);
    ExpectRowsNameTheirCopies(TodayAll, kToday);
}

// The view's day navigation moves the monitor's day while today's list is
// being rebuilt: the rest of the rebuild still lists its matches. A rebuild
// of a day the list no longer shows lists nothing there.
TEST_F(ReportMonitorWindowTest, ARebuildListsItsWholeDayWhateverDayTheMonitorIsMovedTo)
{
    StoreRun(kToday, "10", 250);
    Open();
    window_->Timer1Timer();
    ASSERT_TRUE(window_->StepJobs());
    monitorDay_ = kYesterday;
    RunJobs();
    EXPECT_EQ(Column(TodayAll, 3), std::vector<std::string>(250, "<ALLOC:TRUNK=5;"));
    EXPECT_EQ(ReadIndexFile(MonitorIndex(kToday)).size(), 250u);
    ExpectRowsNameTheirCopies(TodayAll, kToday);

    // Past midnight the store loads the new day's list from its index while
    // the old day's rebuild runs.
    window_->MonitorListChanged() = QDateTime::currentDateTime().addDays(1);
    window_->Refresh1Click();
    ASSERT_TRUE(window_->Rebuilding());
    ASSERT_TRUE(window_->StepJobs());
    clock_.AdvanceMs(24 * 3600 * 1000);
    const std::string tomorrow = "20261215";
    const T_ReportIndex_rec next = Store(tomorrow, "000100", 2, Answer("SOUTH", "2026-12-15", "00:01:00"));
    ASSERT_TRUE(AppendMonitorIndexRecord(MonitorIndex(tomorrow), next));
    monitorDay_ = tomorrow;
    window_->InitOverView(1);
    RunJobs();
    EXPECT_EQ(Column(TodayAll, 1), std::vector<std::string>{"2026:12:15-00:01:00"});
}

// An extraction writes a day's monitor index afresh in the order of the day
// index. Rows of that day the today lists still show (past midnight, before
// the first report of the new day) then no longer name their copies by
// number: such a row opens no other report.
TEST_F(ReportMonitorWindowTest, ARowWhoseCopyWasWrittenAfreshOpensNoOtherReport)
{
    std::filesystem::create_directories(DayFolder(dir_, kToday));
    OpenAndRebuild();
    // SOUTH's clock is behind: its report comes second but is filed first.
    StoreLive(kToday, "100000", 1, Answer("NORTH", "2026-12-14", "10:00:00", "<ALLOC:A;"));
    StoreLive(kToday, "095900", 2, Answer("SOUTH", "2026-12-14", "09:59:00", "<ALLOC:B;"));
    ASSERT_EQ(Column(TodayAll, 3), (std::vector<std::string>{"<ALLOC:A;", "<ALLOC:B;"}));

    clock_.AdvanceMs(24 * 3600 * 1000);
    window_->SetOtherDate(QDate(2026, 12, 14));
    window_->Extract1Click();
    RunJobs();
    ASSERT_EQ(Column(OtherDayAll, 3), (std::vector<std::string>{"<ALLOC:B;", "<ALLOC:A;"}));

    for (int32_t row : {1, 2}) {
        window_->SelectRow(TodayAll, row);
        window_->ShowReport(TodayAll, 0);
    }
    EXPECT_TRUE(view_.shown.empty());
    // The extraction's own rows open their reports.
    window_->SelectRow(OtherDayAll, 2);
    window_->ShowReport(OtherDayAll, 0);
    ASSERT_EQ(view_.shown.size(), 1u);
    EXPECT_EQ(view_.shown[0].TimeText(), "100000");
}

// Two exchanges' reports of one second share their RRN: a row's record
// number that now names the other one opens nothing, while a row whose
// exchange was only renamed still opens its own report.
TEST_F(ReportMonitorWindowTest, ARowOpensNoOtherExchangesReportOfTheSameSecondAndRrn)
{
    std::filesystem::create_directories(DayFolder(dir_, kToday));
    OpenAndRebuild();
    StoreLive(kToday, "100000", 2, Answer("SOUTH", "2026-12-14", "10:00:00", "<DISP:X;"));
    StoreLive(kToday, "100000", 1, Answer("NORTH", "2026-12-14", "10:00:00"));
    ASSERT_EQ(Column(TodayAll, 2), (std::vector<std::string>{"NORTH"}));

    // The day extracted with other triggers: its first copy is now SOUTH's.
    test::WriteBytes(dir_ + "Kestova.Mon", "| 01 | 03 | DISP | 00 | 00 | | 00 | 00 | 00 | 00 | 00 | 00|+\r\n");
    clock_.AdvanceMs(24 * 3600 * 1000);
    window_->SetOtherDate(QDate(2026, 12, 14));
    window_->Extract1Click();
    RunJobs();
    ASSERT_EQ(Column(OtherDayAll, 2), (std::vector<std::string>{"SOUTH"}));

    window_->SelectRow(TodayAll, 1);
    window_->ShowReport(TodayAll, 0);
    EXPECT_TRUE(view_.shown.empty());
    // Nor once the row's exchange has been renamed.
    tables_.ExchangeNames[1] = "NORTHERN";
    window_->ShowReport(TodayAll, 0);
    EXPECT_TRUE(view_.shown.empty());

    tables_.ExchangeNames[2] = "SOUTHERN";
    window_->SelectRow(OtherDayAll, 1);
    window_->ShowReport(OtherDayAll, 0);
    ASSERT_EQ(view_.shown.size(), 1u);
    EXPECT_EQ(view_.shown[0].Exchange, 2);
}

// The rows keep the names the table gave when they were made; two exchanges
// whose names were swapped since still open their own reports.
TEST_F(ReportMonitorWindowTest, RowsOfTwoExchangesThatSwappedNamesOpenTheirOwnReports)
{
    std::filesystem::create_directories(DayFolder(dir_, kToday));
    OpenAndRebuild();
    StoreLive(kToday, "100000", 1, Answer("NORTH", "2026-12-14", "10:00:00"));
    StoreLive(kToday, "100500", 2, Answer("SOUTH", "2026-12-14", "10:05:00"));
    ASSERT_EQ(Column(TodayAll, 2), (std::vector<std::string>{"NORTH", "SOUTH"}));

    std::swap(tables_.ExchangeNames[1], tables_.ExchangeNames[2]);
    for (int32_t row : {1, 2}) {
        window_->SelectRow(TodayAll, row);
        window_->ShowReport(TodayAll, 0);
    }
    ASSERT_EQ(view_.shown.size(), 2u);
    EXPECT_EQ(view_.shown[0].Exchange, 1);
    EXPECT_EQ(view_.shown[1].Exchange, 2);
}

TEST(FindInDayIndexTest, BisectionBackwardWalkAndTheFiftyStepForwardSearch)
{
    QTemporaryDir tmp;
    const std::string index = tmp.path().toStdString() + "/20261214.IDX";
    std::string bytes;
    std::vector<T_ReportIndex_rec> recs;
    const auto add = [&](const char* time, int32_t position) {
        T_ReportIndex_rec r;
        r.SetDate("20261214");
        r.SetTime(time);
        r.Group = 5;
        r.Position = position;
        recs.push_back(r);
        bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    };
    for (int i = 0; i < 10; ++i)
        add("080000", i);
    for (int i = 0; i < 60; ++i)
        add("090000", 100 + i);
    for (int i = 0; i < 10; ++i)
        add("100000", 200 + i);
    test::WriteBytes(index, bytes);

    EXPECT_EQ(FindInDayIndex(index, recs[3]), 3);
    EXPECT_EQ(FindInDayIndex(index, recs[75]), 75);
    EXPECT_EQ(FindInDayIndex(index, recs[10]), 10);
    EXPECT_EQ(FindInDayIndex(index, recs[58]), 58);  // within 50 after the first of its time
    EXPECT_EQ(FindInDayIndex(index, recs[65]), 59);  // beyond: the search stops there
    EXPECT_EQ(FindInDayIndex(tmp.path().toStdString() + "/missing.IDX", recs[3]), 0);

    // Entries of two exchanges' own folders may share position and group:
    // the exchange tells them apart.
    bytes.clear();
    recs.clear();
    add("120000", 0);
    add("120000", 0);
    recs[0].Flags = recs[1].Flags = 0x10;
    recs[0].Exchange = 1;
    recs[1].Exchange = 2;
    bytes.assign(reinterpret_cast<const char*>(recs.data()), 2 * sizeof(T_ReportIndex_rec));
    test::WriteBytes(index, bytes);
    EXPECT_EQ(FindInDayIndex(index, recs[1]), 1);
}

// A monitor index damaged where a record lay (zeros left by a crash, a stray
// write) neither stops the loading nor opens a report from that record.
TEST_F(ReportMonitorWindowTest, ADamagedMonitorIndexRecordListsNoDateAndOpensNothing)
{
    const auto spoil = [this](const std::string& date, int32_t recNo, const std::string& bytes, int at = 0) {
        std::fstream f(MonitorIndex(date), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(recNo * static_cast<int64_t>(kIndexRecordSize) + at);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    for (const char* date : {kToday, kYesterday}) {
        const std::string dashed = std::string(date).substr(0, 4) + "-12-" + std::string(date).substr(6, 2);
        Store(date, "090000", 1, Answer("NORTH", dashed, "09:00:00"));
        Store(date, "100000", 2, Answer("SOUTH", dashed, "10:00:00"));
    }
    OpenAndRebuild();
    window_->SetOtherDate(QDate(2026, 12, 13));
    window_->Extract1Click();
    RunJobs();
    ASSERT_EQ(window_->Grid(OtherDayAll).Rows.size(), 2u);

    const std::string zeros(kIndexRecordSize, '\0');
    spoil(kYesterday, 1, zeros);
    window_->SelectRow(OtherDayAll, 2);
    window_->ShowReport(OtherDayAll, 0);
    EXPECT_TRUE(view_.shown.empty());

    // Today's list comes from its monitor index as it stands: the damaged
    // record still gives its row, with the times it holds.
    spoil(kToday, 0, zeros);
    spoil(kToday, 1, "\3", offsetof(T_ReportIndex_rec, DateLen));  // a date cut to "202"
    window_->InitOverView(0);
    ASSERT_EQ(window_->Grid(TodayAll).Rows.size(), 2u);
    EXPECT_EQ(window_->Grid(TodayAll).Rows[0][1], "    :  :  -  :  :  ");
    EXPECT_EQ(window_->Grid(TodayAll).Rows[1][1], "202 :  :  -10:00:00");
    for (int32_t row : {1, 2}) {
        window_->SelectRow(TodayAll, row);
        window_->ShowReport(TodayAll, 0);
    }
    EXPECT_TRUE(view_.shown.empty());
}

// Entering the view walks the day with events let in; one of them turns the
// monitor off (or closes the viewer), freeing the window under its own
// double-click.
TEST_F(ReportMonitorWindowTest, AWindowFreedWhileTheViewIsEnteredOpensNothing)
{
    Store(kToday, "090000", 1, Answer("NORTH", "2026-12-14", "09:00:00"));
    OpenAndRebuild();
    ASSERT_EQ(window_->Grid(TodayAll).Rows.size(), 1u);
    window_->SelectRow(TodayAll, 1);
    onF8_ = [this] {
        monitor_.SetScreen(nullptr);
        window_->AttachDisplay(nullptr);
        window_.reset();
    };
    window_->GridDoubleClick(TodayAll);
    EXPECT_EQ(f8_, 1);
    EXPECT_TRUE(view_.shown.empty());
}

} // namespace
} // namespace kestova
