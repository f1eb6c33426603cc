/*
 * Finds files whatever the ASCII case of their names, and works out the program's standard
 * folders. Case-blind look-ups go through FindPathNoCase, which tries the exact spelling with one
 * lstat and lists the folder only when that fails. ResolvePathNoCase walks a relative path through
 * it part by part, backtracking between spellings, and FindProgramFile uses it with and without an
 * ".exe" ending. The rest makes paths absolute, finds the home, program and config folders, and
 * tells local from network file systems by the statfs type.
 */
#include "platform/Paths.h"

#include "platform/FolderList.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace kestova {

namespace {

char LowerAscii(char c)
{
    // Only A to Z change; bytes of 0x80 and above pass as they are, so non-ASCII letters compare
    // by exact bytes.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string HomeDir()
{
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    // Used when HOME is unset or empty; a failed look-up, including one whose entry does not fit
    // this buffer, ends at "/tmp".
    std::vector<char> buf(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/tmp";
}

// Creates every missing level of path with mode, leaving existing ones alone.
void MakeFolders(const std::string& path, mode_t mode)
{
    // i starts at 1, so the leading "/" of an absolute path never makes a level of its own; for
    // "/a/b" the calls are mkdir("/a"), then mkdir("/a/b").
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            // Skips the empty level of a doubled or final "/".
            if (path[i - 1] == '/')
                continue;
            const std::string level = path.substr(0, i);
            // The first failure other than an existing entry ends the walk silently; the caller
            // sees no error, and existing levels keep their own modes.
            if (::mkdir(level.c_str(), mode) != 0 && errno != EEXIST)
                return;
        }
    }
}

bool Reachable(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool OnePart(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos;
}

// The entries of folder named name in another letter case, byte-wise.
std::vector<std::string> OtherSpellings(const std::string& folder, const std::string& name)
{
    std::vector<std::string> found;
    const std::string prefix = IncludeTrailingSlash(folder);
    for (const std::string& entry : ListFolder(folder)) {
        if (entry != name && EqualNoCase(name, entry.c_str()))
            found.push_back(prefix + entry);
    }
    return found;
}

// parts[at..] below current; a level is taken only when the rest is found
// below it, since two spellings of one folder may both be on disk.
std::optional<std::string> ResolveParts(const std::string& current, const std::vector<std::string>& parts, size_t at)
{
    // The last part is found like a single name, so it may be a file; only the levels above it
    // must be folders.
    if (at + 1 == parts.size())
        return FindPathNoCase(current, parts[at]);
    const std::string exact = IncludeTrailingSlash(current) + parts[at];
    if (IsFolder(exact)) {
        if (auto found = ResolveParts(exact, parts, at + 1))
            return found;
    }
    // Backtracking: an exact folder that lacks the rest gives way to another spelling, so with an
    // empty "Data" and a "data" holding "x.txt", the parts Data and x.txt give "data/x.txt".
    for (const std::string& level : OtherSpellings(current, parts[at])) {
        if (!IsFolder(level))
            continue;
        if (auto found = ResolveParts(level, parts, at + 1))
            return found;
    }
    return std::nullopt;
}

} // namespace

std::string IncludeTrailingSlash(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path.push_back('/');
    return path;
}

std::optional<std::string> FindPathNoCase(const std::string& folder, const std::string& name)
{
    if (!OnePart(name))
        return std::nullopt;
    const std::string exact = IncludeTrailingSlash(folder) + name;
    // Looked up for every report and often missing: one look, and the
    // listing only when the name is not there as spelt.
    struct stat st {};
    // lstat, so a dangling link still counts as there and is told apart from an absent name.
    const bool there = ::lstat(exact.c_str(), &st) == 0;
    if (there && (!S_ISLNK(st.st_mode) || Reachable(exact)))
        return exact;
    const std::vector<std::string> others = OtherSpellings(folder, name);
    if (others.empty())
        return there ? std::optional<std::string>(exact) : std::nullopt;
    // A lone other spelling is taken unchecked when nothing is spelt exactly; otherwise a
    // reachable spelling is sought first.
    if (!there && others.size() == 1)
        return others.front();
    // A dangling link in the way of an entry that is there hides nothing.
    for (const std::string& path : others) {
        if (Reachable(path))
            return path;
    }
    // Nothing leads anywhere: the exact dangling link when there is one, else the first spelling
    // listed.
    return there ? exact : others.front();
}

std::string ResolvePathNoCase(const std::string& base, const std::string& relative)
{
    std::vector<std::string> parts;
    // Empty parts from leading, doubled or final slashes are dropped, so "a//b/" gives the parts a
    // and b; a relative of only slashes leaves base.
    for (size_t start = 0; start <= relative.size();) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        if (end > start)
            parts.push_back(relative.substr(start, end - start));
        start = end + 1;
    }
    std::optional<std::string> found = parts.empty() ? std::optional<std::string>(base) : ResolveParts(base, parts, 0);
    if (!found)
        return IncludeTrailingSlash(base) + relative;
    if (!relative.empty() && relative.back() == '/')
        return IncludeTrailingSlash(*found);
    return *found;
}

