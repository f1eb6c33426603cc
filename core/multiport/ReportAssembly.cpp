#include "core/multiport/ReportAssembly.h"

#include "core/multiport/ZmpProtocol.h"
#include "core/store/ReportSink.h"
#include "platform/ErrorLog.h"
#include "platform/ScopedFlag.h"

#include <algorithm>
#include <climits>
#include <span>

namespace kestova {

namespace {

bool Has(const std::string& line, char c) { return line.find(c) != std::string::npos; }

// Report ends among lines [from, to]: whole reports the assembly skips.
int EndsIn(std::span<const std::string> lines, int from, int to)
{
    int ends = 0;
    for (int k = std::max(from, 0); k <= to; ++k)
        ends += Has(lines[static_cast<std::size_t>(k)], ctl::ETX) ? 1 : 0;
    return ends;
}

// Starts among lines [from, to] that the next start cut off before any end:
// headerless text the assembly skips (a report with a header would have been
// taken first). A start still open at to is not one.
int CutStartsIn(std::span<const std::string> lines, int from, int to)
{
    int cut = 0;
    bool open = false;
    for (int k = std::max(from, 0); k <= to; ++k) {
        const std::string& line = lines[static_cast<std::size_t>(k)];
        if (Has(line, ctl::ETX)) {
            open = false;
        } else if (Has(line, ctl::STX)) {
            cut += open ? 1 : 0;
            open = true;
        }
    }
    return cut;
}

} // namespace

ReportAssembler::ReportAssembler(TThreadStringList& multiPortQueue, std::mutex& intakeLock, AssemblyEvents& events)
    : multiPortQueue_(multiPortQueue), intakeLock_(intakeLock), events_(events)
{
    // Reports an earlier intake left in the queue owe no ACK it could send.
    const auto& lines = multiPortQueue_.LockList();
    for (const auto& line : lines)
        if (Has(line, ctl::ETX))
            handedEnds_.push_back({nullptr, AckLedger::NoTicket});
    multiPortQueue_.UnlockList();
}

void ReportAssembler::LowerCount(MultiPortChannel& ch, bool closing)
{
    if (closing)
        return;
    std::lock_guard lock(intakeLock_);
    ch.ChannelReportCount = ch.ChannelReportCount > 0 ? static_cast<int16_t>(ch.ChannelReportCount - 1) : 0;
}

void ReportAssembler::PutRep(MultiPortChannel& ch, bool closing)
{
    if (putRepBusy_)
        return;
    ScopedFlag busy(putRepBusy_);
    if (ch.Queue.Count() == 0) {
        ch.ChannelReportCount = 0;
        return;
    }
    while (PutRepStep(ch, closing) && ch.Queue.Count() >= PutRepBacklogLines) {
    }
}

bool ReportAssembler::PutRepStep(MultiPortChannel& ch, bool closing)
{
    // The list's lock is re-entrant: held for the walk, taken again below.
    const std::span<std::string> lines = ch.Queue.LockLines();
    struct Unlock {
        TThreadStringList& q;
        ~Unlock() { q.UnlockList(); }
    } unlock{ch.Queue};

    const int n = static_cast<int>(lines.size());
    if (n == 0)
        return false;
    int i = 0;
    bool endFirst = false;
    // Every line is looked at: an end among the last two lines with no start
    // before it is dialogue text, not a report.
    for (; i < n; ++i) {
        if (Has(lines[i], ctl::ETX)) {
            endFirst = true;
            break;
        }
        if (Has(lines[i], ctl::STX))
            break;
    }
    if (i == n)
        i = std::max(n - 2, 0);  // neither: no complete report either
    if (endFirst) {
        // The rest of a report whose start was lost: through its ETX line,
        // not into the report after it. Dialogue text (a prompt's ETX) has
        // no header and is no report.
        if (std::any_of(lines.begin(), lines.begin() + i, [](const std::string& l) { return IsHeaderLine(l); }))
            ch.Drops.Count(DropCause::NoReportStart);
        ch.Acks.DropQueued(1);
        {
            std::lock_guard lock(intakeLock_);
            ch.DeleteFront(i);
        }
        LowerCount(ch, closing);
        return true;
    }
    while (i < n - 2 && !IsHeaderLine(lines[i]))
        ++i;
    const int start = i - 1;
    int end = -1;
    bool endedByStart = false;
    for (int k = start + 1; k < n; ++k) {
        if (Has(lines[k], ctl::ETX)) {
            end = k;
            break;
        }
        // A report whose ETX was lost ends where the next one starts, so the
        // two are never stored as one.
        if (k > start + 1 && Has(lines[k], ctl::STX)) {
            end = k - 1;
            endedByStart = true;
            break;
        }
    }
    // Reports before the start that had no header line are skipped.
    const int skipped = EndsIn(lines, 0, start);
    ch.Drops.Count(DropCause::NoHeader, skipped);
    if (end >= 0)
        ch.Drops.Count(DropCause::NoHeader, CutStartsIn(lines, 0, start));
    ch.Acks.DropQueued(skipped);
    if (end < 0) {
        // Not complete yet: it is handed on once its ETX is framed. The
        // skipped reports go now, so their ACKs need not wait for it.
        if (skipped > 0) {
            int last = start;
            while (!Has(lines[static_cast<std::size_t>(last)], ctl::ETX))
                --last;
            ch.Drops.Count(DropCause::NoHeader, CutStartsIn(lines, 0, last));
            std::lock_guard lock(intakeLock_);
            ch.DeleteFront(last);
        }
        ch.ChannelReportCount = 0;
        return false;
    }
    handedEnds_.push_back({&ch, endedByStart ? AckLedger::NoTicket : ch.Acks.TakeQueued()});
    // The lines leave the channel first and are moved on, not copied.
    std::vector<std::string> taken;
    {
        std::lock_guard lock(intakeLock_);
        taken = ch.TakeFront(end);
        if (ch.Queue.Count() == 1 && Has(ch.Queue.Get(0), ctl::ETX)) {
            ch.Acks.DropQueued(1);
            ch.DeleteFront(0);
        }
    }
    std::vector<std::string> report;
    report.reserve(static_cast<std::size_t>(end - start + (endedByStart ? 2 : 1)));
    report.emplace_back(1, ctl::STX);
    for (int k = start + 1; k <= end; ++k) {
        std::string& line = taken[static_cast<std::size_t>(k)];
        events_.LineMoved(ch, k - start, line);
        report.push_back(std::move(line));
    }
    if (endedByStart) {
        events_.LineMoved(ch, end + 1 - start, std::string(1, ctl::ETX));
        report.emplace_back(1, ctl::ETX);
    }
    multiPortQueue_.AddLines(std::move(report));
    // The count is of framed ETXs: a report without one leaves it alone.
    if (!endedByStart)
        LowerCount(ch, closing);
    events_.ReportMoved(ch);
    return true;
}

void ReportAssembler::PutAllReps(MultiPortChannel& ch)
{
    while (ch.ChannelReportCount > 0) {
        const int16_t count = ch.ChannelReportCount;
        const int lines = ch.Queue.Count();
        PutRep(ch, false);
        // A report ended by the next one's start leaves the count as it was;
        // the queue still got shorter.
        if (ch.ChannelReportCount >= count && ch.Queue.Count() >= lines)
            break;
    }
}

void ReportAssembler::EndHanded(std::optional<DropCause> dropped)
{
    if (handedEnds_.empty())
        return;
    const HandedEnd end = handedEnds_.front();
    handedEnds_.pop_front();
    if (!end.Channel)
        return;
    end.Channel->Acks.Done(end.Ticket);
    if (dropped)
        end.Channel->Drops.Count(*dropped);
    events_.ReportDone(*end.Channel, !dropped);
}

bool ReportAssembler::Offer(TThreadStringList& reportLines, ReportSink& sink)
{
    kept_ = false;
    std::optional<DropCause> dropped;
    try {
        sink.PutReportInFile(reportLines, 0x00);
        kept_ = sink.ReportKept();
        if (sink.ReportRefused())
            dropped = DropCause::CannotHold;
        else if (sink.ReportFailed())
            dropped = DropCause::StoreFailed;
    } catch (...) {
        RecordException("PutReportInFile", std::current_exception());
        // Not stored, and not tried again: the same report may fail the
        // same way for ever and hold up every report behind it.
        dropped = DropCause::StoreFailed;
    }
    if (kept_)
        return false;
    // A store that failed for good or returned early must not leave its
    // lines in front of the next report.
    reportLines.Clear();
    EndHanded(dropped);
    return true;
}

int ReportAssembler::HandOver(TThreadStringList& reportLines, ReportSink& sink, int trailingEmptyLines, int maxLines)
{
    int stored = 0;
    // The lists outlive the intake: a report the store kept as the last one
    // stopped is offered first, not run into the next report's lines.
    if (!kept_ && reportLines.Count() > 0) {
        const std::span<std::string> lines = reportLines.LockLines();
        const bool whole = std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return Has(l, ctl::ETX); });
        reportLines.UnlockList();
        if (whole) {
            kept_ = true;
            handedEnds_.push_front({nullptr, AckLedger::NoTicket});
        }
    }
    if (kept_) {
        if (sink.StoreBlocked() || !Offer(reportLines, sink))
            return 0;
        ++stored;
    }
    // The lines of this pass leave the queue in one step, at a cost that does
    // not grow with what waits behind them.
    std::vector<std::string> taken = multiPortQueue_.TakeFront(maxLines);
    std::size_t k = 0;
    for (; k < taken.size(); ++k) {
        std::string& line = taken[k];
        if (!Has(line, ctl::ETX)) {
            reportLines.Add(std::move(line));
            continue;
        }
        if (reportLines.Count() + 1 <= 3) {
            // Three lines or fewer are never stored; kept, they would become
            // the head of the next report, perhaps from another source.
            const bool header = reportLines.Count() >= 2 && IsHeaderLine(reportLines.Get(1));
            reportLines.Clear();
            EndHanded(header ? DropCause::ThreeLinesOrFewer : DropCause::NoHeader);
            continue;
        }
        if (sink.StoreBlocked())
            break;  // the report stays whole; the next pass stores it
        reportLines.Add(std::move(line));
        for (int e = 0; e < trailingEmptyLines; ++e)
            reportLines.Add({});
        if (!Offer(reportLines, sink)) {
            ++k;  // its ETX line is in reportLines now
            break;
        }
        ++stored;
    }
    if (k < taken.size()) {
        taken.erase(taken.begin(), taken.begin() + static_cast<std::ptrdiff_t>(k));
        multiPortQueue_.PutFront(std::move(taken));
    }
    return stored;
}

int ReportAssembler::DropUnstored()
{
    int unowned = 0;
    for (const HandedEnd& end : handedEnds_) {
        if (end.Channel)
            end.Channel->Drops.Count(DropCause::NotStored);
        else
            ++unowned;
    }
    handedEnds_.clear();
    return unowned;
}

void ReportAssembler::HandOverAll(TThreadStringList& reportLines, ReportSink& sink, int trailingEmptyLines)
{
    for (int left = INT_MAX;;) {
        HandOver(reportLines, sink, trailingEmptyLines);
        const int now = multiPortQueue_.Count();
        if (now == 0 || now >= left)
            return;
        left = now;
    }
}

} // namespace kestova
