#include "service/ServiceInstall.h"

#include "core/TextRoutines.h"
#include "service/EventLog.h"
#include "platform/Process.h"

#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace kestova {
namespace {

using test::ReadBytes;
using test::WriteBytes;

// 0 when the path is not there.
mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
}

// -1 when the path is not there.
long OwnerOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_uid) : -1L;
}

TEST(ServiceCommandLineTest, SwitchesInAnyCaseWithOrWithoutMarks)
{
    struct Case {
        std::vector<std::string> args;
        bool install, uninstall, silent, start, stop, testMode, parameters;
    };
    const Case cases[] = {
        {{}, false, false, false, false, false, false, false},
        {{"TEST"}, false, false, false, false, false, true, false},
        {{"-test"}, false, false, false, false, false, true, false},
        {{"/Install"}, true, false, false, true, false, false, false},
        {{"-INSTALL", "/silent"}, true, false, true, true, false, false, false},
        {{"install"}, true, false, false, false, false, false, false},
        {{"SILENT", "/install"}, true, false, true, false, false, false, false},
        {{"/uninstall"}, false, true, false, false, true, false, false},
        {{"UNINSTALL", "SILENT"}, false, true, true, false, false, false, false},
        {{"/test", "site-a"}, false, false, false, false, false, true, true},
    };
    for (const Case& c : cases) {
        const ServiceCommandLine line = ParseServiceCommandLine(c.args);
        const std::string what = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(line.Install, c.install) << what;
        EXPECT_EQ(line.Uninstall, c.uninstall) << what;
        EXPECT_EQ(line.Silent, c.silent) << what;
        EXPECT_EQ(line.StartAfterInstall, c.start) << what;
        EXPECT_EQ(line.StopBeforeUninstall, c.stop) << what;
        EXPECT_EQ(line.Test, c.testMode) << what;
        EXPECT_EQ(line.HasStartParameters, c.parameters) << what;
    }
}

// The usage shows every form the parser takes and nothing it refuses: each
// switch word of the synopsis is a switch, its placeholder a start parameter,
// and each switch of the parser is shown.
TEST(ServiceCommandLineTest, TheUsageShowsWhatTheParserTakes)
{
    std::set<std::string> shown;
    std::istringstream usage(CollectorUsage);
    for (std::string line; std::getline(usage, line);) {
        const std::size_t program = line.find("KestovaService ");
        if (program == std::string::npos)
            continue;
        std::string synopsis = line.substr(program + 15);
        synopsis = synopsis.substr(0, synopsis.find("  "));
        for (char& c : synopsis)
            if (c == '[' || c == ']' || c == '|')
                c = ' ';
        std::istringstream words(synopsis);
        for (std::string word; words >> word;) {
            if (word == "--help")
                continue;
            if (word.ends_with("..."))
                word.resize(word.size() - 3);
            shown.insert(word);
        }
    }
    ASSERT_FALSE(shown.empty()) << CollectorUsage;
    bool parameterShown = false;
    for (const std::string& word : shown) {
        const ServiceCommandLine line = ParseServiceCommandLine({word});
        if (line.HasStartParameters) {
            parameterShown = true;
            continue;
        }
        EXPECT_TRUE(line.Install || line.Uninstall || line.Silent || line.Test) << word;
    }
    EXPECT_TRUE(parameterShown) << CollectorUsage;
    for (const char* word : {"TEST", "INSTALL", "UNINSTALL", "SILENT"}) {
        const bool found = std::any_of(shown.begin(), shown.end(), [word](const std::string& w) {
            return UpperStr(w.front() == '/' || w.front() == '-' ? w.substr(1) : w) == word;
        });
        EXPECT_TRUE(found) << word << " missing from\n" << CollectorUsage;
    }
}

