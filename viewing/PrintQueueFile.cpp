#include "viewing/PrintQueueFile.h"

#include "platform/ErrorLog.h"
#include "platform/FileIo.h"
#include "platform/FileLock.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestova {

std::string PrintQueuePath(const std::string& dataDir)
{
    return FindPathNoCase(dataDir, PrintQueueFileName).value_or(std::string());
}

int32_t PrintQueueCount(const std::string& dataDir)
{
    const std::string path = PrintQueuePath(dataDir);
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return 0;
    return static_cast<int32_t>(st.st_size / static_cast<off_t>(sizeof(T_PrintQueue_rec)));
}

std::optional<T_PrintQueue_rec> ReadPrintQueueEntry(const std::string& dataDir, int32_t n)
{
    const std::string path = PrintQueuePath(dataDir);
    if (path.empty() || n < 0)
        return std::nullopt;
    FileHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    T_PrintQueue_rec entry;
    if (!fd.ok() || !PReadAll(fd.get(), &entry, sizeof entry, static_cast<off_t>(n) * static_cast<off_t>(sizeof entry))) {
        LastIoResult = static_cast<int16_t>(errno ? errno : EIO);
        return std::nullopt;
    }
    return entry;
}

bool CreatePrintQueue(const std::string& dataDir)
{
    std::string path = PrintQueuePath(dataDir);
    if (path.empty())
        path = dataDir + PrintQueueFileName;
    // A pipe there would hold the viewer until someone reads it.
    // The next operator of the group sharing the store makes it anew.
    FileHandle fd(OpenFileForWrite(path, O_WRONLY | O_CREAT | O_TRUNC, 0666));
    if (!fd.ok())
        LastIoResult = static_cast<int16_t>(errno ? errno : EIO);
    return fd.ok();
}

bool WritePrintQueueEntry(const std::string& dataDir, int32_t n, const T_PrintQueue_rec& entry)
{
    const std::string path = PrintQueuePath(dataDir);
    if (path.empty() || n < 0)
        return false;
    FileHandle fd(OpenFileForWrite(path, O_WRONLY));
    if (!fd.ok() || !PWriteAll(fd.get(), &entry, sizeof entry, static_cast<off_t>(n) * static_cast<off_t>(sizeof entry))) {
        LastIoResult = static_cast<int16_t>(errno ? errno : EIO);
        return false;
    }
    return true;
}

bool RemovePrintQueue(const std::string& dataDir)
{
    const std::string path = PrintQueuePath(dataDir);
    return !path.empty() && ::unlink(path.c_str()) == 0;
}

void RenumberPrintQueue(const std::string& dataDir, const std::string& date, const std::vector<PrintQueueMove>& moves)
{
    if (moves.empty())
        return;
    const auto path = FindPathNoCase(dataDir, PrintQueueFileName);
    if (!path)
        return;
    FileHandle fd(::open(path->c_str(), O_RDWR | O_CLOEXEC));
    if (!fd.ok()) {
        LastIoResult = static_cast<int16_t>(errno ? errno : EIO);
        return;
    }
    // Every entry that names one of the moved records follows it, judged by
    // the number it held before this move, so none moves twice. Two marks
    // may name one entry (a mark a deleted queue left, a report queued twice
    // whose mark names its later entry): the marks only tell which records
    // moved.
    std::vector<int32_t> movedFrom;
    for (const PrintQueueMove& move : moves)
        movedFrom.push_back(move.RecNo - 1);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        LastIoResult = static_cast<int16_t>(errno ? errno : EIO);
        return;
    }
    std::vector<T_PrintQueue_rec> entries(static_cast<std::size_t>(st.st_size / static_cast<off_t>(sizeof(T_PrintQueue_rec))));
    if (!PReadAll(fd.get(), entries.data(), entries.size() * sizeof(T_PrintQueue_rec), 0)) {
        LastIoResult = static_cast<int16_t>(errno ? errno : EIO);
        return;
    }
    for (std::size_t n = 0; n < entries.size(); ++n) {
        const T_PrintQueue_rec& entry = entries[n];
        const int32_t was = entry.IndexRec;
        if (entry.DateLen != 8 || std::string(entry.Date, 8) != date
            || std::find(movedFrom.begin(), movedFrom.end(), was) == movedFrom.end())
            continue;
        const int32_t recNo = was + 1;
        const off_t at = static_cast<off_t>(n * sizeof(T_PrintQueue_rec) + offsetof(T_PrintQueue_rec, IndexRec));
        if (!PWriteAll(fd.get(), &recNo, sizeof recNo, at))
            LastIoResult = static_cast<int16_t>(errno ? errno : EIO);
    }
}

} // namespace kestova
