/*
 * Reads and writes an INI settings file by loading all its lines on every call, so each read sees
 * the file as it is on disk and no values are cached. Section and key names match after trimming
 * blanks and folding ASCII case, and the first matching section and key win. Writes change the
 * line list and go through Rewrite(), which leaves the file alone when its bytes and permissions
 * already match and otherwise writes it atomically with CRLF line ends. Writes record lastWriteOk_
 * and LastIoResult; reads that fail to load note the error and return the default.
 */
#include "core/IniFile.h"

#include "core/TextRoutines.h"
#include "platform/AtomicFile.h"
#include "platform/ErrorLog.h"
#include "platform/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace kestova {

namespace {

// ReadString cuts a value to this many characters; ReadWholeString does not.
constexpr std::size_t kMaxValueLength = 254;
const char* const kFlagTexts[2] = {"FALSE", "TRUE"};
// Word lists for WriteWord and ReadListIndex are separated by '|', as in "LOW|HIGH".
const CharSet kWordDelims("|");

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Only a to z are folded, so bytes above 127 must match exactly; "Main" equals "MAIN".
bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z')
            x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<unsigned char>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// "[name]" with blanks allowed around the brackets and the name; what
// follows the first "]" (a comment, say) is no part of the name.
bool SectionHeader(std::string_view line, std::string_view& name)
{
    line = Trim(line);
    if (line.empty() || line.front() != '[')
        return false;
    // "  [ Main ] ;x" gives "Main"; a line with "[" but no "]" is no header.
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos)
        return false;
    name = Trim(line.substr(1, close - 1));
    return true;
}

// "key=value"; comments (";") and lines without "=" are no key lines.
bool KeyLine(std::string_view line, std::string_view& key, std::string_view& value)
{
    line = Trim(line);
    if (line.empty() || line.front() == ';' || line.front() == '[')
        return false;
    // Splits at the first '=', so "a=b=c" gives key "a" and value "b=c".
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return false;
    key = Trim(line.substr(0, eq));
    value = Trim(line.substr(eq + 1));
    return true;
}

// The file's lines; a missing file has none. Any other failure returns the
// error number. A file saved as UTF-16 is not read: written back, its lines
// would be split and joined as single bytes and the file lost to its editor.
int LoadLines(const std::string& path, std::vector<std::string>& lines, std::string* original = nullptr)
{
    std::string data;
    int err = ReadWholeFile(path, data);
    // EILSEQ marks the UTF-16 case. The data is cleared so no lines come from it, and writers stop
    // at the error.
    if (err == 0 && SavedAsUtf16(data)) {
        err = EILSEQ;
        data.clear();
    }
    lines.clear();
    // A file copied twice in text mode ends its lines CR CR LF; the extra CR
    // belongs to the line end, not to the value. Any other CR ends a line
    // too, as in a file saved with CR alone: no value can hold one.
    for (std::string& line : SplitLines(WithoutByteOrderMark(data))) {
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::size_t start = 0;
        // "a=1\rb=2\r\r" first loses its trailing CRs, then splits into "a=1" and "b=2".
        for (std::size_t cr = line.find('\r'); cr != std::string::npos; cr = line.find('\r', start)) {
            lines.push_back(line.substr(start, cr - start));
            start = cr + 1;
        }
        lines.push_back(line.substr(start));
    }
    if (original)
        *original = std::move(data);
    // A missing file reads as empty, so a write then creates it.
    return err == ENOENT ? 0 : err;
}

bool HasMode(const std::string& path, mode_t mode)
{
    struct stat st {};
    // Compares all permission bits, setuid, setgid and sticky included; a file that cannot be
    // stat'ed never matches.
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 07777) == mode;
}

// Index of the first header line of the section; lines.size() when absent.
std::size_t FindSection(const std::vector<std::string>& lines, std::string_view section)
{
    const std::string_view wanted = Trim(section);
    std::string_view name;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (SectionHeader(lines[i], name) && SameText(name, wanted))
            return i;
    return lines.size();
}

// One past the last line of the section whose header is at headerIndex.
std::size_t SectionEnd(const std::vector<std::string>& lines, std::size_t headerIndex)
{
    std::string_view name;
    std::size_t i = headerIndex + 1;
    // The section runs to the next header of any name, or to the end of the file.
    while (i < lines.size() && !SectionHeader(lines[i], name))
        ++i;
    return i;
}

} // namespace

