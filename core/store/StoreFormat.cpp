#include "core/store/StoreFormat.h"

#include "core/Advars.h"
#include "core/TextRoutines.h"
#include "core/store/DayFiles.h"
#include "platform/ErrorLog.h"
#include "platform/FileIo.h"
#include "platform/FileLock.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestova {

namespace {

constexpr char kStxLine[] = "\x02\r\n";
constexpr char kEtxLine[] = "\x03\r\n";
constexpr std::size_t kMaxLine = 255;
constexpr uint8_t kCallerFlagMask = IdxFlagEndedBySTX | IdxFlagNamedSubDir | IdxFlagSubDir;

// Pairs b with 9Fh - b: 20h<->7Fh, 21h<->7Eh, ... 4Fh<->50h. The one table of
// the store; every writer and reader goes through SubstituteByte.
constexpr std::array<uint8_t, 256> MakeSubstitution()
{
    std::array<uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[b] = static_cast<uint8_t>((b >= 0x20 && b <= 0x7F) ? 0x9F - b : b);
    return t;
}
constexpr std::array<uint8_t, 256> kSubstitution = MakeSubstitution();

bool IsRunChar(char c)
{
    return c == '#' || c == '*' || c == '-' || c == '.' || c == '=' || c == '_';
}

char Sub(char c, uint8_t flags)
{
    return (flags & IdxFlagSubstituted) ? static_cast<char>(SubstituteByte(static_cast<uint8_t>(c))) : c;
}

std::size_t RunLength(std::string_view s, std::size_t p, std::size_t cap)
{
    std::size_t n = 1;
    while (p + n < s.size() && n < cap && s[p + n] == s[p])
        ++n;
    return n;
}

// nullopt when a code runs past the end of the text, or when the line comes
// out longer than maxOut.
std::optional<std::string> Decode(std::string_view stored, uint8_t flags, std::size_t maxOut = std::string::npos)
{
    std::string out;
    if (flags & IdxFlagNoLineCodes) {
        out.reserve(stored.size());
        for (char c : stored)
            out += Sub(c, flags);
        return out;
    }
    for (std::size_t p = 0; p < stored.size(); ++p) {
        const auto b = static_cast<uint8_t>(stored[p]);
        if (b >= 0x80 && b <= 0xBF) {
            out.append(b - 0x80, ' ');
        } else if (b == 0xC0) {
            if (p + 2 >= stored.size())
                return std::nullopt;
            out.append(static_cast<uint8_t>(stored[p + 2]), stored[p + 1]);
            p += 2;
        } else {
            out += Sub(stored[p], flags);
        }
        if (out.size() > maxOut)
            return std::nullopt;
    }
    return out;
}

// A byte that the decoder would take for a run code.
bool IsCodeByte(char c)
{
    const auto b = static_cast<uint8_t>(c);
    return b >= 0x80 && b <= 0xC0;
}

bool HasCodeBytes(std::string_view line)
{
    return std::any_of(line.begin(), line.end(), IsCodeByte);
}

// A line end inside a line: the form without codes ends a line at CR.
bool HasLineBreak(std::string_view line)
{
    // Two vectorised scans beat one test of every character, and
    // find_first_of, which searches its set once per character.
    return line.find('\r') != std::string_view::npos || line.find('\n') != std::string_view::npos;
}

std::string_view StoredView(std::string_view line) { return TrimRightView(line).substr(0, kMaxReportLine); }

template <class Lines>
bool HasLongLine(const Lines& lines, std::size_t limit)
{
    return std::any_of(lines.begin(), lines.end(),
                       [limit](std::string_view line) { return TrimRightView(line).size() > limit; });
}

void SetIoResult(bool ok)
{
    LastIoResult = ok ? 0 : static_cast<int16_t>(errno ? errno : EIO);
}

std::optional<off_t> FileSize(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return st.st_size;
}

// A file just opened and locked, in file as its writer holds it; null when it
// could not be opened or its size cannot be had.
StoreFile* Held(const FileHandle& fd, StoreFile& file)
{
    const auto size = fd.ok() ? FileSize(fd.get()) : std::nullopt;
    if (!size)
        return nullptr;
    file = StoreFile{.Fd = fd.get(), .Size = *size, .LastTime = {}};
    return &file;
}

std::string RecordBytes(const T_ReportIndex_rec& rec)
{
    std::string s(kIndexRecordSize, '\0');
    std::memcpy(s.data(), &rec, kIndexRecordSize);
    return s;
}

std::vector<std::string> SplitCrLf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// atFileEnd: buf runs to the end of the file, so a count that runs past it
// means the file was cut short.
std::optional<std::vector<std::string>> ReadPlain(std::string_view buf, const T_ReportIndex_rec& rec, bool atFileEnd,
                                                  EntryReadStatus& status, std::vector<std::string>* readSoFar)
{
    status = EntryReadStatus::Damaged;
    const bool codes = (rec.Flags & IdxFlagNoLineCodes) == 0;
    std::size_t p = 0;

    // One stored line from p; nullopt when the entry runs out of the file.
    auto next = [&]() -> std::optional<std::string_view> {
        if (codes) {
            if (p >= buf.size())
                return std::nullopt;
            const std::size_t len = static_cast<uint8_t>(buf[p]);
            if (p + 1 + len > buf.size())
                return std::nullopt;
            std::string_view s = buf.substr(p + 1, len);
            p += 1 + len;
            return s;
        }
        while (p < buf.size() && buf[p] == '\n')
            ++p;
        std::size_t cr = buf.find('\r', p);
        if (cr == std::string_view::npos)
            return std::nullopt;
        std::string_view s = buf.substr(p, cr - p);
        p = cr + 1;
        return s;
    };

    // Skip the STX pseudo-line when the entry begins with it.
    const bool stx = codes ? (buf.size() > 1 && buf[0] != 0 && buf[1] == '\x02') : (!buf.empty() && buf[0] == '\x02');
    if (stx) {
        if (!next())
            return std::nullopt;
        if (!codes) {
            if (p < buf.size() && buf[p] == '\n')
                ++p;
            if (p < buf.size() && buf[p] == '\r') {
                ++p;
                if (p < buf.size() && buf[p] == '\n')
                    ++p;
            }
        }
    }

    std::vector<std::string> lines;
    for (int i = 0; i < rec.Lines - 1; ++i) {
        auto s = next();
        if (!s) {
            if (atFileEnd) {
                status = EntryReadStatus::CutShort;
                if (readSoFar)
                    *readSoFar = std::move(lines);
            }
            return std::nullopt;
        }
        // No stored line is longer than a report line; 255 bytes of codes
        // could spell 85 times that, in every line of a damaged entry.
        auto line = Decode(*s, rec.Flags, kMaxReportLine);
        if (!line)
            return std::nullopt;
        lines.push_back(std::move(*line));
    }
    // The count must end on the ETX pseudo-line; anything else means the
    // record does not describe this entry.
    if (lines.empty() || lines.back().empty() || lines.back()[0] != '\x03')
        return std::nullopt;
    lines.pop_back();
    status = EntryReadStatus::Ok;
    return lines;
}

} // namespace

