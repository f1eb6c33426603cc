#pragma once
// The values of the behaviour indicator, read from RRN 35 statistics reports:
// the counters of the behaviour index, the SSF percentage, the behaviour line
// with its fixed positions, and the texts written from it (the behaviour day
// file, the overview rows). Counters have ten digits, so everything is read
// and computed in 64 bits; the written widths stay as they are.

#include "analysis/AnalysisServices.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestova {

// A line of a report by number; empty past the end.
using LineAt = std::function<const std::string&(int n)>;

// The counters of the behaviour index in the overview file's column order:
// index counters first, then the counted-only ones, then the attempt counters.
inline constexpr std::array<int, 42> kBehaviorCounterCodes = {
    883,  1170, 1011, 3657, 1176, 1015, 3660, 1182, 1028, 3656, 3669, 3653, 2329, 3663,
    2222, 3662, 3666, 3650, 690,  691,  1120, 3665, 3664, 3651, 3652, 3667, 3668, 704,
    705,  2220, 2221, 3626, 3627, 645,  205,  56,   3674, 3672, 3670, 3675, 3673, 3671,
};

// Report line 17 opens the counters of the behaviour index.
inline constexpr std::string_view BehaviorIndexMark = "883 CS MORTR MSC";

// What the counter lines of one report add up to.
struct BehaviorCounters {
    // The last count of each code of kBehaviorCounterCodes, in its order.
    std::array<int64_t, kBehaviorCounterCodes.size()> Counts{};
    int CountedLines = 0;  // lines with a known code, repeats included
    int64_t Total = 0;     // the attempt counters: the call attempts
    int64_t Index = 0;     // the index counters

    // More than 39 counted lines give a behaviour index.
    bool Enough() const { return CountedLines > 39; }
    // index x 100 div total, the index itself for a total of 0; capped at 100
    // when limited.
    int64_t Bhi(bool limited) const;
};

// The behaviour index of a report's counter lines.
struct BehaviorIndex {
    int64_t Total = 0;  // the attempt counters (call attempts)
    int64_t Bhi = 0;    // capped at 100 when the setting asks for it
};

// Lines first..last (of at least 109 characters) with a known code in
// columns 9-12 and the count in columns 100-109.
BehaviorCounters CountBehaviorCounters(const LineAt& line, int first, int last);

// The SSF percentage of lines first..last: (A732 - A734, at least 1) x 100
// div (A732, at least 1), uncapped. None when no line carries "734 SSF ".
std::optional<int64_t> SsfPercent(const LineAt& line, int first, int last);

// value right-aligned in width characters; a value too wide shows the widest
// of its sign that fits (999 and -99 in three), so the line keeps its
// positions and a large value never reads as a small one.
std::string FittedNumber(int64_t value, int width);

// The SSF part of a behaviour line (positions 53-56): "   %" when none
// (empty, or "???%" for a line that waits).
std::string SsfPart(const std::string& ssf3);

// The occupancy part (positions 57 on): a blank, the 7-character value, a
// blank, hh:mm, a blank and yyyy-mm-dd, so the day file's cuts of 57-64,
// 66-70 and 72-81 give whole fields; nothing when no occupancy is known.
std::string OccupancyPart(const T_ExchValue_rec& occupancy);

// Positions 1-52 of a behaviour line: date and time from columns 23-42 of
// timeLine, the exchange name from columns 5-22 of nameLine (both the header
// line of a live report).
std::string BehaviorLineStart(const std::string& timeLine, const std::string& nameLine, int64_t total, int64_t bhi);

// The line as the behaviour day file and the Save write it: positions 1-10,
// 13-20, 22-40, 42-47, 49-52, 57-64, 66-70 and 72-81 joined by " ; ".
std::string BehaviorFileLine(const std::string& line);

// The folder of the KPI and behaviour files for outside programs: "BHI" in
// the data folder, an existing one found whatever its case; ends in "/".
std::string BhiFolder(const std::string& dataDir);

// "BHI/yyyymmdd.TXT" of a line; empty when positions 1-10 are no valid date,
// so an odd header date never names a file.
std::string BehaviorDayFileName(const std::string& line);

// The colour rule of the behaviour lists: red when the BHI (positions 49-51)
// is below the threshold, or the SSF (positions 53-55) is below it and not
// three blanks.
bool BehaviorLineRed(std::string_view line, int threshold);

// The header line and one row of "Overview.TXT" (without CR LF).
std::string OverviewHeader();
std::string OverviewRow(const std::string& line, const BehaviorCounters& counters);

// The VLR occupancy of a report whose "TOTAL NUMBER SUB" line is line 12 +
// offset: time and stamp from line 11 + offset, the value from 12 + offset.
T_ExchValue_rec ReadVlrOccupancy(const LineAt& line, int offset);

} // namespace kestova
