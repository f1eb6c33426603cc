#pragma once
// The per-channel state of the report-source framing: one record per source
// (1..32) and, in the viewer, channel 33 for imported and pseudo reports.

#include "core/ThreadStringList.h"
#include "core/multiport/AckLedger.h"
#include "core/ReportDrops.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestova {

enum class SourceMode { Plain, Mmc, Zmp };

// ZMP takes precedence over MMC when a settings file sets both.
inline SourceMode ModeOf(bool zmp, bool mmc) { return zmp ? SourceMode::Zmp : mmc ? SourceMode::Mmc : SourceMode::Plain; }

inline constexpr int16_t MaxChannelReportCount = 32766;

struct MultiPortChannel {
    explicit MultiPortChannel(int number = 0) : Number(number) {}
    MultiPortChannel(const MultiPortChannel&) = delete;
    MultiPortChannel& operator=(const MultiPortChannel&) = delete;

    int Number;

    // Framed lines waiting for hand-over, without CR or LF; a line that ended
    // at STX or ETX holds that character last.
    TThreadStringList Queue;
    std::string LineBuffer;     // the line being framed
    std::string ReceiveBuffer;  // received bytes not yet taken (under the intake lock)
    std::string WorkBuffer;     // taken bytes the ZMP deframer or MMC cutter still holds
    // Bytes at the front of WorkBuffer the deframer has handled already; cut
    // off once when its loop ends, not frame by frame.
    std::size_t WorkTaken = 0;
    // Cuts off what the deframer has handled.
    void DropTakenWork() { WorkBuffer.erase(0, std::exchange(WorkTaken, 0)); }
    // The last character the character framing was given: a prompt's '>'
    // and its ETX may come in two reads.
    char LastFramedChar = 0;
    // The last line cut from ZMP or MMC text ended with a CR that got its LF
    // added: an LF that opens the next text is that one, not a line of its own.
    bool LfAdded = false;
    // The last MMC line cut from the text had no CR: a read ended inside it.
    bool MmcLineCut = false;

    uint8_t IdleMinutes = 0;
    uint8_t LoginState = 0;
    bool HeaderPending = false;
    bool EtxSeen = false;
    bool MmcSkipping = false;
    int16_t ChannelReportCount = 0;

    // The end of the last ZMP data frame's text, a line no CR or ETX ended
    // and the log-in did not act on: a prompt cut over two frames reaches the
    // log-in whole with the next frame's first line.
    std::string ZmpLineBegun;
    // The ZMP text before ZmpLineBegun (or the next line) is inside a report.
    bool ZmpReportOpen = false;
    // The rest of a ZMP data frame, from the line a log-in answer waits on,
    // in the frame the waiting framing holds: a framing nested in that wait
    // (a new connection's start) frames it first, as the old connection's
    // last text.
    std::string_view ZmpFrameRest;

    std::string MmcFirstSeq;
    // The MMC text is inside a report: its STX came and its ETX not yet.
    bool MmcReportOpen = false;
    std::string BannerField1, BannerField2, BannerField3;

    int16_t ZmpCountdown = 0;  // seconds to the one ZMP keep-alive
    // Seconds a ZMP or MMC log-in has left to send its routing command
    // before the connection is dropped and made again; 0 while none runs.
    int16_t LoginTimeout = 0;

    // Characters of all lines in Queue (an empty line counts one), kept as
    // lines are added and removed here; recounted when someone else changed
    // the queue.
    std::size_t QueuedChars = 0;
    int QueuedLines = 0;

    // The connection the framed report ends owe their ACKs to; a new
    // connection owes nothing for what the last one sent.
    uint32_t Connection = 1;
    // The mode the connection speaks whose text the channel frames; a mode
    // changed meanwhile holds from the next connection on.
    SourceMode Mode = SourceMode::Plain;
    // The connection ended: the next framing, once it has taken what the
    // connection sent, ends the report it left open (a source may stay down
    // for long, and its cut report must not wait for it).
    bool ConnectionEnded = false;
    AckLedger Acks;
    DropTally Drops;

    void AddLine(std::string line);
    void ClearQueue();
    // Removes the lines after the last ETX line.
    void DropAfterLastEnd();
    // Removes lines 0..last (inclusive); TakeFront gives them, moved out.
    void DeleteFront(int last);
    std::vector<std::string> TakeFront(int last);
    std::size_t QueueChars();

    // Forgets what a closed connection left half done, its log-in too; a
    // report it left unfinished ends there and takes none of the next
    // connection's lines.
    void ResetForNewConnection();
    void EndOpenReport();
};

// A source is not read while its channel holds more complete reports than
// about two pump passes take, or a read's worth of bytes not yet framed: the
// rest waits in the socket and TCP, so a burst cannot push the queue over its
// character limit. The pump reads the source again once the hand-over took them.
inline constexpr int16_t HeldReportCount = 2;
inline constexpr std::size_t HeldReceivedBytes = 65536;
inline bool ChannelHeld(const MultiPortChannel& ch)
{
    return ch.ChannelReportCount > HeldReportCount || ch.ReceiveBuffer.size() >= HeldReceivedBytes;
}

// Channel 33 keeps whole reports (an STX line through its ETX line) and
// loses only the lines that cannot become one. Returns the lines dropped.
int DiscardStrayChannelLines(MultiPortChannel& channel, std::mutex& lock);

} // namespace kestova
