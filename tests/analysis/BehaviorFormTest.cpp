// The behaviour window offscreen: colours, the threshold spin, zoom, Save,
// and Reload of a stored day through the real report display.

#include "analysis/KpiValues.h"
#include "analysis/widgets/BehaviorForm.h"

#include "core/Settings.h"
#include "core/ThreadStringList.h"
#include "core/store/DayStore.h"
#include "core/store/StoreFormat.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/SoundOutput.h"
#include "platform/TickWait.h"
#include "core/terminal/TerminalEngine.h"
#include "core/terminal/widgets/TerminalWindow.h"

#include "tests/TestFiles.h"
#include "tests/analysis/BehaviorReports.h"
#include "tests/viewing/DisplayFixture.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include <QtTest/QTest>

namespace kestova {
namespace {

using test::EntryKind;
using test::Lines;
using test::ReadBytes;
using test::Rrn35;
using test::Rrn35Report;

// Builds an indicator, a reload and a form over the display fixture. The links are lambdas that
// record what the form asks of the outside, or stand in for it.
class BehaviorFormTest : public test::DisplayFixture {
protected:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        // The clock, message boxes and tick waiter are process-wide services. TearDown sets each
        // back to null after the form is freed.
        SetCurrentClock(&clock_);
        SetMessageBoxService(&boxes_);
        SetTickWaiter(&waiter_);
        settings_.BehaviorBringToFront = false;
        // With an alarm value of 80, the colour test expects " 79%" to be red and " 80%" not.
        settings_.BehaviorAlarmValue = 80;
        indicator_ = std::make_unique<BehaviorIndicator>(Parts());
        BehaviorReloadLinks links;
        links.ShowReport = [this](const T_ReportIndex_rec& rec) -> const Lines* {
            // shown_ counts up from 1, so the default cancelAfter_ of -1 never matches. With 3,
            // the cancel is pressed while the third report is being shown.
            if (++shown_ == cancelAfter_)
                reload_->CancelClick();
            Show(rec);
            // The record's lines as the real report display laid them out.
            return &Model().Lines;
        };
        links.CurrentExchange = [this] { return view_.CurrentExchange; };
        links.ReturnOnline = [this] { view_.ViewMode = false; };
        // Select on the Reload page ends here; the test of it expects exchange 2.
        links.SelectExchange = [this] { view_.CurrentExchange = 2; };
        // Stands in for the events a reload or zoom lets in. Tests set events_ to free the form in
        // the middle of one.
        links.ProcessEvents = [this] {
            if (events_)
                events_();
        };
        reload_ = std::make_unique<BehaviorReload>(Parts(), *indicator_, busy_, links);
        BehaviorFormLinks formLinks;
        // Each save dialog's title is recorded, and savePath_ is returned as the chosen file
        // (empty unless a test sets it).
        formLinks.ChooseSaveFile = [this](const std::string& title) {
            titles_.push_back(title);
            return savePath_;
        };
        // Keys the form does not take reach the main window's handler over keys_, whose host_
        // records what it calls.
        formLinks.MainWindowKey = [this](const QKeyEvent& key) { TerminalWindow::PassKey(keys_, key); };
        formLinks.StoreBlocked = [this] {
            host_.events.push_back("blocked?");
            // Post-decrement: starting from 2, the answers are blocked, blocked, free, so a Delete
            // makes three checks.
            return blockedChecks_-- > 0;
        };
        formLinks.ReplayToggle = [this] { host_.events.push_back("toggle"); };
        form_ = std::make_unique<BehaviorForm>(*indicator_, *reload_, settings_, formLinks);
        // The indicator draws through this view. Tests that free the form detach it first, as
        // TearDown does.
        indicator_->SetView(form_.get());
    }
    void TearDown() override
    {
        // Some tests have already freed form_; reset on an empty pointer does nothing.
        indicator_->SetView(nullptr);
        form_.reset();
        SetTickWaiter(nullptr);
        SetMessageBoxService(nullptr);
        SetCurrentClock(nullptr);
    }

