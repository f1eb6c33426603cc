/*
 * Tests two parts: RrnToType, which looks an rrn up in a ClassificationTables, and MnemonicTable,
 * which loads a mnemonic file and inserts explanations into report lines. TableOf builds small
 * tables whose group and sound numbers follow from each entry's index, so every expected lookup
 * result can be worked out by hand. The fixture writes the file into a temporary folder and calls
 * LoadMnemData with that folder and an exchange name list. That call fills the table and returns a
 * text listing of it. Substitute is then called on a TThreadStringList or a vector of lines, with
 * an rrn and an exchange number. Error tests empty ErrorText with Take first, so the later check
 * sees only text from the call under test.
 */
#include "core/Mnemonics.h"

#include "core/ThreadStringList.h"
#include "platform/ErrorLog.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace kestova {
namespace {

// ---------------------------------------------------------------- RrnToType

// Position 1 is the zero sentinel; rrns go to positions 2.. with group
// 1 + index, sound 10 + index and call-out on for every one.
ClassificationTables TableOf(const std::vector<int16_t>& rrns)
{
    ClassificationTables t;
    // Starting the count at 1 makes the pre-increment below put the first rrn at position 2. For
    // example, TableOf({11, 35, 168}) ends with RrnCount 4, and rrn 35 sits at position 3 with
    // group 2 and sound 11.
    t.RrnCount = 1;
    for (std::size_t i = 0; i < rrns.size(); ++i) {
        T_Rrn_Lst& e = t.RrnTable[static_cast<std::size_t>(++t.RrnCount)];
        e.Rrn = rrns[i];
        e.Group = static_cast<uint8_t>(1 + i);
        e.SoundNbr = static_cast<uint8_t>(10 + i);
        e.CallOut = 1;
    }
    return t;
}

TEST(RrnToTypeTest, FindsListedNumbersOnly)
{
    const ClassificationTables t = TableOf({11, 35, 168});
    struct Case {
        int16_t rrn;
        int16_t group;
        int16_t sound;
        uint8_t callOut;
        uint8_t found;
    };
    // The sentinel's fields are all zero, so looking up 0 reports found while group, sound and
    // call-out stay 0. Values between, below or above the listed rrns, including negative ones,
    // give zero everywhere.
    const Case cases[] = {
        {35, 2, 11, 1, 1}, {11, 1, 10, 1, 1}, {168, 3, 12, 1, 1},
        {36, 0, 0, 0, 0},  {1, 0, 0, 0, 0},   {169, 0, 0, 0, 0}, {-5, 0, 0, 0, 0},
        {0, 0, 0, 0, 1},  // the sentinel itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rrn);
        const RrnLookup r = RrnToType(t, c.rrn);
        EXPECT_EQ(r.Group, c.group);
        EXPECT_EQ(r.RrnSoundNbr, c.sound);
        EXPECT_EQ(r.RrnCallOut, c.callOut);
        EXPECT_EQ(r.RrnFound, c.found);
    }
}

TEST(RrnToTypeTest, FindsTheOnlyEntryOfAOneRrnTable)
{
    // Here RrnCount is 2, so the sentinel and this entry are the only positions.
    const RrnLookup r = RrnToType(TableOf({1692}), 1692);
    EXPECT_EQ(r.Group, 1);
    EXPECT_EQ(r.RrnFound, 1);
}

TEST(RrnToTypeTest, ReachesEveryPositionOfTablesUpToTwenty)
{
    // Every size from 1 to 20 is tried, so each entry is found whatever its position and the table
    // length. The rrns are 10, 20, 30 and so on, so rrn + 5 always lies between two entries or
    // above the last one.
    for (int size = 1; size <= 20; ++size) {
        std::vector<int16_t> rrns;
        for (int i = 0; i < size; ++i)
            rrns.push_back(static_cast<int16_t>(10 * (i + 1)));
        const ClassificationTables t = TableOf(rrns);
        for (int i = 0; i < size; ++i) {
            SCOPED_TRACE(testing::Message() << "size " << size << " entry " << i);
            const RrnLookup r = RrnToType(t, rrns[static_cast<std::size_t>(i)]);
            EXPECT_EQ(r.Group, i + 1);
            EXPECT_EQ(r.RrnFound, 1);
            const auto between = static_cast<int16_t>(rrns[static_cast<std::size_t>(i)] + 5);
            EXPECT_EQ(RrnToType(t, between).RrnFound, 0);
        }
        // 5 lies below the first rrn, and 32767 is the largest int16_t.
        EXPECT_EQ(RrnToType(t, 5).RrnFound, 0);
        EXPECT_EQ(RrnToType(t, 32767).RrnFound, 0);
    }
}

TEST(RrnToTypeTest, EmptyOrBrokenTableGivesZero)
{
    ClassificationTables t = TableOf({11});
    // A count of 0 is treated as an empty table, even though the entry is still stored.
    t.RrnCount = 0;
    const RrnLookup empty = RrnToType(t, 11);
    EXPECT_EQ(empty.Group, 0);
    EXPECT_EQ(empty.RrnFound, 0);

    ErrorText().Take();
    t.RrnCount = 30000;  // beyond the table: an access fault of our own
    const RrnLookup broken = RrnToType(t, 32000);
    EXPECT_EQ(broken.Group, 0);
    EXPECT_EQ(broken.RrnFound, 0);
    // The fault is caught inside RrnToType: the call returns zeros and logs its own name followed
    // by a space.
    EXPECT_EQ(ErrorText().Take(), "RrnToType ");
}

// ---------------------------------------------------------- Mnemonic file

class MnemonicsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // Slot 0 carries this name; the case "|||All Exchanges" below expects exchange 0 from it.
        names_[0] = "All Exchanges";
    }

    std::string DataDir() const { return dir_.path().toStdString() + "/"; }

    // Binary mode writes each "\r\n" exactly as given, so a line that already ends in "\r" reaches
    // the file as CR CR LF.
    void WriteFile(const std::vector<std::string>& lines, const std::string& name = "Kestova.Mnm")
    {
        std::ofstream f(DataDir() + name, std::ios::binary);
        for (const std::string& l : lines)
            f << l << "\r\n";
    }

    // The returned value is the listing that LoadMnemData builds; halvik is passed through
    // unchanged.
    std::vector<std::string> Load(const std::vector<std::string>& lines, bool halvik = false)
    {
        WriteFile(lines);
        return table_.LoadMnemData(DataDir(), names_, halvik);
    }

    QTemporaryDir dir_;
    // Value-initialised, so unused slots hold empty names, and the "|||" case shows those never
    // match.
    ExchangeNameList names_{};
    MnemonicTable table_;
};

