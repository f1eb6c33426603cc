#pragma once
// Report text for the terminal and import tests, and a set of terminal
// colours in which every pair is different.

#include "core/Advars.h"
#include "core/TextRoutines.h"

#include <string>
#include <vector>

namespace kestova::test {

inline const std::string STX = "\x02";
inline const std::string ETX = "\x03";

// Each line followed by CR LF.
inline std::string CrLfLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines)
        out += l + "\r\n";
    return out;
}

// A header line: exchange name in columns 5-21, date in 23-32, time in 35-42.
inline std::string HeaderLine(const std::string& exchange, const std::string& time = "12:39:49")
{
    std::string name = exchange;
    name.resize(17, ' ');
    return "    " + name + " 2026-12-14  " + time + "  MO";
}

// Distinct colours for the four pairs while a test runs; the settings'
// defaults come back afterwards.
class TestColours {
public:
    explicit TestColours(bool colorReports = true) : saved_(Advars())
    {
        InitColorTable(colorReports);
        AdvarsState& a = Advars();
        a.FontFgColor = 0;
        a.FontBgColor = 15;
        a.LowFgColor = 4;
        a.LowBgColor = 7;
        a.NonUrgentFgColor = 5;
        a.NonUrgentBgColor = 12;
        a.UrgentFgColor = 6;
        a.UrgentBgColor = 9;
    }
    ~TestColours() { Advars() = saved_; }
    TestColours(const TestColours&) = delete;
    TestColours& operator=(const TestColours&) = delete;

private:
    AdvarsState saved_;
};

} // namespace kestova::test
