/*
 * Splits trigger lines into fields, builds a table of up to 51 active triggers and matches a
 * report's lines against it. MatchReport tries the triggers in table order. The first whose
 * command occurs within its line range supplies the shown command, through ShownCommand. It also
 * supplies the two extracts, through Extract, each taken relative to a verify line found below the
 * command.
 */
#include "analysis/MonitorTriggers.h"

#include "core/Tables.h"
#include "core/TextRoutines.h"

#include <algorithm>

namespace kestova {

namespace {

constexpr std::size_t kMaxCommandText = 200;

// Line n of the report, when it exists.
const std::string* LineAt(std::span<const std::string> lines, int n)
{
    return (n >= 0 && static_cast<std::size_t>(n) < lines.size()) ? &lines[static_cast<std::size_t>(n)] : nullptr;
}

// At most length characters of line from start (1-based; 0 counts as 1).
std::string Extract(const std::string* line, int start, int length)
{
    if (!line)
        return {};
    // Example: start 3 and length 4 on "ABCDEFGH" give "CDEF"; a start past the end or a length of
    // 0 gives an empty text.
    const std::size_t from = static_cast<std::size_t>(std::max(start, 1) - 1);
    if (from >= line->size())
        return {};
    return line->substr(from, static_cast<std::size_t>(length));
}

// The blank-delimited word the command text begins in, as the report has it.
std::string ShownCommand(const std::string& line, std::size_t found, std::size_t commandLength, MatchKind kind)
{
    // Example: line "ZX ABC DEF" with command "ABC D" found at 3. The walk back stops at the
    // blank, r is "ABC DEF", its blank stands at q = 4, and 5 > 4 gives "ABC D". Command "ABC"
    // gives "ABC". A find inside a word takes the whole word: "ABC" in "XABC DEF" gives "XABC".
    std::size_t p = found;  // 0-based
    while (p > 0 && line[p] != ' ')
        --p;
    if (line[p] == ' ')
        ++p;
    const std::string r = line.substr(p, kMaxCommandText);
    const std::size_t blank = r.find(' ');
    if (blank == std::string::npos)
        return r;
    const std::size_t q = blank + 1;  // 1-based position of the blank
    // The kinds differ only when the command's length equals q: "ABC " gives "ABC" for a new
    // report and "ABC " for a re-read one.
    const bool longer = kind == MatchKind::NewReport ? commandLength > q : commandLength > q - 1;
    return r.substr(0, longer ? commandLength : q - 1);
}

} // namespace

std::array<std::string, kMonitorTriggerFields> MonitorTriggerFields(std::string_view line)
{
    std::array<std::string, kMonitorTriggerFields> fields;
    std::size_t p = 0;
    for (std::string& field : fields) {
        // Example: "| 01 | 05 ||X|+" gives " 01 ", " 05 ", "X" and "+". The empty field is lost
        // and blanks stay in the fields.
        while (p < line.size() && line[p] == '|')
            ++p;
        if (p >= line.size())
            break;
        const std::size_t end = std::min(line.find('|', p), line.size());
        field = std::string(line.substr(p, end - p));
        p = end;
    }
    return fields;
}

int MonitorTriggerNumber(std::string_view field)
{
    std::size_t p = 0;
    while (p < field.size() && field[p] == ' ')
        ++p;
    int value = 0;
    for (; p < field.size() && field[p] >= '0' && field[p] <= '9'; ++p)
        value = std::min(value * 10 + (field[p] - '0'), 999);
    return value;
}

MonitorTriggerLine ParseMonitorTriggerLine(std::string_view line)
{
    const auto f = MonitorTriggerFields(line);
    MonitorTriggerLine out;
    auto number = [&](int field) -> uint8_t {
        const int v = MonitorTriggerNumber(f[static_cast<std::size_t>(field - 1)]);
        // An out-of-range value stores 0 and parsing goes on, so the rest of the line is still
        // filled.
        if (v > 255) {
            out.InRange = false;
            return 0;
        }
        return static_cast<uint8_t>(v);
    };
    T_MonitorList_rec& t = out.Trigger;
    t.BeginLine = number(1);
    t.EndLine = number(2);
    t.Command = TrimStr(f[2]);
    t.VerifyBeginLine = number(4);
    t.VerifyEndLine = number(5);
    t.Verify = TrimStr(f[5]);
    t.ExtractLineOffs1 = number(7);
    t.TextStart1 = number(8);
    t.TextLength1 = number(9);
    t.ExtractLineOffs2 = number(10);
    t.TextStart2 = number(11);
    t.TextLength2 = number(12);
    // Field 13 is not trimmed, so " - " or a missing mark leaves the line on.
    out.Active = f[12] != "-";
    return out;
}

MonitorTriggers LoadTriggerTable(const std::vector<std::string>& fileLines)
{
    MonitorTriggers table;
    for (const std::string& text : fileLines) {
        // The check comes before parsing, so lines after the 51st trigger do not even widen
        // MonitorMaxLine.
        if (table.MonitorCount >= kMaxMonitorTriggers)
            break;
        const MonitorTriggerLine line = ParseMonitorTriggerLine(text);
        if (!line.Active || !line.InRange)
            continue;
        table.MonitorMaxLine = std::max<uint16_t>(table.MonitorMaxLine, line.Trigger.EndLine);
        if (line.Trigger.Command.empty())
            continue;
        table.MonitorList[++table.MonitorCount] = line.Trigger;
    }
    return table;
}

int MonitorTriggersBeyondTable(const std::vector<std::string>& fileLines)
{
    int triggers = 0;
    for (const std::string& text : fileLines) {
        const MonitorTriggerLine line = ParseMonitorTriggerLine(text);
        if (line.Active && line.InRange && !line.Trigger.Command.empty())
            ++triggers;
    }
    // 53 qualifying lines give 2; 51 or fewer give 0.
    return std::max(0, triggers - kMaxMonitorTriggers);
}

std::optional<std::vector<std::string>> ReadTriggerFileLines(const std::string& dataDir, std::string* unreadPath)
{
    // Its texts are looked for in report text.
    return ReadTableLines(dataDir, kMonitorTriggerFile, std::string::npos, unreadPath, true);
}

int WriteTriggerFileLines(const std::string& dataDir, const std::vector<std::string>& lines, std::string& path)
{
    return WriteTableLines(dataDir, kMonitorTriggerFile, lines, path);
}

MonitorMatch MatchReport(const MonitorTriggers& table, std::span<const std::string> lines, MatchKind kind)
{
    MonitorMatch m;
    const int last = static_cast<int>(lines.size()) - 1;
    // Only the trigger loop tests for a match: a matching trigger still scans its remaining lines,
    // and no later trigger is tried.
    for (int n = 1; n <= table.MonitorCount && !m.MonitorMatchFound; ++n) {
        const T_MonitorList_rec& t = table.MonitorList[static_cast<std::size_t>(n)];
        for (int j = t.BeginLine; j <= std::min<int>(t.EndLine, last); ++j) {
            const std::string& line = lines[static_cast<std::size_t>(j)];
            const std::size_t found = line.find(t.Command);
            if (found == std::string::npos)
                continue;
            m.MonitorMatchFound = true;
            // A later line overwrites what it finds; extracts it does not
            // find stay from the line before.
            m.MonitorCommandText = ShownCommand(line, found, t.Command.size(), kind);
            if (t.Verify.empty())
                continue;
            // The window is cut at the report's last line. Each verify hit overwrites both
            // extracts, so the last hit wins. An extract line past the end gives an empty text.
            const int to = std::min(j + t.VerifyEndLine, last);
            for (int k = j + t.VerifyBeginLine; k <= to; ++k) {
                if (lines[static_cast<std::size_t>(k)].find(t.Verify) == std::string::npos)
                    continue;
                auto extractLine = [&](int offset) -> const std::string* {
                    const int at = k + offset;
                    // Offsets are never negative, so at is 0 only when k and the offset are both
                    // 0.
                    if (kind == MatchKind::ReRead && at == 0)
                        return nullptr;
                    return LineAt(lines, at);
                };
                m.MonitorExtract1 = Extract(extractLine(t.ExtractLineOffs1), t.TextStart1, t.TextLength1);
                m.MonitorExtract2 = Extract(extractLine(t.ExtractLineOffs2), t.TextStart2, t.TextLength2);
            }
        }
    }
    return m;
}

} // namespace kestova
