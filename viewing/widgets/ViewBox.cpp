/*
 * Mirrors the report view model into a read-only text box and turns keys into scrolls, commands or
 * characters. Mirror redraws the text only when the model's Shown value changes. keyPressEvent
 * calls OnKeyDown first, then asks ViewBoxKeyDown for an action, which Scroll either carries out
 * or leaves to OnCommand.
 */
#include "viewing/widgets/ViewBox.h"

#include "core/TextRoutines.h"
#include "viewing/ReportDisplay.h"
#include "core/widgets/QtText.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextCursor>

namespace kestova {

ViewBox::ViewBox(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName("ViewBox");
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setUndoRedoEnabled(false);
    // Read-only keeps the text; the keyboard still selects and scrolls.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void ViewBox::Mirror(const ReportViewModel& model)
{
    // Colours are set on every call, before the Shown check, so a change of colour shows even when
    // the text is kept. Only the low four bits of each index reach ColorTable.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, QColor::fromRgb(ColorTable[model.Colors.Bg & 0x0F]));
    colours.setColor(QPalette::Text, QColor::fromRgb(ColorTable[model.Colors.Fg & 0x0F]));
    setPalette(colours);
    // shown_ starts with all bits set, so the first model with any other Shown value is drawn. An
    // equal value keeps the text, the selection and the scroll position.
    if (model.Shown == shown_)
        return;
    shown_ = model.Shown;
    QString text;
    // Lines are joined by '\n' with none after the last one: three lines give two separators.
    for (std::size_t i = 0; i < model.Lines.size(); ++i) {
        if (i > 0)
            text += QLatin1Char('\n');
        // Report text is 8-bit, shown as Latin-1.
        text += ToQt(model.Lines[i]);
    }
    setPlainText(text);
    if (model.SelectionAtStart)
        moveCursor(QTextCursor::Start);
}

bool ViewBox::Scroll(ViewKeyAction action)
{
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    const auto pages = [v](QAbstractSlider::SliderAction step, int times) {
        for (int i = 0; i < times; ++i)
            v->triggerAction(step);
    };
    switch (action) {
    case ViewKeyAction::PageUp: pages(QAbstractSlider::SliderPageStepSub, 1); return true;
    case ViewKeyAction::PageDown: pages(QAbstractSlider::SliderPageStepAdd, 1); return true;
    case ViewKeyAction::EightPagesUp: pages(QAbstractSlider::SliderPageStepSub, 8); return true;
    // The net move is seven pages down. If the end stops the eight steps early, the view lands one
    // page above the end.
    case ViewKeyAction::EightPagesDownOneUp:
        pages(QAbstractSlider::SliderPageStepAdd, 8);
        pages(QAbstractSlider::SliderPageStepSub, 1);
        return true;
    case ViewKeyAction::PageLeft: h->triggerAction(QAbstractSlider::SliderPageStepSub); return true;
    case ViewKeyAction::PageRight: h->triggerAction(QAbstractSlider::SliderPageStepAdd); return true;
    case ViewKeyAction::LineUp: pages(QAbstractSlider::SliderSingleStepSub, 1); return true;
    case ViewKeyAction::LineDown: pages(QAbstractSlider::SliderSingleStepAdd, 1); return true;
    case ViewKeyAction::Copy: copy(); return true;
    default: return false;
    }
}

void ViewBox::keyPressEvent(QKeyEvent* event)
{
    if (OnKeyDown)
        OnKeyDown();
    const ViewKeyOutcome out = ViewBoxKeyDown(event->key(), event->modifiers());
    // Scroll carries out the scroll and copy actions itself and returns false for anything else;
    // only those other actions reach OnCommand, and they are dropped when OnCommand is unset.
    if (out.Action != ViewKeyAction::None && !Scroll(out.Action) && OnCommand)
        OnCommand(out.Action);
    // Ctrl with a letter types its control character.
    const bool ctrlLetter = (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier
        && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z;
    // Ctrl+A gives byte 1 and Ctrl+Z gives byte 26. The keypad flag is masked out so it cannot
    // block this. Any other key gives its own text, converted to Latin-1.
    const QByteArray typed =
        ctrlLetter ? QByteArray(1, static_cast<char>(event->key() - Qt::Key_A + 1)) : event->text().toLatin1();
    // Only keys without an action become characters, so one key never both runs a command and
    // types.
    if (out.Action == ViewKeyAction::None && !typed.isEmpty()) {
        const ViewCharAction c = ViewBoxKeyPress(typed.front());
        if (c != ViewCharAction::None && OnCharacter)
            OnCharacter(c);
    }
    // Tab, passed on, would move the keyboard to the terminal under the
    // view: what is typed next would go to the exchange.
    if (out.Consumed || event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
        event->accept();
    else
        event->ignore();
}

void ViewBox::inputMethodEvent(QInputMethodEvent* event)
{
    event->accept();  // composed text never reaches the view
}

} // namespace kestova
