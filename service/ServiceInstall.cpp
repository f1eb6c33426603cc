#include "service/ServiceInstall.h"

#include "core/TextRoutines.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "service/CollectorSettings.h"
#include "service/EventLog.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <system_error>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestova {

namespace {

// A value for a unit file's command line: quoted, with the characters that
// systemd would expand or unquote escaped. A unit file is UTF-8 text: other
// bytes of a folder name go in as escapes, or systemd drops the line.
std::string UnitQuoted(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || u < 0x20 || u == 0x7F) {
            static constexpr char kHex[] = "0123456789abcdef";
            quoted += "\\x";
            quoted += kHex[u >> 4];
            quoted += kHex[u & 15];
            continue;
        }
        if (c == '\\' || c == '"')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        if (c == '$')
            quoted += '$';
        quoted += c;
    }
    return quoted + "\"";
}

std::string ExitText(int code)
{
    return code < 0 ? "could not be run" : "ended with code " + std::to_string(code);
}

bool Run(const std::string& program, const std::vector<std::string>& args, int timeoutMs, std::string& error)
{
    const int code = RunProgram(program, args, timeoutMs);
    if (code == 0)
        return true;
    std::string command = program;
    for (const std::string& arg : args)
        command += " " + arg;
    error = command + " " + ExitText(code);
    return false;
}

bool Systemctl(const ServiceInstallConfig& config, const std::vector<std::string>& args, std::string& error)
{
    return Run(config.Systemctl, args, config.SystemctlTimeoutMs, error);
}

std::string WithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string CleanedPath(const std::string& path)
{
    return QDir::cleanPath(QString::fromStdString(path)).toStdString();
}

// A recursive hand-over of "/" or a top-level folder such as /home would take
// the system's files: only an absolute folder below one of those may be given,
// and none inside the system's own trees or a folder that other services
// share (/var/lib itself, say): the service must get a folder of its own.
bool OwnableFolder(const std::string& path)
{
    if (path.empty() || path.front() != '/' || path.find('/', 1) == std::string::npos)
        return false;
    static const char* const systemTrees[] = {"/bin", "/boot", "/dev",  "/etc",    "/lib",  "/lib32",
                                              "/lib64", "/libx32", "/proc", "/sbin", "/sys", "/usr"};
    for (const std::string tree : systemTrees)
        if (path == tree || path.starts_with(tree + "/"))
            return false;
    static const char* const sharedFolders[] = {"/var/backups", "/var/cache", "/var/lib",   "/var/local",
                                                "/var/log",     "/var/mail",  "/var/opt",   "/var/spool",
                                                "/var/tmp",     "/run/user",  "/run/lock"};
    for (const char* shared : sharedFolders)
        if (path == shared)
            return false;
    return true;
}

// Where path leads, links and "." and ".." levels resolved; "" when it does
// not lead anywhere.
std::string RealPath(const std::string& path)
{
    return QFileInfo(QString::fromStdString(CleanedPath(path))).canonicalFilePath().toStdString();
}

// A folder or file root made in the store, with the file it was when judged.
struct RootMade {
    std::string path;
    dev_t dev;
    ino_t ino;
};

// What root made in the store below real (a foreground run's days) and the
// group is to share: folders, and files that are neither private nor
// programs (the collector's own, in a store that is its folder). The
// service's status folder and settings file stay its own.
std::vector<RootMade> RootMadeInStore(const std::string& real, const std::string& status, const std::string& settings)
{
    std::vector<RootMade> found;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(
             real, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!status.empty() && it->path() == status) {
            it.disable_recursion_pending();
            continue;
        }
        if (!settings.empty() && it->path() == settings)
            continue;
        struct stat entry {};
        if (::lstat(it->path().c_str(), &entry) == 0 && entry.st_uid == 0
            && (S_ISDIR(entry.st_mode)
                || (S_ISREG(entry.st_mode) && (entry.st_mode & 0077) != 0 && (entry.st_mode & 0111) == 0)))
            found.push_back({it->path().string(), entry.st_dev, entry.st_ino});
    }
    return found;
}

