/*
 * Checks ListFolder and ListOpenFolder against a temporary folder holding plain files, folders,
 * hidden ones of each and symbolic links to a file and to a folder. The fixture builds that folder
 * fresh for every test, and each test compares the returned name vectors with sorted expectations
 * for the kind and hidden-entry filters, with and without a trailing slash. A bad path yields an
 * empty vector, while a bad descriptor yields std::nullopt with errno set.
 */
#include "platform/FolderList.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kestova {
namespace {

using Names = std::vector<std::string>;

// Files, folders, hidden ones of both and a link to each, created in an
// order that is not the sorted one.
class FolderList : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Created out of sorted order, so a listing that came back in creation order would fail
        // the comparison.
        for (const char* name : {"b.txt", ".hidden", "A.txt"}) {
            QFile f(dir.filePath(name));
            // Opening for writing creates the empty file; nothing has to be written.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name;
        }
        for (const char* name : {"sub", ".cache"})
            ASSERT_TRUE(QDir(dir.path()).mkdir(name)) << name;
        // Both links are counted only under EntryKind::Any in the cases below: a link to a file is
        // not a file, nor a link to a folder a folder.
        ASSERT_TRUE(QFile::link(dir.filePath("b.txt"), dir.filePath("fileLink")));
        ASSERT_TRUE(QFile::link(dir.filePath("sub"), dir.filePath("folderLink")));
    }
    std::string Root() const { return dir.path().toStdString(); }

    QTemporaryDir dir;
};

TEST_F(FolderList, KindAndHiddenFiltersSortedWithoutDotEntries)
{
    const struct {
        EntryKind kind;
        HiddenEntries hidden;
        Names expected;
    } cases[] = {
        {EntryKind::Any, HiddenEntries::Keep, {".cache", ".hidden", "A.txt", "b.txt", "fileLink", "folderLink", "sub"}},
        {EntryKind::Any, HiddenEntries::Skip, {"A.txt", "b.txt", "fileLink", "folderLink", "sub"}},
        {EntryKind::Files, HiddenEntries::Keep, {".hidden", "A.txt", "b.txt"}},
        {EntryKind::Files, HiddenEntries::Skip, {"A.txt", "b.txt"}},
        {EntryKind::Folders, HiddenEntries::Keep, {".cache", "sub"}},
        {EntryKind::Folders, HiddenEntries::Skip, {"sub"}},
    };
    for (const auto& c : cases) {
        // Shows which case failed as one number, the kind in the tens and the hidden choice in the
        // units.
        SCOPED_TRACE(static_cast<int>(c.kind) * 10 + static_cast<int>(c.hidden));
        EXPECT_EQ(ListFolder(Root(), c.kind, c.hidden), c.expected);
        // A trailing slash must not change the result, and neither call may list "." or "..".
        EXPECT_EQ(ListFolder(Root() + "/", c.kind, c.hidden), c.expected);
    }
}

TEST_F(FolderList, NothingFromAMissingFolderOrAFile)
{
    // A missing path and a path to a plain file both give an empty vector rather than an error.
    EXPECT_EQ(ListFolder(Root() + "/missing"), Names{});
    EXPECT_EQ(ListFolder(Root() + "/b.txt"), Names{});
}

TEST_F(FolderList, OpenFolderListedFromItsStartEveryTimeAndLeftOpen)
{
    const int fd = ::open(Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const Names files = {"A.txt", "b.txt"};
    EXPECT_EQ(ListOpenFolder(fd, EntryKind::Files, HiddenEntries::Skip), files);
    // The same descriptor listed twice gives the same names, so each call reads the folder from
    // its start rather than going on from where the last one stopped.
    EXPECT_EQ(ListOpenFolder(fd, EntryKind::Files, HiddenEntries::Skip), files);
    EXPECT_EQ(ListOpenFolder(fd, EntryKind::Folders), (Names{".cache", "sub"}));
    // Closing succeeds, which shows the calls left the descriptor open.
    EXPECT_EQ(::close(fd), 0);

    // errno is cleared first, so the check below sees what ListOpenFolder set and nothing left
    // over from earlier calls.
    errno = 0;
    EXPECT_EQ(ListOpenFolder(fd), std::nullopt);
    EXPECT_EQ(errno, EBADF);
}

TEST_F(FolderList, OpenFileIsNoFolder)
{
    // A descriptor for a plain file opens fine without O_DIRECTORY; ListOpenFolder must reject it
    // with ENOTDIR.
    const int fd = ::open((Root() + "/b.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    errno = 0;
    EXPECT_EQ(ListOpenFolder(fd), std::nullopt);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(::close(fd), 0);
}

} // namespace
} // namespace kestova
