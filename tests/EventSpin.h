#pragma once
// Serving the event loop in tests that talk to real peers on loopback.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace kestova::test {

// Serves events, running step (when given) after every pass, until done()
// or ms milliseconds have passed; false on the time-out.
inline bool SpinUntil(const std::function<bool()>& done, const std::function<void()>& step = {}, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (step)
            step();
    }
    return true;
}

} // namespace kestova::test
