/*
 * Helpers for the pop-up window: parsing and stepping the Reload date, building a day's Reload
 * list from its index file, opening an alarm line's report in the view, and deleting a line while
 * keeping a valid selection. A line carries its day and record number, and OpenAlarm checks these
 * against the index before it shows the report.
 */
#include "callout/PopUpList.h"

#include "callout/AlarmLine.h"
#include "core/Settings.h"
#include "core/store/DayStore.h"
#include "core/store/StoreFormat.h"

#include <algorithm>
#include <filesystem>

namespace kestova {

std::optional<QDate> CheckDate(const std::string& text)
{
    // Only the first eight characters count, and all must be digits; anything after them is
    // ignored.
    if (text.size() < 8)
        return std::nullopt;
    for (std::size_t i = 0; i < 8; ++i)
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    const QDate date(std::stoi(text.substr(0, 4)), std::stoi(text.substr(4, 2)), std::stoi(text.substr(6, 2)));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QDate SpinUp(const QDate& date, const QDateTime& now)
{
    // Steps forward only from a day that has already begun, so repeated spins stop at the day
    // after today.
    return now > QDateTime(date, QTime(0, 0)) ? date.addDays(1) : date;
}

std::optional<std::vector<std::string>> LoadReloadList(const std::string& dataDir, const std::string& yyyymmdd,
                                                       const ViewerSettings& settings, bool* unreadable)
{
    if (unreadable)
        *unreadable = false;
    const std::string index = ReportIndexFile(DayFolder(dataDir, yyyymmdd), yyyymmdd);
    std::error_code ec;
    // With no index file there is no list, and unreadable stays false, so the caller does not
    // beep.
    if (!std::filesystem::is_regular_file(index, ec))
        return std::nullopt;
    std::vector<std::string> lines;
    const auto read = ReadIndexFileIfReadable(index);
    if (!read) {
        if (unreadable)
            *unreadable = true;
        return std::nullopt;
    }
    const std::vector<T_ReportIndex_rec>& records = *read;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (ReloadListed(records[i].Urgency, settings))
            lines.push_back(AlarmLine(records[i], static_cast<int32_t>(i)));
    return lines;
}

bool OpenAlarm(const std::string& line, const std::string& dataDir, AlarmReportView& view)
{
    const auto ref = ParseAlarmLine(line);
    if (!ref)
        return false;
    view.EnterViewing();
    const std::string dayFolder = DayFolder(dataDir, ref->Day);
    const std::string index = ReportIndexFile(dayFolder, ref->Day);
    const int32_t count = IndexRecordCount(index);
    if (ref->RecNo < count) {
        if (auto rec = ReadIndexRecord(index, ref->RecNo)) {
            int32_t recNo = ref->RecNo;
            // On the collector link late reports are filed before the day's
            // others and no line is renumbered: the line's report has moved on.
            const auto describes = [&line](const T_ReportIndex_rec& r, int32_t n) {
                // A record matches the line when its own line agrees with the line in the first 36
                // characters.
                return AlarmLine(r, n).compare(0, 36, line, 0, 36) == 0;
            };
            if (!describes(*rec, recNo)) {
                const std::vector<T_ReportIndex_rec> records = ReadIndexFile(index);
                // Only later positions are searched. If none matches, the record at the line's own
                // number is still shown.
                for (std::size_t n = static_cast<std::size_t>(recNo) + 1; n < records.size(); ++n) {
                    if (describes(records[n], static_cast<int32_t>(n))) {
                        rec = records[n];
                        recNo = static_cast<int32_t>(n);
                        break;
                    }
                }
            }
            view.SetPosition(ref->Day, dayFolder, recNo, count - 1);
            view.ShowRecord(*rec, dayFolder);
            return true;
        }
    }
    // With no record to show, the view goes to the day's last record, which is -1 when the index
    // is empty.
    view.SetPosition(ref->Day, dayFolder, count - 1, count - 1);
    return false;
}

int DeleteAlarmLine(std::vector<std::string>& lines, int selected)
{
    if (selected < 0 || selected >= static_cast<int>(lines.size()))
        return lines.empty() ? -1 : selected;
    lines.erase(lines.begin() + selected);
    if (lines.empty())
        return -1;
    // The line after the removed one takes over its index; removing the last line selects the new
    // last line.
    return std::min(selected, static_cast<int>(lines.size()) - 1);
}

} // namespace kestova
