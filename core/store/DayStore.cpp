#include "core/store/DayStore.h"

#include "core/TextRoutines.h"
#include "core/store/ReportIndex.h"

#include <algorithm>

namespace kestova {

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
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos)
        return {};
    const std::size_t e = s.find_last_not_of(' ');
    return std::string(s.substr(b, e - b + 1));
}

std::string MonthFolder(const std::string& dataDir, std::string_view yyyymmdd)
{
    return dataDir + "M" + std::string(yyyymmdd.substr(0, 6)) + "/";
}

std::string DayFolder(const std::string& dataDir, std::string_view yyyymmdd)
{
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
    if ((flags & IdxFlagSubDir) == 0)
        return {};
    if ((flags & IdxFlagNamedSubDir) != 0 && exchange < exchangeNames.size()) {
        std::string name = TrimBlanks(exchangeNames[exchange]);
        if (SafePathPart(name))
            return name + "/";
    }
    return WordToText(exchange, 2, true) + "/";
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
    for (int i = 0; i <= 64; ++i)
        add(ExchangeSubDir(static_cast<uint8_t>(i), IdxFlagSubDir, exchangeNames));
    for (int i = 0; i <= 64; ++i)
        add(ExchangeSubDir(static_cast<uint8_t>(i), IdxFlagSubDir | IdxFlagNamedSubDir, exchangeNames));
    return names;
}

} // namespace kestova
