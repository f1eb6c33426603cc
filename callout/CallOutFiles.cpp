/*
 * Stores call-out alarms as two files per day in the data folder's CallOut folder: a text file of
 * fixed-size blocks and an index file of fixed-size records that point into it. AppendAlarm writes
 * the text first and the index record only after that succeeded, so a stored record's block number
 * and line count always refer to text already on disk. Every other call opens the day's file
 * afresh through Fd, which closes it on scope exit and leaves the open's errno in LastIoResult.
 * Days are named yyyyMMdd from the shared clock, and a torn tail in either file is ignored on
 * reads and overwritten or padded on writes.
 */
#include "callout/CallOutFiles.h"

#include "platform/Clock.h"
#include "platform/ErrorLog.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestova {

namespace {

// Closes on every path out.
class Fd {
public:
    // The umask decides whether the group sharing the data folder writes too.
    Fd(const std::string& path, int flags) : fd_(::open(path.c_str(), flags | O_CLOEXEC, 0666))
    {
        // LastIoResult gets 0 on success, so a caller sees the result of the latest open.
        LastIoResult = static_cast<int16_t>(fd_ < 0 ? errno : 0);
    }
    explicit Fd(int fd) : fd_(fd) { LastIoResult = static_cast<int16_t>(fd_ < 0 ? errno : 0); }
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    // A failed fstat gives -1, which every caller treats as a failure.
    off_t Size() const
    {
        struct stat st {};
        return ::fstat(fd_, &st) == 0 ? st.st_size : -1;
    }

private:
    int fd_;
};

bool Fail(const char* where)
{
    // Falls back to EIO when errno is 0, so a failure is never recorded as success.
    LastIoResult = static_cast<int16_t>(errno != 0 ? errno : EIO);
    ErrorText().Set(std::string(where) + "+ ");
    return false;
}

} // namespace

std::string CallOutLogStamp(const Clock& clock)
{
    return clock.Now().toString("yyyy-MM-dd hh:mm:ss>").toStdString();
}

CallOutFiles::CallOutFiles(std::string dataDir, const Clock& clock)
    : dataDir_(IncludeTrailingSlash(std::move(dataDir))), clock_(clock)
{
}

std::string CallOutFiles::CallOutDir() const
{
    return IncludeTrailingSlash(ResolvePathNoCase(dataDir_, "CallOut"));
}

std::string CallOutFiles::Today() const
{
    return clock_.Now().date().toString("yyyyMMdd").toStdString();
}

std::string CallOutFiles::Yesterday() const
{
    return clock_.Now().date().addDays(-1).toString("yyyyMMdd").toStdString();
}

std::vector<std::string> CallOutFiles::PlayDays() const
{
    const std::string today = Today();
    // Yesterday and today always come first, whether or not their files exist; a folder that
    // cannot be listed leaves just these two.
    std::vector<std::string> days{Yesterday(), today};
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(CallOutDir(), ec)) {
        const std::string name = entry.path().filename().string();
        const std::string day = name.substr(0, 8);
        // Only names of exactly 12 characters, ending ".IDX", with a digit-only day later than
        // today, are added; fixed-width digits make the string comparison a date comparison.
        if (name.size() == 12 && name.ends_with(".IDX") &&
            std::all_of(day.begin(), day.end(), [](char c) { return c >= '0' && c <= '9'; }) && day > today)
            days.push_back(day);
    }
    // Sorting from the third entry keeps yesterday and today at the front.
    std::sort(days.begin() + 2, days.end());
    return days;
}

bool CallOutFiles::MakeFolder() const
{
    const std::string dir = CallOutDir();
    // EEXIST counts as success, so an existing folder passes without a second check.
    if (::mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST)
        return true;
    LastIoResult = static_cast<int16_t>(errno);
    return false;
}

bool CallOutFiles::AppendAlarm(TCallOutRecord& record, const std::vector<std::string>& lines,
                               const std::string& triggerMessage) const
{
    if (!MakeFolder())
        return Fail("PutCallOutReport");
    const std::string day = Today();
    {
        Fd alm(AlarmFile(day), O_RDWR | O_CREAT);
        if (!alm.ok())
            return Fail("PutCallOutReport");
        const off_t size = alm.Size();
        if (size < 0)
            return Fail("PutCallOutReport");
        // Rounds up: with size = 2 blocks + t bytes, blocks = 3; the padding of block size - 1 - t
        // spaces plus '\r' brings the file to exactly 3 blocks, so AlarmBlock 3 is where the new
        // text starts.
        const auto blocks = static_cast<int32_t>((size + AlarmBlockSize - 1) / AlarmBlockSize);
        std::string data;
        if (const auto tail = static_cast<std::size_t>(size % AlarmBlockSize); tail != 0) {
            // A torn earlier write: close its block so this text starts whole.
            data.assign(AlarmBlockSize - 1 - tail, ' ');
            data += '\r';
        }
        data += AlarmTextBlocks(lines, triggerMessage);
        if (!PWriteAll(alm.get(), data.data(), data.size(), size))
            return Fail("PutCallOutReport");
        record.AlarmBlock = blocks;
        // The stored count is the text lines, capped at MaxAlarmTextLines, plus 2.
        record.Lines = static_cast<int16_t>(std::min(lines.size(), MaxAlarmTextLines) + 2);
    }
    // Reached only after the text was written, so a failure here leaves text with no record
    // pointing at it.
    Fd idx(IndexFile(day), O_RDWR | O_CREAT);
    if (!idx.ok())
        return Fail("PutCallOutReport");
    const off_t size = idx.Size();
    if (size < 0)
        return Fail("PutCallOutReport");
    // A torn record at the end is overwritten, so records stay on 560-byte steps.
    const off_t at = size - size % static_cast<off_t>(CallOutRecordSize);
    // Example: an index of 2 records + 100 bytes is written at 2 × CallOutRecordSize, replacing
    // the torn 100 bytes.
    if (!PWriteAll(idx.get(), &record, CallOutRecordSize, at))
        return Fail("PutCallOutReport");
    return true;
}

