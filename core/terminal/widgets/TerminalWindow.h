#pragma once
// The on-line terminal window: paints the terminal engine's screen in the
// 16-colour table and hands its key events to the terminal keys. The view
// follows the cursor when the window shows fewer than the 40 rows.

#include "core/Settings.h"
#include "core/terminal/TerminalKeys.h"

#include <QWidget>

#include <optional>
#include <string>

namespace kestova {

class TerminalEngine;

class TerminalWindow : public QWidget {
    Q_OBJECT

public:
    // keys may be null for a window that only shows.
    explicit TerminalWindow(TerminalEngine& engine, TerminalKeys* keys = nullptr, QWidget* parent = nullptr);
    ~TerminalWindow() override;

    // The fixed-pitch on-line font of the settings (height < 0: pixels).
    void SetOnlineFont(const FontSpec& font);
    // A font of the settings as Qt shows it, and back (the colour kept).
    static QFont FontOf(const FontSpec& spec);
    static FontSpec SpecOf(const QFont& font, const FontSpec& base);

    // 29 rows by 69 columns.
    QSize sizeHint() const override;
    QSize CellSize() const { return cell_; }
    int VisibleRows() const;
    int VisibleColumns() const;
    // The first screen row shown.
    int TopRow() const { return topRow_; }

    // The clipboard's text as 8-bit report text; none when it holds no text.
    static std::optional<std::string> ClipboardText();
    static TermKey KeyFromQt(int key);
    static TermModifiers ModifiersFromQt(Qt::KeyboardModifiers modifiers);
    // A key pressed in this or another window for the terminal: the key, then
    // the text it typed unless the key was used up.
    static void PassKey(TerminalKeys& keys, const QKeyEvent& event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // TAB is a key for the exchange, not a focus move.
    bool focusNextPrevChild(bool next) override;

private:
    void EngineChanged();
    void FollowCursor();

    TerminalEngine& engine_;
    TerminalKeys* keys_;
    QSize cell_{8, 16};
    int ascent_ = 12;
    int topRow_ = 0;
};

} // namespace kestova
