#pragma once
// The rules of the view's selection dialogs ("Select Filter", "Select
// Exchange", "Goto Date - Time") without their windows: the list items, what
// OK does with the number typed, and how the date and time fields are kept
// valid.

#include <string>
#include <string_view>
#include <vector>

namespace kestova {

class ClassificationTables;

constexpr int FilterLimit = 60;
constexpr int ExchangeLimit = 64;

// "00 : No Filter Selected" .. "60 : ..."; the exchanges' names cut to 18.
std::vector<std::string> FilterItems(const ClassificationTables& tables);
std::vector<std::string> ExchangeItems(const ClassificationTables& tables);

enum class SelectionVerdict {
    Close,     // the value is taken
    StayOpen,  // above the limit: the value is 0 and the dialog stays
    Refused,   // negative or above 255: a message, the old value stays
};

struct SelectionResult {
    SelectionVerdict Verdict = SelectionVerdict::Close;
    int Value = 0;
};

// OK (or Enter) with the number field's text and the list's selected item
// (-1 for none): an empty field takes the selected item unless it is item 0.
SelectionResult SelectionOk(std::string_view typed, int selectedItem, int limit);

// The six spin fields of the date and time dialog, each within its range.
struct GotoFields {
    int Year = 1990, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0;
};

// The fields read from "yyyymmdd" and "hhnnss", each clamped to its range.
GotoFields LoadGotoFields(std::string_view date, std::string_view time);
// A day past the month's end steps back from 31 to 28 until it is valid.
void ClampGotoDay(GotoFields& f);
std::string GotoDateText(const GotoFields& f);
std::string GotoTimeText(const GotoFields& f);

// Leaving either edit: both texts (cut to 10) read back into the fields,
// the day clamped and the texts rebuilt from them.
GotoFields NormaliseGoto(std::string& date, std::string& time);

} // namespace kestova
