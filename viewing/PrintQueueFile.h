#pragma once
// The print queue file "KsPrtQue.IDX" in the data folder: 16-byte records,
// little-endian, no header. This is its one reader and writer.

#include "core/store/StoreFormat.h"

#include <cstddef>
#include <cstdint>
#include <optional>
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

    std::string DateText() const { return std::string(Date, DateLen <= 8 ? DateLen : 8); }
};
#pragma pack(pop)
static_assert(sizeof(T_PrintQueue_rec) == 16);
static_assert(offsetof(T_PrintQueue_rec, IndexRec) == 9);

// The queue file in dataDir, whatever the case of its name; "" when none.
std::string PrintQueuePath(const std::string& dataDir);
// Records in the queue file; 0 when there is none.
int32_t PrintQueueCount(const std::string& dataDir);
std::optional<T_PrintQueue_rec> ReadPrintQueueEntry(const std::string& dataDir, int32_t n);
// Creates the queue file empty, replacing one there was.
bool CreatePrintQueue(const std::string& dataDir);
// Writes entry as record n (n = the count appends it).
bool WritePrintQueueEntry(const std::string& dataDir, int32_t n, const T_PrintQueue_rec& entry);
bool RemovePrintQueue(const std::string& dataDir);

struct PrintQueueState {
    bool PrintQueOpen = false;  // the queue has records to work off
};

// Points the print queue entries of records that moved up by one at their
// new numbers: every entry that names a moved record's day and old number,
// once, whichever entry the records' marks name.
void RenumberPrintQueue(const std::string& dataDir, const std::string& date,
                        const std::vector<PrintQueueMove>& moves);

} // namespace kestova
