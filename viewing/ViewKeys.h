#pragma once
// The keys of the report view: which command a key down in the view box
// asks for. Modifiers are tested exactly: "Alt" is Alt alone, "Ctrl" Ctrl
// alone. Every key but Tab and F4 is consumed after its action, so the view's
// text can never be edited; the conditions of a command (printer ready,
// server support, ...) are the caller's.

#include <Qt>

namespace kestova {

enum class ViewKeyAction {
    None,
    PageUp,
    PageDown,
    EightPagesUp,
    EightPagesDownOneUp,  // End
    PageLeft,
    PageRight,
    LineUp,
    LineDown,
    Copy,
    Search,        // F7, Ctrl+F
    Print,         // Alt+P
    PrintJob,      // Alt+O
    HelpContents,  // F1
    Compress1567,  // Ctrl+F2
    ServerFilter,  // F2 alone
    Filter,        // F3
    Exchange,      // F4 but Alt+F4
    GotoDateTime,  // F5
    ImportFile,    // Ctrl+F6
    StopSearch,    // Alt+F7
    Previous,      // F8
    Next,          // F9
    WeeklyFlatFile,  // Alt+F11
    PaperOrEndJob,   // F12
};

struct ViewKeyOutcome {
    ViewKeyAction Action = ViewKeyAction::None;
    bool Consumed = true;
};

ViewKeyOutcome ViewBoxKeyDown(int key, Qt::KeyboardModifiers modifiers);

// A character typed in the view box: Ctrl+O (0Fh) and Ctrl+P (10h) print,
// Esc (1Bh) leaves; every character is consumed.
enum class ViewCharAction { None, PrintJob, Print, Esc };
ViewCharAction ViewBoxKeyPress(char c);

} // namespace kestova
