#pragma once
// The on-line terminal's character engine: a 40 x 133 screen buffer driven by
// an ANSI/VT100 subset, with the viewer's own rules on top. Received reports
// are coloured by the urgency mark on the lines after their header, the
// framing and lock characters are hidden, and SO hides the character after
// it. GUI-free: the terminal window paints the cells, the port feeds Receive.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kestova {

constexpr int TerminalRows = 40;
constexpr int TerminalColumns = 133;

// Display attributes of a cell, combined as bits.
enum TerminalAttr : uint8_t {
    taBold = 0x01,
    taUnderline = 0x02,
    taBlink = 0x04,
    taReverse = 0x08,
};

// Colours are indexes 0..15 into ColorTable.
struct ColorPair {
    uint8_t Fg = 0;
    uint8_t Bg = 15;
    bool operator==(const ColorPair&) const = default;
};

// The four pairs as the settings hold them (Advars()).
enum class UrgencyPair { Normal, LowUrgent, NonUrgent, Urgent };
ColorPair PairColors(UrgencyPair pair);

struct TerminalCell {
    unsigned char Ch = ' ';
    ColorPair Colors;
    uint8_t Attr = 0;
    bool operator==(const TerminalCell&) const = default;
};

class TerminalEngine {
public:
    TerminalEngine();

    // Everything the port receives; the repaint request follows each call.
    void Receive(std::string_view bytes);
    // One character through urgency colouring, the hidden characters and the
    // emulation; no repaint request.
    void ProcessChar(unsigned char c);
    // Shows a message of the program as if received (at most 255
    // characters), then asks for a repaint.
    void WriteLine(std::string_view text);

    // Clears the screen in the current colours and homes the cursor.
    void ClearScreen();
    // The pair new text is written in until the next colour change.
    void SetColors(ColorPair colors);
    // The pair STX, ETX and the attribute reset restore: the normal pair of
    // the settings while urgency colouring is on, black on white otherwise
    // (the colours the terminal starts with when colouring is off).
    static ColorPair NormalColors();

    const TerminalCell& Cell(int row, int col) const { return screen_[row][col]; }
    // The characters of one row, all 133 of them.
    std::string RowText(int row) const;
    int CursorRow() const { return row_; }
    int CursorCol() const { return col_; }
    bool CursorVisible() const { return cursorVisible_; }
    // Counts every change of the screen, so a window can tell whether to paint.
    uint64_t Changes() const { return changes_; }

    // Called after Receive and WriteLine.
    std::function<void()> OnChanged;
    // Called for a received BEL.
    std::function<void()> OnBeep;

private:
    enum class Parse { Ground, Escape, EscapeSkipOne, Csi };
    using Row = std::array<TerminalCell, TerminalColumns>;

    bool ColourStep(unsigned char c);
    void Emulate(unsigned char c);
    void Control(unsigned char c);
    void EscapeFinal(unsigned char c);
    void CsiFinal(unsigned char c);
    void SelectGraphicRendition();
    int Param(int index, int fallback) const;

    void Put(unsigned char c);
    void LineFeed();
    void ReverseIndex();
    void ScrollUp(int top, int bottom, int count);
    void ScrollDown(int top, int bottom, int count);
    void EraseCells(int row, int from, int to);
    void EraseRows(int from, int to);
    void MoveTo(int row, int col);
    void SaveCursor();
    void RestoreCursor();
    void Tab();
    void Reset();
    TerminalCell Blank() const;

    std::array<Row, TerminalRows> screen_;
    int row_ = 0;
    int col_ = 0;
    bool wrapPending_ = false;
    bool autoWrap_ = true;
    bool cursorVisible_ = true;
    ColorPair colors_;
    uint8_t attr_ = 0;
    int scrollTop_ = 0;
    int scrollBottom_ = TerminalRows - 1;
    std::array<bool, TerminalColumns> tabStops_{};
    struct Saved {
        int row = 0, col = 0;
        ColorPair colors;
        uint8_t attr = 0;
    } saved_;

    // Escape sequence being read.
    Parse parse_ = Parse::Ground;
    std::array<int, 16> params_{};
    int paramCount_ = 0;
    bool paramStarted_ = false;
    unsigned char privateMark_ = 0;
    unsigned char intermediate_ = 0;

    // SO hides the next character from the display.
    bool hideNext_ = false;

    // Urgency colouring: mode 0 idle, 1 in the header, 2 searching the mark,
    // 3 done; lines count from the STX's own line as 0.
    int colourMode_ = 0;
    // The colouring switch as last seen: the preferences change it at any time.
    bool colouring_ = false;
    int lineCounter_ = 0;
    int columnCounter_ = 0;
    uint8_t markBits_ = 0;

    uint64_t changes_ = 0;
};

} // namespace kestova