// Lets the group write shared (a folder also passes its group on). Only the
// file judged, not one a link put in its place or on its way leads to since:
// the group may write in the data folder, and this runs as root. 0, the
// errno, or kChanged when another file stands there now.
constexpr int kChanged = -1;
int OpenToGroup(const RootMade& shared)
{
    const int fd = ::open(shared.path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    int err = fd < 0 || ::fstat(fd, &st) != 0 ? errno : 0;
    if (err == 0 && (st.st_dev != shared.dev || st.st_ino != shared.ino || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode))))
        err = kChanged;
    if (err == 0
        && ::chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(),
                   (st.st_mode & 07777) | (S_ISDIR(st.st_mode) ? 02070 : 0060))
               != 0)
        err = errno;
    if (fd >= 0)
        ::close(fd);
    return err;
}

// The service's user, with no login and no home of its own making, and the
// folders it writes, with what root left in them.
bool PrepareServiceUser(const ServiceInstallConfig& config, std::string& error)
{
    const std::string user = ServiceInstallConfig::UserName;
    const std::string home = config.StatusDir.empty() ? "/nonexistent" : WithoutTrailingSlash(config.StatusDir);
    const auto refuse = [&error](const std::string& folder) {
        error = folder + ": not a folder the service may own (give a folder of its own)";
        return false;
    };
    // A refused install makes no account and hands no folder over.
    for (const std::string& folder : {config.DataDir, config.StatusDir})
        if (!folder.empty() && !OwnableFolder(CleanedPath(folder)))
            return refuse(folder);
    // Root runs the program: handed over with a folder it lies in, the
    // service could rewrite it (or a library beside it) before root runs it.
    const std::string programDir = QFileInfo(QString::fromStdString(config.ProgramFile)).canonicalPath().toStdString();
    for (const std::string& folder : {config.DataDir, config.StatusDir}) {
        const std::string real = folder.empty() ? std::string() : RealPath(folder);
        if (!real.empty() && !programDir.empty() && (programDir == real || programDir.starts_with(real + "/"))) {
            error = folder + ": the program's folder lies in it (give the service a folder of its own)";
            return false;
        }
    }
    if (!config.UserExists(user)
        && !Run(config.Useradd,
                {"--system", "--user-group", "--no-create-home", "--home-dir", home, "--shell", "/usr/sbin/nologin",
                 user},
                config.SystemctlTimeoutMs, error))
        return false;
    if (!config.SettingsFile.empty() && !config.ServiceCanRead(config.SettingsFile)) {
        error = config.SettingsFile + ": the service's user " + user
                + " cannot read it (give it read access, e.g. chgrp " + user + " and chmod g+r)";
        return false;
    }
    for (const std::string& folder : {config.DataDir, config.StatusDir}) {
        if (folder.empty())
            continue;
        // "/var/.." or "/./etc" name the root or a top-level folder as well.
        const std::string path = CleanedPath(folder);
        if (!QDir().mkpath(QString::fromStdString(path))) {
            error = path + ": cannot create the folder";
            return false;
        }
        // What is handed over is where a link leads, and that is judged too.
        const std::string real = RealPath(path);
        if (!OwnableFolder(real))
            return refuse(folder);
        const bool store = folder == config.DataDir;
        // Told apart before the hand-over: afterwards the service owns them.
        const std::vector<RootMade> rootMade =
            store ? RootMadeInStore(real, config.StatusDir.empty() ? std::string() : RealPath(config.StatusDir),
                                    config.SettingsFile.empty() ? std::string() : RealPath(config.SettingsFile))
                  : std::vector<RootMade>{};
        // Only what root made (a new folder, files of an earlier root run) is
        // taken: a viewer's user sharing the folder keeps its own files. The
        // folder itself the service must write in whoever made it.
        if (!Run(config.Chown, {"-R", "--from=root", user + ":" + user, "--", real}, config.SystemctlTimeoutMs,
                 error)
            || !Run(config.Chown, {user + ":" + user, "--", real}, config.SystemctlTimeoutMs, error))
            return false;
        if (!store)
            continue;
        // Operators' viewers of the service's group print and copy from the
        // store: they write in the data folder, and what they make there
        // takes the group, so the service and the others write it too.
        struct stat st {};
        const int err = ::lstat(real.c_str(), &st) != 0 ? errno : OpenToGroup({real, st.st_dev, st.st_ino});
        if (err != 0) {
            error = real + ": " + (err == kChanged ? std::string("changed during the install") : std::strerror(err));
            return false;
        }
        // The store is not still: what the clean-up removed or replaced
        // meanwhile needs nothing.
        for (const RootMade& shared : rootMade) {
            const int failed = OpenToGroup(shared);
            if (failed != 0 && failed != ENOENT && failed != kChanged) {
                error = shared.path + ": " + std::strerror(failed);
                return false;
            }
        }
    }
    return true;
}

