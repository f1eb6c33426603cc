#pragma once
// Byte formats of the day store: the line encoding with its byte
// substitution, plain (64-byte record) and packed (raw Deflate) data entries,
// and the time-ordered index file. Both programs write through these
// routines with their own settings; readers decide by each record's flags.

#include "core/store/ReportIndex.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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
// is never split by the cut, and CR LF always survives it.
std::string Compress_D44_Report_Line(std::string_view line, uint8_t flags, bool enable);
// Inverse of the above. Flag 40h: substitution only. A code running past the
// end gives "" and sets the error text.
std::string DeCompress_D44_Report_Line(std::string_view stored, uint8_t flags);

// Raw Deflate (no zlib or gzip wrapper).
std::string RawDeflate(std::string_view data);
enum class InflateStatus { Ok, Damaged, TooLarge };
// Inflates at most maxOut bytes. A damaged stream clears Advars().InflateOk.
InflateStatus RawInflate(std::string_view data, std::string& out, std::size_t maxOut = kMaxInflatedSize);

// Settings that shape an entry; the viewer and the collector pass their own.
struct StoreOptions {
    bool Compress = true;        // plain entries with run codes (flag 40h clear)
    bool ZippedReports = false;  // packed entries
    bool AllowExternal = false;  // no byte substitution (flag 01h clear)
};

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
    bool ok() const { return Status == EntryWriteStatus::Ok; }
};

// Appends one report to dataFile (created when missing; its folder must
// exist). Packed when ZippedReports and the text fits; otherwise plain, at
// the first whole record after the end of the file. A plain entry whose
// lines hold bytes 80h..C0h is stored without run codes so that it reads
// back unchanged. On failure the file is cut back to its old size.
EntryWriteResult AppendReportEntry(const std::string& dataFile, const std::vector<std::string>& lines,
                                   uint8_t callerFlags, const StoreOptions& options);

enum class EntryReadStatus { Ok, NoFile, OutOfFile, Damaged };

// The report lines of the entry that rec points at (without the STX and ETX
// pseudo-lines), by rec.Flags alone. Anything that does not add up (position
// or count past the end, a broken code, a damaged stream) gives nullopt.
std::optional<std::vector<std::string>> ReadReportEntry(const std::string& dataFile, const T_ReportIndex_rec& rec,
                                                        EntryReadStatus* status = nullptr);

// Index file: 40-byte records, no header, ascending Time.
std::vector<T_ReportIndex_rec> ReadIndexFile(const std::string& indexFile);
int32_t IndexRecordCount(const std::string& indexFile);
std::optional<T_ReportIndex_rec> ReadIndexRecord(const std::string& indexFile, int32_t recNo);
bool WriteIndexRecord(const std::string& indexFile, int32_t recNo, const T_ReportIndex_rec& rec);

struct IndexInsertResult {
    bool Ok = false;
    int32_t RecNo = -1;  // where the record ended up
    bool Moved = false;  // true when later records were renumbered
};

// Appends rec and moves it back to its place in Time order; equal times keep
// arrival order, so it goes after them.
IndexInsertResult InsertIndexRecord(const std::string& indexFile, const T_ReportIndex_rec& rec);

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

// Data entry, then its index record (rec's Position, Lines and Flags are set
// from the entry). A failed data write adds no index record and leaves
// "StoreReportEntry+ " and the data file name in the error text.
StoreEntryResult StoreReportEntry(const std::string& dataFile, const std::string& indexFile, T_ReportIndex_rec rec,
                                  const std::vector<std::string>& lines, const StoreOptions& options);

} // namespace kestova
