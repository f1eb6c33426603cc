#pragma once
// Ticks of 55 ms on the manual clock, each giving a peer on a pty a few real
// milliseconds to answer (enough for a loaded machine within the 3 s replies).

#include "platform/Clock.h"
#include "platform/TickWait.h"

#include <QTest>

#include <functional>

namespace kestova::test {

class PeerTickWaiter final : public TickWaiter {
public:
    explicit PeerTickWaiter(ManualClock& clock) : clock_(clock) {}
    void Wait(int ticks, const std::function<bool()>& until) override
    {
        for (int i = 0; i < ticks && !(until && until()); ++i) {
            clock_.AdvanceMs(kTickMs);
            QTest::qWait(15);
        }
    }

private:
    ManualClock& clock_;
};

} // namespace kestova::test
