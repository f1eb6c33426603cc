/*
 * Paints the terminal engine's 40 x 133 cells in the 16-colour table and passes key events to
 * TerminalKeys. The constructor hooks the engine's OnChanged, so every change re-aims the view and
 * schedules a paint; the destructor unhooks it. The font sets the cell size and the cell size sets
 * how many rows fit. SetOnlineFont, resizes and engine changes all run FollowCursor, which moves
 * topRow_ so the cursor row stays among the shown rows.
 */
#include "core/terminal/widgets/TerminalWindow.h"

#include "core/Advars.h"
#include "core/TextRoutines.h"
#include "core/terminal/TerminalEngine.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

namespace kestova {

namespace {

// The size hint in cells: with the default 8 x 16 cell that is 552 x 464 pixels.
constexpr int kShownRows = 29;
constexpr int kShownColumns = 69;

QColor TableColor(uint8_t index)
{
    return QColor::fromRgb(ColorTable[index & 0x0F]);
}

} // namespace

TerminalWindow::TerminalWindow(TerminalEngine& engine, TerminalKeys* keys, QWidget* parent)
    : QWidget(parent), engine_(engine), keys_(keys)
{
    setObjectName("Terminal");
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // The table is filled at start-up; a window made before that still
    // paints in the right colours.
    if (ColorTable[15] == 0)
        InitColorTable(Advars().ColorReports);
    SetOnlineFont(FontSpec{0, -12, 0, "Terminal", 0, true});
    // The lambda holds this, so the destructor must clear it before the window goes. OnBeep is set
    // only when none is set, keeping a handler installed elsewhere.
    engine_.OnChanged = [this] { EngineChanged(); };
    if (!engine_.OnBeep)
        engine_.OnBeep = [] { QApplication::beep(); };
}

TerminalWindow::~TerminalWindow()
{
    engine_.OnChanged = nullptr;
}

QFont TerminalWindow::FontOf(const FontSpec& spec)
{
    // The system fixed font is the base, and its family stays second in the list as a fallback
    // when the spec's name is missing.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (!spec.Name.empty())
        font.setFamilies({QString::fromStdString(spec.Name), font.family()});
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    // The sign of Height is dropped and at least 6 pixels are used: -12 gives 12 pixels, -3 gives
    // 6, and 0 keeps the system size.
    if (spec.Height != 0)
        font.setPixelSize(std::max<int>(6, spec.Height < 0 ? -spec.Height : spec.Height));
    font.setBold(spec.Style & fsBold);
    font.setItalic(spec.Style & fsItalic);
    font.setUnderline(spec.Style & fsUnderline);
    font.setStrikeOut(spec.Style & fsStrikeOut);
    return font;
}

FontSpec TerminalWindow::SpecOf(const QFont& font, const FontSpec& base)
{
    FontSpec spec = base;
    spec.Name = font.family().toStdString();
    // A font sized in points has pixelSize -1, so the line height from the metrics is used
    // instead. The result is stored negative, meaning pixels.
    const int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height();
    spec.Height = static_cast<int16_t>(-pixels);
    spec.Style = static_cast<FontStyles>((font.bold() ? fsBold : 0) | (font.italic() ? fsItalic : 0)
                                         | (font.underline() ? fsUnderline : 0) | (font.strikeOut() ? fsStrikeOut : 0));
    spec.FixedPitch = font.fixedPitch();
    return spec;
}

void TerminalWindow::SetOnlineFont(const FontSpec& spec)
{
    const QFont font = FontOf(spec);
    setFont(font);
    const QFontMetrics metrics(font);
    // Cell width is the advance of M and height the line height, both at least 1 because
    // VisibleRows and VisibleColumns divide by them.
    cell_ = QSize(std::max(1, metrics.horizontalAdvance(QLatin1Char('M'))), std::max(1, metrics.height()));
    ascent_ = metrics.ascent();
    updateGeometry();
    FollowCursor();
    update();
}

QSize TerminalWindow::sizeHint() const
{
    return {cell_.width() * kShownColumns, cell_.height() * kShownRows};
}

int TerminalWindow::VisibleRows() const
{
    // At least 1 row keeps the clamp in FollowCursor valid. For example, a window 100 pixels high
    // with 16-pixel cells shows 6 rows.
    return std::clamp(height() / cell_.height(), 1, TerminalRows);
}

int TerminalWindow::VisibleColumns() const
{
    return std::clamp(width() / cell_.width(), 1, TerminalColumns);
}

void TerminalWindow::FollowCursor()
{
    const int rows = VisibleRows();
    const int cursor = engine_.CursorRow();
    // With 6 rows shown and topRow_ 0, a cursor on row 10 gives topRow_ 5, showing rows 5 to 10;
    // the cursor then moving to row 3 gives 3. The clamp pulls the top back as the window grows,
    // down to 0 once all 40 rows fit.
    if (cursor < topRow_)
        topRow_ = cursor;
    else if (cursor >= topRow_ + rows)
        topRow_ = cursor - rows + 1;
    topRow_ = std::clamp(topRow_, 0, TerminalRows - rows);
}

void TerminalWindow::EngineChanged()
{
    FollowCursor();
    update();
}

void TerminalWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FollowCursor();
}