TEST_F(MnemonicsTest, InsertsOrReplacesTheExplanation)
{
    const std::string tail250(250, 't');
    const std::string head100(100, 'h');
    struct Case {
        bool substitute;
        std::string line;
        std::string expected;
    };
    // The store holds 255 characters. A 241-character line leaves 14 characters, which fit exactly
    // "||signalling||". A 251-character line leaves 4, enough for the bars but no text, so nothing
    // is added.
    const Case cases[] = {
        {false, "ALARM SLIF 12 DOWN", "ALARM SLIF||signalling link|| 12 DOWN"},
        {true, "ALARM SLIF 12 DOWN", "ALARM ||signalling link|| 12 DOWN"},
        {false, "SLIF SLIF", "SLIF||signalling link|| SLIF"},  // first occurrence only
        {false, "NO MATCH slif", "NO MATCH slif"},
        // A line that fits the store keeps its own text whole: the
        // explanation is cut to what fits, or left out when nothing does.
        {false, head100 + "SLIF" + std::string(137, 't'), head100 + "SLIF||signalling||" + std::string(137, 't')},
        {true, head100 + "SLIF" + std::string(141, 't'), head100 + "||signalling||" + std::string(141, 't')},
        {false, head100 + "SLIF" + std::string(147, 't'), head100 + "SLIF" + std::string(147, 't')},
        {true, head100 + "SLIF" + std::string(151, 't'), head100 + "SLIF" + std::string(151, 't')},
        {false, "SLIF" + tail250, "SLIF" + tail250},
        // A longer one: at most 200 characters of the rest, and the whole cut
        // to 255.
        {false, head100 + "SLIF" + tail250, (head100 + "SLIF||signalling link||" + tail250).substr(0, 255)},
        {true, head100 + "SLIF" + tail250, (head100 + "||signalling link||" + tail250).substr(0, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 30));
        // The table is reset before each case, so no earlier load leaks into this one.
        table_ = MnemonicTable{};
        std::vector<std::string> file{"||1692", "|SLIF|signalling link|"};
        if (c.substitute)
            file.insert(file.begin(), "substitute=true");
        Load(file);
        ASSERT_EQ(table_.MnemSubstitute, c.substitute);

        TThreadStringList report;
        report.Add("HEADER 1692");
        report.Add(c.line);
        // The result is false here because this file never sets DO_POP_UP_FOR_THESE_RRNS; the
        // header line stays as it is.
        EXPECT_FALSE(table_.Substitute(report, 1692, 0));
        EXPECT_EQ(report.Get(0), "HEADER 1692");
        EXPECT_EQ(report.Get(1), c.expected);

        std::vector<std::string> other{c.line};
        // 1693 has no block, so the same line comes back unchanged.
        table_.Substitute(other, 1693, 0);
        EXPECT_EQ(other[0], c.line);
    }
}

