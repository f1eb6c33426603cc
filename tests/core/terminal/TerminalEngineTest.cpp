/*
 * Checks the terminal grid that incoming exchange text is drawn into. Each test feeds bytes
 * through Receive or WriteLine, then reads back trimmed row text, single cells with their
 * character and colour pair, or the cursor row. Reports are framed by STX and ETX around a header
 * line. A star mark on one of the three lines after the header picks the colour pair, which lasts
 * until the ETX. A TestColours object, with colouring on unless given false, is created before
 * each engine, and one test turns colouring off with InitColorTable part way through a report.
 */
#include "core/terminal/TerminalEngine.h"

#include "tests/core/terminal/TestReports.h"

#include <gtest/gtest.h>

#include <string>

namespace kestova {
namespace {

using test::ETX;
using test::HeaderLine;
using test::STX;
using test::TestColours;

// Pairs are {foreground, background}: an SGR 31;44 below yields {1, 4}, and the window test reads
// kUrgent's 9 as the urgent background.
constexpr ColorPair kNormal{0, 15};
constexpr ColorPair kLow{4, 7};
constexpr ColorPair kNonUrgent{5, 12};
constexpr ColorPair kUrgent{6, 9};

// A row of only blanks gives "", because find_last_not_of returns npos, npos + 1 wraps to 0, and
// erase starts at 0.
std::string Trimmed(const TerminalEngine& t, int row)
{
    std::string s = t.RowText(row);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

TEST(TerminalEngine, UrgentReportIsColouredFromItsMarkToTheEtx)
{
    TestColours colours;
    TerminalEngine t;
    const std::string header = HeaderLine("STR24");
    // Row 0 is the STX line, row 1 the header, row 2 blank, row 3 the mark and row 4 the body; the
    // ETX starts row 5, ahead of "after".
    t.Receive(STX + "\r\n" + header + "\r\n" + "\r\n" + "***  1107" + "\r\n" + "    ALARM REPORT\r\n" + ETX
              + "after\r\n");

    EXPECT_EQ(Trimmed(t, 0), "");  // the STX's own line: STX is invisible
    EXPECT_EQ(Trimmed(t, 1), header);
    EXPECT_EQ(t.Cell(1, 4).Colors, kNormal);
    // The first blank after the stars became the switch to the urgent pair.
    EXPECT_EQ(Trimmed(t, 3), "*** 1107");
    EXPECT_EQ(t.Cell(3, 2).Colors, kNormal);
    // Column 2 is the last star and stays normal; column 3 is the remaining blank and column 4 the
    // "1", and both take the urgent pair, as does the body below.
    EXPECT_EQ(t.Cell(3, 3).Colors, kUrgent);
    EXPECT_EQ(t.Cell(3, 4).Colors, kUrgent);
    EXPECT_EQ(t.Cell(4, 4).Colors, kUrgent);
    // ETX: invisible, back to the normal pair.
    EXPECT_EQ(Trimmed(t, 5), "after");
    EXPECT_EQ(t.Cell(5, 0).Colors, kNormal);
}

TEST(TerminalEngine, MarksAreSearchedOnTheThreeLinesAfterTheHeader)
{
    struct Case {
        const char* mark;
        int line;  // counted from the STX's own line as 0
        ColorPair pair;
        const char* shown;
    };
    // A mark reads as bits: a star in column 0 counts 8, in column 1 counts 4, in column 2 counts
    // 2, and a blank or '-' in column 3 counts 1. A sum of 3 gives the low pair, 7 the non-urgent
    // pair and 15 the urgent pair; e.g. " **-x" is 4+2+1 = 7. When a pair is chosen the fourth
    // character is dropped, so column 3 then holds the x.
    const Case cases[] = {
        {"  * x", 2, kLow, "  *x"},
        {" **-x", 3, kNonUrgent, " **x"},
        {"*** x", 4, kUrgent, "***x"},
        {"*** x", 5, kNormal, "*** x"},  // past the search
        {"* * x", 3, kNormal, "* * x"},  // bits 8+2+1: no pair
        {"**  x", 2, kNormal, "**  x"},  // bits 8+4+1: no pair
        {"***Xx", 2, kNormal, "***Xx"},  // fourth character neither blank nor '-'
    };
    TestColours colours;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mark) + " on line " + std::to_string(c.line));
        TerminalEngine t;
        std::string text = STX + "\r\n" + HeaderLine("EX") + "\r\n";
        for (int l = 2; l < c.line; ++l)
            text += "filler text line\r\n";
        text += std::string(c.mark) + "\r\n";
        t.Receive(text);
        EXPECT_EQ(Trimmed(t, c.line), c.shown);
        EXPECT_EQ(t.Cell(c.line, 3).Colors, c.pair);
    }
}

