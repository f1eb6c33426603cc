#pragma once
// Free space on the file system that holds a path.

#include <cstdint>
#include <string>

namespace kestova {

// Bytes available to us (not to the superuser reserve); -1 on error.
int64_t FreeDiskBytes(const std::string& path);
// FreeDiskBytes in KB, at most INT32_MAX; -1 on error.
int32_t FreeDiskKB(const std::string& path);

} // namespace kestova