std::optional<std::string> FindProgramFile(const std::string& folder, const std::string& name)
{
    if (name.empty())
        return std::nullopt;
    std::vector<std::string> names{name};
    const std::string ending = ".exe";
    // The length test keeps a bare ".exe" from being cut to an empty name; "Plavex.exe" gives the
    // candidates "Plavex.exe" then "Plavex", and "Plavex" gives "Plavex" then "Plavex.exe".
    const bool hasExe = name.size() > ending.size() && EqualNoCase(name.substr(name.size() - ending.size()), ending.c_str());
    names.push_back(hasExe ? name.substr(0, name.size() - ending.size()) : name + ending);
    for (const auto& candidate : names) {
        const auto found = FindPathNoCase(folder, candidate);
        // A candidate found as a folder or other non-regular entry does not end the search; stat
        // follows links, so a link to a regular file counts.
        if (found && IsRegularFile(*found))
            return found;
    }
    return std::nullopt;
}

std::string AbsoluteCleanPath(const std::string& path)
{
    std::string whole = path;
    if (whole.empty() || whole.front() != '/') {
        std::vector<char> buf(4096);
        // Also fails when the current folder's path does not fit 4096 bytes.
        if (!::getcwd(buf.data(), buf.size()))
            return {};
        whole = std::string(buf.data()) + "/" + whole;
    }
    std::vector<std::string> levels;
    for (size_t start = 0; start <= whole.size();) {
        size_t end = whole.find('/', start);
        if (end == std::string::npos)
            end = whole.size();
        const std::string level = whole.substr(start, end - start);
        // ".." is removed by text alone, without following links, and is dropped at the root: with
        // the current folder "/home/u", "a/./b/../c" gives "/home/u/a/c" and "/../x" gives "/x".
        if (level == "..") {
            if (!levels.empty())
                levels.pop_back();
        } else if (!level.empty() && level != ".") {
            levels.push_back(level);
        }
        start = end + 1;
    }
    std::string clean;
    for (const std::string& level : levels)
        clean += "/" + level;
    return clean.empty() ? "/" : clean;
}

std::string ProgramDir()
{
    if (QCoreApplication::instance()) {
        const QString dir = QCoreApplication::applicationDirPath();
        if (!dir.isEmpty())
            return IncludeTrailingSlash(dir.toStdString());
    }
    std::vector<char> buf(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return "./";
    std::string exe(buf.data(), static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "./" : exe.substr(0, slash + 1);
}

std::string FallbackDataDir()
{
    return IncludeTrailingSlash(HomeDir()) + "Kestova/";
}

bool IsLocalFileSystem(const std::string& path)
{
    struct statfs fs {};
    if (::statfs(path.c_str(), &fs) != 0)
        return false;
    // f_type is a signed word on some ABIs; the magic numbers are 32-bit.
    switch (static_cast<uint32_t>(fs.f_type)) {
    case 0x6969u: // NFS
    case 0x517Bu: // SMB
    case 0xFF534D42u: // CIFS
    case 0xFE534D42u: // SMB2
    case 0x65735546u: // FUSE (sshfs and friends)
    case 0x564Cu: // NCP
    case 0x5346414Fu: // AFS
    case 0x6B414653u: // kAFS
    case 0x73757245u: // Coda
    case 0x00C36400u: // Ceph
        return false;
    default:
        break;
    }
    return true;
}

bool IsLocalFolder(const std::string& path)
{
    return IsLocalFileSystem(path) && ::access(path.c_str(), W_OK) == 0;
}

std::string UserConfigDir()
{
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // The base directory rules ignore a relative value.
    if (xdg && xdg[0] == '/')
        base = xdg;
    else
        base = IncludeTrailingSlash(HomeDir()) + ".config";
    const std::string dir = IncludeTrailingSlash(base) + "Kestova/";
    // The final "/" is cut before creating; a failed creation is not reported and the path is
    // returned all the same, and the 0700 mode of each new level is further narrowed by the umask.
    MakeFolders(dir.substr(0, dir.size() - 1), 0700);
    return dir;
}

} // namespace kestova
