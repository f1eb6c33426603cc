// The report view end to end: the real main window offscreen with the real
// viewing subsystem and its windows, over two days of stored reports, driven
// by key events only; the view box's text is checked at each step.

#include "viewer/widgets/MainForm.h"

#include "analysis/AnalysisServices.h"
#include "callout/CallOutServices.h"
#include "core/import/ReportImport.h"
#include "core/terminal/widgets/TerminalWindow.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/SoundOutput.h"
#include "platform/TickWait.h"
#include "tests/StoreTestHelpers.h"
#include "tests/ModalDialog.h"
#include "tests/TestFiles.h"
#include "tests/viewer/MainFormFixture.h"
#include "viewing/ViewingSubsystem.h"
#include "viewing/widgets/ViewBox.h"
#include "viewing/widgets/ViewDialogs.h"
#include "viewing/widgets/ViewWindows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace kestova {
namespace {

using test::OnModal;

class ViewEndToEndTest : public test::MainFormFixture<ViewingSubsystem> {
protected:
    void SetUp() override
    {
        SetCurrentClock(&clock_);
        test::MainFormFixture<ViewingSubsystem>::SetUp();
        form_->AttachViewing(viewing_);
    }
    void TearDown() override
    {
        test::MainFormFixture<ViewingSubsystem>::TearDown();
        SetCurrentClock(nullptr);
    }

    void Store(const std::string& date, const std::string& time, int rrn, const std::string& text)
    {
        clock_.Set(QDateTime(QDate::fromString(QString::fromStdString(date), "yyyy-MM-dd"), QTime(12, 0)));
        char alarm[64];
        std::snprintf(alarm, sizeof alarm, "***  ALARM =0042.   %04d", rrn);
        form_->Core().Port().Intake().Take(
            "\x02\r\n" + test::HeaderLine("NORTH", date, time) + "\r\n" + alarm + "\r\n  " + text + "\r\n  END\r\n\x03\r\n",
            false);
        form_->Core().Timer100MsecTimer();
        clock_.Set(QDateTime(QDate(2026, 12, 14), QTime(12, 0)));
    }

    // The view box's text; empty while the terminal is on top.
    QString ViewText() const
    {
        ViewBox* box = form_->View();
        return box->isVisible() ? box->toPlainText() : QString();
    }
    // A key on the focused widget, as the operator types it.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget();
        if (!target)
            target = form_->View()->isVisible() ? static_cast<QWidget*>(form_->View()) : form_->Terminal();
        QTest::keyClick(target, key, modifiers);
        QCoreApplication::processEvents();
    }
    static void Click(QWidget* dialog, const char* button)
    {
        auto* b = dialog->findChild<QPushButton*>(button);
        ASSERT_NE(b, nullptr) << button;
        b->click();
    }
    // The idle pass runs the search until the view shows a hit.
    void RunIdleUntil(const QString& text)
    {
        for (int i = 0; i < 200 && !ViewText().contains(text); ++i) {
            form_->Core().AppIdle();
            form_->MirrorView();
        }
    }
    // Running, with a report on the 13th that holds "TRUNK BLOCKED" and one
    // on the 14th, the newest, shown by F8.
    void ViewTwoDays()
    {
        ASSERT_EQ(form_->FormCreate(), StartOutcome::Running);
        form_->show();
        form_->activateWindow();
        Store("2026-12-13", "09:00:00", 11, "MONDAY ONE TRUNK BLOCKED");
        Store("2026-12-14", "08:00:00", 11, "TUESDAY ONE");
        QTest::keyClick(form_->Terminal(), Qt::Key_F8);
        ASSERT_TRUE(ViewText().contains("TUESDAY ONE"));
    }

    ManualClock clock_{QDateTime(QDate(2026, 12, 14), QTime(12, 0))};
};

