/*
 * Supplies wall-clock and monotonic readings from either the system clock or a manual clock, and
 * keeps the program-wide clock pointer that RestOfIntervalMs reads.
 */
#include "platform/Clock.h"

#include <algorithm>
#include <chrono>

namespace kestova {

QDateTime SystemClock::Now() const { return QDateTime::currentDateTime(); }

int64_t SystemClock::ElapsedMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

ManualClock::ManualClock(QDateTime start) : now_(std::move(start)) {}

void ManualClock::AdvanceMs(int64_t ms)
{
    now_ = now_.addMSecs(ms);
    elapsed_ += ms;
}

int RestOfIntervalMs(int64_t began, int intervalMs)
{
    const int64_t took = CurrentClock().ElapsedMs() - began;
    // With an interval of 1000, a 300 ms pass leaves 700 and a 1500 ms pass leaves 0, never a
    // negative wait.
    return static_cast<int>(std::clamp<int64_t>(intervalMs - took, 0, intervalMs));
}

namespace {
SystemClock systemClock;
Clock* current = &systemClock;
} // namespace

Clock& CurrentClock() { return *current; }

void SetCurrentClock(Clock* clock) { current = clock ? clock : &systemClock; }

} // namespace kestova
