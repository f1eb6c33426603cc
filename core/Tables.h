#pragma once
// The classification tables: RRN to report group, sounds, exchange names,
// filters, group names and retention times. GUI-free: the collector reads
// "Kestova.RRN", "Kestova.Exc" and "Kestova.Fil" through the same code.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestova {

#pragma pack(push, 1)
struct T_Rrn_Lst {
    int16_t Rrn = 0;
    uint8_t Group = 0;
    uint8_t SoundNbr = 0;
    uint8_t CallOut = 0;
};
#pragma pack(pop)
static_assert(sizeof(T_Rrn_Lst) == 5);

struct T_Sound_Lst {
    uint8_t Nbr = 0;
    std::string WaveFile;
};

// The file a sound's wave names: a name without its folder lies in the data
// folder; "" stays "".
std::string SoundWavePath(const std::string& dataDir, const std::string& wave);

struct T_Filter_rec {
    std::string Name;  // at most 37 characters
    std::string Mask;  // at most 40 characters, '1' = group passes
};

// The lines of a table file's text, each cut to maxLength. A file copied
// twice in text mode ends its lines CR CR LF: every CR before the LF counts
// as part of the line end. With singleByteLetters, a text marked as UTF-8
// gives its letters as the single bytes report text holds ("?" for one
// that has none), before the lines are cut.
std::vector<std::string> TableTextLines(std::string_view text, std::size_t maxLength = std::string::npos,
                                        bool singleByteLetters = false);
// The lines of a table file found in dataDir whatever its letter case;
// nothing when it is missing or cannot be read. unreadPath (when given)
// names a file that is there but did not read, and is empty otherwise.
std::optional<std::vector<std::string>> ReadTableLines(const std::string& dataDir, const char* name,
                                                       std::size_t maxLength = std::string::npos,
                                                       std::string* unreadPath = nullptr,
                                                       bool singleByteLetters = false);
// Rewrites dataDir's table file (keeping the spelling of an existing one)
// through a temporary file, so a failure leaves the old one whole. Returns
// the errno, 0 on success; path names the file.
int WriteTableFile(const std::string& dataDir, const char* name, const std::string& data, std::string& path);
// The same with lines, each ended by CR LF.
int WriteTableLines(const std::string& dataDir, const char* name, const std::vector<std::string>& lines,
                    std::string& path);

// One line of "Kestova.RRN" without its line end: " 00168 01 05 Y".
std::string RrnFileLine(const T_Rrn_Lst& entry);

constexpr int RrnTableSize = 2000;
constexpr int ExchangeCount = 65;   // exchanges 0..64
using ExchangeNameList = std::array<std::string, ExchangeCount>;
constexpr int FilterCount = 62;     // filters 0..61
constexpr int GroupCount = 41;      // groups 0..40
// Retention of a report group that no table line sets, in months.
constexpr uint8_t DefaultRetentionMonths = 60;

class ClassificationTables {
public:
    static constexpr std::array<uint8_t, 61> DefaultDeleteMonths()
    {
        std::array<uint8_t, 61> months{};
        months[0] = 1;
        for (int g = 1; g < GroupCount; ++g)
            months[g] = DefaultRetentionMonths;
        return months;
    }

    // Positions 1..RrnCount are in use (1 is the zero sentinel); index 0 is unused
    // so positions read as they are counted in the file.
    std::array<T_Rrn_Lst, RrnTableSize + 1> RrnTable{};
    int16_t RrnCount = 1;
    std::array<T_Sound_Lst, 100> SoundTable{};
    ExchangeNameList ExchangeNames{};
    std::array<T_Filter_rec, FilterCount> FilterTable{};
    std::array<std::string, GroupCount> GroupNames{};
    // Retention in months per group; 60 until a table file says otherwise, so
    // a group missing from the file never reads as "keep nothing".
    std::array<uint8_t, 61> DeleteMonths = DefaultDeleteMonths();

    void SetSystemDefaults();
    // Each reads from / writes to dataDir (ending in "/"); file names match
    // regardless of case.
    void ReadRrnLstFromFile(const std::string& dataDir);
    // firstRetentionGroup: the lowest group whose retention the filter file
    // may set (the viewer's own file starts at 1).
    void ReadSettings(const std::string& dataDir, int firstRetentionGroup = 1);
    // False when a file could not be written (the error text says which).
    // The exchange and filter files are not written while the last reading
    // found them but could not read them.
    bool SaveSettings(const std::string& dataDir);
    // True while the last reading found the filter file but could not read
    // it: the retention times are not the file's.
    bool FilterFileUnread() const { return !unreadFilterFile_.empty(); }
    // "Kestova.RRN": positions 1 (the sentinel) to RrnCount, in table order.
    bool SaveRrnTable(const std::string& dataDir);
    // "Kestova.Snd": sounds 1 to 99, number as two digits, a blank, the wave file.
    // Refused while the last reading found the file but could not read it.
    bool SaveSoundTable(const std::string& dataDir);

private:
    // The sound file the last reading found but could not read; "" when none.
    std::string unreadSoundFile_;
    // The same for the exchange file.
    std::string unreadExchangeFile_;
    // The same for the filter file.
    std::string unreadFilterFile_;
};

} // namespace kestova
