#pragma once
// The one source of "now" for every date- and time-dependent rule, so that
// tests can set the date and run time forward without sleeping.

#include <QDateTime>
#include <cstdint>

namespace kestova {

class Clock {
public:
    virtual ~Clock() = default;
    // Local wall-clock date and time.
    virtual QDateTime Now() const = 0;
    // Milliseconds on a monotonic scale; only differences mean anything.
    virtual int64_t ElapsedMs() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime Now() const override;
    int64_t ElapsedMs() const override;
};

// A clock that moves only when told to.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 12, 14), QTime(12, 0)));
    QDateTime Now() const override { return now_; }
    int64_t ElapsedMs() const override { return elapsed_; }
    void Set(const QDateTime& now) { now_ = now; }
    void AdvanceMs(int64_t ms);

private:
    QDateTime now_;
    int64_t elapsed_ = 0;
};

// What is left of a pump's interval for a pass that began at the ElapsedMs
// reading began: the pump's timer is off while a pass runs, so passes never
// overlap, and is then started for this wait, so a pass's own time does not
// stretch the pump's period. None once the pass took the whole interval.
int RestOfIntervalMs(int64_t began, int intervalMs);

// Program-wide clock; the system clock unless a test installs another.
Clock& CurrentClock();
// Installs clock (nullptr restores the system clock). The caller keeps ownership.
void SetCurrentClock(Clock* clock);

} // namespace kestova
