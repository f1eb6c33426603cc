/*
 * Keeps the copy queue as a flat array of fixed-size records addressed by number, so record n
 * starts at n times the record size. Create must run first; while no descriptor is open every
 * other call returns false, empty or zero. Append places each record at the end derived from the
 * current size, and MarkCopied changes only one byte in place.
 */
#include "viewing/CopyQueueFile.h"

#include "platform/FileIo.h"
#include "platform/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestova {

std::string CopyQueueFile::PathIn(const std::string& dataDir)
{
    // An existing queue file is reused whatever the case of its name.
    if (auto found = FindPathNoCase(dataDir, CopyQueueFileName))
        return *found;
    return IncludeTrailingSlash(dataDir) + CopyQueueFileName;
}

bool CopyQueueFile::Create(const std::string& path)
{
    Close();
    path_ = path;
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd_ >= 0;
}

bool CopyQueueFile::Append(const T_CopyQueue_rec& rec)
{
    if (fd_ < 0)
        return false;
    // Count rounds down, so a trailing partial record is overwritten: a 40-byte file gives Count 2
    // and the write lands at byte 38.
    const off_t at = static_cast<off_t>(Count()) * static_cast<off_t>(sizeof rec);
    return PWriteAll(fd_, &rec, sizeof rec, at);
}

std::optional<T_CopyQueue_rec> CopyQueueFile::Read(int32_t recNo) const
{
    T_CopyQueue_rec rec;
    if (fd_ < 0 || recNo < 0
        || !PReadAll(fd_, &rec, sizeof rec, static_cast<off_t>(recNo) * static_cast<off_t>(sizeof rec)))
        return std::nullopt;
    return rec;
}

bool CopyQueueFile::MarkCopied(int32_t recNo)
{
    const uint8_t copied = 1;
    // Only the State byte is written: for record 3 the offset is 3*19 plus 15, which is 72.
    return fd_ >= 0 && recNo >= 0
        && PWriteAll(fd_, &copied, 1,
                     static_cast<off_t>(recNo) * static_cast<off_t>(sizeof(T_CopyQueue_rec))
                         + static_cast<off_t>(offsetof(T_CopyQueue_rec, State)));
}

int32_t CopyQueueFile::Count() const
{
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        return 0;
    return static_cast<int32_t>(st.st_size / static_cast<off_t>(sizeof(T_CopyQueue_rec)));
}

void CopyQueueFile::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void CopyQueueFile::Remove()
{
    Close();
    // A path is set only by Create, so Remove before Create deletes nothing.
    if (!path_.empty())
        ::unlink(path_.c_str());
}

} // namespace kestova
