#include "platform/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kestova {

namespace {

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

std::vector<std::string> SplitLines(std::string_view text, std::size_t maxLength)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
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
