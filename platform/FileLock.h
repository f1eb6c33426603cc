#pragma once
// Advisory locks that keep the store's writers and the defragmentation of a
// day apart, across both programs. A rewrite replaces a file by renaming a
// copy over it while it holds the lock on the old file, so a writer that was
// waiting for that lock must not write into the file it has open any more.

#include <string>
#include <sys/types.h>

namespace kestova {

// Opens path with openFlags (and mode when it creates the file) and takes an
// exclusive flock on it. When the file at path is no longer the one locked
// (it was renamed over or removed meanwhile), the file is opened again. The
// lock lasts until the descriptor is closed. -1 with errno set on failure.
int OpenLockedFile(const std::string& path, int openFlags, mode_t mode = 0666);

// True when fd and path name the same file.
bool SameFile(int fd, const std::string& path);

// Closes fd on destruction, releasing any lock taken on it.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() { Reset(); }
    FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    void Reset(int fd = -1);

private:
    int fd_ = -1;
};

} // namespace kestova
