/*
 * Tests WaitTicks, which waits whole 55 ms ticks while serving events and blocking idle passes,
 * through a TickWaiter that can be swapped. The fixture installs a ManualTickWaiter on a
 * ManualClock, so ticks advance the clock without real time passing. The last test removes it to
 * wait in the real event loop. Post queues a function that runs only when events are processed,
 * here inside a wait.
 */
#include "platform/Clock.h"
#include "platform/TickWait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>

#include <stdexcept>
#include <vector>

namespace kestova {
namespace {

void Post(std::function<void()> fn)
{
    // A queued call defers fn until events are processed instead of running it at once.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

class TickWaitTest : public ::testing::Test {
protected:
    void SetUp() override { SetTickWaiter(&waiter); }
    void TearDown() override
    {
        SetTickWaiter(nullptr);
        // Runs any posts left over so that they cannot fire during the next test with references
        // to freed locals.
        QCoreApplication::processEvents();
    }

    ManualClock clock;
    ManualTickWaiter waiter{clock};
};

TEST_F(TickWaitTest, WaitAdvancesClockByWholeTicks)
{
    // 7 ticks × 55 ms = 385 ms; zero and negative counts wait no ticks.
    WaitTicks(7);
    EXPECT_EQ(clock.ElapsedMs(), 7 * 55);
    WaitTicks(0);
    WaitTicks(-3);
    EXPECT_EQ(waiter.TicksWaited(), 7);
}

TEST_F(TickWaitTest, UntilEndsTheWaitEarly)
{
    // The condition is checked before each tick, and after three ticks (165 ms) it holds.
    WaitTicks(90, [&] { return clock.ElapsedMs() >= 3 * 55; });
    EXPECT_EQ(waiter.TicksWaited(), 3);

    // A condition that already holds waits no tick at all.
    WaitTicks(90, [] { return true; });
    EXPECT_EQ(waiter.TicksWaited(), 3);

    // A flag set by an event processed inside the wait ends it.
    bool closed = false;
    Post([&] { closed = true; });
    WaitTicks(90, [&] { return closed; });
    // The posted event runs during the first tick, so exactly one more tick is counted.
    EXPECT_EQ(waiter.TicksWaited(), 4);
}

TEST_F(TickWaitTest, EventsRunInsideTheWaitWithIdlePassesBlocked)
{
    std::vector<std::string> seen;
    EXPECT_TRUE(IdlePassAllowed());
    Post([&] {
        seen.push_back(IdlePassAllowed() ? "first:idle" : "first:blocked");
        // Posted during the wait, and itself waiting: nesting keeps the block.
        Post([&] {
            WaitTicks(1);
            seen.push_back(IdlePassAllowed() ? "second:idle" : "second:blocked");
        });
    });
    WaitTicks(3);
    // A wait nested inside an event still sees idle passes blocked; the block lifts only when the
    // outer wait ends.
    EXPECT_EQ(seen, (std::vector<std::string>{"first:blocked", "second:blocked"}));
    EXPECT_TRUE(IdlePassAllowed());
}

TEST_F(TickWaitTest, ThrowingConditionReleasesTheBlock)
{
    // The block is released even when the condition throws.
    EXPECT_THROW(WaitTicks(5, []() -> bool { throw std::runtime_error("x"); }), std::runtime_error);
    EXPECT_TRUE(IdlePassAllowed());
}

TEST(RealTickWait, WaitsInTheEventLoop)
{
    // nullptr puts the real waiter back.
    SetTickWaiter(nullptr);
    bool ran = false;
    bool blocked = false;
    Post([&] {
        ran = true;
        blocked = !IdlePassAllowed();
    });
    QElapsedTimer timer;
    timer.start();
    WaitTicks(2);
    EXPECT_GE(timer.elapsed(), 2 * 55 - 1);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(blocked);
    EXPECT_TRUE(IdlePassAllowed());

    // An event that satisfies the condition ends a long wait at once.
    bool done = false;
    Post([&] { done = true; });
    timer.restart();
    WaitTicks(200, [&] { return done; });
    EXPECT_TRUE(done);
    // 200*55/2 = 5500 ms, half of the 11 s the full wait would take.
    EXPECT_LT(timer.elapsed(), 200 * 55 / 2);
}

} // namespace
} // namespace kestova
