#pragma once
// The day store files a writer keeps open between reports, and its store
// pass. A file is locked at its first use in a pass and stays locked to the
// end of the pass, so a pump pass that stores many reports locks each file
// once; a store outside a pump pass makes a pass of its own. At every lock
// the file is checked against its name: one that the defragmentation
// replaced or the clean-up removed while it was not locked is opened again.
//
// While a writer holds locks, a further lock is only tried; when it would
// wait, every lock of the thread's writers is let go first. A writer that
// waits thus holds nothing, so two programs that each keep several files
// locked never wait for each other in a circle. Everything that locks a store
// file by itself goes through LockStoreFile, so it never waits for a lock its
// own thread keeps.

#include "core/store/ReportSink.h"
#include "core/store/StoreFormat.h"
#include "platform/FileLock.h"

#include <QDate>
#include <QDateTime>

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <unordered_map>

namespace kestova {

class DayFiles {
public:
    DayFiles();
    ~DayFiles();
    DayFiles(const DayFiles&) = delete;
    DayFiles& operator=(const DayFiles&) = delete;

    // Passes nest (StorePass keeps one for its life); the end of the
    // outermost lets the locks go (the files stay open) and forgets the
    // pass's clock reading.
    void BeginStorePass();
    void EndStorePass();
    // Changes with every outermost pass.
    uint64_t PassNumber() const { return passes_; }

    // The clock, read once per pass (at every call outside a pass) and again
    // after CloseAll. The first reading of a new day closes every file.
    QDateTime Now();

    // Within a pass: path open and locked until the end of the pass, created
    // when missing (its folder must exist); nullptr with errno set when it
    // cannot be had.
    StoreFile* Use(const std::string& path);
    // Forgets path, after a write that failed left its state unknown.
    void Close(const std::string& path);
    // Closes every file: the day change, a viewer holding the store lock,
    // the stop.
    void CloseAll();
    std::size_t OpenCount() const { return files_.size(); }
    std::size_t LockedCount() const;

    // Lets go of every lock the writers of this thread hold; their files stay
    // open and are locked again at their next use.
    static void ReleaseThreadLocks();

private:
    struct Entry {
        FileHandle Handle;
        dev_t Device = 0;  // of the open file, to know it at path again
        ino_t Inode = 0;
        StoreFile File;
        bool Locked = false;
        uint64_t LastUse = 0;
    };
    bool Open(const std::string& path, Entry& entry);
    bool Lock(const std::string& path, Entry& entry);
    bool StatNamed(const std::string& path, struct stat& named);
    void ReleaseLocks();
    void CloseLeastUsed();

    std::unordered_map<std::string, Entry> files_;
    // The files' folders, held open so the check at each lock looks up one
    // name rather than walking the whole path.
    struct FolderHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, FileHandle, FolderHash, std::equal_to<>> folders_;
    int depth_ = 0;
    uint64_t passes_ = 0;
    uint64_t uses_ = 0;
    bool haveNow_ = false;
    QDateTime now_;
    QDate day_;
    DayFiles* next_;  // the thread's next writer
};

// OpenLockedFile for a store file that is not one of a writer's own: the
// thread's writers let go of their locks first.
int LockStoreFile(const std::string& path, int openFlags);

} // namespace kestova
