#pragma once
// RRN 35 statistics reports and VLR occupancy reports as the behaviour
// indicator reads them: the header's date, time and exchange, the counter
// lines of the behaviour index and the SSF lines.

#include "analysis/BehaviorValues.h"
#include "core/TextRoutines.h"
#include "tests/StoreTestHelpers.h"
#include "tests/analysis/ReportTextBuilder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestova::test {

struct Rrn35 {
    std::string Name = "NORTH";
    std::string Date = "2024-01-05";
    std::string Time = "14:31:40";
    bool Behavior = true;   // the "883 CS MORTR MSC" block
    int64_t Index = 800;    // the 883 count
    int64_t Attempts = 1000;  // the C56 count
    int Counted = 40;       // counted lines: 883, then C3626 lines, then C56
    std::optional<int64_t> A732, A734;  // SSF lines
};

inline void CounterLine(std::vector<std::string>& lines, int n, int code, int64_t count)
{
    Place(lines, n, 9, Int64ToText(code, 4, false));
    Place(lines, n, 100, Int64ToText(count, 10, false));
}

inline std::vector<std::string> Rrn35Report(const Rrn35& r)
{
    std::vector<std::string> lines(16);
    lines[0] = HeaderLine(r.Name, r.Date, r.Time);
    Place(lines, 1, 3, "*  STATISTICS     0035");
    Place(lines, 9, 8, "RESULTS OF GEN - STAT");
    // From line 16 on each line is appended blank, then filled.
    const auto add = [&lines] {
        lines.emplace_back();
        return static_cast<int>(lines.size()) - 1;
    };
    Place(lines, add(), 10, "OBSERVATION");
    if (r.Behavior) {
        const int mark = add();
        Place(lines, mark, 10, "883 CS MORTR MSC");
        CounterLine(lines, mark, 883, r.Index);
        for (int i = 0; i < r.Counted - 2; ++i)
            CounterLine(lines, add(), 3626, 0);
        CounterLine(lines, add(), 56, r.Attempts);
    }
    for (const auto& [kind, count] : {std::pair{"734 SSF ", r.A734}, std::pair{"732 SSF ", r.A732}}) {
        if (!count)
            continue;
        const int n = add();
        Place(lines, n, 10, kind);
        Place(lines, n, 100, Int64ToText(*count, 10, false));
    }
    for (int i = 0; i < 3; ++i)
        Place(lines, add(), 3, "END");
    return lines;
}

// A VLR occupancy report (RRN 6080): stamp yyyymmdd, time hhmm and the
// 7-character count, "TOTAL NUMBER SUB" on line 12 + offset.
inline std::vector<std::string> VlrReport(const std::string& stamp, const std::string& hhmm, const std::string& count,
                                          int offset = 0)
{
    const std::string date = stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2);
    const std::string time = hhmm.substr(0, 2) + ":" + hhmm.substr(2, 2);
    std::vector<std::string> lines(16);
    lines[0] = HeaderLine("NORTH", date, time + ":00");
    Place(lines, 11 + offset, 29, date);
    Place(lines, 11 + offset, 41, time);
    for (int o = 0; o <= offset; ++o)
        Place(lines, 12 + o, 8, "TOTAL NUMBER SUB");
    Place(lines, 12 + offset, 32, count);
    return lines;
}

} // namespace kestova::test
