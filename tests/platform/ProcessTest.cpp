#include "platform/Process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <thread>

#include <sys/wait.h>

namespace kestova {
namespace {

// The started program runs detached; give it up to 2 s to leave its trace.
bool AppearsSoon(const QString& path)
{
    for (int i = 0; i < 400; ++i) {
        if (QFileInfo::exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    std::string Root() const { return dir.path().toStdString(); }
    QTemporaryDir dir;
};

TEST_F(ProcessTest, ArgumentsReachTheProgramUntouched)
{
    // Blanks and ";" would split or chain commands in a shell.
    const QString name = "Kestova report; touch injected";
    const std::string target = Root() + "/" + name.toStdString();
    ASSERT_EQ(StartProgram("/usr/bin/touch", {target}), 0);
    EXPECT_TRUE(AppearsSoon(dir.filePath(name)));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("injected")));
    // Detached: nothing is left for us to reap.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("injected")));
}

TEST_F(ProcessTest, WorkingFolderIsSetForTheProgram)
{
    ASSERT_EQ(StartProgram("/usr/bin/touch", {"here.txt"}, Root()), 0);
    EXPECT_TRUE(AppearsSoon(dir.filePath("here.txt")));
}

TEST_F(ProcessTest, FailuresReportTheSystemError)
{
    QFile plain(dir.filePath("notes.exe"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("#!/bin/sh\n");
    plain.close();
    ASSERT_TRUE(plain.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    struct Case {
        std::string program;
        std::string workingDir;
        int error;
    };
    const Case cases[] = {
        {Root() + "/Plavex.exe", {}, ENOENT},
        {Root() + "/notes.exe", {}, EACCES},
        // Never searched along PATH, even for a name that is on it.
        {"touch", {}, ENOENT},
        {"", {}, ENOENT},
        {"/usr/bin/touch", Root() + "/missing", ENOENT},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StartProgram(c.program, {"x"}, c.workingDir), c.error) << c.program;
}

TEST(SplitCommandLine, BlanksSeparateWordsAndQuotesKeepThemWithoutAShell)
{
    EXPECT_EQ(SplitCommandLine(R"(/bin/prog  "a b" c"d e"f  $(x) ; )"),
              (std::vector<std::string>{"/bin/prog", "a b", "cd ef", "$(x)", ";"}));
}

} // namespace
} // namespace kestova
