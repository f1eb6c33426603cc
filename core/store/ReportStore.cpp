#include "core/store/ReportStore.h"

#include "core/MainWindowLink.h"
#include "core/Mnemonics.h"
#include "core/Settings.h"
#include "core/StatusLine.h"
#include "core/Tables.h"
#include "core/TextRoutines.h"
#include "core/ThreadStringList.h"
#include "core/store/DayStore.h"
#include "core/store/Housekeeping.h"
#include "core/store/ReportHeader.h"
#include "platform/ErrorLog.h"
#include "platform/SoundOutput.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace kestova {

namespace {

constexpr uint8_t kSubDirFlags = IdxFlagSubDir | IdxFlagNamedSubDir;

} // namespace

ReportStore::ReportStore(ReportStoreLinks links) : links_(std::move(links))
{
    made_.Messages = links_.Messages;
    state_.LastStoreDay = TodayYYYYMMDD();
}

void ReportStore::PutReportInFile(TThreadStringList& lines, uint8_t presetFlags)
{
    LastIoResult = 0;
    refused_ = false;
    failed_ = false;
    kept_ = false;
    if ((links_.ProgramClosing && links_.ProgramClosing()) || storeBlocked_)
        return;
    // A kept report may be down to two lines (junk cut from above its
    // header); it is written all the same.
    std::optional<KeptReport> kept = TakeKept(lines);
    if (!kept && lines.Count() <= 2)
        return;
    storeBlocked_ = true;
    pastWrite_ = false;
    // A failure is logged when it begins; the same report failing again at
    // every offer until the way is clear is no news.
    const std::string pendingError = ErrorText().Peek();
    try {
        const StorePass pass(files_);
        if (kept)
            StoreKept(lines, std::move(*kept));
        else
            Store(lines, presetFlags);
    } catch (...) {
        RecordException("PutReportInFile", std::current_exception());
        // A failure after the write (in the dispatch) leaves the report
        // stored, or kept to be written.
        failed_ = !pastWrite_ && !kept_;
    }
    if (kept_) {
        if (storeFailing_)
            ErrorText().Set(pendingError);
        storeFailing_ = true;
    } else if (!refused_ && !failed_) {
        storeFailing_ = false;
    }
    storeBlocked_ = false;
}

std::optional<ReportStore::KeptReport> ReportStore::TakeKept(TThreadStringList& list)
{
    const auto it = std::find_if(keptReports_.begin(), keptReports_.end(),
                                 [&list](const KeptReport& k) { return k.List == &list; });
    if (it == keptReports_.end())
        return std::nullopt;
    KeptReport kept = std::move(*it);
    keptReports_.erase(it);
    // Its owner may have let it go (a reset of the port) and filled the
    // list anew: that is a report of its own.
    if (TLockedLines(list).Lines() != kept.Lines)
        return std::nullopt;
    return kept;
}

void ReportStore::StoreKept(TThreadStringList& list, KeptReport kept)
{
    TLockedLines locked(list);
    std::vector<std::string>& lines = locked.Lines();
    // A folder that cannot be made was told at the first try: a box at
    // every try would hold the operator in a loop. Back for the reports
    // after it however this try ends.
    struct Quiet {
        MessageBoxService*& Messages;
        MessageBoxService* const Boxes = std::exchange(Messages, nullptr);
        ~Quiet() { Messages = Boxes; }
    } quiet{made_.Messages};
    T_ReportIndex_rec rec = kept.Rec;
    const bool mnemPopUpHit = kept.MnemPopUpHit;
    const uint8_t rrnCallOut = kept.RrnCallOut;
    const bool dateTimeError = kept.DateTimeError;
    // The monitor reads it while the entry is written; another list's report
    // may have been stored since this one was kept.
    state_.DateTimeError = dateTimeError;
    state_.InsertedRecNo = -1;
    // The monitor's day may have moved since it was kept (a new day, the
    // view's day navigation): the monitor takes up today before it sees the
    // entry, as for every report.
    if (!kept.Entry) {
        const std::string today = DayText(files_.Now());
        for (DataEntryListener* listener : entryListeners_)
            listener->StoreDay(today);
    }
    std::vector<std::string> received = kept.Received;
    const bool written = Write(list, received, rec, kept);
    if (!written)
        return;
    // It was dispatched when it was kept; only what needs its record follows.
    if (state_.InsertedRecNo >= 0) {
        StoredReport report{rec, list, lines, state_.InsertedRecNo, mnemPopUpHit, rrnCallOut, dateTimeError};
        for (StoredReportListener* listener : reportListeners_)
            listener->KeptReportWritten(report);
    }
    list.Clear();
}

