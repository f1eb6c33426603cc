#include "service/store/CollectorStore.h"

#include "core/Mnemonics.h"  // RrnToType
#include "core/Tables.h"
#include "core/TextRoutines.h"
#include "core/ThreadStringList.h"
#include "core/store/DayStore.h"
#include "core/store/ReportHeader.h"
#include "platform/ErrorLog.h"
#include "platform/ScopedFlag.h"

#include <iterator>

namespace kestova {

namespace {

constexpr uint8_t kByName = IdxFlagSubDir | IdxFlagNamedSubDir;
// The collector marks a packed entry long only above 82 characters.
constexpr std::size_t kPackedLongLine = 82;

} // namespace

CollectorStore::CollectorStore(CollectorStoreSettings settings, const ClassificationTables& tables)
    : LastStoreDay(TodayYYYYMMDD()), settings_(std::move(settings)), tables_(tables)
{
}

void CollectorStore::ResetStore(const std::string& today)
{
    LastStoreDay = today;
    // A start walks once: a collector started again every day before the
    // day's first report would otherwise never remove an old day.
    CleanupDue = true;
    StoreBlocked = false;
    DateTimeError = false;
    Folders.Forget();
    Files.CloseAll();
    unindexed_.reset();
    storeFailing_ = false;
}

void CollectorStore::BeginStorePass()
{
    CloseWhileViewerHoldsLock();
    Files.BeginStorePass();
}

void CollectorStore::EndStorePass()
{
    Files.EndStorePass();
    CloseWhileViewerHoldsLock();
}

// A viewer that walks the day index meets no file of ours held open, and the
// wait for its lock holds no file lock.
void CollectorStore::CloseWhileViewerHoldsLock()
{
    if (Files.OpenCount() > 0 && ViewerHoldsLock && ViewerHoldsLock())
        Files.CloseAll();
}

void CollectorStore::PutReportInFile(TThreadStringList& lines)
{
    auto stopping = [this] { return ServiceStopping && ServiceStopping(); };
    ReportKept = false;
    ReportRefused = false;
    if (stopping() || StoreBlocked)
        return;
    CloseWhileViewerHoldsLock();
    if (WaitViewerLock)
        WaitViewerLock();
    // Whatever happens below, viewers waiting for the lock are told.
    struct Notify {
        std::function<void()>& f;
        ~Notify()
        {
            if (f)
                f();
        }
    } notify{NotifyViewerLock};

    IndexRecNew = T_ReportIndex_rec{};
    if (!settings_.AllowExternal)
        IndexRecNew.Flags |= IdxFlagSubstituted;
    if (stopping() || lines.Count() <= 2)
        return;
    ScopedFlag blocked(StoreBlocked);
    // A failure is logged when it begins; the same report failing again at
    // every pass until the way is clear is no news.
    const std::string pendingError = ErrorText().Peek();
    // An entry whose file the walk deleted meanwhile gets no record that
    // would point at nothing: the report is stored again whole.
    if (unindexed_ && !EntryStillInFile(unindexed_->DataPath, unindexed_->Entry))
        unindexed_.reset();
    if (unindexed_)
        ReportKept = !IndexWrittenEntryAgain();
    else
        Store(lines);
    if (ReportKept) {
        if (storeFailing_)
            ErrorText().Set(pendingError);
        storeFailing_ = true;
    } else if (!ReportRefused) {
        storeFailing_ = false;
    }
}

bool CollectorStore::IndexWrittenEntryAgain()
{
    UnindexedEntry& e = *unindexed_;
    StoreFile* index = Files.Use(e.IndexPath);
    const IndexInsertResult result = IndexWrittenEntry(index, e.IndexPath, e.Rec, e.Entry);
    if (!result.Ok) {
        if (index)
            Files.Close(e.IndexPath);
        return false;
    }
    IndexRecNew = e.Rec;
    IndexCount = result.AppendedAt;
    unindexed_.reset();
    return true;
}

void CollectorStore::Store(TThreadStringList& list)
{
    // The report is worked on where it lies, under the list's lock: it is
    // not copied on its way to the file.
    TLockedLines locked(list);
    std::vector<std::string>& lines = locked.Lines();
    while (!lines.empty() && lines.front().size() < 3)
        lines.erase(lines.begin());
    if (lines.size() < 3)
        return;

    bool errorLineAdded = false;
    T_ReportIndex_rec& rec = IndexRecNew;
    rec.Flags |= kByName;
    const HeaderFields header = ParseReportHeader(lines, NoRrnSearch::LastSixWhenNone);
    rec.Rrn = header.Rrn;
    rec.SeqNo = header.SeqNo;
    rec.Urgency = header.Urgency;
    rec.Group = static_cast<uint8_t>(RrnToType(tables_, rec.Rrn).Group);
    // Matched as the viewer matches it: both write the same store.
    rec.Exchange = FindExchange(lines.front(), tables_.ExchangeNames, true);

    // One clock reading for the whole report (and the rest of its pass).
    const QDateTime now = Files.Now();
    const std::string today = DayText(now);
    const std::string nowText = TimeText(now);
    if (LastStoreDay != today) {
        CleanupDue = true;
        LastStoreDay = today;
    }

    DateCheckResult check = CheckReportDate(lines, DateCheckRules{.SearchLaterHeader = true}, now);
    DateTimeError = check.DateTimeError;
    if (!DateTimeError) {
        rec.SetTime(check.Time);
        rec.SetDate(check.Date);
    } else {
        errorLineAdded = true;
        lines.insert(lines.begin(), DateTimeErrorLine(now, false));
        rec.SetTime(nowText);
        rec.SetDate(today);
    }

    const std::string date = rec.DateText();
    const std::string dayFolder = DayFolder(settings_.DataDir, date);
    // As the viewer's writer: one folder per exchange and day, whatever case.
    const std::string sub = ExchangeSubDir(rec.Exchange, rec.Flags, tables_.ExchangeNames);
    CurrentFolder = DayDataFolder(Folders, Files.PassNumber(), today, dayFolder, sub);
    MakeStoreFolders(Folders, today, dayFolder, CurrentFolder);

    DataFileName = ReportDataFile("", date, rec.Group);
    IndexFileName = ReportIndexFile("", date);
    rec.PrintState = 0;
    rec.Reserved = 0;
    const StoreOptions options{.Compress = settings_.Compress,
                               .ZippedReports = settings_.ZippedReports,
                               .AllowExternal = settings_.AllowExternal,
                               .PackedLongLine = kPackedLongLine};
    const StoreEntryResult stored =
        StoreInDay(Folders, Files, dayFolder, CurrentFolder, DataFileName, IndexFileName, rec, lines, options);
    IndexCount = stored.Index.Ok ? stored.Index.AppendedAt : -1;

    // What the day store cannot hold (too many lines, a day file at its size
    // limit) never will be; anything else is tried again, as it came.
    const EntryWriteStatus entry = stored.Entry.Status;
    ReportRefused = entry == EntryWriteStatus::TooManyLines || entry == EntryWriteStatus::FileTooLarge;
    if (entry == EntryWriteStatus::OpenFailed || entry == EntryWriteStatus::WriteFailed
        || (stored.Entry.ok() && !stored.Index.Ok)) {
        ReportKept = true;
        if (errorLineAdded)
            lines.erase(lines.begin());
        // The lines the date test took from above a late header go back, so
        // that the next try reads the report as this one did.
        lines.insert(lines.begin(), std::make_move_iterator(check.Dropped.begin()),
                     std::make_move_iterator(check.Dropped.end()));
        if (stored.Entry.ok())
            unindexed_ = UnindexedEntry{CurrentFolder + DataFileName, dayFolder + IndexFileName, rec, stored.Entry};
    }
}

} // namespace kestova