bool InstallService(const ServiceInstallConfig& config, std::string& error)
{
    // The folders would be the defaults, not those the service will use.
    if (!config.SettingsError.empty()) {
        error = config.SettingsError;
        return false;
    }
    std::string unit;
    if (!ServiceUnitText(config.ProgramFile, unit)) {
        error = "the program's path holds a line break";
        return false;
    }
    if (!PrepareServiceUser(config, error))
        return false;
    if (const int err = WriteFileAtomically(config.UnitFile(), unit, 0644)) {
        error = config.UnitFile() + ": " + std::strerror(err);
        return false;
    }
    if (!Systemctl(config, {"daemon-reload"}, error)) {
        ::unlink(config.UnitFile().c_str());
        return false;
    }
    if (!Systemctl(config, {"enable", ServiceInstallConfig::UnitName}, error)) {
        // systemd has seen the unit: it forgets it once it is gone.
        ::unlink(config.UnitFile().c_str());
        RunSystemctl(config, {"daemon-reload"});
        return false;
    }
    return true;
}

bool UninstallService(const ServiceInstallConfig& config, std::string& error)
{
    const std::string file = config.UnitFile();
    if (::access(file.c_str(), F_OK) != 0) {
        error = file + ": the service is not installed";
        return false;
    }
    if (!Systemctl(config, {"disable", ServiceInstallConfig::UnitName}, error))
        return false;
    if (::unlink(file.c_str()) != 0) {
        error = file + ": " + std::strerror(errno);
        return false;
    }
    return Systemctl(config, {"daemon-reload"}, error);
}

} // namespace

const char* const CollectorUsage =
    "Usage: KestovaService [TEST] [PARAMETER...]      the collector; TEST runs it in the foreground\n"
    "       KestovaService /Install [SILENT]          install the systemd unit and start it\n"
    "       KestovaService /uninstall [SILENT]        stop the service and remove the unit\n"
    "       KestovaService INSTALL|UNINSTALL [SILENT] the same without the start or the stop\n"
    "       KestovaService --help\n"
    "Switches take \"/\" or \"-\" and any letter case. Any other word is a start parameter:\n"
    "the settings then stay beside the program, also where it is not local or not writable.\n";

ServiceCommandLine ParseServiceCommandLine(const std::vector<std::string>& args)
{
    ServiceCommandLine line;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string word = args[i];
        const bool marked = !word.empty() && (word[0] == '/' || word[0] == '-');
        if (marked)
            word.erase(0, 1);
        word = UpperStr(word);
        if (word == "INSTALL") {
            line.Install = true;
            line.StartAfterInstall = line.StartAfterInstall || (i == 0 && marked);
        } else if (word == "UNINSTALL") {
            line.Uninstall = true;
            line.StopBeforeUninstall = line.StopBeforeUninstall || (i == 0 && marked);
        } else if (word == "SILENT") {
            line.Silent = true;
        } else if (word == "TEST") {
            line.Test = true;
        } else {
            line.HasStartParameters = true;
        }
    }
    return line;
}

ServiceInstallConfig ServiceInstallConfig::FromEnvironment(const std::string& programFile)
{
    ServiceInstallConfig config;
    config.ProgramFile = programFile;
    if (const char* dir = std::getenv("KESTOVA_UNIT_DIR"); dir && *dir)
        config.UnitDir = dir;
    if (const char* systemctl = std::getenv("KESTOVA_SYSTEMCTL"); systemctl && *systemctl)
        config.Systemctl = systemctl;
    if (const char* useradd = std::getenv("KESTOVA_USERADD"); useradd && *useradd)
        config.Useradd = useradd;
    if (const char* chown = std::getenv("KESTOVA_CHOWN"); chown && *chown)
        config.Chown = chown;
    CollectorSettings settings;
    CollectorSettingsFile file(settings);
    const std::size_t slash = programFile.rfind('/');
    const std::string programDir = slash == std::string::npos ? std::string("./") : programFile.substr(0, slash + 1);
    file.LoadSettings(programDir);
    config.SettingsError = file.SettingsIni.ReadErrorText();
    config.SettingsFile = FindPathNoCase(programDir, CollectorSettingsFile::FileName).value_or(std::string());
    config.DataDir = settings.DataDir;
    config.StatusDir = settings.StatusDir;
    return config;
}

bool ServiceInstallConfig::SystemUserExists(const std::string& user)
{
    return ::getpwnam(user.c_str()) != nullptr;
}