bool ReportStore::Write(TThreadStringList& list, std::vector<std::string>& lines, T_ReportIndex_rec& rec,
                        KeptReport& target)
{
    const std::string indexPath = target.DayFolder + target.IndexName;
    StoreEntryResult stored;
    // A record for an entry whose file is gone would point at nothing.
    if (target.Entry && !EntryStillInFile(target.DataFolder + target.DataName, *target.Entry))
        target.Entry.reset();
    if (target.Entry) {
        // The data entry is in its file: only its index record is owed.
        stored.Entry = *target.Entry;
        StoreFile* index = files_.Use(indexPath);
        stored.Index = IndexWrittenEntry(index, indexPath, rec, stored.Entry);
        if (index && !stored.Index.Ok)
            files_.Close(indexPath);
    } else {
        // The entry is in its file: a fault of the monitor's must not keep
        // the report from its index record and the rest of the dispatch.
        auto monitorFeed = [&](const T_ReportIndex_rec& written) {
            for (DataEntryListener* listener : entryListeners_) {
                try {
                    listener->EntryWritten(written, target.Date, target.DayFolder, list);
                } catch (...) {
                    RecordException("PutReportInFile", std::current_exception());
                }
            }
        };
        stored = StoreInDay(made_, files_, target.DayFolder, target.DataFolder, target.DataName, target.IndexName, rec,
                            lines, target.Options, monitorFeed);
    }
    const EntryWriteStatus entry = stored.Entry.Status;
    if (entry == EntryWriteStatus::OpenFailed || entry == EntryWriteStatus::WriteFailed ||
        (stored.Entry.ok() && !stored.Index.Ok)) {
        target.List = &list;
        if (target.Lines.empty())
            target.Lines = lines;
        target.Received = lines;
        target.Rec = rec;
        if (stored.Entry.ok())
            target.Entry = stored.Entry;
        keptReports_.push_back(std::move(target));
        kept_ = true;
        return false;
    }
    pastWrite_ = true;
    refused_ = entry == EntryWriteStatus::TooManyLines || entry == EntryWriteStatus::FileTooLarge;
    if (stored.Index.Ok) {
        state_.NewIndexRecNo = stored.Index.AppendedAt;
        state_.InsertedRecNo = stored.Index.RecNo;
        if (stored.Index.AppendedAt > 0) {
            const IndexMove move{target.Date, stored.Index.RecNo, stored.Index.AppendedAt,
                                 std::move(stored.Index.PrintQueueMoves)};
            for (IndexMovedListener* listener : indexListeners_)
                listener->IndexMoved(move);
        }
    }
    const ViewerActivity& activity = links_.Activity;
    if (!activity.ViewMode() && !activity.QueuesClearing()) {
        links_.StatusLine.StatusText = "On Line";
        links_.StatusLine.StatusChanged = true;
    }
    return true;
}

