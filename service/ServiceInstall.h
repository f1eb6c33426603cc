#pragma once
// The collector's command line, and its installation as a systemd service:
// a unit file in the unit folder, enabled and (with "/Install") started
// through systemctl; removal stops (with "/uninstall"), disables and deletes
// it. systemctl always gets an argument list, never a shell.

#include <iosfwd>
#include <string>
#include <vector>

namespace kestova {

// Each switch is found in any letter case, with or without a leading "/" or
// "-". "/Install" and "/uninstall" also start or stop the service when they
// are the first argument and carry the "/" or "-".
struct ServiceCommandLine {
    bool Install = false;
    bool Uninstall = false;
    bool Silent = false;
    bool StartAfterInstall = false;
    bool StopBeforeUninstall = false;
    bool Test = false;
    // Arguments that are none of the switches.
    bool HasStartParameters = false;
};

ServiceCommandLine ParseServiceCommandLine(const std::vector<std::string>& args);

struct ServiceInstallConfig {
    static constexpr const char* UnitName = "KestovaService.service";
    static constexpr const char* Description = "Kestova Corvale Service";

    std::string UnitDir = "/etc/systemd/system/";
    std::string Systemctl = "/usr/bin/systemctl";
    std::string ProgramFile;  // absolute path of the collector program
    int SystemctlTimeoutMs = 120000;

    // KESTOVA_UNIT_DIR and KESTOVA_SYSTEMCTL, when set, replace the defaults.
    static ServiceInstallConfig FromEnvironment(const std::string& programFile);
    std::string UnitFile() const;
};

// The unit file's text; false when the program's path cannot be written into
// a unit (a line break in it).
bool ServiceUnitText(const std::string& programFile, std::string& text);

// Runs systemctl with args and waits for it; its exit code, or -1 when it
// could not be run or did not end in time.
int RunSystemctl(const ServiceInstallConfig& config, const std::vector<std::string>& args);

// Carries out an install or uninstall request: the program's exit code.
// Confirmations go to out unless "SILENT" was given, failures always to err.
int RunInstallation(const ServiceCommandLine& commandLine, const ServiceInstallConfig& config, std::ostream& out,
                    std::ostream& err);

} // namespace kestova
