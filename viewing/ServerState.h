#pragma once
// The report server's state that the store reads when it queues a report
// for the connected viewers.

#include "core/Tables.h"
#include "core/ThreadStringList.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace kestova {

inline constexpr int ServerSlotCount = 25;

struct ServerState {
    std::array<int16_t, ServerSlotCount> ServerSlots{};  // client connection ids, 0 = free
    std::array<bool, ExchangeCount> ServerExchStatus;    // forward this exchange
    std::array<bool, GroupCount> ServerGroupStatus;      // forward this report group
    TThreadStringList ServerSendQueue;                   // framed report lines for the clients

    ServerState()
    {
        ServerExchStatus.fill(true);
        ServerGroupStatus.fill(true);
    }
    bool AnyClient() const
    {
        return std::any_of(ServerSlots.begin(), ServerSlots.end(), [](int16_t s) { return s != 0; });
    }
};

} // namespace kestova
