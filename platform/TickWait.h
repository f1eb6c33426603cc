#pragma once
// Waits measured in timer ticks of 55 ms that keep the event loop running, so
// timers and sockets are served meanwhile. The idle scheduler must not start a
// pass from inside such a wait: it asks IdlePassAllowed() first.

#include <functional>

namespace kestova {

class ManualClock;

constexpr int kTickMs = 55;

// Does the waiting for WaitTicks; replaceable so tests need not sleep.
class TickWaiter {
public:
    virtual ~TickWaiter() = default;
    // Processes events for ticks ticks, or until until() (when given) is true;
    // until is tested before every tick and after every batch of events.
    virtual void Wait(int ticks, const std::function<bool()>& until) = 0;
};

// Blocks in the event loop for real time.
class RealTickWaiter final : public TickWaiter {
public:
    void Wait(int ticks, const std::function<bool()>& until) override;
};

// Per tick: moves clock on by 55 ms and processes the pending events once.
class ManualTickWaiter final : public TickWaiter {
public:
    explicit ManualTickWaiter(ManualClock& clock) : clock_(clock) {}
    void Wait(int ticks, const std::function<bool()>& until) override;
    // Ticks run through so far, over all waits.
    int TicksWaited() const { return ticksWaited_; }

private:
    ManualClock& clock_;
    int ticksWaited_ = 0;
};

// Installs waiter (nullptr restores the real one). The caller keeps ownership.
void SetTickWaiter(TickWaiter* waiter);

// Waits ticks ticks of 55 ms while processing events; ends early once
// until() is true.
void WaitTicks(int ticks, const std::function<bool()>& until = {});

// False while a WaitTicks runs on this thread.
bool IdlePassAllowed();

} // namespace kestova