TEST(ServiceUnitTest, ProgramPathIsQuotedForSystemd)
{
    std::string text;
    ASSERT_TRUE(ServiceUnitText("/opt/Kes tova/100%$HOME\\\"x/KestovaService", text));
    EXPECT_EQ(text, "[Unit]\n"
                    "Description=Kestova Corvale Service\n"
                    "After=network-online.target\n"
                    "Wants=network-online.target\n"
                    "\n"
                    "[Service]\n"
                    "Type=simple\n"
                    "User=kestova\n"
                    "Group=kestova\n"
                    "UMask=0002\n"
                    "ExecStart=\"/opt/Kes tova/100%%$$HOME\\\\\\\"x/KestovaService\"\n"
                    "Restart=on-failure\n"
                    "RestartSec=5\n"
                    "\n"
                    "[Install]\n"
                    "WantedBy=multi-user.target\n");
    EXPECT_FALSE(ServiceUnitText("/opt/a\nExecStartPre=/bin/evil", text));
}

// A folder name in 8-bit letters is no UTF-8: systemd itself must find the
// program the unit names.
TEST(ServiceUnitTest, ProgramIn8BitFolderIsFoundBySystemd)
{
    const char* analyze = "/usr/bin/systemd-analyze";
    if (::access(analyze, X_OK) != 0)
        GTEST_SKIP() << "no systemd-analyze";
    QTemporaryDir tmp;
    const std::string folder = tmp.path().toStdString() + "/K\xC5stova \xE5/";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string program = folder + "KestovaService";
    test::WriteBytes(program, "#!/bin/sh\n");
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    std::string text;
    ASSERT_TRUE(ServiceUnitText(program, text));
    EXPECT_NE(text.find("/K\\xc5stova \\xe5/KestovaService\"\n"), std::string::npos) << text;
    // The check needs no running systemd: the unit's command line alone.
    const std::size_t at = text.find("ExecStart=");
    const std::string unit = tmp.path().toStdString() + "/kestova-probe.service";
    const std::string checked = "[Service]\nType=simple\n" + text.substr(at, text.find('\n', at) + 1 - at);
    test::WriteBytes(unit, checked);
    EXPECT_EQ(RunProgram(analyze, {"verify", "--man=no", unit}, 20000), 0) << checked;
}

