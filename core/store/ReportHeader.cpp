/*
 * Reads the fields of a received report's header: sequence and report numbers, urgency, exchange,
 * and the date and time of the header line. Positions are 1-based columns, as HeaderColumns,
 * PosOf, CharAt and FindFirstCharAfterSpace use them. CheckReportDate finds the header line and
 * moves any lines above it out of the report, then takes the header's date and time and can check
 * them against the clock. ParseReportHeader works from the report's second and third lines and its
 * last lines.
 */
#include "core/store/ReportHeader.h"

#include "core/TextRoutines.h"

#include <QDate>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace kestova {

namespace {

// Highest line index searched for a late header line.
constexpr int kHeaderSearchLast = 19;

std::string LineAt(const std::vector<std::string>& lines, std::size_t i)
{
    // Past the end gives an empty line, so short reports parse as blank.
    return i < lines.size() ? lines[i] : std::string();
}

// 1-based position of the first occurrence of what in s, 0 when absent.
std::size_t PosOf(std::string_view s, std::string_view what)
{
    const std::size_t p = s.find(what);
    // PosOf("AB=C", "=") gives 3.
    return p == std::string_view::npos ? 0 : p + 1;
}

// Character at 1-based position p, or 0 past the end.
char CharAt(std::string_view s, std::size_t p)
{
    return (p >= 1 && p <= s.size()) ? s[p - 1] : '\0';
}

bool SeqMark(std::string_view s, std::size_t eq)
{
    // The mark stands five columns after '=': in "=0123+" the '+' follows the four sequence
    // digits.
    const char c = CharAt(s, eq + 5);
    return c == '+' || c == '.';
}

uint8_t UrgencyOf(std::string_view line)
{
    const std::string_view mark = line.substr(0, 3);
    if (mark == "***")
        return 3;
    if (mark == " **")
        return 2;
    if (mark == "  *")
        return 1;
    return 0;
}

bool Digits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int64_t DayHour(int year, int month, int day, int hour)
{
    // Inputs are forced into range: years below 1999 become 1999, months are clamped, a day above
    // 31 becomes 28, and a date still invalid, like 30 February, falls back to a fixed date.
    year = std::max(year, 1999);
    month = std::clamp(month, 1, 12);
    if (day < 1)
        day = 1;
    else if (day > 31)
        day = 28;
    QDate date(year, month, day);
    if (!date.isValid())
        date = QDate(1999, 11, 29);
    // An hour count from the Julian day origin, so two results subtract to a difference in hours.
    return date.toJulianDay() * 24 + hour;
}

} // namespace

std::string HeaderColumns(std::string_view line, std::size_t first, std::size_t count)
{
    // Columns past the end give empty text, and a count reaching past it is cut short.
    if (first < 1 || first > line.size())
        return {};
    return std::string(line.substr(first - 1, count));
}

uint16_t FindFirstCharAfterSpace(std::string_view S, uint16_t Start)
{
    // Start 0 counts as 1. With S "AB CD" and Start 1 it skips "AB" and the space and returns 4,
    // where 'C' stands; 0 when no word follows.
    std::size_t i = std::max<std::size_t>(Start, 1);
    while (i <= S.size() && S[i - 1] != ' ')
        ++i;
    while (i <= S.size() && S[i - 1] == ' ')
        ++i;
    return i <= S.size() ? static_cast<uint16_t>(i) : 0;
}

