/*
 * Tests the low-level file helpers in a fresh temporary folder. Opening for write must refuse a
 * named pipe even when it has a reader. PReadAll must read an exact count at an offset and fail
 * with EIO when the file is too short. CopyWholeFile must leave a file intact when the destination
 * is a hard link to it. SplitLines must split on LF or CR LF and cut lines to a maximum length.
 */
#include "platform/FileIo.h"

#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestova {
namespace {

class FileIoTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    std::string Path(const char* name) const { return dir.path().toStdString() + "/" + name; }

    QTemporaryDir dir;
};

// With a reader on the pipe the open itself would succeed; the writes would
// then hold the caller whenever that reader stops reading.
TEST_F(FileIoTest, NamedPipeWithAReaderIsRefused)
{
    const std::string path = Path("Kestova.log");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // The reader opens without blocking, so that open does not wait for a writer.
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    errno = 0;
    // With a reader present, a plain open for write would succeed, so only OpenFileForWrite's own
    // refusal gives -1 with ENXIO.
    const int fd = OpenFileForWrite(path, O_WRONLY | O_APPEND);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(errno, ENXIO);
    // The descriptor is closed only if the refusal did not happen, so a failing run leaks nothing.
    if (fd >= 0)
        ::close(fd);
    ::close(reader);
}

TEST_F(FileIoTest, ReadPastTheEndFailsWithEio)
{
    const std::string path = Path("Kestova.rrn");
    test::WriteBytes(path, "abc");
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char buf[8] = {};
    errno = 0;
    // Asking for 8 bytes from a 3-byte file fails with EIO instead of returning fewer bytes; 2
    // bytes from offset 1 fit and give "bc".
    EXPECT_FALSE(PReadAll(fd, buf, sizeof buf, 0));
    EXPECT_EQ(errno, EIO);
    EXPECT_TRUE(PReadAll(fd, buf, 2, 1));
    EXPECT_EQ(std::string(buf, 2), "bc");
    ::close(fd);
}

// Opening the destination would empty the very file being copied.
TEST_F(FileIoTest, CopyOntoItselfUnderAnotherNameKeepsTheFile)
{
    const std::string path = Path("Kestova.rrn");
    test::WriteBytes(path, "table");
    // The upper-case name is a hard link to the same file, not a second copy.
    ASSERT_EQ(::link(path.c_str(), Path("KESTOVA.RRN").c_str()), 0);
    EXPECT_TRUE(CopyWholeFile(path, Path("KESTOVA.RRN")));
    EXPECT_EQ(test::ReadBytes(path), "table");
}

TEST(SplitLines, EndsOfLineAndCut)
{
    using Lines = std::vector<std::string>;
    const struct {
        std::string text;
        std::size_t max;
        Lines lines;
    } cases[] = {
        {"a\r\nb\nc", std::string::npos, {"a", "b", "c"}},
        {"a\rb\n\r\n", std::string::npos, {"a\rb", ""}},
        {"abcd\r\nxy\n", 2, {"ab", "xy"}},
        {"", std::string::npos, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitLines(c.text, c.max), c.lines) << c.text;
}

} // namespace
} // namespace kestova