    BehaviorParts Parts()
    {
        // The trailing lambda returns true on every call.
        return {dataDir_, settings_, tables_.ExchangeNames, tables_, sounds_, behaviorBox_, beepCycle_, vlr_,
                [] { return true; }};
    }

    // A report stored in the day and indexed at hhnnss.
    void StoreDay(const Lines& lines, int16_t rrn, const std::string& hhnnss, EntryKind kind = EntryKind::Packed)
    {
        // Store comes from the display fixture. The ASSERT below ends only this helper, not the
        // test that calls it.
        T_ReportIndex_rec rec = Store(lines, kind, rrn);
        rec.SetTime(hhnnss);
        ASSERT_TRUE(InsertIndexRecord(ReportIndexFile(DayFolder(dataDir_, kDate), kDate), rec).Ok);
    }
    void StoreQuarters(int count)
    {
        // Report q is timed at hour q / 4, minute q % 4 * 15 + 1, with index 700 + q. For example,
        // q = 5 gives "01:16:00", key "011600", index 705. Odd q is stored coded, even q packed.
        for (int q = 0; q < count; ++q) {
            Rrn35 r;
            r.Date = "2026-12-14";
            // Zero-pads hours below 10.
            const std::string hh = q / 4 < 10 ? "0" + std::to_string(q / 4) : std::to_string(q / 4);
            const std::string mm = std::to_string(q % 4 * 15 + 1);
            // The minute is padded too: q = 0 gives "1", which becomes "01".
            r.Time = hh + ":" + (mm.size() < 2 ? "0" + mm : mm) + ":00";
            r.Index = 700 + q;
            // "00:01:00" becomes the index key "000100".
            StoreDay(Rrn35Report(r), 35, r.Time.substr(0, 2) + r.Time.substr(3, 2) + "00",
                     q % 2 ? EntryKind::Coded : EntryKind::Packed);
        }
    }

    // The main window's key handler over a port that records what it sends.
    struct KeyHost : TerminalHost {
        std::vector<std::string> events;
        void Putstring1(const std::string& text) override { events.push_back("put:" + text); }
        void F7Search1Click() override { events.push_back("search"); }
    };

    // A key pressed in a window part; what reached the key handler.
    std::vector<std::string> Press(QWidget* target, int key, Qt::KeyboardModifiers mods = {}, const QString& text = {})
    {
        // sendEvent delivers at once, so only this key's events come back.
        host_.events.clear();
        QKeyEvent event(QEvent::KeyPress, key, mods, text);
        QCoreApplication::sendEvent(target, &event);
        return host_.events;
    }

    // 23:00 on the stored date, so that date counts as today.
    ManualClock clock_{QDateTime(QDate(2026, 12, 14), QTime(23, 0))};
    ManualTickWaiter waiter_{clock_};
    KeyHost host_;
    TerminalEngine engine_;
    // host_ and engine_ are declared before keys_, so they are built before it.
    TerminalKeys keys_{host_, engine_};
    int blockedChecks_ = 0;
    HeadlessMessageBoxes boxes_;
    NullSoundOutput sounds_;
    std::vector<std::string> behaviorBox_;
    int beepCycle_ = 0;
    std::array<T_ExchValue_rec, ExchangeCount> vlr_{};
    std::array<T_KpiTimer, ExchangeCount> kpiTimers_{};
    // Built from the base fixture's members and from kpiTimers_ and vlr_, all of which are
    // declared above it.
    KpiValues kpi_{KpiParts{dataDir_, settings_, tables_.ExchangeNames, kpiTimers_, vlr_}};
    bool busy_ = false;
    int shown_ = 0, cancelAfter_ = -1;
    std::function<void()> events_;  // what the events let in during a reload or zoom do
    std::vector<std::string> titles_;
    std::string savePath_;
    std::unique_ptr<BehaviorIndicator> indicator_;
    std::unique_ptr<BehaviorReload> reload_;
    std::unique_ptr<BehaviorForm> form_;
};

// Red pixels in the painted first row of a list.
bool RowIsRed(QListView* list)
{
    // Paints row 0 through the list's own delegate into a white 700x16 image. Any strongly red
    // pixel counts, whatever the text's layout.
    list->resize(700, 60);
    QImage image(700, 16, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 700, 16);
    option.palette = list->palette();
    option.font = list->font();
    list->itemDelegate()->paint(&painter, option, list->model()->index(0, 0));
    painter.end();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                return true;
        }
    }
    return false;
}

