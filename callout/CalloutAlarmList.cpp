/*
 * Collects the alarm lines of each exchange's reports into that exchange's list, as bar-separated
 * texts, and restarts a countdown on every part. When a part is the final one, the exchange's
 * whole list is turned into the ten-column grid. Timer1SecTimer, run once a second, empties a list
 * when its countdown ends; the grid keeps its rows after that.
 */
#include "callout/CalloutAlarmList.h"

#include "core/TextRoutines.h"

namespace kestova {

namespace {

// Columns first..last (1-based) as they stand; short lines give what they have.
std::string Cols(const std::string& s, std::size_t first, std::size_t last)
{
    // The guard keeps substr from throwing, and substr clamps the length: for a 40-character line,
    // Cols(line, 32, 45) gives columns 32 to 40.
    return first <= s.size() ? s.substr(first - 1, last - first + 1) : std::string();
}

std::string Trimmed(const std::string& s, std::size_t first, std::size_t last)
{
    return TrimStr(Cols(s, first, last));
}

// A trimmed field that keeps its column in the table.
std::string Filled(const std::string& s, std::size_t first, std::size_t last)
{
    const std::string t = Trimmed(s, first, last);
    // An empty field becomes "==", so a field made by Filled never leaves two bars side by side.
    return t.empty() ? "==" : t;
}

constexpr const char* kHeadings[] = {"SBL ALARMS", "SPECIAL ALARMS", "DIRECT ALARMS", "GENERAL BROADBAND ALARMS"};

} // namespace

std::string AlarmListLine(int section, const std::string& header, const std::string& line)
{
    // Every section starts with three fields: the exchange name from header columns 5-22, line
    // columns 8-11 trimmed, and columns 15-30 as they stand. Section 1 adds five fields, for eight
    // in all; the other sections add four, for seven. For example, section 2 gives "|2|" followed
    // by seven fields, each ending in "|".
    std::vector<std::string> f{Trimmed(header, 5, 22), Trimmed(line, 8, 11), Cols(line, 15, 30)};
    switch (section) {
    case 1:
        f.insert(f.end(), {Cols(line, 32, 35), Filled(line, 41, 44), Filled(line, 47, 51), Filled(line, 66, 70),
                           Filled(line, 72, 83)});
        break;
    case 2:
    case 3:
        f.insert(f.end(), {Trimmed(line, 32, 39), Filled(line, 41, 44), Filled(line, 47, 50), Filled(line, 66, 70)});
        break;
    default:
        f.insert(f.end(), {Trimmed(line, 32, 45), Filled(line, 47, 50), Filled(line, 55, 63), Filled(line, 66, 70)});
        break;
    }
    std::string out = "|" + std::to_string(section) + "|";
    for (const std::string& field : f)
        out += field + "|";
    return out;
}

bool IsFinalPart(const std::vector<std::string>& lines)
{
    for (std::size_t i = 2; i <= 5 && i < lines.size(); ++i)
        if (Cols(lines[i], 5, 8) == "SEQ=" && Cols(lines[i], 13, 13) == ".")
            return true;
    return false;
}

std::vector<std::string> AlarmListRow(const std::string& listLine)
{
    std::vector<std::string> row;
    for (int c = 1; c <= AlarmListColumns; ++c)
        row.push_back(ExtractWord(c, listLine, "|"));
    return row;
}

void CalloutAlarmList::StoreNewAlarmReport(uint8_t exchange, const std::vector<std::string>& lines)
{
    if (lines.size() <= 6)
        return;
    const std::size_t exch = exchange > 64 ? 0 : exchange;
    const bool finalPart = IsFinalPart(lines);
    // A final part leaves its list for 2 seconds before it is emptied. A non-final part waits up
    // to 20 seconds for the next part.
    countdown_[exch] = finalPart ? 2 : 20;
    StoreReportInList(lists_[exch], lines, finalPart);
}

void CalloutAlarmList::StoreReportInList(std::vector<std::string>& list, const std::vector<std::string>& lines,
                                         bool finalPart)
{
    int section = 0;
    bool collecting = false;
    for (std::size_t i = 6; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::string rest = line.size() >= 8 ? line.substr(7) : std::string();
        bool heading = false;
        for (int h = 0; h < 4 && !heading; ++h) {
            if (rest.starts_with(kHeadings[h])) {
                section = h + 1;
                collecting = heading = true;
            }
        }
        if (heading || Cols(line, 8, 11) == "CAT ")
            continue;
        // A line shorter than 8 characters stops collecting until the next heading. Lines of 8 to
        // 47 characters are skipped without stopping it.
        if (line.size() < 8)
            collecting = false;
        else if (collecting && line.size() > 47)
            list.push_back(AlarmListLine(section, lines[0], line));
    }
    if (!finalPart)
        return;
    grid_.clear();
    for (const std::string& l : list)
        grid_.push_back(AlarmListRow(l));
    ++gridFills_;
}

void CalloutAlarmList::Timer1SecTimer()
{
    for (std::size_t e = 0; e < countdown_.size(); ++e) {
        if (countdown_[e] <= 0)
            continue;
        // Only positive countdowns run down, so a list is emptied once, when its countdown reaches
        // zero.
        if (--countdown_[e] == 0)
            lists_[e].clear();
    }
}

} // namespace kestova
