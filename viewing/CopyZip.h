#pragma once
// Zip archives of the copy queue: one Deflate entry named by the file alone.

#include <string>

namespace kestova {

// Writes zipPath (replacing an existing file) holding file as its one entry.
// False, with nothing left at zipPath, when any step fails.
bool ZipSingleFile(const std::string& file, const std::string& zipPath, std::string* error = nullptr);

} // namespace kestova
