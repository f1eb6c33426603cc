// The pop-up's alarm lines and the window's list rules, by tables.

#include "callout/AlarmLine.h"
#include "callout/PopUpList.h"
#include "core/Settings.h"

#include <gtest/gtest.h>

namespace kestova {
namespace {

// Starts from a value-initialised record, so every field the cases do not set stays zero, and
// fills only the time, date, Rrn, group and urgency that appear in a line.
T_ReportIndex_rec Rec(const char* time, const char* date, int16_t rrn, uint8_t group, uint8_t urgency)
{
    T_ReportIndex_rec r{};
    r.SetTime(time);
    r.SetDate(date);
    r.Rrn = rrn;
    r.Group = group;
    r.Urgency = urgency;
    return r;
}

TEST(AlarmLineTest, BuildsFixedColumnsAndReadsThemBack)
{
    // The first character follows urgency: 3 gives '#', 1 gives '~', and 2 and 0 both give '_'.
    // Rrn 1234 shows as "01234" and group 7 as "07". The record number is zero-padded to seven
    // digits, so 9999999 fills the column exactly.
    const struct {
        uint8_t urgency;
        int32_t recNo;
        const char* line;
    } cases[] = {
        {3, 12, "#14:23:05 2024:01:15 01234      (07 0000012)"},
        {1, 0, "~14:23:05 2024:01:15 01234      (07 0000000)"},
        {2, 70000, "_14:23:05 2024:01:15 01234      (07 0070000)"},
        {0, 9999999, "_14:23:05 2024:01:15 01234      (07 9999999)"},
    };
    for (const auto& c : cases) {
        const std::string line = AlarmLine(Rec("142305", "20240115", 1234, 7, c.urgency), c.recNo);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(line.size(), AlarmLineLength);
        const auto ref = ParseAlarmLine(line);
        ASSERT_TRUE(ref);
        EXPECT_EQ(ref->Day, "20240115");
        EXPECT_EQ(ref->RecNo, c.recNo);
    }
    // A line cut off before its closing parenthesis, with six record digits, does not parse.
    EXPECT_FALSE(ParseAlarmLine("#14:23:05 2024:01:15 01234      (07 000001"));
}

// A damaged index record (its time or date cut short, a zeroed record) still
// makes a line of the fixed columns that points at its record.
TEST(AlarmLineTest, ADamagedRecordStillMakesAFixedLine)
{
    // A length below the full one keeps only that many characters and blanks the rest, while the
    // colons stay in place. For example, timeLen 3 keeps "142" and shows "14:2 :  ".
    const struct {
        uint8_t timeLen, dateLen;
        const char* line;
    } cases[] = {
        {0, 8, "#  :  :   2024:01:15 01234      (07 0000012)"},
        {3, 8, "#14:2 :   2024:01:15 01234      (07 0000012)"},
        {6, 0, "#14:23:05     :  :   01234      (07 0000012)"},
        {6, 5, "#14:23:05 2024:0 :   01234      (07 0000012)"},
    };
    for (const auto& c : cases) {
        T_ReportIndex_rec rec = Rec("142305", "20240115", 1234, 7, 3);
        rec.TimeLen = c.timeLen;
        rec.DateLen = c.dateLen;
        std::string line;
        // The two lengths are printed on failure because they are single bytes that would
        // otherwise stream as characters.
        ASSERT_NO_THROW(line = AlarmLine(rec, 12)) << int{c.timeLen} << " " << int{c.dateLen};
        EXPECT_EQ(line, c.line);
        const auto ref = ParseAlarmLine(line);
        ASSERT_TRUE(ref);
        EXPECT_EQ(ref->RecNo, 12);
    }
}

// On day "20240115", a record number at or above the position goes up by one: 12 at position 12
// becomes 13, but stays 12 at position 13. A line of another day is left alone. 65535 becomes
// 65536 with no 16-bit wrap.
TEST(AlarmLineTest, RenumbersLinesOfTheDayFromThePosition)
{
    const struct {
        const char* line;
        int32_t at;
        const char* after;
    } cases[] = {
        {"#14:23:05 2024:01:15 01234      (07 0000012)", 12, "#14:23:05 2024:01:15 01234      (07 0000013)"},
        {"#14:23:05 2024:01:15 01234      (07 0000012)", 13, "#14:23:05 2024:01:15 01234      (07 0000012)"},
        {"#14:23:05 2024:01:16 01234      (07 0000012)", 0, "#14:23:05 2024:01:16 01234      (07 0000012)"},
        {"#14:23:05 2024:01:15 01234      (07 0065535)", 3, "#14:23:05 2024:01:15 01234      (07 0065536)"},
    };
    for (const auto& c : cases) {
        std::string line = c.line;
        RenumberAlarmLine(line, "20240115", c.at);
        EXPECT_EQ(line, c.after) << c.line << " at " << c.at;
    }
}

// The threshold is 2 with neither flag, 1 with the non-urgent flag, and 0 with both. The
// low-urgent flag alone keeps it at 2. Class 3 is always listed for reload, class 2 only with the
// non-urgent flag, class 1 only with the low-urgent flag, and class 0 in no case here.
TEST(AlarmLineTest, ThresholdAndReloadRuleFollowTheirOwnFlags)
{
    const struct {
        bool nonUrgent, lowUrgent;
        int threshold;
        bool reload[4];  // classes 0..3
    } cases[] = {
        {false, false, 2, {false, false, false, true}},
        {true, false, 1, {false, false, true, true}},
        {true, true, 0, {false, true, true, true}},
        // A hand-edited file: alarms still need class 3, the Reload list shows 1.
        {false, true, 2, {false, true, false, true}},
    };
    for (const auto& c : cases) {
        ViewerSettings s;
        s.NonUrgentFlag = c.nonUrgent;
        s.LowUrgentFlag = c.lowUrgent;
        EXPECT_EQ(PopUpThreshold(s), c.threshold);
        for (uint8_t u = 0; u < 4; ++u)
            EXPECT_EQ(ReloadListed(u, s), c.reload[u]) << c.nonUrgent << c.lowUrgent << int{u};
    }
}

TEST(PopUpListTest, DateFieldAndSpinButtons)
{
    EXPECT_EQ(CheckDate("20240229"), QDate(2024, 2, 29));
    // Only an eight-digit string naming a real date passes, so 29 February 2023 fails while 2024's
    // passes.
    for (const char* bad : {"20230229", "2024011", "2024-1-15", "2024:115", "20241301", "", "abcdefgh"})
        EXPECT_FALSE(CheckDate(bad)) << bad;

    // With the clock one second into 14 December, up reaches the 15th once. With the clock exactly
    // at midnight, up leaves the 14th unchanged.
    const QDateTime now(QDate(2026, 12, 14), QTime(0, 0, 1));
    QDate d(2026, 12, 14);
    d = SpinUp(d, now);
    EXPECT_EQ(d, QDate(2026, 12, 15));
    EXPECT_EQ(SpinUp(d, now), d);  // tomorrow is as far as it goes
    EXPECT_EQ(SpinUp(QDate(2026, 12, 14), QDateTime(QDate(2026, 12, 14), QTime(0, 0))), QDate(2026, 12, 14));
}

// After a delete, the selection stays at the same index when a line slides into it, steps back one
// when the last line went, and is -1 when the list empties. With no selection (-1), nothing is
// removed.
TEST(PopUpListTest, DeleteSelectsTheLineNowAtItsPlace)
{
    const struct {
        std::vector<std::string> lines;
        int selected;
        std::vector<std::string> after;
        int newSelection;
    } cases[] = {
        {{"a", "b", "c"}, 1, {"a", "c"}, 1},
        {{"a", "b", "c"}, 2, {"a", "b"}, 1},
        {{"a"}, 0, {}, -1},
        {{"a", "b"}, -1, {"a", "b"}, -1},
        {{}, -1, {}, -1},
    };
    // Each case is copied because DeleteAlarmLine changes the lines it is given, and the table is
    // const.
    for (auto c : cases) {
        EXPECT_EQ(DeleteAlarmLine(c.lines, c.selected), c.newSelection);
        EXPECT_EQ(c.lines, c.after);
    }
}

} // namespace
} // namespace kestova
