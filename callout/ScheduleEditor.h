#pragma once
// The "Scheduler" page of the call-out settings: the lines of "Kestova.sch"
// as the editor builds, lists, reads back and stores them.

#include "callout/PhoneBook.h"

#include <QDate>
#include <QLocale>

#include <string>
#include <vector>

namespace kestova {

inline constexpr const char* AttendedName = "Attended";

// "yyyy, mm, dd, hh:mm mmm,ddd": the hour and minutes are the last two
// digits of the numbers typed; the names are the locale's short ones.
std::string ScheduleLineHead(const QDate& date, const std::string& hour, const std::string& minutes,
                             const QLocale& locale = QLocale());
// The head, then " 1) " and " 2) " the names, " 3) " .. " 10) " their
// numbers, e-mails and SMS numbers as the phone book holds them.
std::string SchedulePersonLine(const std::string& head, const PhoneBookRecord& first, const PhoneBookRecord& second);
// The head and " 1) Attended 2) Attended 3) ".
std::string ScheduleAttendedLine(const std::string& head);

// What a click on a line puts back into the page's fields.
struct ScheduleLineFields {
    std::string Hour;        // characters 15-16
    std::string Minutes;     // characters 18-19
    std::string FirstName;   // between "1) " and " 2)"
    std::string SecondName;  // between "2) " and " 3)"
};
ScheduleLineFields ParseScheduleLine(const std::string& line);

// The sorted list of schedule lines with its selection.
class ScheduleEditor {
public:
    void Load(std::vector<std::string> lines);
    const std::vector<std::string>& Lines() const { return lines_; }
    int Selected() const { return selected_; }
    void Select(int index);

    // "Add": builds the line from the page's fields and the phone book and
    // adds it; a line of the same date and hour (characters 1-16) is
    // replaced only when the operator agrees. False when nothing was added.
    bool AddBtnClick(PhoneBook& book, const QDate& date, const std::string& hour, const std::string& minutes,
                     const std::string& firstName, std::string secondName, const QLocale& locale = QLocale());
    // Adds a built line (the duplicate test and the question included).
    bool AddLine(const std::string& line);
    // "Delete" and the Del key.
    void DeleteBtnClick();
    // The fields of the selected line; nothing when none is selected.
    std::optional<ScheduleLineFields> ScheduleListClick() const;

private:
    std::vector<std::string> lines_;
    int selected_ = -1;
};

} // namespace kestova
