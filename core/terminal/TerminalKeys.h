#pragma once
// The on-line terminal's keyboard: function keys become exchange commands
// (sent after a break) and viewer commands, typed characters go to the port.
// GUI-free: the terminal window translates its key events, and the rest of
// the viewer is reached through TerminalHost.

#include <cstdint>
#include <string>

namespace kestova {

class TerminalEngine;

enum class TermKey { Other, F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, Left, Tab, V, Shift };

// Modifier keys held, combined as bits.
enum TermModifier : uint8_t {
    tmShift = 0x01,
    tmCtrl = 0x02,
    tmAlt = 0x04,
};
using TermModifiers = uint8_t;

// System message sounds (the values the keys pass to MessageBeep).
enum MessageBeepSound : uint32_t {
    ssDefault = 0x00,
    ssHand = 0x10,
    ssQuestion = 0x20,
    ssExclamation = 0x30,
    ssAsterisk = 0x40,
};

inline constexpr char kBreakText[] = "  ... Break ... D44, talk to me!!";
inline constexpr char kShiftHintText[] = " Shift-F9 = Start Man-Machine!!";

// What the keys need of the rest of the viewer. Everything but the port has
// a default that does nothing, so a window can offer what it has.
class TerminalHost {
public:
    virtual ~TerminalHost() = default;

    // The main port's Putstring1: sends nothing without a port, and gives
    // every character the even parity bit on a 7-bit network link.
    virtual void Putstring1(const std::string& text) = 0;
    virtual std::string ComPortName() const { return {}; }
    // The link carries 7 data bits: Putstring1 sets the parity bit.
    virtual bool SevenBitPort() const { return false; }
    // Holds the break condition for the given 55 ms ticks.
    virtual void SendBreak(int /*ticks*/) {}

    virtual void SetStatusPanel2(const std::string& /*text*/) {}
    virtual void MessageBeep(uint32_t /*sound*/) {}
    // Resets the alarm beep cycle and stops a playing alarm sound.
    virtual void StopAlarmSounds() {}

    // Report view commands.
    virtual bool Viewing() const { return false; }
    virtual void HelpContents() {}
    virtual void F3filterClick() {}
    virtual void F4Exchange1Click() {}
    virtual void DateTime1Click() {}
    virtual void F7Search1Click() {}
    virtual void F8prior2Click() {}
    // Enters viewing with the view saved when viewing was last left.
    virtual void EnterSavedView() {}

    // The server filter window (created on first use).
    virtual bool SupportServer() const { return false; }
    virtual bool UseMulti() const { return false; }
    virtual void ShowServerFilter() {}

    // Printer controls.
    virtual bool DirectPrint() const { return false; }
    virtual bool PrintToFile() const { return false; }
    virtual bool PrintJobOpen() const { return false; }
    virtual void SetAdvancePaperLines(int16_t /*lines*/) {}
    virtual void RequestEndPrintJob() {}

    // Ctrl-F6 and Ctrl-V: the report file import.
    virtual void ImportControl() {}
    virtual void ClipboardImport() {}
};

class TerminalKeys {
public:
    TerminalKeys(TerminalHost& host, TerminalEngine& engine) : host_(host), engine_(engine) {}

    // A key went down. False when the key is used up: typed text that came
    // with it must not reach TerminalKeyPress.
    bool TerminalKeyDown(TermKey key, TermModifiers modifiers);
    // A typed character for the exchange; it goes out through Putstring1,
    // so a 7-bit link gets it with even parity like every other character.
    void TerminalKeyPress(unsigned char c);
    void TerminalKeyUp(TermKey key, TermModifiers modifiers);

    // The menu command "Break".
    void Break1Click();
    // CAN, a break, then command; with echo the command shows in the terminal.
    void SendWithBreak(const std::string& command, bool echo);
    // F12, here and in the report view: paper fed on a direct printer, else
    // an open print document ends soon.
    void PrinterKey();

private:
    void BreakSignal();

    TerminalHost& host_;
    TerminalEngine& engine_;
};

} // namespace kestova
