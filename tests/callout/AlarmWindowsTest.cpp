// The alarm windows as the call-out subsystem makes them: the pop-up list,
// the call-out alarm list and double paging, driven offscreen through their
// controls.

#include <gtest/gtest.h>

#include "callout/CallOutSubsystem.h"
#include "callout/PopUpFeed.h"
#include "callout/PopUpList.h"
#include "callout/SimulatedTelephony.h"
#include "tests/callout/QuietCallOutHost.h"
#include "callout/widgets/AlarmListWindow.h"
#include "callout/widgets/AlarmWindowLinks.h"
#include "callout/widgets/DoublePagingWindow.h"
#include "callout/widgets/PopUpWindow.h"
#include "core/MainWindowLink.h"
#include "core/Settings.h"
#include "core/ThreadStringList.h"
#include "core/terminal/TerminalEngine.h"
#include "platform/Clock.h"
#include "platform/TickWait.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace kestova {
namespace {

// The top-level window of that type and title; nullptr when there is none.
template <class W>
W* findWidgetByTitle(const char* title)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* x = dynamic_cast<W*>(w); x && w->windowTitle() == title)
            return x;
    return nullptr;
}

class RecordingTerminal final : public TerminalHost {
public:
    int Searches = 0;
    std::string Sent;
    void Putstring1(const std::string& text) override { Sent += text; }
    void F7Search1Click() override { ++Searches; }
};

class RecordingPopUpHost final : public PopUpHost, public AlarmReportView {
public:
    int Stops = 0, Replays = 0, Beeps = 0, Opened = 0;
    TerminalEngine Engine;
    RecordingTerminal Terminal;
    TerminalKeys KeysOf{Terminal, Engine};

    void StopSound() override { ++Stops; }
    void ReplayToggle() override { ++Replays; }
    TerminalKeys* Keys() override { return &KeysOf; }
    AlarmReportView& AlarmView() override { return *this; }
    void Beep() override { ++Beeps; }
    void EnterViewing() override { ++Opened; }
    void SetPosition(const std::string&, const std::string&, int32_t, int32_t) override {}
    void ShowRecord(const T_ReportIndex_rec&, const std::string&) override {}
};

class AlarmWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetCurrentClock(&clock_);
        SetTickWaiter(&waiter_);
        callOut_.SetWindowLinks(AlarmWindowLinks());
        callOut_.ResetForStart();
    }
    void TearDown() override
    {
        SetCurrentClock(nullptr);
        SetTickWaiter(nullptr);
    }
    void Attach()
    {
        callOut_.AttachViewer({tmp_.path().toStdString() + "/", settings_, {},
                               [this](const std::string& r) { requests_.push_back(r); }, &popUpHost_,
                               [this] { return ++written_ > 0; }});
    }

    QTemporaryDir tmp_;
    ManualClock clock_{QDateTime(QDate(2026, 12, 14), QTime(12, 0))};
    ManualTickWaiter waiter_{clock_};
    ViewerSettings settings_;
    SimulatedTelephony sim_;
    NoCompanions partners_;
    test::QuietCallOutHost host_;
    NoCallOutEmail email_;
    NoVoiceMenu menu_;
    RecordingPopUpHost popUpHost_;
    std::vector<std::string> requests_;
    int written_ = 0;
    CallOutSubsystem callOut_{CallOutDeviceParts{clock_, sim_, partners_, host_, email_, menu_}};
};

const char* const LineA = "#11:00:00 2026:12:14 00168      (05 0000000)";
const char* const LineB = "#12:00:00 2026:12:14 00168      (05 0000001)";

