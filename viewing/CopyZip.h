#pragma once
// Zip archives of the copy queue: one Deflate entry named by the file alone.

#include <functional>
#include <string>

namespace kestova {

// Writes zipPath (replacing an existing file) holding file as its one entry.
// False, with nothing left at zipPath, when any step fails. progress hears
// the percent written while the archive is saved.
bool ZipSingleFile(const std::string& file, const std::string& zipPath, std::string* error = nullptr,
                   const std::function<void(int percent)>& progress = {});

} // namespace kestova
