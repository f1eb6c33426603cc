#pragma once
// Building report text for the handler tests: text at a report column, and
// the measured period in the columns a handler reads it from.

#include <string>
#include <vector>

namespace kestova::test {

// Puts text at a 1-based column of line n, padding with blanks.
inline void Place(std::vector<std::string>& lines, int n, int column, const std::string& text)
{
    std::string& line = lines.at(static_cast<std::size_t>(n));
    const std::size_t at = static_cast<std::size_t>(column - 1);
    if (line.size() < at + text.size())
        line.resize(at + text.size(), ' ');
    line.replace(at, text.size(), text);
}

// begin and end as hhmm, each cut in two at the four columns given.
inline void PlacePeriod(std::vector<std::string>& lines, int n, const std::string& begin, const std::string& end,
                        int beginHour, int beginMinute, int endHour, int endMinute)
{
    Place(lines, n, beginHour, begin.substr(0, 2));
    Place(lines, n, beginMinute, begin.substr(2, 2));
    Place(lines, n, endHour, end.substr(0, 2));
    Place(lines, n, endMinute, end.substr(2, 2));
}

} // namespace kestova::test
