// Both programs with a "-" argument (for the collector also a "/" one) that
// is not one of their switches: the usage text and an exit, with nothing made anywhere: no data folder named
// after the switch, no settings written beside the program, no daemon.

#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <string>

namespace kestova {
namespace {

// Each child process gets this long to finish before the test fails.
constexpr int WaitMs = 20000;

// Every entry below root, as "dir/name" paths.
QStringList Entries(const QString& root)
{
    // The listing recurses and includes hidden entries, so a dot-folder of settings made anywhere
    // under root would show up. Each folder comes before its contents, in QDir's default name
    // order, which is the order the expected lists rely on.
    QStringList found;
    QDir dir(root);
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        found << name;
        if (QFileInfo(dir.filePath(name)).isDir())
            for (const QString& below : Entries(dir.filePath(name)))
                found << name + "/" + below;
    }
    return found;
}

TEST(ProgramArguments, HelpAndMistypedSwitchesPrintTheUsageAndMakeNothing)
{
    // A help request exits with 0 even when it follows another argument. A single-dash "-help", a
    // switch the program does not have, or a stray dash argument after a folder exits with 2.
    const struct {
        const char* program;
        QStringList args;
        int exitCode;
    } cases[] = {
        {"Kestova", {"--help"}, 0},
        {"Kestova", {"/skip", "--help"}, 0},
        {"Kestova", {"-help"}, 2},
        {"Kestova", {"--data", "folder"}, 2},
        {"Kestova", {"folder", "-x"}, 2},
        {"KestovaService", {"--help"}, 0},
        {"KestovaService", {"TEST", "--help"}, 0},
        {"KestovaService", {"-tset"}, 2},
        {"KestovaService", {"--install"}, 2},
        {"KestovaService", {"-Test", "-h"}, 2},
        {"KestovaService", {"/tset"}, 2},
        {"KestovaService", {"/Instal", "SILENT"}, 2},
    };
    for (const auto& c : cases) {
        const std::string label = std::string(c.program) + " " + c.args.join(' ').toStdString();
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        // The program is copied into the temporary folder, so anything it writes beside itself
        // lands where Entries can see it.
        const QString program = tmp.filePath("program/") + c.program;
        ASSERT_TRUE(QDir().mkpath(tmp.filePath("program")));
        ASSERT_TRUE(QDir().mkpath(tmp.filePath("work")));
        ASSERT_TRUE(QFile::copy(std::string(c.program) == "Kestova" ? KESTOVA_VIEWER_EXE : KESTOVA_SERVICE_EXE, program));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // HOME and the XDG folders point into tmp but are not created there, so a program that
        // writes settings or runtime files makes these folders and fails the final listing.
        env.insert("HOME", tmp.filePath("home"));
        env.insert("XDG_CONFIG_HOME", tmp.filePath("config"));
        env.insert("XDG_RUNTIME_DIR", tmp.filePath("run"));
        // The usage must not need a display.
        env.remove("QT_QPA_PLATFORM");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        p.setProcessEnvironment(env);
        // The working folder catches a data folder made relative to it, such as one named "folder"
        // or after the switch.
        p.setWorkingDirectory(tmp.filePath("work"));
        p.start(program, c.args);
        ASSERT_TRUE(p.waitForFinished(WaitMs)) << label;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << label;
        EXPECT_EQ(p.exitCode(), c.exitCode) << label;
        const std::string out = p.readAllStandardOutput().toStdString();
        const std::string err = p.readAllStandardError().toStdString();
        const std::string usage = "Usage: " + std::string(c.program);
        // Success puts the usage at the very start of stdout and leaves stderr empty. A refusal
        // writes nothing to stdout, and its stderr carries both "unknown switch" and the usage.
        if (c.exitCode == 0) {
            EXPECT_EQ(out.find(usage), 0u) << label << "\n" << out;
            EXPECT_EQ(err, "") << label;
        } else {
            EXPECT_EQ(out, "") << label;
            EXPECT_NE(err.find("unknown switch"), std::string::npos) << label << "\n" << err;
            EXPECT_NE(err.find(usage), std::string::npos) << label << "\n" << err;
        }
        // Only the program folder, its copy and the empty work folder may exist afterwards.
        EXPECT_EQ(Entries(tmp.path()), (QStringList{"program", "program/" + QString(c.program), "work"})) << label;
    }
}

TEST(ProgramArguments, TheCollectorsDashSwitchesStillWork)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string units = tmp.filePath("units/").toStdString();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(units)));
    const std::string calls = tmp.filePath("calls").toStdString();
    const std::string systemctl = tmp.filePath("systemctl").toStdString();
    // The fake systemctl appends each call's arguments to the calls file. The test gives the
    // service this script and the unit folder through KESTOVA_SYSTEMCTL and KESTOVA_UNIT_DIR, so
    // nothing on the real system is touched.
    test::WriteBytes(systemctl, "#!/bin/sh\necho \"$@\" >> '" + calls + "'\n");
    ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(systemctl),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    test::WriteBytes(units + "KestovaService.service", "[Unit]\n");

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KESTOVA_UNIT_DIR", QString::fromStdString(units));
    env.insert("KESTOVA_SYSTEMCTL", QString::fromStdString(systemctl));
    p.setProcessEnvironment(env);
    p.start(KESTOVA_SERVICE_EXE, {"-uninstall", "-SILENT"});
    ASSERT_TRUE(p.waitForFinished(WaitMs));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Uninstall has to delete the unit file and stop the unit through the given systemctl.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(units + "KestovaService.service")));
    EXPECT_NE(test::ReadBytes(calls).find("stop KestovaService.service"), std::string::npos) << test::ReadBytes(calls);
}

} // namespace
} // namespace kestova
