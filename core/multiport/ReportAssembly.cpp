#include "core/multiport/ReportAssembly.h"

#include "core/multiport/ZmpProtocol.h"
#include "core/store/ReportSink.h"
#include "platform/ErrorLog.h"

namespace kestova {

namespace {

bool Has(const std::string& line, char c) { return line.find(c) != std::string::npos; }

struct BusyGuard {
    bool& flag;
    explicit BusyGuard(bool& f) : flag(f) { flag = true; }
    ~BusyGuard() { flag = false; }
};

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
    if (PutRepBusy)
        return;
    BusyGuard busy(PutRepBusy);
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
        if (Has(lines[i], ETX)) {
            endFirst = true;
            break;
        }
        if (Has(lines[i], STX))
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
    for (int k = start + 1; k < n; ++k)
        if (Has(lines[k], ETX)) {
            end = k;
            break;
        }
    if (end < 0) {
        // Not complete yet: it is handed on once its ETX is framed.
        ch.ChannelReportCount = 0;
        return false;
    }
    multiPortQueue_.Add(std::string(1, STX));
    for (int k = start + 1; k <= end; ++k) {
        events_.LineMoved(ch, k - start, lines[k]);
        multiPortQueue_.Add(lines[k]);
    }
    {
        std::lock_guard lock(intakeLock_);
        ch.DeleteFront(end);
        if (ch.Queue.Count() == 1 && Has(ch.Queue.Get(0), ETX))
            ch.DeleteFront(0);
    }
    LowerCount(ch, closing);
    events_.ReportMoved(ch);
    return true;
}

int ReportAssembler::HandOver(TThreadStringList& reportLines, ReportSink& sink, int trailingEmptyLines, int maxLines)
{
    int stored = 0;
    const int count = std::min(maxLines, multiPortQueue_.Count());
    for (int k = 0; k < count; ++k) {
        std::string line = multiPortQueue_.Get(0);
        if (!Has(line, ETX)) {
            reportLines.Add(std::move(line));
            multiPortQueue_.Delete(0);
            continue;
        }
        if (reportLines.Count() + 1 <= 3) {
            reportLines.Add(std::move(line));
            multiPortQueue_.Delete(0);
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
        multiPortQueue_.Delete(0);
    }
    return stored;
}

} // namespace kestova
