#include <gtest/gtest.h>

#include "callout/CallOutSchedule.h"
#include "callout/CallOutTrigger.h"

#include "tests/TestFiles.h"

#include <QDateTime>
#include <QTemporaryDir>

namespace kestova {
namespace {

using Strings = std::vector<std::string>;

TEST(TriggerStringsTest, ActiveLinesGiveFiveEntries)
{
    struct Case {
        const char* name;
        std::string file;
        Strings want;
    };
    const Case cases[] = {
        {"two sub-strings and a message", "TALARM+BOARD 3|Board alarm\r\n",
         {"ALARM", "BOARD 3", "F", "F", "Board alarm"}},
        {"one sub-string, no message", "TALARM\r\n", {"ALARM", "F", "F", "F", "F"}},
        {"inactive line", "FALARM|x\r\n", {}},
        {"no message after a line with one", "TA|one\r\nTB\r\n", {"A", "F", "F", "F", "one", "B", "F", "F", "F", "F"}},
        {"four sub-strings, further ones ignored, empty words skipped", "Ta++b+c+d+e|m",
         {"a", "b", "c", "d", "m"}},
        {"message keeps later bars", "TX|a|b", {"X", "F", "F", "F", "a|b"}},
        // Without a first search text a trigger would call out on every report.
        {"no search text", "T|msg\r\nT+B|m\r\n", {}},
        {"the message is cut at 400 characters", "Ta|" + std::string(401, 'm'),
         {"a", "F", "F", "F", std::string(400, 'm')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseTriggerStrings(c.file), c.want);
    }
}

TEST(TriggerStringsTest, FirstEntryIsSearchedEvenWhenItIsF)
{
    const Strings triggers = ParseTriggerStrings("TF+F|m\r\n");
    ASSERT_EQ(triggers, (Strings{"F", "F", "F", "F", "m"}));
    EXPECT_TRUE(MatchTriggers(triggers, {"hdr", "ALARM F 12", "end"}, 2).Matched);
    EXPECT_FALSE(MatchTriggers(triggers, {"hdr", "ALARM 12", "F"}, 2).Matched);  // the last line is not searched
}

// Every search text that is not "F" must occur; the first group that
// matches gives its message, "F" giving none.
TEST(TriggerStringsTest, EachNamedSearchTextMustOccurAndTheFirstMatchingGroupWins)
{
    // No line holds an "F": a free text must not be looked for.
    const Strings lines = {"hdr", "ALARM BOARD 3", "UNIT 7 ERROR", "end"};
    const struct {
        const char* what;
        Strings triggers;
        bool matched;
        std::string message;
    } cases[] = {
        {"all four occur", {"ALARM", "BOARD", "UNIT 7", "ERROR", "m"}, true, "m"},
        {"the fourth is missing", {"ALARM", "BOARD", "UNIT 7", "SMOKE", "m"}, false, ""},
        {"the second is missing", {"ALARM", "SMOKE", "F", "F", "m"}, false, ""},
        {"free texts", {"ALARM", "F", "F", "F", "m"}, true, "m"},
        {"message F", {"ALARM", "F", "F", "F", "F"}, true, ""},
        {"the second group matches", {"SMOKE", "F", "F", "F", "one", "ERROR", "F", "F", "F", "two"}, true, "two"},
        {"both match, the first wins", {"ALARM", "F", "F", "F", "one", "ERROR", "F", "F", "F", "two"}, true, "one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TriggerMatch m = MatchTriggers(c.triggers, lines, lines.size() - 1);
        EXPECT_EQ(m.Matched, c.matched);
        EXPECT_EQ(m.Message, c.message);
    }
}

const char* const Schedule =
    "2024, 01, 01, 08:00 Jan,Mon 1) Anna 2) Bert 3) 111 4) 112 5) 221 6) 222 7) a@x;c@x 8) b@x 9) 0791 10) 0792\r\n"
    "2024, 01, 01, 17:00 Jan,Mon 1) Attended 2) Attended 3) \r\n"
    "2024, 01, 02, 08:00 Jan,Tue 1) Carl 2) Dora 3) 333 4)  5) 444 6)  7)  8)  9)  10) \r\n";

TEST(CallOutScheduleTest, LineInForceAndSwitchTime)
{
    const ScheduleReading r = ParseCallOutSchedule(Schedule, QDateTime(QDate(2024, 1, 1), QTime(12, 30)));
    EXPECT_EQ(r.Schedule.ScheduleStart.Get(), "2024, 01, 01, 08:00 ");
    EXPECT_EQ(r.ScheduleSwitchTime, "202401011700");
    EXPECT_EQ(r.NextScheduleStart, "2024, 01, 01, 17:00 ");
    const TCallOutRecord& s = r.Schedule;
    EXPECT_EQ(s.Person1.Get(), "Anna");
    EXPECT_EQ(s.Person2.Get(), "Bert");
    EXPECT_EQ(s.Number1.Get(), "111");
    EXPECT_EQ(s.Standby1.Get(), "112");
    EXPECT_EQ(s.Number2.Get(), "221");
    EXPECT_EQ(s.Standby2.Get(), "222");
    EXPECT_EQ(s.EmailList1.Get(), "a@x;c@x");
    EXPECT_EQ(s.EmailList2.Get(), "b@x");
    EXPECT_EQ(s.Sms1.Get(), "0791");
    EXPECT_EQ(s.Sms2.Get(), "0792");
}

TEST(CallOutScheduleTest, AttendedPeriodAndEnds)
{
    ScheduleReading r = ParseCallOutSchedule(Schedule, QDateTime(QDate(2024, 1, 1), QTime(17, 0)));
    EXPECT_TRUE(r.Schedule.Attended());
    EXPECT_EQ(r.Schedule.Person2.Get(), "Attended");
    EXPECT_EQ(r.Schedule.Number1.Get(), "");
    EXPECT_EQ(r.Schedule.Sms2.Get(), "");
    EXPECT_EQ(r.ScheduleSwitchTime, "202401020800");

    // After the last line: no switch; before the first: nothing in force.
    r = ParseCallOutSchedule(Schedule, QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    EXPECT_EQ(r.Schedule.Person1.Get(), "Carl");
    EXPECT_EQ(r.Schedule.Standby1.Get(), "");
    EXPECT_EQ(r.ScheduleSwitchTime, "");
    EXPECT_EQ(r.NextScheduleStart, "");
    r = ParseCallOutSchedule(Schedule, QDateTime(QDate(2023, 12, 31), QTime(23, 59)));
    EXPECT_EQ(r.Schedule.ScheduleStart.Get(), "");
    EXPECT_EQ(r.Schedule.Person1.Get(), "");
    EXPECT_EQ(r.ScheduleSwitchTime, "202401010800");
    EXPECT_EQ(ParseCallOutSchedule("", QDateTime(QDate(2024, 1, 1), QTime(0, 0))).ScheduleSwitchTime, "");
}

// A blank line, such as an editor leaves at the end of the file, is no
// period: taken as one in force it would leave nobody on call.
TEST(CallOutScheduleTest, BlankLinesAreNoPeriods)
{
    const ScheduleReading r =
        ParseCallOutSchedule(std::string(Schedule) + "\r\n  \r\n\r\n", QDateTime(QDate(2024, 1, 1), QTime(12, 30)));
    EXPECT_EQ(r.Schedule.Person1.Get(), "Anna");
    EXPECT_EQ(r.Schedule.Number1.Get(), "111");
    EXPECT_EQ(r.ScheduleSwitchTime, "202401011700");
}

TEST(CallOutScheduleTest, MarkersAreFoundInOrder)
{
    // "(044) 123" holds "4)": taken as the marker it would end field 3 early
    // and put a wrong number in field 4.
    const Strings f = ScheduleFields(
        "2024, 01, 01, 08:00 Jan,Mon 1) Anna 2) Bert 3) (044) 123 4) (041) 5 5) 6) 7) 8) 9) (1) 10) x");
    EXPECT_EQ(f, (Strings{"Anna", "Bert", "(044) 123", "(041) 5", "", "", "", "", "(1)", "x"}));
    // A missing marker empties its field and the one before it.
    EXPECT_EQ(ScheduleFields("x 1) A 3) C"), (Strings{"", "", "", "", "", "", "", "", "", ""}));
}

TEST(CallOutScheduleTest, FilesSavedWithAByteOrderMarkReadFromTheirFirstLine)
{
    // An editor that saved the files as UTF-8 put the mark before the first
    // trigger and the first period.
    QTemporaryDir tmp;
    const std::string dir = tmp.path().toStdString() + "/";
    test::WriteBytes(dir + "Kestova.Str", "\xEF\xBB\xBFTALARM|m\r\nTB\r\n");
    test::WriteBytes(dir + "Kestova.sch", std::string("\xEF\xBB\xBF") + Schedule);
    EXPECT_EQ(ReadTriggerFile(dir), (Strings{"ALARM", "F", "F", "F", "m", "B", "F", "F", "F", "F"}));
    EXPECT_EQ(ReadTriggerLines(dir), (Strings{"TALARM|m", "TB"}));
    const ScheduleReading r = ReadScheduleFile(dir, QDateTime(QDate(2024, 1, 1), QTime(12, 30)));
    EXPECT_EQ(r.Schedule.Person1.Get(), "Anna");
    EXPECT_EQ(r.ScheduleSwitchTime, "202401011700");
    const auto lines = ReadScheduleLines(dir);
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->front().substr(0, 19), "2024, 01, 01, 08:00");
}

// Saved as UTF-8 with its mark, a trigger finds the single bytes reports
// hold, and a person's name goes into the Latin-1 mail as one byte a letter.
TEST(CallOutScheduleTest, Utf8FilesWithAByteOrderMarkGiveSingleByteLetters)
{
    QTemporaryDir tmp;
    const std::string dir = tmp.path().toStdString() + "/";
    test::WriteBytes(dir + "Kestova.Str", "\xEF\xBB\xBFT\xC3\x85\xC3\x84\xC3\x96|\xC3\xA9\r\n");
    test::WriteBytes(dir + "Kestova.sch", "\xEF\xBB\xBF" "2024, 01, 01, 08:00 Jan,Mon 1) J\xC3\xB6rg 2) Bert\r\n");
    EXPECT_EQ(ReadTriggerFile(dir), (Strings{"\xC5\xC4\xD6", "F", "F", "F", "\xE9"}));
    const ScheduleReading r = ReadScheduleFile(dir, QDateTime(QDate(2024, 1, 1), QTime(12, 30)));
    EXPECT_EQ(r.Schedule.Person1.Get(), "J\xF6rg");
}

} // namespace
} // namespace kestova
