#pragma once
// Byte formats of the day store: the line encoding with its byte
// substitution, plain (64-byte record) and packed (raw Deflate) data entries,
// and the time-ordered index file. Both programs write through these
// routines with their own settings; readers decide by each record's flags.

#include "core/store/ReportIndex.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace kestova {

constexpr int kDataRecordSize = 64;
constexpr int kIndexRecordSize = 40;
constexpr std::size_t kMaxPackedData = 65535;           // n of a packed entry is 16 bits
constexpr std::size_t kMaxInflatedSize = 16u << 20;     // readers refuse anything larger

// The fixed self-inverse substitution of flag 01h: 20h..7Fh map among
// themselves, every other byte is left alone.
uint8_t SubstituteByte(uint8_t b);

// Stored form of one line. enable: run codes plus substitution (flag 01h);
// otherwise substitution only and CR LF appended. At most 255 bytes; a code
// is never split by the cut, and CR LF always survives it. With codes, a byte
// 80h..C0h of the line is stored as a run of itself (C0h, byte, count), so
// that it is not read back as a code.
std::string Compress_D44_Report_Line(std::string_view line, uint8_t flags, bool enable);
// Inverse of the above. Flag 40h: substitution only. A code running past the
// end gives "" and sets the error text.
std::string DeCompress_D44_Report_Line(std::string_view stored, uint8_t flags);

// Deflate level of packed entries; readers take any level. On 20-line
// reports level 4 costs about as little as 1 to 3 and packs some 3 % smaller;
// 6 and 9 gain 2 % more for a third to two thirds more time. Below 4 a long
// run of one byte no longer fits a packed entry.
constexpr int kPackedLevel = 4;

// Raw Deflate (no zlib or gzip wrapper) at kPackedLevel.
std::string RawDeflate(std::string_view data);
enum class InflateStatus { Ok, Damaged, TooLarge };
// Inflates at most maxOut bytes. A damaged stream clears Advars().InflateOk.
InflateStatus RawInflate(std::string_view data, std::string& out, std::size_t maxOut = kMaxInflatedSize);

// Settings that shape an entry; the viewer and the collector pass their own.
struct StoreOptions {
    bool Compress = true;        // plain entries with run codes (flag 40h clear)
    bool ZippedReports = false;  // packed entries
    bool AllowExternal = false;  // no byte substitution (flag 01h clear)
    // A packed entry gets flag 80h above this many characters in a line; the
    // collector counts 82 there. Plain entries always count 80.
    std::size_t PackedLongLine = 80;
};

// Longest report line the store keeps; longer ones are cut.
constexpr std::size_t kMaxReportLine = 255;

// Index flags of an entry before its kind is known: the caller's 02h/08h/10h,
// 01h unless AllowExternal, 80h for a line over 80 characters (after trimming).
uint8_t EntryBaseFlags(const std::vector<std::string>& lines, uint8_t callerFlags, const StoreOptions& options);

// The byte stream of a plain entry, padded to whole 64-byte records.
// Flag 40h picks the form without run codes. lines are trimmed here.
std::string BuildPlainEntry(const std::vector<std::string>& lines, uint8_t flags);
// 'L' 'S', big-endian n, raw Deflate of the trimmed lines each + CR LF;
// nullopt when n would exceed 65535.
std::optional<std::string> BuildPackedEntry(const std::vector<std::string>& lines);

enum class EntryWriteStatus { Ok, OpenFailed, WriteFailed, TooManyLines, FileTooLarge };

struct EntryWriteResult {
    EntryWriteStatus Status = EntryWriteStatus::Ok;
    int32_t Position = 0;  // record number (plain) or byte offset (packed)
    int16_t Lines = 0;     // report lines + 2
    uint8_t Flags = 0;     // final index flags
    // The bytes written, to know the entry again in its file; Crc is taken
    // only when the entry's index record is owed.
    uint32_t Size = 0;
    uint32_t Crc = 0;
    bool ok() const { return Status == EntryWriteStatus::Ok; }
};

// A data or index file that its writer holds open and locked, with what the
// writer knows of it while the lock lasts.
struct StoreFile {
    int Fd = -1;
    off_t Size = 0;        // at the lock, then moved on by every write
    std::string LastTime;  // index: Time of its last record, "" until known
};

// One report's data entry, built before its file is touched.
struct PreparedEntry {
    EntryWriteStatus Status = EntryWriteStatus::Ok;  // TooManyLines: no entry
    std::string Bytes;
    bool Packed = false;
    int16_t Lines = 0;  // report lines + 2
    uint8_t Flags = 0;  // final index flags
};

// Packed when ZippedReports and the text fits; otherwise plain. The entry is
// always one that reads back unchanged: lines holding bytes 80h..C0h go
// without run codes, lines holding CR or LF with them (a packed entry would
// split a line at CR LF, a plain one without codes at CR), and packed
// whatever ZippedReports says when their codes overflow a counted string.
// A line longer than 253 characters goes with codes too: without them two
// of its 255 bytes are its CR LF. Only a line holding CR LF and too many
// such bytes, or one that long holding any, is still cut.
PreparedEntry PrepareReportEntry(const std::vector<std::string>& lines, uint8_t callerFlags,
                                 const StoreOptions& options);