// Install and removal against a temporary unit folder, with a script in
// place of systemctl that records its arguments.
class ServiceInstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        root_ = tmp_.path().toStdString() + "/";
        config_.UnitDir = root_;
        config_.Systemctl = root_ + "systemctl";
        config_.ProgramFile = "/opt/kestova/KestovaService";
        // Users and owners are recorded, never made.
        config_.Useradd = root_ + "useradd";
        config_.Chown = root_ + "chown";
        config_.UserExists = [this](const std::string&) { return userExists_; };
        config_.ServiceCanRead = [this](const std::string&) { return serviceReads_; };
        config_.DataDir = root_ + "data/";
        config_.StatusDir = root_ + "var/status/";
        Tool(config_.Useradd, "useradd", 0);
        Tool(config_.Chown, "chown", 0);
        SetExitCode(0);
        EventLog().SetSyslog(false);
        EventLog().SetFileSink(root_ + "events.log");
    }
    void TearDown() override
    {
        EventLog().SetFileSink("");
        EventLog().SetSyslog(true);
    }

    void SetExitCode(int code) { Tool(config_.Systemctl, "", code); }
    // A script in place of a tool that records its arguments after prefix.
    void Tool(const std::string& path, const std::string& prefix, int code)
    {
        WriteBytes(path, "#!/bin/sh\necho \"" + (prefix.empty() ? "" : prefix + " ") + "$*\" >> '" + root_
                             + "calls'\nexit " + std::to_string(code) + "\n");
        ::chmod(path.c_str(), 0755);
    }
    // The real chown in place of the tool, with the account "kestova" as uid
    // and gid 1; first runs the shell line meanwhile, when given.
    void RealChown(const std::string& meanwhile = "")
    {
        WriteBytes(config_.Chown, "#!/bin/sh\n" + (meanwhile.empty() ? "" : meanwhile + "\n")
                                      + "for a; do shift; [ \"$a\" = kestova:kestova ] && a=1:1; set -- \"$@\" \"$a\"; "
                                        "done\nexec /bin/chown \"$@\"\n");
    }
    std::string Unit() const { return root_ + "KestovaService.service"; }
    int Run(const std::vector<std::string>& args)
    {
        out_.str("");
        err_.str("");
        return RunInstallation(ParseServiceCommandLine(args), config_, out_, err_);
    }
    std::string Calls() const { return ReadBytes(root_ + "calls"); }

    QTemporaryDir tmp_;
    std::string root_;
    bool userExists_ = false;
    bool serviceReads_ = true;
    ServiceInstallConfig config_;
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(ServiceInstallTest, InstallWritesTheUnitEnablesAndStartsIt)
{
    ASSERT_EQ(Run({"/Install"}), 0) << err_.str();
    std::string unit;
    ASSERT_TRUE(ServiceUnitText(config_.ProgramFile, unit));
    EXPECT_EQ(ReadBytes(root_ + "KestovaService.service"), unit);
    EXPECT_EQ(ModeOf(root_ + "KestovaService.service") & 0777, 0644u);
    const std::string owned = "chown -R --from=root kestova:kestova -- " + root_ + "data\nchown kestova:kestova -- "
                              + root_ + "data\nchown -R --from=root kestova:kestova -- " + root_
                              + "var/status\nchown kestova:kestova -- " + root_ + "var/status\n";
    EXPECT_EQ(Calls(), "useradd --system --user-group --no-create-home --home-dir " + root_
                           + "var/status --shell /usr/sbin/nologin kestova\n" + owned
                           + "daemon-reload\nenable KestovaService.service\nstart KestovaService.service\n");
    EXPECT_TRUE(QDir(QString::fromStdString(root_ + "var/status")).exists());
    EXPECT_TRUE(QDir(QString::fromStdString(root_ + "data")).exists());
    // The service's group writes in the data folder and passes itself on to
    // what is made there; the status folder stays the service's own.
    EXPECT_EQ(ModeOf(root_ + "data") & 02070, 02070u);
    EXPECT_EQ(ModeOf(root_ + "var/status") & 02000, 0u);
    EXPECT_EQ(out_.str(), "Service installed successfully\n");
    EXPECT_NE(ReadBytes(root_ + "events.log").find("\tSuccess\t0\t1\tKestova Service installed\n"),
              std::string::npos);

    ASSERT_EQ(Run({"/uninstall", "SILENT"}), 0) << err_.str();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(root_ + "KestovaService.service")));
    EXPECT_EQ(Calls().substr(Calls().find("daemon-reload")),
              "daemon-reload\nenable KestovaService.service\nstart KestovaService.service\n"
              "stop KestovaService.service\ndisable KestovaService.service\ndaemon-reload\n");

    // An existing user is used as it is; the folders are handed over again.
    userExists_ = true;
    WriteBytes(root_ + "calls", "");
    ASSERT_EQ(Run({"INSTALL", "SILENT"}), 0) << err_.str();
    EXPECT_EQ(Calls(), owned + "daemon-reload\nenable KestovaService.service\n");
    EXPECT_EQ(out_.str(), "");
    EXPECT_NE(ReadBytes(root_ + "events.log").find("\tSuccess\t0\t1\tKestova Service uninstall successful\n"),
              std::string::npos);
}

