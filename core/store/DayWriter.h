#pragma once
// The steps of storing one report that both programs' writers share: the
// day and data folders, made once per change, and the data entry with one
// retry after the folder is made again, into the day files the writer keeps.

#include "core/store/DayFiles.h"
#include "core/store/StoreFormat.h"

#include <QDateTime>

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kestova {

class MessageBoxService;

struct MadeFolders {
    std::string LastMadeFolder;     // the data folder (with sub-folder) made last
    std::string LastMadeDayFolder;  // the day folder made last
    MessageBoxService* Messages = nullptr;  // where a folder that cannot be made is told
    // Every folder made on MadeOn (yyyymmdd, the clock's day), so that
    // sources taking turns do not make their folders again for each report.
    std::string MadeOn;
    std::unordered_set<std::string> Made;
    // Data files whose index records were checked against the file's end at
    // their first report of the run and of the day (see StoreInDay).
    std::unordered_set<std::string> Checked;
    // Exchange folders of a day (day folder + sub-folder as the table spells
    // it), the folder found for each whatever its case, and the store pass
    // that last saw it there.
    struct FoundFolder {
        std::string Folder;
        uint64_t SeenInPass = 0;
    };
    std::unordered_map<std::string, FoundFolder> Found;
    void Forget()
    {
        LastMadeFolder.clear();
        LastMadeDayFolder.clear();
        MadeOn.clear();
        Made.clear();
        Checked.clear();
        Found.clear();
    }
};

// Makes dataFolder and dayFolder unless each is the one made last or was
// made already today. Folders that disappear meanwhile are made again by
// WriteDataEntry.
void MakeStoreFolders(MadeFolders& made, const std::string& today, const std::string& dayFolder,
                      const std::string& dataFolder);

// dayFolder + sub, or the folder of the day that names sub in other letter
// case (a name changed in case only goes on into its folder of the day).
// Looked up at the first report of the day, not at each, and again when
// that folder is gone; whether it is still there is asked once per store pass
// (pass: DayFiles::PassNumber).
std::string DayDataFolder(MadeFolders& made, uint64_t pass, const std::string& today, const std::string& dayFolder,
                          const std::string& sub);

// The clock's day (yyyymmdd) and time (hhnnss) of one reading.
std::string DayText(const QDateTime& now);
std::string TimeText(const QDateTime& now);

// The report's entry appended to dataFolder + dataFile, held in files; when
// the file cannot be opened, the folder is made once more and the append
// tried once more. Within a pass of files.
EntryWriteResult WriteDataEntry(MadeFolders& made, DayFiles& files, const std::string& dataFolder,
                                const std::string& dataFile, const std::vector<std::string>& lines,
                                uint8_t callerFlags, const StoreOptions& options);

// True while dataFile still holds the entry written into it, byte for byte;
// while the entry's index record was owed the clean-up may have deleted the
// file, and the other program's writer made it again with its own reports.
bool EntryStillInFile(const std::string& dataFile, const EntryWriteResult& entry);

// One report into its day: the data entry (WriteDataEntry), then, only when
// it was written, beforeIndex (when given) and the index record in time
// order. rec gets the entry's Position, Lines and Flags. A data entry that
// cannot be written leaves "StoreReportEntry+ " and the file in the error
// text and adds no index record, so no record points at nothing. Both files
// are held in files; outside a pass of files the store is a pass of its own.
// At the first report of a run (and of a day) into a data file, records of
// the index that name entries the file no longer holds whole (a crash kept
// the index but lost the file's tail) keep the new entry beyond all they may
// read: else they would show it as their own report.
StoreEntryResult StoreInDay(MadeFolders& made, DayFiles& files, const std::string& dayFolder,
                            const std::string& dataFolder, const std::string& dataFile, const std::string& indexFile,
                            T_ReportIndex_rec& rec, const std::vector<std::string>& lines,
                            const StoreOptions& options,
                            const std::function<void(const T_ReportIndex_rec&)>& beforeIndex = {});

} // namespace kestova
