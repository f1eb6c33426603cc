#include "platform/StopSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace kestova {

namespace {

int signalPipe[2] = {-1, -1};

// Only async-signal-safe work here; the event loop reads the pipe.
extern "C" void OnStopSignal(int)
{
    const int saved = errno;
    const char c = 1;
    if (::write(signalPipe[1], &c, 1) < 0) {
        // The pipe is full: a stop is already pending.
    }
    errno = saved;
}

} // namespace

bool InstallStopSignals(QObject* context, std::function<void()> onStop)
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [notifier, onStop = std::move(onStop)] {
        char drain[16];
        while (::read(signalPipe[0], drain, sizeof drain) > 0) {
        }
        notifier->setEnabled(false);
        onStop();
    });
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGINT, &action, nullptr) != 0 || ::sigaction(SIGTERM, &action, nullptr) != 0)
        return false;
    // A closed terminal stops a foreground run in order too; a run started
    // to outlive its terminal (nohup) keeps the hang-up ignored.
    struct sigaction hangUp = {};
    if (::sigaction(SIGHUP, nullptr, &hangUp) != 0)
        return false;
    return hangUp.sa_handler == SIG_IGN || ::sigaction(SIGHUP, &action, nullptr) == 0;
}

} // namespace kestova