TEST_F(MnemonicsTest, ConsecutiveRrnLinesShareThePairsAndLaterPairsSeeEarlierChanges)
{
    // The pair before the first rrn line is dropped. 100 and 200 are adjacent rrn lines, so both
    // blocks point at the same pairs. Pairs are stored in file order.
    Load({"|IGNORED|before any rrn|", "||100", "||200", "|AAA|BBB|", "|BBB|CCC|", "||300", "|AAA|ZZZ|"});
    ASSERT_EQ(table_.MnemLast, 2);
    EXPECT_EQ(table_.MnemSearch, (std::vector<std::string>{"AAA", "BBB", "AAA"}));
    EXPECT_EQ(table_.MnemReplace, (std::vector<std::string>{"BBB", "CCC", "ZZZ"}));
    for (int16_t rrn : {100, 200}) {
        std::vector<std::string> lines{"x AAA y", "BBB"};
        table_.Substitute(lines, rrn, 0);
        // Pairs run in order on the same text. AAA gains "||BBB||", then the BBB pair matches
        // inside that inserted text and adds "||CCC||" after it.
        EXPECT_EQ(lines[0], "x AAA||BBB||CCC|||| y");
        EXPECT_EQ(lines[1], "BBB||CCC||");
    }
    std::vector<std::string> lines{"x AAA y"};
    table_.Substitute(lines, 300, 0);
    EXPECT_EQ(lines[0], "x AAA||ZZZ|| y");
}

TEST_F(MnemonicsTest, ShortWordsArePadded)
{
    // A pair line without a leading bar is still read. The one- and two-letter words here get five
    // '?' appended, while SLIF and AAA keep their length.
    Load({"||100", "AB|xy"});
    ASSERT_EQ(table_.MnemSearch, std::vector<std::string>{"AB?????"});
    ASSERT_EQ(table_.MnemReplace, std::vector<std::string>{"xy?????"});
    std::vector<std::string> lines{"AB CD", "AB????? z"};
    table_.Substitute(lines, 100, 0);
    EXPECT_EQ(lines[0], "AB CD");
    EXPECT_EQ(lines[1], "AB?????||xy?????|| z");
}

TEST_F(MnemonicsTest, ExchangeLinesSelectByExactName)
{
    struct Case {
        std::string line;
        bool halvik;
        uint8_t exchange;
    };
    // An exchange line selects the slot whose stored name, blanks removed, equals columns 4 to 21
    // exactly and with the same case. With halvik set, the selected exchange is 0.
    const Case cases[] = {
        {"|||EXA", false, 5},
        {"|||   EXA   ", false, 5},
        {"|||TWIN", false, 40},  // the highest of equal names
        {"|||exa", false, 0},
        {"|||NOWHERE", false, 0},
        {"|||", false, 0},        // empty names of unused slots do not match
        {"|||EXA", true, 0},
        {"|||ABCDEFGHIJKLMNOPQRSTUV", false, 9},  // columns 4 to 21 only
        {"|||All Exchanges", false, 0},
        // Table names count without their blanks, as when a report is stored.
        {"|||EXB", false, 11},
        {"|||EXC", false, 12},
    };
    names_[11] = " EXB";
    names_[12] = "EXC  ";
    names_[5] = "EXA";
    names_[7] = "TWIN";
    names_[40] = "TWIN";
    names_[64] = "EXA";  // memory-only slot, never selected
    names_[9] = "ABCDEFGHIJKLMNOPQR";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        table_ = MnemonicTable{};
        // The exchange line falls between blocks, so entry 0 (rrn 50) keeps exchange 0 and entry 1
        // (rrn 100) takes the selected one.
        Load({"||50", "|AAA|bbb|", c.line, "||100", "|SLIF|link|"}, c.halvik);
        ASSERT_EQ(table_.MnemLast, 1);
        // The unary + prints uint8_t values as numbers in failure messages.
        EXPECT_EQ(+table_.MnemTable[0].Exchange, 0);
        EXPECT_EQ(+table_.MnemTable[1].Exchange, c.exchange);
    }

    table_ = MnemonicTable{};
    Load({"|||EXA", "||100", "|SLIF|link|"});
    // With an exchange set on the block, only a call that passes that same exchange substitutes;
    // calls with 0 or 6 leave the line alone.
    for (uint8_t exchange : {0, 5, 6}) {
        std::vector<std::string> lines{"SLIF"};
        table_.Substitute(lines, 100, exchange);
        EXPECT_EQ(lines[0], exchange == 5 ? "SLIF||link||" : "SLIF");
    }
}

