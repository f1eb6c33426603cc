// The main window: its menu, the idle pass from the event loop and the
// close request.

#include "viewer/widgets/MainForm.h"

#include "analysis/AnalysisServices.h"
#include "core/terminal/TerminalEngine.h"
#include "core/widgets/ExchangeDlg.h"
#include "core/terminal/widgets/TerminalWindow.h"
#include "callout/CallOutServices.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/SoundOutput.h"
#include "platform/TickWait.h"
#include "tests/TestFiles.h"
#include "tests/viewer/MainFormFixture.h"
#include "tests/viewer/ViewerTestRig.h"
#include "viewing/ViewingServices.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QEventLoop>
#include <QTest>
#include <QPointer>
#include <QTimer>

namespace kestova {
namespace {

using MainFormTest = test::MainFormFixture<NullViewingServices>;

TEST_F(MainFormTest, MenuCaptionsShortcutsAndStartingVisibility)
{
    ASSERT_EQ(form_->FormCreate(), StartOutcome::Running);
    const struct {
        const char* name;
        const char* caption;
        QKeySequence shortcut;
        bool visible;
    } items[] = {
        {"Menu1", "&Menu", Qt::Key_F10, true},
        {"About1", "&About", {}, true},
        {"ParametersAltP2", "&Parameters", {}, true},
        {"CopyFunction1", "&Copy", {}, true},
        {"RrnToGroup", "&Rrn to Group", {}, true},
        {"Filters", "&Filters", {}, true},
        {"Exchanges", "&Exchanges", {}, true},
        {"Delete", "&Delete Times", {}, true},
        {"Preferences", "Preference&s", {}, true},
        {"DoublePaging2", "Double Paging", {}, false},
        {"CallOut11", "Call-Out", {}, false},
        {"Server11", "Server", {}, false},
        {"FlatFile2", "Flat File", {}, false},
        {"Printer1", "Pr&inter", {}, true},
        {"Type1", "Select", {}, true},
        {"PrinterFonts", "Fonts", {}, true},
        {"Fonts1", "F&onts", {}, true},
        {"Online1", "Online", {}, true},
        {"Viewing", "Viewing", {}, true},
        {"Colors1", "Colors", {}, true},
        {"ExitF41", "E&xit             Alt-F4", {}, true},
        {"Search1", "&Search", {}, true},
        {"F3Filter1", "F&ilter", Qt::Key_F3, true},
        {"F4Exch1", "&Exch", Qt::Key_F4, true},
        {"F5Time1", "&Time", Qt::Key_F5, true},
        {"F7Find1", "&Find", Qt::Key_F7, true},
        {"ExcludeRRN1", "Exclude RRN", {}, true},
        {"Print", "Print", QKeySequence(Qt::CTRL | Qt::Key_P), false},
        {"Print1", "Print", QKeySequence(Qt::ALT | Qt::Key_P), false},
        {"PrintJob", "Print Job", QKeySequence(Qt::CTRL | Qt::Key_O), false},
        {"PrintJob1", "Print Job", QKeySequence(Qt::ALT | Qt::Key_O), false},
        {"Break1", "Break", QKeySequence(Qt::SHIFT | Qt::Key_F9), true},
        {"F8prior2", "F8:Prior", {}, true},
        {"F9Next2", "F9:Next", {}, true},
        {"Help", "Help", {}, true},
        {"Help1", "&Help", {}, true},
        {"HelponRRN1", "Help on RRN", {}, true},
        {"HelpSetup1", "Help Setup", {}, true},
        {"Esc1", "Esc", {}, true},
        {"ResetCallout1", "Reset Callout", {}, false},
        {"PopUp1", "PopUp", {}, true},
        {"Behavior1", "Behavior", {}, false},
        {"ExpandN71", "Expand N7", {}, false},
        {"Resort1", "Resort", {}, false},
        {"Defrag1", "Defrag", {}, false},
        {"ReportMonitor1", "Report Monitor", {}, false},
    };
    for (const auto& item : items) {
        QAction* action = form_->Item(item.name);
        ASSERT_NE(action, nullptr) << item.name;
        EXPECT_EQ(action->text().toStdString(), item.caption) << item.name;
        EXPECT_EQ(action->shortcut(), item.shortcut) << item.name;
        EXPECT_EQ(action->isVisible(), item.visible) << item.name;
    }
    EXPECT_EQ(form_->windowTitle().toStdString(), "Kestova Kestova");
}

// The window is shown and waited on until it is active before F10 is sent; the test then expects
// the menu bar's active action to be the Menu1 item, that is, the menu opened by the key.
TEST_F(MainFormTest, F10OpensTheMenu)
{
    ASSERT_EQ(form_->FormCreate(), StartOutcome::Running);
    form_->show();
    QApplication::setActiveWindow(form_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    QTest::keyClick(form_.get(), Qt::Key_F10);
    EXPECT_EQ(form_->menuBar()->activeAction(), form_->Item("Menu1"));
}

// Empty files named plavexg and PLAVEX.EXE are written into the root before FormCreate; the last
// two items of the Search menu must then be the two Statistics entries, and triggering the last
// one must call StartStatisticsProgram exactly once on the null analysis services.
TEST_F(MainFormTest, StatisticsProgramsGetTheirItemsAtTheEndOfSearch)
{
    test::WriteBytes(root_ + "plavexg", "");
    test::WriteBytes(root_ + "PLAVEX.EXE", "");
    ASSERT_EQ(form_->FormCreate(), StartOutcome::Running);
    const QList<QAction*> items = form_->Item("Search1")->menu()->actions();
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items[items.size() - 2]->text().toStdString(), "Statistics");
    EXPECT_EQ(items.back()->text().toStdString(), "Statistics {G}");
    items.back()->trigger();
    EXPECT_EQ(analysis_.Calls.StartStatisticsProgram, 1);
}

// A manual clock and tick waiter let the waits run without real time, and Restore clears the
// global waiter on every way out of the test, a failed ASSERT included.
TEST_F(MainFormTest, MultiPortWindowFreedDuringAWaitGoesAfterTheWait)
{
    // Overwrites the INI the fixture wrote, before FormCreate reads it, so that UseMulti is on.
    test::WriteBytes(root_ + "Kestovac.INI", "[Port]\r\nComPort1=COMB\r\n[Preferences]\r\nUseMulti=TRUE\r\n");
    ManualClock clock;
    ManualTickWaiter waiter(clock);
    SetTickWaiter(&waiter);
    struct Restore {
        ~Restore() { SetTickWaiter(nullptr); }
    } restore;
    ASSERT_EQ(form_->FormCreate(), StartOutcome::Running);
    for (int s = 0; s < 5; ++s)  // the multi-port window comes 5 s after the start
        form_->Core().Timer1SecTimer();
    // QPointer becomes null when its widget is deleted, so it tells whether the multi-port window
    // still exists.
    QPointer<QWidget> window;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("kestova::TMultiPort1"))
            window = w;
    ASSERT_TRUE(window);
    bool freed = false;
    // The callback frees the multi-port window on the first tick only and returns false so the
    // wait runs its full 3 ticks; the window must still exist right after the free, inside the
    // wait.
    WaitTicks(3, [&] {
        if (!freed) {
            form_->FreeMultiPort1();
            freed = true;
            EXPECT_TRUE(window) << "deleted while the wait's caller may still use it";
        }
        return false;
    });
    // Running the pending DeferredDelete events carries out any deletion queued during the wait,
    // after which the QPointer must be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
}

TEST_F(MainFormTest, TheShippedWindowSizeShowsTheWholeTerminal)
{
    // The shipped settings without their port, so nothing is dialled.
    std::string ini = test::ReadBytes(KESTOVA_SOURCE_DIR "/data/Kestovac.INI");
    // Both texts are 13 characters long, so the port name is swapped in place and the rest of the
    // shipped file is kept byte for byte.
    ini.replace(ini.find("ComPort1=COMA"), 13, "ComPort1=COMB");
    test::WriteBytes(root_ + "Kestovac.INI", ini);
    ManualClock clock;
    ManualTickWaiter waiter(clock);
    SetTickWaiter(&waiter);
    struct Restore {
        ~Restore() { SetTickWaiter(nullptr); }
    } restore;
    ASSERT_EQ(form_->FormCreate(), StartOutcome::Running);
    for (int s = 0; s < 3; ++s)  // shown and fitted at the third second
        form_->Core().Timer1SecTimer();
    ASSERT_TRUE(form_->isVisible());
    // Gives the event loop 50 ms to lay out and resize the window before the terminal's rows and
    // columns are measured.
    QTest::qWait(50);
    const TerminalWindow* terminal = form_->Terminal();
    // On failure the message prints the terminal's pixel height, its cell height and the window
    // height, so a missing row can be traced to the size that caused it.
    EXPECT_EQ(terminal->VisibleRows(), TerminalRows) << terminal->height() << " / " << terminal->CellSize().height()
                                                     << ", window " << form_->height();
    EXPECT_EQ(terminal->VisibleColumns(), TerminalColumns) << terminal->width() << " / " << terminal->CellSize().width()
                                                           << ", window " << form_->width();
}

// With the first status line cleared and StatusChanged raised, a loop that only blocks and waits
// must still run the idle pass, which rewrites the line to "On Line " and lowers the flag.
TEST_F(MainFormTest, TheIdlePassRunsWhenTheEventLoopWaits)
{
    ASSERT_EQ(form_->FormCreate(), StartOutcome::Running);
    form_->StatusLine(0)->clear();
    form_->Core().StatusLine().StatusChanged = true;
    // A loop that blocks between events, as the program's own loop does.
    QEventLoop loop;
    // The single-shot timer belongs to the loop and quits it after 300 ms, so exec returns on its
    // own.
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(form_->StatusLine(0)->text().toStdString(), "On Line ");
    EXPECT_FALSE(form_->Core().StatusLine().StatusChanged);
}

// A start stopped by a missing table has read no table: the exchange
// names it would show are blank, and OK in their dialog would save them,
// with the unread filters, over both table files.
TEST_F(MainFormTest, AStartStoppedByAMissingTableLeavesTheTableFilesAlone)
{
    ManualClock clock;
    ManualTickWaiter waiter(clock);
    SetTickWaiter(&waiter);
    struct Restore {
        ~Restore() { SetTickWaiter(nullptr); }
    } restore;
    // Without Kestova.RRN the start stops with TableMissing; the exchange and filter files are
    // read beforehand so their bytes can be compared afterwards.
    std::remove((root_ + "Kestova.RRN").c_str());
    const std::string exc = test::ReadBytes(root_ + "Kestova.Exc");
    const std::string fil = test::ReadBytes(root_ + "Kestova.Fil");
    ASSERT_EQ(form_->FormCreate(), StartOutcome::TableMissing);

    // A zero-delay timer fires once the exchange dialog's modal loop is running and clicks OK if
    // the active modal widget is that dialog; both table files must then be unchanged.
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<TExchangeDlg*>(QApplication::activeModalWidget()))
            dialog->OKBtn()->click();
    });
    form_->Item("Exchanges")->trigger();
    QTest::qWait(20);
    EXPECT_EQ(test::ReadBytes(root_ + "Kestova.Exc"), exc);
    EXPECT_EQ(test::ReadBytes(root_ + "Kestova.Fil"), fil);
}

