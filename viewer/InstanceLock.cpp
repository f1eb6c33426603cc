#include "viewer/InstanceLock.h"

#include "platform/LocalMessages.h"
#include "platform/Paths.h"

#include <cerrno>
#include <climits>
#include <cstdint>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestova {

std::string InstanceLockFolder()
{
    return LocalMessageFolder();
}

std::string InstanceLockFileName(const std::string& instanceText)
{
    std::string name = instanceText;
    for (char& c : name) {
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    }
    if (name.empty() || name == "." || name == "..")
        name = "_" + name;
    // A name past the file-name limit could never be opened, and every start
    // would look like a second one: it is cut and a hash of the whole text
    // keeps it apart from other long names.
    constexpr std::size_t kMaxName = NAME_MAX - 5;  // room for ".lock"
    if (name.size() > kMaxName) {
        uint64_t hash = 14695981039346656037ULL;  // FNV-1a
        for (const char c : instanceText) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ULL;
        }
        static const char hex[] = "0123456789abcdef";
        std::string tail = "~";
        for (int shift = 60; shift >= 0; shift -= 4)
            tail += hex[(hash >> shift) & 15];
        name = name.substr(0, kMaxName - tail.size()) + tail;
    }
    return name + ".lock";
}

bool InstanceLock::TryAcquire(const std::string& folder, const std::string& instanceText)
{
    Release();
    error_ = 0;
    path_ = IncludeTrailingSlash(folder) + InstanceLockFileName(instanceText);
    // No private folder for it: a lock beside wherever we run guards nothing.
    if (folder.empty()) {
        error_ = EACCES;
        return false;
    }
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error_ = errno;
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error_ = errno == EWOULDBLOCK ? 0 : errno;
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void InstanceLock::Release()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace kestova
