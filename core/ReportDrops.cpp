/*
 * Counts dropped reports per cause and turns the counts into one log text. Count adds to a cause
 * and marks the tally waiting. Due returns the text at once the first time, and after that only
 * when the previous text is at least DropLogIntervalMs old on the program clock. Take builds the
 * text whatever the time, and both reset the counts.
 */
#include "core/ReportDrops.h"

#include "platform/Clock.h"

#include <numeric>

namespace kestova {

namespace {

// Indexed by the DropCause value, so the order must follow the enum's.
constexpr std::array<const char*, DropCauseCount> CauseTexts = {
    "over 1,000,000 characters", "without a header line", "of three lines or fewer", "without a report start",
    "with a terminal server's \"not connected\" text", "not stored before the stop",
    "that the day store cannot hold", "that the store failed on"};

} // namespace

void DropTally::Count(DropCause cause, int reports)
{
    if (reports <= 0)
        return;
    counts_.at(static_cast<std::size_t>(cause)) += reports;
    waiting_ = true;
}

std::string DropTally::Due()
{
    if (!waiting_)
        return {};
    const int64_t nowMs = CurrentClock().ElapsedMs();
    // Take alone does not move toldMs_, so a text taken at a stop leaves Due's minute unchanged.
    if (told_ && nowMs - toldMs_ < DropLogIntervalMs)
        return {};
    told_ = true;
    toldMs_ = nowMs;
    return Take();
}

std::string DropTally::Take()
{
    if (!waiting_)
        return {};
    const int total = std::accumulate(counts_.begin(), counts_.end(), 0);
    std::string text = std::to_string(total) + (total == 1 ? " report dropped: " : " reports dropped: ");
    bool first = true;
    for (std::size_t c = 0; c < DropCauseCount; ++c) {
        if (counts_[c] == 0)
            continue;
        text += (first ? "" : ", ") + std::to_string(counts_[c]) + " " + CauseTexts[c];
        first = false;
    }
    counts_.fill(0);
    waiting_ = false;
    return text;
}

} // namespace kestova
