// The report monitor window offscreen over its model: layout and titles, the
// rebuild driven by the window's own timers, keys that open rows, Stop,
// closing and the exchange list of "Today One".

#include "analysis/widgets/ReportMonitorForm.h"

#include "analysis/MonitorIndex.h"
#include "core/store/AlarmReportView.h"
#include "core/Settings.h"
#include "core/store/DayStore.h"
#include "core/store/StoreFormat.h"
#include "platform/Clock.h"

#include "tests/StoreTestHelpers.h"
#include "tests/analysis/MonitorWindowState.h"
#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

namespace kestova {
namespace {

class CountingView final : public AlarmReportView {
public:
    void EnterViewing() override {}
    void SetPosition(const std::string&, const std::string&, int32_t recNo, int32_t) override { current = recNo; }
    void ShowRecord(const T_ReportIndex_rec&, const std::string&) override { ++shown; }
    int shown = 0;
    int32_t current = -1;
};

class ReportMonitorFormTest : public ::testing::Test, protected test::MonitorWindowState {
protected:
    ReportMonitorFormTest()
    {
        tables_.ExchangeNames[1] = "NORTH";
        test::WriteBytes(dir_ + "Kestova.Mon", "| 01 | 02 | ALLOC | 00 | 00 | | 00 | 00 | 00 | 00 | 00 | 00|+\r\n");
        const std::string day = DayFolder(dir_, "20261214");
        std::filesystem::create_directories(day);
        for (const char* time : {"090000", "100000", "110000"}) {
            T_ReportIndex_rec rec;
            rec.SetDate("20261214");
            rec.SetTime(time);
            rec.Group = 5;
            rec.Exchange = 1;
            StoreReportEntry(ReportDataFile(day, "20261214", 5), ReportIndexFile(day, "20261214"), rec,
                             {test::HeaderLine("NORTH"), "<ALLOC:X;", "END"}, StoreOptions{});
        }
        window_ = std::make_unique<ReportMonitorWindow>(MonitorWindowParts{
            dir_, tables_.ExchangeNames, clock_, monitor_,
            Shared(),
            MonitorWindowLinks{.ReportView = &view_,
                               .ViewMode = [this] { return viewMode_; },
                               .F8prior2Click =
                                   [this] {
                                       if (onF8_)
                                           onF8_();
                                   },
                               .ProgramClosing = [] { return false; }},
            40, 30, 250, 640});
        form_ = std::make_unique<TOverView1>(*window_, "Report Monitor Lab");
        monitor_.SetScreen(window_.get());
    }
    ~ReportMonitorFormTest() override
    {
        monitor_.SetScreen(nullptr);
        form_.reset();
    }

    QTableWidget* Grid(int g) const { return form_->StringGrid(g); }

    // The first 300-ms tick and the rebuild's steps, on the window's timers.
    void WaitForRebuild()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !window_->Rebuilding() && gridCount_ == 3; }, 5000));
    }

    CountingView view_;
    bool viewMode_ = true;
    std::function<void()> onF8_;  // what the events let in while the view is entered do
    std::unique_ptr<ReportMonitorWindow> window_;
    std::unique_ptr<TOverView1> form_;
};

TEST_F(ReportMonitorFormTest, PagesGridsAndTheRebuildOnTheWindowsTimers)
{
    EXPECT_EQ(form_->windowTitle(), "Report Monitor Lab");
    QTabWidget* pages = form_->PageControl1();
    ASSERT_EQ(pages->count(), 4);
    EXPECT_EQ(pages->tabText(0), "Today All");
    EXPECT_EQ(pages->tabText(1), "Today One");
    EXPECT_EQ(pages->tabText(2), "Other Day All");
    EXPECT_EQ(pages->tabText(3), "Other Day One");
    for (int g = 0; g < kMonitorGrids; ++g) {
        QTableWidget* grid = Grid(g);
        ASSERT_EQ(grid->columnCount(), 7);
        EXPECT_EQ(grid->rowCount(), 1);  // one empty row
        for (int c = 0; c < 7; ++c)
            EXPECT_EQ(grid->columnWidth(c), kMonitorColumnWidths[static_cast<std::size_t>(c)]);
        EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "Date Time");
        EXPECT_EQ(grid->horizontalHeaderItem(3)->text(), "Command");
    }
    form_->show();
    WaitForRebuild();
    EXPECT_EQ(form_->geometry(), QRect(30, 40, 640, 250));
    QTableWidget* all = Grid(TodayAll);
    ASSERT_EQ(all->rowCount(), 3);
    EXPECT_EQ(all->item(2, 0)->text(), "00000002");
    EXPECT_EQ(all->item(2, 1)->text(), "2026:12:14-11:00:00");
    EXPECT_EQ(all->item(2, 2)->text(), "NORTH");
    EXPECT_EQ(all->item(2, 3)->text(), "<ALLOC:X;");
    EXPECT_EQ(all->currentRow(), 2);
    EXPECT_TRUE(all->isEnabled());
    EXPECT_EQ(form_->ComboBox(TodayOne)->count(), 1);
}

