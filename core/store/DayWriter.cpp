#include "core/store/DayWriter.h"

#include "platform/ErrorLog.h"
#include "platform/FolderPath.h"

#include <cstdio>

namespace kestova {

void MakeStoreFolders(MadeFolders& made, const std::string& today, const std::string& dayFolder,
                      const std::string& dataFolder)
{
    if (made.MadeOn != today) {
        made.MadeOn = today;
        made.Made.clear();
    }
    if (dataFolder != made.LastMadeFolder) {
        made.LastMadeFolder = dataFolder;
        if (made.Made.insert(dataFolder).second)
            CreateKestovaPath(dataFolder, made.Messages);
    }
    if (dayFolder != made.LastMadeDayFolder) {
        made.LastMadeDayFolder = dayFolder;
        if (made.Made.insert(dayFolder).second)
            CreateKestovaPath(dayFolder, made.Messages);
    }
}

std::string DayText(const QDateTime& now)
{
    const QDate d = now.date();
    if (!d.isValid() || d.year() < 1 || d.year() > 9999)
        return {};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year(), d.month(), d.day());
    return buf;
}

std::string TimeText(const QDateTime& now)
{
    const QTime t = now.time();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", t.hour(), t.minute(), t.second());
    return buf;
}

EntryWriteResult WriteDataEntry(MadeFolders& made, const std::string& dataFolder, const std::string& dataFile,
                                const std::vector<std::string>& lines, uint8_t callerFlags,
                                const StoreOptions& options)
{
    EntryWriteResult result = AppendReportEntry(dataFolder + dataFile, lines, callerFlags, options);
    if (result.Status == EntryWriteStatus::OpenFailed) {
        made.LastMadeFolder = dataFolder;
        CreateKestovaPath(dataFolder, made.Messages);
        result = AppendReportEntry(dataFolder + dataFile, lines, callerFlags, options);
    }
    return result;
}

StoreEntryResult StoreInDay(MadeFolders& made, const std::string& dayFolder, const std::string& dataFolder,
                            const std::string& dataFile, const std::string& indexFile, T_ReportIndex_rec& rec,
                            const std::vector<std::string>& lines, const StoreOptions& options,
                            const std::function<void(const T_ReportIndex_rec&)>& beforeIndex)
{
    StoreEntryResult result;
    result.Entry = WriteDataEntry(made, dataFolder, dataFile, lines, rec.Flags, options);
    if (!result.Entry.ok()) {
        ErrorText().Set("StoreReportEntry+ " + dataFolder + dataFile);
        return result;
    }
    if (beforeIndex) {
        T_ReportIndex_rec written = rec;
        written.Position = result.Entry.Position;
        written.Lines = result.Entry.Lines;
        written.Flags = result.Entry.Flags;
        beforeIndex(written);
    }
    result.Index = IndexWrittenEntry(dayFolder + indexFile, rec, result.Entry);
    return result;
}

} // namespace kestova