void TIniFile::CheckSection() const
{
    if (section_.empty())
        throw ENoIniSection(fileName_);
}

void TIniFile::WriteString(const std::string& key, const std::string& value)
{
    CheckSection();
    // A line break in a value would forge further lines of the file.
    const std::string_view text = FirstLine(value);

    std::vector<std::string> lines;
    std::string original;
    int err = LoadLines(fileName_, lines, &original);
    if (err == 0) {
        const std::size_t header = FindSection(lines, section_);
        if (header < lines.size()) {
            const std::size_t end = SectionEnd(lines, header);
            const std::string_view wantedKey = Trim(key);
            bool replaced = false;
            std::string_view k, v;
            for (std::size_t i = header + 1; i < end && !replaced; ++i) {
                if (KeyLine(lines[i], k, v) && SameText(k, wantedKey)) {
                    // The key keeps the file's own spelling, and the old line's blanks around '='
                    // are dropped.
                    lines[i] = std::string(k) + "=" + std::string(text);
                    replaced = true;
                }
            }
            if (!replaced) {
                // New keys go after the last non-blank line of the section. In
                // ["[A]","x=1","","[B]"] the key lands at index 2, keeping the blank line before
                // [B].
                std::size_t at = end;
                while (at > header + 1 && Trim(lines[at - 1]).empty())
                    --at;
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at),
                             std::string(wantedKey) + "=" + std::string(text));
            }
        } else {
            // A blank line separates the new section from non-blank text before it.
            if (!lines.empty() && !Trim(lines.back()).empty())
                lines.emplace_back();
            lines.push_back("[" + section_ + "]");
            lines.push_back(std::string(Trim(key)) + "=" + std::string(text));
        }

        Rewrite(lines, original);
        return;
    }
    // Only a load failure reaches here, so this records a failed write.
    lastWriteOk_ = err == 0;
    LastIoResult = static_cast<int16_t>(err);
}

void TIniFile::Rewrite(const std::vector<std::string>& lines, const std::string& original)
{
    // A mark the file starts with stays, as every other line does.
    std::string data(original.starts_with(Utf8ByteOrderMark) ? Utf8ByteOrderMark : std::string_view());
    for (const std::string& line : lines) {
        data += line;
        data += "\r\n";
    }
    int err = 0;
    // Rewriting the same bytes would only cost a sync; the collector
    // writes a whole section of mostly unchanged values every minute.
    mode_t mode = fileMode_;
    struct stat st {};
    // Bits listed in keptMode_ are taken over from the file as it is now, on top of fileMode_.
    if (keptMode_ != 0 && ::stat(fileName_.c_str(), &st) == 0)
        mode |= st.st_mode & keptMode_;
    if (data != original || !HasMode(fileName_, mode))
        err = WriteFileAtomically(RewriteTarget(fileName_), data, mode);
    lastWriteOk_ = err == 0;
    LastIoResult = static_cast<int16_t>(err);
}

std::string TIniFile::ReadErrorText() const
{
    const int err = ReadError();
    return err == 0 ? std::string() : "Cannot read the settings file " + fileName_ + ": " + std::strerror(err);
}

int TIniFile::ReadError() const
{
    // A failure noted by an earlier read is reported first; otherwise the file is loaded again to
    // check it.
    if (readFailure_ != 0)
        return readFailure_;
    std::vector<std::string> lines;
    return LoadLines(fileName_, lines);
}

std::vector<std::string> TIniFile::ReadSections()
{
    std::vector<std::string> lines;
    std::vector<std::string> names;
    if (const int err = LoadLines(fileName_, lines)) {
        NoteReadFailure(err);
        return names;
    }
    std::string_view name;
    for (const std::string& line : lines)
        if (SectionHeader(line, name))
            names.emplace_back(name);
    return names;
}

void TIniFile::EditSection(const std::string& section, const std::function<void(std::vector<std::string>&, std::size_t)>& edit)
{
    std::vector<std::string> lines;
    std::string original;
    const int err = LoadLines(fileName_, lines, &original);
    if (err != 0) {
        lastWriteOk_ = false;
        LastIoResult = static_cast<int16_t>(err);
        return;
    }
    const std::size_t header = FindSection(lines, section);
    // A missing section counts as a successful write with nothing changed.
    if (header == lines.size()) {
        lastWriteOk_ = true;
        LastIoResult = 0;
        return;
    }
    edit(lines, header);
    Rewrite(lines, original);
}

