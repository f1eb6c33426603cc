#pragma once
// Folder and file names of the day store, shared by every writer and reader
// of both programs. Folders end in "/"; dataDir ends in "/".

#include "core/Tables.h"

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

// The exchange sub-folders a day folder may hold, without the final "/": by
// number 00..64, then by name, each once.
std::vector<std::string> ExchangeFolderNames(const ExchangeNameList& exchangeNames);

} // namespace kestova
