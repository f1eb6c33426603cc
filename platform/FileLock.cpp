/*
 * Opens a file under an exclusive flock and gives a move-only owner for the descriptor.
 * OpenLockedFile opens, locks, then checks with SameFile that the path still names the locked
 * file, and starts over when it does not.
 */
#include "platform/FileLock.h"

#include "platform/FolderPath.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestova {

namespace {

// A rewrite replaces a file at most once per run; a file that keeps being
// replaced this often means something else is wrong.
constexpr int kMaxReopens = 50;

} // namespace

bool SameFile(int fd, const std::string& path)
{
    struct stat open {};
    struct stat named {};
    if (::fstat(fd, &open) != 0 || ::stat(path.c_str(), &named) != 0)
        return false;
    // Two names are the same file when both device and inode match; a path that can no longer be
    // stat'ed counts as a different file.
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

int OpenLockedFile(const std::string& path, int openFlags, mode_t mode)
{
    for (int attempt = 0; attempt < kMaxReopens; ++attempt) {
        const int fd = OpenGivenToFolderOwner(path, openFlags, mode);
        if (fd < 0)
            return -1;
        int rc;
        do {
            // A signal that interrupts the wait for the lock gives EINTR, so the wait is resumed.
            rc = ::flock(fd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            const int err = errno;
            ::close(fd);
            errno = err;
            return -1;
        }
        // While this call waited for the lock, a rewrite may have renamed a new file over path. A
        // lock on the old inode then guards nothing, so the descriptor is closed and the open is
        // repeated.
        if (SameFile(fd, path))
            return fd;
        ::close(fd);
    }
    // After kMaxReopens replacements in a row, the call gives up with EAGAIN.
    errno = EAGAIN;
    return -1;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    if (this != &other) {
        // Reset closes this handle's own descriptor before taking other's.
        Reset(other.fd_);
        other.fd_ = -1;
    }
    return *this;
}

void FileHandle::Reset(int fd)
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

} // namespace kestova
