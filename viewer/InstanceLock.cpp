#include "viewer/InstanceLock.h"

#include "platform/Paths.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestova {

namespace {

// A private folder: made with 0700, and refused when it is not ours or
// others may write into it.
bool PrivateFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    return (st.st_mode & 0077) == 0 || ::chmod(path.c_str(), 0700) == 0;
}

} // namespace

std::string InstanceLockFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        const std::string dir = IncludeTrailingSlash(runtime) + "Kestova";
        if (PrivateFolder(dir))
            return dir + "/";
    }
    const std::string dir = UserConfigDir() + "run";
    PrivateFolder(dir);
    return dir + "/";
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
    return name + ".lock";
}

bool InstanceLock::TryAcquire(const std::string& folder, const std::string& instanceText)
{
    Release();
    path_ = IncludeTrailingSlash(folder) + InstanceLockFileName(instanceText);
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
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
