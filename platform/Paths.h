#pragma once
// File and folder names on Linux: "/" separators, and look-ups that find an
// existing name whatever its ASCII case, since the shipped and user-copied
// files come with inconsistent spellings.

#include <optional>
#include <string>

namespace kestova {

// path with a final "/" (unchanged when it has one; an empty path stays empty,
// so that it keeps meaning the current folder rather than the root).
std::string IncludeTrailingSlash(std::string path);

// The full path of the entry of folder whose name equals name ignoring ASCII
// case. The exact spelling wins when present; among several other spellings
// the byte-wise smallest is taken. A dangling link loses to any spelling that
// leads somewhere. name must be a single path component.
std::optional<std::string> FindPathNoCase(const std::string& folder, const std::string& name);

// Walks relative ("/"-separated) below base one component at a time, ignoring
// case; of two spellings of a folder the one that holds the rest is taken.
// Returns the existing path, or base + relative when a component is
// missing (so a new file gets the spelling it was asked for); a "/" is put
// between the two when base lacks one.
std::string ResolvePathNoCase(const std::string& base, const std::string& relative);

// A regular file in folder named name, with or without an ".exe" ending,
// ignoring case: "Plavex.exe" finds "plavex" and "Plavex" finds "PLAVEX.EXE".
std::optional<std::string> FindProgramFile(const std::string& folder, const std::string& name);

// path made absolute against the current folder, without ".", ".." and
// doubled "/" levels and without a final "/" (but for the root). Byte for
// byte: a name need be no text of any encoding. "" when path is relative
// and the current folder is gone.
std::string AbsoluteCleanPath(const std::string& path);

// Folder of the running executable, with trailing "/".
std::string ProgramDir();

// $HOME/Kestova/: the data folder when the program folder cannot serve.
std::string FallbackDataDir();

// True when path can be examined and is on no network file system.
bool IsLocalFileSystem(const std::string& path);

// False when path is on a network file system, cannot be examined or is not
// writable by us.
bool IsLocalFolder(const std::string& path);

// $XDG_CONFIG_HOME/Kestova/ (default $HOME/.config/Kestova/), created with
// mode 0700 when missing.
std::string UserConfigDir();

} // namespace kestova
