#include "core/TextRoutines.h"

#include "core/Advars.h"
#include "platform/Clock.h"
#include "platform/Process.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringDecoder>
#include <QTime>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace kestova {

namespace {

// Short texts are cut here, as a fixed 255-character buffer would do.
constexpr std::size_t kShortMax = 255;

std::string_view Short(std::string_view s)
{
    return s.substr(0, kShortMax);
}

// Right-aligned in a 20-character field, then the last Width characters.
std::string FixedWidth(std::string digits, uint16_t width, bool zeroFill)
{
    constexpr std::size_t kField = 20;
    std::string field(kField - digits.size(), ' ');
    field += digits;
    const std::size_t keep = width < kField ? width : kField;
    std::string result = field.substr(kField - keep);
    if (zeroFill) {
        for (char& c : result) {
            if (c == ' ')
                c = '0';
        }
    }
    return result;
}

int HexDigit(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

struct IntegerScan {
    uint64_t magnitude = 0;  // digits read so far, without the sign
    bool negative = false;
    bool digits = false;     // at least one digit was read
    bool complete = false;   // the text was read to its end
};

// One reader for all conversions. The tolerant one skips leading blanks and
// also takes a bare "x"/"X" as the hexadecimal prefix; the wide one reads
// 64-bit values.
IntegerScan ScanInteger(std::string_view s, bool tolerant, bool wide = false)
{
    IntegerScan scan;
    std::size_t i = 0;
    if (tolerant) {
        while (i < s.size() && s[i] == ' ')
            ++i;
    }
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        scan.negative = s[i] == '-';
        ++i;
    }

    bool hex = false;
    if (i < s.size()) {
        if (s[i] == '$' || (tolerant && (s[i] == 'x' || s[i] == 'X'))) {
            hex = true;
            ++i;
        } else if (s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
            hex = true;
            i += 2;
        }
    }

    // Decimal stays within the signed type (one more for a negative value);
    // hexadecimal may use all its bits.
    const uint64_t limit = wide ? (hex ? ~0ull : scan.negative ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull)
                                : (hex ? 0xFFFFFFFFull : scan.negative ? 0x80000000ull : 0x7FFFFFFFull);
    const unsigned base = hex ? 16 : 10;
    uint64_t value = 0;
    for (; i < s.size(); ++i) {
        const int d = HexDigit(static_cast<unsigned char>(s[i]));
        if (d < 0 || static_cast<unsigned>(d) >= base)
            break;
        if (value > (limit - static_cast<unsigned>(d)) / base)
            break;
        value = value * base + static_cast<unsigned>(d);
        scan.digits = true;
    }
    scan.magnitude = value;
    scan.complete = i == s.size();
    return scan;
}

std::string EightDigitDate(const QDate& d)
{
    if (!d.isValid() || d.year() < 1 || d.year() > 9999)
        return {};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year(), d.month(), d.day());
    return buf;
}

QDate ParseEightDigitDate(std::string_view s)
{
    if (s.size() != 8)
        return {};
    int parts[3] = {0, 0, 0};
    const std::size_t ends[3] = {4, 6, 8};
    std::size_t i = 0;
    for (int p = 0; p < 3; ++p) {
        for (; i < ends[p]; ++i) {
            if (s[i] < '0' || s[i] > '9')
                return {};
            parts[p] = parts[p] * 10 + (s[i] - '0');
        }
    }
    if (parts[0] < 1)
        return {};
    return QDate(parts[0], parts[1], parts[2]);
}

// A text that is no date counts as today; a result outside the years
// 1..9999 is empty.
std::string DayOffset(std::string_view yyyymmdd, int days)
{
    QDate d = ParseEightDigitDate(yyyymmdd.substr(0, 8));
    if (!d.isValid())
        d = CurrentClock().Now().date();
    return EightDigitDate(d.addDays(days));
}

} // namespace

CharSet::CharSet(std::string_view chars)
{
    for (char c : chars)
        bits_.set(static_cast<unsigned char>(c));
}

int WordCount(std::string_view S, const CharSet& Delims)
{
    int count = 0;
    std::size_t i = 0;
    while (i < S.size()) {
        while (i < S.size() && Delims.Contains(static_cast<unsigned char>(S[i])))
            ++i;
        if (i < S.size())
            ++count;
        while (i < S.size() && !Delims.Contains(static_cast<unsigned char>(S[i])))
            ++i;
    }
    return count;
}

int WordPosition(int N, std::string_view S, const CharSet& Delims)
{
    int count = 0;
    std::size_t i = 0;
    while (i < S.size() && count != N) {
        while (i < S.size() && Delims.Contains(static_cast<unsigned char>(S[i])))
            ++i;
        if (i < S.size()) {
            ++count;
            if (count == N)
                return static_cast<int>(i + 1);
        }
        while (i < S.size() && !Delims.Contains(static_cast<unsigned char>(S[i])))
            ++i;
    }
    return 0;
}

std::string ExtractWord(int N, std::string_view S, const CharSet& Delims)
{
    std::string word;
    const int pos = WordPosition(N, S, Delims);
    if (pos == 0)
        return word;
    for (std::size_t i = static_cast<std::size_t>(pos) - 1u; i < S.size() && word.size() < kShortMax; ++i) {
        if (Delims.Contains(static_cast<unsigned char>(S[i])))
            break;
        word += S[i];
    }
    return word;
}

