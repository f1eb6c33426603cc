#pragma once
// The single-instance guard: an exclusive flock on a file named after the
// data folder and the program title, in a per-user folder. The lock belongs
// to the open file, so it ends with the process however the process ends:
// a crashed or killed viewer leaves nothing behind that blocks the next start.

#include <string>

namespace kestova {

// The local message layer's private folder (LocalMessageFolder).
std::string InstanceLockFolder();

// The lock file's name for an instance text: bytes that cannot stand in a
// file name ("/", control characters) become "_", and ".lock" is appended;
// a name too long for a file is cut and ends in a hash of the whole text.
std::string InstanceLockFileName(const std::string& instanceText);

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock() { Release(); }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock for instanceText in folder without waiting. False when
    // another process holds it, or when the lock file cannot be opened.
    bool TryAcquire(const std::string& folder, const std::string& instanceText);
    void Release();
    bool Held() const { return fd_ >= 0; }
    // Why the last TryAcquire failed: 0 when another process holds the lock,
    // else the error that kept the lock file from being made or locked.
    int LastError() const { return error_; }
    const std::string& Path() const { return path_; }

private:
    int fd_ = -1;
    int error_ = 0;
    std::string path_;
};

} // namespace kestova
