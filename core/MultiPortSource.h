#pragma once
// One report source of the multi-port intake, as kept in the [MultiPort]
// section of the settings file (keys SocketNNActive ... MMC_NN, NN = 01..32).

#include <array>
#include <cstdint>
#include <string>

namespace kestova {

struct TMultiPortSource {
    bool Active = false;   // the connection cycle keeps the source connected
    std::string Address;   // dotted IP address
    int16_t Port = 23;     // TCP port of a plain or MMC source
    std::string LogOn;     // log-on script typed at connect in plain mode
    bool Zmp = false;      // ZMP framing, always on TCP port 44299
    bool MMC = false;      // MMC dialogue

    bool operator==(const TMultiPortSource&) const = default;
};

constexpr int MultiPortSourceCount = 32;

// Entries 1..32 are the sources; entry 0 is unused so that source NN is
// entry NN.
using TMultiPortSources = std::array<TMultiPortSource, MultiPortSourceCount + 1>;

} // namespace kestova
