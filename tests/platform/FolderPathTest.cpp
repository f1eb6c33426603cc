/*
 * Checks CreateKestovaPath, which makes each missing level of a folder path, and how it reports:
 * LastIoResult ends as 0 or as the error of the last level, each failing level shows an error box
 * through the given message service, and a path that is too short only records text in ErrorText.
 * Every test starts and ends with ErrorText taken and the default message boxes cleared, and
 * passes the fixture's HeadlessMessageBoxes so the boxes shown can be read back. One root-only
 * test pairs it with OpenGivenToFolderOwner to check who owns what a run created.
 */
#include "platform/ErrorLog.h"
#include "platform/FolderPath.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestova {
namespace {

class FolderPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Taking the text empties it, so leftovers from an earlier test cannot satisfy or fail an
        // Empty check here.
        ErrorText().Take();
        DefaultMessageBoxes().Clear();
    }
    void TearDown() override
    {
        ErrorText().Take();
        DefaultMessageBoxes().Clear();
    }
    std::string Root() const { return dir.path().toStdString(); }

    QTemporaryDir dir;
    HeadlessMessageBoxes boxes;
};

TEST_F(FolderPathTest, CreatesDeepPathLevelByLevel)
{
    // Deeper than ten levels below the temporary folder: every one is made.
    std::string path = Root();
    for (int i = 1; i <= 14; ++i)
        path += "/L" + std::to_string(i);
    // Set to -1 first, so the check for 0 shows the call wrote it.
    LastIoResult = -1;
    // Fourteen levels and a trailing slash: the slash must not count as a further, empty level.
    CreateKestovaPath(path + "/", &boxes);
    EXPECT_TRUE(FolderPathExists(path));
    EXPECT_EQ(LastIoResult, 0);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(ErrorText().Empty());

    // Existing levels are fine, also with doubled separators.
    CreateKestovaPath(Root() + "//L1/L2//L3", &boxes);
    EXPECT_EQ(LastIoResult, 0);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(FolderPathTest, RelativePathIsMadeUnderCurrentFolder)
{
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    CreateKestovaPath("M202612/Day14", &boxes);
    // The working folder is restored before the checks, so a failing expectation cannot leave
    // later tests running in the temporary folder.
    QDir::setCurrent(old);
    EXPECT_TRUE(FolderPathExists(Root() + "/M202612/Day14"));
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(FolderPathTest, BlockedLevelShowsOneBoxPerFailureAndWalkGoesOn)
{
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const std::string blocked = Root() + "/file";
    // The first level is a plain file, so it and every level below it fail; the walk still tries
    // each one, which gives three boxes.
    CreateKestovaPath(blocked + "/a/b/", &boxes);
    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, "Error creating directory!(001) " + blocked);
    EXPECT_EQ(shown[1].text, "Error creating directory!(001) " + blocked + "/a");
    // Levels on the way show (001) and only the final level shows (002), which tells the two apart
    // in the message.
    EXPECT_EQ(shown[2].text, "Error creating directory!(002) " + blocked + "/a/b");
    for (const auto& box : shown) {
        EXPECT_EQ(box.kind, MsgKind::Error);
        EXPECT_EQ(box.buttons, MsgButtons::Ok);
    }
    // ENOTDIR comes from the last attempt, made under a path that runs through a plain file.
    EXPECT_EQ(LastIoResult, ENOTDIR);
    EXPECT_TRUE(ErrorText().Empty());

    // Only the last level failing gives a lone (002).
    boxes.Clear();
    CreateKestovaPath(blocked, &boxes);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Error creating directory!(002) " + blocked);
    // Here the only level is the existing file itself, so its error is EEXIST rather than ENOTDIR.
    EXPECT_EQ(LastIoResult, EEXIST);
}

TEST_F(FolderPathTest, WithoutMessageServiceNoBoxIsShown)
{
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    LastIoResult = 0;
    // No message service is passed: the error is still stored in LastIoResult, but no box reaches
    // the default service either.
    CreateKestovaPath(Root() + "/file/a");
    EXPECT_EQ(LastIoResult, ENOTDIR);
    EXPECT_TRUE(DefaultMessageBoxes().Boxes().empty());
}

// Run as root in a folder a user owns: what the run makes goes to that user,
// but a file already there, or one a link in the folder reaches, keeps its
// owner (the user could otherwise have root hand over any file).
TEST_F(FolderPathTest, ARunAsRootGivesOnlyWhatItMadeToTheFoldersOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    // The id of another user, who owns the folder; files made for it must end up with that id.
    const uid_t user = 65534;
    const std::string folder = Root() + "/user";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chown(folder.c_str(), user, user), 0);
    const std::string rootsFile = Root() + "/roots";
    ASSERT_TRUE(QFile(QString::fromStdString(rootsFile)).open(QIODevice::WriteOnly));
    // A link inside the user's folder to a file owned by root; opening "link" with O_CREAT follows
    // it, and that file's owner must stay root.
    ASSERT_EQ(::symlink(rootsFile.c_str(), (folder + "/link").c_str()), 0);
    const std::string already = folder + "/already";
    ASSERT_TRUE(QFile(QString::fromStdString(already)).open(QIODevice::WriteOnly));

    CreateKestovaPath(folder + "/made/deeper/");
    for (const char* name : {"link", "already", "new", "made/deeper/new"}) {
        // Each open must succeed, whether the name already exists, is a link or is new, at the top
        // level or in a folder this run made.
        const int fd = OpenGivenToFolderOwner(folder + "/" + name, O_RDWR | O_CREAT, 0644);
        ASSERT_GE(fd, 0) << name;
        ::close(fd);
    }
    struct Case {
        std::string path;
        uid_t owner;
    };
    // Only what this run created goes to the user: root's file reached through the link and the
    // file that was already there keep owner 0.
    for (const Case& c : {Case{rootsFile, 0}, Case{already, 0}, Case{folder + "/new", user},
                          Case{folder + "/made", user}, Case{folder + "/made/deeper", user},
                          Case{folder + "/made/deeper/new", user}}) {
        struct stat st {};
        // lstat is used, so a link on a checked path would be judged itself rather than its
        // target.
        ASSERT_EQ(::lstat(c.path.c_str(), &st), 0) << c.path;
        EXPECT_EQ(st.st_uid, c.owner) << c.path;
    }
}

TEST_F(FolderPathTest, TooShortPathOnlyRecordsErrorText)
{
    // Each of these four paths is rejected before any folder is made, with only a short text left
    // in ErrorText.
    for (const char* path : {"", "x", "x/", "/"}) {
        CreateKestovaPath(path, &boxes);
        EXPECT_EQ(ErrorText().Take(), "CreateKestovaPath+") << path;
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

} // namespace
} // namespace kestova