TEST_F(ServiceInstallTest, FailuresAreReportedWithAnExitCode)
{
    EXPECT_EQ(Run({"UNINSTALL", "SILENT"}), 1);  // nothing installed
    EXPECT_NE(err_.str().find("not installed"), std::string::npos);

    SetExitCode(1);
    EXPECT_EQ(Run({"INSTALL", "SILENT"}), 1);
    EXPECT_NE(err_.str().find("daemon-reload ended with code 1"), std::string::npos) << err_.str();
    EXPECT_EQ(ReadBytes(root_ + "events.log").find("installed"), std::string::npos);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Unit())));

    config_.Systemctl = root_ + "missing";
    EXPECT_EQ(Run({"INSTALL"}), 1);
    EXPECT_NE(err_.str().find("could not be run"), std::string::npos) << err_.str();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Unit())));
}

// A failed install leaves no unit behind; one that systemd had read already
// is forgotten again.
TEST_F(ServiceInstallTest, FailedInstallRemovesTheUnitItWrote)
{
    WriteBytes(config_.Systemctl, "#!/bin/sh\necho \"$*\" >> '" + root_ + "calls'\n[ \"$1\" != enable ]\n");
    EXPECT_EQ(Run({"/Install"}), 1);
    EXPECT_NE(err_.str().find("enable KestovaService.service ended with code 1"), std::string::npos) << err_.str();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Unit())));
    EXPECT_EQ(Calls().substr(Calls().find("daemon-reload")),
              "daemon-reload\nenable KestovaService.service\ndaemon-reload\n");

    // Without the user nothing is written at all.
    WriteBytes(root_ + "calls", "");
    Tool(config_.Useradd, "useradd", 9);
    EXPECT_EQ(Run({"/Install"}), 1);
    EXPECT_NE(err_.str().find("kestova ended with code 9"), std::string::npos) << err_.str();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Unit())));
    EXPECT_EQ(Calls().find("daemon-reload"), std::string::npos) << Calls();
}

// The real chown, with a user that exists here in place of the service's:
// files of another user sharing the data folder and what links lead to stay
// as they are; what root made goes to the service.
TEST_F(ServiceInstallTest, HandOverTakesOnlyWhatRootMade)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "changing owners needs root";
    userExists_ = true;
    RealChown();
    const std::string data = root_ + "data/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(data + "M202612/Day16")));
    WriteBytes(data + "M202612/Day16/20261216.IDX", "");
    WriteBytes(data + "Kestova.RRN", "");
    ASSERT_EQ(::chown((data + "Kestova.RRN").c_str(), 65534, 65534), 0);
    // The viewer's user made the folder: the service must still write in it.
    ASSERT_EQ(::chown(data.c_str(), 65534, 65534), 0);
    WriteBytes(root_ + "outside", "");
    ASSERT_EQ(::symlink((root_ + "outside").c_str(), (data + "link").c_str()), 0);

    ASSERT_EQ(Run({"INSTALL", "SILENT"}), 0) << err_.str();
    EXPECT_EQ(OwnerOf(data), 1);
    EXPECT_EQ(OwnerOf(data + "M202612/Day16"), 1);
    EXPECT_EQ(OwnerOf(data + "M202612/Day16/20261216.IDX"), 1);
    EXPECT_EQ(OwnerOf(data + "Kestova.RRN"), 65534);
    EXPECT_EQ(OwnerOf(root_ + "outside"), 0);
}