void TerminalWindow::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    const ColorPair normal = TerminalEngine::NormalColors();
    painter.fillRect(rect(), TableColor(normal.Bg));

    const QFont base = font();
    // One row and one column beyond the whole ones are painted so a partly shown cell at the edge
    // is filled, but never past the engine's rows or 133 columns.
    const int rows = std::min(VisibleRows() + 1, TerminalRows - topRow_);
    const int cols = std::min(width() / cell_.width() + 1, TerminalColumns);
    for (int r = 0; r < rows; ++r) {
        const int row = topRow_ + r;
        const int y = r * cell_.height();
        // Runs of cells that look alike are painted in one go.
        int c = 0;
        while (c < cols) {
            const TerminalCell& first = engine_.Cell(row, c);
            int end = c + 1;
            // A run groups cells by colours and attributes only; their characters may differ.
            while (end < cols && engine_.Cell(row, end).Colors == first.Colors
                   && engine_.Cell(row, end).Attr == first.Attr)
                ++end;
            ColorPair colors = first.Colors;
            if (first.Attr & taReverse)
                std::swap(colors.Fg, colors.Bg);
            const QRect area(c * cell_.width(), y, (end - c) * cell_.width(), cell_.height());
            painter.fillRect(area, TableColor(colors.Bg));
            QString text;
            text.reserve(end - c);
            for (int k = c; k < end; ++k) {
                const unsigned char ch = engine_.Cell(row, k).Ch;
                // Control characters show as blanks, and bytes 0x80 to 0xFF are taken as Latin-1.
                text.append(ch < 0x20 ? QChar(' ') : QChar(ch));
            }
            if (!text.trimmed().isEmpty()) {
                QFont f = base;
                if (first.Attr & taBold)
                    f.setBold(true);
                if (first.Attr & taUnderline)
                    f.setUnderline(true);
                painter.setFont(f);
                painter.setPen(TableColor(colors.Fg));
                // Cell by cell, so every character keeps its column whatever
                // the font's own spacing.
                for (int k = 0; k < text.size(); ++k)
                    if (text[k] != QChar(' '))
                        painter.drawText((c + k) * cell_.width(), y + ascent_, QString(text[k]));
            }
            c = end;
        }
    }

    // The cursor is a 2-pixel bar at the bottom of its cell, drawn only while the window has focus
    // and only in a fully shown row. It uses the cell's foreground colour without the reverse
    // swap.
    if (hasFocus() && engine_.CursorVisible()) {
        const int r = engine_.CursorRow() - topRow_;
        if (r >= 0 && r < VisibleRows()) {
            const QRect caret(engine_.CursorCol() * cell_.width(), r * cell_.height() + cell_.height() - 2,
                              cell_.width(), 2);
            painter.fillRect(caret, TableColor(engine_.Cell(engine_.CursorRow(), engine_.CursorCol()).Colors.Fg));
        }
    }
}

TermKey TerminalWindow::KeyFromQt(int key)
{
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return static_cast<TermKey>(static_cast<int>(TermKey::F1) + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Left:
        return TermKey::Left;
    case Qt::Key_Tab:
        return TermKey::Tab;
    case Qt::Key_V:
        return TermKey::V;
    case Qt::Key_Shift:
        return TermKey::Shift;
    default:
        return TermKey::Other;
    }
}

TermModifiers TerminalWindow::ModifiersFromQt(Qt::KeyboardModifiers modifiers)
{
    TermModifiers mods = 0;
    if (modifiers & Qt::ShiftModifier)
        mods |= tmShift;
    if (modifiers & Qt::ControlModifier)
        mods |= tmCtrl;
    if (modifiers & Qt::AltModifier)
        mods |= tmAlt;
    return mods;
}

void TerminalWindow::keyPressEvent(QKeyEvent* event)
{
    if (!keys_) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    PassKey(*keys_, *event);
}

void TerminalWindow::PassKey(TerminalKeys& keys, const QKeyEvent& event)
{
    if (!keys.TerminalKeyDown(KeyFromQt(event.key()), ModifiersFromQt(event.modifiers())))
        return;
    for (const QChar ch : event.text()) {
        // Characters outside Latin-1 are dropped, and each other one is sent on its own.
        if (ch.unicode() <= 0xFF)
            keys.TerminalKeyPress(static_cast<unsigned char>(ch.unicode()));
    }
}

void TerminalWindow::keyReleaseEvent(QKeyEvent* event)
{
    if (!keys_ || event->isAutoRepeat()) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    TermModifiers mods = ModifiersFromQt(event->modifiers());
    // Qt gives the modifiers as they are after the event; the released
    // Shift was still held when its key went up.
    if (event->key() == Qt::Key_Shift)
        mods |= tmShift;
    keys_->TerminalKeyUp(KeyFromQt(event->key()), mods);
    event->accept();
}

bool TerminalWindow::focusNextPrevChild(bool next)
{
    // A show-only window keeps normal Tab focus movement. With keys, Tab reaches keyPressEvent and
    // its text goes to the port.
    return keys_ ? false : QWidget::focusNextPrevChild(next);
}

std::optional<std::string> TerminalWindow::ClipboardText()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return std::nullopt;
    const QString text = clipboard->text();
    if (text.isEmpty())
        return std::nullopt;
    // toLatin1 replaces characters outside Latin-1 with '?'. An empty clipboard gives none rather
    // than an empty string.
    return text.toLatin1().toStdString();
}

} // namespace kestova
