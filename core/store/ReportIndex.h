#pragma once
// The 40-byte index record of one stored report, laid out exactly as in the
// day's ".IDX" file (little-endian, packed).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kestova {

// Index record flag bits.
enum : uint8_t {
    IdxFlagSubstituted = 0x01,  // lines went through the byte substitution
    IdxFlagEndedBySTX = 0x02,   // report ended by the next report's STX
    IdxFlagNamedSubDir = 0x08,  // with 0x10: sub-folder named by exchange name
    IdxFlagSubDir = 0x10,       // data file lies in an exchange sub-folder
    IdxFlagPacked = 0x20,       // packed entry; Position is a byte offset
    IdxFlagNoLineCodes = 0x40,  // plain entry without run-length codes
    IdxFlagLongLine = 0x80,     // a line is longer than 80 characters
};

#pragma pack(push, 1)
struct T_ReportIndex_rec {
    uint8_t TimeLen = 6;
    char Time[6] = {'0', '0', '0', '0', '0', '0'};  // hhnnss
    uint8_t DateLen = 8;
    char Date[8] = {'0', '0', '0', '0', '0', '0', '0', '0'};  // yyyymmdd
    int32_t Position = 0;
    uint8_t Group = 0;
    int16_t Rrn = 0;
    uint8_t Exchange = 0;
    int16_t Lines = 0;
    int16_t SeqNo = 0;
    uint8_t Flags = 0;
    uint8_t PrintState = 0;
    uint8_t Reserved = 0;
    uint8_t Urgency = 0;
    int32_t PrintQueueRec = 0;
    uint8_t Reserved2[4] = {0, 0, 0, 0};

    std::string TimeText() const { return std::string(Time, TimeLen <= 6 ? TimeLen : 6); }
    std::string DateText() const { return std::string(Date, DateLen <= 8 ? DateLen : 8); }
    void SetTime(std::string_view hhnnss)
    {
        TimeLen = 6;
        std::memset(Time, '0', 6);
        std::memcpy(Time, hhnnss.data(), hhnnss.size() < 6 ? hhnnss.size() : 6);
    }
    void SetDate(std::string_view yyyymmdd)
    {
        DateLen = 8;
        std::memset(Date, '0', 8);
        std::memcpy(Date, yyyymmdd.data(), yyyymmdd.size() < 8 ? yyyymmdd.size() : 8);
    }
};
#pragma pack(pop)

static_assert(sizeof(T_ReportIndex_rec) == 40, "index records are 40 bytes on disk");

// Both records describe the same stored report, whatever number each has in
// its index and whatever its print marks say.
inline bool SameStoredEntry(const T_ReportIndex_rec& a, const T_ReportIndex_rec& b)
{
    return a.TimeText() == b.TimeText() && a.DateText() == b.DateText() && a.Position == b.Position
        && a.Group == b.Group && a.Exchange == b.Exchange && a.Flags == b.Flags && a.Lines == b.Lines
        && a.Rrn == b.Rrn;
}
static_assert(offsetof(T_ReportIndex_rec, Position) == 16);
static_assert(offsetof(T_ReportIndex_rec, Lines) == 24);
static_assert(offsetof(T_ReportIndex_rec, Urgency) == 31);
static_assert(offsetof(T_ReportIndex_rec, PrintQueueRec) == 32);

} // namespace kestova
