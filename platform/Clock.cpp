#include "platform/Clock.h"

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

namespace {
SystemClock systemClock;
Clock* current = &systemClock;
} // namespace

Clock& CurrentClock() { return *current; }

void SetCurrentClock(Clock* clock) { current = clock ? clock : &systemClock; }

} // namespace kestova
