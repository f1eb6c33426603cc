/*
 * Builds scheduler lines from a date, a typed hour and minutes and two phone-book records, keeps
 * them sorted by their upper-cased text, and reads a line back into fields by fixed positions and
 * numbered markers. AddLine's binary-search insert relies on the order Load sets up. Every edit
 * keeps selected_ at -1 or a valid index, which ScheduleListClick relies on.
 */
#include "callout/ScheduleEditor.h"

#include "core/TextRoutines.h"
#include "platform/MessageBox.h"

#include <algorithm>

namespace kestova {

namespace {

// The head's date part "yyyy, MM, dd," is 13 characters, then a blank, then the hour at 15-16, so
// this key is date plus hour: two lines that differ only in minutes count as the same date/time.
constexpr std::size_t kDateTimeKey = 16;

std::string LastTwoDigits(const std::string& typed)
{
    return LongToText(TextToLong(typed), 2, true);
}

bool SortsBefore(const std::string& a, const std::string& b)
{
    return UpperStr(a) < UpperStr(b);
}

// Characters from..to (counted from 1) as far as the line reaches.
std::string Chars(const std::string& line, std::size_t from, std::size_t to)
{
    // from - 1 is unsigned, so a from past the end gives an empty string, and substr clamps the
    // length: Chars(line, 18, 19) on an 18-character line yields just character 18.
    return from - 1 < line.size() ? line.substr(from - 1, to - from + 1) : std::string();
}

// The text after "k) " up to the blank before the next marker.
std::string Between(const std::string& line, const char* marker, const char* next)
{
    const std::size_t at = line.find(marker);
    const std::size_t end = line.find(next);
    if (at == std::string::npos || end == std::string::npos || end < at + 4)
        return {};
    // Skips the marker and its blank and drops the blank before next. In "1) Ann 2)" with "1)" at
    // a, "2)" is at a + 7, so the length is a + 7 - 1 - (a + 3) = 3, which gives "Ann".
    return line.substr(at + 3, end - 1 - (at + 3));
}

} // namespace

std::string ScheduleLineHead(const QDate& date, const std::string& hour, const std::string& minutes,
                             const QLocale& locale)
{
    return date.toString("yyyy, MM, dd,").toStdString() + " " + LastTwoDigits(hour) + ":" + LastTwoDigits(minutes)
           + " " + locale.toString(date, "MMM").toStdString() + "," + locale.toString(date, "ddd").toStdString();
}

std::string SchedulePersonLine(const std::string& head, const PhoneBookRecord& first, const PhoneBookRecord& second)
{
    return head + " 1) " + first.Name + " 2) " + second.Name + " 3) " + first.TelNbr1 + " 4) " + first.TelNbr2
           + " 5) " + second.TelNbr1 + " 6) " + second.TelNbr2 + " 7) " + first.Email + " 8) " + second.Email
           + " 9) " + first.SMSNbr + " 10) " + second.SMSNbr;
}

std::string ScheduleAttendedLine(const std::string& head)
{
    return head + " 1) Attended 2) Attended 3) ";
}

ScheduleLineFields ParseScheduleLine(const std::string& line)
{
    return {Chars(line, 15, 16), Chars(line, 18, 19), Between(line, "1)", "2)"), Between(line, "2)", "3)")};
}

void ScheduleEditor::Load(std::vector<std::string> lines)
{
    lines_ = std::move(lines);
    // Stable, so lines equal apart from case keep their loaded order.
    std::stable_sort(lines_.begin(), lines_.end(), SortsBefore);
    selected_ = -1;
}

void ScheduleEditor::Select(int index)
{
    selected_ = index >= 0 && index < static_cast<int>(lines_.size()) ? index : -1;
}

bool ScheduleEditor::AddBtnClick(PhoneBook& book, const QDate& date, const std::string& hour,
                                 const std::string& minutes, const std::string& firstName, std::string secondName,
                                 const QLocale& locale)
{
    if (firstName.empty())
        return false;
    if (secondName.empty())
        secondName = firstName;
    const std::string head = ScheduleLineHead(date, hour, minutes, locale);
    if (firstName == AttendedName)
        return AddLine(ScheduleAttendedLine(head));
    const std::optional<PhoneBookRecord> first = book.Read(firstName);
    // The second name is read only when the first was found, so the error box names the first one
    // missing.
    const std::optional<PhoneBookRecord> second = first ? book.Read(secondName) : std::nullopt;
    if (!first || !second) {
        MessageBoxes().Show(MsgKind::Error, "Call Out",
                            "\"" + (first ? secondName : firstName) + "\" is not in the phone book", MsgButtons::Ok);
        return false;
    }
    return AddLine(SchedulePersonLine(head, *first, *second));
}

bool ScheduleEditor::AddLine(const std::string& line)
{
    const std::string key = line.substr(0, kDateTimeKey);
    int same = -1;
    // The scan runs to the end, so with several matches the last one is taken.
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].substr(0, kDateTimeKey) == key)
            same = static_cast<int>(i);
    if (same >= 0) {
        // Selected before the question so the list shows the clashing line; answering No leaves it
        // selected and the list unchanged.
        selected_ = same;
        if (MessageBoxes().Show(MsgKind::Question, "Call Out", "There is a record with the same date/time, Delete?",
                                MsgButtons::YesNo)
            != MsgResult::Yes)
            return false;
        lines_.erase(lines_.begin() + same);
    }
    const auto at = std::upper_bound(lines_.begin(), lines_.end(), line, SortsBefore);
    selected_ = static_cast<int>(at - lines_.begin());
    lines_.insert(at, line);
    return true;
}

void ScheduleEditor::DeleteBtnClick()
{
    if (selected_ < 0)
        return;
    lines_.erase(lines_.begin() + selected_);
    // Keeps the index, or steps back when the last line went; on an empty list size - 1 gives -1.
    // With three lines and index 2 deleted, min(2, 1) = 1.
    selected_ = std::min(selected_, static_cast<int>(lines_.size()) - 1);
}

std::optional<ScheduleLineFields> ScheduleEditor::ScheduleListClick() const
{
    if (selected_ < 0)
        return std::nullopt;
    return ParseScheduleLine(lines_[static_cast<std::size_t>(selected_)]);
}

} // namespace kestova
