/*
 * Drives TerminalKeys with a RecordingHost that turns every host call into an event string. Each
 * test can then compare the exact sequence of panel texts, port writes, breaks, beeps and viewer
 * commands that one key causes. Press strips the alarm stop that ends a handled key, after
 * checking it is there. SetUp installs a ManualTickWaiter so the keys' waits can be counted.
 * TearDown removes it and takes any recorded error text, so the text does not carry into the next
 * test. Shift with F1 to F5 sends CAN, a break and a command; other keys call viewer actions, feed
 * paper or import.
 */
#include "core/terminal/TerminalKeys.h"

#include "core/terminal/TerminalEngine.h"
#include "platform/Clock.h"
#include "platform/ErrorLog.h"
#include "platform/TickWait.h"
#include "tests/core/terminal/TestReports.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kestova {
namespace {

// Records what the keys ask of the viewer, in order.
class RecordingHost : public TerminalHost {
public:
    // Appended in call order, so tests compare whole sequences.
    std::vector<std::string> events;
    std::string portName = "COMA";
    bool viewing = false;
    bool supportServer = false;
    bool useMulti = false;
    bool directPrint = false, printToFile = false, printJobOpen = false;
    // Makes HelpContents throw, so F1 can take the failure path.
    bool throwOnHelp = false;

    void Putstring1(const std::string& text) override
    {
        // "T" stands for a port that fails mid-write; the throw drives the typed-key failure test.
        if (text == "T")
            throw std::runtime_error("port gone");
        events.push_back("put:" + text);
    }
    std::string ComPortName() const override { return portName; }
    void SendBreak(int ticks) override { events.push_back("break:" + std::to_string(ticks)); }
    void SetStatusPanel2(const std::string& text) override { events.push_back("panel:" + text); }
    void MessageBeep(uint32_t sound) override { events.push_back("beep:" + std::to_string(sound)); }
    void StopAlarmSounds() override { events.push_back("stop-alarm"); }
    bool Viewing() const override { return viewing; }
    void HelpContents() override
    {
        if (throwOnHelp)
            throw std::runtime_error("no help");
        events.push_back("help");
    }
    void F3filterClick() override { events.push_back("filter"); }
    void F4Exchange1Click() override { events.push_back("exchange"); }
    void DateTime1Click() override { events.push_back("datetime"); }
    void F7Search1Click() override { events.push_back("search"); }
    void F8prior2Click() override { events.push_back("prior"); }
    void EnterSavedView() override { events.push_back("saved-view"); }
    bool SupportServer() const override { return supportServer; }
    bool UseMulti() const override { return useMulti; }
    void ShowServerFilter() override { events.push_back("server-filter"); }
    bool DirectPrint() const override { return directPrint; }
    bool PrintToFile() const override { return printToFile; }
    bool PrintJobOpen() const override { return printJobOpen; }
    void SetAdvancePaperLines(int16_t lines) override { events.push_back("advance:" + std::to_string(lines)); }
    void RequestEndPrintJob() override { events.push_back("end-job"); }
    void ImportControl() override { events.push_back("import"); }
    void ClipboardImport() override { events.push_back("clipboard"); }
};

class TerminalKeysTest : public ::testing::Test {
protected:
    void SetUp() override { SetTickWaiter(&waiter_); }
    void TearDown() override
    {
        SetTickWaiter(nullptr);
        ErrorText().Take();
    }

    // The events of one key, without the alarm stop every key ends with.
    std::vector<std::string> Press(TermKey key, TermModifiers mods = 0)
    {
        host_.events.clear();
        keys_.TerminalKeyDown(key, mods);
        std::vector<std::string> out = host_.events;
        // An empty list means the key never reached the alarm stop, as happens when the handler
        // fails.
        EXPECT_FALSE(out.empty());
        if (!out.empty()) {
            EXPECT_EQ(out.back(), "stop-alarm");
            out.pop_back();
        }
        return out;
    }