bool ServiceInstallConfig::UserCanRead(const std::string& user, const std::string& path)
{
    const passwd* account = ::getpwnam(user.c_str());
    if (!account)
        return false;
    const uid_t uid = account->pw_uid;
    const gid_t gid = account->pw_gid;
    // Looked up before the fork: the child only makes system calls.
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (::getgrouplist(user.c_str(), gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(user.c_str(), gid, groups.data(), &count) < 0)
            return false;
    }
    groups.resize(static_cast<std::size_t>(count));
    // An ignored SIGCHLD (kept across the exec that started us) would reap
    // the child unseen and lose its answer.
    struct sigaction wasChild {};
    ::sigaction(SIGCHLD, nullptr, &wasChild);
    const bool reapedUnseen = wasChild.sa_handler == SIG_IGN || (wasChild.sa_flags & SA_NOCLDWAIT);
    if (reapedUnseen) {
        struct sigaction waitable {};
        waitable.sa_handler = SIG_DFL;
        ::sigemptyset(&waitable.sa_mask);
        ::sigaction(SIGCHLD, &waitable, nullptr);
    }
    const auto restore = [&] {
        if (reapedUnseen)
            ::sigaction(SIGCHLD, &wasChild, nullptr);
    };
    const pid_t child = ::fork();
    if (child < 0) {
        restore();
        return false;
    }
    if (child == 0) {
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(2);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ::_exit(fd >= 0 ? 0 : 1);
    }
    int status = 0;
    pid_t waited;
    while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    restore();
    return waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ServiceInstallConfig::UnitFile() const
{
    return IncludeTrailingSlash(UnitDir) + UnitName;
}

bool ServiceUnitText(const std::string& programFile, std::string& text)
{
    if (programFile.find_first_of("\r\n") != std::string::npos)
        return false;
    text = std::string("[Unit]\n")
        + "Description=" + ServiceInstallConfig::Description + "\n"
        + "After=network-online.target\n"
        + "Wants=network-online.target\n"
        + "\n"
        + "[Service]\n"
        + "Type=simple\n"
        + "User=" + ServiceInstallConfig::UserName + "\n"
        + "Group=" + ServiceInstallConfig::UserName + "\n"
        // The store is shared with the group; others keep reading only.
        + "UMask=0002\n"
        + "ExecStart=" + UnitQuoted(programFile) + "\n"
        + "Restart=on-failure\n"
        + "RestartSec=" + std::to_string(ServiceInstallConfig::RestartSeconds) + "\n"
        + "\n"
        + "[Install]\n"
        + "WantedBy=multi-user.target\n";
    return true;
}

int RunSystemctl(const ServiceInstallConfig& config, const std::vector<std::string>& args)
{
    return RunProgram(config.Systemctl, args, config.SystemctlTimeoutMs);
}

int RunProgram(const std::string& program, const std::vector<std::string>& args, int timeoutMs)
{
    QStringList arguments;
    for (const std::string& arg : args)
        arguments << QString::fromStdString(arg);
    QProcess process;
    process.setProgram(QString::fromStdString(program));
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted() || !process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

int RunInstallation(const ServiceCommandLine& commandLine, const ServiceInstallConfig& config, std::ostream& out,
                    std::ostream& err)
{
    std::string error;
    if (commandLine.Install) {
        if (!InstallService(config, error)) {
            err << "Service failed to install: " << error << "\n";
            return 1;
        }
        EventLog().LogMessage("Kestova Service installed", EventSuccess, 0, 1);
        if (!commandLine.Silent)
            out << "Service installed successfully\n";
        // Its outcome shows in the service's own state; nothing to add here.
        if (commandLine.StartAfterInstall)
            RunSystemctl(config, {"start", ServiceInstallConfig::UnitName});
        return 0;
    }
    if (commandLine.Uninstall) {
        // Waiting for systemctl covers the time the service needs to stop.
        if (commandLine.StopBeforeUninstall)
            RunSystemctl(config, {"stop", ServiceInstallConfig::UnitName});
        if (!UninstallService(config, error)) {
            err << "Service failed to uninstall: " << error << "\n";
            return 1;
        }
        EventLog().LogMessage("Kestova Service uninstall successful", EventSuccess, 0, 1);
        if (!commandLine.Silent)
            out << "Service uninstalled successfully\n";
        return 0;
    }
    return 0;
}

} // namespace kestova
