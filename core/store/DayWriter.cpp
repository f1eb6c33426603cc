#include "core/store/DayWriter.h"

#include "platform/ErrorLog.h"
#include "platform/FileIo.h"
#include "platform/FolderPath.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <zlib.h>

namespace kestova {

namespace {

// A box waits for the operator: the store's file locks are let go before it
// shows, so the other program's writer never waits on them meanwhile. They
// are taken again at the files' next use.
class UnlockedBoxes final : public MessageBoxService {
public:
    explicit UnlockedBoxes(MessageBoxService& boxes) : boxes_(boxes) {}
    MsgResult Show(MsgKind kind, const std::string& title, const std::string& text, MsgButtons buttons) override
    {
        DayFiles::ReleaseThreadLocks();
        return boxes_.Show(kind, title, text, buttons);
    }

private:
    MessageBoxService& boxes_;
};

void MakeFolder(const std::string& folder, MessageBoxService* messages)
{
    if (!messages) {
        CreateKestovaPath(folder);
        return;
    }
    UnlockedBoxes boxes(*messages);
    CreateKestovaPath(folder, &boxes);
}

void StartDay(MadeFolders& made, const std::string& today)
{
    if (made.MadeOn != today) {
        made.MadeOn = today;
        made.Made.clear();
        made.Checked.clear();
        made.Found.clear();
    }
}

} // namespace

std::string DayDataFolder(MadeFolders& made, uint64_t pass, const std::string& today, const std::string& dayFolder,
                          const std::string& sub)
{
    if (sub.empty())
        return dayFolder;
    StartDay(made, today);
    const std::string named = dayFolder + sub;
    // A folder renamed or removed since (by the operator, the other program)
    // is looked up again: made anew, it would split the day in two folders.
    // Asked once a pass, not for each of the pass's reports.
    if (const auto found = made.Found.find(named); found != made.Found.end()) {
        if (found->second.SeenInPass == pass || FolderPathExists(found->second.Folder)) {
            found->second.SeenInPass = pass;
            return found->second.Folder;
        }
    }
    std::string folder = ResolvePathNoCase(dayFolder, sub);
    made.Found.insert_or_assign(named, MadeFolders::FoundFolder{folder, pass});
    return folder;
}

void MakeStoreFolders(MadeFolders& made, const std::string& today, const std::string& dayFolder,
                      const std::string& dataFolder)
{
    StartDay(made, today);
    if (dataFolder != made.LastMadeFolder) {
        made.LastMadeFolder = dataFolder;
        if (made.Made.insert(dataFolder).second)
            MakeFolder(dataFolder, made.Messages);
    }
    if (dayFolder != made.LastMadeDayFolder) {
        made.LastMadeDayFolder = dayFolder;
        if (made.Made.insert(dayFolder).second)
            MakeFolder(dayFolder, made.Messages);
    }
}

std::string DayText(const QDateTime& now)
{
    const QDate d = now.date();
    // One conversion from the day number, not one for each part asked.
    int year = 0, month = 0, day = 0;
    d.getDate(&year, &month, &day);
    if (!d.isValid() || year < 1 || year > 9999)
        return {};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", year, month, day);
    return buf;
}

std::string TimeText(const QDateTime& now)
{
    const QTime t = now.time();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", t.hour(), t.minute(), t.second());
    return buf;
}

EntryWriteResult WriteDataEntry(MadeFolders& made, DayFiles& files, const std::string& dataFolder,
                                const std::string& dataFile, const std::vector<std::string>& lines,
                                uint8_t callerFlags, const StoreOptions& options)
{
    PreparedEntry entry = PrepareReportEntry(lines, callerFlags, options);
    if (entry.Status != EntryWriteStatus::Ok)
        return WriteReportEntry(nullptr, entry);
    const std::string path = dataFolder + dataFile;
    StoreFile* file = files.Use(path);
    if (!file) {
        made.LastMadeFolder = dataFolder;
        MakeFolder(dataFolder, made.Messages);
        file = files.Use(path);
    }
    FitEntryToFile(entry, file, lines, callerFlags, options);
    EntryWriteResult result = WriteReportEntry(file, entry);
    if (file && !result.ok())
        files.Close(path);
    return result;
}

namespace {

// The CRC-32 of the entry's bytes as dataFile holds them now; nullopt when
// they cannot be read (the file gone, cut short, or no regular file).
std::optional<uint32_t> EntryCrc(const std::string& dataFile, const EntryWriteResult& entry)
{
    FileHandle fd(::open(dataFile.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const off_t start = (entry.Flags & IdxFlagPacked) != 0 ? off_t{entry.Position}
                                                           : off_t{entry.Position} * kDataRecordSize;
    std::string bytes(entry.Size, '\0');
    if (!PReadAll(fd.get(), bytes.data(), bytes.size(), start))
        return std::nullopt;
    return static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

// Whether named's entry lies in the data file of group (its name's
// extension) that rec goes to.
bool SameDataFile(const T_ReportIndex_rec& named, int group, const T_ReportIndex_rec& rec)
{
    constexpr uint8_t kFolder = IdxFlagSubDir | IdxFlagNamedSubDir;
    if (named.Group != group || (named.Flags & kFolder) != (rec.Flags & kFolder))
        return false;
    return (rec.Flags & IdxFlagSubDir) == 0 || named.Exchange == rec.Exchange;
}

// The end of the farthest read of a reader following rec: a plain entry is
// read at most 258 bytes a line, a packed one 4 + 65535 bytes.
int64_t ReadReach(const T_ReportIndex_rec& rec)
{
    if (rec.Flags & IdxFlagPacked)
        return int64_t{rec.Position} + 4 + static_cast<int64_t>(kMaxPackedData);
    return int64_t{rec.Position} * kDataRecordSize + (std::max<int64_t>(rec.Lines, 2) + 1) * 258;
}

// Where a new entry of rec's data file may start so that no record of the
// index whose entry the file lost reads it. Records beyond any tail a crash
// can lose are taken for damaged ones and left alone.
off_t PastLostEntries(const std::string& dataFile, const std::string& indexFile, const T_ReportIndex_rec& rec,
                      off_t size)
{
    const std::size_t dot = dataFile.rfind('.');
    const auto digit = [&dataFile](std::size_t at) {
        return std::isdigit(static_cast<unsigned char>(dataFile[at])) != 0;
    };
    if (dot == std::string::npos || dataFile.size() != dot + 3 || !digit(dot + 1) || !digit(dot + 2))
        return size;
    const int group = (dataFile[dot + 1] - '0') * 10 + (dataFile[dot + 2] - '0');
    int64_t floor = size;
    for (const T_ReportIndex_rec& named : ReadIndexFile(indexFile)) {
        if (!SameDataFile(named, group, rec) || named.Position < 0)
            continue;
        const int64_t reach = ReadReach(named);
        if (reach <= size || reach > static_cast<int64_t>(size) + static_cast<int64_t>(kMaxInflatedSize))
            continue;
        EntryReadStatus status = EntryReadStatus::Damaged;
        ReadReportEntry(dataFile, named, &status);
        // One that failed to read may be lost too.
        if (status == EntryReadStatus::CutShort || status == EntryReadStatus::OutOfFile
            || status == EntryReadStatus::NoFile)
            floor = std::max(floor, reach);
    }
    return static_cast<off_t>(floor);
}

} // namespace

bool EntryStillInFile(const std::string& dataFile, const EntryWriteResult& entry)
{
    const std::optional<uint32_t> crc = EntryCrc(dataFile, entry);
    return crc && *crc == entry.Crc;
}

StoreEntryResult StoreInDay(MadeFolders& made, DayFiles& files, const std::string& dayFolder,
                            const std::string& dataFolder, const std::string& dataFile, const std::string& indexFile,
                            T_ReportIndex_rec& rec, const std::vector<std::string>& lines,
                            const StoreOptions& options,
                            const std::function<void(const T_ReportIndex_rec&)>& beforeIndex)
{
    const StorePass pass(files);
    StoreEntryResult result;
    const std::string dataPath = dataFolder + dataFile;
    if (!made.Checked.contains(dataPath)) {
        if (StoreFile* file = files.Use(dataPath)) {
            made.Checked.insert(dataPath);
            file->Size = PastLostEntries(dataPath, dayFolder + indexFile, rec, file->Size);
        }
    }
    result.Entry = WriteDataEntry(made, files, dataFolder, dataFile, lines, rec.Flags, options);
    if (!result.Entry.ok()) {
        ErrorText().Set("StoreReportEntry+ " + dataFolder + dataFile);
        return result;
    }
    if (beforeIndex) {
        T_ReportIndex_rec written = rec;
        written.Position = result.Entry.Position;
        written.Lines = result.Entry.Lines;
        written.Flags = result.Entry.Flags;
        beforeIndex(written);
    }
    const std::string indexPath = dayFolder + indexFile;
    StoreFile* index = files.Use(indexPath);
    result.Index = IndexWrittenEntry(index, indexPath, rec, result.Entry);
    if (!result.Index.Ok) {
        if (index)
            files.Close(indexPath);
        // The record is owed: the retry must know the entry again by its
        // bytes. Read back here, off the path of every other report.
        result.Entry.Crc = EntryCrc(dataFolder + dataFile, result.Entry).value_or(0);
    }
    return result;
}

} // namespace kestova