TEST_F(AlarmWindowsTest, PopUpWindowShowsTheListsAndActsThroughItsControl)
{
    // The start-up makes the window before the settings are in.
    callOut_.CreatePopUpForm();
    EXPECT_EQ(callOut_.PopUp(), nullptr);
    Attach();
    ASSERT_NE(callOut_.PopUp(), nullptr);
    auto* w = dynamic_cast<PopUpWindow*>(callOut_.PopUp()->View());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Alarm");
    EXPECT_FALSE(w->isVisible());

    w->PageCntl->setCurrentIndex(1);
    callOut_.StartPopUpBlink();
    callOut_.RaisePopUpBlinkClass(3);
    callOut_.AppendAlarmBoxLine(LineA);
    callOut_.AppendAlarmBoxLine(LineB);
    callOut_.ShowPopUpForm(true);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->PageCntl->currentIndex(), 0);
    ASSERT_EQ(w->AlarmBox->count(), 2);
    EXPECT_EQ(w->AlarmBox->item(1)->text().toStdString(), LineB);
    callOut_.SetAlarmBoxLine(0, "#11:00:00 2026:12:14 00168      (05 0000002)");
    EXPECT_EQ(w->AlarmBox->item(0)->text().toStdString(), "#11:00:00 2026:12:14 00168      (05 0000002)");

    // Blinking red; a click in the list acknowledges and paints it white.
    callOut_.SetAlarmBoxColor(0xFF0000);
    EXPECT_EQ(w->ShownColor(), 0xFF0000u);
    QTest::mouseClick(w->AlarmBox->viewport(), Qt::LeftButton, {},
                      w->AlarmBox->visualItemRect(w->AlarmBox->item(0)).center());
    EXPECT_FALSE(callOut_.PopUpBlink());
    EXPECT_EQ(callOut_.PopUpBlinkClass(), 0);
    EXPECT_EQ(w->ShownColor(), 0xFFFFFFu);
    EXPECT_EQ(popUpHost_.Stops, 1);
    // So does a click on the empty space below the last line, in either list.
    for (QListWidget* list : {w->AlarmBox, w->ReloadBox}) {
        w->PageCntl->setCurrentIndex(list == w->ReloadBox ? 1 : 0);
        callOut_.StartPopUpBlink();
        callOut_.RaisePopUpBlinkClass(2);
        callOut_.SetAlarmBoxColor(0x0000FF);
        const QPoint below(4, list->viewport()->height() - 3);
        ASSERT_EQ(list->itemAt(below), nullptr);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
        EXPECT_FALSE(callOut_.PopUpBlink());
        EXPECT_EQ(callOut_.PopUpBlinkClass(), 0);
        EXPECT_EQ(w->ShownColor(), 0xFFFFFFu);
    }
    EXPECT_EQ(popUpHost_.Stops, 3);
    w->PageCntl->setCurrentIndex(0);

    // Enter opens the selected alarm; Delete removes it and selects the line
    // now at its place; other keys go to the terminal's key handler.
    QTest::mouseClick(w->AlarmBox->viewport(), Qt::LeftButton, {},
                      w->AlarmBox->visualItemRect(w->AlarmBox->item(0)).center());
    QTest::keyClick(w->AlarmBox, Qt::Key_Return);
    EXPECT_EQ(popUpHost_.Opened, 1);
    QTest::keyClick(w->AlarmBox, Qt::Key_Delete);
    EXPECT_EQ(callOut_.AlarmBox, std::vector<std::string>{LineB});
    EXPECT_EQ(w->AlarmBox->currentRow(), 0);
    QTest::keyClick(w->AlarmBox, Qt::Key_F7);
    EXPECT_EQ(popUpHost_.Terminal.Searches, 1);

    // Ctrl+F6 on a button toggles the import; F6 alone does not.
    QTest::keyClick(w->HideBtn, Qt::Key_F6, Qt::ControlModifier);
    QTest::keyClick(w->StopBtn, Qt::Key_F6);
    EXPECT_EQ(popUpHost_.Replays, 1);

    // Hide selects the last line and hides; Clear empties the list.
    callOut_.AppendAlarmBoxLine(LineA);
    callOut_.StartPopUpBlink();
    QTest::mouseClick(w->HideBtn, Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(callOut_.PopUpBlink());
    EXPECT_EQ(w->AlarmBox->currentRow(), 1);
    QTest::mouseClick(w->ClearBtn, Qt::LeftButton);
    EXPECT_EQ(w->AlarmBox->count(), 0);
    EXPECT_TRUE(callOut_.AlarmBox.empty());

    w->PopupBringToFront1->click();
    EXPECT_EQ(settings_.PopUpBringToFront, w->PopupBringToFront1->isChecked());

    callOut_.FreePopUpForm();
    EXPECT_EQ(callOut_.PopUp(), nullptr);
}

