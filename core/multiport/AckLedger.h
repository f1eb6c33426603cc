#pragma once
// The acknowledgements a source's report ends wait for. A framed ETX takes a
// ticket; its ACK may leave once its report is written to the day store or
// thrown away by the rules, and only after every earlier ticket of the
// channel, so a source never holds an ACK for a report that a kill could
// still lose.

#include <cstdint>
#include <deque>

namespace kestova {

class AckLedger {
public:
    using Ticket = uint64_t;
    // A report end that owes nothing (one the intake made up itself).
    static constexpr Ticket NoTicket = ~Ticket{0};

    // A report end joined the channel queue; connection 0: no ACK is owed.
    void Framed(uint32_t connection);
    // The oldest report end in the channel queue goes on to the hand-over
    // with the ticket given back.
    Ticket TakeQueued();
    // The count oldest report ends in the channel queue were thrown away.
    void DropQueued(int count = 1);
    // The channel queue was emptied.
    void DropAllQueued();
    // The report of the ticket was stored or thrown away.
    void Done(Ticket ticket);
    // Takes the ACKs that may leave now and gives back how many are owed to
    // this connection; those owed to an earlier connection are forgotten.
    int TakeDue(uint32_t connection);
    // Report ends whose ACK has not left yet.
    bool Waiting() const { return !entries_.empty(); }

private:
    struct Entry {
        uint32_t Connection;
        bool Done;
    };
    Ticket End() const { return first_ + entries_.size(); }

    std::deque<Entry> entries_;
    Ticket first_ = 0;   // ticket of entries_.front()
    Ticket queued_ = 0;  // ticket of the oldest report end still in the channel queue
};

} // namespace kestova