// A viewing part that fails as the start-up nears its end, after the
// window's first showing was armed but before the timers run.
struct FailingStartViewing final : ViewingSteps, ViewingCommands, ViewingWindows {
    // Throwing here makes FormCreate end with an error instead of Running.
    void LoadIpAddressList() override { throw std::runtime_error("address list unreadable"); }
};
using FailingStartTest = test::MainFormFixture<FailingStartViewing>;

TEST_F(FailingStartTest, AStartCutShortByAnErrorShowsTheWindowAndLogsTheErrorAtTheClose)
{
    EXPECT_NE(form_->FormCreate(), StartOutcome::Running);
    EXPECT_TRUE(form_->isVisible());
    std::string screen;
    // Joins every terminal row with newlines so a failure shows the whole screen.
    for (int r = 0; r < TerminalRows; ++r)
        screen += form_->Core().Terminal().RowText(r) + "\n";
    EXPECT_NE(screen.find("Start-up failed: FormCreate+"), std::string::npos) << screen;
    boxes_.QueueAnswer(MsgResult::Yes);
    form_->Item("ExitF41")->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form_->isVisible(); }, 2000));
    EXPECT_NE(test::ReadBytes(root_ + "Errorlog.txt").find("FormCreate+"), std::string::npos)
        << test::ReadBytes(root_ + "Errorlog.txt");
}

// The first exit is answered No and the window must stay shown; the second is answered Yes, after
// which within 2 s the window hides, ProgramClosing is set and the error log holds the closing
// line.
TEST_F(MainFormTest, ExitAsksAndClosesWithTheCloseLine)
{
    ASSERT_EQ(form_->FormCreate(), StartOutcome::Running);
    form_->show();
    boxes_.QueueAnswer(MsgResult::No);
    form_->Item("ExitF41")->trigger();
    // Leaves 50 ms for any queued close work to run before checking that No kept the window open.
    QTest::qWait(50);
    EXPECT_TRUE(form_->isVisible());
    boxes_.QueueAnswer(MsgResult::Yes);
    form_->Item("ExitF41")->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form_->isVisible(); }, 2000));
    EXPECT_TRUE(form_->Core().ProgramClosing);
    EXPECT_NE(test::ReadBytes(root_ + "Errorlog.txt").find(" : Kestova Program closed\r\n"), std::string::npos);
}

} // namespace
} // namespace kestova
