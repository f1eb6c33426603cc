#pragma once
// The report view box: a read-only text box without wrapping and with both
// scroll bars that mirrors the report view model. It scrolls and copies by
// itself; every other key of the view's key table goes to the caller as a
// command, and no key or character ever edits the text.

#include "viewing/ViewKeys.h"

#include <QPlainTextEdit>

#include <cstdint>
#include <functional>

namespace kestova {

struct ReportViewModel;

class ViewBox final : public QPlainTextEdit {
public:
    explicit ViewBox(QWidget* parent = nullptr);

    // Shows the model's lines and colours; the text is kept while the model
    // has put no new report on the screen.
    void Mirror(const ReportViewModel& model);

    // The commands of the key table (F3, F8, Alt+F7, ...), and the
    // characters Ctrl+O, Ctrl+P and Esc.
    std::function<void(ViewKeyAction)> OnCommand;
    std::function<void(ViewCharAction)> OnCharacter;
    // Every key down, before what it does: an unused view returns on-line,
    // and reading it counts as use.
    std::function<void()> OnKeyDown;

    // True when the action is a scroll or copy, done here; the search window
    // passes its keys on to it too.
    bool Scroll(ViewKeyAction action);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData*) override {}
    // Tab stays with the view (see keyPressEvent).
    bool focusNextPrevChild(bool) override { return false; }

private:
    uint64_t shown_ = ~uint64_t{0};
};

} // namespace kestova