TEST_F(BehaviorFormTest, DelegateDrawsTheThresholdColours)
{
    struct Case {
        const char* bhiSsf;
        bool red;
    };
    // Red below the threshold, not red at it. The line with a second value of 60% is red even
    // though its first value is above the threshold.
    for (const Case c : {Case{" 79%   %", true}, Case{" 80%   %", false}, Case{" 85% 60%", true}}) {
        indicator_->BehaviorBox().Clear();
        // The values sit after 48 spaces of padding.
        indicator_->BehaviorBox().Add(std::string(48, ' ') + c.bhiSsf);
        // The list shows a new line only after Refresh.
        form_->Refresh();
        EXPECT_EQ(RowIsRed(form_->List(kCurrentList)), c.red) << c.bhiSsf;
    }
}

// Counts the paints of a widget.
struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        // A bool adds 1 for each Paint event.
        paints += event->type() == QEvent::Paint;
        // Returning false lets every event through, so painting goes on as usual.
        return false;
    }
};

// A line at the threshold turns red when the spin raises it: the list shown
// is painted again although its lines stay the same.
TEST_F(BehaviorFormTest, ThresholdSpinRepaintsTheShownList)
{
    indicator_->BehaviorBox().Add(std::string(48, ' ') + " 80%   %");
    form_->show();
    // Lets the first paint happen before the counter is installed, so only paints after the click
    // are counted.
    QCoreApplication::processEvents();
    PaintCount count;
    form_->List(kCurrentList)->viewport()->installEventFilter(&count);
    // 81 puts the 80% line below the threshold.
    form_->ThresholdUp()->click();
    QCoreApplication::processEvents();
    EXPECT_GT(count.paints, 0);
    EXPECT_TRUE(RowIsRed(form_->List(kCurrentList)));
}

TEST_F(BehaviorFormTest, ThresholdSpinAndZoom)
{
    // Three steps up from 99 stop at 100.
    settings_.BehaviorAlarmValue = 99;
    for (int i = 0; i < 3; ++i)
        form_->ThresholdUp()->click();
    EXPECT_EQ(form_->ThresholdText()->text(), "100");
    settings_.BehaviorAlarmValue = 11;
    for (int i = 0; i < 3; ++i)
        form_->ThresholdDown()->click();
    // Three steps down from 11 stop at 10, shown padded to three characters.
    EXPECT_EQ(form_->ThresholdText()->text(), " 10");

    Rrn35 north, south;
    south.Name = "SOUTH";
    // Three lines in the order north, south, north. The zoom on the first is expected to list two
    // rows with the second selected, matching the two north reports.
    for (const Rrn35& r : {north, south, north}) {
        T_ReportIndex_rec rec;
        rec.Rrn = 35;
        rec.Exchange = 1;
        const Lines lines = Rrn35Report(r);
        rec.Lines = static_cast<int16_t>(lines.size());
        TThreadStringList list;
        list.AddLines(lines);
        const HandledReport report{rec, list, false};
        // Each report's KPI values, worked out by kpi_, go into the indicator.
        indicator_->GetBehaviorValues(report, kpi_.GetBehaviorValues(report));
    }
    indicator_->BehaviorBox().Select(0);
    form_->ZoomButton()->click();
    EXPECT_EQ(form_->ZoomButton()->text(), "UnZoom");
    EXPECT_EQ(form_->List(kZoomList)->model()->rowCount(), 2);
    EXPECT_EQ(indicator_->ZoomBox1().Selected(), 1);
    form_->ZoomButton()->click();
    EXPECT_EQ(form_->ZoomButton()->text(), "Zoom");
    // Unzoom empties the zoom box.
    EXPECT_EQ(indicator_->ZoomBox1().Count(), 0);
}