TEST_F(MnemonicsTest, OnlyFortyNineBlocksTakeEffect)
{
    std::vector<std::string> file;
    // 60 blocks with one pair each; only the first 49 are kept, so MnemLast is index 48, which
    // holds rrn 49.
    for (int i = 1; i <= 60; ++i) {
        file.push_back("||" + std::to_string(i));
        file.push_back("|FIND|rrn " + std::to_string(i) + "|");
    }
    Load(file);
    ASSERT_EQ(table_.MnemLast, 48);
    EXPECT_EQ(+table_.MnemTable[48].Rrn, 49);
    EXPECT_EQ(table_.MnemSearch.size(), 49u);
    for (int16_t rrn : {1, 49, 50, 60}) {
        std::vector<std::string> lines{"FIND"};
        table_.Substitute(lines, rrn, 0);
        EXPECT_EQ(lines[0], rrn <= 49 ? "FIND||rrn " + std::to_string(rrn) + "||" : "FIND");
    }
}

TEST_F(MnemonicsTest, TrailingPairlessBlocks)
{
    // 200 is kept as a block with no pairs (FirstPair -1), and the trailing 300 is dropped. With
    // the pop-up switch on, Substitute returns true for any rrn in the table, even when no pair
    // changes the line.
    Load({"DO_POP_UP_FOR_THESE_RRNS=TRUE", "||100", "|AAA|bbb|", "||200", "||300"});
    EXPECT_TRUE(table_.MnemPopUp);
    ASSERT_EQ(table_.MnemLast, 1);
    EXPECT_EQ(+table_.MnemTable[1].Rrn, 200);
    EXPECT_EQ(+table_.MnemTable[1].FirstPair, -1);

    std::vector<std::string> lines{"AAA"};
    EXPECT_TRUE(table_.Substitute(lines, 200, 0));
    EXPECT_EQ(lines[0], "AAA");
    EXPECT_FALSE(table_.Substitute(lines, 300, 0));
    EXPECT_TRUE(table_.Substitute(lines, 100, 0));
    EXPECT_EQ(lines[0], "AAA||bbb||");
}

TEST_F(MnemonicsTest, OneRrnLineIsApplied)
{
    // The upper-case file name is still found. A single block gives MnemLast 0, and the listing is
    // not empty.
    WriteFile({"||7", "|AAA|bbb|"}, "KESTOVA.MNM");
    const auto listing = table_.LoadMnemData(DataDir(), names_, false);
    EXPECT_FALSE(listing.empty());
    ASSERT_EQ(table_.MnemLast, 0);
    std::vector<std::string> lines{"AAA"};
    EXPECT_FALSE(table_.Substitute(lines, 7, 0));
    EXPECT_EQ(lines[0], "AAA||bbb||");
}

TEST_F(MnemonicsTest, ByteOrderMarkDoesNotHideTheFirstLine)
{
    WriteFile({"\xEF\xBB\xBF||7", "|AAA|bbb|"});
    table_.LoadMnemData(DataDir(), names_, false);
    ASSERT_EQ(table_.MnemLast, 0);
    std::vector<std::string> lines{"AAA"};
    table_.Substitute(lines, 7, 0);
    EXPECT_EQ(lines[0], "AAA||bbb||");
}

