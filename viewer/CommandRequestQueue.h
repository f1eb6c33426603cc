#pragma once
// The report handlers' requests to the exchange command programs, queued as
// copy-data requests "title|code|kind|payload" that the window-message sender
// sends one per tick. Dropped while the message layer does not listen.

#include "analysis/ReportHandlers.h"
#include "core/TextRoutines.h"
#include "viewing/WindowMessages.h"

#include <functional>
#include <string>

namespace kestova {

class QueuedCommandRequests final : public CommandRequestSender {
public:
    explicit QueuedCommandRequests(std::function<CopyDataRequestQueue*()> queue) : queue_(std::move(queue)) {}

    void Send(const std::string& title, uint16_t code, uint32_t kind, const std::string& payload) override
    {
        if (CopyDataRequestQueue* queue = queue_())
            queue->QueueRequest(title + "|" + LongToText(code, 5, true) + "|" + std::to_string(kind) + "|" + payload);
    }

private:
    std::function<CopyDataRequestQueue*()> queue_;
};

} // namespace kestova