// Month and day folders and files a foreground run as root made are handed
// over with the data folder: the operators' group must write them too
// (clean-up, defragmentation, print marks). A viewer's user's own folder, a
// linked folder outside and a program stay as they are.
TEST_F(ServiceInstallTest, FoldersRootMadeInTheDataFolderAreOpenedToTheGroup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "changing owners needs root";
    userExists_ = true;
    RealChown();
    const std::string data = root_ + "data/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(data + "M202612/Day16")));
    WriteBytes(data + "M202612/Day16/20261216.IDX", "");
    ASSERT_EQ(::chmod((data + "M202612/Day16/20261216.IDX").c_str(), 0644), 0);
    // A private file (settings kept beside the store, say) stays private.
    WriteBytes(data + "KestovacSC.INI", "");
    ASSERT_EQ(::chmod((data + "KestovacSC.INI").c_str(), 0600), 0);
    // Nor does a program kept there (the store being the program folder).
    WriteBytes(data + "KestovaService", "");
    ASSERT_EQ(::chmod((data + "KestovaService").c_str(), 0755), 0);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(data + "mine")));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root_ + "outside")));
    // The service's own status folder may lie in the store; it stays private.
    config_.StatusDir = data + "status/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(data + "status/run")));
    for (const std::string& folder : {data + "M202612", data + "M202612/Day16", data + "mine", root_ + "outside",
                                      data + "status", data + "status/run"})
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chown((data + "mine").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::symlink((root_ + "outside").c_str(), (data + "link").c_str()), 0);

    ASSERT_EQ(Run({"INSTALL", "SILENT"}), 0) << err_.str();
    EXPECT_EQ(ModeOf(data + "M202612"), 02775u);
    EXPECT_EQ(ModeOf(data + "M202612/Day16"), 02775u);
    EXPECT_EQ(ModeOf(data + "M202612/Day16/20261216.IDX"), 0664u);
    EXPECT_EQ(ModeOf(data + "KestovacSC.INI"), 0600u);
    EXPECT_EQ(ModeOf(data + "KestovaService"), 0755u);
    EXPECT_EQ(ModeOf(data + "mine"), 0755u);
    EXPECT_EQ(ModeOf(root_ + "outside"), 0755u);
    EXPECT_EQ(ModeOf(data + "status"), 0755u);
    EXPECT_EQ(ModeOf(data + "status/run"), 0755u);
}

// The collector's settings file may lie in the data folder (the program
// folder's "data" being "."): made readable to the service's group as the
// install asks, it must not become writable by every operator of it.
TEST_F(ServiceInstallTest, TheSettingsFileInTheDataFolderIsNotOpenedToTheGroup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "changing owners needs root";
    userExists_ = true;
    RealChown();
    const std::string data = root_ + "data/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(data)));
    config_.SettingsFile = data + "KestovacSC.INI";
    WriteBytes(config_.SettingsFile, "[Preferences]\r\n");
    ASSERT_EQ(::chmod(config_.SettingsFile.c_str(), 0640), 0);

    ASSERT_EQ(Run({"INSTALL", "SILENT"}), 0) << err_.str();
    EXPECT_EQ(ModeOf(config_.SettingsFile), 0640u);
}

// Root runs the program (to install it again, to remove it): a program
// folder inside the store would be handed to the service with the store,
// and the service could rewrite what root runs next. Such an install is
// refused, and nothing in that folder changes owner or mode.
TEST_F(ServiceInstallTest, AProgramFolderInsideTheDataFolderIsNotHandedOver)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "changing owners needs root";
    userExists_ = true;
    RealChown();
    const std::string data = root_ + "data/";
    for (const std::string& program : {data + "KestovaService", data + "bin/KestovaService"}) {
        SCOPED_TRACE(program);
        const std::string lib = program.substr(0, program.rfind('/') + 1) + "libkestova.so";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(program.substr(0, program.rfind('/')))));
        config_.ProgramFile = program;
        WriteBytes(program, "");
        ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
        WriteBytes(lib, "");
        ASSERT_EQ(::chmod(lib.c_str(), 0644), 0);

        EXPECT_NE(Run({"INSTALL", "SILENT"}), 0);
        for (const std::string& file : {program, lib}) {
            EXPECT_EQ(OwnerOf(file), 0) << file;
            EXPECT_EQ(ModeOf(file), file == lib ? 0644u : 0755u) << file;
        }
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Unit())));
    }
}

