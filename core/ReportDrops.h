#pragma once
// Reports a source's framing and assembly threw away by the rules, counted
// by cause and told at most once a minute, so a source that keeps sending
// broken reports leaves a trace without flooding the log.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kestova {

enum class DropCause : uint8_t {
    OverCharLimit,     // a report, or the text after a queue's last complete report, passed ReportCharLimit
    NoHeader,          // no header line between its STX and ETX
    ThreeLinesOrFewer, // too short to be stored
    NoReportStart,     // its STX never arrived
    TerminalNotice,    // came in one piece with a terminal server's "not connected" text
    NotStored,         // the store could not take it before the program stopped
    CannotHold,        // the day store can never hold it (too many lines, a full data file)
    StoreFailed,       // the store failed on it with an exception
};
inline constexpr std::size_t DropCauseCount = 8;

inline constexpr int64_t DropLogIntervalMs = 60000;
// Text waiting for its report's end is dropped past this many characters.
inline constexpr std::size_t ReportCharLimit = 1000000;

class DropTally {
public:
    void Count(DropCause cause, int reports = 1);
    // Drops counted and not told yet.
    bool Waiting() const { return waiting_; }
    // The text to log now ("3 reports dropped: 2 without a header line, 1 of
    // three lines or fewer"), when drops wait and the last text is a minute
    // old (on the current clock) or there was none; else "". The counts
    // start again after a text.
    std::string Due();
    // The same text whatever the minute: the last word at a stop.
    std::string Take();

private:
    std::array<int, DropCauseCount> counts_{};
    bool waiting_ = false;
    bool told_ = false;
    int64_t toldMs_ = 0;
};

} // namespace kestova