void ReportStore::Store(TThreadStringList& list, uint8_t presetFlags)
{
    const ViewerSettings& s = links_.Settings;
    const bool multi = s.UseMulti;
    // The report is worked on where it lies, under the list's lock: the
    // listeners read it through the list, and it is not copied on the way.
    TLockedLines locked(list);
    std::vector<std::string>& lines = locked.Lines();

    // The framing may leave junk and the STX marker above the header.
    if (multi) {
        while (!lines.empty() && lines.front().size() < 3)
            lines.erase(lines.begin());
    }
    if (!lines.empty() && lines.front() == "\x02")
        lines.erase(lines.begin());
    if (lines.empty()) {
        list.Clear();
        return;
    }

    T_ReportIndex_rec& rec = state_.IndexRecNew;
    rec = T_ReportIndex_rec{};
    rec.Flags = presetFlags;
    if (!s.AllowExternal)
        rec.Flags |= IdxFlagSubstituted;
    if (multi)
        rec.Flags |= kSubDirFlags;
    else
        rec.Flags &= static_cast<uint8_t>(~kSubDirFlags);

    if (!s.Halvik) {
        const HeaderFields header = ParseReportHeader(lines, NoRrnSearch::LastTwoLines);
        rec.Rrn = header.Rrn;
        rec.SeqNo = header.SeqNo;
        rec.Urgency = header.Urgency;
    }

    const ViewerActivity& activity = links_.Activity;
    links_.MainWindow.Status(activity.ViewMode() ? (activity.CopyActive() ? "Copying" : "Viewing") : "On Line");
    LookUpRrn(rec.Rrn);
    if (!s.Halvik)
        rec.Exchange = FindExchange(lines.front(), links_.Tables.ExchangeNames, true);

    // One clock reading for the whole report (and the rest of its pass).
    const QDateTime now = files_.Now();
    const std::string today = DayText(now);
    const std::string nowText = TimeText(now);

    // The header's date and time are read before the explanations go in: one
    // inside the header would move them out of their columns.
    const DateCheckRules rules{.SearchLaterHeader = multi,
                               .LoaderCheck = !multi,
                               .ClockTest = !(links_.ImportRunning && links_.ImportRunning())};
    const DateCheckResult check = CheckReportDate(lines, rules, now);

    state_.MnemPopUpHit = links_.Mnemonics.Substitute(lines, rec.Rrn, rec.Exchange);
    WarningSound();

    if (!activity.PrintQueueOpen() && state_.LastStoreDay != today && nowText.substr(0, 2) > "01") {
        if (!(s.ComPortName == "COMB" && !multi))
            links_.Housekeeping.DeleteOldDue = true;
        state_.LastStoreDay = today;
    }

    state_.DateTimeError = check.DateTimeError;
    if (check.LoaderReport) {
        rec.Rrn = 11;
        LookUpRrn(rec.Rrn);
    }
    if (!state_.DateTimeError) {
        rec.SetTime(check.Time);
        rec.SetDate(check.Date);
    } else {
        // The collector's summaries never have a header to test; it tested
        // the reports' own when it stored them. Theirs is no error to show.
        const bool summaries = s.ComPortName == "COMC";
        if (s.WarningSound && !s.Halvik && !summaries)
            links_.Sounds.PlaySystemSound(SystemSound::Asterisk);
        lines.insert(lines.begin(), DateTimeErrorLine(now, s.Halvik));
        rec.SetTime(nowText);
        rec.SetDate(today);
        if (!summaries) {
            if (!s.Halvik)
                links_.StatusLine.StatusText = "???????";
            links_.StatusLine.StatusHoldCount = 20;
            state_.DateTimeErrorText = (HeaderColumns(lines[1], 23, 10) + " " + HeaderColumns(lines[1], 35, 8)).substr(0, 20);
            links_.StatusLine.StatusChanged = true;
        }
    }

    const std::string date = rec.DateText();
    const std::string dayFolder = DayFolder(links_.DataDir, date);
    // A name changed in letter case only goes on into the day's folder of
    // the old spelling, where the readers look for all of that day's files.
    const std::string sub = multi ? ExchangeSubDir(rec.Exchange, rec.Flags, links_.Tables.ExchangeNames) : "";
    state_.StoreDataFolder = DayDataFolder(made_, files_.PassNumber(), today, dayFolder, sub);
    MakeStoreFolders(made_, today, dayFolder, state_.StoreDataFolder);

    for (DataEntryListener* listener : entryListeners_)
        listener->StoreDay(today);

    rec.PrintState = 0;
    state_.InsertedRecNo = -1;
    if (ShouldWrite(lines)) {
        rec.Reserved = 0;
        KeptReport target;
        target.Date = date;
        target.DayFolder = dayFolder;
        target.DataFolder = state_.StoreDataFolder;
        target.DataName = ReportDataFile("", date, rec.Group);
        target.IndexName = ReportIndexFile("", date);
        target.Options = {.Compress = s.Compress, .ZippedReports = s.ZippedReports || keepPacked_, .AllowExternal = s.AllowExternal};
        if (!Write(list, lines, rec, target)) {
            // Its alarms reach the operator now; it waits in its list to be
            // written, and acknowledged then.
            KeptReport& kept = keptReports_.back();
            kept.MnemPopUpHit = state_.MnemPopUpHit;
            kept.RrnCallOut = state_.RrnCallOut;
            kept.DateTimeError = state_.DateTimeError;
            // The next offer is known by the lines as the handlers left them,
            // also when one of them failed: else it would be stored and
            // announced again as a report of its own. A listener may let
            // events in and another list's report be kept meanwhile, so the
            // kept one is found again by its list.
            const auto keepLines = [this, &list, &lines] {
                for (KeptReport& k : keptReports_)
                    if (k.List == &list)
                        k.Lines = lines;
            };
            try {
                Dispatch(list, lines);
            } catch (...) {
                keepLines();
                throw;
            }
            keepLines();
            return;
        }
    }
    pastWrite_ = true;

    Dispatch(list, lines);
    list.Clear();
}

