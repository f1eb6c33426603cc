/*
 * Tests the text helpers by asserting exact inputs and outputs. They cover word splitting on a
 * delimiter set, fixed-width number text, tolerant and strict number reading, repeat, upper-case
 * and trim, UTF-16 detection, day stepping, clock-based date and time text, the colour table, and
 * running a missing program. Tests that need a fixed date install a ManualClock through
 * SetCurrentClock and pass nullptr again before they end, so later tests do not read the stopped
 * clock.
 */
#include "core/Advars.h"
#include "core/TextRoutines.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <stdexcept>
#include <string>

namespace kestova {
namespace {

// A run of delimiters counts as one gap, so "a||b" holds two words. A word number past the last
// word gives an empty string. Positions are 1-based: in "||b" the word starts at 3, and any word
// number below 1 gives position 0.
TEST(TextRoutinesTest, WordRoutinesSplitOnAnyDelimiter)
{
    const CharSet bar("|");
    EXPECT_EQ(WordCount("a||b", bar), 2);
    EXPECT_EQ(ExtractWord(2, "a||b", bar), "b");
    EXPECT_EQ(ExtractWord(3, "a||b", bar), "");
    EXPECT_EQ(WordPosition(1, "||b", bar), 3);
    EXPECT_EQ(WordCount("|||", bar), 0);
    EXPECT_EQ(WordCount("", bar), 0);
    EXPECT_EQ(WordPosition(0, "a|b", bar), 0);
    EXPECT_EQ(WordPosition(-1, "a|b", bar), 0);
    // Leading and trailing delimiters are skipped too, so the first word of "|NONE|ODD|" is
    // "NONE".
    EXPECT_EQ(ExtractWord(1, "|NONE|ODD|", bar), "NONE");

    const CharSet blanksAndComma(" ,");
    EXPECT_EQ(WordCount(" one, two ,three ", blanksAndComma), 3);
    EXPECT_EQ(ExtractWord(3, " one, two ,three ", blanksAndComma), "three");
    // In " one, two ,three " the second word "two" starts at 1-based position 7, after the blank,
    // "one", the comma and the blank.
    EXPECT_EQ(WordPosition(2, " one, two ,three ", blanksAndComma), 7);

    // High bytes are ordinary characters unless they are in the set.
    const std::string high = "\xE9t\xE9\x80x";
    // Splitting on the single byte 0x80 gives two words, so bytes above 127 are compared as
    // themselves.
    EXPECT_EQ(WordCount(high, CharSet("\x80")), 2);
    EXPECT_EQ(ExtractWord(1, high, CharSet("\x80")), "\xE9t\xE9");
}

// Only the extracted copy is cut to 255 characters. Counting and the words after the long one are
// unaffected.
TEST(TextRoutinesTest, ExtractWordKeepsAtMost255Characters)
{
    const std::string longWord(300, 'w');
    EXPECT_EQ(WordCount(longWord + "|x", CharSet("|")), 2);
    EXPECT_EQ(ExtractWord(1, longWord + "|x", CharSet("|")), std::string(255, 'w'));
    EXPECT_EQ(ExtractWord(2, longWord + "|x", CharSet("|")), "x");
}

// One row of the fixed-width tables: the value, the field width, whether to pad with zeros instead
// of blanks, and the exact text expected.
struct FixedCase {
    int32_t value;
    uint16_t width;
    bool zeroFill;
    const char* expected;
};

class LongToTextTest : public testing::TestWithParam<FixedCase> {};

// The rightmost characters are kept when the number is wider than the field, so 123456 in 4 gives
// "3456" and -123 in 2 loses its sign. Zeros go before the minus sign ("00-5"). A width of 25
// still gives only 20 characters.
TEST_P(LongToTextTest, RightAlignsAndCuts)
{
    const FixedCase& c = GetParam();
    EXPECT_EQ(LongToText(c.value, c.width, c.zeroFill), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LongToTextTest, testing::Values(
    FixedCase{7, 2, true, "07"},
    FixedCase{7, 2, false, " 7"},
    FixedCase{123456, 4, false, "3456"},
    FixedCase{-5, 4, true, "00-5"},
    FixedCase{-5, 4, false, "  -5"},
    FixedCase{-123, 2, false, "23"},
    FixedCase{42, 0, true, ""},
    FixedCase{-2147483647 - 1, 11, false, "-2147483648"},
    FixedCase{1, 25, false, "                   1"},
    FixedCase{1, 25, true, "00000000000000000001"}));

class WordToTextTest : public testing::TestWithParam<FixedCase> {};

TEST_P(WordToTextTest, RightAlignsAndCuts)
{
    const FixedCase& c = GetParam();
    // The value is cast to uint16_t first, so -1 is formatted as 65535 and zero-filled to "065535"
    // in width 6.
    EXPECT_EQ(WordToText(static_cast<uint16_t>(c.value), c.width, c.zeroFill), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, WordToTextTest, testing::Values(
    FixedCase{1234, 2, false, "34"},
    FixedCase{65535, 5, false, "65535"},
    FixedCase{-1, 6, true, "065535"},
    FixedCase{9, 3, false, "  9"},
    FixedCase{0, 2, true, "00"}));

TEST(TextRoutinesTest, WordToHexIsDollarAndFourUpperCaseDigits)
{
    // The output is always "$" plus four upper-case hex digits, zero-padded, so 0 gives "$0000".
    EXPECT_EQ(WordToHex(0xFFFF), "$FFFF");
    EXPECT_EQ(WordToHex(static_cast<uint16_t>(-1)), "$FFFF");
    EXPECT_EQ(WordToHex(0), "$0000");
    EXPECT_EQ(WordToHex(0x0A1B), "$0A1B");
}

struct ConversionCase {
    const char* text;
    int32_t expected;
};

class TextToWordTest : public testing::TestWithParam<ConversionCase> {};

// TextToWord and TextToWord2 must agree on every case. The result is compared as a signed 16-bit
// value: "65535" reads as -1 and "70000" as 70000 - 65536 = 4464.
TEST_P(TextToWordTest, ReadsWhatItCan)
{
    const ConversionCase& c = GetParam();
    EXPECT_EQ(TextToWord(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(TextToWord2(c.text), c.expected) << '"' << c.text << '"';
}

// Leading blanks are skipped and reading stops at the first character that is not a digit. Digits
// followed by junk lose a leading minus ("-12a" gives 12). "$", "x", "X", "0x" and "0X" start hex,
// and "$1G" stops at G, giving 1.
INSTANTIATE_TEST_SUITE_P(Cases, TextToWordTest, testing::Values(
    ConversionCase{"12", 12},
    ConversionCase{"  12", 12},
    ConversionCase{"12a", 12},
    ConversionCase{"12 ", 12},
    ConversionCase{"-12", -12},
    ConversionCase{"-12a", 12},
    ConversionCase{"  -12", -12},
    // A sign or a prefix without digits reads as 0.
    ConversionCase{"-", 0},
    ConversionCase{"+", 0},
    ConversionCase{"$", 0},
    ConversionCase{"- 5", 0},
    ConversionCase{"+7", 7},
    ConversionCase{"", 0},
    ConversionCase{"   ", 0},
    ConversionCase{"abc", 0},
    ConversionCase{"70000", 4464},
    ConversionCase{"65535", -1},
    ConversionCase{"$1F", 31},
    ConversionCase{"$1f", 31},
    ConversionCase{"x1F", 31},
    ConversionCase{"X10", 16},
    ConversionCase{"0x10", 16},
    ConversionCase{"0X10", 16},
    ConversionCase{"-$10", -16},
    ConversionCase{"$1G", 1}));

class TextToLongTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(TextToLongTest, ReadsWhatItCan)
{
    const ConversionCase& c = GetParam();
    EXPECT_EQ(TextToLong(c.text), c.expected) << '"' << c.text << '"';
}

// TextToLong keeps the digits read before the one that would overflow 32 bits. "99999999999" gives
// nine nines, and "$123456789" keeps eight hex digits. Hex keeps the bit pattern, so "$FFFFFFFF"
// is -1.
INSTANTIATE_TEST_SUITE_P(Cases, TextToLongTest, testing::Values(
    ConversionCase{"2147483647", 2147483647},
    ConversionCase{"-2147483648", -2147483647 - 1},
    // The digit that would overflow ends the reading; the sign is dropped.
    ConversionCase{"2147483648", 214748364},
    ConversionCase{"-2147483649", 214748364},
    ConversionCase{"99999999999", 999999999},
    ConversionCase{"$FFFFFFFF", -1},
    ConversionCase{"$7FFFFFFF", 2147483647},
    ConversionCase{"$123456789", 0x12345678},
    ConversionCase{"70000", 70000},
    ConversionCase{"-70000", -70000}));

// The 10-digit counters of the statistics reports, and where 64 bits end.
TEST(TextToInt64, ReadsTenDigitCountersWhole)
{
    // The same stop-before-overflow rule at 64 bits: one digit past INT64_MAX leaves the first
    // eighteen digits, 922337203685477580.
    const struct {
        const char* text;
        int64_t expected;
    } cases[] = {
        {"9999999999", 9999999999},
        {" 300000000", 300000000},
        {"-9999999999", -9999999999},
        {"9223372036854775807", 9223372036854775807},
        {"9223372036854775808", 922337203685477580},
        {"12a", 12},
        {"  -4294967296", -4294967296},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextToInt64(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(Int64ToText(9999999999, 10, false), "9999999999");
    // Int64ToText right-aligns in blanks to the given width.
    EXPECT_EQ(Int64ToText(250, 10, false), "       250");
}

struct StrictCase {
    const char* text;
    bool ok;
    int32_t expected;
};

class StrictTextToLongTest : public testing::TestWithParam<StrictCase> {};

TEST_P(StrictTextToLongTest, AcceptsOnlyAWholeNumber)
{
    const StrictCase& c = GetParam();
    // The output starts at 555 so the test proves that a refused text leaves it untouched.
    int32_t value = 555;
    EXPECT_EQ(StrictTextToLong(c.text, value), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(value, c.ok ? c.expected : 555) << '"' << c.text << '"';
}

// Only a whole signed decimal or a "$"/"0x"/"0X" hex number is accepted. Surrounding blanks,
// trailing characters, hex without a prefix, and the "x" prefix that TextToWord takes are all
// refused. Decimal outside 32 bits is refused, while hex up to eight digits is taken as a bit
// pattern.
INSTANTIATE_TEST_SUITE_P(Cases, StrictTextToLongTest, testing::Values(
    StrictCase{"12", true, 12},
    StrictCase{"-12", true, -12},
    StrictCase{"+12", true, 12},
    StrictCase{"0", true, 0},
    StrictCase{"2147483647", true, 2147483647},
    StrictCase{"-2147483648", true, -2147483647 - 1},
    StrictCase{"$1F", true, 31},
    StrictCase{"0x10", true, 16},
    StrictCase{"0XfF", true, 255},
    StrictCase{"$FFFFFFFF", true, -1},
    StrictCase{"", false, 0},
    StrictCase{"-", false, 0},
    StrictCase{"$", false, 0},
    StrictCase{"0x", false, 0},
    StrictCase{"x1F", false, 0},
    StrictCase{" 12", false, 0},
    StrictCase{"12 ", false, 0},
    StrictCase{"12a", false, 0},
    StrictCase{"1F", false, 0},
    StrictCase{"2147483648", false, 0},
    StrictCase{"-2147483649", false, 0},
    StrictCase{"$100000000", false, 0}));

TEST(TextRoutinesTest, RepeatStrCountsAndCuts)
{
    // A count of zero or below gives an empty string. The result is cut at 255 characters, so 64
    // copies of "abcd" lose their last byte. A count of 256 throws std::out_of_range, even with a
    // one-character string.
    EXPECT_EQ(RepeatStr("ab", 3), "ababab");
    EXPECT_EQ(RepeatStr("ab", 0), "");
    EXPECT_EQ(RepeatStr("ab", -4), "");
    EXPECT_EQ(RepeatStr("abcd", 64), RepeatStr("abcd", 63) + "abc");
    EXPECT_EQ(RepeatStr("abc", 255).size(), 255u);
    EXPECT_EQ(RepeatStr("-", 255), std::string(255, '-'));
    EXPECT_THROW(RepeatStr("-", 256), std::out_of_range);
}

TEST(TextRoutinesTest, UpperAndTrimTouchOnlyTheirBytes)
{
    // Only a to z change. Punctuation next to the letters in ASCII and bytes above 127 stay as
    // they are.
    EXPECT_EQ(UpperStr("abz AZ 09 {`}"), "ABZ AZ 09 {`}");
    EXPECT_EQ(UpperStr("\xE9\xE0\xFF"), "\xE9\xE0\xFF");

    // Trailing blanks, tabs, CR, LF and zero bytes are removed. Leading blanks and a trailing 0x80
    // are kept, and a text of only such bytes becomes empty.
    EXPECT_EQ(TrimRightStr("text \t\r\n"), "text");
    EXPECT_EQ(TrimRightStr(std::string("text\0 ", 6)), "text");
    EXPECT_EQ(TrimRightStr("  lead"), "  lead");
    EXPECT_EQ(TrimRightStr("text\x80"), "text\x80");
    EXPECT_EQ(TrimRightStr(" \r\n"), "");
}

// Editors save UTF-16 with or without the mark; a text file in a single-byte
// form never holds a zero byte among its first two.
TEST(TextRoutinesTest, SavedAsUtf16KnowsTheFileWithOrWithoutItsMark)
{
    using namespace std::string_literals;
    // A byte-order mark, or a zero byte in either of the first two places, marks UTF-16. A zero
    // followed by CR LF counts as a stray zero, not UTF-16. The UTF-8 mark and an empty text are
    // not UTF-16.
    const struct {
        std::string text;
        bool utf16;
    } cases[] = {
        {"\xFF\xFE[\0"s, true},  {"\xFE\xFF\0["s, true},    {"[\0S\0"s, true},        {"\0[\0S"s, true},
        {"\0\r"s, true},          {"\xEF\xBB\xBF[S]"s, false}, {"[S]\r\n"s, false},     {""s, false},
        {"["s, false},            {"\xFF"s, false},          {"\xC3\xA9t\xC3\xA9"s, false},
        // A stray zero byte with the line end written after it.
        {"\0\r\n"s, false},       {"\0\r\n[S]\r\n"s, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SavedAsUtf16(c.text), c.utf16) << testing::PrintToString(c.text);
}

// Dates are YYYYMMDD. 2024 and 2000 have 29 February and 2023 does not, so stepping across the end
// of February differs by year.
TEST(TextRoutinesTest, DayStepsCrossMonthYearAndLeapDay)
{
    struct {
        const char* day;
        const char* previous;
        const char* next;
    } const cases[] = {
        {"20240301", "20240229", "20240302"},
        {"20240229", "20240228", "20240301"},
        {"20230301", "20230228", "20230302"},
        {"20230228", "20230227", "20230301"},
        {"20250101", "20241231", "20250102"},
        {"20241231", "20241230", "20250101"},
        {"20000229", "20000228", "20000301"},
        {"20240430", "20240429", "20240501"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PreviousDayS(c.day), c.previous) << c.day;
        EXPECT_EQ(NextDayS(c.day), c.next) << c.day;
    }
    // Only the first eight characters count.
    EXPECT_EQ(NextDayS("202401011"), "20240102");
    // A text that is no date counts as today.
    ManualClock clock(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
    SetCurrentClock(&clock);
    // Each bad text is taken as the clock's day, 20261214: too short, 29 February in a year
    // without it, month 13, a letter O among the digits, and 1900-02-29.
    for (const char* bad : {"", "2024013", "20230229", "20241301", "2024O101", "19000229"}) {
        EXPECT_EQ(PreviousDayS(bad), "20261213") << bad;
        EXPECT_EQ(NextDayS(bad), "20261215") << bad;
    }
    SetCurrentClock(nullptr);
    // Stepping before the first representable day gives ten blanks, and stepping past the last
    // gives an empty string.
    EXPECT_EQ(PreviousDayS("00010101"), "          ");
    EXPECT_EQ(NextDayS("99991231"), "");
}

TEST(TextRoutinesTest, TodayAndNowFollowTheProgramClock)
{
    ManualClock clock(QDateTime(QDate(2024, 2, 9), QTime(7, 5, 3)));
    SetCurrentClock(&clock);
    EXPECT_EQ(TodayYYYYMMDD(), "20240209");
    EXPECT_EQ(NowHHNNSS(), "070503");
    // Set changes what later calls read without installing the clock again.
    clock.Set(QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)));
    EXPECT_EQ(TodayYYYYMMDD(), "20251231");
    EXPECT_EQ(NowHHNNSS(), "235959");
    SetCurrentClock(nullptr);
}

TEST(TextRoutinesTest, InitColorTableFillsSixteenColoursAndFlag)
{
    // The argument is copied into Advars().ColorReports, and the table is filled whichever way the
    // flag is set.
    InitColorTable(true);
    EXPECT_TRUE(Advars().ColorReports);
    EXPECT_EQ(ColorTable[0], 0x000000u);
    EXPECT_EQ(ColorTable[1], 0x800000u);
    EXPECT_EQ(ColorTable[4], 0x000080u);
    EXPECT_EQ(ColorTable[7], 0xC0C0C0u);
    EXPECT_EQ(ColorTable[8], 0x808080u);
    // Entries 8 to 15 are the bright forms of 0 to 7 where checked: 1 is 0x800000 and 9 is
    // 0xFF0000, 4 is 0x000080 and 12 is 0x0000FF.
    EXPECT_EQ(ColorTable[9], 0xFF0000u);
    EXPECT_EQ(ColorTable[12], 0x0000FFu);
    EXPECT_EQ(ColorTable[14], 0x00FFFFu);
    EXPECT_EQ(ColorTable[15], 0xFFFFFFu);
    InitColorTable(false);
    EXPECT_FALSE(Advars().ColorReports);
}

} // namespace
} // namespace kestova

TEST(RunProgramTest, MissingProgramGivesFileNotFound)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A path in an empty temporary folder cannot exist, and the result for it is 2.
    EXPECT_EQ(kestova::RunProgram(dir.path().toStdString() + "/NoSuchProgram.exe", 1), 2);
}