TEST(TerminalEngine, NextStxRestartsTheSearchOfAReportThatLostItsEtx)
{
    TestColours colours;
    TerminalEngine t;
    // Row 2 holds A's urgent mark and A never gets an ETX; row 3 is the second STX, row 4 header B
    // and row 5 B's low mark.
    t.Receive(STX + "\r\n" + HeaderLine("A") + "\r\n***  one\r\n" + STX + "\r\n" + HeaderLine("B") + "\r\n  *  two\r\n");
    EXPECT_EQ(t.Cell(2, 4).Colors, kUrgent);
    EXPECT_EQ(t.Cell(4, 4).Colors, kNormal);  // the second header
    // Column 4 of "  * two" is the t, once the fourth character has been dropped.
    EXPECT_EQ(t.Cell(5, 4).Colors, kLow);
}

TEST(TerminalEngine, WithoutColouringFramingIsInvisibleAndEverythingNormal)
{
    TestColours colours(false);
    TerminalEngine t;
    // With colouring off the mark keeps both blanks, and the ETX that starts row 3 shows nothing
    // before the x.
    t.Receive(STX + "\r\n" + HeaderLine("EX") + "\r\n***  1107\r\n" + ETX + "x");
    EXPECT_EQ(Trimmed(t, 2), "***  1107");
    EXPECT_EQ(Trimmed(t, 3), "x");
    for (int col = 0; col < 9; ++col)
        EXPECT_EQ(t.Cell(2, col).Colors, kNormal);
}

// Colouring switched off in the preferences while a report is coloured: the
// ETX that would end its pair no longer changes colours, so the switch does.
TEST(TerminalEngine, ColouringSwitchedOffInAReportLeavesItsPair)
{
    TestColours colours;
    TerminalEngine t;
    // The mark lands on row 3 and the cursor is left at the start of row 4, where "rest" is
    // written.
    t.Receive(STX + "\r\n" + HeaderLine("EX") + "\r\n\r\n***  1107\r\n");
    ASSERT_EQ(t.Cell(3, 4).Colors, kUrgent);
    InitColorTable(false);
    t.Receive("rest" + ETX + "\r\nafter");
    EXPECT_EQ(t.Cell(4, 0).Colors, kNormal);
    EXPECT_EQ(t.Cell(5, 0).Colors, kNormal);
}

TEST(TerminalEngine, ControlCharactersAreHiddenAndSoHidesTheNext)
{
    TestColours colours;
    TerminalEngine t;
    int beeps = 0;
    t.OnBeep = [&] { ++beeps; };
    // The explicit length keeps the embedded NUL. The literal is split wherever a letter could
    // extend the hex escape, e.g. "\x05" "C". Only the BEL, 07h, rings.
    t.Receive(std::string("A\0B\x05" "C\x0f" "D\x17" "E\x1f" "F\x07G\x7fH", 15));
    EXPECT_EQ(Trimmed(t, 0), "ABCDEFGH");
    EXPECT_EQ(beeps, 1);

    // SO hides the store-lock code after it; an ETX hidden so still ends
    // the report's colours, and the character after it shows again.
    t.Receive("\r\n" + STX + "\r\n" + HeaderLine("EX") + "\r\n***  x\r\nin\x0e" + ETX + "out\x0eZ!");
    EXPECT_EQ(t.Cell(3, 3).Colors, kUrgent);
    EXPECT_EQ(Trimmed(t, 4), "inout!");
    // Column 1 is the n before the hidden ETX; column 2 is the o after it.
    EXPECT_EQ(t.Cell(4, 1).Colors, kUrgent);
    EXPECT_EQ(t.Cell(4, 2).Colors, kNormal);
}

