// Runs the collector's end of the viewer link on this computer, so a viewer
// with the "COMC" port can connect, take the store lock and get summaries
// before the collector itself exists.
//
//   KestovaLinkStandIn [port]     (default 5757; 0 takes any free port)

#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/StopSignals.h"
#include "service/ServiceLink.h"

namespace {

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
    kestova::ServiceLinkStandIn link;
    if (!link.Listen(port)) {
        std::fprintf(stderr, "KestovaLinkStandIn: cannot listen on 127.0.0.1 port %u: %s\n", unsigned(port),
                     link.errorString().toLocal8Bit().constData());
        return 1;
    }

    if (!kestova::InstallStopSignals(&app, [&] {
            link.Stop();
            app.quit();
        })) {
        std::perror("KestovaLinkStandIn: cannot install signal handlers");
        return 1;
    }

    std::printf("KestovaLinkStandIn listening on 127.0.0.1 port %u\n", unsigned(link.serverPort()));
    std::fflush(stdout);

    const int rc = app.exec();
    std::printf("KestovaLinkStandIn stopped\n");
    return rc;
}
