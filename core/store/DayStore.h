#pragma once
// Folder and file names of the day store, shared by every writer and reader
// of both programs. Folders end in "/"; dataDir ends in "/".

#include "core/Tables.h"
#include "core/store/ReportIndex.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestova {

// dataDir + "M" + yyyymm + "/"
std::string MonthFolder(const std::string& dataDir, std::string_view yyyymmdd);
// MonthFolder + "Day" + dd + "/"
std::string DayFolder(const std::string& dataDir, std::string_view yyyymmdd);
// dayFolder + yyyymmdd + ".IDX"
std::string ReportIndexFile(const std::string& dayFolder, std::string_view yyyymmdd);
// dataFolder + yyyymmdd + "." + group as two digits
std::string ReportDataFile(const std::string& dataFolder, std::string_view yyyymmdd, uint8_t group);

// Exchange names are compared and filed with the blanks at both ends cut.
std::string TrimBlanks(std::string_view s);

// Names from tables, peers and headers become folder names only when they
// are one part that stays in its folder: not empty, "." or "..", and without
// "/", a backslash or control characters.
bool SafePathPart(std::string_view name);

// The exchange sub-folder for an exchange number and index flags: "" without
// flag 10h; with 10h and 08h the trimmed exchange name + "/"; with 10h alone
// the number as two digits + "/". A name that is not safe as one path part
// (empty after trimming, ".", "..", holding "/" or control characters) gives
// the two-digit folder instead.
std::string ExchangeSubDir(uint8_t exchange, uint8_t flags, const ExchangeNameList& exchangeNames);
// The folder of a day that holds exchange's data files: the exchange
// sub-folder is found whatever letter case another table gave its name.
std::string ExchangeDataFolder(const std::string& dayFolder, uint8_t exchange, uint8_t flags,
                               const ExchangeNameList& exchangeNames);

// The text a reader appends to a stored report's header line: its report
// group and RRN, and the record number as five characters ("Report Group"
// and "RRN" left out in the Halvik edition).
std::string HeaderSuffix(const T_ReportIndex_rec& rec, int32_t currentRecNo, bool halvik,
                         const ClassificationTables& tables);

// The exchange sub-folders a day folder may hold, without the final "/": by
// number 00..64, then by name, each once.
std::vector<std::string> ExchangeFolderNames(const ExchangeNameList& exchangeNames);
// Of the folders a day folder holds (present), those that are one of wanted
// whatever their letter case, in the order of wanted, each once: a name
// changed in case only still names its exchange's folders of earlier days.
std::vector<std::string> ExchangeFoldersPresent(const std::vector<std::string>& present,
                                                const std::vector<std::string>& wanted);

// The data files of the day yyyymmdd that the store writes: in the day
// folder and in each of its exchange sub-folders, named yyyymmdd.00 .. .40.
std::vector<std::string> DayDataFiles(const std::string& dataDir, const std::string& yyyymmdd);
// Appends AAh filler so the file ends on a multiple of 64 with at least five
// filler bytes after the last packed block (64 - r for r below 60, else
// 128 - r). onlyUnaligned: leaves an aligned file alone. False on an I/O error.
bool PadDataFile(const std::string& path, bool onlyUnaligned);

} // namespace kestova
