#pragma once
// The report monitor's trigger list "Kestova.Mon" and the matching of one
// report against it. A matching is a plain function of the table and the
// report's lines: it has its own results, so a store matching that runs while
// a day rebuild waits for window messages changes nothing of the rebuild's.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestova {

// The trigger file in the data folder.
inline constexpr const char* kMonitorTriggerFile = "Kestova.Mon";
// Active triggers the monitor holds; further lines are not read.
inline constexpr int kMaxMonitorTriggers = 51;
// Fields of a trigger line: twelve values and the on/off mark.
inline constexpr int kMonitorTriggerFields = 13;

// One trigger. Line numbers count from the report's header line (line 0);
// the verify window counts from the command's line, the extract lines from
// the verify line; character positions count from 1.
struct T_MonitorList_rec {
    uint8_t BeginLine = 0;
    uint8_t EndLine = 0;
    std::string Command;
    std::string Verify;
    uint8_t VerifyBeginLine = 0;
    uint8_t VerifyEndLine = 0;
    uint8_t ExtractLineOffs1 = 0;
    uint8_t TextStart1 = 0;
    uint8_t TextLength1 = 0;
    uint8_t ExtractLineOffs2 = 0;
    uint8_t TextStart2 = 0;
    uint8_t TextLength2 = 0;

    bool operator==(const T_MonitorList_rec&) const = default;
};

// Fields 1..13 of a trigger line at [0..12], split at "|": a run of "|"
// counts as one separator and a leading "|" is ignored, so an empty field
// disappears and the fields behind it move up. Missing fields are empty.
std::array<std::string, kMonitorTriggerFields> MonitorTriggerFields(std::string_view line);

// A number field: leading blanks skipped, then the digits up to the first
// other character; empty or no digits gives 0. Values above 999 read as 999.
int MonitorTriggerNumber(std::string_view field);

// One parsed trigger line.
struct MonitorTriggerLine {
    T_MonitorList_rec Trigger;  // texts trimmed of blanks
    bool Active = true;         // field 13 is not exactly "-"
    bool InRange = true;        // every number field lies within 0..255
};
MonitorTriggerLine ParseMonitorTriggerLine(std::string_view line);

// The table the monitor matches with: entries 1..MonitorCount of MonitorList
// are the active triggers in file order; entry 0 is not used.
struct MonitorTriggers {
    std::array<T_MonitorList_rec, kMaxMonitorTriggers + 1> MonitorList{};
    uint16_t MonitorCount = 0;
    // The largest EndLine of the active lines, at least 1: how far a stored
    // report is re-read.
    uint16_t MonitorMaxLine = 1;
};

// Fills the table from the lines of the trigger file: "-" lines are skipped
// and not counted, a line with a number outside 0..255 is skipped (those
// before it stay), a line with an empty command takes no entry but its
// EndLine counts; reading stops at the 51st active trigger.
MonitorTriggers LoadTriggerTable(const std::vector<std::string>& fileLines);
// The lines LoadTriggerTable would take as triggers but has no room for.
int MonitorTriggersBeyondTable(const std::vector<std::string>& fileLines);

// The lines of dataDir's trigger file (any case of its name); nullopt when
// there is none or it cannot be read. unreadPath (when given) names a file
// that is there but did not read, and is empty otherwise.
std::optional<std::vector<std::string>> ReadTriggerFileLines(const std::string& dataDir,
                                                             std::string* unreadPath = nullptr);
// Rewrites dataDir's trigger file (keeping the spelling of an existing one)
// with lines, each ended by CR LF, through a temporary file, so a failure
// leaves the old file whole. 0, or the errno; path names the file.
int WriteTriggerFileLines(const std::string& dataDir, const std::vector<std::string>& lines, std::string& path);

// The results of one matching.
struct MonitorMatch {
    bool MonitorMatchFound = false;
    std::string MonitorCommandText;  // the word the command text begins in, as the report has it
    std::string MonitorExtract1;
    std::string MonitorExtract2;
};

// A new report is matched as the store has it; a re-read one as read back
// from the day store. They differ in two small rules (the length of the
// shown command text, and a re-read report never extracts from its header).
enum class MatchKind { NewReport, ReRead };

// Matches a report whose header line is lines[0]: the first trigger that
// finds its command text is the only one used, and its last line holding the
// command text gives the results.
MonitorMatch MatchReport(const MonitorTriggers& table, std::span<const std::string> lines, MatchKind kind);

} // namespace kestova
