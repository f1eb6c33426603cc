#include "core/Tables.h"

#include "core/TextRoutines.h"
#include "platform/AtomicFile.h"
#include "platform/ErrorLog.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kestova {

namespace {

constexpr const char* kRrnFile = "Kestova.RRN";
constexpr const char* kSoundFile = "Kestova.Snd";
constexpr const char* kExchangeFile = "Kestova.Exc";
constexpr const char* kFilterFile = "Kestova.Fil";

constexpr std::size_t kRrnLineMax = 152;
constexpr std::size_t kSettingsLineMax = 255;
constexpr std::size_t kMaskLength = 40;
// The months field has two columns; more would overflow into the next field.
constexpr uint8_t kMaxWrittenMonths = 99;

constexpr const char* kSystemSoundNames[6] = {
    "",
    "(Windows) Asterisk",
    "(Windows) Exclamation",
    "(Windows) Critical stop",
    "(Windows) Question",
    "(Windows) Default Sound",
};

// Columns first..first+count-1 (counted from 1) as far as the line reaches.
std::string Columns(const std::string& line, std::size_t first, std::size_t count = std::string::npos)
{
    if (first - 1 >= line.size())
        return {};
    return line.substr(first - 1, count);
}

bool StartsWith(const std::string& line, const char* prefix)
{
    return line.compare(0, std::strlen(prefix), prefix) == 0;
}

// A number field read as TextToWord reads it; a value outside lo..hi ends
// the reading of the file.
int32_t RangedNumber(const std::string& field, int32_t lo, int32_t hi, const char* what)
{
    const int32_t value = TextToLong(field);
    if (value < lo || value > hi)
        throw std::runtime_error(std::string(what) + " out of range: " + field);
    return value;
}

// One line of "Kestova.RRN" whose columns 2-6 are rrnText; throws when a
// field does not read in its range.
T_Rrn_Lst RrnEntry(const std::string& line, const std::string& rrnText)
{
    T_Rrn_Lst entry;
    // An RRN read as 0 would be written back as the sentinel line, and lost.
    entry.Rrn = static_cast<int16_t>(RangedNumber(TrimRightStr(rrnText), 1, 32767, "RRN"));
    entry.Group = static_cast<uint8_t>(RangedNumber(TrimRightStr(Columns(line, 8, 2)), 0, 255, "group"));
    if (Columns(line, 10, 2) == " A")
        entry.SoundNbr = 64;
    else if (line.size() <= 11)
        entry.SoundNbr = 0;
    else
        entry.SoundNbr = static_cast<uint8_t>(RangedNumber(Columns(line, 10, 3), 0, 255, "sound"));
    entry.CallOut = (line.size() >= 14 && line[13] == 'Y') ? 1 : 0;
    return entry;
}

std::string TwoDigits(unsigned value)
{
    return WordToText(static_cast<uint16_t>(value), 2, true);
}

// One table file written whole; false, with the error text naming the file,
// when it could not be.
bool SaveOneTable(const char* caller, const std::string& dataDir, const char* name, const std::string& data)
{
    std::string failedPath;
    try {
        std::string path;
        if (const int err = WriteTableFile(dataDir, name, data, path)) {
            failedPath = path + ": " + std::strerror(err);
            throw std::runtime_error("write failed");
        }
        return true;
    } catch (...) {
        RecordException(caller, std::current_exception(), failedPath);
        return false;
    }
}

} // namespace

std::optional<std::vector<std::string>> ReadTableLines(const std::string& dataDir, const char* name,
                                                       std::size_t maxLength, std::string* unreadPath,
                                                       bool singleByteLetters)
{
    if (unreadPath)
        unreadPath->clear();
    const std::optional<std::string> path = FindPathNoCase(dataDir, name);
    if (!path)
        return std::nullopt;
    std::string text;
    // Read as empty, a file saved as UTF-16 would be saved over with the defaults.
    if (ReadWholeFile(*path, text) != 0 || SavedAsUtf16(text)) {
        if (unreadPath)
            *unreadPath = *path;
        return std::nullopt;
    }
    return TableTextLines(text, maxLength, singleByteLetters);
}

