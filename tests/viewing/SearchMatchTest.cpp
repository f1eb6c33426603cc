/*
 * Checks the search helpers: MakeSearchTexts upper-cases both texts and turns "->" into an empty
 * text, MarkSearchHits applies AND/OR, reports the first line holding either text and overwrites
 * each hit line's first two columns with "->", and SearchDateLabel formats a record's date and
 * time.
 */
#include "viewing/SearchMatch.h"

#include <gtest/gtest.h>

namespace kestova {
namespace {

using Lines = std::vector<std::string>;

TEST(SearchMatch, TextsAreUpperCasedAndArrowIsIgnored)
{
    const SearchTexts t = MakeSearchTexts("abc", "->", SearchOr);
    EXPECT_EQ(t.SearchText1, "ABC");
    EXPECT_EQ(t.SearchText2, "");
    EXPECT_EQ(t.SearchAndOr, SearchOr);
    EXPECT_EQ(MakeSearchTexts("->", "x-y", SearchAnd).SearchText1, "");
    EXPECT_EQ(MakeSearchTexts("->", "x-y", SearchAnd).SearchText2, "X-Y");
}

TEST(SearchMatch, AndOrTable)
{
    // "ALPHA" in line 1, "BRAVO" in line 3: both in different lines.
    const Lines report = {"HEADER", "  alpha one", "  nothing", "  Bravo two"};
    struct Case {
        const char* t1;
        const char* t2;
        int16_t andOr;
        bool hit;
        int first;
    };
    const Case cases[] = {
        {"ALPHA", "", SearchAnd, true, 1},        {"ALPHA", "BRAVO", SearchAnd, true, 1},
        {"ALPHA", "ZULU", SearchAnd, false, 1},   {"ZULU", "BRAVO", SearchAnd, false, 3},
        {"ZULU", "BRAVO", SearchOr, true, 3},     {"ALPHA", "ZULU", SearchOr, true, 1},
        {"ZULU", "", SearchOr, false, -1},        {"", "BRAVO", SearchOr, true, 3},
        {"", "BRAVO", SearchAnd, false, 3},       {"HEAD", "", SearchAnd, true, 0},
    };
    for (const auto& c : cases) {
        Lines lines = report;
        const SearchOutcome out = MarkSearchHits(lines, SearchTexts{c.t1, c.t2, c.andOr});
        EXPECT_EQ(out.Hit, c.hit) << c.t1 << "/" << c.t2 << "/" << c.andOr;
        EXPECT_EQ(out.FirstHitLine, c.first) << c.t1 << "/" << c.t2 << "/" << c.andOr;
    }
}

TEST(SearchMatch, MatchingLinesAreMarkedInTheirFirstTwoColumns)
{
    Lines lines = {"HEADER", "  alpha one", "x", "", "ALPHA"};
    const SearchOutcome out = MarkSearchHits(lines, SearchTexts{"A", "", SearchAnd});
    EXPECT_TRUE(out.Hit);
    // Matching ignores case, as "alpha" hits "A"; lines without the text, and empty ones, are left
    // as they were.
    EXPECT_EQ(lines, (Lines{"->ADER", "->alpha one", "x", "", "->PHA"}));
    Lines one = {"a"};
    MarkSearchHits(one, SearchTexts{"A", "", SearchAnd});
    // A one-character hit line grows to the two-character marker.
    EXPECT_EQ(one, Lines{"->"});
    // A marked line does not match "->": the window never passes it.
    Lines marked = {"->marked"};
    EXPECT_FALSE(MarkSearchHits(marked, MakeSearchTexts("->", "", SearchAnd)).Hit);
}

TEST(SearchMatch, DateLabel)
{
    T_ReportIndex_rec rec;
    rec.SetDate("20261214");
    rec.SetTime("093005");
    // Eight date digits and six time digits become "YYYY-MM-DD HH:MM:SS".
    EXPECT_EQ(SearchDateLabel(rec), "2026-12-14 09:30:05");
}

} // namespace
} // namespace kestova
