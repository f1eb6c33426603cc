#pragma once
// Whole-file rewrites that never leave a half-written file behind.

#include <string>
#include <sys/types.h>

namespace kestova {

// Writes data to a temporary file in the same folder, syncs it and renames it
// over path. On failure the old file is untouched and the errno is returned;
// 0 on success. A read-only existing file is refused (EACCES), as a direct
// write would be. A folder that refuses the temporary file while the file
// itself is writable gets the file written in place, without that safety.
int WriteFileAtomically(const std::string& path, const std::string& data, mode_t mode = 0600);

// Writes the existing regular file itself, its room taken first, so a disk
// without room for data leaves the old text whole; the file keeps its inode,
// owner and other names. A crash part way may leave old and new text mixed.
int WriteFileInPlace(const std::string& path, const std::string& data, mode_t mode);

// The file a rewrite of path is to replace. A link is followed to the regular
// file it names, so the link stays and that file changes, unless someone else
// than us or that file's owner made the link; path itself otherwise.
std::string RewriteTarget(const std::string& path);

} // namespace kestova
