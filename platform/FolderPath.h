#pragma once
// Creating a folder path one level at a time.

#include <string>

#include <sys/types.h>

namespace kestova {

class MessageBoxService;

// Creates every missing level of path, left to right, the whole path last.
// A final "/" is ignored. Each failing level shows an error box on messages
// (when given) and the walk goes on; LastIoResult ends as the errno of the
// last failure, 0 when every level exists. A path shorter than two
// characters only records an error text. path must already be safe: nothing
// here keeps it inside any folder.
void CreateKestovaPath(const std::string& path, MessageBoxService* messages = nullptr);

// True when path names an existing folder.
bool FolderPathExists(const std::string& path);

// open(2) with O_CLOEXEC; a file that a run as root makes with O_CREAT goes
// to the owner of the folder that holds it (as CreateKestovaPath's folders
// do), so the user who owns that folder can go on writing there. Only a file
// this call made new changes owner, never one already there or reached
// through a link.
int OpenGivenToFolderOwner(const std::string& path, int flags, mode_t mode);

} // namespace kestova