TEST_F(BehaviorFormTest, ReloadThroughTheViewThenSaveTheZoomList)
{
    // The VLR report itself makes no reload line; the test expects its values " 123456" and
    // "00:00" in the first line.
    StoreDay(test::VlrReport("20261214", "0000", " 123456"), 6080, "000000");
    StoreQuarters(4);
    // Also writes BHI/Overview.TXT: a header and four lines, which makes five line breaks.
    reload_->DoBhiOverView = true;
    // Page 1 is the Reload page.
    form_->Pages()->setCurrentIndex(1);
    form_->DateInput()->setText("20261214");
    form_->ReloadButton()->click();

    ASSERT_EQ(reload_->ReloadBox().Count(), 4);
    EXPECT_EQ(reload_->ReloadBox().Lines()[0],
              "2026-12-14  00:01:00 NORTH                 1000  70%   %  123456 00:00 2026-12-14");
    EXPECT_EQ(form_->ReloadButton()->text(), "Zoom");
    EXPECT_FALSE(busy_);
    EXPECT_TRUE(form_->DateInput()->isEnabled());
    // Today and every exchange: the Current list is the reloaded one.
    EXPECT_EQ(behaviorBox_, reload_->ReloadBox().Lines());
    const std::string overview = ReadBytes(dataDir_ + "BHI/Overview.TXT");
    EXPECT_TRUE(overview.starts_with(OverviewHeader() + "\r\n2026-12-14 ; 00:01:00 ; NORTH               ;   1000 ;  70% ; "
                                                        "     700 ;70.00% ;"));
    EXPECT_EQ(std::count(overview.begin(), overview.end(), '\n'), 5);

    // Zoom on the Reload page, then Save: the fourth list.
    reload_->ReloadBox().Select(0);
    form_->ReloadButton()->click();
    EXPECT_EQ(form_->ReloadButton()->text(), "Unzoom");
    savePath_ = dataDir_ + "saved.txt";
    test::WriteBytes(savePath_, "old\r\n");
    // The file already exists. Cancelling the question to append leaves it as it was.
    boxes_.QueueAnswer(MsgResult::Cancel);
    form_->Save1Click();
    EXPECT_EQ(titles_, std::vector<std::string>{"Save this list to a file (4)"});
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, "The File exists.  Append?");
    EXPECT_EQ(ReadBytes(savePath_), "old\r\n");
    boxes_.QueueAnswer(MsgResult::Yes);
    // Yes appends after the old content.
    form_->Save1Click();
    const std::string first = BehaviorFileLine(reload_->ReloadBox().Lines()[0]) + "\r\n";
    EXPECT_TRUE(ReadBytes(savePath_).starts_with("old\r\n" + first));
    boxes_.QueueAnswer(MsgResult::No);
    // No replaces the file: four lines of the same length, with "old" gone.
    form_->Save1Click();
    EXPECT_TRUE(ReadBytes(savePath_).starts_with(first));
    EXPECT_EQ(ReadBytes(savePath_).size(), 4 * first.size());
}

