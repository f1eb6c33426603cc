#pragma once
// The collector's store writer: every report its sources deliver goes into
// the shared day store, always filed in the exchange's named sub-folder and
// with the collector's own defaults (packed entries). It shares the header
// reading, the date test, the entry formats and the ordered index insert
// with the viewer's store, differing only where its rules differ.

#include "core/store/DayWriter.h"
#include "core/store/ReportIndex.h"

#include <functional>
#include <optional>
#include <string>

namespace kestova {

class ClassificationTables;
class TThreadStringList;

struct CollectorStoreSettings {
    std::string DataDir;  // root of the store, ends in "/"
    bool ZippedReports = true;
    bool Compress = false;
    bool AllowExternal = false;
};

class CollectorStore {
public:
    // LastStoreDay starts as today.
    CollectorStore(CollectorStoreSettings settings, const ClassificationTables& tables);

    // Service start: the last store day becomes today and one walk is due;
    // nothing is blocked or remembered of the folders.
    void ResetStore(const std::string& today);

    // Stores the report in lines: the pump's STX marker, the header, the
    // report's lines and two empty lines. Leading short lines are dropped
    // and a date-time error line may be inserted at the top; the caller
    // empties the list. A report whose data entry or index record could not
    // be written is kept: ReportKept is set and the list holds the report
    // as it will be offered again.
    void PutReportInFile(TThreadStringList& lines);

    // The pump's pass: the day's files stay locked from the first store of
    // the pass to its end, and the clock is read once for it.
    void BeginStorePass();
    void EndStorePass();
    // The stop: the day's files are closed.
    void CloseFiles() { Files.CloseAll(); }

    // The viewer link's lock steps around every store (also when nothing is
    // stored), whether a viewer holds the store lock (the day's files are
    // closed meanwhile), and the service's stop flag.
    std::function<void()> WaitViewerLock;
    std::function<void()> NotifyViewerLock;
    std::function<bool()> ViewerHoldsLock;
    std::function<bool()> ServiceStopping;

    bool StoreBlocked = false;
    bool ReportKept = false;  // of the last PutReportInFile
    bool ReportRefused = false;  // of the last: the day store can never hold it
    std::string LastStoreDay;  // yyyymmdd
    bool CleanupDue = false;   // a start and the first report of a new day arm the old-day removal
    bool DateTimeError = false;
    std::string CurrentFolder;  // day folder and exchange sub-folder of the last report
    std::string DataFileName;
    std::string IndexFileName;
    int32_t IndexCount = -1;  // records in the day index before the new one
    T_ReportIndex_rec IndexRecNew;
    MadeFolders Folders;  // LastMadeFolder, and LastMadeDayFolder for the day folder
    DayFiles Files;       // the data and index files kept open between reports

private:
    void Store(TThreadStringList& list);
    bool IndexWrittenEntryAgain();
    void CloseWhileViewerHoldsLock();

    // The kept report whose data entry is written and whose index record is
    // not: its next try writes only the record, so the entry is not doubled.
    struct UnindexedEntry {
        std::string DataPath;
        std::string IndexPath;
        T_ReportIndex_rec Rec;
        EntryWriteResult Entry;
    };
    std::optional<UnindexedEntry> unindexed_;
    // The last report offered was kept: its error text has been left.
    bool storeFailing_ = false;

    CollectorStoreSettings settings_;
    const ClassificationTables& tables_;
};

} // namespace kestova
