// The report view's key table and the selection dialogs' rules, without
// windows.

#include "core/Tables.h"
#include "viewing/SelectionRules.h"
#include "viewing/ViewKeys.h"

#include <gtest/gtest.h>

namespace kestova {
namespace {

using A = ViewKeyAction;

TEST(ViewKeys, ModifiersAreTestedExactly)
{
    const auto none = Qt::NoModifier, alt = Qt::AltModifier, ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        A action;
        bool consumed;
    };
    // Some keys give their action under any modifiers, such as Ctrl+Alt+PageUp or Shift+F8, while
    // others need an exact set: Ctrl+F searches, but Ctrl+Alt+F does nothing. F4 and Tab are not
    // consumed, and a plain A is consumed with no action.
    const Case cases[] = {
        {Qt::Key_PageUp, ctrlAlt, A::PageUp, true},
        {Qt::Key_Home, shift, A::EightPagesUp, true},
        {Qt::Key_End, none, A::EightPagesDownOneUp, true},
        {Qt::Key_Left, none, A::PageLeft, true},
        {Qt::Key_Down, none, A::LineDown, true},
        {Qt::Key_C, ctrl, A::Copy, true},
        {Qt::Key_F, ctrl, A::Search, true},
        {Qt::Key_F, ctrlAlt, A::None, true},
        {Qt::Key_P, alt, A::Print, true},
        {Qt::Key_P, ctrlAlt, A::None, true},
        {Qt::Key_O, alt, A::PrintJob, true},
        {Qt::Key_F2, ctrl, A::Compress1567, true},
        {Qt::Key_F2, none, A::ServerFilter, true},
        {Qt::Key_F2, shift, A::None, true},
        {Qt::Key_F3, alt, A::Filter, true},
        {Qt::Key_F4, none, A::Exchange, false},
        {Qt::Key_F4, ctrlAlt, A::Exchange, false},
        {Qt::Key_F4, alt, A::None, false},
        {Qt::Key_F6, ctrl, A::ImportFile, true},
        {Qt::Key_F6, none, A::None, true},
        {Qt::Key_F7, alt, A::StopSearch, true},
        {Qt::Key_F7, ctrlAlt, A::Search, true},
        {Qt::Key_F8, shift, A::Previous, true},
        {Qt::Key_F9, none, A::Next, true},
        {Qt::Key_F11, alt, A::WeeklyFlatFile, true},
        {Qt::Key_F11, none, A::None, true},
        {Qt::Key_F12, ctrl, A::PaperOrEndJob, true},
        {Qt::Key_Tab, none, A::None, false},
        {Qt::Key_A, none, A::None, true},
    };
    for (const Case& c : cases) {
        // The trace prints the key in hex and the modifier bits, so a failing case can be found.
        SCOPED_TRACE(testing::Message() << "key " << std::hex << c.key << " mods " << c.mods.toInt());
        const ViewKeyOutcome out = ViewBoxKeyDown(c.key, c.mods);
        EXPECT_EQ(out.Action, c.action);
        EXPECT_EQ(out.Consumed, c.consumed);
    }
    // The keypad flag is no modifier.
    EXPECT_EQ(ViewBoxKeyDown(Qt::Key_F7, Qt::AltModifier | Qt::KeypadModifier).Action, A::StopSearch);

