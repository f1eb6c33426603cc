#include "core/multiport/ReportAssembly.h"

#include "core/multiport/ZmpProtocol.h"
#include "core/store/ReportSink.h"
#include "platform/ErrorLog.h"
#include "platform/ScopedFlag.h"

namespace kestova {

namespace {

bool Has(const std::string& line, char c) { return line.find(c) != std::string::npos; }

} // namespace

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
    const std::vector<std::string>& lines = ch.Queue.LockList();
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
        // not into the report after it.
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
    if (end < 0) {
        // Not complete yet: it is handed on once its ETX is framed.
        ch.ChannelReportCount = 0;
        return false;
    }
    multiPortQueue_.Add(std::string(1, ctl::STX));
    for (int k = start + 1; k <= end; ++k) {
        events_.LineMoved(ch, k - start, lines[k]);
        multiPortQueue_.Add(lines[k]);
    }
    if (endedByStart) {
        events_.LineMoved(ch, end + 1 - start, std::string(1, ctl::ETX));
        multiPortQueue_.Add(std::string(1, ctl::ETX));
    }
    {
        std::lock_guard lock(intakeLock_);
        ch.DeleteFront(end);
        if (ch.Queue.Count() == 1 && Has(ch.Queue.Get(0), ctl::ETX))
            ch.DeleteFront(0);
    }
    // The count is of framed ETXs: a report without one leaves it alone.
    if (!endedByStart)
        LowerCount(ch, closing);
    events_.ReportMoved(ch);
    return true;
}

int ReportAssembler::HandOver(TThreadStringList& reportLines, ReportSink& sink, int trailingEmptyLines, int maxLines)
{
    // The lines of this pass leave the queue in one step: removing them one
    // by one from the front would cost the whole queue every time.
    std::vector<std::string> taken;
    {
        auto& queue = multiPortQueue_.LockList();
        const auto count = static_cast<std::ptrdiff_t>(std::min<std::size_t>(static_cast<std::size_t>(maxLines), queue.size()));
        taken.assign(std::make_move_iterator(queue.begin()), std::make_move_iterator(queue.begin() + count));
        queue.erase(queue.begin(), queue.begin() + count);
        multiPortQueue_.UnlockList();
    }
    int stored = 0;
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
            reportLines.Clear();
            continue;
        }
        if (sink.StoreBlocked())
            break;  // the report stays whole; the next pass stores it
        reportLines.Add(std::move(line));
        for (int e = 0; e < trailingEmptyLines; ++e)
            reportLines.Add({});
        try {
            sink.PutReportInFile(reportLines, 0x00);
            ++stored;
        } catch (...) {
            RecordException("PutReportInFile", std::current_exception());
        }
        // A store that failed or returned early must not leave its lines in
        // front of the next report.
        reportLines.Clear();
    }
    if (k < taken.size()) {
        auto& queue = multiPortQueue_.LockList();
        queue.insert(queue.begin(), std::make_move_iterator(taken.begin() + static_cast<std::ptrdiff_t>(k)),
                     std::make_move_iterator(taken.end()));
        multiPortQueue_.UnlockList();
    }
    return stored;
}

} // namespace kestova
