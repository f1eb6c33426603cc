#pragma once
// RRN 35 statistics reports and VLR occupancy reports as the behaviour
// indicator reads them: the header's date, time and exchange, the counter
// lines of the behaviour index and the SSF lines.

#include "analysis/BehaviorValues.h"
#include "core/TextRoutines.h"

#include <cstdint>
#include <optional>
#include <string>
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

inline void PutAt(std::vector<std::string>& lines, std::size_t n, int column, const std::string& text)
{
    if (lines.size() <= n)
        lines.resize(n + 1);
    std::string& line = lines[n];
    const std::size_t at = static_cast<std::size_t>(column - 1);
    if (line.size() < at + text.size())
        line.resize(at + text.size(), ' ');
    line.replace(at, text.size(), text);
}

inline void CounterLine(std::vector<std::string>& lines, std::size_t n, int code, int64_t count)
{
    PutAt(lines, n, 9, Int64ToText(code, 4, false));
    PutAt(lines, n, 100, Int64ToText(count, 10, false));
}

inline std::vector<std::string> Rrn35Report(const Rrn35& r)
{
    std::vector<std::string> lines(16);
    PutAt(lines, 0, 5, r.Name);
    PutAt(lines, 0, 23, r.Date + "  " + r.Time);
    PutAt(lines, 1, 3, "*  STATISTICS     0035");
    PutAt(lines, 9, 8, "RESULTS OF GEN - STAT");
    std::size_t n = 16;
    PutAt(lines, n++, 10, "OBSERVATION");
    if (r.Behavior) {
        PutAt(lines, n, 10, "883 CS MORTR MSC");
        CounterLine(lines, n++, 883, r.Index);
        for (int i = 0; i < r.Counted - 2; ++i)
            CounterLine(lines, n++, 3626, 0);
        CounterLine(lines, n++, 56, r.Attempts);
    }
    if (r.A734) {
        PutAt(lines, n, 10, "734 SSF ");
        PutAt(lines, n++, 100, Int64ToText(*r.A734, 10, false));
    }
    if (r.A732) {
        PutAt(lines, n, 10, "732 SSF ");
        PutAt(lines, n++, 100, Int64ToText(*r.A732, 10, false));
    }
    for (int i = 0; i < 3; ++i)
        PutAt(lines, n++, 3, "END");
    return lines;
}

// A VLR occupancy report (RRN 6080): stamp yyyymmdd, time hhmm and the
// 7-character count, "TOTAL NUMBER SUB" on line 12 + offset.
inline std::vector<std::string> VlrReport(const std::string& stamp, const std::string& hhmm, const std::string& count,
                                          int offset = 0)
{
    std::vector<std::string> lines(16);
    PutAt(lines, 0, 5, "NORTH");
    PutAt(lines, 0, 23, stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2) + "  " +
                            hhmm.substr(0, 2) + ":" + hhmm.substr(2, 2) + ":00");
    const std::size_t when = static_cast<std::size_t>(11 + offset);
    PutAt(lines, when, 29, stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2));
    PutAt(lines, when, 41, hhmm.substr(0, 2) + ":" + hhmm.substr(2, 2));
    for (int o = 0; o <= offset; ++o)
        PutAt(lines, static_cast<std::size_t>(12 + o), 8, "TOTAL NUMBER SUB");
    PutAt(lines, static_cast<std::size_t>(12 + offset), 32, count);
    return lines;
}

} // namespace kestova::test