TEST_F(ViewEndToEndTest, KeysWalkSelectSearchLeaveAndReturn)
{
    ASSERT_EQ(form_->FormCreate(), StartOutcome::Running);
    form_->show();
    form_->activateWindow();
    Store("2026-12-13", "09:00:00", 11, "MONDAY ONE");
    Store("2026-12-13", "10:00:00", 168, "MONDAY TWO TRUNK BLOCKED");
    Store("2026-12-14", "08:00:00", 11, "TUESDAY ONE");
    Store("2026-12-14", "11:00:00", 168, "TUESDAY TWO");
    form_->Terminal()->setFocus();

    // F8 in the terminal enters the view at the newest report.
    QTest::keyClick(form_->Terminal(), Qt::Key_F8);
    ASSERT_TRUE(form_->View()->isVisible());
    EXPECT_TRUE(ViewText().contains("TUESDAY TWO"));
    EXPECT_EQ(form_->StatusLine(0)->text(), "Viewing ");
    Key(Qt::Key_F8);
    EXPECT_TRUE(ViewText().contains("TUESDAY ONE"));
    Key(Qt::Key_F9);
    EXPECT_TRUE(ViewText().contains("TUESDAY TWO"));
    // Typed characters never edit the view.
    Key(Qt::Key_X);
    EXPECT_TRUE(ViewText().contains("TUESDAY TWO"));
    EXPECT_FALSE(ViewText().contains("X\n"));

    // F3 with filter 01 (report group 1): the nearest earlier report of it.
    OnModal([](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Select Filter");
        d->findChild<QLineEdit*>("Number")->setText("01");
        Click(d, "OkBtn");
    });
    Key(Qt::Key_F3);
    EXPECT_TRUE(ViewText().contains("TUESDAY ONE"));
    EXPECT_EQ(form_->Core().View().CurrentFilter, 1);
    // Back to no filter; F4 with exchange 01 keeps the view on it.
    OnModal([](QWidget* d) {
        d->findChild<QLineEdit*>("Number")->setText("00");
        Click(d, "OkBtn");
    });
    Key(Qt::Key_F3);
    OnModal([](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Select Exchange");
        d->findChild<QLineEdit*>("Number")->setText("01");
        Click(d, "OkBtn");
    });
    Key(Qt::Key_F4);
    EXPECT_EQ(form_->Core().View().CurrentExchange, 1);
    EXPECT_TRUE(form_->StatusLine(2)->autoFillBackground());  // marked for the selection

    // F5 to Monday 10:00:00.
    OnModal([](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Goto Date - Time");
        d->findChild<QLineEdit*>("Edit1")->setText("20261213");
        d->findChild<QLineEdit*>("Edit2")->setText("100000");
        Click(d, "OKBtn");
    });
    Key(Qt::Key_F5);
    EXPECT_TRUE(ViewText().contains("MONDAY TWO TRUNK BLOCKED"));
    Key(Qt::Key_F9);
    EXPECT_TRUE(ViewText().contains("TUESDAY ONE"));

    // F7: a search for "blocked" back from here finds Monday's report.
    Key(Qt::Key_F7);
    TSearchForm* search = form_->ViewWindows()->SearchForm();
    ASSERT_TRUE(search->isVisible());
    search->SearchStr()->setEditText("blocked");
    QTest::keyClick(search->SearchStr()->lineEdit(), Qt::Key_Return);
    RunIdleUntil("->>>");
    EXPECT_TRUE(ViewText().contains("->MONDAY TWO TRUNK BLOCKED\n->>>"));
    EXPECT_EQ(form_->StatusLine(0)->text(), "Searching ");
    EXPECT_EQ(search->SearchStr()->findText("BLOCKED"), 0);  // kept in the history once
    // Alt+F7 in the view stops the search.
    QTest::keyClick(form_->View(), Qt::Key_F7, Qt::AltModifier);
    EXPECT_FALSE(search->isVisible());
    EXPECT_FALSE(form_->Core().View().SearchMode);
    const QString shownBeforeEsc = ViewText();

    // Esc leaves the view; F6 in the terminal brings back the same report.
    QTest::keyClick(form_->View(), Qt::Key_Escape);
    EXPECT_FALSE(form_->View()->isVisible());
    EXPECT_EQ(form_->StatusLine(0)->text(), "On Line ");
    QTest::keyClick(form_->Terminal(), Qt::Key_F6);
    ASSERT_TRUE(form_->View()->isVisible());
    EXPECT_TRUE(ViewText().contains("MONDAY TWO TRUNK BLOCKED"));
    EXPECT_EQ(form_->Core().View().CurrentExchange, 1);
}

