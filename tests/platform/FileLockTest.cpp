#include "platform/FileLock.h"

#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestova {
namespace {

// True once some process waits for a flock on the file with this inode.
bool FlockWaiterOn(ino_t inode)
{
    std::ifstream locks("/proc/locks");
    const std::string id = ":" + std::to_string(inode) + " ";
    for (std::string line; std::getline(locks, line);) {
        if (line.find("-> FLOCK") != std::string::npos && line.find(id) != std::string::npos)
            return true;
    }
    return false;
}

TEST(FileLock, WriterWaitingOnAReplacedFileWritesIntoTheNewOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.path().toStdString() + "/20261214.05";
    test::WriteBytes(path, "old");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);

    // The rewrite holds the lock on the old file.
    FileHandle rewrite(OpenLockedFile(path, O_RDONLY));
    ASSERT_TRUE(rewrite.ok());

    std::thread writer([&] {
        FileHandle fd(OpenLockedFile(path, O_WRONLY | O_APPEND));
        ASSERT_TRUE(fd.ok());
        ASSERT_EQ(::write(fd.get(), "+late", 5), 5);
    });
    // Wait until the writer has opened the old file and waits for its lock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!FlockWaiterOn(st.st_ino) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(FlockWaiterOn(st.st_ino));

    test::WriteBytes(path + ".new", "old");
    ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
    rewrite.Reset();
    writer.join();
    EXPECT_EQ(test::ReadBytes(path), "old+late");
}

TEST(FileLock, MissingFileAndCreation)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/x";
    EXPECT_EQ(OpenLockedFile(path, O_RDWR), -1);
    FileHandle fd(OpenLockedFile(path, O_RDWR | O_CREAT));
    ASSERT_TRUE(fd.ok());
    EXPECT_TRUE(SameFile(fd.get(), path));
    // The lock is exclusive across descriptors.
    const int other = ::open(path.c_str(), O_RDONLY);
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), -1);
    fd.Reset();
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
}

} // namespace
} // namespace kestova