// The list taking the focus with a new alarm makes its first line current
// without the operator choosing it; Enter and Delete must not act on it.
TEST_F(AlarmWindowsTest, PopUpFocusWithNoLineChosenLeavesEnterAndDeleteWithout)
{
    Attach();
    callOut_.CreatePopUpForm();
    auto* w = dynamic_cast<PopUpWindow*>(callOut_.PopUp()->View());
    ASSERT_NE(w, nullptr);
    callOut_.AppendAlarmBoxLine(LineA);
    callOut_.AppendAlarmBoxLine(LineB);
    callOut_.ShowPopUpForm(true);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    ASSERT_TRUE(w->AlarmBox->hasFocus());
    EXPECT_EQ(callOut_.PopUp()->AlarmBoxSelected, -1);
    QTest::keyClick(w->AlarmBox, Qt::Key_Return);
    QTest::keyClick(w->AlarmBox, Qt::Key_Delete);
    EXPECT_EQ(popUpHost_.Opened, 0);
    EXPECT_EQ(callOut_.AlarmBox, (std::vector<std::string>{LineA, LineB}));
}

// The lists hand the terminal's key handler their keys, not the characters
// typed: a letter meant for the list must not reach the exchange.
TEST_F(AlarmWindowsTest, PopUpListsKeepTypedCharactersFromTheExchange)
{
    Attach();
    callOut_.CreatePopUpForm();
    auto* w = dynamic_cast<PopUpWindow*>(callOut_.PopUp()->View());
    ASSERT_NE(w, nullptr);
    callOut_.AppendAlarmBoxLine(LineA);
    callOut_.ShowPopUpForm(true);
    for (QListWidget* list : {w->AlarmBox, w->ReloadBox}) {
        QTest::keyClicks(list, "x1 ");
        QTest::keyClick(list, Qt::Key_Tab);
        QTest::keyClick(list, Qt::Key_F7);
    }
    EXPECT_EQ(popUpHost_.Terminal.Sent, "");
    EXPECT_EQ(popUpHost_.Terminal.Searches, 2);
    EXPECT_EQ(callOut_.AlarmBox, std::vector<std::string>{LineA});
}

// Closing the window while its alarm sounds works as Hide: the sound stops,
// the blinking ends, the window only hides and keeps its lines.
TEST_F(AlarmWindowsTest, PopUpClosedWhileItsAlarmSoundsStopsTheSoundAndOnlyHides)
{
    Attach();
    callOut_.CreatePopUpForm();
    auto* w = dynamic_cast<PopUpWindow*>(callOut_.PopUp()->View());
    ASSERT_NE(w, nullptr);
    callOut_.StartPopUpBlink();
    callOut_.RaisePopUpBlinkClass(3);
    callOut_.AppendAlarmBoxLine(LineA);
    callOut_.AppendAlarmBoxLine(LineB);
    callOut_.ShowPopUpForm(true);
    ASSERT_TRUE(w->isVisible());
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(popUpHost_.Stops, 1);
    EXPECT_FALSE(callOut_.PopUpBlink());
    EXPECT_EQ(callOut_.PopUpBlinkClass(), 0);
    EXPECT_EQ(w->AlarmBox->count(), 2);
    EXPECT_EQ(w->AlarmBox->currentRow(), 1);
    // The next alarm brings the same window back.
    callOut_.AppendAlarmBoxLine(LineA);
    callOut_.ShowPopUpForm(true);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->AlarmBox->count(), 3);
}

// A new alarm with "Show with each alarm" off goes to the Current page and
// blinks, but leaves the window where it is; on, it shows the window.
TEST_F(AlarmWindowsTest, PopUpAlarmFromTheStoreShowsTheWindowOnlyWhenAsked)
{
    Attach();
    callOut_.CreatePopUpForm();
    auto* w = dynamic_cast<PopUpWindow*>(callOut_.PopUp()->View());
    ASSERT_NE(w, nullptr);
    NullMainWindowLink mainWindow;
    PopUpFeed feed(settings_, mainWindow, callOut_, callOut_);
    T_ReportIndex_rec rec;
    rec.SetTime("110000");
    rec.SetDate("20261214");
    rec.Rrn = 168;
    rec.Group = 5;
    rec.Urgency = 3;
    TThreadStringList list;
    const std::vector<std::string> lines{"HDR"};
    w->PageCntl->setCurrentIndex(1);
    settings_.PopUpBringToFront = false;
    StoredReport report{rec, list, lines, 0};
    feed.ReportStored(report);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->PageCntl->currentIndex(), 0);
    EXPECT_TRUE(callOut_.PopUpBlink());
    EXPECT_EQ(callOut_.PopUpBlinkClass(), 3);
    EXPECT_EQ(callOut_.AlarmBox, std::vector<std::string>{LineA});
    EXPECT_EQ(w->AlarmBox->count(), 1);

    settings_.PopUpBringToFront = true;
    StoredReport next{rec, list, lines, 1};
    feed.ReportStored(next);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->AlarmBox->count(), 2);
}