// The group writes in the data folder, and the install runs as root: a
// folder on the way to a root-made file, swapped for a link while the
// install hands the store over, must not lead its mode change outside.
TEST_F(ServiceInstallTest, AFolderSwappedForALinkDuringTheInstallLeadsNoModeChangeOutside)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "changing owners needs root";
    userExists_ = true;
    const std::string data = root_ + "data/";
    const std::string outside = root_ + "outside/";
    RealChown("[ -L '" + data + "mine' ] || { mv '" + data + "mine' '" + data + "mine.old'; ln -s '" + outside + "' '"
              + data + "mine'; }");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(data + "mine")));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(outside)));
    ASSERT_EQ(::chown((data + "mine").c_str(), 65534, 65534), 0);
    for (const std::string& file : {data + "mine/20261216.IDX", outside + "20261216.IDX"}) {
        WriteBytes(file, "");
        ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    }

    ASSERT_EQ(Run({"INSTALL", "SILENT"}), 0) << err_.str();
    EXPECT_EQ(ModeOf(outside + "20261216.IDX"), 0644u);
}

// The store lives on while the install walks it: a day file the clean-up
// removes between the walk and the mode change fails nothing, and the rest
// is still opened to the group.
TEST_F(ServiceInstallTest, AFileThatVanishesDuringTheWalkDoesNotFailTheInstall)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "changing owners needs root";
    userExists_ = true;
    const std::string data = root_ + "data/";
    RealChown("rm -rf '" + data + "M202611'");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(data + "M202611/Day30")));
    WriteBytes(data + "M202611/Day30/20261130.IDX", "");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(data + "M202612")));
    ASSERT_EQ(::chmod((data + "M202612").c_str(), 0755), 0);

    ASSERT_EQ(Run({"INSTALL", "SILENT"}), 0) << err_.str();
    EXPECT_EQ(ModeOf(data + "M202612"), 02775u);
}

TEST_F(ServiceInstallTest, AFolderOfTheSystemIsNeverHandedOver)
{
    userExists_ = true;
    // A link that leads to the root is the root.
    ASSERT_EQ(::symlink("/", (root_ + "toroot").c_str()), 0);
    ASSERT_EQ(::symlink("/usr/share", (root_ + "toshare").c_str()), 0);
    // Below the top level too: the programs, the settings and the state
    // other services keep there are no less the system's.
    const std::vector<std::string> folders = {"/",           "/home/",      "/var",        "relative/data/",
                                              "/var/lib/../", "/./etc/",     "/tmp/..",     root_ + "toroot/",
                                              "/usr/bin/",    "/var/lib/",   "/etc/default", root_ + "toshare/"};
    for (const std::string& folder : folders) {
        WriteBytes(root_ + "calls", "");
        config_.DataDir = folder;
        EXPECT_EQ(Run({"/Install"}), 1) << folder;
        EXPECT_NE(err_.str().find("not a folder the service may own"), std::string::npos) << folder << err_.str();
        EXPECT_EQ(Calls().find("chown"), std::string::npos) << folder << "\n" << Calls();
        EXPECT_FALSE(QFile::exists(QString::fromStdString(Unit()))) << folder;
    }
}

TEST_F(ServiceInstallTest, ARefusedFolderMakesNoAccountAndHandsNoOtherFolderOver)
{
    const std::string good = root_ + "data/";
    const struct {
        std::string data, status;
    } cases[] = {{good, "/var/"}, {"/home", root_ + "var/status/"}};
    for (const auto& c : cases) {
        WriteBytes(root_ + "calls", "");
        config_.DataDir = c.data;
        config_.StatusDir = c.status;
        EXPECT_EQ(Run({"/Install"}), 1) << c.data << " " << c.status;
        EXPECT_EQ(Calls(), "") << c.data << " " << c.status;
    }
}

