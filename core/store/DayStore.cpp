#include "core/store/DayStore.h"

#include "core/store/ReportIndex.h"

#include <cstdio>

namespace kestova {

namespace {

std::string TwoDigits(unsigned value)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02u", value % 100);
    return buf;
}

} // namespace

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
    return dataFolder + std::string(yyyymmdd) + "." + TwoDigits(group);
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
    return TwoDigits(exchange) + "/";
}

} // namespace kestova