bool CallOutFiles::AppendLog(const std::string& text) const
{
    if (!MakeFolder())
        return false;
    // Opened for each line: a pipe there must not hold the call-out.
    Fd log(OpenFileForWrite(LogFile(Today()), O_WRONLY | O_CREAT | O_APPEND, 0666));
    if (!log.ok())
        return false;
    const std::string line = CallOutLogStamp(clock_) + text + "\r\n";
    if (AppendWhole(log.get(), line.data(), line.size()))
        return true;
    // Same EIO fallback as Fail, without setting the error text.
    LastIoResult = static_cast<int16_t>(errno != 0 ? errno : EIO);
    return false;
}

std::optional<int32_t> CallOutFiles::RecordCount(const std::string& day) const
{
    struct stat st {};
    if (::stat(IndexFile(day).c_str(), &st) != 0)
        return std::nullopt;
    // Integer division leaves out a torn last record; a missing index file gives nullopt, not 0.
    return static_cast<int32_t>(st.st_size / static_cast<off_t>(CallOutRecordSize));
}

bool CallOutFiles::ReadRecord(const std::string& day, int32_t recNo, TCallOutRecord& record) const
{
    if (recNo < 0)
        return false;
    Fd idx(IndexFile(day), O_RDONLY);
    return idx.ok() &&
           PReadAll(idx.get(), &record, CallOutRecordSize, static_cast<off_t>(recNo) * static_cast<off_t>(CallOutRecordSize));
}

bool CallOutFiles::WriteRecord(const std::string& day, int32_t recNo, const TCallOutRecord& record) const
{
    if (recNo < 0)
        return false;
    // No O_CREAT: writing into a day whose index does not exist fails instead of creating it.
    Fd idx(IndexFile(day), O_WRONLY);
    return idx.ok() &&
           PWriteAll(idx.get(), &record, CallOutRecordSize, static_cast<off_t>(recNo) * static_cast<off_t>(CallOutRecordSize));
}

bool CallOutFiles::ReadAllRecords(const std::string& day, std::vector<TCallOutRecord>& records) const
{
    records.clear();
    Fd idx(IndexFile(day), O_RDONLY);
    if (!idx.ok())
        return false;
    const off_t size = idx.Size();
    if (size < 0)
        return false;
    // A torn trailing record is dropped; an empty index returns true with no records.
    records.resize(static_cast<std::size_t>(size) / CallOutRecordSize);
    return records.empty() || PReadAll(idx.get(), records.data(), records.size() * CallOutRecordSize, 0);
}

bool CallOutFiles::WriteRecords(const std::string& day, const std::vector<TCallOutRecord>& records,
                                const std::vector<int32_t>& changed) const
{
    // Nothing changed returns true without opening the file.
    if (changed.empty())
        return true;
    Fd idx(IndexFile(day), O_WRONLY);
    if (!idx.ok())
        return false;
    for (const int32_t recNo : changed)
        if (!PWriteAll(idx.get(), &records.at(static_cast<std::size_t>(recNo)), CallOutRecordSize,
                       static_cast<off_t>(recNo) * static_cast<off_t>(CallOutRecordSize)))
            return false;
    return true;
}

std::optional<int32_t> CallOutFiles::AlarmBlockCount(const std::string& day) const
{
    struct stat st {};
    if (::stat(AlarmFile(day).c_str(), &st) != 0)
        return std::nullopt;
    return static_cast<int32_t>(st.st_size / static_cast<off_t>(AlarmBlockSize));
}

bool CallOutFiles::ReadAlarmBlocks(const std::string& day, int32_t first, int32_t count, std::string& data) const
{
    data.clear();
    Fd alm(AlarmFile(day), O_RDONLY);
    // Bad arguments are checked only after the open, but any false return leaves data empty.
    if (!alm.ok() || first < 0 || count <= 0)
        return false;
    const off_t size = alm.Size();
    const off_t from = static_cast<off_t>(first) * static_cast<off_t>(AlarmBlockSize);
    if (size < 0 || from >= size)
        return false;
    // Example: 3 blocks asked from block 5 of a 6.5-block file gives want = 1.5 blocks, trimmed
    // below to the 1 whole block.
    const off_t want = std::min<off_t>(static_cast<off_t>(count) * static_cast<off_t>(AlarmBlockSize), size - from);
    data.resize(static_cast<std::size_t>(want - want % static_cast<off_t>(AlarmBlockSize)));
    // Only a torn tail left: nothing whole to read, as at the end.
    if (data.empty())
        return false;
    return PReadAll(alm.get(), data.data(), data.size(), from);
}

} // namespace kestova
