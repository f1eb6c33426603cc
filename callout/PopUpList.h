#pragma once
// What the alarm pop-up window does with its lists, without the window: the
// Reload list of a day, opening an alarm in the report view, the date field
// and its spin buttons, and Delete.

#include "core/store/AlarmReportView.h"

#include <QDate>
#include <QDateTime>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestova {

struct ViewerSettings;

// The date field's text "yyyymmdd" as a calendar date; nullopt (the caller
// beeps) when it is none.
std::optional<QDate> CheckDate(const std::string& text);
// The up spin button: one day on while now lies after the start of date,
// so it stops at the day after today.
QDate SpinUp(const QDate& date, const QDateTime& now);

// The alarm lines of the day's index, by the Reload list's class rule;
// nullopt when the day has no index file, or one that failed to read (then
// unreadable is set): no list rather than a day without alarms.
std::optional<std::vector<std::string>> LoadReloadList(const std::string& dataDir, const std::string& yyyymmdd,
                                                       const ViewerSettings& settings, bool* unreadable = nullptr);

// Opens the alarm of line in the view. A record number at or past the end
// of the day's index shows nothing and leaves the view on its last record.
// False when nothing was shown.
bool OpenAlarm(const std::string& line, const std::string& dataDir, AlarmReportView& view);

// Removes the selected line; the result is the new selection: the line now
// at that index, the last line when the removed one was last, -1 when the
// list is empty or nothing was selected.
int DeleteAlarmLine(std::vector<std::string>& lines, int selected);

} // namespace kestova
