/*
 * Copies a period of stored reports in two phases. QueuePeriod walks the day indexes on its own
 * copy of the view's day navigation and appends each report that passes the filter to the copy
 * queue file. StartCopy then arms the run, and each CheckCopyQueue call reads one queue entry,
 * builds that report's bytes with ReportCopyBytes and puts them into the output buffer. The
 * expected order is OpenTarget, QueuePeriod, StartCopy, then CheckCopyQueue until it returns true.
 * view_.CopyActive, pos_, size_ and total_ carry the run's state between these calls. EndCopy is
 * the one exit: it closes the target, removes the queue, zips a completed flat file when asked,
 * and calls done.
 */
#include "viewing/CopyQueue.h"

#include "core/Settings.h"
#include "core/Tables.h"
#include "core/TextRoutines.h"
#include "core/store/DayStore.h"
#include "core/store/Housekeeping.h"
#include "core/store/StoreFormat.h"
#include "platform/ErrorLog.h"
#include "viewing/CopyZip.h"
#include "viewing/ReportDisplay.h"
#include "viewing/ReportWalk.h"
#include "viewing/ViewState.h"

#include "platform/Paths.h"

#include <cstring>
#include <stdexcept>
#include <unistd.h>
#include <utility>

namespace kestova {

namespace {

// The first n characters, or the whole string when it is shorter: Cut("1234567890", 8) gives
// "12345678", Cut("12", 8) gives "12".
std::string Cut(const std::string& s, std::size_t n)
{
    return s.substr(0, std::min(n, s.size()));
}

// Day navigation looks at most a year ahead; a period goes on over any
// longer stretch without reports, up to its end or today.
std::string YearOn(std::string day)
{
    // An empty day from NextDayS ends the stepping early and comes back empty, which StillToWalk
    // then refuses because it is not 8 long.
    for (int i = 0; i < 365 && !day.empty(); ++i)
        day = NextDayS(day);
    return day;
}

bool StillToWalk(const std::string& day, const std::string& before, const std::string& toDate)
{
    // Plain string comparison orders yyyymmdd days. "day > before" also ends the caller's loop
    // when YearOn fails to move forward.
    return day.size() == 8 && day > before && day <= toDate && day <= TodayYYYYMMDD();
}

bool GotoDayInPeriod(DayNavigation& nav, const std::string& dataDir, std::string from, const std::string& toDate)
{
    // Each failed GotoDay jumps a year on and tries again from there, until the jump lands past
    // toDate or today.
    while (!GotoDay(nav, dataDir, from)) {
        const std::string next = YearOn(from);
        if (!StillToWalk(next, from, toDate))
            return false;
        from = next;
    }
    return true;
}

bool NextDayInPeriod(DayNavigation& nav, const std::string& dataDir, const ExchangeNameList& names,
                     const std::string& toDate)
{
    // Same as GotoDayInPeriod, but it moves nav.CurrentDay itself, so NextDay resumes from the day
    // a year on.
    while (!NextDay(nav, dataDir, names)) {
        const std::string next = YearOn(nav.CurrentDay);
        if (!StillToWalk(next, nav.CurrentDay, toDate))
            return false;
        nav.CurrentDay = next;
    }
    return true;
}

} // namespace

CopyQueue::CopyQueue(ViewState& view, std::string dataDir, const ViewerSettings& settings,
                     const ClassificationTables& tables, ReportWalker& walker, CopyLinks links)
    : view_(view), dataDir_(std::move(dataDir)), settings_(settings), tables_(tables), walker_(walker),
      links_(std::move(links))
{
}

bool CopyQueue::CopyActive() const
{
    return view_.CopyActive;
}

void CopyQueue::SetStatus(const std::string& text)
{
    if (links_.Status)
        links_.Status(text);
}

int32_t TargetFreeKB(const CopyLinks& links, const std::string& target, const std::string& dataDir)
{
    // An unset FreeKB link falls back to CheckDiskSpace on the target, measured against dataDir.
    return links.FreeKB ? links.FreeKB(target) : CheckDiskSpace(target, dataDir);
}

bool CopyQueue::OpenTarget(const std::string& target, CopyOutput::Mode mode)
{
    target_ = target;
    // A new run starts without the bytes a failed earlier target still owed, and without the
    // device and inode HadOpen would match.
    out_.DropUnwritten();
    return out_.Open(target, mode);
}

int32_t CopyQueue::QueuePeriod(CopyPeriod period, bool with00, bool asTyped)
{
    // Reset first, so every early return of 0 or -1 leaves no stale count for StartCopy.
    total_ = 0;
    period.FromDate = Cut(period.FromDate, 8);
    period.FromTime = Cut(period.FromTime, 6);
    period.ToDate = Cut(period.ToDate, 8);
    period.ToTime = Cut(period.ToTime, 6);
    // A partly typed end hour is widened to the last second it covers: "12" becomes "129999", so
    // reports up to 12:59:59 are included.
    if (!asTyped && !period.ToTime.empty() && period.ToTime.size() < 6)
        period.ToTime.append(6 - period.ToTime.size(), '9');

    // The walk has its own position; the view stays where it is.
    DayNavigation nav = view_.Nav;
    if (!GotoDayInPeriod(nav, dataDir_, period.FromDate, period.ToDate))
        return 0;
    // The first day with reports lies after the asked start, so the whole of that day belongs to
    // the period.
    if (nav.CurrentDay > period.FromDate)
        period.FromTime = "000000";
    if (nav.CurrentDay > period.ToDate)
        return 0;
    nav.DayIndexFile = ReportIndexFile(nav.CurrentDayFolder, nav.CurrentDay);
    // GotoHour sets nav.CurrentRecNo, which becomes the starting index below.
    GotoHour(nav, period.FromTime);

    // A day index that fails to read would have the period copied without
    // that day.
    const auto readDay = [this](const std::string& index, std::vector<T_ReportIndex_rec>& recs) {
        auto read = ReadIndexFileIfReadable(index);
        if (read) {
            recs = std::move(*read);
            return true;
        }
        RecordException("CopyFunction1Click", std::make_exception_ptr(std::runtime_error("unreadable " + index)));
        // Any reports already queued are dropped, so the caller never gets a queue that silently
        // lacks a day.
        if (total_ > 0)
            queue_.Remove();
        total_ = 0;
        return false;
    };
    std::vector<T_ReportIndex_rec> recs;
    if (!readDay(nav.DayIndexFile, recs))
        return -1;
    // A negative record number is clamped to 0. i is the index of the next record, and recs[i - 1]
    // is the one just before it.
    int32_t i = std::max<int32_t>(nav.CurrentRecNo, 0);
    // Reports of the same second as the start all belong to the period.
    while (i > 0 && i <= static_cast<int32_t>(recs.size()) && recs[static_cast<std::size_t>(i - 1)].TimeText() >= period.FromTime
           && recs[static_cast<std::size_t>(i - 1)].DateText() == period.FromDate)
        --i;
    for (;;) {
        // When a day's records run out, the walk moves to the next day that has reports inside the
        // period. No such day ends the walk normally.
        if (i >= static_cast<int32_t>(recs.size())) {
            if (!NextDayInPeriod(nav, dataDir_, tables_.ExchangeNames, period.ToDate))
                break;
            nav.DayIndexFile = ReportIndexFile(nav.CurrentDayFolder, nav.CurrentDay);
            if (!readDay(nav.DayIndexFile, recs))
                return -1;
            i = 0;
            continue;
        }
        const T_ReportIndex_rec& rec = recs[static_cast<std::size_t>(i++)];
        // Entries with no date are skipped without ending the walk.
        if (rec.DateLen == 0)
            continue;
        const std::string date = rec.DateText();
        const std::string time = rec.TimeText();
        // The first record past the end date or end time stops the whole walk rather than just
        // being skipped.
        if (date < period.FromDate || date > period.ToDate || (date == period.ToDate && time > period.ToTime))
            break;
        if (date == period.FromDate && time < period.FromTime)
            continue;
        if (!walker_.Infilter(rec, with00))
            continue;
        // The queue file is created only for the first report that matches, so a period with none
        // queued returns 0 and leaves no file.
        if (total_ == 0 && !queue_.Create(CopyQueueFile::PathIn(dataDir_))) {
            RecordException("CopyFunction1Click", std::make_exception_ptr(std::runtime_error("copy queue")));
            return -1;
        }
        T_CopyQueue_rec q;
        // The queued date is the day being walked, at most 8 bytes of it.
        std::memcpy(q.Date, nav.CurrentDay.data(), std::min<std::size_t>(8, nav.CurrentDay.size()));
        q.Position = rec.Position;
        q.Group = rec.Group;
        q.Exchange = rec.Exchange;
        q.Lines = rec.Lines;
        q.Flags = rec.Flags;
        if (!queue_.Append(q)) {
            // A queue short of the period's reports would copy a part as
            // the whole.
            RecordException("CopyFunction1Click", std::make_exception_ptr(std::runtime_error("copy queue")));
            queue_.Remove();
            total_ = 0;
            return -1;
        }
        // Progress is reported every 65 queued reports. The done count is 0 because nothing is
        // written yet.
        if (++total_ % 65 == 0 && links_.Progress)
            links_.Progress(total_, 0);
    }
    return total_;
}

bool CopyQueue::StartCopy(const CopyForm& form, std::function<void(CopyOutcome)> done)
{
    form_ = form;
    // Nothing to work off: any queue file is dropped and the view leaves copy mode.
    if (total_ == 0 || !queue_.IsOpen()) {
        queue_.Remove();
        SetStatus("On Line");
        view_.CopyActive = false;
        return false;
    }
    out_.CopyBytesOut = 0;
    out_.CopySpaceKB = TargetFreeKB(links_, target_, dataDir_);
    // Low space fails the start only when no target is open. An open target that is short of room
    // is changed at the first step instead.
    if (out_.CopySpaceKB < CopyMinSpaceKB && !out_.IsOpen()) {
        SetStatus("Diskette Error!!");
        if (links_.Beep)
            links_.Beep(3);
        queue_.Remove();
        view_.CopyActive = false;
        return false;
    }
    out_.CopyBufLen = 0;
    pos_ = 0;
    // A copy ended while retrying a read leaves no passes to this one.
    unread_.Done();
    entryUnread_.Done();
    // size_ and total_ come from the queue file's own count, not from QueuePeriod's result.
    size_ = total_ = queue_.Count();
    CopyState = 1;
    ++runs_;
    done_ = std::move(done);
    view_.CopyActive = true;
    SetStatus("On Line");
    if (links_.Beep)
        links_.Beep(2);
    return true;
}

bool ChangeCopyDiskette(CopyOutput& out, std::string& target, const std::string& firstCaption, const CopyLinks& links,
                        const std::string& dataDir)
{
    // The old target is closed before asking, so bytes it failed to take sit in the output's carry
    // for the next target.
    out.Close();
    auto ask = [&](const std::string& caption) {
        return links.ChangeDiskette ? links.ChangeDiskette(caption, target) : std::nullopt;
    };
    auto status = [&](const std::string& text) {
        if (links.Status)
            links.Status(text);
    };
    std::optional<std::string> answer = ask(firstCaption);
    for (;;) {
        if (!answer) {
            // Cancelling shows "Copying Aborted !" through the same dialog, and its answer is
            // ignored.
            ask("Copying Aborted !");
            status("On Line");
            return false;
        }
        target = *answer;
        // The full target given again (room made on it) goes on at its end:
        // what it took is part of this copy.
        const auto mode = out.HadOpen(target) ? CopyOutput::Mode::Append : CopyOutput::Mode::Overwrite;
        if (!out.Open(target, mode)) {
            if (links.Beep)
                links.Beep(3);
            // A target that fails to open beeps three times and asks again. The loop ends only on
            // a good target or a cancel.
            answer = ask("Diskette Error !");
            continue;
        }
        out.CopySpaceKB = TargetFreeKB(links, target, dataDir);
        status("Copying");
        if (out.CopySpaceKB < CopyMinSpaceKB) {
            // The loop re-opens whatever name comes back. The same name is appended to, because
            // HadOpen matches it.
            answer = ask("No Space on Diskette !");
            continue;
        }
        // Only now: a diskette refused for its room keeps none of the copy.
        out.PutCarried();
        return true;
    }
}

bool CopyQueue::ChangeDiskette(const std::string& firstCaption)
{
    return ChangeCopyDiskette(out_, target_, firstCaption, links_, dataDir_);
}

bool CopyQueue::CheckCopyQueue()
{
    // Returns false while the run goes on. It also returns false when no run is active, when the
    // program is closing, or after an exception.
    if (!view_.CopyActive || CopyState == 0 || (links_.ProgramClosing && links_.ProgramClosing()))
        return false;
    try {
        if (links_.Progress)
            links_.Progress(total_, pos_);
        if (links_.ZipGauge)
            links_.ZipGauge(false, 0);
        const auto rec = queue_.Read(pos_);
        if (!rec) {
            // An entry that is there but failed to read is tried again at a
            // later pass, as a report's data is; given up, the copy ends.
            if (queue_.Count() > pos_ && entryUnread_.Again(pos_))
                return true;
            entryUnread_.Done();
            EndCopy(CopyOutcome::Aborted);
            return true;
        }
        entryUnread_.Done();
        // A full target, or one that failed to take a write, is changed
        // before the next report goes out.
        if (out_.CopySpaceKB < CopyMinSpaceKB || out_.Failed() || !out_.IsOpen()) {
            out_.Close();
            // A close error means the old target may have lost bytes, so the run aborts instead of
            // asking for a new diskette.
            if (out_.CloseFailed())
                return TargetNotClosed();
            if (!ChangeDiskette("Change Diskette, and give new filename!")) {
                EndCopy(CopyOutcome::Aborted);
                return true;
            }
        }
        // The flush size is recomputed at each step from the free space known now, which may have
        // changed after a diskette change.
        out_.CopyBufCap = CopyBufCapFor(out_.CopySpaceKB);

        const std::string date = rec->DateText();
        const std::string folder = ReportDataFolder(dataDir_, date, rec->Exchange, rec->Flags, tables_);
        const std::string dataFile = ReportDataFile(folder, date, rec->Group);
        std::string bytes;
        // The last record gets the queue's trailer: with size_ 3, this holds only at pos_ 2.
        CopyReadResult read = ReportCopyBytes(*rec, dataFile, form_, pos_ + 1 == size_, bytes);
        if (read == CopyReadResult::Unreadable) {
            // Tried again at the next pass, as the print queue does: it is
            // no report gone. Given up, it is one not found.
            if (unread_.Again(pos_))
                return true;
            // Once retries are used up, an unreadable report is logged as not found, and the copy
            // goes on.
            read = CopyReadResult::NotFound;
        }
        unread_.Done();
        switch (read) {
        case CopyReadResult::Unreadable:
        case CopyReadResult::NotFound:
            if (links_.WriteLine)
                links_.WriteLine(NoReportLine("- ", rec->Position, ReportDataFile("", date, rec->Group)));
            if (links_.Beep)
                links_.Beep(1);
            break;
        case CopyReadResult::CutShort:
            if (links_.WriteLine)
                links_.WriteLine(NoReportLine(" ", DataFileRecords(dataFile), ReportDataFile("", date, rec->Group)));
            if (links_.Beep)
                links_.Beep(1);
            break;
        case CopyReadResult::Damaged:
            // A damaged entry is logged but still copied, as its STX and ETX lines alone.
            RecordException("GetReportForCopy", std::make_exception_ptr(std::runtime_error("inflate")));
            break;
        case CopyReadResult::Ok:
            break;
        }
        // Bytes are put even when empty, and the entry is marked copied either way, so each entry
        // is taken once.
        out_.Put(bytes);
        queue_.MarkCopied(pos_);
        if (++pos_ < size_)
            return false;

        // The end: everything must reach a target before the run counts as done.
        while (!out_.Close()) {
            if (out_.CloseFailed())
                return TargetNotClosed();
            if (!ChangeDiskette("Change Diskette, and give new filename!")) {
                EndCopy(CopyOutcome::Aborted);
                return true;
            }
        }
        EndCopy(CopyOutcome::Completed);
        return true;
    } catch (...) {
        RecordException("CheckCopyQueue", std::current_exception());
        return false;
    }
}

bool CopyQueue::TargetNotClosed()
{
    // A new diskette cannot take what the old one may have lost.
    RecordException("CheckCopyQueue", std::make_exception_ptr(std::runtime_error("close " + target_)));
    if (links_.WriteLine)
        links_.WriteLine("Copying Aborted ! " + target_ + (out_.Removed() ? " was removed" : " could not be closed"));
    if (links_.Beep)
        links_.Beep(3);
    EndCopy(CopyOutcome::Aborted);
    return true;
}

// Every run ends here, whether completed or aborted.
void CopyQueue::EndCopy(CopyOutcome outcome)
{
    out_.Close();
    view_.CopyActive = false;
    CopyState = 0;
    // The queue is removed on both outcomes, so an aborted run cannot be resumed from it.
    queue_.Remove();
    if (outcome == CopyOutcome::Completed && !zipPath_.empty()) {
        if (links_.Progress)
            links_.Progress(total_, pos_);
        std::string why;
        std::function<void(int)> gauge;
        if (links_.ZipGauge) {
            gauge = [this](int percent) { links_.ZipGauge(true, percent); };
            gauge(0);
        }
        // The flat file is deleted only after the archive was written. When zipping fails, the
        // file stays and the reason is logged.
        if (ZipSingleFile(target_, zipPath_, &why, gauge))
            ::unlink(target_.c_str());
        else
            RecordException("AbZipper1ProcessItemFailure", std::make_exception_ptr(std::runtime_error(why)));
    }
    zipPath_.clear();
    pos_ = size_ = 0;
    SetStatus("On Line");
    // done_ is moved out before it is called, so a callback that starts a new run keeps its own
    // done_.
    auto done = std::move(done_);
    done_ = {};
    if (done)
        done(outcome);
}

void CopyQueue::AbortCopy()
{
    // Nothing happens when no run is active and no target is open.
    if (!view_.CopyActive && !out_.IsOpen())
        return;
    zipPath_.clear();
    EndCopy(CopyOutcome::Aborted);
}

void CopyQueue::ClearCopyQueue()
{
    // Nothing is cleared while the program is closing.
    if (links_.ProgramClosing && links_.ProgramClosing())
        return;
    pos_ = 0;
    view_.CopyActive = false;
    // The queue file is found by name without regard to case. QueuesClearing is set while it is
    // closed and deleted.
    const auto existing = FindPathNoCase(dataDir_, CopyQueueFileName);
    if (existing) {
        view_.QueuesClearing = true;
        queue_.Close();
        ::unlink(existing->c_str());
        pos_ = size_ = 0;
        SetStatus("On Line");
        view_.QueuesClearing = false;
    }
}

void CopyQueue::CloseOutput()
{
    // Flushes what is buffered and closes the target, without ending the run's state.
    out_.Close();
}

} // namespace kestova
