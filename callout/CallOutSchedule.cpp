/*
 * Reads the trigger file and the schedule file of the data folder as text and turns them into the
 * trigger list and the record fields of the schedule line in force; the editors' lines are read
 * and written here too. Reading goes through ReadDataFileText, which tells a missing file (empty
 * text) from one that is there but unreadable or UTF-16 (nullopt). Writing goes through
 * WriteTableLines, and a failure is recorded under the calling routine's name.
 */
#include "callout/CallOutSchedule.h"

#include "core/Tables.h"
#include "core/TextRoutines.h"
#include "platform/ErrorLog.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"

#include <QDateTime>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <stdexcept>

namespace kestova {

namespace {

// Empty when the file is missing; nullopt when it is there but does not read,
// or is saved as UTF-16, where no line reads and OK would save the list over it.
std::optional<std::string> ReadDataFileText(const std::string& dataDir, const char* name,
                                            std::string* unreadPath = nullptr)
{
    std::string text;
    // A file not found leaves text empty, so a missing file reads as an empty one.
    if (const auto path = FindPathNoCase(dataDir, name))
        if (ReadWholeFile(*path, text) != 0 || SavedAsUtf16(text)) {
            if (unreadPath)
                *unreadPath = *path;
            return std::nullopt;
        }
    // A mark an editor put before the first line would hide that line. It
    // says UTF-8: triggers are found in, and names go into, single-byte text.
    if (text.starts_with(Utf8ByteOrderMark)) {
        const std::string_view rest = WithoutByteOrderMark(text);
        return Utf8AsLatin1(rest);
    }
    return text;
}

std::string ReadDataFile(const std::string& dataDir, const char* name, std::string* unreadPath)
{
    if (unreadPath)
        unreadPath->clear();
    // An unreadable file reads as empty here; only unreadPath tells it apart.
    return ReadDataFileText(dataDir, name, unreadPath).value_or(std::string());
}

std::optional<std::vector<std::string>> ReadDataLines(const std::string& dataDir, const char* name)
{
    const std::optional<std::string> text = ReadDataFileText(dataDir, name);
    if (!text)
        return std::nullopt;
    return SplitLines(*text);
}

bool WriteDataFile(const std::string& dataDir, const char* name, const std::vector<std::string>& lines,
                   const char* routine)
{
    std::string path;
    const int err = WriteTableLines(dataDir, name, lines, path);
    if (err == 0)
        return true;
    // The error is recorded with the file's path and the system text for err.
    RecordException(routine, std::make_exception_ptr(std::runtime_error("write failed")),
                    path + ": " + std::strerror(err));
    return false;
}

} // namespace

std::vector<std::string> ParseTriggerStrings(std::string_view fileText)
{
    std::vector<std::string> out;
    for (const std::string& line : SplitLines(fileText)) {
        // Only lines starting with 'T' are triggers.
        if (line.empty() || line[0] != 'T')
            continue;
        std::string_view text(line);
        std::string message;
        if (const auto bar = text.find('|'); bar != std::string_view::npos) {
            // The message is what follows the first '|', at most 400 characters; the search texts
            // come from the part before it.
            message = std::string(text.substr(bar + 1, 400));
            text = text.substr(0, bar);
        }
        std::string first = ExtractWord(1, text, "+");
        // The first '+' word loses its leading character (the line's 'T') and keeps at most 300; a
        // line with nothing there yields no entry.
        first = first.empty() ? std::string() : first.substr(1, 300);
        if (first.empty())
            continue;
        out.push_back(first);
        for (int w = 2; w <= 4; ++w)
            out.push_back(w <= WordCount(text, "+") ? ExtractWord(w, text, "+") : std::string("F"));
        out.push_back(message.empty() ? std::string("F") : message);
    }
    return out;
}

std::vector<std::string> ScheduleFields(std::string_view line)
{
    constexpr int fieldCount = 10;
    // Start of each marker's number; npos when missing.
    std::size_t at[fieldCount + 2];
    std::fill(std::begin(at), std::end(at), std::string_view::npos);
    std::size_t from = 0;
    for (int k = 1; k <= fieldCount; ++k) {
        const std::string marker = " " + std::to_string(k) + ")";
        const std::size_t pos = line.find(marker, from);
        // at[k] is the marker's digit, one past its space.
        at[k] = pos == std::string_view::npos ? pos : pos + 1;
        if (pos != std::string_view::npos)
            from = pos + marker.size();
    }
    std::vector<std::string> fields(fieldCount);
    for (int k = 1; k < fieldCount; ++k) {
        if (at[k] == std::string_view::npos || at[k + 1] == std::string_view::npos)
            continue;
        // start skips the digit, the ')' and one separator. Example: in "a 1) Bob 2) 555", at[1]
        // is 2 and start 5; at[2] is 9, so the field is "Bob", ending before the space of " 2)".
        const std::size_t start = at[k] + 3;
        // A next marker right after this one gives an empty field and keeps the length below from
        // wrapping.
        if (at[k + 1] < start + 1)
            continue;
        fields[static_cast<std::size_t>(k - 1)] = std::string(line.substr(start, at[k + 1] - 1 - start));
    }
    // Marker 10 has two digits, so its field starts 4 past at and runs to the line's end.
    if (at[fieldCount] != std::string_view::npos && at[fieldCount] + 4 <= line.size())
        fields[fieldCount - 1] = std::string(line.substr(at[fieldCount] + 4));
    return fields;
}

ScheduleReading ParseCallOutSchedule(std::string_view fileText, const QDateTime& now)
{
    ScheduleReading out;
    // 19 characters, the same as a line's start, so plain text comparison orders the times.
    const std::string nowText = now.toString("yyyy, MM, dd, hh:mm").toStdString();
    std::string inForce;
    bool haveNext = false;
    for (std::string line : SplitLines(fileText)) {
        // A CR left inside a value would end a dial command early.
        line = OneLine(std::move(line));
        // A blank line would compare before every start and end the schedule.
        if (TrimStr(line).empty())
            continue;
        const std::string start = line.substr(0, 19);
        // Every line not after now replaces inForce, so the last such line in file order wins; the
        // next is the first later line in file order.
        if (start <= nowText) {
            inForce = line;
        } else if (!haveNext) {
            haveNext = true;
            out.NextScheduleStart = line.substr(0, 20);
            const auto part = [&line](std::size_t pos, std::size_t n) {
                return pos < line.size() ? line.substr(pos, n) : std::string();
            };
            // Takes positions 0-3, 6-7, 10-11, 14-15 and 17-18 of "yyyy, mm, dd, hh:mm", giving
            // "yyyymmddhhmm"; a short line gives empty pieces.
            out.ScheduleSwitchTime = part(0, 4) + part(6, 2) + part(10, 2) + part(14, 2) + part(17, 2);
        }
    }
    TCallOutRecord& r = out.Schedule;
    // With no line in force, inForce is empty and every field is set empty.
    r.ScheduleStart.Set(inForce.substr(0, 20));
    // The markers' order is not the record's: 2) is Person2 and 3) Number1; each Set cuts the text
    // to its field's width.
    const std::vector<std::string> f = ScheduleFields(inForce);
    r.Person1.Set(f[0]);
    r.Person2.Set(f[1]);
    r.Number1.Set(f[2]);
    r.Standby1.Set(f[3]);
    r.Number2.Set(f[4]);
    r.Standby2.Set(f[5]);
    r.EmailList1.Set(f[6]);
    r.EmailList2.Set(f[7]);
    r.Sms1.Set(f[8]);
    r.Sms2.Set(f[9]);
    return out;
}

std::vector<std::string> ReadTriggerFile(const std::string& dataDir, std::string* unreadPath)
{
    return ParseTriggerStrings(ReadDataFile(dataDir, kTriggerFile, unreadPath));
}

ScheduleReading ReadScheduleFile(const std::string& dataDir, const QDateTime& now, std::string* unreadPath)
{
    return ParseCallOutSchedule(ReadDataFile(dataDir, kScheduleFile, unreadPath), now);
}

std::optional<std::vector<std::string>> ReadScheduleLines(const std::string& dataDir)
{
    return ReadDataLines(dataDir, kScheduleFile);
}

std::optional<std::vector<std::string>> ReadTriggerLines(const std::string& dataDir)
{
    return ReadDataLines(dataDir, kTriggerFile);
}

bool WriteScheduleLines(const std::string& dataDir, const std::vector<std::string>& lines)
{
    return WriteDataFile(dataDir, kScheduleFile, lines, "WriteScheduleLines");
}

bool WriteTriggerLines(const std::string& dataDir, const std::vector<std::string>& lines)
{
    return WriteDataFile(dataDir, kTriggerFile, lines, "WriteTriggerLines");
}

} // namespace kestova
