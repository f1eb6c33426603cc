#pragma once
// The fixed 260-byte block carried by every message between the viewer and
// its companion programs.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kestova {

enum CopyDataKind : uint32_t {
    ModemShareMessage = 4321,
    DialUpMessage = 4322,
    CommandMessage = 4323,
};

#pragma pack(push, 1)
struct CopyDataBlock {
    uint8_t Length = 0;
    char Text[255] = {};
    uint32_t Code = 0;  // little-endian on the wire

    std::string TextString() const { return std::string(Text, Length); }
    void SetText(std::string_view s)
    {
        Length = static_cast<uint8_t>(s.size() < 255 ? s.size() : 255);
        std::memcpy(Text, s.data(), Length);
    }
};
#pragma pack(pop)

static_assert(sizeof(CopyDataBlock) == 260);

} // namespace kestova