uint8_t SubstituteByte(uint8_t b)
{
    return kSubstitution[b];
}

std::string Compress_D44_Report_Line(std::string_view line, uint8_t flags, bool enable)
{
    std::string out;
    if (!enable) {
        for (std::size_t i = 0; i < line.size() && i < kMaxLine - 2; ++i)
            out += Sub(line[i], flags);
        out += "\r\n";
        return out;
    }
    auto fits = [&](std::size_t n) { return out.size() + n <= kMaxLine; };
    std::size_t p = 0;
    while (p < line.size()) {
        const char c = line[p];
        if (c == ' ') {
            const std::size_t n = RunLength(line, p, 63);
            if (!fits(1))
                break;
            out += n >= 2 ? static_cast<char>(0x80 + n) : Sub(c, flags);
            p += n;
        } else if (IsRunChar(c)) {
            const std::size_t n = RunLength(line, p, 255);
            if (n >= 4) {
                if (!fits(3))
                    break;
                out += '\xC0';
                out += c;
                out += static_cast<char>(n);
            } else {
                if (!fits(n))
                    break;
                out.append(n, Sub(c, flags));
            }
            p += n;
        } else if (IsCodeByte(c)) {
            const std::size_t n = RunLength(line, p, 255);
            if (!fits(3))
                break;
            out += '\xC0';
            out += c;
            out += static_cast<char>(n);
            p += n;
        } else {
            if (!fits(1))
                break;
            out += Sub(c, flags);
            ++p;
        }
    }
    return out;
}