TEST(TerminalEngine, AttributeResetAndDefaultColoursReturnToTheNormalPair)
{
    TestColours colours;
    TerminalEngine t;
    // After the mark, each SGR sequence comes before one letter, so columns 4 to 10 hold u n r f b
    // B m, each in the pair in force when it was written.
    t.Receive(STX + "\r\n" + HeaderLine("EX") + "\r\n***  u\x1b[0mn\x1b[31;44mr\x1b[39mf\x1b[49mb\x1b[91;107mB\x1b[mm");
    const int row = 2;
    EXPECT_EQ(Trimmed(t, row), "*** unrfbBm");
    EXPECT_EQ(t.Cell(row, 4).Colors, kUrgent);
    EXPECT_EQ(t.Cell(row, 5).Colors, kNormal);
    EXPECT_EQ(t.Cell(row, 6).Colors, (ColorPair{1, 4}));
    // 39 resets only the foreground, to the normal 0, and 49 then resets only the background, to
    // the normal 15.
    EXPECT_EQ(t.Cell(row, 7).Colors, (ColorPair{0, 4}));
    EXPECT_EQ(t.Cell(row, 8).Colors, (ColorPair{0, 15}));
    // 91 gives foreground 9 and 107 background 15; the bare ESC [ m that follows then acts as a
    // full reset.
    EXPECT_EQ(t.Cell(row, 9).Colors, (ColorPair{9, 15}));
    EXPECT_EQ(t.Cell(row, 10).Colors, kNormal);
}

TEST(TerminalEngine, GridOf40By133WrapsAndScrolls)
{
    TestColours colours;
    TerminalEngine t;
    // One character past a full row wraps to column 0 of the next row.
    t.Receive(std::string(TerminalColumns, 'a') + "b");
    EXPECT_EQ(t.RowText(0), std::string(TerminalColumns, 'a'));
    EXPECT_EQ(Trimmed(t, 1), "b");

    TerminalEngine s;
    // 45 CRLF-ended lines plus the empty cursor row need 46 rows, so 6 scroll off the 40: L106 is
    // on top, L144 on row 38, and the cursor is on the bottom row.
    for (int n = 0; n < 45; ++n)
        s.Receive("L" + std::to_string(100 + n) + "\r\n");
    EXPECT_EQ(Trimmed(s, 0), "L106");
    EXPECT_EQ(Trimmed(s, 38), "L144");
    EXPECT_EQ(Trimmed(s, 39), "");
    EXPECT_EQ(s.CursorRow(), TerminalRows - 1);
}

TEST(TerminalEngine, EscapeSequencesTabsAndFormFeed)
{
    TestColours colours;
    TerminalEngine t;
    // The exchange's line prefixes are commands, not text.
    t.Receive("\x1b[s\x1b[1wtext\x1bP\x12");
    EXPECT_EQ(Trimmed(t, 0).substr(0, 4), "text");
    // Cursor positions are 1-based row;column, so 5;10 lands at cell (4, 9), and 1;1 puts the y
    // over the t at (0, 0).
    t.Receive("\x1b[5;10HX\x1b[1;1Hy");
    EXPECT_EQ(t.Cell(4, 9).Ch, 'X');
    EXPECT_EQ(t.Cell(0, 0).Ch, 'y');
    t.Receive("\r\na\tb\tc");
    // Tab stops fall every 8 columns: b at 8, c at 16.
    EXPECT_EQ(Trimmed(t, 1), "a       b       c");
    // Row 1, column 0, then erase to end of line clears the whole row.
    t.Receive("\x1b[2;1H\x1b[K");
    EXPECT_EQ(Trimmed(t, 1), "");
    // Form feed clears the grid and homes the cursor, so Z replaces the j and the X on row 4 is
    // gone.
    t.Receive("junk\x0cZ");
    EXPECT_EQ(Trimmed(t, 0), "Z");
    EXPECT_EQ(Trimmed(t, 4), "");
}

TEST(TerminalEngine, WriteLineShowsAtMost255CharactersAndAsksForARepaint)
{
    TestColours colours;
    TerminalEngine t;
    int repaints = 0;
    t.OnChanged = [&] { ++repaints; };
    // The 300 characters are cut to 255, which wrap onto a second row, and OnChanged fires once
    // for the whole line.
    t.WriteLine(std::string(300, 'w'));
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(Trimmed(t, 0), std::string(TerminalColumns, 'w'));
    EXPECT_EQ(Trimmed(t, 1), std::string(255 - TerminalColumns, 'w'));
    EXPECT_EQ(Trimmed(t, 2), "");
}

} // namespace
} // namespace kestova