void TIniFile::EraseSection(const std::string& section)
{
    // Every copy goes: with one left, the readers would find it instead.
    EditSection(section, [&section](std::vector<std::string>& lines, std::size_t header) {
        // After each erase the lines are searched again from the start, until FindSection() finds
        // no copy.
        for (; header < lines.size(); header = FindSection(lines, section))
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(header),
                        lines.begin() + static_cast<std::ptrdiff_t>(SectionEnd(lines, header)));
    });
}

void TIniFile::RenameSection(const std::string& section, const std::string& newName)
{
    // Only the first section with that name is renamed.
    EditSection(section, [&](std::vector<std::string>& lines, std::size_t header) { lines[header] = "[" + newName + "]"; });
}

void TIniFile::WriteUpperString(const std::string& key, const std::string& value)
{
    WriteString(key, UpperStr(value));
}

void TIniFile::WriteInteger(const std::string& key, int32_t value)
{
    CheckSection();
    WriteString(key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& key, bool value)
{
    CheckSection();
    WriteString(key, kFlagTexts[value ? 1 : 0]);
}

void TIniFile::WriteWord(const std::string& key, const std::string& wordList, uint8_t position)
{
    CheckSection();
    // position counts from 0 while ExtractWord counts from 1, so position 1 in "A|B|C" writes "B".
    // A position past the last word writes an empty value.
    if (position >= WordCount(wordList, kWordDelims))
        WriteString(key, "");
    else
        WriteString(key, ExtractWord(position + 1, wordList, kWordDelims));
}

std::string TIniFile::ReadString(const std::string& key, const std::string& def)
{
    return ReadValue(key, def, kMaxValueLength);
}

std::string TIniFile::ReadWholeString(const std::string& key, const std::string& def)
{
    return ReadValue(key, def, std::string::npos);
}

std::string TIniFile::ReadValue(const std::string& key, const std::string& def, std::size_t maxLength)
{
    CheckSection();
    std::vector<std::string> lines;
    if (const int err = LoadLines(fileName_, lines)) {
        NoteReadFailure(err);
        return def;
    }
    const std::size_t header = FindSection(lines, section_);
    if (header == lines.size())
        return def;
    const std::size_t end = SectionEnd(lines, header);
    const std::string_view wantedKey = Trim(key);
    std::string_view k, v;
    for (std::size_t i = header + 1; i < end; ++i)
        if (KeyLine(lines[i], k, v) && SameText(k, wantedKey))
            return std::string(v.substr(0, maxLength));
    return def;
}

std::string TIniFile::ReadUpperString(const std::string& key, const std::string& def)
{
    return UpperStr(ReadString(key, def));
}

int32_t TIniFile::ReadNumber(const std::string& key, int32_t def, std::size_t maxLength)
{
    // The default goes in as text, so a missing key parses back to def.
    const std::string text = ReadString(key, std::to_string(def));
    int32_t value = 0;
    // A value that is too long or not a whole integer gives the default: with ReadByte's limit of
    // 3, "1000" gives def.
    if (text.size() > maxLength || !StrictTextToLong(text, value))
        return def;
    return value;
}

uint8_t TIniFile::ReadByte(const std::string& key, uint8_t def)
{
    return static_cast<uint8_t>(ReadNumber(key, def, 3));
}

int16_t TIniFile::ReadSmallInt(const std::string& key, int16_t def)
{
    return static_cast<int16_t>(ReadNumber(key, def, 6));
}

int32_t TIniFile::ReadLongInt(const std::string& key, int32_t def)
{
    return ReadNumber(key, def, 12);
}

bool TIniFile::ReadBool(const std::string& key, bool def)
{
    // The value is uppercased first, so "yes" and "True" count as true; anything else, or a
    // missing key, gives def.
    const std::string text = ReadUpperString(key, "");
    if (text == "TRUE" || text == "YES")
        return true;
    if (text == "FALSE" || text == "NO")
        return false;
    return def;
}

uint8_t TIniFile::ReadListIndex(const std::string& key, const std::string& wordList, uint8_t def)
{
    const std::string text = ReadUpperString(key, "");
    const int count = WordCount(wordList, kWordDelims);
    for (int i = 1; i <= count; ++i)
        if (ExtractWord(i, wordList, kWordDelims) == text)
            return static_cast<uint8_t>(i - 1);
    return def;
}

} // namespace kestova
