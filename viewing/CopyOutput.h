#pragma once
// The output side of a copy: the 16 KB buffer in front of the target file
// with its flush size and free-space count, and the bytes each stored report
// becomes in the plain and the compressed copy form.

#include "viewing/CopyQueueFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestova {

constexpr int CopyBufSize = 16384;

// Flush size for the free KB of the target: the whole buffer from 10 KB on,
// else (free - 5) KB; a multiple of 64 either way, never below 64.
uint16_t CopyBufCapFor(int32_t diskFreeKB);

// How long a flush waits for a pipe's reader to take more: a reader that
// stops reading fails the target, as a full disk does, instead of holding
// the window and the intake with it.
inline constexpr int ReaderWaitMs = 550;

class CopyOutput {
public:
    enum class Mode { Overwrite, Append };

    CopyOutput() = default;
    ~CopyOutput() { Close(); }
    CopyOutput(const CopyOutput&) = delete;
    CopyOutput& operator=(const CopyOutput&) = delete;

    // Opens (creating) path; false when it cannot be had. Bytes an earlier
    // target failed to take stay queued until PutCarried.
    bool Open(const std::string& path, Mode mode);
    // The queued bytes go first into the target now open, once it is
    // accepted; false when it failed to take them.
    bool PutCarried();
    bool IsOpen() const { return fd_ >= 0; }
    // path names the file this output last had open.
    bool HadOpen(const std::string& path) const;
    // Every byte goes through the buffer and counts against CopySpaceKB.
    void Put(std::string_view bytes);
    // Writes what the buffer holds; false (and Failed() from then on) when
    // the target took less than all of it.
    bool Flush();
    // Flush, then close; false when either failed.
    bool Close();
    // A write to the target failed since it was opened.
    bool Failed() const { return failed_; }
    // The target may not hold all it was given: its close reported an
    // error, or it was removed (its folder deleted) after taking some.
    bool CloseFailed() const { return closeFailed_; }
    bool Removed() const { return removed_; }
    // Bytes a failed target did not take, waiting for the next one.
    std::size_t Unwritten() const { return unwritten_.size(); }
    // A new run's target starts without what an earlier run left, and
    // owes nothing to the file it wrote.
    void DropUnwritten()
    {
        unwritten_.clear();
        lastDev_ = lastIno_ = 0;
    }

    uint16_t CopyBufCap = CopyBufSize;
    uint16_t CopyBufLen = 0;
    int32_t CopySpaceKB = 0;
    int32_t CopyBytesOut = 0;
    int64_t BytesWritten = 0;  // since the target was opened

private:
    int fd_ = -1;
    // A pipe or a socket: its writes do not block.
    bool notAFile_ = false;
    bool failed_ = false;
    bool closeFailed_ = false;
    bool removed_ = false;
    // The file last opened, by device and inode; 0, 0 for none.
    uint64_t lastDev_ = 0, lastIno_ = 0;
    std::string unwritten_;
    char buf_[CopyBufSize] = {};
};

struct CopyForm {
    bool Compressed = false;   // CopyCompressed
    bool CutLongLines = false;
    int16_t CharsPerLine = 80;
};

// A report line of the plain form: a leading LF removed, cut at 255, broken
// once after CharsPerLine characters when cutting is on and the line is
// longer than CharsPerLine + 2; each part ended by CR LF.
void AppendPlainLine(std::string& out, std::string_view line, const CopyForm& form);

enum class CopyReadResult { Ok, NotFound, Damaged, CutShort, Unreadable };

// The bytes that queue record rec becomes in form, read from its data file.
// NotFound: the position lies outside the file (nothing to write); Damaged:
// the entry could not be read, and out holds the report's STX and ETX lines
// alone; CutShort: the file ends inside the entry, and out holds the lines
// before its end; Unreadable: the entry is in the file but failed to read,
// and out is left as it was. lastRecord: the record is the queue's last
// (its 7Fh trailer).
CopyReadResult ReportCopyBytes(const T_CopyQueue_rec& rec, const std::string& dataFile, const CopyForm& form,
                               bool lastRecord, std::string& out);

} // namespace kestova
