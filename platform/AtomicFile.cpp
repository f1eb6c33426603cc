#include "platform/AtomicFile.h"

#include "platform/FileIo.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace kestova {

namespace {

// The rename below would replace even a read-only file; keep such a file as
// it is, as a direct write would.
int CheckWritable(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    if ((st.st_mode & S_IWUSR) == 0)
        return EACCES;
    return ::access(path.c_str(), W_OK) == 0 ? 0 : errno;
}

// Replaces the file by a temporary file of the same folder, so a failure at
// any point leaves the old file whole. tempRefused: the folder would not
// take the temporary file.
int ReplaceFile(const std::string& path, const std::string& data, mode_t mode, bool& tempRefused)
{
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    std::string tmp = (slash == std::string::npos ? std::string("./") : dir) + ".kestova-ini.XXXXXX";

    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) {
        tempRefused = errno == EACCES || errno == EPERM;
        return errno;
    }
    int err = 0;
    // The file stays its owner's, also when root rewrites it; only root can
    // give it away, and others keep what they make.
    struct stat old {};
    if (::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)
        && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()))
        (void)::fchown(fd, old.st_uid, old.st_gid);
    if (::fchmod(fd, mode) != 0)
        err = errno;
    if (err == 0)
        err = PWriteAll(fd, data.data(), data.size(), 0) ? 0 : errno;
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0)
        err = errno;
    if (err != 0) {
        ::unlink(tmp.c_str());
        return err;
    }
    // Make the rename itself durable; a failure here no longer loses data.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return 0;
}

// Writes the existing file itself: first the room for a longer text is
// taken, then the new bytes go over the old, then the end is cut off. A disk
// without that room leaves the old text whole; the new one, once written
// over it, cannot run out of room part way.
int WriteInPlace(const std::string& path, const std::string& data, mode_t mode)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno;
    struct stat st {};
    int err = ::fstat(fd, &st) == 0 ? 0 : errno;
    if (err == 0 && static_cast<off_t>(data.size()) > st.st_size) {
        err = ::posix_fallocate(fd, 0, static_cast<off_t>(data.size()));
        // A reservation that stopped part way may have left the file longer.
        if (err != 0)
            (void)!::ftruncate(fd, st.st_size);
    }
    // A shorter text goes in followed by empty lines up to the old end, in
    // one write, before the end is cut off: a stop in between leaves lines
    // every reader skips, not the old text's tail after the new one.
    std::string bytes = data;
    if (err == 0 && static_cast<off_t>(data.size()) < st.st_size)
        bytes.resize(static_cast<std::size_t>(st.st_size), '\n');
    if (err == 0)
        err = PWriteAll(fd, bytes.data(), bytes.size(), 0) ? 0 : errno;
    if (err == 0 && ::ftruncate(fd, static_cast<off_t>(data.size())) != 0)
        err = errno;
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    // Only the owner may change the mode; the data is in either way.
    if (err == 0)
        (void)::fchmod(fd, mode);
    if (::close(fd) != 0 && err == 0)
        err = errno;
    return err;
}

} // namespace

std::string RewriteTarget(const std::string& path)
{
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return path;
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::canonical(path, ec);
    struct stat st {};
    if (ec || ::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return path;
    if (link.st_uid != ::geteuid() && link.st_uid != st.st_uid)
        return path;
    return target.string();
}

int WriteFileAtomically(const std::string& path, const std::string& data, mode_t mode)
{
    int err = CheckWritable(path);
    if (err != 0)
        return err;
    bool tempRefused = false;
    err = ReplaceFile(path, data, mode, tempRefused);
    // A folder that takes no new file may still hold a file its user can
    // write: the value goes into that file rather than nowhere.
    struct stat st {};
    if (err != 0 && tempRefused && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        err = WriteInPlace(path, data, mode);
    return err;
}

int WriteFileInPlace(const std::string& path, const std::string& data, mode_t mode)
{
    const int err = CheckWritable(path);
    return err != 0 ? err : WriteInPlace(path, data, mode);
}

} // namespace kestova
