#pragma once
// The per-source framing shared by the viewer's multi-port intake and the
// collector: taking received bytes, ZMP deframing and log-in, MMC line
// cutting and dialogue, and the character framing into the channel queue.

#include "core/ZmpLoginSettings.h"
#include "core/multiport/MultiPortChannel.h"

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace kestova {

// The socket side of a channel. Channel 33 has none.
class SourceLink {
public:
    virtual ~SourceLink() = default;
    // One send call; nothing happens when the connection is gone.
    virtual void Send(std::string_view bytes) = 0;
};

struct FramingOptions {
    bool AllowAckn = true;
    std::string AnswerBack;         // sent on ESC ENQ
    ZmpLoginSettings ZmpLogin;
};

// What differs between the two programs around the framing.
class FramingEvents {
public:
    virtual ~FramingEvents() = default;
    // An ETX line was added to the channel queue (the collector counts it).
    virtual void ReportEnded(MultiPortChannel&) {}
    // A log-in banner gave the three fields; shown is the text the viewer
    // shows in the row's log-on edit.
    virtual void BannerTaken(MultiPortChannel&, const std::string& /*shown*/) {}
    // Before each ZMP log-in answer: the programs wait two 55 ms ticks, or
    // until the channel's connection ends (AnswerWaitOver).
    virtual void BeforeZmpAnswer(const MultiPortChannel&) {}
};

// Seconds a ZMP or MMC log-in may take to reach its routing command.
inline constexpr int16_t LoginTimeoutSeconds = 60;
inline constexpr int16_t ZmpKeepAliveSeconds = 15;
inline constexpr int MmcKeepAliveMinutes = 25;
// Past this many queued characters the text after the last complete report goes.
inline constexpr std::size_t QueueCharLimit = ReportCharLimit;
// An MMC queue of more lines than this that holds no report start is emptied.
inline constexpr int MmcQueueLineCap = 400;
// The most the MMC dialogue holds back while it drops a repeated report.
inline constexpr std::size_t MmcHoldLimit = 1000000;

class ChannelFramer {
public:
    ChannelFramer(const FramingOptions& options, FramingEvents& events, std::mutex& intakeLock)
        : options_(options), events_(events), intakeLock_(intakeLock)
    {
    }

    // Takes the received bytes of the channel and frames them by its mode;
    // then, when its connection has ended, ends the report it left open.
    void TreatQueue(MultiPortChannel& ch, SourceMode mode, SourceLink* link);
    // A new connection of the channel's source, in mode. What the last one
    // sent is framed first, in its own mode, as this may come before the
    // pump's next pass; then nothing of it is left to run into this one,
    // answers included.
    void BeginConnection(MultiPortChannel& ch, SourceMode mode);

    // The character framing of one piece of text into LineBuffer and Queue.
    void TreatChars(MultiPortChannel& ch, std::string_view text, SourceMode mode, SourceLink* link);

    // One line of a ZMP data frame through the test-monitor log-in.
    void ZmpHandleData(MultiPortChannel& ch, const std::string& line, SourceLink* link);
    // One line of an MMC source through its dialogue.
    void MmcHandleData(MultiPortChannel& ch, const std::string& line, SourceLink* link);

    std::string RoutingCommand(const MultiPortChannel& ch) const;

private:
    void FrameReceived(MultiPortChannel& ch, SourceMode mode, SourceLink* link);
    std::string TakeReceived(MultiPortChannel& ch);
    void Deframe(MultiPortChannel& ch, SourceLink* link);
    // Each line goes through the log-in first when login is set.
    void SplitZmpPayload(MultiPortChannel& ch, std::string_view payload, SourceLink* link, bool login);
    void MmcCut(MultiPortChannel& ch, SourceLink* link);
    // Cuts text into lines for the dialogue; gives back what follows the end
    // of the answer report.
    std::string MmcLines(MultiPortChannel& ch, std::string_view text, SourceLink* link);
    void ZmpAnswer(MultiPortChannel& ch, SourceLink* link, const std::string& frame, uint8_t newState,
                   uint32_t connection);
    void ZmpBannerFields(MultiPortChannel& ch, const std::string& line);
    void EndOfLine(MultiPortChannel& ch);

    const FramingOptions& options_;
    FramingEvents& events_;
    std::mutex& intakeLock_;
};

// The wait before a ZMP answer ends once its connection has: events served
// later could open the next one, which must not begin while the last one's
// text is still being framed.
inline bool AnswerWaitOver(const MultiPortChannel& ch) { return ch.ConnectionEnded; }

// Keep-alive and log-in time-out steps, run once a second (ZMP, time-out) or
// once a minute (MMC) by either program. True means: act now.
// ZMP: true when the one keep-alive frame is due (the log-in is abandoned).
bool ZmpCountdownTick(MultiPortChannel& ch);
// MMC: true when ESC is due after 25 quiet minutes (the dialogue restarts).
bool MmcKeepAliveTick(MultiPortChannel& ch);
// True when a log-in on a live connection has not sent its routing command
// in time. A connection that has ended takes its time-out with it, so the
// next attempt is not cut short for a log-in it never began.
bool LoginTimeoutTick(MultiPortChannel& ch, bool connected);

} // namespace kestova

namespace kestova {

// Starts a source's dialogue when its connection opens, by its mode: ZMP
// sends the session open (choosing the process number when it is 0), MMC
// waits nine ticks and sends ESC, a plain source gets its log-on script typed
// (pause(ticks) blocks without serving events) and its queue emptied.
void StartSourceDialogue(MultiPortChannel& ch, SourceMode mode, const std::string& logOnScript, SourceLink& link,
                         int16_t& zmpProcess, const std::function<void(int)>& pause);

// Sends the ACKs of the channel's reports that are stored or dropped, in
// the order their ETXs came, as one write; none when the connection they
// are owed to has gone. The pumps call it at the end of each pass.
void SendDueAcks(MultiPortChannel& ch, SourceLink* link);

// The default "~" pause: blocks the thread for the given 55 ms ticks.
void BlockingTickPause(int ticks);

} // namespace kestova