void ReportStore::LookUpRrn(int16_t rrn)
{
    const RrnLookup found = RrnToType(links_.Tables, rrn);
    state_.IndexRecNew.Group = static_cast<uint8_t>(found.Group);
    state_.RrnSoundNbr = found.RrnSoundNbr;
    state_.RrnCallOut = found.RrnCallOut;
}

void ReportStore::WarningSound()
{
    const ViewerSettings& s = links_.Settings;
    const T_ReportIndex_rec& rec = state_.IndexRecNew;
    int sound = state_.RrnSoundNbr;
    if (!s.WarningSound || !(sound > 0 || rec.Urgency == 3 || state_.MnemPopUpHit))
        return;
    if (s.ShowKestova)
        links_.MainWindow.BringKestovaToFront();

    // Sounds 1..5 are the system sounds; 6..99 name wave files.
    std::string wave;
    if (sound >= 6 && sound <= 99) {
        wave = SoundWavePath(links_.DataDir, links_.Tables.SoundTable[static_cast<std::size_t>(sound)].WaveFile);
    }
    if (PlayWaveFile(links_.Sounds, wave))
        return;
    if (rec.Urgency == 3 && sound == 0)
        sound = 1;
    if (sound >= 1 && sound <= 5)
        links_.Sounds.PlaySystemSound(static_cast<SystemSound>(sound));
}

bool ReportStore::ShouldWrite(const std::vector<std::string>& lines)
{
    const T_ReportIndex_rec& rec = state_.IndexRecNew;
    // Past a failed date test the store's own line is on top: the report's
    // first line is below it.
    const std::string& header = lines[state_.DateTimeError ? 1 : 0];
    if (rec.Rrn == 11 && header.starts_with("    KESTOVA STATUS"))
        return false;  // another viewer's status, not a report of ours
    if (links_.Settings.UseMulti && rec.Rrn == 11 && header.starts_with("    BEHAVIOR OVERVIEW"))
        return false;
    const bool imported = links_.StoringImport && links_.StoringImport();
    // Only a number noted after the log-in names its repeat; until one is,
    // every report without a number would match the 0.
    if (links_.SeqArmed && links_.SeqNumber != 0 && rec.SeqNo == links_.SeqNumber && !imported) {
        // The report repeated after a log-in is already stored.
        links_.SeqArmed = false;
        links_.SeqNumber = 0;
        return false;
    }
    return links_.Settings.ComPortName != "COMC";  // the collector has stored it
}

void ReportStore::Dispatch(TThreadStringList& list, const std::vector<std::string>& lines)
{
    StoredReport report{state_.IndexRecNew, list, lines, state_.InsertedRecNo, state_.MnemPopUpHit,
                        state_.RrnCallOut, state_.DateTimeError};
    for (StoredReportListener* listener : reportListeners_)
        listener->ReportStored(report);
}

} // namespace kestova
