#pragma once
// Reading a report's header: report number, sequence number and urgency from
// the lines below it, the exchange from its name columns, and the test of its
// date and time against the clock. Both programs' store writers run these
// with their own rules. Columns count from 1, lines from 0.

#include "core/Tables.h"

#include <QDateTime>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestova {

// Characters first..first+count-1 of line (1-based); what exists of them.
std::string HeaderColumns(std::string_view line, std::size_t first, std::size_t count);

// From start (1-based): the first blank, then the first non-blank after it;
// its position, 0 when there is none.
uint16_t FindFirstCharAfterSpace(std::string_view S, uint16_t Start);

// Where a report number given as "NO = nnnnn" is looked for.
enum class NoRrnSearch {
    LastTwoLines,      // next-to-last, then last line; the last one found wins
    LastSixWhenNone,   // only when no number was found yet: the last six lines, last first
};

struct HeaderFields {
    int16_t Rrn = 0;  // a five-digit number above 32767 keeps its low 16 bits
    int16_t SeqNo = 0;
    uint8_t Urgency = 0;  // 0 none, 1 "  *", 2 " **", 3 "***"
};

// Line 0 is the header; lines 1 and 2 carry urgency, sequence and report
// number in one of the known layouts.
HeaderFields ParseReportHeader(const std::vector<std::string>& lines, NoRrnSearch noSearch);

// The exchange whose name equals columns 5-21 of the header (right-trimmed);
// the highest of 0..63 wins, 0 when none does. trimNames compares with the
// table names trimmed at both ends. A blank name field names no exchange:
// it must not match an empty table slot.
uint8_t FindExchange(std::string_view header, const ExchangeNameList& names, bool trimNames);

// A header has '-' in column 27 and ':' in column 40.
bool IsHeaderLine(std::string_view line);

// The header's date (columns 23-26, 28-29, 31-32) as yyyymmdd and time
// (35-36, 38-39, 41-42) as hhnnss, when every one is a digit and they form a
// real date and time of day. They name the day's folder and files, so
// nothing else may pass.
bool HeaderDateTime(std::string_view header, std::string& yyyymmdd, std::string& hhnnss);

struct DateCheckRules {
    bool SearchLaterHeader = false;  // look for the header among lines 1..19
    bool LoaderCheck = false;        // without a header: "LOADER" lines mark a loader report
    bool ClockTest = true;           // compare with the clock (not while importing)
};

struct DateCheckResult {
    bool DateTimeError = true;
    bool LoaderReport = false;
    std::string Date;  // the header's, when DateTimeError is clear
    std::string Time;
    // The lines above a later header, taken out of the report.
    std::vector<std::string> Dropped;
};

// Finds the header (the lines before a later one go to Dropped), reads its date
// and time and compares them with now: more than 24 hours apart, counted in
// whole hours of the day, is a date-time error.
DateCheckResult CheckReportDate(std::vector<std::string>& lines, const DateCheckRules& rules,
                                const QDateTime& now);

// The line put above a report whose header failed the test: today's date
// and time in the header's columns.
std::string DateTimeErrorLine(const QDateTime& now, bool halvik);

} // namespace kestova
