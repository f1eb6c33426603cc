#include "core/store/Defrag.h"

#include "core/store/DayFiles.h"
#include "core/store/DayStore.h"
#include "platform/Clock.h"
#include "platform/ErrorLog.h"
#include "platform/FileIo.h"
#include "platform/FileLock.h"
#include "platform/FolderList.h"
#include "platform/Paths.h"
#include "platform/TickWait.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestova {

namespace {

constexpr std::size_t kBlock = 8192;
constexpr long kLogRestartSize = 10000;
constexpr int kTicksPerFile = 50;
constexpr const char* kNewSuffix = ".new";

std::string Stamp()
{
    return CurrentClock().Now().toString(QStringLiteral("yyyy MM dd hh:mm")).toStdString();
}

// Regular, visible files of folder, sorted; nothing when it does not exist.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names = ListFolder(folder, EntryKind::Files, HiddenEntries::Skip);
    std::erase_if(names, [](const std::string& name) { return name.ends_with(kNewSuffix); });
    return names;
}

std::string FileName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void SyncFolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    FileHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.ok())
        ::fsync(dir.get());
}

} // namespace

std::vector<std::string> DefragEngine::CollectFiles(const std::string& date) const
{
    const std::string day = DayFolder(links_.DataDir, date);
    std::vector<std::string> folders = {day};
    const std::vector<std::string> present = ListFolder(day, EntryKind::Folders);
    for (const std::string& sub : ExchangeFoldersPresent(present, ExchangeFolderNames(links_.ExchangeNames)))
        folders.push_back(day + sub + "/");
    std::vector<std::string> files;
    for (const std::string& folder : folders) {
        for (const std::string& name : FilesIn(folder))
            files.push_back(folder + name);
    }
    return files;
}

void DefragEngine::Execute1(const std::string& date, DefragView& view)
{
    try {
        view.ClearLists();
        buffer_.assign(kBlock + 1, 0);
        compare_.assign(kBlock, 0);

        const std::string logPath =
            FindPathNoCase(links_.DataDir, "DefragLog.txt").value_or(links_.DataDir + "DefragLog.txt");
        struct stat st {};
        const bool restart = ::stat(logPath.c_str(), &st) == 0 && st.st_size > kLogRestartSize;
        // A pipe there would hold the run until someone reads it. The umask
        // decides whether the next operator of the store's group logs too.
        const int fd = OpenFileForWrite(logPath, O_WRONLY | O_CREAT | (restart ? O_TRUNC : O_APPEND), 0666);
        log_ = fd < 0 ? nullptr : ::fdopen(fd, restart ? "wb" : "ab");
        if (!log_ && fd >= 0)
            ::close(fd);
        if (!log_)
            LastIoResult = static_cast<int16_t>(errno ? errno : EIO);
        LogFileOnly(Stamp() + " Defragmenting Files from " + date);

        const std::vector<std::string> files = CollectFiles(date);
        for (const std::string& path : files)
            view.AddFile(path);
        for (const std::string& path : files) {
            if (Closing())
                break;
            WaitTicks(kTicksPerFile, [this] { return Closing(); });
            if (Closing())
                break;
            Rewrite(path, view);
        }
        Log(Stamp() + " Defragmenting Files from " + date + " Ended", view);
    } catch (...) {
        RecordException("Execute1", std::current_exception());
    }
    view.HideWindow();
    if (log_) {
        std::fclose(log_);
        log_ = nullptr;
    }
    buffer_.clear();
    buffer_.shrink_to_fit();
    compare_.clear();
    compare_.shrink_to_fit();
    links_.MonitorReloadCountdown = 10;
}

