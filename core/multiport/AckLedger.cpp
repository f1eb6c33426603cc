/*
 * Tickets are consecutive numbers: first_ belongs to the deque's front and End() lies one past its
 * back, so a ticket's entry is at index ticket minus first_. queued_ divides entries already
 * handed over from those still queued. TakeDue pops only a finished front run, so ACKs leave in
 * framing order.
 */
#include "core/multiport/AckLedger.h"

#include <algorithm>

namespace kestova {

void AckLedger::Framed(uint32_t connection) { entries_.push_back({connection, false}); }

AckLedger::Ticket AckLedger::TakeQueued()
{
    // A queue changed behind the ledger's back (channel 33) has no ticket left.
    return queued_ < End() ? queued_++ : NoTicket;
}

void AckLedger::DropQueued(int count)
{
    for (; count > 0 && queued_ < End(); --count)
        entries_[static_cast<std::size_t>(queued_++ - first_)].Done = true;
}

void AckLedger::DropAllQueued()
{
    while (queued_ < End())
        entries_[static_cast<std::size_t>(queued_++ - first_)].Done = true;
}

void AckLedger::Done(Ticket ticket)
{
    if (ticket >= first_ && ticket < End())
        entries_[static_cast<std::size_t>(ticket - first_)].Done = true;
}

int AckLedger::TakeDue(uint32_t connection)
{
    int due = 0;
    while (!entries_.empty() && entries_.front().Done) {
        if (connection != 0 && entries_.front().Connection == connection)
            ++due;
        entries_.pop_front();
        ++first_;
    }
    // Keeps queued_ from pointing before the front, where queued_ minus first_ would wrap round.
    queued_ = std::max(queued_, first_);
    return due;
}

} // namespace kestova
