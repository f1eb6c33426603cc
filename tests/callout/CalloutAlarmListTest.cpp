// The call-out alarm list: alarm lines by section, parts collected per
// exchange until the final one, the table and the countdowns.

#include "callout/CalloutAlarmList.h"

#include <gtest/gtest.h>

namespace kestova {
namespace {

using Lines = std::vector<std::string>;

// A line with texts at 1-based columns, blanks between.
std::string At(std::initializer_list<std::pair<std::size_t, std::string>> fields, std::size_t length = 0)
{
    std::string s(length, ' ');
    for (const auto& [col, text] : fields) {
        if (s.size() < col - 1 + text.size())
            s.resize(col - 1 + text.size(), ' ');
        s.replace(col - 1, text.size(), text);
    }
    return s;
}

const std::string kHeader = At({{5, "NORTH"}, {23, "2026-12-14"}, {35, "12:00:00"}});

// A data line of an alarm section: A, B, C, D, F, K, G, H at their columns.
std::string Data(const std::string& a, const std::string& d = "D1")
{
    return At({{8, a}, {15, "BOARD 3 SLOT 12"}, {32, "C4C4"}, {41, d}, {47, "F5F5F"}, {55, "K-FIELD"}, {66, "G1"},
               {72, "HHHH HHHH"}},
              84);
}

// A report: header, four lines (one a SEQ line when final), then the body.
Lines Report(const Lines& body, bool final, std::size_t seqAt = 3)
{
    Lines r{kHeader, "", "", "", "", ""};
    if (final)
        r[seqAt] = "    SEQ=0001.";
    r.insert(r.end(), body.begin(), body.end());
    return r;
}

TEST(CalloutAlarmListTest, AlarmLineFieldsBySection)
{
    const std::string line = Data("A1");
    EXPECT_EQ(AlarmListLine(1, kHeader, line), "|1|NORTH|A1|BOARD 3 SLOT 12 |C4C4|D1|F5F5F|G1|HHHH HHHH|");
    EXPECT_EQ(AlarmListLine(2, kHeader, line), "|2|NORTH|A1|BOARD 3 SLOT 12 |C4C4|D1|F5F5|G1|");
    EXPECT_EQ(AlarmListLine(3, kHeader, Data("A1", "")), "|3|NORTH|A1|BOARD 3 SLOT 12 |C4C4|==|F5F5|G1|");
    EXPECT_EQ(AlarmListLine(4, kHeader, line), "|4|NORTH|A1|BOARD 3 SLOT 12 |C4C4     D1|F5F5|K-FIELD|G1|");
    // E and H to their last columns; empty fields keep their place.
    const std::string fullHeader = At({{5, "NORTHERN EXCHANGE1"}, {23, "2026-12-14"}});
    const std::string fullH = At({{8, "A1"}, {72, "HHHHH HHHHH9"}}, 90);
    const std::string blankB(16, ' ');
    EXPECT_EQ(AlarmListLine(1, fullHeader, fullH), "|1|NORTHERN EXCHANGE1|A1|" + blankB + "|    |==|==|==|HHHHH HHHHH9|");
    EXPECT_EQ(AlarmListLine(2, fullHeader, fullH), "|2|NORTHERN EXCHANGE1|A1|" + blankB + "||==|==|==|");
    // Words between bars fill the table; an empty A moves the rest left.
    EXPECT_EQ(AlarmListRow(AlarmListLine(1, kHeader, Data(""))),
              (Lines{"1", "NORTH", "BOARD 3 SLOT 12 ", "C4C4", "D1", "F5F5F", "G1", "HHHH HHHH", "", ""}));
}

TEST(CalloutAlarmListTest, FinalPartMarks)
{
    const struct {
        std::size_t at;
        std::string seq;
        bool final;
    } cases[] = {
        {2, "    SEQ=0001.", true},  {5, "    SEQ=0001.", true},  {1, "    SEQ=0001.", false},
        {6, "    SEQ=0001.", false}, {3, "    SEQ=0001 ", false}, {3, "   SEQ=0001.", false},
    };
    for (const auto& c : cases) {
        Lines r(8, "");
        r[c.at] = c.seq;
        EXPECT_EQ(IsFinalPart(r), c.final) << c.at << " '" << c.seq << "'";
    }
}

TEST(CalloutAlarmListTest, PartsCollectUntilTheFinalOneAndTheCountdownEmptiesThem)
{
    CalloutAlarmList list;
    // Lines before a heading are not collected, even after an earlier part had one.
    list.StoreNewAlarmReport(1, Report({At({{8, "SBL ALARMS"}}), At({{8, "CAT "}}, 60), Data("P1"),
                                        std::string(47, 'x'), std::string(48, 'y')},
                                       false));
    EXPECT_EQ(list.AlarmListCountdown(1), 20);
    list.StoreNewAlarmReport(1, Report({Data("LOST"), At({{8, "DIRECT ALARMS"}}), Data("P2"), "short", Data("OFF")},
                                       false));
    for (int s = 0; s < 19; ++s)
        list.Timer1SecTimer();
    EXPECT_EQ(list.List(1).size(), 3u);
    EXPECT_TRUE(list.Grid().empty());
    list.StoreNewAlarmReport(1, Report({At({{8, "SPECIAL ALARMS"}}), Data("P3"),
                                        At({{8, "GENERAL BROADBAND ALARMS"}}), Data("P3B")},
                                       true));
    EXPECT_EQ(list.AlarmListCountdown(1), 2);
    ASSERT_EQ(list.Grid().size(), 5u);
    Lines firstWords;
    for (const auto& row : list.Grid())
        firstWords.push_back(row[0] + row[2]);
    EXPECT_EQ(firstWords, (Lines{"1P1", "1yyyy", "3P2", "2P3", "4P3B"}));

    // Another exchange, numbered past 64, collects as exchange 0 beside it.
    list.StoreNewAlarmReport(70, Report({At({{8, "SBL ALARMS"}}), Data("X")}, false));
    EXPECT_EQ(list.List(0).size(), 1u);
    // Exchange 64 is still its own.
    list.StoreNewAlarmReport(64, Report({At({{8, "SBL ALARMS"}}), Data("Y")}, false));
    EXPECT_EQ(list.List(64).size(), 1u);
    EXPECT_EQ(list.List(0).size(), 1u);
    list.Timer1SecTimer();
    list.Timer1SecTimer();
    EXPECT_TRUE(list.List(1).empty());
    EXPECT_EQ(list.AlarmListCountdown(1), 0);
    EXPECT_EQ(list.Grid().size(), 5u);  // the table keeps what it shows
    EXPECT_EQ(list.List(0).size(), 1u);
    for (int s = 0; s < 18; ++s)
        list.Timer1SecTimer();
    EXPECT_TRUE(list.List(0).empty());
    // The next final part shows its own rows only.
    list.StoreNewAlarmReport(1, Report({At({{8, "SBL ALARMS"}}), Data("NEXT")}, true));
    ASSERT_EQ(list.Grid().size(), 1u);
    EXPECT_EQ(list.Grid()[0][2], "NEXT");

    // Six lines or fewer: nothing, not even the countdown.
    list.StoreNewAlarmReport(2, Lines(6, std::string(60, 'z')));
    EXPECT_EQ(list.AlarmListCountdown(2), 0);
}

} // namespace
} // namespace kestova
