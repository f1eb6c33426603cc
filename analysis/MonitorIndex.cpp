#include "analysis/MonitorIndex.h"

#include "core/store/StoreFormat.h"
#include "platform/FileIo.h"
#include "platform/FileLock.h"

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

namespace kestova {

std::string MonitorIndexFile(const std::string& dayFolder, std::string_view yyyymmdd)
{
    return dayFolder + std::string(yyyymmdd) + ".IDM";
}

T_ReportIndex_rec MonitorIndexCopy(const T_ReportIndex_rec& rec)
{
    T_ReportIndex_rec copy = rec;
    copy.Reserved = 0;
    return copy;
}

std::optional<int32_t> AppendMonitorIndexRecord(const std::string& path, const T_ReportIndex_rec& rec)
{
    // The umask decides whether the group sharing the store may write it.
    FileHandle fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (!fd.ok())
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return std::nullopt;
    // A torn last record from an interrupted write is overwritten.
    const off_t count = st.st_size / kIndexRecordSize;
    if (count >= INT32_MAX)
        return std::nullopt;
    const T_ReportIndex_rec copy = MonitorIndexCopy(rec);
    if (!PWriteAll(fd.get(), &copy, sizeof copy, count * kIndexRecordSize)) {
        if (::ftruncate(fd.get(), count * kIndexRecordSize) != 0) {
            // Best effort; a torn record is overwritten by the next append.
        }
        return std::nullopt;
    }
    return static_cast<int32_t>(count);
}

uint64_t StoredEntryKey(const T_ReportIndex_rec& rec)
{
    // A packed entry's position counts bytes, a plain one's records.
    const uint8_t subDir = rec.Flags & (IdxFlagSubDir | IdxFlagNamedSubDir | IdxFlagPacked);
    const uint8_t exchange = (rec.Flags & IdxFlagSubDir) ? rec.Exchange : 0;
    return static_cast<uint64_t>(static_cast<uint32_t>(rec.Position)) | (static_cast<uint64_t>(rec.Group) << 32)
        | (static_cast<uint64_t>(subDir) << 40) | (static_cast<uint64_t>(exchange) << 48);
}

} // namespace kestova
