// Runs the collector's end of the viewer link on this computer, so a viewer
// with the "COMC" port can connect, take the store lock and get summaries
// before the collector itself exists.
//
//   KestovaLinkStandIn [port]     (default 5757; 0 takes any free port)

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "service/ServiceLink.h"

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

bool ParsePort(const char* text, uint16_t& port)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 65535)
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

bool InstallStopSignals()
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    uint16_t port = kestova::DefaultServicePort;
    if (argc > 2 || (argc == 2 && !ParsePort(argv[1], port))) {
        std::fprintf(stderr, "usage: KestovaLinkStandIn [port]   (port 0..65535, default %u)\n",
                     unsigned(kestova::DefaultServicePort));
        return 2;
    }
    if (!InstallStopSignals()) {
        std::perror("KestovaLinkStandIn: cannot install signal handlers");
        return 1;
    }

    kestova::ServiceLinkStandIn link;
    if (!link.Listen(port)) {
        std::fprintf(stderr, "KestovaLinkStandIn: cannot listen on 127.0.0.1 port %u: %s\n", unsigned(port),
                     link.errorString().toLocal8Bit().constData());
        return 1;
    }

    QSocketNotifier stopNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, [&] {
        char drain[16];
        while (::read(signalPipe[0], drain, sizeof drain) > 0) {
        }
        stopNotifier.setEnabled(false);
        link.Stop();
        app.quit();
    });

    std::printf("KestovaLinkStandIn listening on 127.0.0.1 port %u\n", unsigned(link.serverPort()));
    std::fflush(stdout);

    const int rc = app.exec();
    std::printf("KestovaLinkStandIn stopped\n");
    return rc;
}