std::vector<std::string> TableTextLines(std::string_view text, std::size_t maxLength, bool singleByteLetters)
{
    const bool utf8 = singleByteLetters && text.starts_with(Utf8ByteOrderMark);
    std::vector<std::string> lines = SplitLines(WithoutByteOrderMark(text));
    for (std::string& line : lines) {
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (utf8)
            line = Utf8AsLatin1(line);
        if (line.size() > maxLength)
            line.resize(maxLength);
    }
    return lines;
}

std::string SoundWavePath(const std::string& dataDir, const std::string& wave)
{
    return wave.empty() || wave.front() == '/' ? wave : IncludeTrailingSlash(dataDir) + wave;
}

int WriteTableFile(const std::string& dataDir, const char* name, const std::string& data, std::string& path)
{
    const std::optional<std::string> existing = FindPathNoCase(dataDir, name);
    path = existing ? *existing : IncludeTrailingSlash(dataDir) + name;
    // A table linked in from another data folder stays linked.
    // The umask decides whether the group sharing the data folder rewrites it.
    const int err = WriteFileAtomically(RewriteTarget(path), data, ModeAllowedByUmask(0666));
    LastIoResult = static_cast<int16_t>(err);
    return err;
}

int WriteTableLines(const std::string& dataDir, const char* name, const std::vector<std::string>& lines,
                    std::string& path)
{
    std::string data;
    for (const std::string& line : lines)
        data += line + "\r\n";
    return WriteTableFile(dataDir, name, data, path);
}

std::string RrnFileLine(const T_Rrn_Lst& entry)
{
    std::string line = " ";
    line += WordToText(static_cast<uint16_t>(entry.Rrn), 5, true);
    line += ' ';
    line += TwoDigits(entry.Group);
    line += ' ';
    // Two columns hold the sound: a number past 99 (a hand edit) would lose
    // its first digit and come back as a sound that plays. It plays nothing,
    // as 0 does.
    line += TwoDigits(entry.SoundNbr <= 99 ? entry.SoundNbr : 0);
    line += entry.CallOut == 1 ? " Y" : " N";
    return line;
}

void ClassificationTables::SetSystemDefaults()
{
    try {
        ExchangeNames[0] = "All Exchanges";
        for (int n = 1; n <= 63; ++n)
            ExchangeNames[n].clear();
        FilterTable[0].Name = "No Filter Selected";
        for (int n = 1; n <= 60; ++n) {
            FilterTable[n].Name.clear();
            FilterTable[n].Mask = std::string(kMaskLength, '1');
        }
    } catch (...) {
        RecordException("SetSystemDefaults", std::current_exception());
    }
}

