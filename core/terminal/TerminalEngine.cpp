/*
 * Turns a byte stream into a grid of coloured character cells, emulating a subset of VT100-style
 * controls and escape sequences. Receive feeds each byte to ProcessChar, which first gives it to
 * ColourStep, the urgency colouring of reports between STX and ETX, and otherwise to Emulate.
 * Emulate's parser state dispatches to Control, EscapeFinal or CsiFinal, and from there to the
 * cursor, scroll and erase helpers. Colour settings come from Advars and are reread at each byte,
 * so a change of ColorReports takes effect mid-stream. Each screen change bumps changes_, and
 * OnChanged fires once per Receive call.
 */
#include "core/terminal/TerminalEngine.h"

#include "core/Advars.h"

#include <algorithm>

namespace kestova {

namespace {

constexpr unsigned char NUL = 0x00, STX = 0x02, ETX = 0x03, ENQ = 0x05, BEL = 0x07, BS = 0x08, HT = 0x09,
                        LF = 0x0A, VT = 0x0B, FF = 0x0C, CR = 0x0D, SO = 0x0E, SI = 0x0F, ETB = 0x17,
                        CAN = 0x18, SUB = 0x1A, ESC = 0x1B, US = 0x1F, DEL = 0x7F;

// ANSI colour numbers 0..7 in the 16-colour table: the dark half first, the
// bright half 8 further on.
constexpr std::array<uint8_t, 8> kAnsiToTable = {0, 1, 2, 3, 4, 5, 6, 7};

} // namespace

// Normal, and any value not listed, falls back to the font colours.
ColorPair PairColors(UrgencyPair pair)
{
    const AdvarsState& a = Advars();
    switch (pair) {
    case UrgencyPair::LowUrgent:
        return {a.LowFgColor, a.LowBgColor};
    case UrgencyPair::NonUrgent:
        return {a.NonUrgentFgColor, a.NonUrgentBgColor};
    case UrgencyPair::Urgent:
        return {a.UrgentFgColor, a.UrgentBgColor};
    case UrgencyPair::Normal:
        break;
    }
    return {a.FontFgColor, a.FontBgColor};
}

ColorPair TerminalEngine::NormalColors()
{
    // With colouring off the screen uses the fixed table indices 0 and 15 instead of the
    // configured font pair.
    return Advars().ColorReports ? PairColors(UrgencyPair::Normal) : ColorPair{0, 15};
}

TerminalEngine::TerminalEngine()
{
    Reset();
}

// Also run by ESC c. Tab stops are set at every eighth column (8, 16 and on) but not at column 0.
// The cursor goes home through ClearScreen, and the saved cursor slot is reset to home with the
// current colours, so a restore before any save lands at 0,0.
void TerminalEngine::Reset()
{
    colors_ = NormalColors();
    colouring_ = Advars().ColorReports;
    attr_ = 0;
    scrollTop_ = 0;
    scrollBottom_ = TerminalRows - 1;
    autoWrap_ = true;
    cursorVisible_ = true;
    for (int c = 0; c < TerminalColumns; ++c)
        tabStops_[c] = c > 0 && c % 8 == 0;
    saved_ = {};
    saved_.colors = colors_;
    ClearScreen();
}

void TerminalEngine::Receive(std::string_view bytes)
{
    // OnChanged is called once after the whole chunk, not per byte, even when no byte changed the
    // screen.
    for (const char c : bytes)
        ProcessChar(static_cast<unsigned char>(c));
    if (OnChanged)
        OnChanged();
}

void TerminalEngine::WriteLine(std::string_view text)
{
    // Only the first 255 bytes of text are fed; the rest is dropped.
    Receive(text.substr(0, 255));
}

void TerminalEngine::ProcessChar(unsigned char c)
{
    // The character after SO is hidden whatever it is, also when the
    // colouring consumes it.
    const bool hidden = hideNext_;
    hideNext_ = false;
    // ColourStep runs first even for the hidden byte, so the colouring state counts lines and
    // columns of every byte that arrives.
    if (ColourStep(c) || hidden)
        return;
    Emulate(c);
}

// Urgency colouring. Returns true when c was replaced by a colour change.
bool TerminalEngine::ColourStep(unsigned char c)
{
    // colouring_ remembers the last value of ColorReports seen, so a switch is noticed at the next
    // byte.
    const bool on = Advars().ColorReports;
    if (on != colouring_) {
        // Switched meanwhile: a coloured report's pair ends here, since its
        // ETX no longer changes colours once colouring is off.
        colouring_ = on;
        colourMode_ = 0;
        SetColors(NormalColors());
    }
    if (!on)
        return false;
    bool replaced = false;
    // STX and ETX always return to the normal pair and restart the state machine; both are
    // swallowed here, and Emulate would drop them anyway.
    if (c == STX || c == ETX) {
        SetColors(PairColors(UrgencyPair::Normal));
        colourMode_ = 0;
        replaced = true;
    }
    // colourMode_: 0 waits for STX, 1 counts the header's line feeds, 2 searches the start of the
    // next lines for an urgency mark, and 3 stops until the next STX or ETX.
    switch (colourMode_) {
    case 0:
        if (c == STX) {
            colourMode_ = 1;
            lineCounter_ = 0;
        }
        break;
    case 1:
        // The header is line 1; the search starts on the line after it.
        if (c == LF && ++lineCounter_ >= 2) {
            columnCounter_ = 0;
            markBits_ = 0;
            colourMode_ = 2;
        }
        break;
    case 2:
        // The search covers the lines counted 2 to 4; the line feed that makes the count 5 ends
        // it.
        if (c == LF) {
            ++lineCounter_;
            columnCounter_ = 0;
            markBits_ = 0;
            if (lineCounter_ > 4)
                colourMode_ = 3;
            break;
        }
        ++columnCounter_;
        // Marks are read from the first four columns: '*' in column 1 gives 8, in column 2 adds 4,
        // in column 3 adds 2, and a space or '-' in column 4 adds 1. Example: '***-' gives 15
        // (Urgent), ' ** ' gives 7 (NonUrgent) and '  * ' gives 3 (LowUrgent). '**  ' gives 13 and
        // keeps the normal pair, so the stars must end at column 3.
        if (columnCounter_ <= 3) {
            if (c == '*')
                markBits_ = columnCounter_ == 1 ? 8 : markBits_ + (columnCounter_ == 2 ? 4 : 2);
        } else if (columnCounter_ == 4 && (c == ' ' || c == '-')) {
            markBits_ += 1;
            // Only when the mark picks an urgency pair is the column-4 byte swallowed, so that
            // space or '-' is not drawn. The chosen colours hold until a later mark, an SGR
            // sequence, STX or ETX changes them.
            const UrgencyPair pair = markBits_ == 3    ? UrgencyPair::LowUrgent
                                     : markBits_ == 7  ? UrgencyPair::NonUrgent
                                     : markBits_ == 15 ? UrgencyPair::Urgent
                                                       : UrgencyPair::Normal;
            if (pair != UrgencyPair::Normal) {
                SetColors(PairColors(pair));
                replaced = true;
            }
        }
        if (lineCounter_ >= 4 && columnCounter_ >= 5)
            colourMode_ = 3;
        break;
    default:
        break;
    }
    return replaced;
}

void TerminalEngine::Emulate(unsigned char c)
{
    switch (c) {
    // The bytes of this case list are dropped in every parser state, so they neither show nor end
    // a sequence.
    case NUL:
    case ENQ:
    case SI:
    case ETB:
    case US:
    case STX:
    case ETX:
    case DEL:
        return;
    case BEL:
        if (OnBeep)
            OnBeep();
        return;
    case SO:
        // Hides the store-lock code that follows on the collector link.
        hideNext_ = true;
        return;
    // CAN and SUB abort a sequence in progress and are swallowed. In ground state they fall
    // through and are handled like any other byte below.
    case CAN:
    case SUB:
        if (parse_ != Parse::Ground) {
            parse_ = Parse::Ground;
            return;
        }
        break;
    case ESC:
        // ESC starts a new sequence at any point, discarding one half parsed, with all parameters
        // cleared.
        parse_ = Parse::Escape;
        paramCount_ = 0;
        paramStarted_ = false;
        params_.fill(0);
        privateMark_ = 0;
        intermediate_ = 0;
        return;
    default:
        break;
    }
    if (c == BS || c == HT || c == LF || c == VT || c == FF || c == CR) {
        Control(c);
        return;
    }
    if (c < 0x20 && parse_ != Parse::Ground)
        return;  // other controls inside a sequence neither show nor end it

    switch (parse_) {
    // In ground state each byte still left, including the control bytes not listed above, is put
    // on screen as a cell.
    case Parse::Ground:
        Put(c);
        return;
    case Parse::Escape:
        if (c == '[') {
            parse_ = Parse::Csi;
        } else if (c == '(' || c == ')' || c == '#' || c == '*' || c == '+') {
            parse_ = Parse::EscapeSkipOne;  // a character set or line size follows
        } else if (c >= 0x20 && c <= 0x2F) {
            // Other intermediates: wait for the final character.
        } else {
            parse_ = Parse::Ground;
            EscapeFinal(c);
        }
        return;
    case Parse::EscapeSkipOne:
        parse_ = Parse::Ground;
        return;
    case Parse::Csi:
        // Digits build the current parameter, capped at 9999. A parameter is counted at its first
        // digit, so paramCount_ can pass params_.size() while the extra values are dropped.
        if (c >= '0' && c <= '9') {
            if (!paramStarted_) {
                paramStarted_ = true;
                ++paramCount_;
            }
            if (paramCount_ <= static_cast<int>(params_.size())) {
                int& p = params_[paramCount_ - 1];
                p = std::min(p * 10 + (c - '0'), 9999);
            }
        } else if (c == ';') {
            if (!paramStarted_)
                ++paramCount_;  // an empty parameter
            paramStarted_ = false;
        } else if (c >= 0x3C && c <= 0x3F) {
            privateMark_ = c;
        } else if (c >= 0x20 && c <= 0x2F) {
            intermediate_ = c;
        } else if (c >= 0x40 && c <= 0x7E) {
            parse_ = Parse::Ground;
            // A sequence with an intermediate byte is parsed to its end but not acted on.
            if (!intermediate_)
                CsiFinal(c);
        } else {
            parse_ = Parse::Ground;  // not a sequence after all
        }
        return;
    }
}

void TerminalEngine::Control(unsigned char c)
{
    switch (c) {
    case BS:
        wrapPending_ = false;
        if (col_ > 0)
            --col_;
        break;
    case HT:
        Tab();
        break;
    case LF:
    case VT:
        LineFeed();
        break;
    case FF:
        ClearScreen();
        break;
    case CR:
        wrapPending_ = false;
        col_ = 0;
        break;
    default:
        break;
    }
}

void TerminalEngine::EscapeFinal(unsigned char c)
{
    switch (c) {
    case 'D':
        LineFeed();
        break;
    case 'E':
        // ESC E is a carriage return followed by a line feed.
        col_ = 0;
        LineFeed();
        break;
    case 'M':
        ReverseIndex();
        break;
    case 'H':
        tabStops_[col_] = true;
        break;
    case '7':
        SaveCursor();
        break;
    case '8':
        RestoreCursor();
        break;
    case 'c':
        Reset();
        break;
    default:
        // Keypad modes, identification requests and the like change nothing
        // on the screen.
        break;
    }
}

int TerminalEngine::Param(int index, int fallback) const
{
    // A missing, dropped or zero parameter yields fallback, so ESC [ 0 A moves one row like ESC [
    // A.
    if (index >= paramCount_ || index >= static_cast<int>(params_.size()) || params_[index] == 0)
        return fallback;
    return params_[index];
}

void TerminalEngine::CsiFinal(unsigned char c)
{
    // DEC private modes: only 7 (auto-wrap) and 25 (cursor shown) are kept. With no parameters the
    // loop runs once with 0 and changes nothing. changes_ is bumped for any h or l.
    if (privateMark_ == '?') {
        if (c == 'h' || c == 'l') {
            for (int i = 0; i < std::max(paramCount_, 1); ++i) {
                const int mode = Param(i, 0);
                if (mode == 7)
                    autoWrap_ = c == 'h';
                else if (mode == 25)
                    cursorVisible_ = c == 'h';
            }
            ++changes_;
        }
        return;
    }
    if (privateMark_)
        return;

    // n is the count of most commands and is at least 1.
    const int n = Param(0, 1);
    switch (c) {
    case 'A':
        // Cursor up stops at the scroll region's top when it starts at or below it, else at row 0.
        // Example: top 5, row 7, ESC [ 10 A ends at row 5. Cursor down mirrors this at the
        // region's bottom.
        MoveTo(std::max(row_ - n, row_ >= scrollTop_ ? scrollTop_ : 0), col_);
        break;
    case 'B':
        MoveTo(std::min(row_ + n, row_ <= scrollBottom_ ? scrollBottom_ : TerminalRows - 1), col_);
        break;
    case 'C':
        MoveTo(row_, col_ + n);
        break;
    case 'D':
        MoveTo(row_, col_ - n);
        break;
    case 'E':
        MoveTo(row_ + n, 0);
        break;
    case 'F':
        MoveTo(row_ - n, 0);
        break;
    case 'G':
    case '`':
        MoveTo(row_, n - 1);
        break;
    case 'd':
        MoveTo(n - 1, col_);
        break;
    case 'H':
    case 'f':
        MoveTo(Param(0, 1) - 1, Param(1, 1) - 1);
        break;
    case 'J': {
        const int mode = paramCount_ > 0 ? params_[0] : 0;
        // Mode 0 erases from the cursor to the end, 1 from the start through the cursor cell, 2
        // everything; other modes do nothing.
        if (mode == 0) {
            EraseCells(row_, col_, TerminalColumns - 1);
            EraseRows(row_ + 1, TerminalRows - 1);
        } else if (mode == 1) {
            EraseRows(0, row_ - 1);
            EraseCells(row_, 0, col_);
        } else if (mode == 2) {
            EraseRows(0, TerminalRows - 1);
        }
        break;
    }
    case 'K': {
        const int mode = paramCount_ > 0 ? params_[0] : 0;
        if (mode == 0)
            EraseCells(row_, col_, TerminalColumns - 1);
        else if (mode == 1)
            EraseCells(row_, 0, col_);
        else if (mode == 2)
            EraseCells(row_, 0, TerminalColumns - 1);
        break;
    }
    case 'X':
        EraseCells(row_, col_, std::min(col_ + n - 1, TerminalColumns - 1));
        break;
    case 'L':
        if (row_ >= scrollTop_ && row_ <= scrollBottom_)
            ScrollDown(row_, scrollBottom_, n);
        break;
    case 'M':
        if (row_ >= scrollTop_ && row_ <= scrollBottom_)
            ScrollUp(row_, scrollBottom_, n);
        break;
    case '@': {
        Row& line = screen_[row_];
        // Insert shifts the rest of the row right by count cells, loses the cells pushed past the
        // end, and fills the gap with blanks in the current colours. count is limited to the cells
        // from the cursor on, so in an 80-column row, column 78 with n 5 gives count 2.
        const int count = std::min(n, TerminalColumns - col_);
        std::move_backward(line.begin() + col_, line.end() - count, line.end());
        std::fill(line.begin() + col_, line.begin() + col_ + count, Blank());
        ++changes_;
        break;
    }
    case 'P': {
        Row& line = screen_[row_];
        const int count = std::min(n, TerminalColumns - col_);
        // Delete pulls the cells right of the removed ones to the left and blanks the same number
        // at the row's end.
        std::move(line.begin() + col_ + count, line.end(), line.begin() + col_);
        std::fill(line.end() - count, line.end(), Blank());
        ++changes_;
        break;
    }
    case 'S':
        ScrollUp(scrollTop_, scrollBottom_, n);
        break;
    case 'T':
        ScrollDown(scrollTop_, scrollBottom_, n);
        break;
    case 'g': {
        const int mode = paramCount_ > 0 ? params_[0] : 0;
        if (mode == 0)
            tabStops_[col_] = false;
        else if (mode == 3)
            tabStops_.fill(false);
        break;
    }
    case 'm':
        SelectGraphicRendition();
        break;
    case 'r': {
        // The region is given in 1-based rows, and the bottom defaults to the last row. A region
        // of one row, or one reaching past the screen, is refused. A valid one homes the cursor to
        // 0,0, not to the region's top.
        const int top = Param(0, 1) - 1;
        const int bottom = Param(1, TerminalRows) - 1;
        if (top < bottom && bottom < TerminalRows) {
            scrollTop_ = top;
            scrollBottom_ = bottom;
            MoveTo(0, 0);
        }
        break;
    }
    case 's':
        SaveCursor();
        break;
    case 'u':
        RestoreCursor();
        break;
    default:
        // Modes, reports and unknown sequences: nothing shows.
        break;
    }
}

void TerminalEngine::SelectGraphicRendition()
{
    const ColorPair normal = NormalColors();
    // An empty parameter list counts as a single 0, so ESC [ m resets attributes and colours to
    // normal. Parameters dropped past params_ also read as 0 and reset. 39 and 49 restore only the
    // one colour.
    for (int i = 0; i < std::max(paramCount_, 1); ++i) {
        const int code = i < paramCount_ && i < static_cast<int>(params_.size()) ? params_[i] : 0;
        if (code == 0) {
            attr_ = 0;
            colors_ = normal;
        } else if (code == 1) {
            attr_ |= taBold;
        } else if (code == 4) {
            attr_ |= taUnderline;
        } else if (code == 5) {
            attr_ |= taBlink;
        } else if (code == 7) {
            attr_ |= taReverse;
        } else if (code == 22) {
            attr_ &= ~taBold;
        } else if (code == 24) {
            attr_ &= ~taUnderline;
        } else if (code == 25) {
            attr_ &= ~taBlink;
        } else if (code == 27) {
            attr_ &= ~taReverse;
        } else if (code >= 30 && code <= 37) {
            colors_.Fg = kAnsiToTable[code - 30];
        } else if (code == 39) {
            colors_.Fg = normal.Fg;
        } else if (code >= 40 && code <= 47) {
            colors_.Bg = kAnsiToTable[code - 40];
        } else if (code == 49) {
            colors_.Bg = normal.Bg;
        } else if (code >= 90 && code <= 97) {
            colors_.Fg = kAnsiToTable[code - 90] + 8;
        } else if (code >= 100 && code <= 107) {
            colors_.Bg = kAnsiToTable[code - 100] + 8;
        }
    }
}

void TerminalEngine::SaveCursor()
{
    // ESC 7 and CSI s share this one slot, so each save overwrites the last; the restore clamps
    // the position through MoveTo.
    saved_ = {row_, col_, colors_, attr_};
}

void TerminalEngine::RestoreCursor()
{
    MoveTo(saved_.row, saved_.col);
    colors_ = saved_.colors;
    attr_ = saved_.attr;
}

TerminalCell TerminalEngine::Blank() const
{
    // Erased cells take the current colours but no attributes.
    return TerminalCell{' ', colors_, 0};
}

void TerminalEngine::Put(unsigned char c)
{
    // Deferred wrap: a byte written in the last column leaves the cursor there with wrapPending_
    // set, and the next printable byte first moves to column 0 of the next line. Any cursor move,
    // CR, BS, LF or tab clears it, so a CR right after a full line makes no empty line. With
    // auto-wrap off the last column is overwritten.
    if (wrapPending_) {
        wrapPending_ = false;
        col_ = 0;
        LineFeed();
    }
    screen_[row_][col_] = TerminalCell{c, colors_, attr_};
    ++changes_;
    if (col_ < TerminalColumns - 1)
        ++col_;
    else if (autoWrap_)
        wrapPending_ = true;
}

void TerminalEngine::LineFeed()
{
    wrapPending_ = false;
    // Only the scroll region's bottom row scrolls. Below the region the cursor moves down to the
    // last row and then stays there, without scrolling.
    if (row_ == scrollBottom_)
        ScrollUp(scrollTop_, scrollBottom_, 1);
    else if (row_ < TerminalRows - 1)
        ++row_;
    ++changes_;
}

void TerminalEngine::ReverseIndex()
{
    wrapPending_ = false;
    if (row_ == scrollTop_)
        ScrollDown(scrollTop_, scrollBottom_, 1);
    else if (row_ > 0)
        --row_;
    ++changes_;
}

void TerminalEngine::ScrollUp(int top, int bottom, int count)
{
    // count is limited to the region's height. The rows moved out are lost, and the freed rows are
    // blanked in the current colours.
    count = std::min(count, bottom - top + 1);
    std::move(screen_.begin() + top + count, screen_.begin() + bottom + 1, screen_.begin() + top);
    EraseRows(bottom - count + 1, bottom);
}

void TerminalEngine::ScrollDown(int top, int bottom, int count)
{
    count = std::min(count, bottom - top + 1);
    std::move_backward(screen_.begin() + top, screen_.begin() + bottom + 1 - count, screen_.begin() + bottom + 1);
    EraseRows(top, top + count - 1);
}

void TerminalEngine::EraseCells(int row, int from, int to)
{
    if (from > to)
        return;
    std::fill(screen_[row].begin() + from, screen_[row].begin() + to + 1, Blank());
    ++changes_;
}

void TerminalEngine::EraseRows(int from, int to)
{
    for (int r = from; r <= to; ++r)
        screen_[r].fill(Blank());
    ++changes_;
}

void TerminalEngine::MoveTo(int row, int col)
{
    wrapPending_ = false;
    row_ = std::clamp(row, 0, TerminalRows - 1);
    col_ = std::clamp(col, 0, TerminalColumns - 1);
    ++changes_;
}

void TerminalEngine::Tab()
{
    wrapPending_ = false;
    // Moves to the next tab stop right of the cursor, or to the last column if none is left. With
    // the stops set by Reset, column 3 goes to 8.
    int c = col_ + 1;
    while (c < TerminalColumns - 1 && !tabStops_[c])
        ++c;
    col_ = std::min(c, TerminalColumns - 1);
    ++changes_;
}

void TerminalEngine::ClearScreen()
{
    EraseRows(0, TerminalRows - 1);
    MoveTo(0, 0);
}

void TerminalEngine::SetColors(ColorPair colors)
{
    colors_ = colors;
}

std::string TerminalEngine::RowText(int row) const
{
    // Characters only; the cells' colours and attributes are not included.
    std::string text(TerminalColumns, ' ');
    for (int c = 0; c < TerminalColumns; ++c)
        text[c] = static_cast<char>(screen_[row][c].Ch);
    return text;
}

} // namespace kestova
