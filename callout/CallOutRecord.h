#pragma once
// The call-out alarm record (560 bytes, one per alarm in the day's ".IDX" of
// the "CallOut" folder) and the text stream an alarm's report takes in the
// day's ".Alm" file of 64-byte blocks.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kestova {

static_assert(std::endian::native == std::endian::little, "records are written as they lie in memory");

#pragma pack(push, 1)
// A length byte and N character bytes; bytes after the text are filler.
template <std::size_t N>
struct ShortString {
    uint8_t Len = 0;
    char Chars[N] = {};

    std::string Get() const { return std::string(Chars, Len <= N ? Len : N); }
    // Cut to the field's width; the filler becomes zero bytes.
    void Set(std::string_view s)
    {
        Len = static_cast<uint8_t>(s.size() < N ? s.size() : N);
        std::memset(Chars, 0, N);
        std::memcpy(Chars, s.data(), Len);
    }
};

struct TCallOutRecord {
    uint8_t Pending = 0;  // 1 e-mail, 2 voice, 4 other PC still to do
    ShortString<6> Time;  // hhmmss
    ShortString<8> Date;  // yyyymmdd
    uint8_t Pad1 = 0;
    int16_t Rrn = 0;
    int32_t AlarmBlock = 0;  // first 64-byte block of the report's text
    int16_t Lines = 0;       // report lines plus the STX and ETX lines
    uint8_t Exchange = 0;
    ShortString<20> ScheduleStart;
    ShortString<30> Person1;  // "Attended" marks an attended period
    ShortString<20> Number1;
    ShortString<20> Standby1;
    ShortString<160> EmailList1;
    ShortString<30> Person2;
    ShortString<20> Number2;
    ShortString<20> Standby2;
    ShortString<160> EmailList2;
    ShortString<20> Sms1;
    ShortString<20> Sms2;
    uint8_t Pad2[2] = {0, 0};

    bool Attended() const { return Person1.Get() == "Attended"; }
};
#pragma pack(pop)

static_assert(sizeof(TCallOutRecord) == 560);
static_assert(offsetof(TCallOutRecord, AlarmBlock) == 20);
static_assert(offsetof(TCallOutRecord, Person1) == 48);
static_assert(offsetof(TCallOutRecord, Sms2) == 537);

inline constexpr std::size_t CallOutRecordSize = sizeof(TCallOutRecord);
inline constexpr std::size_t AlarmBlockSize = 64;
inline constexpr uint8_t NewRecordPending = 7;

// Pending bits a mask names, as the log writes them ("Email+Voice", ...).
std::string PendingMaskName(uint8_t mask);

// Report lines an alarm's text holds at most: the record counts them, with
// its STX and ETX lines, in 16 bits. Later lines are left out.
constexpr std::size_t MaxAlarmTextLines = INT16_MAX - 2;

// The report's stream as stored in the alarm file, padded to whole blocks:
// STX CR LF CR LF, each line right-trimmed (the line at position 1 with "<>"
// and the trigger message; CR and LF inside a line as blanks), cut to 253
// characters, with CR LF, then ETX CR LF
// CR LF; the last block padded with blanks and a CR in its 64th byte (a whole
// extra block when the stream ends on a block boundary).
std::string AlarmTextBlocks(const std::vector<std::string>& lines, std::string_view triggerMessage);

} // namespace kestova