void ClassificationTables::ReadRrnLstFromFile(const std::string& dataDir)
{
    std::string stage;
    try {
        std::string lastRrn;
        // A bad line is left out and noted, and the rest is read: the RRN
        // dialog and the call-out setup write the table back whole, so
        // stopping here would drop every later RRN from the file.
        std::exception_ptr firstError;
        std::string unread;
        const auto rrnLines = ReadTableLines(dataDir, kRrnFile, kRrnLineMax, &unread);
        if (!unread.empty()) {
            // Emptied, the table would classify nothing and be saved so.
            firstError = std::make_exception_ptr(std::runtime_error("RRN file unreadable"));
            stage = unread + ": cannot be read, table kept";
        } else {
            RrnTable[1] = T_Rrn_Lst{};
            RrnCount = 1;
        }
        if (const auto& lines = rrnLines) {
            for (const std::string& line : *lines) {
                const std::string rrnText = Columns(line, 2, 5);
                if (rrnText == lastRrn || rrnText == "00000")
                    continue;
                // A blank line holds no RRN; read as 0 it would break the
                // order the lookup bisects.
                if (TrimRightStr(line).empty())
                    continue;
                if (RrnCount >= RrnTableSize) {
                    if (!firstError)
                        firstError = std::make_exception_ptr(std::runtime_error("RRN table full"));
                    break;
                }
                try {
                    RrnTable[RrnCount + 1] = RrnEntry(line, rrnText);
                    ++RrnCount;
                    lastRrn = rrnText;
                } catch (...) {
                    if (!firstError)
                        firstError = std::current_exception();
                }
            }
            // The lookup bisects: an RRN a hand edit put out of order would
            // lose its group, sound and call-out, and hide its neighbours.
            std::stable_sort(RrnTable.begin() + 2, RrnTable.begin() + RrnCount + 1,
                             [](const T_Rrn_Lst& a, const T_Rrn_Lst& b) { return a.Rrn < b.Rrn; });
            // Sorted next to its first, a repeat would be dropped by the next
            // reading of the table written back: the first line of an RRN
            // holds, now and after a save.
            const auto last = std::unique(RrnTable.begin() + 2, RrnTable.begin() + RrnCount + 1,
                                          [](const T_Rrn_Lst& a, const T_Rrn_Lst& b) { return a.Rrn == b.Rrn; });
            const auto kept = static_cast<int16_t>(last - RrnTable.begin() - 1);
            if (kept != RrnCount && !firstError)
                firstError = std::make_exception_ptr(std::runtime_error("RRN repeated"));
            std::fill(last, RrnTable.begin() + RrnCount + 1, T_Rrn_Lst{});
            RrnCount = kept;
        }

        // Saving the empty names over an unread file would lose every wave file.
        const auto lines = ReadTableLines(dataDir, kSoundFile, std::string::npos, &unreadSoundFile_);
        if (!unreadSoundFile_.empty() && !firstError) {
            firstError = std::make_exception_ptr(std::runtime_error("sound file unreadable"));
            stage = unreadSoundFile_ + ": cannot be read";
        }
        // An unread file leaves the names in memory: a reread (the RRN
        // dialog's Cancel) would otherwise silence every alarm sound.
        if (unreadSoundFile_.empty()) {
            for (int n = 1; n <= 99; ++n) {
                SoundTable[n].Nbr = static_cast<uint8_t>(n);
                SoundTable[n].WaveFile.clear();
            }
        }
        if (lines) {
            for (const std::string& line : *lines) {
                if (line.size() < 2 || !(line[0] == ' ' || (line[0] >= '0' && line[0] <= '9'))
                    || !(line[1] >= '0' && line[1] <= '9'))
                    continue;
                const int32_t n = TextToLong(line.substr(0, 2));
                if (n >= 6 && n <= 99)
                    SoundTable[n].WaveFile = Columns(line, 4);
                else if (n >= 1 && n <= 5)
                    SoundTable[n].WaveFile = kSystemSoundNames[n];
            }
        }
        if (firstError)
            std::rethrow_exception(firstError);
    } catch (...) {
        RecordException("ReadRrnLstFromFile", std::current_exception(), stage);
    }
}

void ClassificationTables::ReadSettings(const std::string& dataDir, int firstRetentionGroup)
{
    std::string stage;
    try {
        // A bad line is left out and noted, and the rest is read: start-up
        // saves both files right after, so stopping here would drop every
        // later name, filter and retention time from them.
        std::exception_ptr firstError;
        const auto noteError = [&firstError] {
            if (!firstError)
                firstError = std::current_exception();
        };
        // An exchange file that is there but does not read keeps the names
        // as they stand: start-up saves right after, and would write the
        // defaults over every name of the file.
        const auto exchangeLines = ReadTableLines(dataDir, kExchangeFile, kSettingsLineMax, &unreadExchangeFile_, true);
        if (!unreadExchangeFile_.empty()) {
            firstError = std::make_exception_ptr(std::runtime_error("exchange file unreadable"));
            stage = unreadExchangeFile_ + ": cannot be read, names kept";
        } else if (const auto& lines = exchangeLines) {
            for (const std::string& line : *lines) {
                if (!StartsWith(line, "EXCH"))
                    continue;
                try {
                    const int32_t n = RangedNumber(Columns(line, 5, 2), 0, 32767, "exchange");
                    if (n <= 63)
                        ExchangeNames[n] = Columns(line, 8, 17);
                } catch (...) {
                    noteError();
                }
            }
        }

        // A filter file that is there but does not read keeps the table as
        // it stands: the default retention would let housekeeping delete
        // what the file keeps longer, and a save would write it over the file.
        const auto filterLines = ReadTableLines(dataDir, kFilterFile, kSettingsLineMax, &unreadFilterFile_);
        if (!unreadFilterFile_.empty()) {
            firstError = std::make_exception_ptr(std::runtime_error("filter file unreadable"));
            stage += (stage.empty() ? "" : "; ") + unreadFilterFile_ + ": cannot be read, table kept";
        } else if (const auto& lines = filterLines) {
            for (const std::string& line : *lines) {
                if (StartsWith(line, "FILTER")) {
                    try {
                        const int32_t n = RangedNumber(Columns(line, 7, 2), 0, 32767, "filter");
                        if (n >= 1 && n <= 61) {
                            FilterTable[n].Mask = Columns(line, 10, kMaskLength);
                            FilterTable[n].Name = Columns(line, 53, 34);
                        }
                    } catch (...) {
                        noteError();
                    }
                }
                if (StartsWith(line, "REPORTGROUPDELETETIME")) {
                    try {
                        const int32_t g = RangedNumber(Columns(line, 22, 2), 0, 32767, "group");
                        if (g >= firstRetentionGroup && g <= 40) {
                            const std::string months = Columns(line, 25, 2);
                            // A field that is no number would read as 0 months
                            // and empty the group's store at the next housekeeping.
                            DeleteMonths[g] = StartsWithNumber(months)
                                                  ? static_cast<uint8_t>(RangedNumber(months, 0, 255, "months"))
                                                  : DefaultRetentionMonths;
                            GroupNames[g] = Columns(line, 30, 34);
                        }
                    } catch (...) {
                        noteError();
                    }
                }
            }
        } else {
            for (int g = firstRetentionGroup; g <= 40; ++g)
                DeleteMonths[g] = DefaultRetentionMonths;
        }
        if (firstError)
            std::rethrow_exception(firstError);
    } catch (...) {
        RecordException("ReadSettings", std::current_exception(), stage);
    }
}