HeaderFields ParseReportHeader(const std::vector<std::string>& lines, NoRrnSearch noSearch)
{
    HeaderFields f;
    // lines[1], the report's second line, decides the layout; the first matching branch wins.
    const std::string l1 = TrimRightStr(LineAt(lines, 1));
    const std::size_t p = PosOf(l1, "=");
    std::string examined = l1;

    if (l1.find("ANOMALY") != std::string::npos) {
        // An anomaly report gets number 48 here, whatever else the line holds.
        f.Rrn = 48;
    } else if (p > 0 && SeqMark(l1, p)) {
        // The sequence number comes from the four columns after '=', the report number from the
        // word after the next space.
        f.SeqNo = TextToWord(HeaderColumns(l1, p + 1, 4));
        if (const uint16_t q = FindFirstCharAfterSpace(l1, static_cast<uint16_t>(p)))
            f.Rrn = TextToWord(HeaderColumns(l1, q, 4));
    } else if (HeaderColumns(l1, 5, 15) == std::string(15, ' ')) {
        if (const uint16_t q = FindFirstCharAfterSpace(l1, 6))
            f.Rrn = TextToWord(HeaderColumns(l1, q, 4));
    } else if (l1.find_first_of("/=") != std::string::npos) {
        const std::string l2 = TrimRightStr(LineAt(lines, 2));
        examined = l2;
        const std::size_t p2 = PosOf(l2, "=");
        if (p2 > 0 && SeqMark(l2, p2)) {
            f.SeqNo = TextToWord(HeaderColumns(l2, p2 + 1, 4));
            if (const uint16_t q = FindFirstCharAfterSpace(l2, static_cast<uint16_t>(p2)))
                f.Rrn = TextToWord(HeaderColumns(l2, q, 5));
        }
    } else if (l1.empty()) {
        const std::string l2 = TrimRightStr(LineAt(lines, 2));
        examined = l2;
        if (const uint16_t q = FindFirstCharAfterSpace(l2, 6))
            f.Rrn = TextToWord(HeaderColumns(l2, q, 5));
    }
    // Urgency comes from whichever line was examined.
    f.Urgency = UrgencyOf(examined);

    auto numberAfterNo = [](const std::string& line, int16_t& rrn) {
        const std::string t = TrimRightStr(line);
        const std::size_t at = t.find("NO = ");
        if (at == std::string::npos)
            return false;
        rrn = TextToWord(t.substr(at + 5, 5));
        return true;
    };
    const std::size_t n = lines.size();
    // LastTwoLines overrides any number found above, the last line winning when both carry "NO =
    // ". Otherwise the last six lines are searched, nearest the end first, only when no number was
    // found.
    if (noSearch == NoRrnSearch::LastTwoLines) {
        if (n >= 2)
            numberAfterNo(lines[n - 2], f.Rrn);
        if (n >= 1)
            numberAfterNo(lines[n - 1], f.Rrn);
    } else if (f.Rrn == 0) {
        for (std::size_t k = 0; k < 6 && k < n; ++k) {
            if (numberAfterNo(lines[n - 1 - k], f.Rrn))
                break;
        }
    }
    return f;
}

uint8_t FindExchange(std::string_view header, const ExchangeNameList& names, bool trimNames)
{
    // The exchange name sits in columns 5 to 21.
    const std::string name = TrimRightStr(HeaderColumns(header, 5, 17));
    if (name.empty())
        return 0;
    // As TrimBlanks, without making a string for each of the 64 names.
    const auto blanksTrimmed = [](std::string_view s) {
        const std::size_t b = s.find_first_not_of(' ');
        if (b == std::string_view::npos)
            return std::string_view();
        return s.substr(b, s.find_last_not_of(' ') - b + 1);
    };
    uint8_t exchange = 0;
    // The scan does not stop at a match, so the highest matching index wins; no match gives 0, the
    // same as index 0.
    for (int i = 0; i <= 63; ++i) {
        const std::string& entry = names[static_cast<std::size_t>(i)];
        if ((trimNames ? blanksTrimmed(entry) : std::string_view(entry)) == name)
            exchange = static_cast<uint8_t>(i);
    }
    return exchange;
}

bool IsHeaderLine(std::string_view line)
{
    // Columns 27 and 40 hold the '-' and ':' of a header's date and time.
    return CharAt(line, 27) == '-' && CharAt(line, 40) == ':';
}