TEST_F(ViewEndToEndTest, SearchWindowKeysAndItsDateLabel)
{
    ASSERT_EQ(form_->FormCreate(), StartOutcome::Running);
    form_->show();
    form_->activateWindow();
    Store("2026-12-13", "09:00:00", 11, "MONDAY ONE");
    Store("2026-12-13", "10:00:00", 168, "MONDAY TWO");
    Store("2026-12-14", "08:00:00", 11, "TUESDAY ONE");
    QTest::keyClick(form_->Terminal(), Qt::Key_F8);
    Key(Qt::Key_F8);
    Key(Qt::Key_F8);
    ASSERT_TRUE(ViewText().contains("MONDAY ONE"));
    const ViewState& view = form_->Core().View();

    // F9 in the field searches forward from the shown report.
    Key(Qt::Key_F7);
    TSearchForm* search = form_->ViewWindows()->SearchForm();
    ASSERT_TRUE(search->isVisible());
    search->SearchStr()->setEditText("nowhere");
    QTest::keyClick(search->SearchStr()->lineEdit(), Qt::Key_F9);
    EXPECT_TRUE(view.SearchFlag);
    EXPECT_FALSE(view.ViewDirection);  // forward
    EXPECT_TRUE(ViewText().contains("MONDAY ONE"));
    // The once-a-second tick names the record last read while searching.
    form_->Core().AppIdle();
    ASSERT_TRUE(view.SearchFlag);
    search->DateLabel()->clear();
    form_->Core().Timer1SecTimer();
    const QString label = search->DateLabel()->text();
    EXPECT_TRUE(QRegularExpression("^2026-12-1[34] \\d\\d:\\d\\d:\\d\\d$").match(label).hasMatch()) << label.toStdString();
    EXPECT_NE(label, "2026-12-13 09:00:00");  // not the report searched from

    // Down ends the search and leaves the window open.
    QTest::keyClick(search->SearchStr()->lineEdit(), Qt::Key_Down);
    search->SearchStr()->hidePopup();
    EXPECT_FALSE(view.SearchFlag);
    EXPECT_FALSE(view.SearchMode);
    EXPECT_TRUE(search->isVisible());
    EXPECT_EQ(form_->StatusLine(0)->text(), "Viewing ");
    // No tick writes the label once the search has ended.
    search->DateLabel()->clear();
    form_->Core().Timer1SecTimer();
    EXPECT_TRUE(search->DateLabel()->text().isEmpty());

    // Esc in the window gives the focus back to the view and keeps both.
    search->activateWindow();
    search->SearchStr()->lineEdit()->setFocus();
    QTest::keyClick(search->SearchStr()->lineEdit(), Qt::Key_Escape);
    EXPECT_TRUE(search->isVisible());
    EXPECT_TRUE(form_->View()->isVisible());
    EXPECT_EQ(form_->focusWidget(), form_->View());
    EXPECT_TRUE(ViewText().contains("MONDAY ONE"));
}

// A text typed into the open window and taken up by F8 in the view is kept
// in the history as one started from the window is.
TEST_F(ViewEndToEndTest, F8InTheViewKeepsTheWindowsTextsInItsHistory)
{
    ASSERT_NO_FATAL_FAILURE(ViewTwoDays());

    Key(Qt::Key_F7);
    TSearchForm* search = form_->ViewWindows()->SearchForm();
    ASSERT_TRUE(search->isVisible());
    search->SearchStr()->setEditText("trunk");
    search->SearchStr2()->setEditText("blocked");
    QTest::keyClick(search->SearchStr()->lineEdit(), Qt::Key_Escape);
    ASSERT_EQ(form_->focusWidget(), form_->View());
    QTest::keyClick(form_->View(), Qt::Key_F8);
    RunIdleUntil("->>>");
    EXPECT_TRUE(ViewText().contains("->MONDAY ONE TRUNK BLOCKED"));
    EXPECT_GE(search->SearchStr()->findText("TRUNK"), 0);
    EXPECT_GE(search->SearchStr2()->findText("BLOCKED"), 0);
    EXPECT_EQ(search->SearchStr()->currentText(), "trunk");  // the field keeps what was typed
}

// Esc that ends a search on a hit tells the mode panel at once, as Alt+F7
// and Cancel do; nothing else refreshes it while no report comes in.
TEST_F(ViewEndToEndTest, EscEndingASearchShowsViewingInTheStatusLine)
{
    ASSERT_NO_FATAL_FAILURE(ViewTwoDays());
    Key(Qt::Key_F7);
    TSearchForm* search = form_->ViewWindows()->SearchForm();
    search->SearchStr()->setEditText("trunk");
    QTest::keyClick(search->SearchStr()->lineEdit(), Qt::Key_Return);
    RunIdleUntil("->>>");
    ASSERT_EQ(form_->StatusLine(0)->text(), "Searching ");

    QTest::keyClick(form_->View(), Qt::Key_Escape);
    EXPECT_TRUE(ViewText().contains("TUESDAY ONE"));
    EXPECT_EQ(form_->StatusLine(0)->text(), "Viewing ");
}