void DefragEngine::Rewrite(const std::string& path, DefragView& view)
{
    const std::string copyPath = path + kNewSuffix;
    int errors = 0;
    auto fail = [&errors] {
        LastIoResult = static_cast<int16_t>(errno ? errno : EIO);
        ++errors;
    };

    // The other program's clean-up may delete the file while the run waits:
    // a copy of it must not keep what was deleted.
    const auto dropCopyOfDeleted = [&] {
        struct stat now {};
        if (::stat(path.c_str(), &now) != 0 && errno == ENOENT)
            ::unlink(copyPath.c_str());
    };
    // A copy that failed is never used: the room it took (an allocation
    // that stopped part way takes some) goes back to a disk near full.
    FileHandle copy;
    const auto dropCopy = [&] {
        if (copy.ok())
            (void)!::ftruncate(copy.get(), 0);
        dropCopyOfDeleted();
    };

    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        fail();
    const off_t size = errors ? 0 : st.st_size;

    // The copy gets the whole size at once; never through a link someone
    // put in its place, as the copy is handed on.
    copy.Reset(::open(copyPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!copy.ok()) {
        fail();
    } else {
        if (errors == 0 && ::fchmod(copy.get(), st.st_mode & 07777) != 0)
            fail();
        // And its owner: a run as root must not take the day's files from
        // the program that writes them. Only root can give a file away;
        // another account of the file's group keeps at least the group, so
        // the program that writes them still does through it.
        if (errors == 0 && ::geteuid() == 0 && (st.st_uid != 0 || st.st_gid != 0)
            && ::fchown(copy.get(), st.st_uid, st.st_gid) != 0)
            fail();
        if (errors == 0 && ::geteuid() != 0 && st.st_gid != ::getegid())
            (void)::fchown(copy.get(), static_cast<uid_t>(-1), st.st_gid);
        if (size <= 0) {
            errno = EINVAL;  // nothing to allocate
            fail();
        } else if (const int rc = ::posix_fallocate(copy.get(), 0, size); rc != 0) {
            errno = rc;
            fail();
        }
    }
    if (errors != 0) {
        dropCopy();
        Log(copyPath + " Create failed, maybe no space?", view);
        return;
    }

    FileHandle original(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!original.ok())
        fail();
    for (off_t at = 0; errors == 0 && at < size;) {
        WaitTicks(1);
        if (Closing())
            return;  // the file stays as it is; the partial copy beside it is never used
        const auto want = static_cast<std::size_t>(std::min<off_t>(kBlock, size - at));
        const ssize_t got = ::pread(original.get(), buffer_.data(), want, at);
        if (got < 0) {
            fail();
            break;
        }
        if (got == 0)
            break;
        if (!PWriteAll(copy.get(), buffer_.data(), static_cast<std::size_t>(got), at))
            fail();
        at += got;
    }

    // Reports appended (or records moved) while the copy ran: under the lock
    // that every writer takes, bring the copy level with the file, then put
    // the copy in its place before any writer gets in again.
    FileHandle lock;
    if (errors == 0) {
        lock.Reset(LockStoreFile(path, O_RDONLY));
        if (!lock.ok())
            fail();
        struct stat now {};
        if (errors == 0 && ::fstat(lock.get(), &now) != 0)
            fail();
        for (off_t at = 0; errors == 0 && at < now.st_size; at += static_cast<off_t>(kBlock)) {
            const std::size_t want = static_cast<std::size_t>(std::min<off_t>(kBlock, now.st_size - at));
            if (!PReadAll(lock.get(), buffer_.data(), want, at)) {
                fail();
                break;
            }
            const bool same = at + static_cast<off_t>(want) <= size && PReadAll(copy.get(), compare_.data(), want, at) &&
                              std::memcmp(buffer_.data(), compare_.data(), want) == 0;
            if (!same && !PWriteAll(copy.get(), buffer_.data(), want, at))
                fail();
        }
        if (errors == 0 && now.st_size != size && ::ftruncate(copy.get(), now.st_size) != 0)
            fail();
    }
    // The room goes back first: on a full disk the line needs some.
    if (errors > 0) {
        dropCopy();
        Log(" IoErrors detected(1)", view);
    }
    view.AddAction(copyPath + " Created and copied");
    if (errors != 0)
        return;

    const std::string renamed = copyPath + " renamed to " + FileName(path);
    if (::fsync(copy.get()) == 0 && std::rename(copyPath.c_str(), path.c_str()) == 0) {
        SyncFolderOf(path);
        view.AddAction(path + " deleted");
    } else {
        fail();
        Log(" IoErrors detected(2) during : ", view);
        LogFileOnly("  " + renamed);
    }
    view.AddAction(renamed);
}

void DefragEngine::Log(const std::string& line, DefragView& view)
{
    LogFileOnly(line);
    view.AddAction(line);
}

void DefragEngine::LogFileOnly(const std::string& line)
{
    if (!log_)
        return;
    const std::string text = line + "\r\n";
    struct stat st {};
    const bool sized = ::fstat(::fileno(log_), &st) == 0 && S_ISREG(st.st_mode);
    if (std::fwrite(text.data(), 1, text.size(), log_) != text.size() || std::fflush(log_) != 0) {
        LastIoResult = static_cast<int16_t>(errno ? errno : EIO);
        // Part of a line would have the next one glued onto it.
        ::__fpurge(log_);
        std::clearerr(log_);
        // A log started anew is written at its position, not its end.
        if (sized && ::ftruncate(::fileno(log_), st.st_size) == 0)
            (void)::fseeko(log_, st.st_size, SEEK_SET);
    }
}

} // namespace kestova
