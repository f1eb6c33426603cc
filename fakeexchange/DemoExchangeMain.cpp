// kestova_demo_exchange [port]: a demo exchange on 127.0.0.1 (default port
// 2323; 0 takes any free port) for trying the viewer without an exchange. It
// prints the port it listens on, serves one client and stops when that
// client disconnects, or on SIGTERM or SIGINT.

#include "fakeexchange/DemoExchange.h"
#include "platform/StopSignals.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    uint16_t port = 2323;
    if (argc > 2 || (argc == 2 && std::strcmp(argv[1], "--help") == 0)) {
        std::fprintf(argc > 2 ? stderr : stdout, "usage: kestova_demo_exchange [port]\n");
        return argc > 2 ? 2 : 0;
    }
    if (argc == 2) {
        bool ok = false;
        const uint value = QString::fromLocal8Bit(argv[1]).toUInt(&ok);
        if (!ok || value > 65535) {
            std::fprintf(stderr, "kestova_demo_exchange: not a port number: %s\n", argv[1]);
            return 2;
        }
        port = static_cast<uint16_t>(value);
    }

    kestova::SystemClock clock;
    kestova::test::DemoExchange demo(clock, static_cast<uint32_t>(QDateTime::currentMSecsSinceEpoch()));
    if (!demo.Listen(port)) {
        std::fprintf(stderr, "kestova_demo_exchange: cannot listen on 127.0.0.1:%u: %s\n", port,
                     qPrintable(demo.ErrorText()));
        return 1;
    }
    QObject::connect(&demo, &kestova::test::DemoExchange::ClientConnected, [] {
        std::printf("kestova_demo_exchange: client connected, sending reports\n");
        std::fflush(stdout);
    });
    QObject::connect(&demo, &kestova::test::DemoExchange::ClientGone, &app, [&demo] {
        std::printf("kestova_demo_exchange: client gone after %d reports, stopping\n", demo.ReportsSent());
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    if (!kestova::InstallStopSignals(&app, [] { QCoreApplication::quit(); })) {
        std::fprintf(stderr, "kestova_demo_exchange: cannot install the stop signals\n");
        return 1;
    }
    std::printf("kestova_demo_exchange: listening on 127.0.0.1:%u\n", demo.Port());
    std::fflush(stdout);
    return QCoreApplication::exec();
}