// "Show with each alarm" brings up a window the operator minimised too.
TEST_F(AlarmWindowsTest, PopUpMinimisedComesBackWithTheNextAlarm)
{
    Attach();
    callOut_.CreatePopUpForm();
    auto* w = dynamic_cast<PopUpWindow*>(callOut_.PopUp()->View());
    ASSERT_NE(w, nullptr);
    w->showMinimized();
    ASSERT_TRUE(w->isMinimized());
    callOut_.AppendAlarmBoxLine(LineA);
    callOut_.ShowPopUpForm(true);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isMinimized());
}

TEST_F(AlarmWindowsTest, PopUpReloadDateAndSpinButtons)
{
    Attach();
    callOut_.CreatePopUpForm();
    auto* w = dynamic_cast<PopUpWindow*>(callOut_.PopUp()->View());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->DateInput->text(), "20261214");

    // The up button reaches tomorrow once, then stops; down has no limit.
    w->SpinUpBtn->click();
    EXPECT_EQ(w->DateInput->text(), "20261215");
    w->SpinUpBtn->click();
    EXPECT_EQ(w->DateInput->text(), "20261215");
    w->SpinDownBtn->click();
    w->SpinDownBtn->click();
    EXPECT_EQ(w->DateInput->text(), "20261213");

    // A bad date beeps and changes nothing; the spin buttons put the last
    // good one back.
    callOut_.ReloadBox = {LineA};
    w->DateInput->setText("20261332");
    w->ReloadBtn->click();
    EXPECT_EQ(popUpHost_.Beeps, 1);
    EXPECT_EQ(callOut_.ReloadBox.size(), 1u);
    w->SpinDownBtn->click();
    EXPECT_EQ(popUpHost_.Beeps, 2);
    EXPECT_EQ(w->DateInput->text(), "20261213");
    // A day without an index leaves the list empty.
    QTest::keyClick(w->DateInput, Qt::Key_Return);
    EXPECT_EQ(w->ReloadBox->count(), 0);
    EXPECT_TRUE(callOut_.ReloadBox.empty());
}

TEST_F(AlarmWindowsTest, AlarmListWindowFillsItsGridOnTheFinalPart)
{
    Attach();
    settings_.CalloutAlarmListActive = true;
    callOut_.CreateCalloutAlarmListForm();
    T_ReportIndex_rec rec;
    rec.Exchange = 1;
    TThreadStringList lines;
    for (const char* l : {"    NORTH             2026-12-14  11:30:00", "     ALARM =0042.   0011", "",
                          "    SEQ=0001.", "", "", "       SBL ALARMS",
                          "       A1     BOARD 3 SLOT 12  C4C4     D1    F5F5F              G1    HHHH"})
        lines.Add(l);
    callOut_.StoreNewAlarmReport(rec, lines, false);
    auto* grid = findWidgetByTitle<AlarmListWindow>("Callout Alarm List");
    ASSERT_NE(grid, nullptr);
    EXPECT_FALSE(grid->isVisible());
    ASSERT_EQ(grid->StringGrid1->rowCount(), 1);
    EXPECT_EQ(grid->StringGrid1->columnCount(), 10);
    EXPECT_EQ(grid->StringGrid1->item(0, 2)->text(), "A1");
    const int widths[] = {26, 90, 36, 102, 64, 42, 46, 52, 47, 46};
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(grid->StringGrid1->columnWidth(c), widths[c]);
    callOut_.ShowCalloutAlarmListForm();
    EXPECT_TRUE(grid->isVisible());
    callOut_.FreeCalloutAlarmListForm();
    EXPECT_EQ(findWidgetByTitle<AlarmListWindow>("Callout Alarm List"), nullptr);
}