// A full disk while viewing: the view steps aside so the message on the
// terminal is seen through the wait before the close.
TEST_F(ViewEndToEndTest, AFullDiskWhileViewingShowsItsMessageOverTheView)
{
    ASSERT_NO_FATAL_FAILURE(ViewTwoDays());
    ManualTickWaiter waiter(clock_);
    SetTickWaiter(&waiter);
    bool viewSeenInWait = true;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { viewSeenInWait = form_->View()->isVisible(); });
    probe.start(0);
    form_->Core().OutOfDiskSpace = true;
    form_->Core().AppIdle();
    probe.stop();
    SetTickWaiter(nullptr);
    EXPECT_FALSE(viewSeenInWait);
    EXPECT_FALSE(form_->View()->isVisible());
    EXPECT_TRUE(form_->Terminal()->isVisible());
    std::string text;
    for (int r = 0; r < TerminalRows; ++r)
        text += form_->Core().Terminal().RowText(r);
    EXPECT_NE(text.find("Kestova aborted: Disk full!!!!"), std::string::npos);
}

TEST_F(ViewEndToEndTest, PagingThroughAReportKeepsTheViewFromTimingOut)
{
    ASSERT_EQ(form_->FormCreate(), StartOutcome::Running);
    form_->show();
    form_->activateWindow();
    Store("2026-12-14", "08:00:00", 11, "TUESDAY ONE");
    form_->Core().Settings().ComPortName = "COM1";  // on "COMB" the view never times out
    QTest::keyClick(form_->Terminal(), Qt::Key_F8);
    ASSERT_TRUE(form_->View()->isVisible());
    for (int minute = 1; minute <= 9; ++minute)
        form_->Core().Timer60SecTimer();
    ASSERT_TRUE(form_->Core().View().ViewMode);
    // The operator reads on: every key in the view starts the ten minutes again.
    QTest::keyClick(form_->View(), Qt::Key_PageDown);
    for (int minute = 1; minute <= 9; ++minute)
        form_->Core().Timer60SecTimer();
    EXPECT_TRUE(form_->Core().View().ViewMode);
    form_->Core().Timer60SecTimer();
    EXPECT_FALSE(form_->Core().View().ViewMode);
}

TEST_F(ViewEndToEndTest, PagingKeysInTheSearchWindowScrollTheView)
{
    ASSERT_EQ(form_->FormCreate(), StartOutcome::Running);
    form_->show();
    form_->activateWindow();
    std::string text = "LONG REPORT";
    for (int i = 0; i < 150; ++i)
        text += "\r\n  LINE " + std::to_string(i);
    Store("2026-12-14", "08:00:00", 11, text);
    QTest::keyClick(form_->Terminal(), Qt::Key_F8);
    QCoreApplication::processEvents();
    ASSERT_TRUE(ViewText().contains("LINE 149"));
    QScrollBar* bar = form_->View()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), bar->pageStep());
    bar->setValue(0);

    Key(Qt::Key_F7);
    TSearchForm* search = form_->ViewWindows()->SearchForm();
    ASSERT_TRUE(search->isVisible());
    QLineEdit* field = search->SearchStr()->lineEdit();
    QTest::keyClick(field, Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), bar->pageStep());
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(bar->value(), bar->pageStep() - bar->singleStep());
    QTest::keyClick(field, Qt::Key_Home);  // eight pages up
    EXPECT_EQ(bar->value(), 0);
    QTest::keyClick(field, Qt::Key_End);
    // Eight pages down, then one up.
    EXPECT_EQ(bar->value(), std::min(8 * bar->pageStep(), bar->maximum()) - bar->pageStep());
    EXPECT_TRUE(search->isVisible());
}