std::string RepeatStr(std::string_view S, int Count)
{
    if (Count > 255)
        throw std::out_of_range("RepeatStr: count above 255");
    std::string result;
    S = Short(S);
    for (int n = 0; n < Count && result.size() < kShortMax; ++n)
        result += S;
    if (result.size() > kShortMax)
        result.resize(kShortMax);
    return result;
}

std::string UpperStr(std::string_view S)
{
    std::string result(S);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

std::string_view TrimRightView(std::string_view S)
{
    std::size_t n = S.size();
    while (n > 0 && static_cast<unsigned char>(S[n - 1]) <= 32)
        --n;
    return S.substr(0, n);
}

std::string TrimRightStr(std::string_view S) { return std::string(TrimRightView(S)); }

std::string TrimStr(std::string_view S)
{
    std::size_t first = 0;
    while (first < S.size() && static_cast<unsigned char>(S[first]) <= 32)
        ++first;
    return TrimRightStr(S.substr(first));
}

std::string_view WithoutByteOrderMark(std::string_view text)
{
    if (text.starts_with(Utf8ByteOrderMark))
        text.remove_prefix(Utf8ByteOrderMark.size());
    return text;
}

std::string Utf8AsLatin1(std::string_view text)
{
    // Text that is no UTF-8 (reports copied onto the end of a marked file)
    // already holds single bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (utf8.hasError())
        return std::string(text);
    return decoded.toLatin1().toStdString();
}

bool SavedAsUtf16(std::string_view text)
{
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF"))
        return true;
    // Without the mark, the zero halves of the first two characters give it
    // away: no text in a single-byte form holds a zero byte. A stray zero
    // byte followed by the line end written after it does not pass for one.
    if (text.size() < 2)
        return false;
    const bool bigEndian = text[0] == '\0';
    for (std::size_t i = 0; i < std::min<std::size_t>(text.size(), 4); ++i)
        if ((text[i] == '\0') != (bigEndian == (i % 2 == 0)))
            return false;
    return true;
}

std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

std::string_view FirstLine(std::string_view text) { return text.substr(0, text.find_first_of("\r\n")); }

bool StartsWithNumber(std::string_view text)
{
    std::size_t i = text.find_first_not_of(' ');
    if (i != std::string_view::npos && (text[i] == '+' || text[i] == '-'))
        ++i;
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

std::string LongToText(int32_t Value, uint16_t Width, bool ZeroFill)
{
    return FixedWidth(std::to_string(Value), Width, ZeroFill);
}

std::string Int64ToText(int64_t Value, uint16_t Width, bool ZeroFill)
{
    return FixedWidth(std::to_string(Value), Width, ZeroFill);
}

std::string WordToText(uint16_t Value, uint16_t Width, bool ZeroFill)
{
    return FixedWidth(std::to_string(Value), Width, ZeroFill);
}

std::string WordToHex(uint16_t Value)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string result = "$";
    for (int shift = 12; shift >= 0; shift -= 4)
        result += kDigits[(Value >> shift) & 0xF];
    return result;
}

int32_t TextToLong(std::string_view S)
{
    const IntegerScan scan = ScanInteger(Short(S), true);
    // A conversion that stopped early keeps what it read, unsigned.
    if (scan.complete && scan.negative)
        return static_cast<int32_t>(0u - static_cast<uint32_t>(scan.magnitude));
    return static_cast<int32_t>(scan.magnitude);
}

int64_t TextToInt64(std::string_view S)
{
    const IntegerScan scan = ScanInteger(Short(S), true, true);
    if (scan.complete && scan.negative)
        return static_cast<int64_t>(0ull - scan.magnitude);
    return static_cast<int64_t>(scan.magnitude);
}

int16_t TextToWord(std::string_view S)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(TextToLong(S))));
}

int16_t TextToWord2(std::string_view S)
{
    return TextToWord(S);
}

bool StrictTextToLong(std::string_view S, int32_t& Value)
{
    const IntegerScan scan = ScanInteger(S, false);
    if (!scan.complete || !scan.digits)
        return false;
    const auto magnitude = static_cast<uint32_t>(scan.magnitude);
    Value = static_cast<int32_t>(scan.negative ? 0u - magnitude : magnitude);
    return true;
}

std::string TodayYYYYMMDD()
{
    return EightDigitDate(CurrentClock().Now().date());
}

std::string NowHHNNSS()
{
    const QTime t = CurrentClock().Now().time();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", t.hour(), t.minute(), t.second());
    return buf;
}

std::string PreviousDayS(std::string_view yyyymmdd)
{
    const std::string day = DayOffset(yyyymmdd, -1);
    return day.empty() ? std::string(10, ' ') : day;
}

std::string NextDayS(std::string_view yyyymmdd)
{
    return DayOffset(yyyymmdd, 1);
}

std::array<uint32_t, 16> ColorTable = {};

void InitColorTable(bool Color)
{
    Advars().ColorReports = Color;
    ColorTable = {
        0x000000, // black
        0x800000, // maroon
        0x008000, // green
        0x808000, // olive
        0x000080, // navy
        0x800080, // purple
        0x008080, // teal
        0xC0C0C0, // silver
        0x808080, // grey
        0xFF0000, // red
        0x00FF00, // lime
        0xFFFF00, // yellow
        0x0000FF, // blue
        0xFF00FF, // fuchsia
        0x00FFFF, // aqua
        0xFFFFFF, // white
    };
}

int RunProgram(const std::string& CommandLine, uint16_t /*Show*/)
{
    // The program path alone, no shell and no PATH search; window states do
    // not apply here.
    return StartProgram(CommandLine, {});
}

} // namespace kestova