    // These are the control codes for Ctrl+O, Ctrl+P and Esc as typed characters.
    EXPECT_EQ(ViewBoxKeyPress('\x0f'), ViewCharAction::PrintJob);
    EXPECT_EQ(ViewBoxKeyPress('\x10'), ViewCharAction::Print);
    EXPECT_EQ(ViewBoxKeyPress('\x1b'), ViewCharAction::Esc);
    EXPECT_EQ(ViewBoxKeyPress('x'), ViewCharAction::None);
}

TEST(SelectionRules, ListItems)
{
    ClassificationTables tables;
    tables.SetSystemDefaults();
    tables.ExchangeNames[3] = "A VERY LONG EXCHANGE NAME";
    const auto filters = FilterItems(tables);
    // There are 61 filter items (00 to 60) and 65 exchange items (00 to 64). A long name is cut to
    // 18 characters: "A VERY LONG EXCHAN".
    ASSERT_EQ(filters.size(), 61u);
    EXPECT_EQ(filters.front(), "00 : No Filter Selected");
    const auto exchanges = ExchangeItems(tables);
    ASSERT_EQ(exchanges.size(), 65u);
    EXPECT_EQ(exchanges[0], "00 : All Exchanges");
    EXPECT_EQ(exchanges[3], "03 : A VERY LONG EXCHAN");
}

TEST(SelectionRules, OkWithTheNumberOrTheSelectedItem)
{
    using V = SelectionVerdict;
    struct Case {
        const char* typed;
        int selected;
        int limit;
        V verdict;
        int value;
    };
    // A typed number wins over the selection, so "70" with item 5 keeps the dialog open. Numbers
    // above the limit keep it open up to 255, while 256 and above, or negative numbers, are
    // refused. An empty field takes the selected item, or 0 when nothing is selected. "3x" reads
    // as 3, and "ab" reads as 0, ignoring item 9.
    const Case cases[] = {
        {"12", -1, FilterLimit, V::Close, 12},
        {"61", -1, FilterLimit, V::StayOpen, 0},
        {"70", 5, ExchangeLimit, V::StayOpen, 0},
        {"64", -1, ExchangeLimit, V::Close, 64},
        {"300", -1, ExchangeLimit, V::Refused, 0},
        {"255", -1, ExchangeLimit, V::StayOpen, 0},
        {"256", -1, ExchangeLimit, V::Refused, 0},
        {"-1", -1, FilterLimit, V::Refused, 0},
        {"", 7, FilterLimit, V::Close, 7},    // the selected item
        {"", 0, FilterLimit, V::Close, 0},    // item 0 is not taken, but gives 0 too
        {"", -1, ExchangeLimit, V::Close, 0}, // nothing: all exchanges
        {"3x", 9, FilterLimit, V::Close, 3},  // the digits up to the first other character
        {"ab", 9, FilterLimit, V::Close, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("typed '") + c.typed + "' item " + std::to_string(c.selected));
        const SelectionResult r = SelectionOk(c.typed, c.selected, c.limit);
        EXPECT_EQ(r.Verdict, c.verdict);
        EXPECT_EQ(r.Value, c.value);
    }
}

TEST(SelectionRules, DateAndTimeFieldsStayValid)
{
    struct Case {
        const char* date;
        const char* time;
        const char* wantDate;
        const char* wantTime;
    };
    // Each field is clamped to its range. The day is cut to the month's length (28, or 29 in
    // 2004), the year is raised to 1990, and 13 becomes 12. For time, 25 becomes 23 and 61 becomes
    // 59, missing seconds become "00", and extra characters are dropped.
    const Case cases[] = {
        {"20010231", "120000", "20010228", "120000"},  // 31 February of no leap year
        {"20040231", "120000", "20040229", "120000"},
        {"20010431", "000000", "20010430", "000000"},
        {"19850615", "235959", "19900615", "235959"},  // the year spin's minimum
        {"20261314", "256161", "20261214", "235959"},  // each field to its range
        {"20261214", "1407", "20261214", "140700"},    // "Now": no seconds
        {"", "", "19900101", "000000"},
        {"2026121499999", "140733xx", "20261214", "140733"},
        // A minus sign gives a negative number: each field takes its lowest value.
        {"2026-1-5", "-10000", "20260101", "000000"},
        {"-1991231", "12-1-1", "19901231", "120000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.date) + " " + c.time);
        std::string date = c.date, time = c.time;
        NormaliseGoto(date, time);
        EXPECT_EQ(date, c.wantDate);
        EXPECT_EQ(time, c.wantTime);
    }
}

} // namespace
} // namespace kestova
