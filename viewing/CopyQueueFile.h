#pragma once
// The copy queue file "KsCopQue.IDX" in the data folder: 19-byte records,
// little-endian, no header, one per report to copy. This is its one reader
// and writer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kestova {

inline constexpr const char* CopyQueueFileName = "KsCopQue.IDX";

#pragma pack(push, 1)
struct T_CopyQueue_rec {
    uint8_t DateLen = 8;
    char Date[8] = {};     // yyyymmdd of the report's day
    int32_t Position = 0;  // first 64-byte record, or byte offset of a packed entry
    uint8_t Group = 0;
    uint8_t Exchange = 0;
    uint8_t State = 0;  // 0 queued, 1 copied
    int16_t Lines = 0;
    uint8_t Flags = 0;

    std::string DateText() const { return std::string(Date, DateLen <= 8 ? DateLen : 8); }
};
#pragma pack(pop)
static_assert(sizeof(T_CopyQueue_rec) == 19);
static_assert(offsetof(T_CopyQueue_rec, Position) == 9);
static_assert(offsetof(T_CopyQueue_rec, Lines) == 16);

// The queue file of one copy run, opened for reading and writing.
class CopyQueueFile {
public:
    CopyQueueFile() = default;
    ~CopyQueueFile() { Close(); }
    CopyQueueFile(const CopyQueueFile&) = delete;
    CopyQueueFile& operator=(const CopyQueueFile&) = delete;

    // The queue file of dataDir, found without regard to case; a new one is
    // named CopyQueueFileName.
    static std::string PathIn(const std::string& dataDir);

    // Creates the file empty (an old queue is dropped). False on failure.
    bool Create(const std::string& path);
    bool Append(const T_CopyQueue_rec& rec);
    std::optional<T_CopyQueue_rec> Read(int32_t recNo) const;
    // Writes State 1 into record recNo.
    bool MarkCopied(int32_t recNo);
    int32_t Count() const;
    bool IsOpen() const { return fd_ >= 0; }
    void Close();
    // Closes and deletes the file.
    void Remove();

private:
    int fd_ = -1;
    std::string path_;
};

} // namespace kestova
