// The collector. Without a switch it is the service (run it under systemd);
// with TEST it runs the same service body in the foreground. SIGTERM or
// SIGINT stops it in order and saves its status.
//
//   KestovaService [TEST] [PARAMETER...]
//   KestovaService /Install [SILENT]     install the systemd unit and start it
//   KestovaService /uninstall [SILENT]   stop the service and remove the unit
//   KestovaService INSTALL|UNINSTALL [SILENT]
//   KestovaService --help
//
// Any other word is a start parameter: the settings then stay beside the
// program, also where it is not local or not writable.
// KESTOVA_UNIT_DIR, KESTOVA_SYSTEMCTL, KESTOVA_USERADD and KESTOVA_CHOWN point
// the installation elsewhere;
// KESTOVA_EVENT_LOG names a file that receives every event as well;
// KESTOVA_ZMP_PORT makes ZMP sources connect to another port than 44299
// (for test exchanges).

#include "platform/CommandLine.h"
#include "platform/StopSignals.h"
#include "service/CollectorServiceParts.h"
#include "service/CollectorService.h"
#include "service/EventLog.h"
#include "service/ServiceInstall.h"

#include <QByteArrayView>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A reader of stderr that has gone (a pager quit) must not end the
    // collector at its next event; the write fails and the event log goes on.
    std::signal(SIGPIPE, SIG_IGN);
    if (const char* sink = std::getenv("KESTOVA_EVENT_LOG"); sink && *sink)
        kestova::EventLog().SetFileSink(sink);

    const std::vector<std::string> args(argv + 1, argv + argc);
    // A mistyped switch is no start parameter: nothing may start. Switches
    // take "/" as well, so "/tset" must not start the service unseen.
    std::string mistyped;
    const auto verdict = kestova::CheckArguments(
        args, [](const std::string& arg) { return !kestova::ParseServiceCommandLine({arg}).HasStartParameters; },
        &mistyped, "-/");
    if (const int rc = kestova::ReportArguments(verdict, "KestovaService", mistyped, kestova::CollectorUsage,
                                                std::cout, std::cerr);
        rc >= 0)
        return rc;
    const kestova::ServiceCommandLine commandLine = kestova::ParseServiceCommandLine(args);
    // In the foreground the operator reads the events where the program runs.
    kestova::EventLog().SetStderr(commandLine.Test);
    if (commandLine.Install || commandLine.Uninstall) {
        const auto config =
            kestova::ServiceInstallConfig::FromEnvironment(QCoreApplication::applicationFilePath().toStdString());
        // The collector makes its folders by the bytes of their names, the
        // hand-over tools get UTF-8: another encoding would give the user a
        // folder of another name.
        for (const std::string& folder : {config.DataDir, config.StatusDir}) {
            if (commandLine.Install && !QByteArrayView(folder).isValidUtf8()) {
                std::cerr << "KestovaService: the folder name " << folder
                          << " is not UTF-8; give the folder a UTF-8 name\n";
                return 2;
            }
        }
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
