// File work of the viewer program: program start lines, file copies, the
// day's data files and their padding, and channel 33's leftovers.

#include "core/viewer/ViewerCore.h"

#include "core/port/ReportFraming.h"
#include "core/store/DayStore.h"
#include "platform/FileIo.h"
#include "platform/FileLock.h"
#include "platform/Paths.h"
#include "platform/Process.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestova {

namespace {

// Entries of folder, without "." and "..".
std::vector<std::string> FolderEntries(const std::string& folder)
{
    // Names come back sorted, so callers see a stable order; a folder that cannot be opened gives
    // an empty list.
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool IsKind(const std::string& path, mode_t kind)
{
    struct stat st {};
    // lstat does not follow symbolic links, so a link counts as neither a regular file nor a
    // folder here.
    return ::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

bool Has(const std::string& line, char c) { return line.find(c) != std::string::npos; }

} // namespace

std::vector<std::string> SplitCommandLine(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    // Quotes toggle quoting and are dropped, and spaces or tabs inside quotes stay in the word:
    // prog "a b" c gives prog, a b and c. A lone "" makes an empty word, because the quote starts
    // a word.
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord)
                words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

int StartCommandLine(const std::string& line)
{
    std::vector<std::string> words = SplitCommandLine(line);
    // A blank line starts nothing and returns ENOENT. Otherwise the first word is the program and
    // the rest are its arguments.
    if (words.empty())
        return ENOENT;
    const std::string program = words.front();
    words.erase(words.begin());
    return StartProgram(program, words);
}

int StartStatisticsProgram(const std::string& dataDir, const std::string& programFile)
{
    const auto path = FindProgramFile(dataDir, programFile);
    if (!path)
        return ENOENT;
    // The data folder is the program's only argument.
    return StartProgram(*path, {dataDir});
}

bool CopyWholeFile(const std::string& source, const std::string& dest)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    // The same file under another name (a data folder that is the program
    // folder, named otherwise): opening dest would empty the source.
    if (SameFile(in, dest)) {
        ::close(in);
        return true;
    }
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        ::close(in);
        return false;
    }
    const int out = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    char buffer[2048];
    off_t copied = 0;
    bool ok = true;
    // The copy runs to the size seen at open; a file that shrinks meanwhile ends reading early and
    // fails the size check below.
    while (ok && copied < st.st_size) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        ok = PWriteAll(out, buffer, static_cast<std::size_t>(got), copied);
        if (ok)
            copied += got;
    }
    // A copy that stopped short is no copy: a table cut in half would be
    // read as a smaller table and never copied again.
    ok = ok && copied == st.st_size;
    if (ok) {
        // The copy takes the source's access and modification times. It also takes the source's
        // permission bits even when dest already existed, since the mode given to open applies
        // only to a new file.
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
        ::fchmod(out, st.st_mode & 0777);
    }
    ok = (::close(out) == 0) && ok;
    ::close(in);
    // On any failure dest is removed rather than left partial.
    if (!ok)
        ::unlink(dest.c_str());
    return ok;
}

std::vector<std::string> DayDataFiles(const std::string& dataDir, const std::string& yyyymmdd)
{
    std::vector<std::string> files;
    const std::string day = DayFolder(dataDir, yyyymmdd);
    const auto collect = [&](const std::string& folder) {
        for (const std::string& name : FolderEntries(folder)) {
            const std::string path = folder + name;
            // Accepted names are the day's eight characters, a dot and two digits: yyyymmdd.07 and
            // yyyymmdd.40 pass, while yyyymmdd.41 and yyyymmdd.7 do not.
            if (!IsKind(path, S_IFREG) || name.size() != yyyymmdd.size() + 3 || name.compare(0, 8, yyyymmdd) != 0
                || name[8] != '.')
                continue;
            const char a = name[9], b = name[10];
            if (a < '0' || a > '9' || b < '0' || b > '9' || (a - '0') * 10 + (b - '0') > 40)
                continue;
            files.push_back(path);
        }
    };
    collect(day);
    // Subfolders are searched one level deep only, after the day folder's own files, each in
    // sorted order.
    for (const std::string& name : FolderEntries(day)) {
        if (IsKind(day + name, S_IFDIR))
            collect(day + name + "/");
    }
    return files;
}

bool PadDataFile(const std::string& path, bool onlyUnaligned)
{
    FileHandle fd(OpenLockedFile(path, O_RDWR | O_CLOEXEC));
    if (!fd.ok())
        return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return false;
    // Pads to a multiple of 64 bytes with at least 5 filler bytes. Size 130 leaves 2 and gets 62
    // bytes, reaching 192; size 124 leaves 60 and gets 68, also reaching 192. An aligned file gets
    // 64 more unless onlyUnaligned is set.
    const int r = static_cast<int>(st.st_size % 64);
    if (onlyUnaligned && r == 0)
        return true;
    const int fill = r < 60 ? 64 - r : 128 - r;
    const std::string filler(static_cast<std::size_t>(fill), '\xAA');
    // The filler is written at the old end of the file.
    return PWriteAll(fd.get(), filler.data(), filler.size(), st.st_size);
}

int DiscardStrayChannelLines(MultiPortChannel& channel, std::mutex& lock)
{
    std::lock_guard guard(lock);
    std::vector<std::string>& lines = channel.Queue.LockList();
    std::vector<std::string> kept;
    int spans = 0;
    std::size_t i = 0;
    // Keeps only complete spans, each running from a line holding STX through the next line
    // holding ETX; a line holding both is a span of one. Lines outside spans are dropped, as is
    // everything from an unfinished STX on: [x, STX, y, ETX, z, STX] keeps 3 lines with spans 1
    // and drops 3.
    while (i < lines.size()) {
        if (!Has(lines[i], ctl::STX)) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < lines.size() && !Has(lines[end], ctl::ETX))
            ++end;
        if (end == lines.size())
            break;  // a start without its end: nothing more arrives for it
        for (std::size_t k = i; k <= end; ++k)
            kept.push_back(std::move(lines[k]));
        ++spans;
        i = end + 1;
    }
    const int dropped = static_cast<int>(lines.size() - kept.size());
    lines = std::move(kept);
    channel.Queue.UnlockList();
    channel.QueueChars();
    // The pump moves a report only while the channel counts one.
    if (channel.ChannelReportCount < spans)
        channel.ChannelReportCount = static_cast<int16_t>(spans);
    return dropped;
}

} // namespace kestova
