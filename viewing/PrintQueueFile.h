#pragma once
// The print queue file "KsPrtQue.IDX" in the data folder: 16-byte records,
// little-endian, no header. This is its one reader and writer.

#include "core/store/StoreFormat.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestova {

inline constexpr const char* PrintQueueFileName = "KsPrtQue.IDX";

#pragma pack(push, 1)
struct T_PrintQueue_rec {
    uint8_t DateLen = 8;
    char Date[8] = {};     // yyyymmdd of the report's day
    int32_t IndexRec = 0;  // its record number in that day's index
    uint8_t Flags = 0;     // copy of the index record's flags
    uint8_t Exchange = 0;
    uint8_t State = 0;  // 0 waiting, 1 printed
};
#pragma pack(pop)
static_assert(sizeof(T_PrintQueue_rec) == 16);
static_assert(offsetof(T_PrintQueue_rec, IndexRec) == 9);

struct PrintQueueState {
    bool PrintQueOpen = false;  // the queue has records to work off
};

// Points the print queue entries of records that moved up by one at their
// new numbers. Only an entry that still names the record's day and old
// number is changed, so a queue made anew since cannot be corrupted.
void RenumberPrintQueue(const std::string& dataDir, const std::string& date,
                        const std::vector<PrintQueueMove>& moves);

} // namespace kestova
