#include "core/store/DayWriter.h"

#include "platform/ErrorLog.h"
#include "platform/FolderPath.h"

namespace kestova {

void MakeStoreFolders(MadeFolders& made, const std::string& dayFolder, const std::string& dataFolder)
{
    if (dataFolder != made.LastMadeFolder) {
        made.LastMadeFolder = dataFolder;
        CreateKestovaPath(dataFolder, made.Messages);
    }
    if (dayFolder != made.LastMadeDayFolder) {
        made.LastMadeDayFolder = dayFolder;
        CreateKestovaPath(dayFolder, made.Messages);
    }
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
