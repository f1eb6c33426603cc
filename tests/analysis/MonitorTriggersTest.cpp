// The trigger list "Kestova.Mon" as the monitor reads it, and the matching of
// one report's lines against the table.

#include "analysis/MonitorTriggers.h"

#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <string>
#include <vector>

namespace kestova {
namespace {

using Lines = std::vector<std::string>;

// Each line is split at its "|" separators into the twelve trigger fields and the switch in field
// 13.
TEST(MonitorTriggers, LinesSplitIntoTheirFields)
{
    struct Case {
        const char* line;
        T_MonitorList_rec want;
        bool active;
        // False when a number in the line does not fit the table: 255 is kept, while 256 or a
        // longer run of digits leaves that field 0.
        bool inRange;
    };
    const Case cases[] = {
        // The editor's form: leading "|", blanks around the fields, "|+".
        {"| 01 | 05 | ALARM CMD | 00 | 03 | VERIFY | 01 | 05 | 10 | 02 | 00 | 04 |+",
         {1, 5, "ALARM CMD", "VERIFY", 0, 3, 1, 5, 10, 2, 0, 4}, true, true},
        // A run of "|" is one separator: the empty field vanishes and the
        // ones behind it move up.
        {"||01||05|ALARM", {1, 5, "ALARM", "", 0, 0, 0, 0, 0, 0, 0, 0}, true, true},
        {"| 01 | 05 ||00|00|V|00|00|00|00|00|00|+", {1, 5, "00", "00", 0, 0, 0, 0, 0, 0, 0, 0}, true, true},
        // Numbers are the leading digits after blanks.
        {" 05 x|3a|CMD|x|", {5, 3, "CMD", "", 0, 0, 0, 0, 0, 0, 0, 0}, true, true},
        {"0|5|AB", {0, 5, "AB", "", 0, 0, 0, 0, 0, 0, 0, 0}, true, true},
        // Only a field 13 of exactly "-" switches the line off.
        {"1|2|C|0|0|V|0|0|0|0|0|0|-", {1, 2, "C", "V", 0, 0, 0, 0, 0, 0, 0, 0}, false, true},
        {"1|2|C|0|0|V|0|0|0|0|0|0| - ", {1, 2, "C", "V", 0, 0, 0, 0, 0, 0, 0, 0}, true, true},
        {"1|2|C|0|0|V|0|0|0|0|0|0|x", {1, 2, "C", "V", 0, 0, 0, 0, 0, 0, 0, 0}, true, true},
        // A hand-edited number the table cannot hold.
        {"1|256|C", {1, 0, "C", "", 0, 0, 0, 0, 0, 0, 0, 0}, true, false},
        {"1|2|C|0|0|V|0|0|99999999999999", {1, 2, "C", "V", 0, 0, 0, 0, 0, 0, 0, 0}, true, false},
        {"1|2|C|0|0|V|0|0|255", {1, 2, "C", "V", 0, 0, 0, 0, 255, 0, 0, 0}, true, true},
    };
    // Each case checks the fields, the on/off switch and the range flag together.
    for (const Case& c : cases) {
        const MonitorTriggerLine got = ParseMonitorTriggerLine(c.line);
        EXPECT_EQ(got.Trigger, c.want) << c.line;
        EXPECT_EQ(got.Active, c.active) << c.line;
        EXPECT_EQ(got.InRange, c.inRange) << c.line;
    }
}

// Switched-off lines are interleaved with switched-on ones; only the on lines fill the table,
// numbered from 1, and loading stops at the 51st.
TEST(MonitorTriggers, TheTableTakesAtMost51ActiveLines)
{
    Lines file;
    for (int n = 1; n <= 60; ++n) {
        file.push_back("|01|02|OFF" + std::to_string(n) + "|00|00|V|00|00|00|00|00|00|-");
        file.push_back("|01|" + std::to_string(n % 10) + "|CMD" + std::to_string(n) + "|00|00|V|00|00|00|00|00|00|+");
    }
    const MonitorTriggers t = LoadTriggerTable(file);
    ASSERT_EQ(t.MonitorCount, 51);
    EXPECT_EQ(t.MonitorList[1].Command, "CMD1");
    EXPECT_EQ(t.MonitorList[51].Command, "CMD51");
    // The largest end line of the lines taken: n % 10 for n = 1..51 reaches 9, while the off
    // lines' 2 plays no part.
    EXPECT_EQ(t.MonitorMaxLine, 9);
}

// Lines that give no entry must not shift the others: FIRST and THIRD still become entries 1 and
// 2.
TEST(MonitorTriggers, EmptyCommandsAndBadNumbersTakeNoEntry)
{
    const MonitorTriggers t = LoadTriggerTable({
        "|01|03|FIRST",
        "|00|40| |00|00|V",      // no command: no entry, but its end line counts
        "|01|300|BAD",           // skipped; the lines around it stay
        "|00|07|SECOND|00|00|V|00|00|00|00|00|00|-",  // off: its end line does not count
        "",
        "|02|04|THIRD",
    });
    ASSERT_EQ(t.MonitorCount, 2);
    EXPECT_EQ(t.MonitorList[1].Command, "FIRST");
    EXPECT_EQ(t.MonitorList[2].Command, "THIRD");
    // 40 comes from the line without a command; the off line's 7 is not counted.
    EXPECT_EQ(t.MonitorMaxLine, 40);
    // With no lines at all, the largest end line is 1.
    EXPECT_EQ(LoadTriggerTable({}).MonitorMaxLine, 1);
}

MonitorTriggers Table(std::initializer_list<const char*> lines)
{
    return LoadTriggerTable(Lines(lines.begin(), lines.end()));
}

TEST(MonitorTriggers, MatchingFindsCommandWordAndExtracts)
{
    const Lines report = {
        "    NORTH             2026-12-14  11:30:00",  // 0
        "***  ALARM =0042.   0168",                      // 1
        "  XALARMS OF THE DAY",                          // 2
        "RESULT OK",                                     // 3
        "VALUE 0042 UNITS 17",                           // 4
        "  CMD=DISPLAY-CONN:EN=1;",                      // 5
        "RESULT OK",                                     // 6
        "VALUE 0099 UNITS 23",                           // 7
    };
    struct Case {
        const char* what;
        MonitorTriggers table;
        MonitorMatch want;
    };
    const Case cases[] = {
        {"the word the command text begins in", Table({"|02|02|ALARM"}), {true, "XALARMS", "", ""}},
        {"the first trigger that finds its text is the only one used",
         Table({"|00|01|ALARM", "|02|02|XALARMS|01|01|RESULT|01|01|05"}), {true, "ALARM", "", ""}},
        {"a later line of the trigger overwrites the command and extracts",
         Table({"|00|07|RESULT|01|01|VALUE|00|07|04|00|00|05"}), {true, "RESULT", "0099", "VALUE"}},
        {"verify and extract windows count from the lines found",
         Table({"|05|05|CMD=|01|02|VALUE|00|18|02|00|01|05"}), {true, "CMD=DISPLAY-CONN:EN=1;", "23", "VALUE"}},
        {"start 0 counts as 1, and a part past the line's end is cut",
         Table({"|03|03|RESULT|01|01|VALUE|00|00|05|00|16|99"}), {true, "RESULT", "VALUE", "S 17"}},
        {"an extract line past the report's end is empty, the other kept",
         Table({"|06|06|RESULT|01|01|VALUE|09|01|05|00|01|05"}), {true, "RESULT", "", "VALUE"}},
        {"so is the line just after the report's last",
         Table({"|06|06|RESULT|01|01|VALUE|01|01|05|00|01|05"}), {true, "RESULT", "", "VALUE"}},
        {"a blank verify text extracts nothing", Table({"|03|03|RESULT|00|00| |00|01|05"}),
         {true, "RESULT", "", ""}},
        {"without the verify text nothing is extracted",
         Table({"|03|03|RESULT|00|05|NOWHERE|00|01|05"}), {true, "RESULT", "", ""}},
        {"an end line below the begin line finds nothing", Table({"|05|02|RESULT"}), {}},
        {"an end line past the report searches to its end", Table({"|07|99|UNITS 23"}), {true, "UNITS 23", "", ""}},
        {"only the lines from BeginLine to EndLine are searched", Table({"|00|01|RESULT"}), {}},
    };
    // A case with an empty expectation wants no match and empty texts.
    for (const Case& c : cases) {
        const MonitorMatch got = MatchReport(c.table, report, MatchKind::NewReport);
        EXPECT_EQ(got.MonitorMatchFound, c.want.MonitorMatchFound) << c.what;
        EXPECT_EQ(got.MonitorCommandText, c.want.MonitorCommandText) << c.what;
        EXPECT_EQ(got.MonitorExtract1, c.want.MonitorExtract1) << c.what;
        EXPECT_EQ(got.MonitorExtract2, c.want.MonitorExtract2) << c.what;
    }
}

// A list saved as UTF-8 with its mark finds the letters the reports hold as
// single bytes.
TEST(MonitorTriggers, AUtf8ListWithAByteOrderMarkFindsLettersAbove127)
{
    // The list is written with a byte order mark and UTF-8 letters, while the report line holds
    // those letters as single bytes.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string dataDir = dir.path().toStdString() + "/";
    test::WriteBytes(dataDir + kMonitorTriggerFile, "\xEF\xBB\xBF|00|01|\xC3\x85\xC3\x84\xC3\x96\r\n");
    // An absent value means the file could not be read, so it is asserted before being
    // dereferenced.
    const auto lines = ReadTriggerFileLines(dataDir);
    ASSERT_TRUE(lines);
    const Lines report = {"    NORTH", "X \xC5\xC4\xD6 \xE9"};
    const MonitorMatch got = MatchReport(LoadTriggerTable(*lines), report, MatchKind::NewReport);
    EXPECT_TRUE(got.MonitorMatchFound);
    // The command text comes back as the report's single bytes and stops at the blank that follows
    // them.
    EXPECT_EQ(got.MonitorCommandText, "\xC5\xC4\xD6");
}

// A command text spanning a blank inside a word's line: "B C" begins in "AB"; a new report returns
// the word up to its first blank, "AB", while a re-read one returns as many characters as the text
// has, "AB " with the blank.
TEST(MonitorTriggers, NewAndReReadReportsDifferInTwoRules)
{
    // A command text of exactly the length up to the word's first blank:
    // a new report shows the word, a re-read one the whole text.
    const Lines report = {"HEAD", "xx AB CDE", "VERIFY"};
    const MonitorTriggers cut = Table({"|01|01|B C"});
    EXPECT_EQ(MatchReport(cut, report, MatchKind::NewReport).MonitorCommandText, "AB");
    EXPECT_EQ(MatchReport(cut, report, MatchKind::ReRead).MonitorCommandText, "AB ");
    // "AB C" is longer than "AB", so both kinds of match return the whole text.
    const MonitorTriggers longer = Table({"|01|01|AB C"});
    EXPECT_EQ(MatchReport(longer, report, MatchKind::NewReport).MonitorCommandText, "AB C");
    EXPECT_EQ(MatchReport(longer, report, MatchKind::ReRead).MonitorCommandText, "AB C");

    // Verify text in the header: a re-read report takes no extract from it.
    const MonitorTriggers header = Table({"|00|00|HEAD|00|00|HEAD|00|01|04|02|01|06"});
    const MonitorMatch fresh = MatchReport(header, report, MatchKind::NewReport);
    EXPECT_EQ(fresh.MonitorExtract1, "HEAD");
    EXPECT_EQ(fresh.MonitorExtract2, "VERIFY");
    const MonitorMatch reread = MatchReport(header, report, MatchKind::ReRead);
    EXPECT_EQ(reread.MonitorExtract1, "");
    EXPECT_EQ(reread.MonitorExtract2, "VERIFY");
}

} // namespace
} // namespace kestova