TEST_F(BehaviorFormTest, CancelKeepsTheLinesSoFarAndTheCurrentList)
{
    StoreQuarters(6);
    // A reload that is cancelled or finds nothing must not replace this.
    behaviorBox_ = {"current"};
    cancelAfter_ = 3;  // the third report shown asks for the cancel
    form_->DateInput()->setText("20261214");
    form_->ReloadButton()->click();
    // Only the two reports shown before the cancel are expected.
    EXPECT_EQ(reload_->ReloadBox().Count(), 2);
    EXPECT_EQ(behaviorBox_, std::vector<std::string>{"current"});
    EXPECT_FALSE(busy_);
    EXPECT_TRUE(form_->CancelButton()->isHidden());
    EXPECT_FALSE(form_->SelectButton()->isHidden());

    // Another day: nothing there, nothing replaced, controls back.
    form_->DateInput()->setText("20261213");
    form_->ReloadButton()->click();
    EXPECT_EQ(reload_->ReloadBox().Count(), 0);
    EXPECT_EQ(form_->ReloadButton()->text(), "Reload");
    EXPECT_EQ(behaviorBox_, std::vector<std::string>{"current"});

    // An index that cannot be read ends the reload the same way.
    const std::string index = ReportIndexFile(DayFolder(dataDir_, kDate), kDate);
    // A folder in the index's place makes reading the index fail.
    std::filesystem::remove(index);
    std::filesystem::create_directory(index);
    form_->DateInput()->setText("20261214");
    form_->ReloadButton()->click();
    EXPECT_FALSE(busy_);
    EXPECT_TRUE(form_->ReloadButton()->isEnabled());

    form_->SelectButton()->click();
    // Set by the SelectExchange link.
    EXPECT_EQ(view_.CurrentExchange, 2);
    EXPECT_EQ(form_->ReloadButton()->text(), "Reload");
}

TEST_F(BehaviorFormTest, ListKeysDeleteAfterTheStoreAndPassTheRestToTheMainWindow)
{
    behaviorBox_ = {"a", "b", "c"};
    indicator_->BehaviorBox().Select(1);
    form_->Refresh();
    QListView* list = form_->List(kCurrentList);

    // The store files a report during two checks: Delete waits two ticks each.
    blockedChecks_ = 2;
    EXPECT_EQ(Press(list, Qt::Key_Delete), (std::vector<std::string>{"blocked?", "blocked?", "blocked?"}));
    EXPECT_EQ(waiter_.TicksWaited(), 4);
    EXPECT_EQ(behaviorBox_, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(indicator_->BehaviorBox().Selected(), 1);
    // blockedChecks_ is now below zero, so this Delete does not wait and no ticks are added.
    // Removing the last line moves the selection to 0.
    Press(list, Qt::Key_Delete);
    EXPECT_EQ(behaviorBox_, std::vector<std::string>{"a"});
    EXPECT_EQ(indicator_->BehaviorBox().Selected(), 0);
    EXPECT_EQ(waiter_.TicksWaited(), 4);

    // The lists' own keys stay; the rest reach the main window's key handler
    // as keys: a letter typed into a list is not sent to the exchange.
    struct Case {
        int key;
        QString text;
        std::vector<std::string> events;
    };
    // Up, Return, a letter and a digit produce nothing at the handler's port. F7 reaches it and
    // calls the search.
    const std::vector<Case> cases = {
        {Qt::Key_Up, {}, {}},
        {Qt::Key_Return, "\r", {}},
        {Qt::Key_A, "a", {}},
        {Qt::Key_1, "1", {}},
        {Qt::Key_F7, {}, {"search"}},
    };
    for (QListView* target : {list, form_->List(kReloadList)})
        for (const Case& c : cases)
            EXPECT_EQ(Press(target, c.key, {}, c.text), c.events) << target->objectName().toStdString() << c.key;
}

// Tab and Shift+Tab move the keyboard between the window's parts, also out
// of a list, which passes every other key it does not take on.
TEST_F(BehaviorFormTest, TabMovesOutOfAList)
{
    form_->show();
    QApplication::setActiveWindow(form_.get());
    // Focus moves only in the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    QListView* list = form_->List(kCurrentList);
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        SCOPED_TRACE(key);
        list->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), list);
        // Backtab counts as Shift+Tab only with Shift held.
        QTest::keyClick(list, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_NE(QApplication::focusWidget(), list);
    }
}

