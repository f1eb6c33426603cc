/*
 * Derives the flat-file export's names and periods: a text path per exchange, its zip name, the
 * weekly and "Do Now" date ranges, and the dialog's weekday names.
 */
#include "viewing/FlatFileExport.h"

#include "core/TextRoutines.h"
#include "core/store/DayStore.h"

namespace kestova {

std::string FlatFileName(const std::string& dataDir, const ExchangeNameList& names, int exchange,
                         const std::string& from, const std::string& to)
{
    std::string name = exchange >= 0 && exchange < static_cast<int>(names.size())
        ? TrimBlanks(names[static_cast<std::size_t>(exchange)])
        : std::string();
    if (!SafePathPart(name))
        name = LongToText(exchange, 2, true);
    return dataDir + FlatFileFolder + "/" + name + "_" + from + "_" + to + ".txt";
}

std::string FlatFileZipName(const std::string& textFile)
{
    // "Rain_a_b.txt" becomes "Rain_a_b.zip"; a name shorter than four characters becomes just
    // ".zip".
    return textFile.substr(0, textFile.size() >= 4 ? textFile.size() - 4 : 0) + ".zip";
}

FlatFilePeriod WeeklyFlatFilePeriod(const QDate& today)
{
    return {today.addDays(-7), today.addDays(-1)};
}

FlatFilePeriod DoNowFlatFilePeriod(const QDateTime& begin, const QDateTime& end, const QDateTime& now)
{
    QDateTime last = end;
    // With now at 10:00 on the 12th, a stop of 10:00 on the 12th or later gives the 11th, and a
    // start on the 12th then drops back to the 11th too.
    if (last >= now)
        last = now.addDays(-1);
    QDateTime first = begin;
    if (first > last)
        first = last;
    return {first.date(), last.date()};
}

std::string FlatFileDayName(int dayOfWeek)
{
    static const char* const names[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    return dayOfWeek >= 1 && dayOfWeek <= 7 ? names[dayOfWeek - 1] : "";
}

} // namespace kestova
