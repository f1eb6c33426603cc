#pragma once
// The settings-file class of both programs: one INI-format file, one current
// section, one value read or written at a time. Nothing of the file is kept
// in memory: every read reads the file, every write rewrites it at once.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kestova {

// Raised by a read or write before a section was chosen; what() is the full
// name of the settings file.
class ENoIniSection : public std::runtime_error {
public:
    explicit ENoIniSection(const std::string& fileName) : std::runtime_error(fileName) {}
};

class TIniFile {
public:
    TIniFile() = default;

    const std::string& GetSection() const { return section_; }
    void SetSection(const std::string& section) { section_ = section; }
    const std::string& GetFileName() const { return fileName_; }
    void SetFileName(const std::string& fileName)
    {
        fileName_ = fileName;
        readFailure_ = 0;
    }
    // Mode of the file as rewritten; 0600 since settings may hold passwords.
    // kept: bits taken over from the file as it stands at each rewrite.
    void SetFileMode(mode_t mode, mode_t kept = 0)
    {
        fileMode_ = mode;
        keptMode_ = kept;
    }

    // A failed write stores nothing and raises nothing; LastWriteOk() and
    // LastIoResult tell the caller.
    void WriteString(const std::string& key, const std::string& value);
    void WriteUpperString(const std::string& key, const std::string& value);
    void WriteInteger(const std::string& key, int32_t value);
    void WriteBool(const std::string& key, bool value);
    // Word number position (0-based) of the "|"-separated list; "" when the
    // list has no such word.
    void WriteWord(const std::string& key, const std::string& wordList, uint8_t position);

    // The stored value without surrounding blanks (at most 254 characters),
    // or def when the file, section or key is missing.
    std::string ReadString(const std::string& key, const std::string& def);
    // The same without the cut, for a folder path: cut short it would name
    // another folder.
    std::string ReadWholeString(const std::string& key, const std::string& def);
    std::string ReadUpperString(const std::string& key, const std::string& def);
    // Malformed, empty, too long or missing values give the default.
    uint8_t ReadByte(const std::string& key, uint8_t def);
    int16_t ReadSmallInt(const std::string& key, int16_t def);
    int32_t ReadLongInt(const std::string& key, int32_t def);
    // TRUE/YES and FALSE/NO in any case; anything else gives the default.
    bool ReadBool(const std::string& key, bool def);
    // 0-based position of the value in the "|"-separated (upper-case) list.
    uint8_t ReadListIndex(const std::string& key, const std::string& wordList, uint8_t def);

    // The names of every section in file order (trimmed); none when the file
    // is missing or unreadable. Needs no current section.
    std::vector<std::string> ReadSections();
    // Removes the section (matched as the readers match it) with all its
    // keys, every copy of it where the file holds more than one.
    void EraseSection(const std::string& section);
    // Gives the section (matched as the readers match it) the header
    // newName in one rewrite, keys and all.
    void RenameSection(const std::string& section, const std::string& newName);

    bool LastWriteOk() const { return lastWriteOk_; }
    // Why the file, present, cannot be read (its values would all be the
    // defaults and no write would store anything); 0 when it reads or is
    // missing. A read since the file was named that failed and gave its
    // default counts too, though the file reads again by now.
    int ReadError() const;
    // "Cannot read the settings file <name>: <reason>" when ReadError says
    // so, else empty: the one wording of both programs.
    std::string ReadErrorText() const;

private:
    std::string ReadValue(const std::string& key, const std::string& def, std::size_t maxLength);
    void CheckSection() const;
    // Loads the file, lets edit change the section's lines (its header at
    // the given index) and writes them back; a missing section is no error.
    void EditSection(const std::string& section,
                     const std::function<void(std::vector<std::string>&, std::size_t)>& edit);
    // Writes lines back unless they are what the file holds already.
    void Rewrite(const std::vector<std::string>& lines, const std::string& original);
    int32_t ReadNumber(const std::string& key, int32_t def, std::size_t maxLength);
    // The first one is kept: the caller asks once after a run of reads.
    void NoteReadFailure(int err)
    {
        if (readFailure_ == 0)
            readFailure_ = err;
    }

    std::string fileName_;
    std::string section_;
    int readFailure_ = 0;
    bool lastWriteOk_ = true;
    mode_t fileMode_ = 0600;
    mode_t keptMode_ = 0;
};

} // namespace kestova
