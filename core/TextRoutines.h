#pragma once
// Small text, number and date routines used throughout both programs. Report
// text is 8-bit bytes; characters compare as unsigned.

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestova {

// A set of byte values used as word delimiters.
class CharSet {
public:
    CharSet() = default;
    CharSet(std::string_view chars);  // NOLINT: implicit from a list of characters
    CharSet(const char* chars) : CharSet(std::string_view(chars)) {}  // NOLINT
    bool Contains(unsigned char c) const { return bits_.test(c); }
    CharSet& Add(unsigned char c) { bits_.set(c); return *this; }

private:
    std::bitset<256> bits_;
};

int WordCount(std::string_view S, const CharSet& Delims);
// 1-based position of the N-th word's first character; 0 when there is none.
int WordPosition(int N, std::string_view S, const CharSet& Delims);
// The N-th word (at most 255 characters); empty when there is none.
std::string ExtractWord(int N, std::string_view S, const CharSet& Delims);

// S repeated Count times, cut at 255 characters; Count <= 0 gives "".
// A Count above 255 is the caller's fault: std::out_of_range.
std::string RepeatStr(std::string_view S, int Count);
std::string UpperStr(std::string_view S);      // only 'a'..'z' change
std::string TrimRightStr(std::string_view S);  // drops trailing bytes <= 32
std::string_view TrimRightView(std::string_view S);
std::string TrimStr(std::string_view S);       // drops leading and trailing bytes <= 32
// The UTF-8 byte-order mark some editors put at the start of a text file.
inline constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";
// text without a leading Utf8ByteOrderMark.
std::string_view WithoutByteOrderMark(std::string_view text);
// UTF-8 text as the single bytes report text holds, "?" for a letter that has
// none (tables and report files an editor saved as UTF-8 with the mark);
// text that is no UTF-8 is kept as it is.
std::string Utf8AsLatin1(std::string_view text);
// True when text is UTF-16, with its byte-order mark or without (one zero
// byte among the first two): none of its lines reads in the single-byte
// form, so a reader must not take it as empty.
bool SavedAsUtf16(std::string_view text);
// CR and LF become blanks: text that must stay on one line (a log event, a mail header).
std::string OneLine(std::string text);
// text up to its first CR or LF: a value written as one line of a file, where
// a line break would forge further lines.
std::string_view FirstLine(std::string_view text);
// True when text reads as a number: blanks, an optional sign, then a digit.
// Anything else would read as 0.
bool StartsWithNumber(std::string_view text);

// Right-aligned in 20 characters, then the last Width of them; ZeroFill turns
// every blank of the result into '0' (also left of a minus sign).
std::string LongToText(int32_t Value, uint16_t Width, bool ZeroFill);
// The same for the 10-digit counters of the statistics reports.
std::string Int64ToText(int64_t Value, uint16_t Width, bool ZeroFill);
std::string WordToText(uint16_t Value, uint16_t Width, bool ZeroFill);
// "$" and four upper-case hexadecimal digits.
std::string WordToHex(uint16_t Value);

// Tolerant conversion: reads what it can and ignores the rest (see .cpp).
int32_t TextToLong(std::string_view S);
// TextToLong over 64 bits, for ten-digit counters and their sums.
int64_t TextToInt64(std::string_view S);
int16_t TextToWord(std::string_view S);
int16_t TextToWord2(std::string_view S);
// Strict conversion of a whole text: optional sign, decimal digits, or
// hexadecimal digits after "$", "0x" or "0X". False on anything else or
// when the value does not fit 32 bits.
bool StrictTextToLong(std::string_view S, int32_t& Value);

// Today as "yyyymmdd" and now as "hhnnss", from the program clock.
std::string TodayYYYYMMDD();
std::string NowHHNNSS();
// The day before / after the "yyyymmdd" date in the first 8 characters; a
// text that is no date counts as today. PreviousDayS gives 10 blanks, NextDayS
// "", when the result is no date of the years 1..9999.
std::string PreviousDayS(std::string_view yyyymmdd);
std::string NextDayS(std::string_view yyyymmdd);

// The 16 standard colours of the report view, as 0x00RRGGBB.
extern std::array<uint32_t, 16> ColorTable;
// Fills ColorTable and sets Advars().ColorReports from the Color setting.
void InitColorTable(bool Color);

// Starts the program file CommandLine (a path, no arguments, no search along
// PATH). 0 on success, else the system error code (2 for a missing file).
int RunProgram(const std::string& CommandLine, uint16_t Show);

} // namespace kestova
