#include "viewing/PrintQueueFile.h"

#include "platform/ErrorLog.h"
#include "platform/FileIo.h"
#include "platform/FileLock.h"
#include "platform/Paths.h"

#include <cerrno>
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
    FileHandle fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd.ok())
        LastIoResult = static_cast<int16_t>(errno ? errno : EIO);
    return fd.ok();
}

bool WritePrintQueueEntry(const std::string& dataDir, int32_t n, const T_PrintQueue_rec& entry)
{
    const std::string path = PrintQueuePath(dataDir);
    if (path.empty() || n < 0)
        return false;
    FileHandle fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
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
    for (const PrintQueueMove& move : moves) {
        if (move.PrintQueueRec < 0)
            continue;
        const off_t at = static_cast<off_t>(move.PrintQueueRec) * static_cast<off_t>(sizeof(T_PrintQueue_rec));
        T_PrintQueue_rec entry;
        if (!PReadAll(fd.get(), &entry, sizeof entry, at))
            continue;
        if (entry.DateLen != 8 || std::string(entry.Date, 8) != date || entry.IndexRec != move.RecNo - 1)
            continue;
        const int32_t recNo = move.RecNo;
        if (!PWriteAll(fd.get(), &recNo, sizeof recNo, at + static_cast<off_t>(offsetof(T_PrintQueue_rec, IndexRec))))
            LastIoResult = static_cast<int16_t>(errno ? errno : EIO);
    }
}

} // namespace kestova
