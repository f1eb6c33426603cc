#pragma once
// The names in a folder, for the store's retention and defragmentation runs
// and the case-blind name look-ups.

#include <optional>
#include <string>
#include <vector>

namespace kestova {

// Which entries a listing keeps. Files and Folders are judged without
// following a symbolic link, so a link is listed only under Any.
enum class EntryKind { Any, Files, Folders };
// Skip leaves out the names that start with ".".
enum class HiddenEntries { Keep, Skip };

// The names of folder's entries ("" is the current folder), without "." and
// "..", sorted byte-wise; nothing when the folder cannot be read.
std::vector<std::string> ListFolder(const std::string& folder, EntryKind kind = EntryKind::Any,
                                    HiddenEntries hidden = HiddenEntries::Keep);

// The same for a folder already open, listed from its start whatever was read
// before; folderFd stays open. nullopt, with errno set, when it cannot be read.
std::optional<std::vector<std::string>> ListOpenFolder(int folderFd, EntryKind kind = EntryKind::Any,
                                                       HiddenEntries hidden = HiddenEntries::Keep);

} // namespace kestova
