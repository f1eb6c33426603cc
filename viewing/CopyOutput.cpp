#include "viewing/CopyOutput.h"

#include "core/store/StoreFormat.h"
#include "platform/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestova {

namespace {

constexpr std::string_view kStx = "\x02\r\n";
constexpr std::string_view kEtx = "\x03\r\n";

// A pipe whose reader is gone ends the write with EPIPE, not the program by
// its signal.
ssize_t WriteToReader(int fd, const char* bytes, std::size_t n)
{
    sigset_t pipeSignal, before, pending;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    sigemptyset(&pending);
    ::sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    const ssize_t written = ::write(fd, bytes, n);
    const int error = errno;
    if (written < 0 && error == EPIPE && !alreadyPending) {
        const timespec none{};
        while (::sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return written;
}

// Until the reader has made room, or it has taken nothing for the bound.
bool WaitWritable(int fd)
{
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(ReaderWaitMs);
    for (;;) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0;
    }
}

T_ReportIndex_rec IndexOf(const T_CopyQueue_rec& rec)
{
    T_ReportIndex_rec idx;
    idx.SetDate(rec.DateText());
    idx.Position = rec.Position;
    idx.Group = rec.Group;
    idx.Exchange = rec.Exchange;
    idx.Lines = rec.Lines;
    idx.Flags = rec.Flags;
    return idx;
}

void PutLengthPrefixed(std::string& out, std::string_view bytes)
{
    const std::size_t n = std::min<std::size_t>(bytes.size(), 255);
    out += static_cast<char>(n);
    out.append(bytes.substr(0, n));
}

std::string_view WithoutLeadingLf(std::string_view line)
{
    if (!line.empty() && line.front() == '\n')
        line.remove_prefix(1);
    return line;
}

// A report line in the compressed form: run codes, no substitution.
void PutCompressedLine(std::string& out, std::string_view line, uint8_t flags, std::size_t cut)
{
    line = WithoutLeadingLf(line);
    PutLengthPrefixed(out, Compress_D44_Report_Line(line.substr(0, std::min(cut, line.size())),
                                                    static_cast<uint8_t>(flags & ~IdxFlagSubstituted), true));
}

// The whole 64-byte records a plain entry with run codes spans, from its
// first record to the one its last stored line ends in. Only that span is
// read: a copy of a period reads each entry once, not the day file each time.
std::optional<std::string> RawRecords(const std::string& dataFile, const T_CopyQueue_rec& rec)
{
    const int fd = ::open(dataFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    const int64_t start = static_cast<int64_t>(rec.Position) * kDataRecordSize;
    if (::fstat(fd, &st) != 0 || rec.Position < 0 || start >= st.st_size) {
        ::close(fd);
        return std::nullopt;
    }
    // A stored line takes at most a length byte and 255 characters.
    const int64_t most = (static_cast<int64_t>(std::max<int>(rec.Lines, 0)) * 256 + kDataRecordSize) /
                         kDataRecordSize * kDataRecordSize;
    std::string data(static_cast<std::size_t>(std::min<int64_t>(most, st.st_size - start)), '\0');
    const bool read = PReadAll(fd, data.data(), data.size(), static_cast<off_t>(start));
    ::close(fd);
    if (!read)
        return std::nullopt;
    std::size_t p = 0;
    for (int i = 0; i < rec.Lines && p < data.size(); ++i)
        p += 1 + static_cast<uint8_t>(data[p]);
    data.resize(std::min(data.size(), (p + kDataRecordSize - 1) / kDataRecordSize * kDataRecordSize));
    return data;
}

// Whether the entry's start lies inside dataFile as it stands: then a read of
// it that failed is no report gone.
bool StartsInFile(const std::string& dataFile, const T_CopyQueue_rec& rec)
{
    struct stat st {};
    if (::stat(dataFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || rec.Position < 0)
        return false;
    const int64_t start = (rec.Flags & IdxFlagPacked) != 0 ? int64_t{rec.Position}
                                                           : static_cast<int64_t>(rec.Position) * kDataRecordSize;
    return start < st.st_size;
}

// The file open at fd has lost its name: written to, it keeps nothing.
bool Unlinked(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_nlink == 0;
}

} // namespace

uint16_t CopyBufCapFor(int32_t diskFreeKB)
{
    const int32_t cap = diskFreeKB >= 10 ? CopyBufSize : (diskFreeKB - 5) * 1024;
    return static_cast<uint16_t>(std::max<int32_t>(cap / 64 * 64, 64));
}

bool CopyOutput::Open(const std::string& path, Mode mode)
{
    Close();
    failed_ = false;
    closeFailed_ = false;
    removed_ = false;
    CopyBufLen = 0;
    BytesWritten = 0;
    // Not waiting at the open: a pipe nobody reads would hold the window
    // for good. It fails at once instead.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | (mode == Mode::Append ? O_APPEND : O_TRUNC);
    fd_ = ::open(path.c_str(), flags, 0666);
    if (fd_ < 0) {
        failed_ = true;
        return false;
    }
    struct stat st {};
    const bool known = ::fstat(fd_, &st) == 0;
    if (known) {
        lastDev_ = st.st_dev;
        lastIno_ = st.st_ino;
    }
    // A pipe's reader is waited for within a bound at each flush; the writes
    // of a file or a device (a printer takes its time) block again.
    notAFile_ = !known || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
    if (!notAFile_)
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    return true;
}

bool CopyOutput::PutCarried()
{
    std::string carried;
    carried.swap(unwritten_);
    Put(carried);
    return Flush();
}

bool CopyOutput::HadOpen(const std::string& path) const
{
    struct stat st {};
    return lastIno_ != 0 && ::stat(path.c_str(), &st) == 0 && st.st_dev == lastDev_ && st.st_ino == lastIno_;
}

void CopyOutput::Put(std::string_view bytes)
{
    if (failed_) {
        unwritten_.append(bytes);
        return;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (failed_) {
            unwritten_.append(bytes.substr(i));
            break;
        }
        buf_[CopyBufLen++] = c;
        if (CopyBufLen >= CopyBufCap || CopyBufLen >= CopyBufSize)
            Flush();
    }
    CopyBytesOut += static_cast<int32_t>(std::min<std::size_t>(bytes.size(), INT32_MAX / 2));
    while (CopyBytesOut > 1024) {
        CopyBytesOut -= 1024;
        if (CopySpaceKB > 0)
            --CopySpaceKB;
    }
}

bool CopyOutput::Flush()
{
    if (CopyBufLen == 0)
        return !failed_;
    std::size_t done = 0;
    if (fd_ < 0) {
        failed_ = true;
    } else if (Unlinked(fd_)) {
        // What it took before is gone with it; what it has not taken yet
        // can still go to another target.
        failed_ = removed_ = true;
        closeFailed_ = BytesWritten > 0;
    } else {
        while (done < CopyBufLen) {
            const ssize_t n = notAFile_ ? WriteToReader(fd_, buf_ + done, CopyBufLen - done)
                                        : ::write(fd_, buf_ + done, CopyBufLen - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitWritable(fd_))
                continue;
            if (n <= 0) {
                failed_ = true;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        BytesWritten += static_cast<int64_t>(done);
    }
    if (failed_)
        unwritten_.insert(0, buf_ + std::min<std::size_t>(done, CopyBufLen), CopyBufLen - std::min<std::size_t>(done, CopyBufLen));
    CopyBufLen = 0;
    return !failed_;
}

bool CopyOutput::Close()
{
    if (fd_ < 0)
        return !failed_;
    Flush();
    if (!failed_ && BytesWritten > 0 && Unlinked(fd_))
        failed_ = closeFailed_ = removed_ = true;
    if (::close(fd_) != 0)
        failed_ = closeFailed_ = true;
    fd_ = -1;
    return !failed_;
}

void AppendPlainLine(std::string& out, std::string_view line, const CopyForm& form)
{
    line = WithoutLeadingLf(line);
    line = line.substr(0, std::min<std::size_t>(line.size(), 255));
    const auto chars = static_cast<std::size_t>(std::max<int16_t>(form.CharsPerLine, 1));
    if (form.CutLongLines && line.size() > chars + 2) {
        out.append(line.substr(0, chars));
        out += "\r\n";
        line.remove_prefix(chars);
    }
    out.append(line);
    out += "\r\n";
}

CopyReadResult ReportCopyBytes(const T_CopyQueue_rec& rec, const std::string& dataFile, const CopyForm& form,
                               bool lastRecord, std::string& out)
{
    const bool packed = (rec.Flags & IdxFlagPacked) != 0;
    const bool noCodes = (rec.Flags & IdxFlagNoLineCodes) != 0;
    if (form.Compressed && !packed && !noCodes) {
        // Stored compressed already: the records go over unchanged.
        auto raw = RawRecords(dataFile, rec);
        if (!raw)
            return StartsInFile(dataFile, rec) ? CopyReadResult::Unreadable : CopyReadResult::NotFound;
        out += *raw;
        return CopyReadResult::Ok;
    }

    EntryReadStatus status = EntryReadStatus::Ok;
    std::vector<std::string> soFar;
    const auto lines = ReadReportEntry(dataFile, IndexOf(rec), &status, &soFar);
    if (status == EntryReadStatus::NoFile && StartsInFile(dataFile, rec))
        return CopyReadResult::Unreadable;
    if (status == EntryReadStatus::NoFile || status == EntryReadStatus::OutOfFile)
        return CopyReadResult::NotFound;
    // An entry the file's end cut off keeps the lines before it. A count
    // that ran on past the ETX line read filler, not report lines.
    soFar.erase(std::find_if(soFar.begin(), soFar.end(),
                             [](const std::string& line) { return !line.empty() && line[0] == '\x03'; }),
                soFar.end());
    const std::vector<std::string>& text = lines ? *lines : soFar;

    if (!form.Compressed) {
        out += kStx;
        for (const std::string& line : text)
            AppendPlainLine(out, line, form);
        out += kEtx;
    } else {
        PutLengthPrefixed(out, kStx);
        for (const std::string& line : text)
            PutCompressedLine(out, line, rec.Flags, packed ? 200 : 255);
        PutLengthPrefixed(out, kEtx);
        if (!packed)
            PutLengthPrefixed(out, std::string(lastRecord ? 64 : 1, '\x7F'));
    }
    if (status == EntryReadStatus::CutShort)
        return CopyReadResult::CutShort;
    return lines ? CopyReadResult::Ok : CopyReadResult::Damaged;
}

} // namespace kestova
