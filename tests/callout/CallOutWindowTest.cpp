/*
 * Checks that the call-out window mirrors the engine's log and that its key-pad buttons act as
 * keys. The window is the engine's host, so it is built first and given the engine afterwards
 * through SetEngine. Each log line appears in the list, led by the shared play-record pointer, and
 * the list keeps the latest 250 lines. Once an answered call waits, each button press reaches the
 * voice menu's Key, and Clear empties both the window's list and the engine's log.
 */
#include <gtest/gtest.h>

#include "callout/CallOutEngine.h"
#include "callout/CallOutSubsystem.h"
#include "callout/SimulatedTelephony.h"
#include "callout/widgets/CallOutWindow.h"
#include "core/Settings.h"
#include "platform/Clock.h"

#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

namespace kestova {
namespace {

// Records the keys the pad hands on.
class KeyMenu final : public VoiceMenu {
public:
    // Keys pressed while a call waits, in the order they came.
    std::string Keys;
    void Step(CallOutEngine&, int32_t) override {}
    void Key(CallOutEngine&, char key) override { Keys += key; }
    void WaveNotify(CallOutEngine&, int) override {}
};

TEST(CallOutWindowTest, ListFollowsTheLogAndThePadActsAsKeys)
{
    QTemporaryDir tmp;
    ManualClock clock;
    ViewerSettings settings;
    settings.DoVoiceCallOut = true;
    CallOutSteps::State shared;
    SimulatedTelephony sim;
    NoCompanions partners;
    NoCallOutEmail email;
    KeyMenu menu;
    std::vector<std::string> terminal;
    // The first callback collects the window's terminal text; the second does nothing here.
    CallOutWindow window([&terminal](const std::string& t) { terminal.push_back(t); }, [] {});
    CallOutEngine engine({tmp.path().toStdString() + "/", settings, clock, shared, sim, partners, window, email, menu});
    window.SetEngine(&engine);
    EXPECT_EQ(window.windowTitle(), "Call-Out");

    // The shared state's play-record pointer leads each log entry, right-aligned to three places,
    // so 4 shows as "Ptr=  4:".
    shared.PlayRecNo = 4;
    engine.WriteLog("Start playing intro");
    ASSERT_EQ(window.ListBox1()->count(), 1);
    EXPECT_EQ(window.ListBox1()->item(0)->text(), "Ptr=  4:Start playing intro");
    // With 301 lines written in all, the list stops at 250.
    for (int i = 0; i < 300; ++i)
        engine.WriteLog("line");
    EXPECT_EQ(window.ListBox1()->count(), 250);

    // The pad only acts as keys while the state is 5020 and the engine waits, so both are set
    // before any button is clicked.
    shared.CallOutState = 5020;  // an answered call waits for a key
    engine.CallOutWaiting = true;
    for (const char* name : {"Btn7", "Btn7", "BtnStar", "BtnHash"})
        window.findChild<QPushButton*>(name)->click();
    EXPECT_EQ(menu.Keys, "77*#");
    window.findChild<QPushButton*>("BtnClear")->click();
    EXPECT_EQ(window.ListBox1()->count(), 0);
    EXPECT_TRUE(engine.LogList.empty());
}

} // namespace
} // namespace kestova
