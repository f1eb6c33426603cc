#pragma once
// The RRN lookup of the classification table, and the operator's mnemonic
// file "Kestova.Mnm": explanation texts that the store inserts, marked with
// "||", into chosen reports before writing them.

#include "core/Tables.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kestova {

class TThreadStringList;

// Result of one RRN lookup; all 0 when the RRN is not in the table.
struct RrnLookup {
    int16_t Group = 0;
    int16_t RrnSoundNbr = 0;
    uint8_t RrnCallOut = 0;
    uint8_t RrnFound = 0;
};

// Bisection over table positions 1..RrnCount (ascending Rrn). A fault (a
// count beyond the table) is recorded as "RrnToType " and gives all 0.
RrnLookup RrnToType(const ClassificationTables& tables, int16_t Rrn);

#pragma pack(push, 1)
struct T_Mnem_rec {
    int16_t Rrn = 0;
    uint8_t Exchange = 0;     // 0 when the block had no exchange line
    int32_t FirstPair = -1;   // indexes into MnemSearch/MnemReplace, -1 = none
    int32_t LastPair = -1;
};
#pragma pack(pop)
static_assert(sizeof(T_Mnem_rec) == 11);

constexpr int MnemTableSize = 3200;
// Reading stops once this many RRN lines are taken; the last of them never
// gets pairs and is dropped, so at most MnemMaxBlocks - 1 blocks take effect.
constexpr int MnemMaxBlocks = 50;

class MnemonicTable {
public:
    std::vector<T_Mnem_rec> MnemTable = std::vector<T_Mnem_rec>(MnemTableSize);
    int16_t MnemLast = -1;  // index of the last used block; -1 = none loaded
    std::vector<std::string> MnemSearch;
    std::vector<std::string> MnemReplace;
    bool MnemSubstitute = false;  // replace the found text instead of keeping it
    bool MnemPopUp = false;       // matching reports get the pop-up line
    bool MnemLoaded = false;      // set while loading; stays set after a fault

    // Reads "Kestova.Mnm" from dataDir (name matched ignoring case) and returns
    // the listing lines for the terminal, without line ends. A missing file
    // leaves the table empty and gives no listing; a fault is recorded as
    // "LoadMnemData+ " (or "LoadMnemData ") and also gives no listing.
    std::vector<std::string> LoadMnemData(const std::string& dataDir,
                                          const ExchangeNameList& exchangeNames,
                                          bool halvik);

    // Applies the blocks of (rrn, exchange) to the report lines; returns
    // MnemPopUpHit.
    bool Substitute(std::vector<std::string>& lines, int16_t rrn, uint8_t exchange) const;
    bool Substitute(TThreadStringList& lines, int16_t rrn, uint8_t exchange) const;
};

} // namespace kestova
