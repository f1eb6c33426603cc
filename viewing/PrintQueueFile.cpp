#include "viewing/PrintQueueFile.h"

#include "platform/ErrorLog.h"
#include "platform/FileIo.h"
#include "platform/FileLock.h"
#include "platform/Paths.h"

#include <cerrno>
#include <fcntl.h>

namespace kestova {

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