// Makes entry a plain one when file has grown past where a packed entry's byte
// offset can point (31 bits): a plain entry's record number reaches 64 times
// as far.
void FitEntryToFile(PreparedEntry& entry, const StoreFile* file, const std::vector<std::string>& lines,
                    uint8_t callerFlags, const StoreOptions& options);

// Appends entry to the data file: packed at its end, plain at the first whole
// record after it. file is null when the file could not be had (errno set):
// OpenFailed. On failure the file is cut back to its old size.
EntryWriteResult WriteReportEntry(StoreFile* file, const PreparedEntry& entry);

// PrepareReportEntry and WriteReportEntry on dataFile (created when missing;
// its folder must exist), locked while it is appended to (see
// OpenLockedFile).
EntryWriteResult AppendReportEntry(const std::string& dataFile, const std::vector<std::string>& lines,
                                   uint8_t callerFlags, const StoreOptions& options);

// NoFile: the file could not be opened or read; a read that failed says
// nothing of the entry, which may read whole at the next try. CutShort: a
// plain entry whose count runs past the end of the file.
enum class EntryReadStatus { Ok, NoFile, OutOfFile, Damaged, CutShort };

// The report lines of the entry that rec points at (without the STX and ETX
// pseudo-lines), by rec.Flags alone. Anything that does not add up (position
// or count past the end, a broken code, a damaged stream) gives nullopt. For
// CutShort, readSoFar (when given) receives the lines before the file ended.
std::optional<std::vector<std::string>> ReadReportEntry(const std::string& dataFile, const T_ReportIndex_rec& rec,
                                                        EntryReadStatus* status = nullptr,
                                                        std::vector<std::string>* readSoFar = nullptr);

// Index file: 40-byte records, no header, ascending Time.
std::vector<T_ReportIndex_rec> ReadIndexFile(const std::string& indexFile);
// The same, but nullopt when the file is there and failed to read; a
// missing file is a day without records.
std::optional<std::vector<T_ReportIndex_rec>> ReadIndexFileIfReadable(const std::string& indexFile);
int32_t IndexRecordCount(const std::string& indexFile);
std::optional<T_ReportIndex_rec> ReadIndexRecord(const std::string& indexFile, int32_t recNo);
// Rewrites an existing record, under the index file's lock.
bool WriteIndexRecord(const std::string& indexFile, int32_t recNo, const T_ReportIndex_rec& rec);
// The number of the first record after recNo in recs that isIt takes, or -1:
// a record only ever moves further down, when a late report is filed before it.
int32_t RecordMovedBelow(const std::vector<T_ReportIndex_rec>& recs, int32_t recNo,
                         const std::function<bool(const T_ReportIndex_rec&)>& isIt);
// Changes in place the record meant at recNo: when another report's record
// is there, the first one further down that isIt takes (an insert may have
// moved it), else the one at recNo. Finding and writing are one hold of the
// index's lock, so no insert moves the record in between. change returns
// false to leave it as it is. The record number written, or -1.
int32_t ChangeIndexRecord(const std::string& indexFile, int32_t recNo,
                          const std::function<bool(const T_ReportIndex_rec&)>& isIt,
                          const std::function<bool(T_ReportIndex_rec&)>& change);

// A record that moved up by one and is waiting in the print queue.
struct PrintQueueMove {
    int32_t PrintQueueRec = 0;  // its entry in the print queue
    int32_t RecNo = 0;          // its new record number
};

struct IndexInsertResult {
    bool Ok = false;
    int32_t RecNo = -1;       // where the record ended up
    int32_t AppendedAt = -1;  // the record count before, where it was appended
    bool Moved = false;       // true when later records were renumbered
    std::vector<PrintQueueMove> PrintQueueMoves;
};

// Appends rec and moves it back to its place in Time order; equal times keep
// arrival order, so it goes after them. The index is locked meanwhile.
IndexInsertResult InsertIndexRecord(const std::string& indexFile, const T_ReportIndex_rec& rec);
// The same in an index its writer holds (null: it could not be had).
IndexInsertResult InsertIndexRecord(StoreFile* file, const T_ReportIndex_rec& rec);

// A reference to record ref of the same day after a record was inserted at
// insertedRecNo.
constexpr int32_t RenumberAfterInsert(int32_t ref, int32_t insertedRecNo)
{
    return (insertedRecNo >= 0 && ref >= insertedRecNo) ? ref + 1 : ref;
}

struct StoreEntryResult {
    EntryWriteResult Entry;
    IndexInsertResult Index;
    bool ok() const { return Entry.ok() && Index.Ok; }
};

// Copies Position, Lines and Flags of a written entry into rec and inserts
// rec into the index; a failed insert leaves "StoreReportEntry+ " and the
// index file name in the error text.
IndexInsertResult IndexWrittenEntry(const std::string& indexFile, T_ReportIndex_rec& rec, const EntryWriteResult& entry);
// The same in the index indexFile that its writer holds as file.
IndexInsertResult IndexWrittenEntry(StoreFile* file, const std::string& indexFile, T_ReportIndex_rec& rec,
                                    const EntryWriteResult& entry);

// Data entry, then its index record (rec's Position, Lines and Flags are set
// from the entry). A failed data write adds no index record and leaves
// "StoreReportEntry+ " and the data file name in the error text.
StoreEntryResult StoreReportEntry(const std::string& dataFile, const std::string& indexFile, T_ReportIndex_rec rec,
                                  const std::vector<std::string>& lines, const StoreOptions& options);

} // namespace kestova