// A date typed into the field is the one reloaded, also when new lines
// repaint the window meanwhile.
TEST_F(BehaviorFormTest, TypedDateIsTheOneReloaded)
{
    form_->Pages()->setCurrentIndex(1);
    QLineEdit* input = form_->DateInput();
    // The field starts at the clock's date.
    ASSERT_EQ(input->text().toStdString(), "20261214");
    // With everything selected, the first digit replaces the old date.
    input->selectAll();
    for (const char c : std::string("20261213")) {
        Press(input, Qt::Key_0 + (c - '0'), {}, QString(QChar(c)));
        // Stands for new lines arriving between keys. The typed text must survive these repaints.
        indicator_->Changed();
    }
    EXPECT_EQ(input->text().toStdString(), "20261213");
    // Return starts the reload of the typed date.
    Press(input, Qt::Key_Return);
    EXPECT_EQ(reload_->ReloadDate(), "20261213");
    EXPECT_EQ(input->text().toStdString(), "20261213");

    // The spin buttons still show the date they step to.
    form_->findChild<QToolButton*>("SpinButton1Down")->click();
    // The spin steps back one day from the typed date, not from the date shown earlier.
    EXPECT_EQ(input->text().toStdString(), "20261212");
}

// A key in the date field leaves the Reload page's zoom: the full list is
// shown, and it is the one Save writes.
TEST_F(BehaviorFormTest, ADateKeyShowsTheReloadListAgain)
{
    StoreQuarters(3);
    form_->Pages()->setCurrentIndex(1);
    form_->ReloadButton()->click();
    reload_->ReloadBox().Select(0);
    form_->ReloadButton()->click();  // Zoom
    auto* stack = qobject_cast<QStackedWidget*>(form_->List(kReloadList)->parentWidget());
    ASSERT_TRUE(stack);
    // After the second click, the zoom list is the page shown.
    ASSERT_EQ(stack->currentWidget(), form_->List(kReloadZoomList));

    Press(form_->DateInput(), Qt::Key_1, {}, "1");
    EXPECT_EQ(form_->ReloadButton()->text().toStdString(), "Reload");
    EXPECT_EQ(stack->currentWidget(), form_->List(kReloadList));
    savePath_ = dataDir_ + "saved.txt";
    form_->Save1Click();
    // (3) is the full reload list's count, not the zoom's.
    EXPECT_EQ(titles_, std::vector<std::string>{"Save this list to a file (3)"});
}

TEST_F(BehaviorFormTest, CtrlF6OnTheButtonsTogglesTheImport)
{
    for (QPushButton* button : {form_->HideButton(), form_->ReloadButton(), form_->StopButton()}) {
        // Only Control alone with F6 toggles. F6 without Control, or with Shift too, passes
        // nothing.
        EXPECT_EQ(Press(button, Qt::Key_F6, Qt::ControlModifier), std::vector<std::string>{"toggle"});
        EXPECT_TRUE(Press(button, Qt::Key_F6).empty());
        EXPECT_TRUE(Press(button, Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier).empty());
    }
    // The Zoom button does not take part.
    EXPECT_TRUE(Press(form_->ZoomButton(), Qt::Key_F6, Qt::ControlModifier).empty());
}

