#pragma once
// The collector's command line, and its installation as a systemd service:
// an unprivileged system user that owns the data and status folders, a unit
// file in the unit folder that runs the collector as that user, enabled and
// (with "/Install") started through systemctl; removal stops (with
// "/uninstall"), disables and deletes it. useradd, chown and systemctl always
// get an argument list, never a shell.

#include <functional>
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
// The usage text of --help and of a mistyped switch.
extern const char* const CollectorUsage;

struct ServiceInstallConfig {
    static constexpr const char* UnitName = "KestovaService.service";
    static constexpr const char* Description = "Kestova Corvale Service";
    // The system user the service runs as.
    static constexpr const char* UserName = "kestova";
    // Seconds before a collector that failed is started again.
    static constexpr int RestartSeconds = 5;

    std::string UnitDir = "/etc/systemd/system/";
    std::string Systemctl = "/usr/bin/systemctl";
    std::string Useradd = "/usr/sbin/useradd";
    std::string Chown = "/bin/chown";
    std::string ProgramFile;  // absolute path of the collector program
    // The data and status folders, made when missing and given to the user;
    // the status folder is also the user's home.
    std::string DataDir;
    std::string StatusDir;
    // Why the settings file beside the program did not read; an install is
    // refused then, as the service would refuse to start on it.
    std::string SettingsError;
    // The settings file beside the program, when there is one: the service
    // must be able to read it, or it would fail at every start.
    std::string SettingsFile;
    // An account a stand-in useradd did not make is not judged.
    std::function<bool(const std::string& path)> ServiceCanRead = [](const std::string& path) {
        return !SystemUserExists(UserName) || UserCanRead(UserName, path);
    };
    int SystemctlTimeoutMs = 120000;
    // Whether the system user exists already.
    std::function<bool(const std::string& user)> UserExists = SystemUserExists;

    // KESTOVA_UNIT_DIR, KESTOVA_SYSTEMCTL, KESTOVA_USERADD and KESTOVA_CHOWN,
    // when set, replace the defaults; the folders are those the settings
    // file beside the program names.
    static ServiceInstallConfig FromEnvironment(const std::string& programFile);
    std::string UnitFile() const;
    static bool SystemUserExists(const std::string& user);
    // Whether user, with the groups the account has, can open path for
    // reading; tried in a child that takes on the account, so it needs root.
    static bool UserCanRead(const std::string& user, const std::string& path);
};

// The unit file's text; false when the program's path cannot be written into
// a unit (a line break in it).
bool ServiceUnitText(const std::string& programFile, std::string& text);

// Runs systemctl with args and waits for it; its exit code, or -1 when it
// could not be run or did not end in time.
int RunSystemctl(const ServiceInstallConfig& config, const std::vector<std::string>& args);
// The same for any program.
int RunProgram(const std::string& program, const std::vector<std::string>& args, int timeoutMs);

// Carries out an install or uninstall request: the program's exit code.
// Confirmations go to out unless "SILENT" was given, failures always to err.
int RunInstallation(const ServiceCommandLine& commandLine, const ServiceInstallConfig& config, std::ostream& out,
                    std::ostream& err);

} // namespace kestova
