/*
 * Gives POSIX read and write helpers that report failure through errno, either left set or
 * returned. The positional and sequential transfers share one loop that retries interrupted and
 * short calls, and AppendWhole undoes an append that failed part way. OpenFileForWrite refuses
 * pipes and sockets. The remaining functions read a whole file, copy one file to another, read the
 * umask without changing it, and split text into lines.
 */
#include "platform/FileIo.h"

#include "platform/FileLock.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestova {

namespace {

// Calls transfer until all size bytes have moved, advancing the pointer and the offset by each
// partial count. The WriteAll lambda ignores the offset and writes at the file position.
template <class Transfer>
bool TransferAll(Transfer transfer, char* data, std::size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = transfer(data, size, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A zero count means no progress, such as end of file on a read, so it fails with EIO
        // instead of looping forever.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

} // namespace

bool PReadAll(int fd, void* data, std::size_t size, off_t offset)
{
    return TransferAll([fd](char* p, std::size_t n, off_t at) { return ::pread(fd, p, n, at); },
                       static_cast<char*>(data), size, offset);
}

bool PWriteAll(int fd, const void* data, std::size_t size, off_t offset)
{
    return TransferAll([fd](char* p, std::size_t n, off_t at) { return ::pwrite(fd, p, n, at); },
                       static_cast<char*>(const_cast<void*>(data)), size, offset);
}

bool WriteAll(int fd, const void* data, std::size_t size)
{
    return TransferAll([fd](char* p, std::size_t n, off_t) { return ::write(fd, p, n); },
                       static_cast<char*>(const_cast<void*>(data)), size, 0);
}

bool AppendWhole(int fd, const void* data, std::size_t size)
{
    struct stat st {};
    // The old size is kept only for a regular file; for a pipe or terminal, before stays -1 and
    // nothing is cut back.
    const off_t before = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
    if (WriteAll(fd, data, size))
        return true;
    const int err = errno;
    if (before >= 0)
        (void)!::ftruncate(fd, before);
    errno = err;
    return false;
}

int OpenFileForWrite(const std::string& path, int flags, mode_t mode)
{
    // O_NONBLOCK makes opening a FIFO with no reader fail at once instead of blocking. It is
    // cleared again once the file is known to be neither a pipe nor a socket, so writes block
    // normally.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
        ::close(fd);
        errno = ENXIO;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

mode_t ModeAllowedByUmask(mode_t mode)
{
    // umask(2) can only read it by setting it, which other threads making
    // files meanwhile would see.
    std::string status;
    if (ReadWholeFile("/proc/self/status", status) == 0) {
        // The line reads like "Umask:" plus a tab and octal digits. strtoul skips the tab after
        // the 7-character tag, so mode 0666 with umask 022 gives 0644.
        const std::size_t at = status.find("\nUmask:");
        if (at != std::string::npos)
            return mode & ~static_cast<mode_t>(std::strtoul(status.c_str() + at + 7, nullptr, 8) & 0777);
    }
    // When /proc cannot be read, the common umask 022 is assumed.
    return mode & ~mode_t{022};
}

int ReadWholeFile(const std::string& path, std::string& data)
{
    data.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    char buffer[8192];
    int err = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            break;
        }
        if (n == 0)
            break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return err;
}

bool CopyWholeFile(const std::string& source, const std::string& dest)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    // The same file under another name (a data folder that is the program
    // folder, named otherwise): opening dest would empty the source.
    if (SameFile(in, dest)) {
        ::close(in);
        return true;
    }
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        ::close(in);
        return false;
    }
    const int out = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    char buffer[2048];
    off_t copied = 0;
    bool ok = true;
    // Copying stops at the size fstat reported, so bytes the source gains meanwhile are left out.
    // A read that ends early leaves copied short, and the check below then fails.
    while (ok && copied < st.st_size) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        ok = PWriteAll(out, buffer, static_cast<std::size_t>(got), copied);
        if (ok)
            copied += got;
    }
    // A copy that stopped short is no copy: a table cut in half would be
    // read as a smaller table and never copied again.
    ok = ok && copied == st.st_size;
    if (ok) {
        // Times and mode are applied only after a full copy, taken from the source's fstat.
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
        ::fchmod(out, st.st_mode & 0777);
    }
    ok = (::close(out) == 0) && ok;
    ::close(in);
    if (!ok)
        ::unlink(dest.c_str());
    return ok;
}

std::vector<std::string> SplitLines(std::string_view text, std::size_t maxLength)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        // next steps past the LF, and a CR right before it is trimmed from the line only. So
        // "a\r\nb" yields "a" and "b", and a text ending in LF gets no empty last line.
        std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start && text[end - 1] == '\r')
            --end;
        lines.emplace_back(text.substr(start, std::min(end - start, maxLength)));
        start = next;
    }
    return lines;
}

} // namespace kestova
