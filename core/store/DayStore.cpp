/*
 * Builds the paths of the day store and works on its data files. A month folder is "M" plus the
 * first six date characters, and a day folder inside it is "Day" plus the day digits. The index
 * and data files are named after the date, and exchange subfolders are named by number or by a
 * trimmed exchange name. DayDataFiles collects a day's data files from the day folder and its
 * direct subfolders, and PadDataFile pads one file to a 64-byte boundary under its store lock.
 */
#include "core/store/DayStore.h"

#include "core/Mnemonics.h"
#include "core/TextRoutines.h"
#include "core/store/DayFiles.h"
#include "core/store/ReportIndex.h"
#include "platform/FileIo.h"
#include "platform/FileLock.h"
#include "platform/FolderList.h"
#include "platform/Paths.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>

namespace kestova {

namespace {

// Entries of folder, without "." and "..".
bool IsKind(const std::string& path, mode_t kind)
{
    // lstat does not follow links, so a symbolic link counts as neither a file nor a folder.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

} // namespace

// Accepts only one path component: not empty, not "." or "..", and free of control characters,
// DEL, '/' and '\\'.
bool SafePathPart(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\')
            return false;
    }
    return true;
}

std::string TrimBlanks(std::string_view s)
{
    // Only spaces are trimmed; all-space or empty input gives an empty string.
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos)
        return {};
    const std::size_t e = s.find_last_not_of(' ');
    return std::string(s.substr(b, e - b + 1));
}

std::string MonthFolder(const std::string& dataDir, std::string_view yyyymmdd)
{
    // dataDir is joined as is, so it must end with a separator.
    return dataDir + "M" + std::string(yyyymmdd.substr(0, 6)) + "/";
}

std::string DayFolder(const std::string& dataDir, std::string_view yyyymmdd)
{
    // A date shorter than 8 characters gives "Day/" with no digits.
    std::string dd = yyyymmdd.size() >= 8 ? std::string(yyyymmdd.substr(6, 2)) : std::string();
    return MonthFolder(dataDir, yyyymmdd) + "Day" + dd + "/";
}

std::string ReportIndexFile(const std::string& dayFolder, std::string_view yyyymmdd)
{
    return dayFolder + std::string(yyyymmdd) + ".IDX";
}

std::string ReportDataFile(const std::string& dataFolder, std::string_view yyyymmdd, uint8_t group)
{
    return dataFolder + std::string(yyyymmdd) + "." + WordToText(group, 2, true);
}

std::string ExchangeSubDir(uint8_t exchange, uint8_t flags, const ExchangeNameList& exchangeNames)
{
    // Without the subfolder flag the data lie in the day folder itself.
    if ((flags & IdxFlagSubDir) == 0)
        return {};
    // The name is used only for an exchange inside the list whose trimmed name is a safe part;
    // otherwise the two-digit number is used.
    if ((flags & IdxFlagNamedSubDir) != 0 && exchange < exchangeNames.size()) {
        std::string name = TrimBlanks(exchangeNames[exchange]);
        if (SafePathPart(name))
            return name + "/";
    }
    return WordToText(exchange, 2, true) + "/";
}

std::string ExchangeDataFolder(const std::string& dayFolder, uint8_t exchange, uint8_t flags,
                               const ExchangeNameList& exchangeNames)
{
    const std::string sub = ExchangeSubDir(exchange, flags, exchangeNames);
    // A subfolder path is resolved against dayFolder through ResolvePathNoCase.
    return sub.empty() ? dayFolder : ResolvePathNoCase(dayFolder, sub);
}

std::string HeaderSuffix(const T_ReportIndex_rec& rec, int32_t currentRecNo, bool halvik,
                         const ClassificationTables& tables)
{
    // Halvik headers carry only the record number.
    if (halvik)
        return " " + LongToText(currentRecNo, 5, false);
    const int group = RrnToType(tables, rec.Rrn).Group;
    return " Report Group:" + WordToText(static_cast<uint16_t>(group), 2, true) + " RRN:"
        + WordToText(static_cast<uint16_t>(rec.Rrn), 5, true) + " " + LongToText(currentRecNo, 5, false);
}

std::vector<std::string> ExchangeFolderNames(const ExchangeNameList& exchangeNames)
{
    std::vector<std::string> names;
    auto add = [&names](std::string sub) {
        if (!sub.empty() && sub.back() == '/')
            sub.pop_back();
        if (SafePathPart(sub) && std::find(names.begin(), names.end(), sub) == names.end())
            names.push_back(std::move(sub));
    };
    // Covers exchanges 0 to 64 inclusive, numbers first and then names, with the trailing slash
    // stripped and duplicates dropped.
    for (int i = 0; i <= 64; ++i)
        add(ExchangeSubDir(static_cast<uint8_t>(i), IdxFlagSubDir, exchangeNames));
    for (int i = 0; i <= 64; ++i)
        add(ExchangeSubDir(static_cast<uint8_t>(i), IdxFlagSubDir | IdxFlagNamedSubDir, exchangeNames));
    return names;
}

std::vector<std::string> ExchangeFoldersPresent(const std::vector<std::string>& present,
                                                const std::vector<std::string>& wanted)
{
    std::vector<std::string> found;
    for (const std::string& name : wanted) {
        for (const std::string& folder : present) {
            // Matches regardless of case and returns the folder names as they are on disk, in the
            // order of wanted.
            if (UpperStr(folder) == UpperStr(name) && std::find(found.begin(), found.end(), folder) == found.end())
                found.push_back(folder);
        }
    }
    return found;
}

std::vector<std::string> DayDataFiles(const std::string& dataDir, const std::string& yyyymmdd)
{
    std::vector<std::string> files;
    const std::string day = DayFolder(dataDir, yyyymmdd);
    const auto collect = [&](const std::string& folder) {
        for (const std::string& name : ListFolder(folder)) {
            const std::string path = folder + name;
            // A data file is a regular file named exactly date, '.', then two digits, for example
            // the date plus ".07"; ".41" and above are skipped.
            if (!IsKind(path, S_IFREG) || name.size() != yyyymmdd.size() + 3 || name.compare(0, 8, yyyymmdd) != 0
                || name[8] != '.')
                continue;
            const char a = name[9], b = name[10];
            if (a < '0' || a > '9' || b < '0' || b > '9' || (a - '0') * 10 + (b - '0') > 40)
                continue;
            files.push_back(path);
        }
    };
    // Only the day folder and its direct subfolders are searched, one level deep.
    collect(day);
    for (const std::string& name : ListFolder(day)) {
        if (IsKind(day + name, S_IFDIR))
            collect(day + name + "/");
    }
    return files;
}

bool PadDataFile(const std::string& path, bool onlyUnaligned)
{
    // LockStoreFile lets this thread's writers release their locks first, so the lock never waits
    // on its own thread.
    FileHandle fd(LockStoreFile(path, O_RDWR | O_CLOEXEC));
    if (!fd.ok())
        return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return false;
    const int r = static_cast<int>(st.st_size % 64);
    if (onlyUnaligned && r == 0)
        return true;
    // The fill is never less than five bytes: size remainder 36 gets 28 bytes and reaches 128,
    // while remainder 61 gets 67 bytes and reaches the boundary after the next one.
    const int fill = r < 60 ? 64 - r : 128 - r;
    const std::string filler(static_cast<std::size_t>(fill), '\xAA');
    // The filler is written at the old end of the file.
    return PWriteAll(fd.get(), filler.data(), filler.size(), st.st_size);
}

} // namespace kestova