bool ClassificationTables::SaveSettings(const std::string& dataDir)
{
    std::string failedPath;
    try {
        if (unreadExchangeFile_.empty()) {
            std::string exc;
            for (int n = 0; n <= 63; ++n)
                exc += "EXCH" + TwoDigits(static_cast<unsigned>(n)) + "=" + std::string(FirstLine(ExchangeNames[n])) + "\r\n";
            if (WriteTableFile(dataDir, kExchangeFile, exc, failedPath) != 0)
                throw std::runtime_error("write failed");
        }

        if (!unreadFilterFile_.empty()) {
            failedPath = unreadFilterFile_ + ": not read, kept as it is";
            throw std::runtime_error("not read");
        }
        std::string fil;
        for (int n = 1; n <= 61; ++n) {
            std::string mask = FilterTable[n].Mask;
            // Keeps the name in its columns; a missing mask character blocks
            // its group, as "0" does.
            if (mask.size() < kMaskLength)
                mask.resize(kMaskLength, '0');
            fil += "FILTER" + TwoDigits(static_cast<unsigned>(n)) + "=" + mask + " : " + std::string(FirstLine(FilterTable[n].Name)) + "\r\n";
        }
        for (int g = 1; g <= 40; ++g) {
            const unsigned months = std::min<unsigned>(DeleteMonths[g], kMaxWrittenMonths);
            fil += "REPORTGROUPDELETETIME" + TwoDigits(static_cast<unsigned>(g)) + "=" + TwoDigits(months) + ",1,"
                   + std::string(FirstLine(GroupNames[g])) + "\r\n";
        }
        if (WriteTableFile(dataDir, kFilterFile, fil, failedPath) != 0)
            throw std::runtime_error("write failed");
        if (!unreadExchangeFile_.empty()) {
            failedPath = unreadExchangeFile_ + ": not read, kept as it is";
            throw std::runtime_error("not read");
        }
        return true;
    } catch (...) {
        RecordException("SaveSettings", std::current_exception(), failedPath);
        return false;
    }
}

bool ClassificationTables::SaveRrnTable(const std::string& dataDir)
{
    std::string rrn;
    for (int n = 1; n <= RrnCount && n <= RrnTableSize; ++n)
        rrn += RrnFileLine(RrnTable[n]) + "\r\n";
    return SaveOneTable("SaveRrnTable", dataDir, kRrnFile, rrn);
}

bool ClassificationTables::SaveSoundTable(const std::string& dataDir)
{
    if (!unreadSoundFile_.empty()) {
        RecordException("SaveSoundTable", std::make_exception_ptr(std::runtime_error("not read")),
                        unreadSoundFile_ + ": not read, kept as it is");
        return false;
    }
    std::string snd;
    for (int n = 1; n <= 99; ++n)
        snd += TwoDigits(SoundTable[n].Nbr) + " " + (n <= 5 ? kSystemSoundNames[n] : SoundTable[n].WaveFile) + "\r\n";
    return SaveOneTable("SaveSoundTable", dataDir, kSoundFile, snd);
}

} // namespace kestova
