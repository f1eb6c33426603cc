// The collector. Without a switch it is the service (run it under systemd);
// with TEST it runs the same service body in the foreground. SIGTERM or
// SIGINT stops it in order and saves its status.
//
//   KestovaService [TEST]
//   KestovaService /Install [SILENT]     install the systemd unit and start it
//   KestovaService /uninstall [SILENT]   stop the service and remove the unit
//   KestovaService INSTALL|UNINSTALL [SILENT]
//
// KESTOVA_UNIT_DIR and KESTOVA_SYSTEMCTL point the installation elsewhere;
// KESTOVA_EVENT_LOG names a file that receives every event as well;
// KESTOVA_ZMP_PORT makes ZMP sources connect to another port than 44299
// (for test exchanges).

#include "platform/StopSignals.h"
#include "service/CollectorServiceParts.h"
#include "service/CollectorService.h"
#include "service/EventLog.h"
#include "service/ServiceInstall.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (const char* sink = std::getenv("KESTOVA_EVENT_LOG"); sink && *sink)
        kestova::EventLog().SetFileSink(sink);

    const std::vector<std::string> args(argv + 1, argv + argc);
    const kestova::ServiceCommandLine commandLine = kestova::ParseServiceCommandLine(args);
    // In the foreground the operator reads the events where the program runs.
    kestova::EventLog().SetStderr(commandLine.Test);
    if (commandLine.Install || commandLine.Uninstall) {
        const auto config =
            kestova::ServiceInstallConfig::FromEnvironment(QCoreApplication::applicationFilePath().toStdString());
        return kestova::RunInstallation(commandLine, config, std::cout, std::cerr);
    }

    kestova::CollectorServiceParts parts;
    kestova::TKestova_Service service(
        kestova::ServiceEnvironment::ForThisProgram(commandLine.HasStartParameters), parts);
    parts.Bind(service);
    if (const char* zmpPort = std::getenv("KESTOVA_ZMP_PORT"); zmpPort && *zmpPort) {
        const long port = std::strtol(zmpPort, nullptr, 10);
        if (port < 1 || port > 65535) {
            std::cerr << "KestovaService: KESTOVA_ZMP_PORT is not a port number: " << zmpPort << "\n";
            return 2;
        }
        parts.Intake().SetZmpPort(static_cast<uint16_t>(port));
    }
    QObject::connect(&service, &kestova::TKestova_Service::Stopped, &app, &QCoreApplication::quit);
    if (!kestova::InstallStopSignals(&app, [&service] { service.ServiceStop(); })) {
        std::perror("KestovaService: cannot install signal handlers");
        return 1;
    }
    if (!service.ServiceStart())
        return 1;
    service.TestLoopActive = commandLine.Test;
    return app.exec();
}
