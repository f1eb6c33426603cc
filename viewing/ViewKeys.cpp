/*
 * Turns the view box's key-downs and typed characters into commands; nothing is carried out here.
 * A key-down keeps only Shift, Ctrl, Alt and Meta, then compares that set exactly. So Ctrl+Shift+F
 * asks for nothing, while keys that test no modifier act under any of them.
 */
#include "viewing/ViewKeys.h"

namespace kestova {

ViewKeyOutcome ViewBoxKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    // The keypad flag says where a key is, not how it was pressed.
    const Qt::KeyboardModifiers mods = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Example: with Alt+Shift held, both alt and ctrl are false.
    const bool alt = mods == Qt::AltModifier;
    const bool ctrl = mods == Qt::ControlModifier;
    using A = ViewKeyAction;
    ViewKeyOutcome out;
    switch (key) {
    // The paging and arrow keys, and C, ignore modifiers.
    case Qt::Key_PageUp: out.Action = A::PageUp; break;
    case Qt::Key_PageDown: out.Action = A::PageDown; break;
    case Qt::Key_Home: out.Action = A::EightPagesUp; break;
    case Qt::Key_End: out.Action = A::EightPagesDownOneUp; break;
    case Qt::Key_Left: out.Action = A::PageLeft; break;
    case Qt::Key_Right: out.Action = A::PageRight; break;
    case Qt::Key_Up: out.Action = A::LineUp; break;
    case Qt::Key_Down: out.Action = A::LineDown; break;
    case Qt::Key_C: out.Action = A::Copy; break;
    case Qt::Key_F: out.Action = ctrl ? A::Search : A::None; break;
    case Qt::Key_P: out.Action = alt ? A::Print : A::None; break;
    case Qt::Key_O: out.Action = alt ? A::PrintJob : A::None; break;
    case Qt::Key_F1: out.Action = A::HelpContents; break;
    case Qt::Key_F2:
        // Ctrl gives Compress1567, no modifier gives ServerFilter, and Shift or Alt gives nothing.
        out.Action = ctrl ? A::Compress1567 : mods == Qt::NoModifier ? A::ServerFilter : A::None;
        break;
    case Qt::Key_F3: out.Action = A::Filter; break;
    // F4 stays unconsumed even as Alt+F4 with no action, so the key goes on past the view.
    case Qt::Key_F4:
        out.Action = alt ? A::None : A::Exchange;
        out.Consumed = false;
        break;
    case Qt::Key_F5: out.Action = A::GotoDateTime; break;
    case Qt::Key_F6: out.Action = ctrl ? A::ImportFile : A::None; break;
    // Without Alt exactly, F7 searches, whatever else is held.
    case Qt::Key_F7: out.Action = alt ? A::StopSearch : A::Search; break;
    case Qt::Key_F8: out.Action = A::Previous; break;
    case Qt::Key_F9: out.Action = A::Next; break;
    case Qt::Key_F11: out.Action = alt ? A::WeeklyFlatFile : A::None; break;
    case Qt::Key_F12: out.Action = A::PaperOrEndJob; break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: out.Consumed = false; break;
    // Any other key has no action but is still consumed.
    default: break;
    }
    return out;
}

// Only the three control characters the header names map to actions; every other character gives
// None.
ViewCharAction ViewBoxKeyPress(char c)
{
    switch (c) {
    case '\x0f': return ViewCharAction::PrintJob;
    case '\x10': return ViewCharAction::Print;
    case '\x1b': return ViewCharAction::Esc;
    default: return ViewCharAction::None;
    }
}

} // namespace kestova
