/*
 * Tests the file-writing functions on Unix files in a fresh temporary folder per test. In-place
 * writing must refuse a read-only file and a symbolic link and leave the old contents.
 * RewriteTarget must not resolve a link to anything but a regular file. Atomic writing must keep
 * the file's owner and group, and must not replace a file that is read-only to the writing
 * account. The two tests that change owners run only as root and are skipped otherwise.
 */
#include "platform/AtomicFile.h"

#include "tests/GroupAccounts.h"
#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cerrno>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace kestova {
namespace {

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    std::string Path(const char* name) const { return dir.path().toStdString() + "/" + name; }

    QTemporaryDir dir;
};

TEST_F(AtomicFileTest, ReadOnlyFileIsNotWrittenInPlace)
{
    const std::string path = Path("Kestova.ini");
    test::WriteBytes(path, "old");
    // With mode 0444 the write must give EACCES and leave "old" in place.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(WriteFileInPlace(path, "new", 0644), EACCES);
    EXPECT_EQ(test::ReadBytes(path), "old");
}

TEST_F(AtomicFileTest, InPlaceWriteDoesNotFollowALink)
{
    const std::string target = Path("elsewhere.ini");
    const std::string link = Path("Kestova.ini");
    test::WriteBytes(target, "old");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    // Writing through the link must fail with a non-zero result and leave the link's target
    // unchanged.
    EXPECT_NE(WriteFileInPlace(link, "new", 0600), 0);
    EXPECT_EQ(test::ReadBytes(target), "old");
}

// Only a regular file is rewritten through a link; a rename over a folder or
// a device would destroy it.
TEST_F(AtomicFileTest, LinkToSomethingElseThanAFileStaysTheTarget)
{
    const std::string link = Path("Kestova.ini");
    ASSERT_EQ(::symlink(dir.path().toStdString().c_str(), link.c_str()), 0);
    // A link to the folder itself, and one to /dev/null, both come back as the link path and not
    // the path they point to.
    EXPECT_EQ(RewriteTarget(link), link);
    const std::string device = Path("null.ini");
    ASSERT_EQ(::symlink("/dev/null", device.c_str()), 0);
    EXPECT_EQ(RewriteTarget(device), device);
}

TEST_F(AtomicFileTest, RewriteByRootKeepsTheFilesOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to own a file by another account";
    const std::string path = Path("Kestova.ini");
    test::WriteBytes(path, "old");
    // The file is given to the service account and shared group; after the atomic write with mode
    // 0640 both must still be there, along with the new contents.
    ASSERT_EQ(::chown(path.c_str(), test::kServiceAccount, test::kSharedGroup), 0);
    ASSERT_EQ(WriteFileAtomically(path, "new", 0640), 0);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, test::kServiceAccount);
    EXPECT_EQ(st.st_gid, test::kSharedGroup);
    EXPECT_EQ(test::ReadBytes(path), "new");
}

// The folder lets the account make files, but the file is another's and
// read-only to it: the rename would replace it all the same.
TEST_F(AtomicFileTest, FileOfAnotherAccountIsNotReplaced)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to take on other accounts";
    const std::string path = Path("Kestova.ini");
    test::WriteBytes(path, "old");
    ASSERT_EQ(::chown(path.c_str(), test::kServiceAccount, test::kSharedGroup), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    // Mode 0777 on the folder lets the operator account create files there, while the file itself
    // stays 0644 and owned by the service account.
    ASSERT_EQ(::chmod(dir.path().toStdString().c_str(), 0777), 0);
    // The lambda checks for EACCES as the operator account; the test expects RunAsGroupAccount to
    // return 0, and the file must still read "old".
    const int rc = test::RunAsGroupAccount(test::kFirstOperator, [&] { return WriteFileAtomically(path, "new") == EACCES; });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(test::ReadBytes(path), "old");
}

} // namespace
} // namespace kestova
