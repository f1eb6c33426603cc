/*
 * Reads free space with statvfs and clamps it into the signed result types.
 */
#include "platform/DiskSpace.h"

#include <limits>

#include <sys/statvfs.h>

namespace kestova {

int64_t FreeDiskBytes(const std::string& path)
{
    struct statvfs fs {};
    if (::statvfs(path.c_str(), &fs) != 0)
        return -1;
    // f_bavail counts the blocks free to unprivileged users, and the fragment size turns that into
    // bytes: for example, 1000 blocks of 4096 give 4096000.
    const unsigned long long bytes = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
    const auto most = static_cast<unsigned long long>(std::numeric_limits<int64_t>::max());
    return static_cast<int64_t>(bytes > most ? most : bytes);
}

int32_t FreeDiskKB(const std::string& path)
{
    const int64_t bytes = FreeDiskBytes(path);
    if (bytes < 0)
        return -1;
    const int64_t kb = bytes / 1024;
    return static_cast<int32_t>(kb > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : kb);
}

} // namespace kestova
