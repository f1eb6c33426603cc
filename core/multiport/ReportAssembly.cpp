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
    // The lines leave the channel first and are moved on, not copied.
    std::vector<std::string> taken;
    {
        std::lock_guard lock(intakeLock_);
        taken = ch.TakeFront(end);
        if (ch.Queue.Count() == 1 && Has(ch.Queue.Get(0), ctl::ETX))
            ch.DeleteFront(0);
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

int ReportAssembler::HandOver(TThreadStringList& reportLines, ReportSink& sink, int trailingEmptyLines, int maxLines)
{
    // The lines of this pass leave the queue in one step, at a cost that does
    // not grow with what waits behind them.
    std::vector<std::string> taken = multiPortQueue_.TakeFront(maxLines);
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
        taken.erase(taken.begin(), taken.begin() + static_cast<std::ptrdiff_t>(k));
        multiPortQueue_.PutFront(std::move(taken));
    }
    return stored;
}

} // namespace kestova