TEST_F(ViewEndToEndTest, TheSearchFieldsTakeBackspaceAndThePastingKeys)
{
    ASSERT_EQ(form_->FormCreate(), StartOutcome::Running);
    form_->show();
    form_->activateWindow();
    Store("2026-12-14", "08:00:00", 11, "TUESDAY ONE");
    QTest::keyClick(form_->Terminal(), Qt::Key_F8);
    ASSERT_TRUE(ViewText().contains("TUESDAY ONE"));
    Key(Qt::Key_F7);
    TSearchForm* search = form_->ViewWindows()->SearchForm();
    ASSERT_TRUE(search->isVisible());
    QGuiApplication::clipboard()->setText("BLOCKED");
    for (QComboBox* box : {search->SearchStr(), search->SearchStr2()}) {
        QLineEdit* field = box->lineEdit();
        field->clear();
        QTest::keyClicks(field, "trunkx");
        QTest::keyClick(field, Qt::Key_Backspace);
        EXPECT_EQ(field->text(), "trunk");
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(field->text(), "trunkBLOCKED");
    }
    // A Ctrl letter of a view command still gives it: Ctrl+F opens the search afresh.
    QTest::keyClick(search->SearchStr()->lineEdit(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(search->isVisible());
    EXPECT_TRUE(search->SearchStr()->lineEdit()->text().isEmpty());
}

TEST_F(ViewEndToEndTest, ResizingTheWindowWritesItsRectangleToTheSettings)
{
    ASSERT_EQ(form_->FormCreate(), StartOutcome::Running);
    form_->show();
    // Sizes of the start-up's own placement are not stored.
    form_->resize(610, 410);
    EXPECT_NE(form_->Core().Settings().ScreenWidth, 610);
    for (int i = 0; i < 3; ++i)
        form_->Core().Timer1SecTimer();

    form_->setGeometry(30, 40, 700, 500);
    QCoreApplication::processEvents();
    const ViewerSettings& s = form_->Core().Settings();
    EXPECT_EQ(s.ScreenLeft, 30);
    EXPECT_EQ(s.ScreenTop, 40);
    EXPECT_EQ(s.ScreenWidth, 700);
    EXPECT_EQ(s.ScreenHeight, 500);
    const std::string ini = test::ReadBytes(root_ + "Kestovac.INI");
    EXPECT_NE(ini.find("ScreenWidth=700"), std::string::npos);
    EXPECT_NE(ini.find("ScreenHeight=500"), std::string::npos);
}

TEST_F(ViewEndToEndTest, ExclusionWindowSelectionRulesAndAbout)
{
    ASSERT_EQ(form_->FormCreate(), StartOutcome::Running);
    form_->show();
    Store("2026-12-14", "08:00:00", 11, "TUESDAY ONE");
    Store("2026-12-14", "11:00:00", 168, "TUESDAY TWO");
    QTest::keyClick(form_->Terminal(), Qt::Key_F8);
    ASSERT_TRUE(ViewText().contains("TUESDAY TWO"));

    // "RRN Exclude" takes the shown RRN; the next walk skips it.
    form_->Item("ExcludeRRN1")->trigger();
    THideRRN1* hide = form_->ViewWindows()->HideRRN1();
    ASSERT_TRUE(hide->isVisible());
    EXPECT_EQ(hide->RrnField()->text(), "00168");
    for (const char* typed : {"121", "0121", "00121", "0", "abc"}) {
        hide->RrnField()->setText(typed);
        hide->Add1Click();
    }
    ASSERT_EQ(hide->List()->count(), 1);
    EXPECT_EQ(hide->List()->item(0)->text(), "00121");
    hide->BitBtn1Click();
    EXPECT_TRUE(hide->isVisible());  // entries left: the reminder stays
    hide->BitBtn2Click();
    hide->BitBtn1Click();
    EXPECT_FALSE(hide->isVisible());
    // Bottom-aligned to the left of the main window.
    hide->PlaceBeside(QRect(500, 300, 400, 200));
    EXPECT_EQ(hide->frameGeometry().right() + 1, 500);
    EXPECT_EQ(hide->frameGeometry().bottom() + 1, 500);

    // Filter 61 keeps the dialog open with 0; Cancel restores the filter.
    OnModal([](QWidget* d) {
        auto* number = d->findChild<QLineEdit*>("Number");
        number->setText("61");
        Click(d, "OkBtn");
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(static_cast<TSelectionDialog*>(d)->Value(), 0);
        Click(d, "CancelBtn");
    });
    Key(Qt::Key_F3);
    EXPECT_EQ(form_->Core().View().CurrentFilter, 0);
    // Exchange 300: a message, the exchange from before stays.
    OnModal([](QWidget* d) {
        d->findChild<QLineEdit*>("Number")->setText("300");
        Click(d, "OkBtn");
    });
    Key(Qt::Key_F4);
    EXPECT_EQ(form_->Core().View().CurrentExchange, 0);
    ASSERT_FALSE(boxes_.Boxes().empty());
    EXPECT_NE(boxes_.Boxes().back().text.find("300"), std::string::npos);

    // "Goto Date - Time": 31 February steps down to 28, "Now" drops the seconds;
    // the texts stay also when cancelled.
    std::string date = "20010231", time = "101010";
    {
        TTimeDate dialog(date, time);
        dialog.EditExit();
        EXPECT_EQ(date, "20010228");
        dialog.DateField()->setText("19851201");
        dialog.EditExit();
        EXPECT_EQ(date, "19901201");
        clock_.Set(QDateTime(QDate(2026, 12, 14), QTime(14, 7, 33)));
        dialog.Now1Click();
        EXPECT_EQ(time, "140700");
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        dialog.DateField()->setText("2026");
    }
    EXPECT_EQ(date, "2026");

    // The About box closes on Esc.
    OnModal([](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Dravon 44 Kestovaglance");
        QTest::keyClick(d, Qt::Key_Escape);
    });
    form_->Item("About1")->trigger();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A start stopped by a missing table leaves the window and its menu to the
// operator; the About box needs nothing the start-up did not make.
TEST_F(ViewEndToEndTest, AboutAlsoOpensAfterAStoppedStart)
{
    ManualTickWaiter waiter(clock_);
    SetTickWaiter(&waiter);
    struct Restore {
        ~Restore() { SetTickWaiter(nullptr); }
    } restore;
    std::remove((root_ + "Kestova.RRN").c_str());
    ASSERT_EQ(form_->FormCreate(), StartOutcome::TableMissing);

    QString shown;
    QTimer::singleShot(0, [&shown] {
        if (QWidget* d = QApplication::activeModalWidget()) {
            shown = d->windowTitle();
            QTest::keyClick(d, Qt::Key_Escape);
        }
    });
    form_->Item("About1")->trigger();
    QTest::qWait(20);
    EXPECT_EQ(shown, "Dravon 44 Kestovaglance");
}

TEST_F(ViewEndToEndTest, AltF11InTheViewExportsTheWeekBefore)
{
    ASSERT_EQ(form_->FormCreate(), StartOutcome::Running);
    form_->show();
    form_->activateWindow();
    form_->Core().Settings().FlatFileFlag = true;
    Store("2026-12-13", "09:00:00", 11, "SUNDAY ONE");
    QTest::keyClick(form_->Terminal(), Qt::Key_F8);
    ASSERT_TRUE(form_->View()->isVisible());

    Key(Qt::Key_F11, Qt::AltModifier);
    ASSERT_TRUE(viewing_.FlatFileRunning());
    for (int i = 0; i < 50 && viewing_.FlatFileRunning(); ++i)
        form_->Core().AppIdle();
    EXPECT_FALSE(viewing_.FlatFileRunning());
    const QDir flatFiles(QString::fromStdString(root_ + "FlatFiles"));
    EXPECT_EQ(flatFiles.entryList(QDir::Files), QStringList{"NORTH_20261207_20261213.zip"});
}

// Ctrl+F6 in the view acts as in the terminal: while an import pauses it
// only tells so, while one runs it stops it; only with neither does the
// import window open.
TEST_F(ViewEndToEndTest, CtrlF6InTheViewControlsARunningImportAsTheTerminalDoes)
{
    ASSERT_NO_FATAL_FAILURE(ViewTwoDays());
    TReportImport& import = *form_->Core().Import();
    const struct {
        const char* name;
        int16_t pause;
        bool active;
        const char* message;  // the box shown, or none
        int16_t pauseAfter;
        const char* window;  // the modal window opened, or none
    } cases[] = {
        {"pausing", 95, false, "Import procedure is still busy, please wait   9 seconds and try again\n\r", 95, ""},
        {"running", 0, true, nullptr, 100, ""},
        {"idle", 0, false, nullptr, 0, "CTRL-F6 Include File"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        import.ImportPause = c.pause;
        import.ImportActive = c.active;
        const std::size_t boxesBefore = boxes_.Boxes().size();
        QString opened;
        QTimer::singleShot(0, [&opened] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                opened = modal->windowTitle();
                modal->close();
            }
        });
        QTest::keyClick(form_->View(), Qt::Key_F6, Qt::ControlModifier);
        QTest::qWait(10);
        EXPECT_EQ(opened.toStdString(), c.window);
        EXPECT_EQ(import.ImportPause, c.pauseAfter);
        if (c.message) {
            ASSERT_EQ(boxes_.Boxes().size(), boxesBefore + 1);
            EXPECT_EQ(boxes_.Boxes().back().text, c.message);
        } else {
            EXPECT_EQ(boxes_.Boxes().size(), boxesBefore);
        }
    }
    import.ImportPause = 0;
    import.ImportActive = false;
}

// The status bar (mode, port, messages) stays in view whichever command
// entered the view or was cancelled, on-line and while viewing.
TEST_F(ViewEndToEndTest, TheStatusBarStaysInViewAfterEveryViewCommand)
{
    ASSERT_NO_FATAL_FAILURE(ViewTwoDays());
    QTest::keyClick(form_->View(), Qt::Key_Escape);
    const auto cancel = [] { OnModal([](QWidget* d) { Click(d, "CancelBtn"); }); };
    const struct {
        const char* name;
        bool viewing;  // the view is open first
        std::function<void()> act;
    } cases[] = {
        {"F8 in the terminal", false, [&] { QTest::keyClick(form_->Terminal(), Qt::Key_F8); }},
        {"F9:Next on-line", false, [&] { form_->Item("F9Next2")->trigger(); }},
        {"F3 cancelled on-line", false, [&] { cancel(); QTest::keyClick(form_->Terminal(), Qt::Key_F3); }},
        {"F4 cancelled on-line", false, [&] { cancel(); QTest::keyClick(form_->Terminal(), Qt::Key_F4); }},
        {"F3 cancelled in the view", true, [&] { cancel(); QTest::keyClick(form_->View(), Qt::Key_F3); }},
        {"F4 cancelled in the view", true, [&] { cancel(); QTest::keyClick(form_->View(), Qt::Key_F4); }},
        {"F5 cancelled in the view", true, [&] { cancel(); QTest::keyClick(form_->View(), Qt::Key_F5); }},
        {"F9 in the view", true, [&] { QTest::keyClick(form_->View(), Qt::Key_F9); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (form_->Core().View().ViewMode)
            QTest::keyClick(form_->View(), Qt::Key_Escape);
        if (c.viewing)
            QTest::keyClick(form_->Terminal(), Qt::Key_F8);
        ASSERT_EQ(form_->Core().View().ViewMode, c.viewing);
        ASSERT_FALSE(form_->statusBar()->isHidden());
        c.act();
        QTest::qWait(10);
        EXPECT_FALSE(form_->statusBar()->isHidden());
    }
}

// A menu the program disables (the behaviour reload disables "&Search"
// while it shows its reports in the view) takes its items' keys with it:
// F4 would otherwise walk the view under the reload. Enabled again, they act.
TEST_F(ViewEndToEndTest, TheKeysOfADisabledMenuDoNothing)
{
    ASSERT_NO_FATAL_FAILURE(ViewTwoDays());
    QTest::keyClick(form_->View(), Qt::Key_Escape);
    TSearchForm* search = form_->ViewWindows()->SearchForm();
    const auto opens = [&](Qt::Key key) {
        QString opened;
        QTimer::singleShot(0, [&opened] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                opened = modal->windowTitle();
                modal->close();
            }
        });
        QTest::keyClick(form_->Terminal(), key);
        QTest::qWait(10);
        if (search->isVisible()) {
            opened = search->windowTitle();
            search->hide();
        }
        if (form_->Core().View().ViewMode)
            QTest::keyClick(form_->View(), Qt::Key_Escape);
        return opened.toStdString();
    };
    const struct {
        Qt::Key key;
        const char* window;
    } keys[] = {
        {Qt::Key_F3, "Select Filter"},
        {Qt::Key_F4, "Select Exchange"},
        {Qt::Key_F5, "Goto Date - Time"},
        {Qt::Key_F7, "Search for"},
    };
    QAction* menu = form_->Item("Search1");
    for (bool enabled : {false, true}) {
        menu->setEnabled(enabled);
        for (const auto& k : keys)
            EXPECT_EQ(opens(k.key), enabled ? k.window : "") << k.window << (enabled ? " enabled" : " disabled");
    }
}

// The search window passes the keys it does not take to the view's
// handler; a disabled "&Search" takes its items' keys there too.
TEST_F(ViewEndToEndTest, TheKeysOfADisabledMenuDoNothingInTheSearchWindow)
{
    ASSERT_NO_FATAL_FAILURE(ViewTwoDays());
    QTest::keyClick(form_->View(), Qt::Key_F7);
    TSearchForm* search = form_->ViewWindows()->SearchForm();
    ASSERT_TRUE(search->isVisible());
    QAction* menu = form_->Item("Search1");
    const struct {
        Qt::Key key;
        const char* window;
    } keys[] = {
        {Qt::Key_F3, "Select Filter"},
        {Qt::Key_F4, "Select Exchange"},
        {Qt::Key_F5, "Goto Date - Time"},
    };
    for (const bool enabled : {false, true}) {
        menu->setEnabled(enabled);
        for (const auto& k : keys) {
            QString opened;
            QTimer::singleShot(0, [&opened] {
                if (QWidget* modal = QApplication::activeModalWidget()) {
                    opened = modal->windowTitle();
                    modal->close();
                }
            });
            QTest::keyClick(search->SearchStr()->lineEdit(), k.key);
            QTest::qWait(10);
            EXPECT_EQ(opened.toStdString(), enabled ? k.window : "") << k.window << (enabled ? " enabled" : " disabled");
        }
    }
}

// Tab and Shift+Tab in the view are not taken as commands, and leave the
// keyboard with the view: the terminal under it would send what is typed
// next to the exchange, and Esc would no longer leave the view.
TEST_F(ViewEndToEndTest, TabLeavesTheKeysWithTheView)
{
    ASSERT_NO_FATAL_FAILURE(ViewTwoDays());
    form_->View()->setFocus();
    QTest::qWait(10);
    ASSERT_EQ(QApplication::focusWidget(), form_->View());
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        SCOPED_TRACE(key);
        QTest::keyClick(form_->View(), key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        ASSERT_EQ(QApplication::focusWidget(), form_->View());
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(form_->Core().View().ViewMode);
}

// Items whose keys never act (hidden, or disabled while the menu is
// enabled) leave those keys to the terminal also while their menu is
// disabled: Ctrl+P and Ctrl+O are characters for the exchange. So does the
// break, which the operator may need while the reload holds the view.
TEST_F(ViewEndToEndTest, ADisabledMenuLeavesTheTerminalTheKeysItNeeds)
{
    ASSERT_EQ(form_->FormCreate(), StartOutcome::Running);
    QAction* menu = form_->Item("Search1");
    const struct {
        Qt::Key key;
        Qt::KeyboardModifier modifier;
        bool reaches;  // the terminal while the menu is disabled
    } keys[] = {
        {Qt::Key_P, Qt::ControlModifier, true},  // the hidden "Print"
        {Qt::Key_O, Qt::ControlModifier, true},
        {Qt::Key_P, Qt::AltModifier, true},  // hidden and disabled until a printer is chosen
        {Qt::Key_F9, Qt::ShiftModifier, true},  // "Break": the line's, not the view's
        {Qt::Key_F7, Qt::NoModifier, false},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(QKeySequence(k.key | k.modifier).toString().toStdString());
        for (const bool enabled : {true, false}) {
            if (enabled && !k.reaches)
                continue;  // F7 would open the search
            menu->setEnabled(enabled);
            analysis_.NextBeepCycle();  // the terminal's keys stop the warning beeps
            // The key alone: a click would press the modifier first, which
            // reaches the terminal by itself.
            QKeyEvent press(QEvent::KeyPress, k.key, k.modifier);
            QApplication::sendEvent(form_->Terminal(), &press);
            EXPECT_EQ(analysis_.BeepCycle() == 0, k.reaches) << enabled;
        }
        menu->setEnabled(true);
    }
}

TEST_F(ViewEndToEndTest, SelectDirectoryRefusesAMissingFolderCreatesOneAndStartsWhereItEnded)
{
    const QString missing = QString::fromStdString(root_ + "help pages");
    {
        TSelDirForm dialog;
        EXPECT_EQ(dialog.windowTitle(), "Select Directory");
        dialog.SelDirEdit()->setText(missing);
        dialog.OkBtnClick();
        ASSERT_EQ(boxes_.Boxes().size(), 1u);
        EXPECT_EQ(boxes_.Boxes()[0].text, "Invalid directory.");
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        // "Create Dir": asked, made on Yes; on an existing folder nothing is asked.
        boxes_.QueueAnswer(MsgResult::Yes);
        dialog.BitBtn1Click();
        ASSERT_EQ(boxes_.Boxes().size(), 2u);
        EXPECT_EQ(boxes_.Boxes()[1].text, "Create Directory " + missing.toStdString());
        EXPECT_TRUE(QDir(missing).exists());
        dialog.BitBtn1Click();
        EXPECT_EQ(boxes_.Boxes().size(), 2u);
        dialog.OkBtnClick();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    TSelDirForm next;
    EXPECT_EQ(next.SelDirEdit()->text(), missing);  // the folder confirmed last, its case kept
}

} // namespace
} // namespace kestova
