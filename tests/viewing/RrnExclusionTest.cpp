/*
 * Checks RrnExclusionList: Add takes typed text as a number from 1 to 99999, refuses repeats and
 * stores it as five-digit zero-padded text; Excluded compares against that text; OkHides is true
 * only while the list is empty; Remove ignores indexes outside the list.
 */
#include "viewing/RrnExclusion.h"

#include <gtest/gtest.h>

namespace kestova {
namespace {

TEST(RrnExclusion, AddReadsTheFieldAsANumberOnce)
{
    struct Case {
        const char* typed;
        bool added;
    };
    const Case cases[] = {
        {"121", true}, {"0121", false}, {"00121", false},  // one entry "00121"
        {"0", false},  {"00000", false}, {"abc", false}, {"", false}, {"12x", false}, {"-5", false},
        {" 168 ", true}, {"7403", true},
        // Past five digits: cut to its last five it would hide another RRN.
        {"123456", false}, {"100000", false}, {"99999", true}, {"99999", false},
    };
    RrnExclusionList list;
    // "0121" and "00121" fail because both read as 121, which is already added; the second "99999"
    // fails for the same reason.
    for (const auto& c : cases)
        EXPECT_EQ(list.Add(c.typed), c.added) << c.typed;
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"00121", "00168", "07403", "99999"}));
}

TEST(RrnExclusion, WalkComparesFiveDigitTextAndNeverExcludesZero)
{
    RrnExclusionList list;
    list.Add("121");
    EXPECT_TRUE(list.Excluded("00121"));
    // Only the padded form matches, so the unpadded "121" is not found.
    EXPECT_FALSE(list.Excluded("121"));
    EXPECT_FALSE(list.Excluded("00122"));
    EXPECT_FALSE(list.Excluded("00000"));
    EXPECT_EQ(RrnText(0), "00000");
    EXPECT_EQ(RrnText(8362), "08362");
}

TEST(RrnExclusion, OkHidesTheWindowOnlyWhenNothingIsHidden)
{
    RrnExclusionList list;
    EXPECT_TRUE(list.OkHides());
    list.Add("35");
    list.Add("1567");
    EXPECT_FALSE(list.OkHides());
    // Indexes -1 and 7 lie outside the two entries and remove nothing.
    list.Remove(-1);  // nothing selected
    list.Remove(7);
    EXPECT_EQ(list.Entries().size(), 2u);
    list.Remove(0);
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"01567"}));
    EXPECT_FALSE(list.OkHides());
    list.Clear();
    EXPECT_TRUE(list.OkHides());
}

} // namespace
} // namespace kestova