// Saved as UTF-8 with its mark, the file's letters find the reports' single
// bytes and go into them as single bytes.
TEST_F(MnemonicsTest, AUtf8FileWithAByteOrderMarkMatchesAndWritesSingleBytes)
{
    // The report line and the expected output hold only single bytes, while the file holds
    // multi-byte sequences after its mark.
    WriteFile({"\xEF\xBB\xBF||7", "|\xC3\x85\xC3\x84\xC3\x96|\xC3\xA9 \xC3\xBC|"});
    table_.LoadMnemData(DataDir(), names_, false);
    ASSERT_EQ(table_.MnemLast, 0);
    std::vector<std::string> lines{"\xC5\xC4\xD6"};
    table_.Substitute(lines, 7, 0);
    EXPECT_EQ(lines[0], "\xC5\xC4\xD6||\xE9 \xFC||");
}

// A file copied twice in text mode ends its lines CR CR LF: the switches
// still read, and no CR reaches a stored line through a replacement.
TEST_F(MnemonicsTest, CrCrLfLinesReadWithoutTheCr)
{
    // WriteFile adds CRLF after these "\r" endings. The last pair has no closing bar and is still
    // read.
    WriteFile({"SUBSTITUTE=TRUE\r", "||7\r", "|AAA|bbb\r"});
    table_.LoadMnemData(DataDir(), names_, false);
    ASSERT_EQ(table_.MnemLast, 0);
    EXPECT_TRUE(table_.MnemSubstitute);
    std::vector<std::string> lines{"x AAA y"};
    table_.Substitute(lines, 7, 0);
    EXPECT_EQ(lines[0], "x ||bbb|| y");
}

TEST_F(MnemonicsTest, ListsTheLoadedTable)
{
    names_[5] = "EXA";
    // Each entry line of the listing shows rrn, first pair, last pair and exchange, with -1
    // printed as "000-1". The blocks 12 and 345 share pairs 1 and 2 once "||0" is skipped. The
    // exchange 05 set after 1692 shows on every later block, 7 stays as a pairless block, and 8 is
    // dropped.
    const auto listing = Load({
        "; comment",
        "x",
        "DO_POP_UP_FOR_THESE_RRNS=TRUE",  // before any RRN: no pair
        "||1692",
        "|SLIF|signalling link|",
        "|||EXA",
        "||12",
        "||0",  // ignored
        "||345",
        "|AB|cd|",
        "X|Y",
        "||7",
        "||8",
    });
    const std::vector<std::string> expected{
        "---",
        "01692 00000 00000 00",
        "  \"SLIF\"->\"signalling link\"",
        "00012 00001 00002 05",
        "  \"AB?????\"->\"cd?????\"",
        "  \"X?????\"->\"Y?????\"",
        "00345 00001 00002 05",
        "  \"AB?????\"->\"cd?????\"",
        "  \"X?????\"->\"Y?????\"",
        "00007 000-1 000-1 05",
    };
    EXPECT_EQ(listing, expected);
    EXPECT_FALSE(table_.MnemLoaded);
}

TEST_F(MnemonicsTest, MissingFileLeavesTheTableEmpty)
{
    // A missing file logs nothing, returns an empty listing, and leaves MnemLast at -1, so
    // Substitute changes nothing and returns false.
    ErrorText().Take();
    EXPECT_TRUE(table_.LoadMnemData(DataDir(), names_, false).empty());
    EXPECT_EQ(table_.MnemLast, -1);
    EXPECT_FALSE(table_.MnemLoaded);
    EXPECT_TRUE(ErrorText().Empty());
    std::vector<std::string> lines{"AAA"};
    EXPECT_FALSE(table_.Substitute(lines, 0, 0));
    EXPECT_EQ(lines[0], "AAA");
}

TEST_F(MnemonicsTest, FaultKeepsWhatWasReadAndBlocksReloading)
{
    ErrorText().Take();
    // 40000 does not fit an int16_t. Loading stops with "LoadMnemData+ " logged and an empty
    // listing, but block 100 and its one pair stay.
    EXPECT_TRUE(Load({"||100", "|AAA|bbb|", "||40000", "|CCC|ddd|"}).empty());
    EXPECT_EQ(ErrorText().Take(), "LoadMnemData+ ");
    EXPECT_TRUE(table_.MnemLoaded);
    ASSERT_EQ(table_.MnemLast, 0);
    EXPECT_EQ(+table_.MnemTable[0].LastPair, 0);

    // With MnemLoaded set by the fault, a second load leaves the table as it was: entry 0 still
    // holds rrn 100.
    EXPECT_TRUE(Load({"||200", "|CCC|ddd|"}).empty());
    EXPECT_EQ(+table_.MnemTable[0].Rrn, 100);
}

} // namespace
} // namespace kestova
