/*
 * Deletes expired report data from the day store and moves the report view from day to day. A
 * retention run walks day folders back from today. It opens the month, day and exchange folders by
 * descriptor without following links and judges each dated file by the retention months of its
 * group. It then removes the day's index and statistics files when nothing judged is left, and
 * finally removes folders that became empty. Rules passed in decide the months, the day files, the
 * pacing and when to stop. Day navigation probes each candidate day's index file and records the
 * chosen day in DayNavigation; GotoHour then binary-searches that day's index by time.
 */
#include "core/store/Housekeeping.h"

#include "core/Tables.h"
#include "core/TextRoutines.h"
#include "core/store/DayStore.h"
#include "platform/DiskSpace.h"
#include "platform/ErrorLog.h"
#include "platform/FileIo.h"
#include "platform/FileLock.h"
#include "platform/FolderList.h"
#include "platform/TickWait.h"

#include <QDate>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestova {

namespace {

// Days walked per run, today included: back runs from 0 to 1860, so the oldest day visited is 1860
// days before today.
constexpr int RetentionDays = 1861;
// Candidate days each navigation call probes before giving up.
constexpr int NavigationTries = 365;
// The viewer's rules leave groups above this, and negative ones, unjudged.
constexpr int HighestGroup = 60;

void RecordIoError()
{
    // An errno of 0 is stored as EIO, so a failure is never recorded as 0.
    LastIoResult = static_cast<int16_t>(errno ? errno : EIO);
}

// A folder name built by the store helpers, made relative to its parent:
// "M202405/" below dataDir gives "M202405". Empty when it is not one safe
// part directly below parent.
std::string ChildName(const std::string& parent, const std::string& child)
{
    // Rejects a child that does not start with parent or is not longer than it, such as a folder
    // outside dataDir.
    if (child.size() <= parent.size() || child.compare(0, parent.size(), parent) != 0)
        return {};
    std::string name = child.substr(parent.size());
    // Drops the single trailing slash; what remains must pass SafePathPart as one part.
    if (!name.empty() && name.back() == '/')
        name.pop_back();
    return SafePathPart(name) ? name : std::string();
}

// Opens a sub-folder without following a symbolic link, so nothing below
// can lead out of the store.
FileHandle OpenSubFolder(int parentFd, const std::string& name)
{
    // O_NOFOLLOW makes the open fail when name is a symbolic link, and O_DIRECTORY makes it fail
    // for anything but a folder.
    return FileHandle(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

FileHandle OpenDataDir(const std::string& dataDir)
{
    // An empty dataDir means the current directory.
    return FileHandle(::open(dataDir.empty() ? "." : dataDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Removes an empty folder; a folder with contents (or a link) stays.
void RemoveEmptyFolder(int parentFd, const std::string& name)
{
    ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
}

// The regular files of a folder, hidden ones left out.
std::vector<std::string> ListFiles(int folderFd)
{
    std::optional<std::vector<std::string>> names = ListOpenFolder(folderFd, EntryKind::Files, HiddenEntries::Skip);
    // A failed listing records the error and yields no names, so callers treat the folder as
    // empty.
    if (!names) {
        RecordIoError();
        return {};
    }
    return std::move(*names);
}

// The extension that decides how a file is judged: the text after the last
// point, so a leftover "20240520.05.new" counts as "new" (group 0).
std::string Extension(const std::string& name)
{
    // A name without a point gives an empty extension, which DataFileMonths treats as group 0.
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// Judges the regular files of a folder by rules; true when at least one
// was judged. stop is set when the listing's pause asks to end the run.
// The retention months of a data file of the day store; -1 for any other file.
int DataFileMonths(const std::string& name, const RetentionRules& rules)
{
    // Every file the store writes begins with its date; anything else was
    // put there by someone else and is not ours to delete.
    if (!IsEightDigitDate(name))
        return -1;
    const std::string ext = UpperStr(Extension(name));
    // Index files and any extension starting with T or H are never judged: "20240520.IDX",
    // "20240520.H03" and even "20240520.TXT" stay.
    if (ext == "IDX" || ext == "POP" || (!ext.empty() && (ext[0] == 'T' || ext[0] == 'H')))
        return -1;
    int group = 0;
    // A leading digit makes the first two characters the group, so "20240520.05" reads "05";
    // "20240520.abc" and a bare "20240520" stay group 0.
    if (!ext.empty() && ext[0] >= '0' && ext[0] <= '9')
        group = TextToWord(std::string_view(ext).substr(0, 2));
    return rules.MonthsFor(group);
}

bool JudgeFolder(int folderFd, std::string_view today, const RetentionRules& rules, bool& stop)
{
    // found counts judged files, kept or deleted, so CleanDay keeps the day's index while any
    // judged file remains.
    bool found = false;
    const std::vector<std::string> names = ListFiles(folderFd);
    for (const std::string& name : names) {
        const int months = DataFileMonths(name, rules);
        if (months < 0)
            continue;
        found = true;
        // Names compare as text against the limit: with limit "20240220", "20240219.05" sorts
        // before it and goes, while "20240220.05" sorts after its own prefix and stays.
        const std::string limit = RetentionLimit(today, months);
        // A failed delete only records the error; the loop goes on with the next file.
        if (name < limit && ::unlinkat(folderFd, name.c_str(), 0) != 0)
            RecordIoError();
    }
    // AfterListing is asked once per non-empty listing, after that folder's deletions, even when
    // no file in it was judged.
    if (!names.empty() && rules.AfterListing && rules.AfterListing())
        stop = true;
    return found;
}

// Deletes the files of the day folder named day + "." + one of the rules'
// day-file extensions or statistics extensions, in any letter case.
void RemoveDayFiles(int dayFd, const std::string& day, const RetentionRules& rules)
{
    // Wanted names are upper-cased like the listed names below, so the match ignores letter case
    // on both sides.
    std::vector<std::string> wanted;
    for (const std::string& ext : rules.DayFileExtensions)
        wanted.push_back(UpperStr(day + "." + ext));
    // Each statistics letter adds 65 names: the letter followed by the two-character text of each
    // number from 0 to 64.
    for (const char letter : rules.StatisticsLetters)
        for (int nn = 0; nn <= 64; ++nn)
            wanted.push_back(UpperStr(day + "." + letter + WordToText(static_cast<uint16_t>(nn), 2, true)));
    for (const std::string& name : ListFiles(dayFd)) {
        if (std::find(wanted.begin(), wanted.end(), UpperStr(name)) == wanted.end())
            continue;
        if (::unlinkat(dayFd, name.c_str(), 0) != 0)
            RecordIoError();
    }
}

// True when the day folder or one of subFolders holds a data file now.
bool DayHoldsDataFile(int dayFd, const std::vector<std::string>& subFolders, const RetentionRules& rules)
{
    const auto holds = [&rules](int fd) {
        const std::vector<std::string> names = ListFiles(fd);
        return std::any_of(names.begin(), names.end(),
                           [&rules](const std::string& name) { return DataFileMonths(name, rules) >= 0; });
    };
    for (const std::string& sub : subFolders) {
        // A sub-folder that cannot be opened counts as holding nothing.
        FileHandle subFd = OpenSubFolder(dayFd, sub);
        if (subFd.ok() && holds(subFd.get()))
            return true;
    }
    return holds(dayFd);
}

// True when a sub-folder of the day folder that is none of subFolders holds
// a file: the folder of an exchange renamed or cleared in the table since,
// whose data the day's index still lists.
bool OtherFolderHoldsFiles(int dayFd, const std::vector<std::string>& subFolders)
{
    const std::optional<std::vector<std::string>> names =
        ListOpenFolder(dayFd, EntryKind::Folders, HiddenEntries::Skip);
    // When the day folder cannot be listed, no other folder is taken to hold files.
    if (!names)
        return false;
    for (const std::string& name : *names) {
        if (std::find(subFolders.begin(), subFolders.end(), name) != subFolders.end())
            continue;
        FileHandle fd = OpenSubFolder(dayFd, name);
        if (fd.ok() && !ListFiles(fd.get()).empty())
            return true;
    }
    return false;
}

// One day of a retention run; stop ends it before anything more is deleted.
void CleanDay(const std::string& dataDir, int dataFd, const std::string& day, std::string_view today,
              const RetentionRules& rules, const std::vector<std::string>& exchangeFolders, bool& stop)
{
    // Both names are taken back out of the helper paths and checked, so each level below dataFd
    // opens exactly one plain part.
    const std::string monthFolder = MonthFolder(dataDir, day);
    const std::string dayFolder = DayFolder(dataDir, day);
    const std::string monthName = ChildName(dataDir, monthFolder);
    const std::string dayName = ChildName(monthFolder, dayFolder);
    if (monthName.empty() || dayName.empty())
        return;

    FileHandle monthFd = OpenSubFolder(dataFd, monthName);
    if (!monthFd.ok())
        return;
    {
        FileHandle dayFd = OpenSubFolder(monthFd.get(), dayName);
        if (dayFd.ok()) {
            // Hidden entries are kept in this listing for matching the exchange folders present;
            // when the listing fails, every folder the table names is tried.
            const std::optional<std::vector<std::string>> present =
                ListOpenFolder(dayFd.get(), EntryKind::Folders, HiddenEntries::Keep);
            const std::vector<std::string> subFolders =
                present ? ExchangeFoldersPresent(*present, exchangeFolders) : exchangeFolders;
            bool found = false;
            // Exchange sub-folders are judged before the day folder's own files; stop is checked
            // after each one, so nothing more is deleted once it is set.
            for (const std::string& sub : subFolders) {
                FileHandle subFd = OpenSubFolder(dayFd.get(), sub);
                if (subFd.ok() && JudgeFolder(subFd.get(), today, rules, stop))
                    found = true;
                if (stop)
                    return;
            }
            if (JudgeFolder(dayFd.get(), today, rules, stop))
                found = true;
            if (stop)
                return;

            // Today's index is being written to, whatever the rules judge.
            // A report may have been stored into the day while other work ran
            // between the listings.
            if (!found && day != today && !OtherFolderHoldsFiles(dayFd.get(), subFolders)
                && !(rules.AfterListing && DayHoldsDataFile(dayFd.get(), subFolders, rules)))
                RemoveDayFiles(dayFd.get(), day, rules);
            // Sub-folders emptied by the deletions go now; unlinkat with AT_REMOVEDIR fails and
            // leaves a folder that still holds anything.
            for (const std::string& sub : subFolders)
                RemoveEmptyFolder(dayFd.get(), sub);
        }
    }
    // The inner scope has already closed the day folder's handle. The day folder and then the
    // month folder are removed only if empty, even when the day folder could not be opened.
    RemoveEmptyFolder(monthFd.get(), dayName);
    RemoveEmptyFolder(dataFd, monthName);
}

std::string DateText(const QDate& date)
{
    return date.toString(QStringLiteral("yyyyMMdd")).toStdString();
}

bool IndexExists(const std::string& dataDir, const std::string& day)
{
    if (!IsEightDigitDate(day))
        return false;
    struct stat st {};
    const std::string path = ReportIndexFile(DayFolder(dataDir, day), day);
    // Only a regular file counts as the day's index; a folder of that name does not.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int32_t DayNumber(std::string_view day)
{
    // Non-dates give 0; a date gives its first eight digits as a number, e.g. "20240520" gives
    // 20240520.
    return IsEightDigitDate(day) ? TextToLong(day.substr(0, 8)) : 0;
}

void OpenDay(DayNavigation& nav, const std::string& dataDir, const std::string& day)
{
    // CurrentDay is set before the monitor is told and CurrentDayFolder after it; DayIndexFile is
    // left as it was.
    nav.CurrentDay = day;
    if (nav.FollowMonitorDay)
        nav.FollowMonitorDay(day);
    nav.CurrentDayFolder = DayFolder(dataDir, day);
}

} // namespace

bool IsEightDigitDate(std::string_view text)
{
    if (text.size() < 8)
        return false;
    return std::all_of(text.begin(), text.begin() + 8, [](char c) { return c >= '0' && c <= '9'; });
}

std::string RetentionLimit(std::string_view today, int months)
{
    // A today that is not a date is returned unchanged.
    if (!IsEightDigitDate(today))
        return std::string(today);
    const int year = TextToLong(today.substr(0, 4));
    const int month = TextToLong(today.substr(4, 2));
    // Months are counted from year 0 so the subtraction can cross years, floored at 0:
    // ("20240115", 2) gives total 24286, year 2023 and month 11, so "20231115".
    const int total = std::max(0, year * 12 + (month - 1) - months);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d", total / 12, total % 12 + 1);
    // The day of month is copied unchanged even into a shorter month: ("20240331", 1) gives
    // "20240231", which JudgeFolder only compares as text.
    return std::string(buf) + std::string(today.substr(6, 2));
}

bool DeleteExpiredFiles(const std::string& dataDir, const std::string& folder, std::string_view today,
                        const std::array<uint8_t, 61>& deleteMonths)
{
    // folder must begin with dataDir as text and be longer; otherwise nothing is judged.
    if (folder.size() <= dataDir.size() || folder.compare(0, dataDir.size(), dataDir) != 0)
        return false;
    FileHandle current = OpenDataDir(dataDir);
    if (!current.ok())
        return false;
    // The rest is opened one part at a time from the data folder's handle, and empty parts from
    // doubled or trailing slashes are skipped: "M202405//20240520/" opens M202405, then 20240520.
    std::string_view rest = std::string_view(folder).substr(dataDir.size());
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string part(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty())
            continue;
        // A part SafePathPart refuses ends the call before anything below it is opened or deleted.
        if (!SafePathPart(part))
            return false;
        current = OpenSubFolder(current.get(), part);
        if (!current.ok())
            return false;
    }
    // The viewer's rules set no AfterListing, so stop stays false here.
    bool stop = false;
    return JudgeFolder(current.get(), today, ViewerRetentionRules(deleteMonths), stop);
}

int RetentionMonths(const std::array<uint8_t, 61>& deleteMonths, int group)
{
    // Groups outside the table's range get DefaultRetentionMonths.
    return group >= 0 && group < GroupCount ? int(deleteMonths[static_cast<std::size_t>(group)])
                                            : int(DefaultRetentionMonths);
}

RetentionRules ViewerRetentionRules(const std::array<uint8_t, 61>& deleteMonths)
{
    RetentionRules rules;
    // The lambda captures its own copy of the array, so the rules stay usable after the caller's
    // table is gone.
    rules.MonthsFor = [deleteMonths](int group) {
        return group < 0 || group > HighestGroup ? -1 : RetentionMonths(deleteMonths, group);
    };
    rules.DayFileExtensions = {"IDX"};
    rules.StatisticsLetters = "HTB";
    rules.TicksPerDay = 1;
    return rules;
}

bool RunRetention(const std::string& dataDir, const ExchangeNameList& exchangeNames, const RetentionRules& rules)
{
    // today is read once, so a run that crosses midnight keeps judging against the day it started
    // on.
    const std::string today = TodayYYYYMMDD();
    const QDate todayDate = QDate::fromString(QString::fromStdString(today), QStringLiteral("yyyyMMdd"));
    const std::vector<std::string> subFolders = ExchangeFolderNames(exchangeNames);
    const FileHandle dataFd = OpenDataDir(dataDir);
    if (!dataFd.ok()) {
        // A data folder that cannot be opened records the error and counts as a completed run, so
        // the caller clears its flag.
        RecordIoError();
        return true;
    }
    for (int back = 0; back < RetentionDays; ++back) {
        // The pause comes before each day, today's included, and Stop is asked again right after
        // it.
        if (rules.TicksPerDay > 0)
            WaitTicks(rules.TicksPerDay, rules.Stop);
        if (rules.Stop && rules.Stop())
            return false;
        bool stop = false;
        // back 0 is today and back 1 yesterday; each day also receives today's text, for the
        // expiry limits and to spare today's index.
        CleanDay(dataDir, dataFd.get(), DateText(todayDate.addDays(-back)), today, rules, subFolders, stop);
        if (stop)
            return false;
    }
    return true;
}

void DeleteOldReports(const std::string& dataDir, const ClassificationTables& tables, bool halvik,
                      HousekeepingState& state, const std::function<bool()>& closing)
{
    if (halvik) {
        // With halvik no file is touched; the flag is cleared as if a run had completed.
        state.DeleteOldDue = false;
        return;
    }
    // Any exception is recorded and leaves DeleteOldDue set.
    try {
        RetentionRules rules = ViewerRetentionRules(tables.DeleteMonths);
        rules.Stop = closing;
        // Only a run walked to its end clears the flag; one ended by closing leaves it set for a
        // later call.
        if (RunRetention(dataDir, tables.ExchangeNames, rules))
            state.DeleteOldDue = false;
    } catch (...) {
        RecordException("DeleteOldReports", std::current_exception());
    }
}

bool GotoDay(DayNavigation& nav, const std::string& dataDir, std::string_view date)
{
    try {
        const std::string today = TodayYYYYMMDD();
        // Only the first eight characters of date are used; a shorter date is taken whole and
        // IndexExists rejects it.
        std::string day(date.substr(0, std::min<std::size_t>(8, date.size())));
        bool found = IndexExists(dataDir, day);
        int tries = NavigationTries;
        // With today 20240520 and date 20240519 lacking an index, 20240520 is probed next. Then
        // 20240521 is probed and, being past today, ends the loop whether found or not.
        while (!found) {
            day = NextDayS(day);
            --tries;
            // An empty next day ends the search without a find.
            if (day.empty())
                break;
            found = IndexExists(dataDir, day);
            if (tries <= 0 || day > today)
                break;
        }
        if (found)
            OpenDay(nav, dataDir, day);
        return found;
    } catch (...) {
        RecordException("GotoDay", std::current_exception());
        return false;
    }
}

bool PreviousDay(DayNavigation& nav, const std::string& dataDir)
{
    try {
        std::string day = nav.CurrentDay;
        for (int tries = 0; tries < NavigationTries; ++tries) {
            // Each step goes one day back; a result that is no longer a date ends the walk.
            day = PreviousDayS(day);
            if (!IsEightDigitDate(day))
                return false;
            if (IndexExists(dataDir, day)) {
                OpenDay(nav, dataDir, day);
                return true;
            }
        }
        return false;
    } catch (...) {
        RecordException("PreviousDay", std::current_exception());
        return false;
    }
}

bool NextDay(DayNavigation& nav, const std::string& dataDir, const ExchangeNameList& exchangeNames)
{
    try {
        // The bound is compared as a number: on 20240520, days up to 20240522 may be probed.
        const int32_t latest = DayNumber(TodayYYYYMMDD()) + 2;
        std::string day = nav.CurrentDay;
        for (int tries = 0; tries < NavigationTries; ++tries) {
            day = NextDayS(day);
            if (!IsEightDigitDate(day) || DayNumber(day) > latest)
                return false;
            if (IndexExists(dataDir, day)) {
                OpenDay(nav, dataDir, day);
                // The data folder joins the new day folder with the exchange sub-folder of
                // IndexRecView as it stands at the call.
                nav.DataFileName = nav.CurrentDayFolder
                    + ExchangeSubDir(nav.IndexRecView.Exchange, nav.IndexRecView.Flags, exchangeNames);
                return true;
            }
        }
        return false;
    } catch (...) {
        RecordException("NextDay", std::current_exception());
        return false;
    }
}

bool GotoHour(DayNavigation& nav, std::string_view time)
{
    // CurrentRecNo is reset first, so an early failure leaves the view at record 0.
    nav.CurrentRecNo = 0;
    try {
        // Times compare as six-character text, which orders like the times themselves; the search
        // relies on the index records being in time order.
        const std::string wanted(time.substr(0, std::min<std::size_t>(6, time.size())));
        const FileHandle fd(::open(nav.DayIndexFile.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd.ok()) {
            RecordIoError();
            nav.LastRecNo = -1;
            return false;
        }
        struct stat st {};
        // The record count comes from the file size, a trailing partial record not counted; a
        // failed fstat gives 0 and skips the search.
        const int32_t n = ::fstat(fd.get(), &st) == 0
            ? static_cast<int32_t>(st.st_size / static_cast<off_t>(sizeof(T_ReportIndex_rec)))
            : 0;
        bool success = false;
        int32_t lo = 0;
        int32_t hi = n;
        int32_t mid = (lo + hi) / 2;
        // With 5 records and a time after all of them, mid goes 2, 3, 4, then 4 again with mid
        // equal to lo, which marks the final probe; CurrentRecNo ends at 4.
        while (n > 0) {
            T_ReportIndex_rec rec;
            const off_t at = static_cast<off_t>(mid) * static_cast<off_t>(sizeof rec);
            // A read failure records the error and ends without a match; LastRecNo is still set
            // below.
            if (!PReadAll(fd.get(), &rec, sizeof rec, at)) {
                RecordIoError();
                break;
            }
            // last is taken before lo or hi move: once mid meets either bound the range cannot
            // shrink, so this probe is the final one.
            const bool last = mid == lo || mid == hi;
            const std::string recTime = rec.TimeText();
            if (recTime == wanted) {
                success = true;
                nav.CurrentRecNo = mid;
            } else {
                if (wanted > recTime)
                    lo = mid;
                else
                    hi = mid;
                mid = (lo + hi) / 2;
                // Without a match CurrentRecNo follows the new midpoint, so it ends near where the
                // wanted time would fall.
                nav.CurrentRecNo = mid;
            }
            if (success || last)
                break;
        }
        // An empty index gives LastRecNo -1.
        nav.LastRecNo = n - 1;
        return success;
    } catch (...) {
        RecordException("GotoHour", std::current_exception());
        return false;
    }
}

int32_t CheckDiskSpace(const std::string& copyTarget, const std::string& dataDir)
{
    // The target's folder is its text before the last slash, and a target directly below the root
    // measures "/". A target with no slash, or whose folder does not exist, measures the data
    // folder.
    const auto slash = copyTarget.rfind('/');
    if (slash != std::string::npos) {
        const std::string folder = slash == 0 ? std::string("/") : copyTarget.substr(0, slash);
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return FreeDiskKB(folder);
    }
    // An empty dataDir measures the current directory.
    return FreeDiskKB(dataDir.empty() ? std::string(".") : dataDir);
}

} // namespace kestova
