/*
 * Edits the terminal colours for each urgency page. The constructor copies eight foreground and
 * background bytes from the shared Advars state into colors_, one pair per page. Choosing a page
 * or clicking the 16-colour grid changes that page's pair and repaints the preview with a sample
 * alarm report in those colours. Nothing reaches Advars until Apply writes all eight bytes back.
 */
#include "viewing/TerminalColorPicker.h"

#include "core/Advars.h"

#include <string>

namespace kestova {

namespace {

// The colour bytes in page order, foreground before background.
std::array<uint8_t*, 8> ColorBytes()
{
    AdvarsState& a = Advars();
    return {&a.FontFgColor, &a.FontBgColor, &a.LowFgColor, &a.LowBgColor,
            &a.NonUrgentFgColor, &a.NonUrgentBgColor, &a.UrgentFgColor, &a.UrgentBgColor};
}

// Each page's marker starts the third preview line, from none for Normal up to three stars for
// Urgent.
const char* const kMarks[TerminalColorPicker::Pages] = {"   ", "  *", " **", "***"};

} // namespace

const char* TerminalColorPicker::PageCaption(int page)
{
    static const char* const captions[Pages] = {"Normal", "Low-Urgent", "Non-Urgent", "Urgent"};
    return page >= 0 && page < Pages ? captions[page] : "";
}

TerminalColorPicker::TerminalColorPicker()
{
    const auto bytes = ColorBytes();
    for (std::size_t i = 0; i < colors_.size(); ++i)
        colors_[i] = *bytes[i];
    ReWriteScreen(PagePair(0));
}

ColorPair TerminalColorPicker::PagePair(int page) const
{
    if (page < 0 || page >= Pages)
        return {};
    // Page p owns colors_[2p] for the foreground and colors_[2p+1] for the background; page 2 uses
    // indices 4 and 5.
    return {colors_[2 * page], colors_[2 * page + 1]};
}

void TerminalColorPicker::SelectPage(int page)
{
    if (page < 0 || page >= Pages)
        return;
    page_ = page;
    ReWriteScreen(PagePair(page));
}

void TerminalColorPicker::GridClick(int index, bool rightButton)
{
    if (index < 0 || index > 15)
        return;
    // The left button sets the foreground and the right sets the background. The other colour
    // keeps the page's current value, because ReWriteScreen loaded both into gridFg_ and gridBg_.
    if (rightButton)
        gridBg_ = static_cast<uint8_t>(index);
    else
        gridFg_ = static_cast<uint8_t>(index);
    preview_.ClearScreen();
    colors_[2 * page_] = gridFg_;
    colors_[2 * page_ + 1] = gridBg_;
    ReWriteScreen(PagePair(page_));
}

void TerminalColorPicker::ReWriteScreen(ColorPair pair)
{
    // Keeping the grid's pair equal to the shown page's pair is what lets GridClick change just
    // one colour.
    gridFg_ = pair.Fg;
    gridBg_ = pair.Bg;
    preview_.SetColors(pair);
    const std::string blanks(53, ' ');
    const std::string crlf = "\r\n";
    std::string text = "\r\n\x1b[H";
    text += "    STR24             1994-10-13  12:39:49  MO       " + crlf;
    text += blanks + crlf;
    // The mark is added without a line end, so it and the next piece form one preview line.
    text += kMarks[page_];
    text += "                 1107                                " + crlf;
    text += "    ALARM REPORT                                     " + crlf;
    text += blanks + crlf;
    text += "       ALARM TYPE = RJA                    ALARM STAT" + crlf;
    text += "       ----------------------------------------------" + crlf;
    text += "       EXCH    = 0        NA     = H 9001            " + crlf;
    text += "       SBLTYPE = DTCL     SBLNBR = 2                 " + crlf;
    text += blanks + crlf;
    text += "       OUTPUT SET = 2501                             " + crlf;
    text += "              UNSOLICITED REPORT   NO = 1107         ";
    // Receive asks the window to repaint when it is done.
    preview_.Receive(text);
}

void TerminalColorPicker::Apply() const
{
    const auto bytes = ColorBytes();
    // The bytes are written back in the same order ColorBytes lists them, so each goes back to its
    // own setting.
    for (std::size_t i = 0; i < colors_.size(); ++i)
        *bytes[i] = colors_[i];
}

} // namespace kestova