// The indicator turned off in Preferences, or the viewer closed, while the
// window's own zoom lets events in: the list's double-click is still being
// handled by the window when the zoom returns.
TEST_F(BehaviorFormTest, FreedDuringItsZoomTheWindowOutlivesTheDoubleClick)
{
    StoreQuarters(4);
    form_->DateInput()->setText("20261214");
    form_->ReloadButton()->click();
    ASSERT_EQ(reload_->ReloadBox().Count(), 4);
    form_->Pages()->setCurrentIndex(1);
    form_->show();
    QListView* list = form_->List(kReloadList);
    const QPoint row = list->visualRect(list->model()->index(1, 0)).center();
    // The single click selects row 1 for the double-click that follows.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
    events_ = [this] {
        // Cleared first so the freeing runs only once.
        events_ = nullptr;
        indicator_->SetView(nullptr);
        form_.reset();
    };
    QMouseEvent click(QEvent::MouseButtonDblClick, row, list->viewport()->mapToGlobal(row), Qt::LeftButton,
                      Qt::LeftButton, {});
    QCoreApplication::sendEvent(list->viewport(), &click);
    // Runs the deferred deletions, so anything still left over would be caught here.
    QCoreApplication::sendPostedEvents();
    // Freed from inside the zoom.
    EXPECT_FALSE(form_);
}

// Delete waits for the store with events let in; one of them turns the
// indicator off (or closes the viewer), freeing the window.
TEST_F(BehaviorFormTest, FreedWhileDeleteWaitsForTheStoreTheWindowDeletesNothing)
{
    // On its first Wait, it runs and clears onWait. std::exchange clears it before the call, so
    // later waits do nothing. It never waits for the condition.
    struct FreeingWaiter final : TickWaiter {
        std::function<void()> onWait;
        void Wait(int, const std::function<bool()>&) override
        {
            if (onWait)
                std::exchange(onWait, nullptr)();
        }
    } freeing;
    freeing.onWait = [this] {
        indicator_->SetView(nullptr);
        form_.reset();
    };
    SetTickWaiter(&freeing);
    behaviorBox_ = {"a", "b", "c"};
    indicator_->BehaviorBox().Select(1);
    form_->Refresh();
    blockedChecks_ = 2;
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, {});
    QCoreApplication::sendEvent(form_->List(kCurrentList), &del);
    // Put back before the local waiter goes out of scope.
    SetTickWaiter(&waiter_);
    EXPECT_FALSE(form_);
    // The form was freed before it deleted "b", so all three lines stay.
    EXPECT_EQ(behaviorBox_, (std::vector<std::string>{"a", "b", "c"}));
}

// The viewer stopping frees the window while its save dialog is open.
TEST_F(BehaviorFormTest, FreedUnderItsSaveDialogTheWindowSavesNothing)
{
    behaviorBox_ = {"a", "b"};
    // With no links, Save1Click opens a real QFileDialog, which the timer finds as the active
    // modal widget.
    auto* form = new BehaviorForm(*indicator_, *reload_, settings_, {});
    form->show();
    QTimer freeing;
    // Polls every 5 ms from inside the dialog's own loop. It deletes the form once the dialog is
    // up.
    QObject::connect(&freeing, &QTimer::timeout, [&freeing, form] {
        if (!qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            return;
        freeing.stop();
        delete form;
    });
    freeing.start(5);
    const QStringList before = QDir(QString::fromStdString(dataDir_)).entryList(QDir::Files);
    form->Save1Click();
    // A stopped timer shows that the delete happened.
    EXPECT_FALSE(freeing.isActive());
    EXPECT_EQ(QDir(QString::fromStdString(dataDir_)).entryList(QDir::Files), before);

    // Left open, the dialog's file is the one written.
    BehaviorForm kept(*indicator_, *reload_, settings_, {});
    const QString path = QString::fromStdString(dataDir_ + "kept.txt");
    QTimer choosing;
    QObject::connect(&choosing, &QTimer::timeout, [&choosing, &path] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        choosing.stop();
        dialog->selectFile(path);
        // QFileDialog's accept override is protected; through QDialog it is public.
        static_cast<QDialog*>(dialog)->accept();
    });
    choosing.start(5);
    kept.Save1Click();
    // Each line of the list is written through BehaviorFileLine and ends in CRLF.
    EXPECT_EQ(ReadBytes(path.toStdString()), BehaviorFileLine("a") + "\r\n" + BehaviorFileLine("b") + "\r\n");
}

} // namespace
} // namespace kestova
