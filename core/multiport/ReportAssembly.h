#pragma once
// Report assembly shared by both programs: complete reports leave the channel
// queues for the common MultiPortQueue (PutRep), and the pump hands the lines
// of MultiPortQueue report by report to the store.

#include "core/multiport/MultiPortChannel.h"

#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace kestova {

class ReportSink;

// What a program does with a report as it is moved out of its channel.
class AssemblyEvents {
public:
    virtual ~AssemblyEvents() = default;
    // Line k of the moved report, the header being k = 1.
    virtual void LineMoved(MultiPortChannel&, int /*k*/, const std::string& /*line*/) {}
    // The report is in MultiPortQueue.
    virtual void ReportMoved(MultiPortChannel&) {}
    // A moved report has left the hand-over, stored or dropped, in the order
    // the reports were moved.
    virtual void ReportDone(MultiPortChannel&, bool /*stored*/) {}
};

// A channel queue of at least this many lines gives up several reports per call.
inline constexpr int PutRepBacklogLines = 1000;
// Lines of MultiPortQueue handed to the store per pump pass.
inline constexpr int HandOverLinesPerPass = 1001;
// Sources are not read while MultiPortQueue holds more than two passes' worth.
inline constexpr int HeldQueueLines = 2 * HandOverLinesPerPass;

class ReportAssembler {
public:
    ReportAssembler(TThreadStringList& multiPortQueue, std::mutex& intakeLock, AssemblyEvents& events);

    // Moves the first complete report of the channel to MultiPortQueue: an
    // STX line, then its lines from the header through the ETX line. A report
    // whose ETX has not arrived stays where it is. While closing, the report
    // count is left alone.
    void PutRep(MultiPortChannel& ch, bool closing);
    // The stop: moves every complete report of the channel.
    void PutAllReps(MultiPortChannel& ch);

    // The source of ch is left unread for now: its channel is held
    // (ChannelHeld), or MultiPortQueue is over HeldQueueLines, as when a
    // backlog of long reports left its channel all at once.
    bool SourceHeld(const MultiPortChannel& ch) const
    {
        return ChannelHeld(ch) || multiPortQueue_.Count() > HeldQueueLines;
    }

    // Moves at most maxLines lines of MultiPortQueue into reportLines and has
    // each report stored at its ETX line (when it has more than 3 lines).
    // trailingEmptyLines are added before the store call. While the store is
    // blocked the ETX line waits in MultiPortQueue for a later pass.
    // Each report's ACK is released once the sink has it or it is dropped
    // (SendDueAcks sends it). A report the sink keeps (ReportKept) stays in
    // reportLines, unacknowledged, and the next pass offers it again before
    // anything behind it.
    // Returns the number of reports the sink took.
    int HandOver(TThreadStringList& reportLines, ReportSink& sink, int trailingEmptyLines = 0,
                 int maxLines = HandOverLinesPerPass);
    // The stop: hand-overs while MultiPortQueue shrinks, and at least one
    // for a report the sink kept.
    void HandOverAll(TThreadStringList& reportLines, ReportSink& sink, int trailingEmptyLines = 0);
    // The stop, after HandOverAll: the reports the sink could not take go
    // with the run; each is counted against its source, unacknowledged.
    // Returns those taken over from an earlier intake, which have no source.
    int DropUnstored();

private:
    bool PutRepStep(MultiPortChannel& ch, bool closing);
    void LowerCount(MultiPortChannel& ch, bool closing);
    // The oldest report in MultiPortQueue was stored (no cause) or dropped.
    void EndHanded(std::optional<DropCause> dropped);
    // Stores the complete report in reportLines; false when the sink kept it.
    bool Offer(TThreadStringList& reportLines, ReportSink& sink);

    // The channel and ticket of each report end in MultiPortQueue, oldest first.
    struct HandedEnd {
        MultiPortChannel* Channel;
        AckLedger::Ticket Ticket;
    };
    std::deque<HandedEnd> handedEnds_;

    TThreadStringList& multiPortQueue_;
    std::mutex& intakeLock_;
    AssemblyEvents& events_;
    bool putRepBusy_ = false;
    bool kept_ = false;  // reportLines holds a report the sink kept
};

} // namespace kestova
