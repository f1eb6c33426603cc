#pragma once
// The viewer program as the process tests run it: offscreen, with its home,
// configuration and runtime folders inside the test's temporary folder, and
// stopped by SIGTERM through its normal close.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <initializer_list>
#include <string>

namespace kestova::test {

// root ends in "/"; its "run" folder is made private, as a runtime folder must be.
inline QProcessEnvironment OffscreenEnvironment(const std::string& root)
{
    QDir().mkpath(QString::fromStdString(root + "run"));
    QFile::setPermissions(QString::fromStdString(root + "run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", QString::fromStdString(root + "home"));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(root + "config"));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(root + "run"));
    return env;
}

// The viewer program copied into program (ends in "/", made here) with the
// named shipped tables beside it, where it takes them from.
inline void CopyViewerProgram(const std::string& program, std::initializer_list<const char*> tables)
{
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(program)));
    ASSERT_TRUE(QFile::copy(KESTOVA_VIEWER_EXE, QString::fromStdString(program + "Kestova")));
    for (const char* name : tables)
        ASSERT_TRUE(QFile::copy(QString(KESTOVA_SOURCE_DIR "/data/") + name, QString::fromStdString(program + name)));
}

// What a test left running is killed.
inline void KillRunning(std::initializer_list<QProcess*> processes)
{
    for (QProcess* p : processes) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished();
        }
    }
}

// The close of a stop signal: a normal exit with 0.
inline void StopViewer(QProcess& p, int waitMs)
{
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(waitMs));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

} // namespace kestova::test
