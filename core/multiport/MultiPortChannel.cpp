#include "core/multiport/MultiPortChannel.h"

#include "core/port/ReportFraming.h"

#include <algorithm>
#include <utility>

namespace kestova {

namespace {

bool Has(const std::string& line, char c) { return line.find(c) != std::string::npos; }

// An empty line still costs its place in the queue: counted as one
// character, a source sending nothing but line ends meets the limit too.
std::size_t Counted(const std::string& line) { return std::max<std::size_t>(line.size(), 1); }

} // namespace

void MultiPortChannel::AddLine(std::string line)
{
    const std::size_t size = Counted(line);
    const bool inStep = Queue.Add(std::move(line)) == QueuedLines;
    if (inStep) {
        QueuedChars += size;
        ++QueuedLines;
    } else {
        QueueChars();
    }
}

void MultiPortChannel::ClearQueue()
{
    Queue.Clear();
    QueuedChars = 0;
    QueuedLines = 0;
}

void MultiPortChannel::DropAfterLastEnd()
{
    auto& lines = Queue.LockList();
    std::size_t keep = lines.size();
    while (keep > 0 && !Has(lines[keep - 1], ctl::ETX))
        --keep;
    lines.resize(keep);
    Queue.UnlockList();
    QueueChars();
}

void MultiPortChannel::DeleteFront(int last)
{
    TakeFront(last);
}

std::vector<std::string> MultiPortChannel::TakeFront(int last)
{
    const std::span<std::string> lines = Queue.LockLines();
    const bool inStep = static_cast<int>(lines.size()) == QueuedLines;
    const int count = std::clamp(last + 1, 0, static_cast<int>(lines.size()));
    std::size_t removed = 0;
    for (int i = 0; i < count; ++i)
        removed += Counted(lines[static_cast<std::size_t>(i)]);
    std::vector<std::string> taken = Queue.TakeFront(count);
    Queue.UnlockList();
    if (inStep && removed <= QueuedChars) {
        QueuedChars -= removed;
        QueuedLines -= count;
    } else {
        QueueChars();
    }
    return taken;
}

std::size_t MultiPortChannel::QueueChars()
{
    const std::span<std::string> lines = Queue.LockLines();
    std::size_t total = 0;
    for (const auto& l : lines)
        total += Counted(l);
    QueuedChars = total;
    QueuedLines = static_cast<int>(lines.size());
    Queue.UnlockList();
    return total;
}

void MultiPortChannel::ResetForNewConnection()
{
    EndOpenReport();
    ConnectionEnded = false;
    ++Connection;
    ReceiveBuffer.clear();
    WorkBuffer.clear();
    WorkTaken = 0;
    LineBuffer.clear();
    ZmpLineBegun.clear();
    ZmpFrameRest = {};
    LastFramedChar = 0;
    LfAdded = false;
    MmcLineCut = false;
    MmcSkipping = false;
    MmcReportOpen = false;
    ZmpReportOpen = false;
    LoginState = 0;
    LoginTimeout = 0;
    // The one ZMP keep-alive belongs to the connection that armed it.
    ZmpCountdown = 0;
}

void MultiPortChannel::EndOpenReport()
{
    // Ended with or without its header: one cut inside its header line is
    // then dropped by the assembly like any headerless report, and counted.
    bool open = false;
    {
        const std::span<std::string> lines = Queue.LockLines();
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            if (Has(*it, ctl::ETX))
                break;
            if (Has(*it, ctl::STX)) {
                open = true;
                break;
            }
        }
        Queue.UnlockList();
    }
    if (!open)
        return;
    if (!LineBuffer.empty())
        AddLine(std::exchange(LineBuffer, {}));
    // The ETX a report ended by the next one's start gets as well.
    AddLine(std::string(1, ctl::ETX));
    Acks.Framed(0);
    if (ChannelReportCount < MaxChannelReportCount)
        ++ChannelReportCount;
}

int DiscardStrayChannelLines(MultiPortChannel& channel, std::mutex& lock)
{
    std::lock_guard guard(lock);
    std::vector<std::string>& lines = channel.Queue.LockList();
    std::vector<std::string> kept;
    int spans = 0;
    const auto ends = std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return Has(l, ctl::ETX); });
    std::size_t i = 0;
    while (i < lines.size()) {
        if (!Has(lines[i], ctl::STX)) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < lines.size() && !Has(lines[end], ctl::ETX))
            ++end;
        if (end == lines.size())
            break;  // a start without its end: nothing more arrives for it
        for (std::size_t k = i; k <= end; ++k)
            kept.push_back(std::move(lines[k]));
        ++spans;
        i = end + 1;
    }
    const int dropped = static_cast<int>(lines.size() - kept.size());
    // Channel 33 owes no ACK: which of its report ends went does not matter.
    channel.Acks.DropQueued(static_cast<int>(ends) - spans);
    lines = std::move(kept);
    channel.Queue.UnlockList();
    channel.QueueChars();
    // The pump moves a report only while the channel counts one.
    if (channel.ChannelReportCount < spans)
        channel.ChannelReportCount = static_cast<int16_t>(spans);
    return dropped;
}

} // namespace kestova
