/*
 * Reads the counter lines of an RRN 35 report into behaviour counters and an SSF percent, and
 * builds the text pieces made from them: the behaviour line, its day-file form, the overview row
 * and the VLR occupancy. CountBehaviorCounters feeds Bhi and OverviewRow. BehaviorLineStart gives
 * positions 1-52 of a behaviour line and SsfPart positions 53-56, with OccupancyPart after them.
 * BehaviorFileLine, OverviewRow, BehaviorDayFileName and BehaviorLineRed read that line back by
 * fixed columns.
 */
#include "analysis/BehaviorValues.h"

#include "analysis/HandlerReport.h"
#include "core/TextRoutines.h"
#include "platform/Paths.h"

#include <algorithm>

namespace kestova {

namespace {

// Slots 31 and 32 lie between these two limits, so they go into neither Index nor Total.
constexpr std::size_t kIndexCodes = 31;     // the first codes of kBehaviorCounterCodes
constexpr std::size_t kAttemptCodes = 33;   // from here on: the attempt counters

// Linear search; the first matching slot wins, and -1 means the code is not counted.
int CodeSlot(int64_t code)
{
    for (std::size_t i = 0; i < kBehaviorCounterCodes.size(); ++i) {
        if (kBehaviorCounterCodes[i] == code)
            return static_cast<int>(i);
    }
    return -1;
}

// text cut or padded with blanks to width.
std::string Fixed(std::string text, std::size_t width)
{
    text.resize(width, ' ');
    return text;
}

} // namespace

int64_t BehaviorCounters::Bhi(bool limited) const
{
    // With no attempts the raw index is the result. Index 45 and Total 30 give 150, which becomes
    // 100 when limited.
    const int64_t bhi = Total > 0 ? Index * 100 / Total : Index;
    return limited && bhi > 100 ? 100 : bhi;
}

BehaviorCounters CountBehaviorCounters(const LineAt& line, int first, int last)
{
    BehaviorCounters c;
    for (int n = first; n <= last; ++n) {
        const std::string& text = line(n);
        // The value is read from columns 100-109, so shorter lines cannot hold one.
        if (text.size() < 109)
            continue;
        const int slot = CodeSlot(TextToInt64(Cut(text, 9, 4)));
        if (slot < 0)
            continue;
        // A code seen on several lines keeps the value of its last line.
        c.Counts[static_cast<std::size_t>(slot)] = TextToInt64(Cut(text, 100, 10));
        ++c.CountedLines;
    }
    for (std::size_t i = 0; i < kIndexCodes; ++i)
        c.Index += c.Counts[i];
    for (std::size_t i = kAttemptCodes; i < c.Counts.size(); ++i)
        c.Total += c.Counts[i];
    return c;
}

std::optional<int64_t> SsfPercent(const LineAt& line, int first, int last)
{
    bool any734 = false;
    int64_t a732 = 0, a734 = 0;
    for (int n = first; n <= last; ++n) {
        const std::string& text = line(n);
        const std::string kind = Cut(text, 10, 8);
        if (kind == "734 SSF ") {
            any734 = true;
            a734 += TextToInt64(Cut(text, 100, 10));
        } else if (kind == "732 SSF ") {
            a732 += TextToInt64(Cut(text, 100, 10));
        }
    }
    // Without a 734 line there is no SSF value at all, even when 732 lines exist.
    if (!any734)
        return std::nullopt;
    // A732 200 and a734 50 give 150 passed and 75 percent. When a734 reaches a732, passed stays 1,
    // so 200 and 200 give 0.
    const int64_t passed = std::max<int64_t>(a732 - a734, 1);
    return passed * 100 / std::max<int64_t>(a732, 1);
}

std::string FittedNumber(int64_t value, int width)
{
    // Builds the largest value of width digits (width 3 gives 999, least -99), capped at 18 digits
    // so it fits int64. Values outside the range are clamped, not cut.
    int64_t most = 9;
    for (int i = 1; i < width && i < 18; ++i)
        most = most * 10 + 9;
    const int64_t least = -(most / 10);
    return Int64ToText(std::clamp(value, least, most), static_cast<uint16_t>(width), false);
}

std::string SsfPart(const std::string& ssf3)
{
    // A missing or still-waiting SSF leaves three blanks, which BehaviorLineRed treats as no SSF.
    return (ssf3.empty() || ssf3 == "???%" ? std::string("   ") : Fixed(ssf3, 3)) + "%";
}

std::string OccupancyPart(const T_ExchValue_rec& o)
{
    // An exchange with no occupancy read yet adds nothing to the line.
    if (o.Value.empty() && o.Time.empty() && o.Stamp.empty())
        return {};
    const std::string time = Fixed(o.Time, 4);
    const std::string stamp = Fixed(o.Stamp, 8);
    return " " + Fixed(o.Value, 7) + " " + time.substr(0, 2) + ":" + time.substr(2, 2) + " " + stamp.substr(0, 4) +
           "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2);
}

std::string BehaviorLineStart(const std::string& timeLine, const std::string& nameLine, int64_t total, int64_t bhi)
{
    // 20 + 1 + 18 + 8 + 1 + 3 + 1 makes 52 characters, so the SSF part starts at position 53.
    return Fixed(Cut(timeLine, 23, 20), 20) + " " + Fixed(Cut(nameLine, 5, 18), 18) + FittedNumber(total, 8)
           + " " + FittedNumber(bhi, 3) + "%";
}

std::string BehaviorFileLine(const std::string& line)
{
    static constexpr std::pair<int, int> kFields[] = {{1, 10},  {13, 8}, {22, 19}, {42, 6},
                                                      {49, 4},  {57, 8}, {66, 5},  {72, 10}};
    std::string out;
    for (const auto& [first, width] : kFields) {
        if (!out.empty())
            out += " ; ";
        out += Cut(line, first, width);
    }
    return out;
}

std::string BhiFolder(const std::string& dataDir)
{
    return IncludeTrailingSlash(ResolvePathNoCase(dataDir, "BHI"));
}

std::string BehaviorDayFileName(const std::string& line)
{
    // Takes the digits of a line that starts yyyy-mm-dd; anything else gives no file name.
    const std::string date = Cut(line, 1, 4) + Cut(line, 6, 2) + Cut(line, 9, 2);
    return ValidCalendarDate(date) ? date + ".TXT" : std::string();
}

bool BehaviorLineRed(std::string_view line, int threshold)
{
    // Red when the BHI in positions 49-51 is below the threshold. With threshold 50, a BHI of 60
    // and an SSF of 40 is red through the SSF.
    if (TextToLong(Cut(line, 49, 3)) < threshold)
        return true;
    const std::string ssf = Cut(line, 53, 3);
    return ssf != "   " && TextToLong(ssf) < threshold;
}

std::string OverviewHeader()
{
    return " Date      ; Time     ;  Exchange Name      ;  Total ;   %  ;"
           "     C883 ;    %  ;   C1170 ;    %  ;"
           "   C1011 ;    %  ;   C3657 ;    %  ;   C1176 ;    %  ;   C1015 ;    %  ;"
           "   C3660 ;    %  ;   C1182 ;    %  ;   C1028 ;    %  ;   C3656 ;    %  ;"
           "   C3669 ;    %  ;   C3653 ;    %  ;   C2329 ;    %  ;   C3663 ;    %  ;"
           "   C2222 ;    %  ;   C3662 ;    %  ;   C3666 ;    %  ;   C3650 ;    %  ;"
           "   C 690 ;    %  ;   C 691 ;    %  ;   C1120 ;    %  ;   C3665 ;    %  ;"
           "   C3664 ;    %  ;   C3651 ;    %  ;   C3652 ;    %  ;   C3667 ;    %  ;"
           "   C3668 ;    %  ;   C 704 ;    %  ;   C 705 ;    %  ;   C2220 ;    %  ;"
           "   C2221 ;    %  ;   C3626 ;    %  ;   C3627 ;    %  ;"
           "   C 645 ;    %  ;   C 205 ;    %  ;   C  56 ;    %  ;   C3674 ;    %  ;"
           "   C3672 ;    %  ;   C3670 ;    %  ;   C3675 ;    %  ;   C3673 ;    %  ;"
           "   C3671 ;    %  ;";
}

std::string OverviewRow(const std::string& line, const BehaviorCounters& counters)
{
    static constexpr std::pair<int, int> kFields[] = {{1, 10}, {13, 8}, {22, 19}, {42, 6}, {49, 4}};
    std::string row;
    for (const auto& [first, width] : kFields)
        row += Cut(line, first, width) + " ; ";
    for (const int64_t count : counters.Counts) {
        // Hundredths of a percent, the last four digits of them.
        const std::string share = Int64ToText(counters.Total > 0 ? count * 10000 / counters.Total : 0, 4, true);
        row += FittedNumber(count, 8) + " ;" + share.substr(0, 2) + "." + share.substr(2) + "% ;";
    }
    return row;
}

T_ExchValue_rec ReadVlrOccupancy(const LineAt& line, int offset)
{
    const std::string& when = line(11 + offset);
    return {Cut(when, 41, 2) + Cut(when, 44, 2), Cut(when, 29, 4) + Cut(when, 34, 2) + Cut(when, 37, 2),
            Cut(line(12 + offset), 32, 7)};
}

} // namespace kestova
