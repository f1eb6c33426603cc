/*
 * Lists a folder's entry names, opened either by path or from an open descriptor. Both paths
 * filter with Wanted and read, close and sort through TakeNames.
 */
#include "platform/FolderList.h"

#include <algorithm>
#include <cerrno>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestova {

namespace {

bool Wanted(DIR* dir, const char* name, EntryKind kind, HiddenEntries hidden)
{
    const std::string_view text = name;
    if (text == "." || text == ".." || (hidden == HiddenEntries::Skip && text.starts_with('.')))
        return false;
    if (kind == EntryKind::Any)
        return true;
    struct stat st {};
    // fstatat works relative to the listed folder, and AT_SYMLINK_NOFOLLOW makes a link neither a
    // regular file nor a folder. An entry that vanished after readdir returned it fails here and
    // is dropped.
    if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return kind == EntryKind::Files ? S_ISREG(st.st_mode) : S_ISDIR(st.st_mode);
}

// Reads dir to its end and closes it.
std::vector<std::string> TakeNames(DIR* dir, EntryKind kind, HiddenEntries hidden)
{
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (Wanted(dir, entry->d_name, kind, hidden))
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    // readdir gives no fixed order; sorting makes listings repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

std::vector<std::string> ListFolder(const std::string& folder, EntryKind kind, HiddenEntries hidden)
{
    // An empty folder name lists the current folder.
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return {};
    return TakeNames(dir, kind, hidden);
}

std::optional<std::vector<std::string>> ListOpenFolder(int folderFd, EntryKind kind, HiddenEntries hidden)
{
    // The listing owns a duplicate, which shares the read position with
    // folderFd: hence the rewind.
    const int listFd = ::dup(folderFd);
    if (listFd < 0)
        return std::nullopt;
    // fdopendir takes ownership of listFd, so the closedir in TakeNames closes the duplicate and
    // not folderFd.
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        const int error = errno;
        ::close(listFd);
        errno = error;
        return std::nullopt;
    }
    ::rewinddir(dir);
    return TakeNames(dir, kind, hidden);
}

} // namespace kestova
