#include "core/store/DayFiles.h"

#include "platform/Clock.h"
#include "platform/FolderPath.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace kestova {

namespace {

// A writer files by exchange and report group; beyond this many files the
// one used longest ago is closed.
constexpr std::size_t kMaxOpenFiles = 128;
// As OpenLockedFile: a file replaced this often while it is being locked
// means something else is wrong.
constexpr int kMaxReopens = 50;

// The first of this thread's writers, which link up in a list; the store runs
// on one thread in each program. A plain pointer needs no destruction at the
// thread's end, whatever outlives it.
thread_local DayFiles* tFirstWriter = nullptr;

// The files and their folders kept open take at most a quarter of the
// process's descriptors: under a low limit the sources and viewers need theirs.
std::size_t MaxOpenFiles()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kMaxOpenFiles;
    return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur / 8), 2, kMaxOpenFiles);
}

bool NoDescriptorLeft(int err) { return err == EMFILE || err == ENFILE; }

// Blocks only when no lock of the thread's writers is held any more.
bool TakeLock(int fd)
{
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return false;
        break;
    }
    DayFiles::ReleaseThreadLocks();
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

} // namespace

DayFiles::DayFiles() : next_(tFirstWriter) { tFirstWriter = this; }

DayFiles::~DayFiles()
{
    for (DayFiles** link = &tFirstWriter; *link; link = &(*link)->next_) {
        if (*link == this) {
            *link = next_;
            break;
        }
    }
}

void DayFiles::BeginStorePass()
{
    if (depth_++ == 0)
        ++passes_;
}

void DayFiles::EndStorePass()
{
    if (depth_ == 0 || --depth_ > 0)
        return;
    ReleaseLocks();
    haveNow_ = false;
}

QDateTime DayFiles::Now()
{
    if (haveNow_)
        return now_;
    const QDateTime now = CurrentClock().Now();
    if (now.date() != day_) {
        CloseAll();
        day_ = now.date();
    }
    now_ = now;
    haveNow_ = depth_ > 0;
    return now_;
}

StoreFile* DayFiles::Use(const std::string& path)
{
    auto it = files_.find(path);
    if (it == files_.end()) {
        for (const std::size_t most = MaxOpenFiles(); files_.size() >= most;)
            CloseLeastUsed();
        Entry opened;
        bool ok = Open(path, opened);
        // The process has no descriptor left: the files kept open give way,
        // or the report would wait until the day ends.
        while (!ok && NoDescriptorLeft(errno) && (!folders_.empty() || !files_.empty())) {
            if (!folders_.empty())
                folders_.clear();
            else
                CloseLeastUsed();
            ok = Open(path, opened);
        }
        if (!ok)
            return nullptr;
        it = files_.emplace(path, std::move(opened)).first;
    }
    Entry& entry = it->second;
    entry.LastUse = ++uses_;
    if (!entry.Locked && !Lock(path, entry)) {
        const int err = errno;
        files_.erase(it);
        errno = err;
        return nullptr;
    }
    return &entry.File;
}

bool DayFiles::Open(const std::string& path, Entry& entry)
{
    // The umask decides who else may write: a group sharing the store.
    entry.Handle.Reset(OpenGivenToFolderOwner(path, O_RDWR | O_CREAT, 0666));
    struct stat open {};
    if (!entry.Handle.ok() || ::fstat(entry.Handle.get(), &open) != 0) {
        const int err = errno;
        entry.Handle.Reset();
        errno = err;
        return false;
    }
    entry.Device = open.st_dev;
    entry.Inode = open.st_ino;
    return true;
}

bool DayFiles::Lock(const std::string& path, Entry& entry)
{
    for (int attempt = 0; attempt < kMaxReopens; ++attempt) {
        if (!entry.Handle.ok() && !Open(path, entry))
            return false;
        const int fd = entry.Handle.get();
        if (!TakeLock(fd))
            return false;
        // The file at path is still the one open: its size is the open one's.
        struct stat named {};
        if (StatNamed(path, named) && named.st_dev == entry.Device && named.st_ino == entry.Inode) {
            entry.Locked = true;
            entry.File = StoreFile{.Fd = fd, .Size = named.st_size, .LastTime = {}};
            return true;
        }
        // Replaced or removed while it was not locked: the file at path now.
        entry.Handle.Reset();
    }
    errno = EAGAIN;
    return false;
}

bool DayFiles::StatNamed(const std::string& path, struct stat& named)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ::stat(path.c_str(), &named) == 0;
    // Looked up as a view: the check at every lock makes no string.
    const std::string_view folder(path.data(), slash + 1);
    auto it = folders_.find(folder);
    if (it == folders_.end()) {
        std::string name(folder);
        FileHandle fd(::open(name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!fd.ok())
            return ::stat(path.c_str(), &named) == 0;
        if (folders_.size() >= MaxOpenFiles())
            folders_.clear();
        it = folders_.emplace(std::move(name), std::move(fd)).first;
    }
    if (::fstatat(it->second.get(), path.c_str() + slash + 1, &named, 0) == 0)
        return true;
    // The folder too may have been removed and made again: the one at its
    // path now, next time.
    folders_.erase(it);
    return false;
}

void DayFiles::Close(const std::string& path) { files_.erase(path); }

void DayFiles::CloseAll()
{
    files_.clear();
    folders_.clear();
    // Closed for a wait (a viewer's store lock) or a new day: read the clock
    // afresh.
    haveNow_ = false;
}

std::size_t DayFiles::LockedCount() const
{
    return static_cast<std::size_t>(
        std::count_if(files_.begin(), files_.end(), [](const auto& f) { return f.second.Locked; }));
}

void DayFiles::ReleaseLocks()
{
    for (auto& [path, entry] : files_) {
        if (!entry.Locked)
            continue;
        ::flock(entry.Handle.get(), LOCK_UN);
        entry.Locked = false;
    }
}

void DayFiles::CloseLeastUsed()
{
    const auto oldest = std::min_element(files_.begin(), files_.end(), [](const auto& a, const auto& b) {
        return a.second.LastUse < b.second.LastUse;
    });
    if (oldest != files_.end())
        files_.erase(oldest);
}

void DayFiles::ReleaseThreadLocks()
{
    for (DayFiles* writer = tFirstWriter; writer; writer = writer->next_)
        writer->ReleaseLocks();
}

int LockStoreFile(const std::string& path, int openFlags)
{
    DayFiles::ReleaseThreadLocks();
    return OpenLockedFile(path, openFlags);
}

} // namespace kestova
