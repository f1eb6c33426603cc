/*
 * Runs waits measured in ticks through a replaceable waiter while counting, per thread, the waits
 * in progress. WaitTicks raises the count for the length of the call, and IdlePassAllowed reads
 * it. The real waiter serves the event loop or sleeps until its deadline or predicate, while the
 * manual waiter advances a clock each tick. currentWaiter is a single global for all threads.
 */
#include "platform/TickWait.h"

#include "platform/Clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <thread>

namespace kestova {

namespace {

RealTickWaiter realWaiter;
TickWaiter* currentWaiter = &realWaiter;
// Per thread, so nested waits count 2 and a wait on another thread does not block this one.
thread_local int waitDepth = 0;

class WaitDepthGuard {
public:
    WaitDepthGuard() { ++waitDepth; }
    ~WaitDepthGuard() { --waitDepth; }
    WaitDepthGuard(const WaitDepthGuard&) = delete;
    WaitDepthGuard& operator=(const WaitDepthGuard&) = delete;
};

// An empty function never ends a wait early.
bool Done(const std::function<bool()>& until)
{
    return until && until();
}

} // namespace

void RealTickWaiter::Wait(int ticks, const std::function<bool()>& until)
{
    if (ticks <= 0)
        return;
    // 3 ticks give a 165 ms deadline; the 64-bit product keeps large tick counts from overflowing.
    QDeadlineTimer deadline(std::chrono::milliseconds(int64_t(ticks) * kTickMs), Qt::PreciseTimer);
    if (!QAbstractEventDispatcher::instance()) {
        // No event loop on this thread: nothing to serve, just let time pass.
        while (!deadline.hasExpired() && !Done(until))
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::clamp<int64_t>(deadline.remainingTime(), 1, kTickMs)));
        return;
    }
    // Wakes the blocked loop at least once a tick so until() is seen even when
    // it depends on nothing that posts an event.
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    wake.setSingleShot(true);
    while (!deadline.hasExpired() && !Done(until)) {
        // Kept at 1 ms or more so the timer never starts with zero just before expiry.
        const int64_t remaining = std::max<int64_t>(1, deadline.remainingTime());
        wake.start(static_cast<int>(std::min<int64_t>(kTickMs, remaining)));
        // WaitForMoreEvents blocks until some event arrives; the wake timer makes sure one does.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

void ManualTickWaiter::Wait(int ticks, const std::function<bool()>& until)
{
    // until() is checked before each tick; events are processed once without blocking, and a ticks
    // value of zero or less does nothing.
    for (int i = 0; i < ticks && !Done(until); ++i) {
        clock_.AdvanceMs(kTickMs);
        ++ticksWaited_;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

void SetTickWaiter(TickWaiter* waiter)
{
    currentWaiter = waiter ? waiter : &realWaiter;
}

void WaitTicks(int ticks, const std::function<bool()>& until)
{
    // The guard lowers the depth even when the wait throws.
    WaitDepthGuard guard;
    currentWaiter->Wait(ticks, until);
}

bool IdlePassAllowed()
{
    return waitDepth == 0;
}

} // namespace kestova