    test::TestColours colours_;
    ManualClock clock_;
    ManualTickWaiter waiter_{clock_};
    RecordingHost host_;
    TerminalEngine engine_;
    // Declared after host_ and engine_ because it is built from references to both, and members
    // are initialised in declaration order.
    TerminalKeys keys_{host_, engine_};
};

// Event strings for the two panel texts the keys show: the shift hint and the break notice.
const std::string kHint = std::string("panel:") + kShiftHintText;
const std::string kBreak = std::string("panel:") + kBreakText;

TEST_F(TerminalKeysTest, ShiftF1SendsCanABreakAndTheCommandWithoutEcho)
{
    // The order is: hint, CAN, break notice, a 5-tick break, panel cleared, the command, then a
    // beep with sound 64. There is no echo, so row 0 stays blank.
    const auto events = Press(TermKey::F1, tmShift);
    const std::vector<std::string> expected = {
        kHint, "put:\x18", kBreak, "break:5", "panel:", "put:DRAVON44;", "beep:64",
    };
    EXPECT_EQ(events, expected);
    // These ticks are the keys' own waits: the recording host's SendBreak waits nothing, as the
    // zero total with Shift-F9 shows.
    EXPECT_EQ(waiter_.TicksWaited(), 15);
    EXPECT_EQ(engine_.RowText(0), std::string(TerminalColumns, ' '));
}

TEST_F(TerminalKeysTest, ShiftF2ToF5SendTheirCommandsWithEcho)
{
    struct Case {
        TermKey key;
        const char* command;
        uint32_t sound;
    };
    const Case cases[] = {
        {TermKey::F2, "DRAVON44-A;", ssExclamation},
        {TermKey::F3, "DRAVON44-B;", ssQuestion},
        {TermKey::F4, "INIT-A;", ssHand},
        {TermKey::F5, "INIT-B;", ssDefault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Cleared so each command's echo starts on row 0.
        engine_.ClearScreen();
        const auto events = Press(c.key, tmShift);
        // Same seven-event shape as Shift-F1; only the command, the sound and the echo differ.
        ASSERT_EQ(events.size(), 7u);
        EXPECT_EQ(events[1], "put:\x18");
        EXPECT_EQ(events[5], std::string("put:") + c.command);
        EXPECT_EQ(events[6], "beep:" + std::to_string(c.sound));
        EXPECT_EQ(engine_.RowText(0).substr(0, std::string(c.command).size()), c.command);
    }
}

TEST_F(TerminalKeysTest, FunctionKeysRunTheViewerCommands)
{
    struct Case {
        TermKey key;
        TermModifiers mods;
        std::vector<std::string> events;
    };
    // An empty list means the key only stops the alarm, as with Alt-F4, plain V, plain F2 without
    // a report server, or an unmapped key. Shift-F7 only shows the hint, and Shift-F9 adds the
    // break but sends no CAN or command.
    const std::vector<Case> cases = {
        {TermKey::F1, 0, {"help"}},
        {TermKey::F1, tmCtrl, {"help"}},
        {TermKey::F3, tmAlt, {"filter"}},
        {TermKey::F4, 0, {"exchange"}},
        {TermKey::F4, tmCtrl | tmShift, {"exchange"}},
        {TermKey::F4, tmAlt, {}},
        {TermKey::F5, tmCtrl, {"datetime"}},
        {TermKey::F6, tmCtrl, {"import"}},
        {TermKey::F6, tmAlt, {"import"}},
        {TermKey::F6, 0, {"saved-view"}},
        {TermKey::F7, 0, {"search"}},
        {TermKey::F7, tmShift, {kHint}},
        {TermKey::F8, 0, {"prior"}},
        {TermKey::F9, tmCtrl, {"prior"}},
        {TermKey::F9, tmShift, {kHint, kBreak, "break:5", "panel:"}},
        {TermKey::V, tmCtrl, {"clipboard"}},
        {TermKey::V, 0, {}},
        {TermKey::F2, 0, {}},  // no report server
        {TermKey::Other, 0, {}},
    };
    for (const Case& c : cases) {
        // Key and modifiers folded into one number to tell which row failed.
        SCOPED_TRACE(static_cast<int>(c.key) * 10 + c.mods);
        EXPECT_EQ(Press(c.key, c.mods), c.events);
    }
    // No key in the table waits, not even Shift-F9 with its break.
    EXPECT_EQ(waiter_.TicksWaited(), 0);
}

TEST_F(TerminalKeysTest, F2OpensTheServerFilterOnlyForAServerClientWithoutMultiPort)
{
    host_.supportServer = true;
    EXPECT_EQ(Press(TermKey::F2), std::vector<std::string>{"server-filter"});
    // Ctrl-F2 does nothing even with server support.
    EXPECT_EQ(Press(TermKey::F2, tmCtrl), std::vector<std::string>{});
    host_.useMulti = true;
    EXPECT_EQ(Press(TermKey::F2), std::vector<std::string>{});
}

TEST_F(TerminalKeysTest, F6IsUsedUpAndEntersTheViewOnlyWhenOnLine)
{
    host_.events.clear();
    // With Viewing() false, F6 calls EnterSavedView and TerminalKeyDown returns false, while F4
    // returns true. Once Viewing() is true, F6 causes nothing beyond the alarm stop.
    EXPECT_FALSE(keys_.TerminalKeyDown(TermKey::F6, 0));
    EXPECT_TRUE(keys_.TerminalKeyDown(TermKey::F4, 0));
    host_.viewing = true;
    EXPECT_EQ(Press(TermKey::F6), std::vector<std::string>{});
}

TEST_F(TerminalKeysTest, F12AndLeftFeedPaperOrEndThePrintJob)
{
    struct Case {
        bool direct, toFile, jobOpen;
        std::vector<std::string> events;
    };
    // Direct printing to the printer with a job open feeds 13 lines. Printing to a file, or not
    // printing directly, ends the open job instead. With no job open nothing happens, and Ctrl-F12
    // and Left give the same result in every case.
    const std::vector<Case> cases = {
        {true, false, true, {"advance:13"}},
        {true, true, true, {"end-job"}},
        {false, false, true, {"end-job"}},
        {false, false, false, {}},
    };
    for (const Case& c : cases) {
        host_.directPrint = c.direct;
        host_.printToFile = c.toFile;
        host_.printJobOpen = c.jobOpen;
        EXPECT_EQ(Press(TermKey::F12, tmCtrl), c.events);
        EXPECT_EQ(Press(TermKey::Left), c.events);
    }
}

TEST_F(TerminalKeysTest, BreakCommandDoesNothingWithoutAPort)
{
    // With the port named COMA the break runs: notice, 5 ticks, panel cleared. With COMB nothing
    // reaches the host.
    keys_.Break1Click();
    EXPECT_EQ(host_.events, (std::vector<std::string>{kBreak, "break:5", "panel:"}));
    host_.events.clear();
    host_.portName = "COMB";
    keys_.Break1Click();
    EXPECT_TRUE(host_.events.empty());
}

TEST_F(TerminalKeysTest, ShiftHintIsClearedWhenShiftGoesUp)
{
    // Shift alone shows the hint; the events are then cleared so only the key-up's effect is seen.
    Press(TermKey::Shift, tmShift);
    host_.events.clear();
    // Released while Ctrl is still down, the hint stays; a release with Shift as the only modifier
    // clears it.
    keys_.TerminalKeyUp(TermKey::Shift, tmShift | tmCtrl);
    EXPECT_TRUE(host_.events.empty());
    keys_.TerminalKeyUp(TermKey::Shift, tmShift);
    EXPECT_EQ(host_.events, std::vector<std::string>{"panel:"});
}

TEST_F(TerminalKeysTest, TypedCharactersGoToThePortButEscNever)
{
    host_.events.clear();
    // ESC is dropped, while CR, tab and a byte above 127 reach the host unchanged. Parity is added
    // later by the port, as the window test shows.
    for (const unsigned char c : {'C', '\r', '\x1b', '\x09', '\xE9'})
        keys_.TerminalKeyPress(c);
    EXPECT_EQ(host_.events, (std::vector<std::string>{"put:C", "put:\r", "put:\x09", "put:\xE9"}));
}

TEST_F(TerminalKeysTest, FailuresAreRecordedAndTheKeyGoesNoFurther)
{
    host_.throwOnHelp = true;
    host_.events.clear();
    EXPECT_FALSE(keys_.TerminalKeyDown(TermKey::F1, 0));
    // F1 returned false and recorded its method name, and it stopped before even the alarm stop,
    // so no events were recorded.
    EXPECT_EQ(ErrorText().Take(), "TerminalKeyDown+ ");
    EXPECT_TRUE(host_.events.empty());

    // 'T' makes Putstring1 throw, and the typed-key path records its own name.
    keys_.TerminalKeyPress('T');
    EXPECT_EQ(ErrorText().Take(), "TerminalKeyPress+ ");
}

} // namespace
} // namespace kestova
