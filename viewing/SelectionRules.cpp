/*
 * Holds the logic behind the filter, exchange and date-time selection dialogs. The list builders
 * number each table entry, and SelectionOk judges an OK press against the list's limit. For the
 * date dialog, NormaliseGoto chains LoadGotoFields, ClampGotoDay and the two text builders, so
 * both edit texts are rebuilt from fields that are in range.
 */
#include "viewing/SelectionRules.h"

#include "core/Tables.h"
#include "core/TextRoutines.h"

#include <QDate>

#include <algorithm>

namespace kestova {

namespace {

std::string Item(int i, const std::string& name)
{
    return WordToText(static_cast<uint16_t>(i), 2, true) + " : " + name;
}

int Field(std::string_view text, std::size_t from, std::size_t count, int low, int high)
{
    // A field that starts past the text's end reads as empty, because calling substr there would
    // throw.
    const std::string_view part = from < text.size() ? text.substr(from, count) : std::string_view{};
    // Signed, as a spin edit takes it: a negative number clamps to the lowest value.
    return std::clamp<int>(TextToWord(part), low, high);
}

std::string Cut10(std::string_view s)
{
    return std::string(s.substr(0, 10));
}

} // namespace

std::vector<std::string> FilterItems(const ClassificationTables& tables)
{
    std::vector<std::string> items;
    // The bound is inclusive: entries 0 through FilterLimit, so the table must hold FilterLimit +
    // 1 names.
    for (int i = 0; i <= FilterLimit; ++i)
        items.push_back(Item(i, tables.FilterTable[static_cast<std::size_t>(i)].Name));
    return items;
}

std::vector<std::string> ExchangeItems(const ClassificationTables& tables)
{
    std::vector<std::string> items;
    for (int i = 0; i <= ExchangeLimit; ++i)
        items.push_back(Item(i, tables.ExchangeNames[static_cast<std::size_t>(i)].substr(0, 18)));
    return items;
}

// With limit 60, "70" stays open with value 0, "300" or "-1" is refused, and "12" closes with 12.
SelectionResult SelectionOk(std::string_view typed, int selectedItem, int limit)
{
    int32_t value = TextToLong(typed);
    if (typed.empty() && selectedItem > 0)
        value = selectedItem;
    if (value < 0 || value > 255)
        return {SelectionVerdict::Refused, 0};
    if (value > limit)
        return {SelectionVerdict::StayOpen, 0};
    return {SelectionVerdict::Close, value};
}

GotoFields LoadGotoFields(std::string_view date, std::string_view time)
{
    GotoFields f;
    f.Year = Field(date, 0, 4, 1990, 3000);
    f.Month = Field(date, 4, 2, 1, 12);
    f.Day = Field(date, 6, 2, 1, 31);
    f.Hour = Field(time, 0, 2, 0, 23);
    f.Minute = Field(time, 2, 2, 0, 59);
    f.Second = Field(time, 4, 2, 0, 59);
    return f;
}

void ClampGotoDay(GotoFields& f)
{
    // The loop runs downward and checks the current day each time, so one pass is enough. A 31 in
    // a 30-day month becomes 30, and a 31 in a 28-day February steps to 30, then 29, then 28. Days
    // of 28 and below are left alone.
    for (int day = 31; day > 28; --day) {
        if (f.Day == day && !QDate::isValid(f.Year, f.Month, f.Day))
            f.Day = day - 1;
    }
}

std::string GotoDateText(const GotoFields& f)
{
    return WordToText(static_cast<uint16_t>(f.Year), 4, true) + WordToText(static_cast<uint16_t>(f.Month), 2, true)
        + WordToText(static_cast<uint16_t>(f.Day), 2, true);
}

std::string GotoTimeText(const GotoFields& f)
{
    return WordToText(static_cast<uint16_t>(f.Hour), 2, true) + WordToText(static_cast<uint16_t>(f.Minute), 2, true)
        + WordToText(static_cast<uint16_t>(f.Second), 2, true);
}

GotoFields NormaliseGoto(std::string& date, std::string& time)
{
    // Both texts are cut to 10 characters before reading, though the fields use only the first 8
    // and 6.
    GotoFields f = LoadGotoFields(Cut10(date), Cut10(time));
    ClampGotoDay(f);
    // Rebuilding the texts from the clamped fields puts the edits themselves back in range.
    date = GotoDateText(f);
    time = GotoTimeText(f);
    return f;
}

} // namespace kestova