bool HeaderDateTime(std::string_view header, std::string& yyyymmdd, std::string& hhnnss)
{
    // A header with "2024-05-20  14:30:05" from column 23 on gives "20240520" and "143005".
    const std::string date = HeaderColumns(header, 23, 4) + HeaderColumns(header, 28, 2) + HeaderColumns(header, 31, 2);
    const std::string time = HeaderColumns(header, 35, 2) + HeaderColumns(header, 38, 2) + HeaderColumns(header, 41, 2);
    if (date.size() != 8 || time.size() != 6 || !Digits(date) || !Digits(time))
        return false;
    const QDate d(std::atoi(date.substr(0, 4).c_str()), std::atoi(date.substr(4, 2).c_str()),
                  std::atoi(date.substr(6, 2).c_str()));
    const int hh = std::atoi(time.substr(0, 2).c_str());
    const int nn = std::atoi(time.substr(2, 2).c_str());
    const int ss = std::atoi(time.substr(4, 2).c_str());
    // Digit checks alone would allow month 13 or hour 24; QDate and these bounds reject them.
    if (!d.isValid() || d.year() < 1 || hh > 23 || nn > 59 || ss > 59)
        return false;
    yyyymmdd = date;
    hhnnss = time;
    return true;
}

DateCheckResult CheckReportDate(std::vector<std::string>& lines, const DateCheckRules& rules, const QDateTime& now)
{
    DateCheckResult r;
    if (!lines.empty() && IsHeaderLine(lines[0])) {
        r.DateTimeError = false;
    } else if (rules.SearchLaterHeader) {
        const std::size_t last = std::min<std::size_t>(kHeaderSearchLast, lines.size() >= 3 ? lines.size() - 3 : 0);
        for (std::size_t i = 1; i <= last; ++i) {
            if (IsHeaderLine(lines[i])) {
                const auto header = lines.begin() + static_cast<std::ptrdiff_t>(i);
                // Lines above the header are moved into Dropped and erased, so the header becomes
                // lines[0].
                r.Dropped.assign(std::make_move_iterator(lines.begin()), std::make_move_iterator(header));
                lines.erase(lines.begin(), header);
                r.DateTimeError = false;
                break;
            }
        }
    } else if (rules.LoaderCheck) {
        // The first line is left out of the LOADER search.
        r.LoaderReport = std::any_of(lines.begin() + (lines.empty() ? 0 : 1), lines.end(),
                                     [](const std::string& l) { return l.find("LOADER") != std::string::npos; });
    }
    // Only a header at lines[0] clears DateTimeError, so the reads below always have a header
    // line.
    if (r.DateTimeError)
        return r;

    if (!HeaderDateTime(lines[0], r.Date, r.Time)) {
        r.DateTimeError = true;
        r.Date.clear();
        r.Time.clear();
        return r;
    }
    if (rules.ClockTest) {
        // Header and clock both become hour counts, and more than 24 apart is an error: header
        // 20240520 at 10 against clock 20240521 at 11 is 25 hours off.
        const int64_t header = DayHour(std::atoi(r.Date.substr(0, 4).c_str()), std::atoi(r.Date.substr(4, 2).c_str()),
                                       std::atoi(r.Date.substr(6, 2).c_str()), std::atoi(r.Time.substr(0, 2).c_str()));
        const QDate today = now.date();
        const int64_t clock = DayHour(today.year(), today.month(), today.day(), now.time().hour());
        if (std::llabs(header - clock) > 24) {
            r.DateTimeError = true;
            r.Date.clear();
            r.Time.clear();
        }
    }
    return r;
}

std::string DateTimeErrorLine(const QDateTime& now, bool halvik)
{
    char stamp[32];
    const QDate d = now.date();
    const QTime t = now.time();
    // The stamp reads like "2024-05-20  14:30:05    ", four trailing spaces included.
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d  %02d:%02d:%02d    ", d.year(), d.month(), d.day(), t.hour(),
                  t.minute(), t.second());
    return (halvik ? std::string(16, ' ') + " D44 Kestovaglance " : std::string("  Date-Time Error !!  ")) + stamp;
}

} // namespace kestova