TEST_F(ReportMonitorFormTest, KeysOpenRowsAndStopAndCloseDoWhatTheMenuSays)
{
    form_->show();
    WaitForRebuild();
    QTableWidget* all = Grid(TodayAll);
    all->setFocus();
    QTest::keyClick(all, Qt::Key_Return);
    EXPECT_EQ(view_.shown, 1);
    EXPECT_EQ(view_.current, 2);
    QTest::keyClick(all, Qt::Key_Up);  // opens the row above, then moves there
    EXPECT_EQ(view_.shown, 2);
    EXPECT_EQ(view_.current, 1);
    EXPECT_EQ(all->currentRow(), 1);
    QTest::keyClick(all, Qt::Key_Space);
    EXPECT_EQ(view_.current, 1);

    form_->StopItem()->trigger();
    EXPECT_EQ(form_->StopItem()->text(), "Start");
    EXPECT_FALSE(all->isEnabled());
    EXPECT_FALSE(form_->RefreshItem()->isEnabled());
    form_->StopItem()->trigger();
    EXPECT_EQ(form_->StopItem()->text(), "Stop");
    EXPECT_TRUE(form_->RefreshItem()->isEnabled());

    // ">>" with nothing chosen takes the first exchange and fills the page.
    form_->Next(TodayOne)->click();
    EXPECT_EQ(form_->ComboBox(TodayOne)->currentText(), "NORTH");
    EXPECT_EQ(Grid(TodayOne)->rowCount(), 3);

    hidden_ = false;
    form_->close();
    EXPECT_TRUE(form_->isHidden());
    EXPECT_TRUE(hidden_);
}

// Enter in the date picker or an exchange box is theirs: it does not reach
// the window's own keys and open the selected "Today All" row.
TEST_F(ReportMonitorFormTest, EnterInThePickerOrAnExchangeBoxOpensNoRow)
{
    form_->show();
    WaitForRebuild();
    form_->ShowPage(OtherDayAll);
    QWidget* const boxes[] = {form_->DateTimePicker1(), form_->ComboBox(TodayOne), form_->ComboBox(OtherDayOne)};
    for (QWidget* box : boxes) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClick(box, Qt::Key_Enter);
    }
    EXPECT_EQ(view_.shown, 0);
}

// A double-click from on-line enters the view, which walks with events let
// in; one of them turns the monitor off (or closes the viewer), freeing the
// window and its grid under the double-click.
TEST_F(ReportMonitorFormTest, FreedWhileItsDoubleClickEntersTheViewTheWindowOpensNothing)
{
    form_->show();
    WaitForRebuild();
    QTableWidget* all = Grid(TodayAll);
    const QPoint cell = all->visualItemRect(all->item(1, 1)).center();
    QTest::mouseClick(all->viewport(), Qt::LeftButton, {}, cell);
    viewMode_ = false;
    onF8_ = [this] {
        onF8_ = nullptr;
        monitor_.SetScreen(nullptr);
        window_->AttachDisplay(nullptr);
        form_.reset();
        window_.reset();
    };
    QMouseEvent click(QEvent::MouseButtonDblClick, cell, all->viewport()->mapToGlobal(cell), Qt::LeftButton,
                      Qt::LeftButton, {});
    QCoreApplication::sendEvent(all->viewport(), &click);
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(form_);
    EXPECT_EQ(view_.shown, 0);
}

} // namespace
} // namespace kestova
