/*
 * Turns key events into exchange commands, port characters and viewer commands, reaching the
 * viewer only through TerminalHost and the screen through TerminalEngine. TerminalKeyDown decides,
 * per key and modifier, what happens and whether the key's typed text may follow into
 * TerminalKeyPress. The shifted function keys use SendWithBreak. Status panel 2 shows the Shift
 * hint from a Shift-only key down to its key up, and shows the break text while a break is held.
 */
#include "core/terminal/TerminalKeys.h"

#include "core/port/ReportFraming.h"
#include "core/terminal/TerminalEngine.h"
#include "platform/ErrorLog.h"
#include "platform/TickWait.h"

#include <exception>

namespace kestova {

namespace {

// Five 55 ms ticks hold the break for about 275 ms.
constexpr int kBreakTicks = 5;

} // namespace

void TerminalKeys::BreakSignal()
{
    // The panel is blanked afterwards, which also removes a Shift hint that was showing.
    host_.SetStatusPanel2(kBreakText);
    host_.SendBreak(kBreakTicks);
    host_.SetStatusPanel2("");
}

void TerminalKeys::SendWithBreak(const std::string& command, bool echo)
{
    // CAN drops whatever the exchange has half-read before the break.
    host_.Putstring1(std::string(1, ctl::CAN));
    WaitTicks(5);
    BreakSignal();
    WaitTicks(10);
    host_.Putstring1(command);
    if (echo)
        engine_.WriteLine(command);
}

void TerminalKeys::Break1Click()
{
    // A port named COMB gets no break from the menu.
    if (host_.ComPortName() == "COMB")
        return;
    BreakSignal();
}

void TerminalKeys::PrinterKey()
{
    // With direct printing to a printer, 13 lines are fed and an open job is left alone. Otherwise
    // only an open job is ended, and with none the key does nothing.
    if (host_.DirectPrint() && !host_.PrintToFile())
        host_.SetAdvancePaperLines(13);
    else if (host_.PrintJobOpen())
        host_.RequestEndPrintJob();
}

bool TerminalKeys::TerminalKeyDown(TermKey key, TermModifiers modifiers)
{
    try {
        // Each flag holds only when its modifier is the sole one held: Shift+Ctrl+F1 sets none of
        // them, so it opens the help like a plain F1.
        const TermModifiers mods = modifiers & (tmShift | tmCtrl | tmAlt);
        const bool shift = mods == tmShift;
        const bool ctrl = mods == tmCtrl;
        const bool alt = mods == tmAlt;
        bool goOn = true;
        if (shift)
            host_.SetStatusPanel2(kShiftHintText);

        switch (key) {
        case TermKey::F1:
            if (shift) {
                SendWithBreak("DRAVON44;", false);
                host_.MessageBeep(ssAsterisk);
            } else {
                host_.HelpContents();
            }
            break;
        case TermKey::F2:
            if (shift) {
                SendWithBreak("DRAVON44-A;", true);
                host_.MessageBeep(ssExclamation);
            } else if (mods == 0 && host_.SupportServer() && !host_.UseMulti()) {
                host_.ShowServerFilter();
            }
            break;
        case TermKey::F3:
            if (shift) {
                SendWithBreak("DRAVON44-B;", true);
                host_.MessageBeep(ssQuestion);
            } else {
                host_.F3filterClick();
            }
            break;
        case TermKey::F4:
            if (shift) {
                SendWithBreak("INIT-A;", true);
                host_.MessageBeep(ssHand);
            } else if (!alt) {
                host_.F4Exchange1Click();
            }
            break;
        case TermKey::F5:
            if (shift) {
                SendWithBreak("INIT-B;", true);
                host_.MessageBeep(ssDefault);
            } else {
                host_.DateTime1Click();
            }
            break;
        case TermKey::F6:
            // Without Ctrl or Alt, F6 is used up even when already viewing, so its text never
            // reaches the port.
            if (ctrl || alt) {
                host_.ImportControl();
            } else {
                if (!host_.Viewing())
                    host_.EnterSavedView();
                goOn = false;
            }
            break;
        case TermKey::F7:
            if (!shift)
                host_.F7Search1Click();
            break;
        case TermKey::F8:
        case TermKey::F9:
            if (shift)
                BreakSignal();
            else
                host_.F8prior2Click();
            break;
        case TermKey::F12:
        case TermKey::Left:
            PrinterKey();
            break;
        case TermKey::V:
            if (ctrl)
                host_.ClipboardImport();
            break;
        default:
            break;
        }

        // Runs for every key that did not throw, including one the switch ignores.
        host_.StopAlarmSounds();
        return goOn;
    } catch (...) {
        RecordException("TerminalKeyDown", std::current_exception());
        return false;
    }
}

void TerminalKeys::TerminalKeyPress(unsigned char c)
{
    try {
        // The exchange never gets an ESC typed at the keyboard, also not one
        // that the parity bit makes of a character with bit 7 set.
        const unsigned char sent = host_.SevenBitPort() ? c & 0x7F : c;
        if (sent == static_cast<unsigned char>(ctl::ESC))
            return;
        host_.Putstring1(std::string(1, static_cast<char>(c)));
    } catch (...) {
        RecordException("TerminalKeyPress", std::current_exception());
    }
}

void TerminalKeys::TerminalKeyUp(TermKey /*key*/, TermModifiers modifiers)
{
    // Only a Shift-only release clears the hint, matching the Shift-only press that set it.
    if ((modifiers & (tmShift | tmCtrl | tmAlt)) == tmShift)
        host_.SetStatusPanel2("");
}

} // namespace kestova
