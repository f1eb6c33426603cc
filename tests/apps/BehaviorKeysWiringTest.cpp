// The behaviour window's keys as the running viewer wires them: the real main
// window, viewing and behaviour window offscreen. Keys the window's lists do
// not take go to the main window's handler, under the same rules as keys
// typed into the terminal.

#include "apps/BehaviorWiring.h"

#include "analysis/AnalysisSubsystem.h"
#include "analysis/widgets/BehaviorForm.h"
#include "callout/CallOutSubsystem.h"
#include "callout/SimulatedTelephony.h"
#include "callout/widgets/CallOutWindow.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/SoundOutput.h"
#include "tests/TestFiles.h"
#include "tests/viewer/ViewerTestRig.h"
#include "viewer/widgets/MainForm.h"
#include "viewing/ViewingSubsystem.h"
#include "viewing/widgets/ViewBox.h"
#include "viewing/widgets/ViewDialogs.h"
#include "viewing/widgets/ViewWindows.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace kestova {
namespace {

class BehaviorKeysWiringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        root_ = tmp_.path().toStdString() + "/";
        test::WriteShippedTables(root_);
        test::WriteBytes(root_ + "Kestovac.INI", "[Port]\r\nComPort1=COMB\r\n");
        SetMessageBoxService(&boxes_);
        form_ = std::make_unique<TMainForm>(ViewerStartInfo{root_, {}, root_},
                                            ViewerSubsystems{viewing_, viewing_, viewing_, callOut_, callOut_, callOut_,
                                                             callOut_, analysis_, analysis_, analysis_, analysis_},
                                            sounds_, boxes_);
        form_->AttachViewing(viewing_);
        WireBehavior(analysis_, *form_, viewing_, callOut_);
        ASSERT_EQ(form_->FormCreate(), StartOutcome::Running);
        analysis_.CreateBehaviorForm();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = dynamic_cast<BehaviorForm*>(w))
                behavior_ = b;
        ASSERT_NE(behavior_, nullptr);
    }
    void TearDown() override
    {
        analysis_.FreeBehaviorForm();
        form_.reset();
        SetMessageBoxService(nullptr);
    }

    // The key alone into the behaviour window's list; the title of the
    // window it opened, closed again.
    std::string Opens(Qt::Key key, Qt::KeyboardModifiers mods = {})
    {
        QString opened;
        QTimer::singleShot(0, [&opened] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                opened = modal->windowTitle();
                modal->close();
            }
        });
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(behavior_->List(kCurrentList), &press);
        QTest::qWait(10);
        if (QWidget* search = form_->ViewWindows()->SearchForm(); search->isVisible()) {
            opened = search->windowTitle();
            search->hide();
        }
        if (form_->Core().View().ViewMode)
            QTest::keyClick(form_->View(), Qt::Key_Escape);
        return opened.toStdString();
    }

    QTemporaryDir tmp_;
    std::string root_;
    HeadlessMessageBoxes boxes_;
    NullSoundOutput sounds_;
    ManualClock clock_;
    SimulatedTelephony sim_;
    NoCompanions partners_;
    CallOutWindow window_{[](const std::string&) {}, [] {}};
    NoCallOutEmail email_;
    NoVoiceMenu menu_;
    CallOutSubsystem callOut_{CallOutDeviceParts{clock_, sim_, partners_, window_, email_, menu_}};
    AnalysisSubsystem analysis_;
    ViewingSubsystem viewing_;
    std::unique_ptr<TMainForm> form_;
    BehaviorForm* behavior_ = nullptr;
};

// While the reload has "&Search" disabled, its keys typed into the behaviour
// window do nothing: F4 would move the view the reload reads from. The
// line's own keys still reach the terminal.
TEST_F(BehaviorKeysWiringTest, TheKeysOfADisabledSearchMenuDoNothingInTheBehaviourWindow)
{
    QAction* menu = form_->Item("Search1");
    const struct {
        Qt::Key key;
        const char* window;
    } keys[] = {
        {Qt::Key_F3, "Select Filter"},
        {Qt::Key_F4, "Select Exchange"},
        {Qt::Key_F5, "Goto Date - Time"},
        {Qt::Key_F7, "Search for"},
    };
    for (const bool enabled : {false, true}) {
        menu->setEnabled(enabled);
        for (const auto& k : keys)
            EXPECT_EQ(Opens(k.key), enabled ? k.window : "") << k.window << (enabled ? " enabled" : " disabled");
    }

    menu->setEnabled(false);
    const struct {
        Qt::Key key;
        Qt::KeyboardModifier modifier;
    } lineKeys[] = {
        {Qt::Key_P, Qt::ControlModifier},  // the hidden "Print"
        {Qt::Key_O, Qt::ControlModifier},
        {Qt::Key_F9, Qt::ShiftModifier},  // "Break"
    };
    for (const auto& k : lineKeys) {
        SCOPED_TRACE(QKeySequence(k.key | k.modifier).toString().toStdString());
        analysis_.NextBeepCycle();  // the terminal's keys stop the warning beeps
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifier);
        QApplication::sendEvent(behavior_->List(kCurrentList), &press);
        EXPECT_EQ(analysis_.BeepCycle(), 0);
    }
}

} // namespace
} // namespace kestova