// The commands that show the alarm list and double paging windows bring
// them back from minimised as well.
TEST_F(AlarmWindowsTest, AlarmListAndDoublePagingComeBackFromMinimisedWhenShown)
{
    Attach();
    settings_.CalloutAlarmListActive = true;
    callOut_.CreateCalloutAlarmListForm();
    callOut_.CreateDoublePaging1();
    const struct {
        QWidget* window;
        std::function<void()> show;
    } cases[] = {
        {findWidgetByTitle<AlarmListWindow>("Callout Alarm List"), [this] { callOut_.ShowCalloutAlarmListForm(); }},
        {findWidgetByTitle<DoublePagingWindow>("Double Paging Control"), [this] { callOut_.ShowDoublePaging1(); }},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.window, nullptr);
        c.window->showMinimized();
        c.show();
        EXPECT_TRUE(c.window->isVisible()) << c.window->windowTitle().toStdString();
        EXPECT_FALSE(c.window->isMinimized()) << c.window->windowTitle().toStdString();
    }
}

TEST_F(AlarmWindowsTest, DoublePagingWindowEditsTheSettingsAndQueuesRequests)
{
    settings_.MMCUserid = "opr";
    settings_.MMCPassword = "pw";
    settings_.DeactivateValue = 1000;
    callOut_.CreateDoublePaging1();
    Attach();
    ASSERT_NE(callOut_.DoublePaging(), nullptr);
    auto* w = findWidgetByTitle<DoublePagingWindow>("Double Paging Control");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->MMCPassword1->text(), "********");
    EXPECT_EQ(w->DeactivateValue1->text(), "          1000");
    EXPECT_EQ(w->Status1->text(), "Kestova assumes DoublePaging is ON");

    w->DeactivateDoublePaging1->click();
    EXPECT_EQ(requests_, std::vector<std::string>{"D44Com|00001|4323|opr|pw|MODIFY-MSC-DATA:PAGRETRY=0;"});
    EXPECT_EQ(w->Status1->text(), "Kestova assumes DoublePaging is OFF");

    // OK keeps the masked password, writes the section and waits.
    w->MMCUserid1->setText("opr2");
    w->DoublePagingExecuteVia1->button(1)->setChecked(true);
    w->OkBtn1->click();
    EXPECT_EQ(settings_.MMCUserid, "opr2");
    EXPECT_EQ(settings_.MMCPassword, "pw");
    EXPECT_EQ(settings_.DoublePagingExecuteVia, 1);
    EXPECT_EQ(written_, 1);
    EXPECT_EQ(waiter_.TicksWaited(), 54);
    EXPECT_EQ(w->OkBtn1->text(), "OK");
    EXPECT_FALSE(w->isVisible());

    // Cancel drops the edits; a report's status reaches the label.
    callOut_.ShowDoublePaging1();
    w->MMCUserid1->setText("other");
    w->BitBtn2->click();
    EXPECT_EQ(w->MMCUserid1->text(), "opr2");
    T_ReportIndex_rec rec;
    TThreadStringList status;
    for (int i = 0; i < 6; ++i)
        status.Add("X");
    status.Add("  PAGRETRY : 0");
    callOut_.GetDoublePagingStatus(rec, status, false);
    EXPECT_EQ(w->Status1->text(), "Kestova assumes DoublePaging is OFF");

    // The status request 20 s after creation goes to the chosen program.
    for (int s = 0; s < 20; ++s)
        callOut_.DoublePagingSecondTick();
    EXPECT_EQ(requests_.back(), "Vo Lyn|00001|4323|opr2|pw|DISPLAY-MSC-DATA;");
}

// OK waits some 3 s with the event loop running; the viewer may close, and
// free the window, meanwhile.
TEST_F(AlarmWindowsTest, DoublePagingWindowFreedWhileOkWaitsIsLeftAlone)
{
    callOut_.CreateDoublePaging1();
    Attach();
    auto* w = findWidgetByTitle<DoublePagingWindow>("Double Paging Control");
    ASSERT_NE(w, nullptr);
    class FreeingWaiter final : public TickWaiter {
    public:
        explicit FreeingWaiter(CallOutSubsystem& c) : callOut_(c) {}
        void Wait(int, const std::function<bool()>&) override { callOut_.FreeDoublePaging1(); }

    private:
        CallOutSubsystem& callOut_;
    } freeing(callOut_);
    SetTickWaiter(&freeing);
    w->OkBtn1->click();
    SetTickWaiter(&waiter_);
    EXPECT_EQ(callOut_.DoublePaging(), nullptr);
    EXPECT_EQ(findWidgetByTitle<DoublePagingWindow>("Double Paging Control"), nullptr);
}

} // namespace
} // namespace kestova