// The folders come from the settings file beside the program: one that does
// not read would hand the default folders over and install a service that
// refuses to start on that file.
TEST_F(ServiceInstallTest, TheFoldersComeFromTheSettingsAndAFileThatDoesNotReadRefusesTheInstall)
{
    const std::string program = root_ + "prog/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(program)));
    const std::string settings = "[Preferences]\r\nDataDir=" + root_ + "mine/\r\n";
    const auto useSettingsOf = [this, &program] {
        const ServiceInstallConfig read = ServiceInstallConfig::FromEnvironment(program + "KestovaService");
        config_.DataDir = read.DataDir;
        config_.SettingsError = read.SettingsError;
        config_.SettingsFile = read.SettingsFile;
    };
    userExists_ = true;

    WriteBytes(program + "KestovacSC.INI", settings);
    useSettingsOf();
    EXPECT_EQ(config_.DataDir, root_ + "mine/");
    EXPECT_EQ(config_.SettingsFile, program + "KestovacSC.INI");
    ASSERT_EQ(Run({"INSTALL", "SILENT"}), 0) << err_.str();
    EXPECT_NE(Calls().find("chown kestova:kestova -- " + root_ + "mine\n"), std::string::npos) << Calls();
    ASSERT_EQ(Run({"UNINSTALL", "SILENT"}), 0) << err_.str();

    WriteBytes(program + "KestovacSC.INI", test::Utf16(settings));
    useSettingsOf();
    WriteBytes(root_ + "calls", "");
    EXPECT_EQ(Run({"/Install"}), 1);
    EXPECT_NE(err_.str().find("Cannot read the settings file " + program + "KestovacSC.INI: "), std::string::npos)
        << err_.str();
    EXPECT_EQ(Calls(), "");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Unit())));
}

// A settings file the service's user cannot read (one a foreground run as
// root made, mode 0600) would stop the service at every start: the install
// says so and installs nothing.
TEST_F(ServiceInstallTest, ASettingsFileTheServiceCannotReadRefusesTheInstall)
{
    userExists_ = true;
    config_.SettingsFile = root_ + "KestovacSC.INI";
    serviceReads_ = false;
    EXPECT_EQ(Run({"/Install"}), 1);
    EXPECT_NE(err_.str().find(root_ + "KestovacSC.INI: the service's user kestova cannot read it"), std::string::npos)
        << err_.str();
    EXPECT_EQ(Calls(), "");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Unit())));

    serviceReads_ = true;
    EXPECT_EQ(Run({"/Install"}), 0) << err_.str();
}

// The read is tried as the account, with its groups.
TEST(ServiceAccountTest, WhatTheAccountCanRead)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "taking on another account needs root";
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ASSERT_EQ(::chmod(tmp.path().toLocal8Bit().constData(), 0755), 0);
    const std::string file = tmp.path().toStdString() + "/KestovacSC.INI";
    WriteBytes(file, "[Preferences]\r\n");
    const struct {
        mode_t mode;
        gid_t group;
        bool readable;
    } cases[] = {{0600, 0, false}, {0640, 0, false}, {0640, 65534, true}, {0644, 0, true}};
    for (const auto& c : cases) {
        ASSERT_EQ(::chown(file.c_str(), 0, c.group), 0);
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        EXPECT_EQ(ServiceInstallConfig::UserCanRead("nobody", file), c.readable) << std::oct << c.mode << " " << c.group;
    }
    EXPECT_FALSE(ServiceInstallConfig::UserCanRead("no-such-account-here", file));

    // SIGCHLD ignored (an exec keeps that) must not make the child's answer
    // get lost, nor change what the program had.
    ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    const auto before = std::signal(SIGCHLD, SIG_IGN);
    const bool privateRead = ServiceInstallConfig::UserCanRead("nobody", file);
    ::chmod(file.c_str(), 0644);
    const bool publicRead = ServiceInstallConfig::UserCanRead("nobody", file);
    const auto after = std::signal(SIGCHLD, before);
    EXPECT_FALSE(privateRead);
    EXPECT_TRUE(publicRead);
    EXPECT_EQ(after, SIG_IGN);
}

} // namespace
} // namespace kestova