std::string DeCompress_D44_Report_Line(std::string_view stored, uint8_t flags)
{
    auto line = Decode(stored, flags);
    if (!line) {
        ErrorText().Set("DeCompress_D44_Report_Line ");
        return {};
    }
    return *line;
}

namespace {

// One compressor per thread, reset between reports: setting up a Deflate
// stream costs more than packing a 20-line report. A reset stream emits the
// same bytes as a new one at the same level.
class Deflater {
public:
    Deflater() { ok_ = deflateInit2(&zs_, kPackedLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
    ~Deflater()
    {
        if (ok_)
            deflateEnd(&zs_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    std::string Pack(std::string_view data)
    {
        if (!ok_ || deflateReset(&zs_) != Z_OK)
            return {};
        std::string out(deflateBound(&zs_, static_cast<uLong>(data.size())), '\0');
        zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        zs_.avail_in = static_cast<uInt>(data.size());
        zs_.next_out = reinterpret_cast<Bytef*>(out.data());
        zs_.avail_out = static_cast<uInt>(out.size());
        const int rc = deflate(&zs_, Z_FINISH);
        out.resize(zs_.total_out);
        return rc == Z_STREAM_END ? out : std::string();
    }

private:
    z_stream zs_{};
    bool ok_ = false;
};

} // namespace

std::string RawDeflate(std::string_view data)
{
    thread_local Deflater deflater;
    return deflater.Pack(data);
}

InflateStatus RawInflate(std::string_view data, std::string& out, std::size_t maxOut)
{
    out.clear();
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK) {
        Advars().InflateOk = false;
        return InflateStatus::Damaged;
    }
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    char chunk[16384];
    InflateStatus status = InflateStatus::Damaged;
    for (;;) {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof chunk;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const std::size_t got = sizeof chunk - zs.avail_out;
        if (out.size() + got > maxOut) {
            status = InflateStatus::TooLarge;
            break;
        }
        out.append(chunk, got);
        if (rc == Z_STREAM_END) {
            status = InflateStatus::Ok;
            break;
        }
        // Out of input before the end of the stream, or a broken stream.
        if (rc != Z_OK || (got == 0 && zs.avail_in == 0))
            break;
    }
    inflateEnd(&zs);
    if (status != InflateStatus::Ok) {
        out.clear();
        if (status == InflateStatus::Damaged)
            Advars().InflateOk = false;
    }
    return status;
}

uint8_t EntryBaseFlags(const std::vector<std::string>& lines, uint8_t callerFlags, const StoreOptions& options)
{
    uint8_t flags = callerFlags & kCallerFlagMask;
    if (!options.AllowExternal)
        flags |= IdxFlagSubstituted;
    if (HasLongLine(lines, 80))
        flags |= IdxFlagLongLine;
    return flags;
}

namespace {

// Lines as strings or as views of them.
template <class Lines>
std::string PlainEntryOf(const Lines& lines, uint8_t flags)
{
    const bool codes = (flags & IdxFlagNoLineCodes) == 0;
    std::string stream;
    auto put = [&](std::string_view text) {
        std::string enc = Compress_D44_Report_Line(text, flags, codes);
        if (codes)
            stream += static_cast<char>(enc.size());
        stream += enc;
    };
    put(kStxLine);
    for (const auto& line : lines)
        put(TrimRightView(line));
    put(kEtxLine);

    const std::size_t k = stream.size() % kDataRecordSize;  // first free byte, from 0
    if (codes) {
        if (k != 0) {
            stream += static_cast<char>(63 - k);
            stream.append(63 - k, ' ');
        }
    } else {
        stream.append(63 - k, ' ');
        stream += '\r';
    }
    return stream;
}

template <class Lines>
std::optional<std::string> PackedEntryOf(const Lines& lines)
{
    std::size_t size = 0;
    for (const auto& line : lines)
        size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const auto& line : lines) {
        text += StoredView(line);
        text += "\r\n";
    }
    std::string packed = RawDeflate(text);
    if (packed.size() > kMaxPackedData || (packed.empty() && !text.empty()))
        return std::nullopt;
    std::string entry;
    entry.reserve(4 + packed.size());
    entry += "LS";
    entry += static_cast<char>((packed.size() >> 8) & 0xFF);
    entry += static_cast<char>(packed.size() & 0xFF);
    entry += packed;
    return entry;
}

} // namespace

std::string BuildPlainEntry(const std::vector<std::string>& lines, uint8_t flags) { return PlainEntryOf(lines, flags); }

std::optional<std::string> BuildPackedEntry(const std::vector<std::string>& lines) { return PackedEntryOf(lines); }

namespace {

// mayPack false: the plain form, whatever the options and lines ask for.
PreparedEntry PrepareEntry(const std::vector<std::string>& lines, uint8_t callerFlags, const StoreOptions& options,
                           bool mayPack)
{
    PreparedEntry entry;
    if (lines.size() > static_cast<std::size_t>(INT16_MAX - 2)) {
        entry.Status = EntryWriteStatus::TooManyLines;
        return entry;
    }
    entry.Lines = static_cast<int16_t>(lines.size() + 2);
    uint8_t flags = EntryBaseFlags(lines, callerFlags, options);

    // Views into lines: nothing is copied before the entry is built.
    std::vector<std::string_view> stored;
    stored.reserve(lines.size());
    for (const auto& line : lines)
        stored.push_back(StoredView(line));
    const bool lineBreaks = std::any_of(stored.begin(), stored.end(), HasLineBreak);
    // Without codes a line keeps only 253 characters beside its CR LF.
    const bool longerThanBare = std::any_of(stored.begin(), stored.end(),
                                            [](std::string_view line) { return line.size() > kMaxLine - 2; });
    // Such lines go with run codes, where a code byte takes three bytes: one
    // that then overflows its counted string goes packed when it can (the
    // packed text splits only at CR LF).
    const bool packedOnly = (lineBreaks || longerThanBare)
        && std::any_of(stored.begin(), stored.end(), [flags](std::string_view line) {
               if (!HasCodeBytes(line))
                   return false;
               const auto back = Decode(Compress_D44_Report_Line(line, flags, true), flags);
               return !back || *back != line;
           })
        && std::none_of(stored.begin(), stored.end(),
                        [](std::string_view line) { return line.find("\r\n") != std::string_view::npos; });

    if (mayPack && ((options.ZippedReports && !lineBreaks) || packedOnly)) {
        if (auto p = PackedEntryOf(stored)) {
            entry.Bytes = std::move(*p);
            entry.Packed = true;
            flags |= IdxFlagPacked;
            flags &= static_cast<uint8_t>(~IdxFlagLongLine);
            if (HasLongLine(stored, options.PackedLongLine))
                flags |= IdxFlagLongLine;
        }
    }
    if (!entry.Packed) {
        // Run codes carry any byte (a code byte as a run of itself); without
        // them a CR or LF would split the line on reading, and a line keeps
        // only 253 characters beside its CR LF.
        const bool codeBytes = std::any_of(stored.begin(), stored.end(), HasCodeBytes);
        const bool noCodes = !lineBreaks && !longerThanBare && (codeBytes || !options.Compress);
        if (noCodes)
            flags |= IdxFlagNoLineCodes;
        entry.Bytes = PlainEntryOf(stored, flags);
    }
    entry.Flags = flags;
    return entry;
}

} // namespace

PreparedEntry PrepareReportEntry(const std::vector<std::string>& lines, uint8_t callerFlags,
                                 const StoreOptions& options)
{
    return PrepareEntry(lines, callerFlags, options, true);
}

void FitEntryToFile(PreparedEntry& entry, const StoreFile* file, const std::vector<std::string>& lines,
                    uint8_t callerFlags, const StoreOptions& options)
{
    if (!entry.Packed || !file || file->Size <= INT32_MAX)
        return;
    // Even a report only the packed form holds whole: a line cut beats no
    // room for the report at all.
    entry = PrepareEntry(lines, callerFlags, options, false);
}

EntryWriteResult WriteReportEntry(StoreFile* file, const PreparedEntry& entry)
{
    EntryWriteResult result;
    result.Status = entry.Status;
    result.Lines = entry.Lines;
    result.Flags = entry.Flags;
    if (!result.ok())
        return result;
    if (!file) {
        SetIoResult(false);
        result.Status = EntryWriteStatus::OpenFailed;
        return result;
    }
    const off_t size = file->Size;
    // A plain entry after an unpadded packed one starts at the next whole
    // record, so nothing already written is overwritten.
    const int64_t position = entry.Packed ? size : (size + kDataRecordSize - 1) / kDataRecordSize;
    if (position > INT32_MAX) {
        result.Status = EntryWriteStatus::FileTooLarge;
        return result;
    }
    const off_t offset = entry.Packed ? size : static_cast<off_t>(position * kDataRecordSize);
    if (!PWriteAll(file->Fd, entry.Bytes.data(), entry.Bytes.size(), offset)) {
        SetIoResult(false);
        if (::ftruncate(file->Fd, size) != 0) {
            // The cut-back is best effort; the entry is reported failed anyway.
        }
        result.Status = EntryWriteStatus::WriteFailed;
        return result;
    }
    SetIoResult(true);
    file->Size = offset + static_cast<off_t>(entry.Bytes.size());
    result.Position = static_cast<int32_t>(position);
    result.Size = static_cast<uint32_t>(entry.Bytes.size());
    return result;
}

EntryWriteResult AppendReportEntry(const std::string& dataFile, const std::vector<std::string>& lines,
                                   uint8_t callerFlags, const StoreOptions& options)
{
    PreparedEntry entry = PrepareReportEntry(lines, callerFlags, options);
    if (entry.Status != EntryWriteStatus::Ok)
        return WriteReportEntry(nullptr, entry);
    FileHandle fd(LockStoreFile(dataFile, O_RDWR | O_CREAT));
    StoreFile file;
    StoreFile* held = Held(fd, file);
    FitEntryToFile(entry, held, lines, callerFlags, options);
    return WriteReportEntry(held, entry);
}

std::optional<std::vector<std::string>> ReadReportEntry(const std::string& dataFile, const T_ReportIndex_rec& rec,
                                                        EntryReadStatus* status, std::vector<std::string>* readSoFar)
{
    EntryReadStatus dummy;
    EntryReadStatus& st = status ? *status : dummy;
    FileHandle fd(::open(dataFile.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.ok()) {
        SetIoResult(false);
        st = EntryReadStatus::NoFile;
        return std::nullopt;
    }
    auto size = FileSize(fd.get());
    if (!size) {
        SetIoResult(false);
        st = EntryReadStatus::NoFile;
        return std::nullopt;
    }
    SetIoResult(true);

    if (rec.Flags & IdxFlagPacked) {
        const int64_t start = rec.Position;
        if (start < 0 || start + 4 > *size) {
            st = EntryReadStatus::OutOfFile;
            return std::nullopt;
        }
        unsigned char head[4];
        if (!PReadAll(fd.get(), reinterpret_cast<char*>(head), 4, static_cast<off_t>(start))) {
            SetIoResult(false);
            st = EntryReadStatus::NoFile;
            return std::nullopt;
        }
        const std::size_t n = head[2] * 256u + head[3];
        if (start + 4 + static_cast<int64_t>(n) > *size) {
            st = EntryReadStatus::OutOfFile;
            return std::nullopt;
        }
        std::string packed(n, '\0');
        if (!PReadAll(fd.get(), packed.data(), n, static_cast<off_t>(start + 4))) {
            SetIoResult(false);
            st = EntryReadStatus::NoFile;
            return std::nullopt;
        }
        std::string text;
        if (RawInflate(packed, text) != InflateStatus::Ok) {
            st = EntryReadStatus::Damaged;
            return std::nullopt;
        }
        st = EntryReadStatus::Ok;
        return SplitCrLf(text);
    }

    const int64_t start = static_cast<int64_t>(rec.Position) * kDataRecordSize;
    if (rec.Position < 0 || start >= *size) {
        st = EntryReadStatus::OutOfFile;
        return std::nullopt;
    }
    if (rec.Lines < 2) {
        st = EntryReadStatus::Damaged;
        return std::nullopt;
    }
    // No stored line is longer than 255 bytes plus its count or line end,
    // and the STX pseudo-line takes at most one more; read no further.
    const int64_t bound = (static_cast<int64_t>(rec.Lines) + 1) * 258;
    const auto length = static_cast<std::size_t>(std::min<int64_t>(*size - start, bound));
    std::string buf(length, '\0');
    if (!PReadAll(fd.get(), buf.data(), length, static_cast<off_t>(start))) {
        SetIoResult(false);
        st = EntryReadStatus::NoFile;
        return std::nullopt;
    }
    return ReadPlain(buf, rec, start + static_cast<int64_t>(length) == *size, st, readSoFar);
}

std::optional<std::vector<T_ReportIndex_rec>> ReadIndexFileIfReadable(const std::string& indexFile)
{
    std::vector<T_ReportIndex_rec> recs;
    FileHandle fd(::open(indexFile.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.ok()) {
        SetIoResult(false);
        if (LastIoResult == ENOENT)
            return recs;
        return std::nullopt;
    }
    auto size = FileSize(fd.get());
    if (!size) {
        SetIoResult(false);
        return std::nullopt;
    }
    recs.resize(static_cast<std::size_t>(*size / kIndexRecordSize));
    const bool ok = PReadAll(fd.get(), reinterpret_cast<char*>(recs.data()), recs.size() * kIndexRecordSize, 0);
    SetIoResult(ok);
    if (!ok)
        return std::nullopt;
    return recs;
}

std::vector<T_ReportIndex_rec> ReadIndexFile(const std::string& indexFile)
{
    return ReadIndexFileIfReadable(indexFile).value_or(std::vector<T_ReportIndex_rec>{});
}

int32_t IndexRecordCount(const std::string& indexFile)
{
    struct stat st {};
    if (::stat(indexFile.c_str(), &st) != 0) {
        SetIoResult(false);
        return 0;
    }
    SetIoResult(true);
    return static_cast<int32_t>(std::min<off_t>(st.st_size / kIndexRecordSize, INT32_MAX));
}

std::optional<T_ReportIndex_rec> ReadIndexRecord(const std::string& indexFile, int32_t recNo)
{
    FileHandle fd(::open(indexFile.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.ok() || recNo < 0) {
        SetIoResult(false);
        return std::nullopt;
    }
    auto size = FileSize(fd.get());
    const off_t offset = static_cast<off_t>(recNo) * kIndexRecordSize;
    if (!size || offset + kIndexRecordSize > *size)
        return std::nullopt;
    T_ReportIndex_rec rec;
    const bool ok = PReadAll(fd.get(), reinterpret_cast<char*>(&rec), kIndexRecordSize, offset);
    SetIoResult(ok);
    if (!ok)
        return std::nullopt;
    return rec;
}

bool WriteIndexRecord(const std::string& indexFile, int32_t recNo, const T_ReportIndex_rec& rec)
{
    if (recNo < 0)
        return false;
    FileHandle fd(LockStoreFile(indexFile, O_RDWR));
    if (!fd.ok()) {
        SetIoResult(false);
        return false;
    }
    auto size = FileSize(fd.get());
    const off_t offset = static_cast<off_t>(recNo) * kIndexRecordSize;
    if (!size || offset + kIndexRecordSize > *size)
        return false;
    const bool ok = PWriteAll(fd.get(), reinterpret_cast<const char*>(&rec), kIndexRecordSize, offset);
    SetIoResult(ok);
    return ok;
}

int32_t RecordMovedBelow(const std::vector<T_ReportIndex_rec>& recs, int32_t recNo,
                         const std::function<bool(const T_ReportIndex_rec&)>& isIt)
{
    for (std::size_t n = static_cast<std::size_t>(std::max(recNo, -1) + 1); n < recs.size(); ++n) {
        if (isIt(recs[n]))
            return static_cast<int32_t>(n);
    }
    return -1;
}

int32_t ChangeIndexRecord(const std::string& indexFile, int32_t recNo,
                          const std::function<bool(const T_ReportIndex_rec&)>& isIt,
                          const std::function<bool(T_ReportIndex_rec&)>& change)
{
    if (recNo < 0)
        return -1;
    FileHandle fd(LockStoreFile(indexFile, O_RDWR));
    if (!fd.ok()) {
        SetIoResult(false);
        return -1;
    }
    const auto size = FileSize(fd.get());
    const off_t offset = static_cast<off_t>(recNo) * kIndexRecordSize;
    if (!size || offset + kIndexRecordSize > *size)
        return -1;
    T_ReportIndex_rec rec;
    if (!PReadAll(fd.get(), reinterpret_cast<char*>(&rec), kIndexRecordSize, offset)) {
        SetIoResult(false);
        return -1;
    }
    int32_t at = recNo;
    if (!isIt(rec)) {
        std::vector<T_ReportIndex_rec> below(static_cast<std::size_t>((*size - offset) / kIndexRecordSize) - 1);
        if (!PReadAll(fd.get(), reinterpret_cast<char*>(below.data()), below.size() * kIndexRecordSize,
                      offset + kIndexRecordSize)) {
            SetIoResult(false);
            return -1;
        }
        const auto found = std::find_if(below.begin(), below.end(), isIt);
        if (found != below.end()) {
            rec = *found;
            at = recNo + 1 + static_cast<int32_t>(found - below.begin());
        }
    }
    if (!change(rec))
        return -1;
    const bool ok = PWriteAll(fd.get(), reinterpret_cast<const char*>(&rec), kIndexRecordSize,
                              static_cast<off_t>(at) * kIndexRecordSize);
    SetIoResult(ok);
    return ok ? at : -1;
}

IndexInsertResult InsertIndexRecord(const std::string& indexFile, const T_ReportIndex_rec& rec)
{
    FileHandle fd(LockStoreFile(indexFile, O_RDWR | O_CREAT));
    StoreFile file;
    return InsertIndexRecord(Held(fd, file), rec);
}

IndexInsertResult InsertIndexRecord(StoreFile* file, const T_ReportIndex_rec& rec)
{
    IndexInsertResult result;
    if (!file) {
        SetIoResult(false);
        return result;
    }
    const int fd = file->Fd;
    const std::size_t count = static_cast<std::size_t>(file->Size / kIndexRecordSize);
    const std::string time = rec.TimeText();
    std::string bytes = RecordBytes(rec);
    // A record that a full disk stopped part way is cut off again: readers
    // take the index in whole records from its start.
    const auto appendRecord = [&] {
        if (PWriteAll(fd, bytes.data(), bytes.size(), static_cast<off_t>(count * kIndexRecordSize)))
            return true;
        SetIoResult(false);
        if (::ftruncate(fd, static_cast<off_t>(count * kIndexRecordSize)) != 0) {
            // Best effort; the record is reported failed anyway.
        }
        return false;
    };
    const auto appended = [&](std::string lastTime) {
        file->Size = static_cast<off_t>((count + 1) * kIndexRecordSize);
        file->LastTime = std::move(lastTime);
    };

    // Most reports come in time order: the last record's time (read once
    // while the index is held) shows that the new one simply goes after it.
    if (count > 0) {
        if (file->LastTime.empty()) {
            T_ReportIndex_rec last;
            if (!PReadAll(fd, reinterpret_cast<char*>(&last), kIndexRecordSize,
                          static_cast<off_t>((count - 1) * kIndexRecordSize))) {
                SetIoResult(false);
                return result;
            }
            file->LastTime = last.TimeText();
        }
        if (!(file->LastTime > time)) {
            if (!appendRecord())
                return result;
            appended(time);
            SetIoResult(true);
            result.Ok = true;
            result.RecNo = static_cast<int32_t>(count);
            result.AppendedAt = static_cast<int32_t>(count);
            return result;
        }
    }

    // Reports arrive nearly in time order, so only the tail later than the new
    // record is read, block by block from the end.
    constexpr std::size_t kBlock = 256;
    // Blocks are kept as read, newest first, and joined once: putting each in
    // front of the others would copy a long tail over and over.
    std::vector<std::vector<T_ReportIndex_rec>> blocks;
    std::size_t pos = count;
    for (bool more = count > 0; more;) {
        const std::size_t from = pos > kBlock ? pos - kBlock : 0;
        std::vector<T_ReportIndex_rec> block(pos - from);
        if (!PReadAll(fd, reinterpret_cast<char*>(block.data()), block.size() * kIndexRecordSize,
                     static_cast<off_t>(from * kIndexRecordSize))) {
            SetIoResult(false);
            return result;
        }
        std::size_t i = block.size();
        while (i > 0 && block[i - 1].TimeText() > time)
            --i;
        block.erase(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(i));
        blocks.push_back(std::move(block));
        pos = from + i;
        more = i == 0 && from > 0;
    }
    std::vector<T_ReportIndex_rec> tail;  // records pos..count-1
    tail.reserve(count - pos);
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block)
        tail.insert(tail.end(), block->begin(), block->end());

    // Append first, so that an interrupted move still leaves the report listed.
    if (!appendRecord())
        return result;
    if (!tail.empty()) {
        bytes.append(reinterpret_cast<const char*>(tail.data()), tail.size() * kIndexRecordSize);
        if (!PWriteAll(fd, bytes.data(), bytes.size(), static_cast<off_t>(pos * kIndexRecordSize))) {
            SetIoResult(false);
            // A move cut short doubles one record and loses another, and the
            // report is offered again: the later records go back where they
            // were and the appended one is cut off, as best we can.
            const std::string before = bytes.substr(kIndexRecordSize);
            if (PWriteAll(fd, before.data(), before.size(), static_cast<off_t>(pos * kIndexRecordSize))
                && ::ftruncate(fd, static_cast<off_t>(count * kIndexRecordSize)) != 0) {
                // Best effort; the record is reported failed anyway.
            }
            return result;
        }
    }
    appended(tail.empty() ? time : tail.back().TimeText());
    SetIoResult(true);
    result.Ok = true;
    result.RecNo = static_cast<int32_t>(pos);
    result.AppendedAt = static_cast<int32_t>(count);
    result.Moved = pos < count;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (tail[i].PrintState & 1)
            result.PrintQueueMoves.push_back({tail[i].PrintQueueRec, static_cast<int32_t>(pos + 1 + i)});
    }
    return result;
}

IndexInsertResult IndexWrittenEntry(const std::string& indexFile, T_ReportIndex_rec& rec, const EntryWriteResult& entry)
{
    FileHandle fd(LockStoreFile(indexFile, O_RDWR | O_CREAT));
    StoreFile file;
    return IndexWrittenEntry(Held(fd, file), indexFile, rec, entry);
}

IndexInsertResult IndexWrittenEntry(StoreFile* file, const std::string& indexFile, T_ReportIndex_rec& rec,
                                    const EntryWriteResult& entry)
{
    rec.Position = entry.Position;
    rec.Lines = entry.Lines;
    rec.Flags = entry.Flags;
    IndexInsertResult result = InsertIndexRecord(file, rec);
    if (!result.Ok)
        ErrorText().Set("StoreReportEntry+ " + indexFile);
    return result;
}

StoreEntryResult StoreReportEntry(const std::string& dataFile, const std::string& indexFile, T_ReportIndex_rec rec,
                                  const std::vector<std::string>& lines, const StoreOptions& options)
{
    StoreEntryResult result;
    result.Entry = AppendReportEntry(dataFile, lines, rec.Flags, options);
    if (!result.Entry.ok()) {
        ErrorText().Set("StoreReportEntry+ " + dataFile);
        return result;
    }
    result.Index = IndexWrittenEntry(indexFile, rec, result.Entry);
    return result;
}

} // namespace kestova
