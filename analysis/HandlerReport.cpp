#include "analysis/HandlerReport.h"

#include "core/TextRoutines.h"
#include "core/ThreadStringList.h"
#include "core/store/ReportHeader.h"
#include "platform/ErrorLog.h"
#include "platform/FileIo.h"
#include "platform/FolderPath.h"
#include "platform/Paths.h"

#include <QDate>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestova {

namespace {

const std::string kNoLine;

} // namespace

std::string Cut(std::string_view line, int first, int width)
{
    if (first < 1 || width <= 0 || static_cast<std::size_t>(first) > line.size())
        return {};
    return std::string(line.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(width)));
}

const std::string& ReportView::Line(int n) const
{
    return n >= 0 && Has(n) ? lines_[ListIndex(n)] : kNoLine;
}

bool IsValidInteger(std::string_view text)
{
    std::size_t first = 0;
    while (first < text.size() && text[first] == ' ')
        ++first;
    if (first >= text.size())
        return false;
    const std::string_view rest = text.substr(first);
    // Decimal digits only: a hexadecimal form is no count. A ten-column
    // count may pass 32 bits and is a number all the same.
    const std::size_t digits = rest[0] == '+' || rest[0] == '-' ? 1 : 0;
    return digits < rest.size() &&
           std::all_of(rest.begin() + digits, rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string RawField(std::string_view cut, std::string_view replacement)
{
    return std::string(IsValidInteger(cut) ? cut : replacement);
}

std::string TrimmedField(std::string_view cut, std::string_view replacement)
{
    const std::string trimmed = TrimStr(cut);
    return IsValidInteger(trimmed) ? trimmed : std::string(replacement);
}

std::string TextField(std::string_view cut)
{
    return TrimStr(cut);
}

std::string DecimalField(std::string_view cut)
{
    std::string text = TrimStr(cut);
    if (const auto comma = text.find(','); comma != std::string::npos)
        text[comma] = '.';
    return text;
}

std::string NumberField(std::string_view cut)
{
    return TrimmedField(cut, "-1");
}

bool StatisticsHeader(const ReportView& report)
{
    return IsHeaderLine(report.Line(0));
}

std::string PeriodTime(const ReportView& report, int line, int hourColumn, int minuteColumn)
{
    std::string time = report.Cut(line, hourColumn, 2) + report.Cut(line, minuteColumn, 2);
    if (time.size() > 3) {
        if (time[0] == ' ')
            time[0] = '0';
        if (time[2] == ' ')
            time[2] = '0';
    }
    return time;
}

Period ReadPeriod(const ReportView& report, int line, int beginHour, int beginMinute, int endHour, int endMinute)
{
    return {PeriodTime(report, line, beginHour, beginMinute), PeriodTime(report, line, endHour, endMinute)};
}

bool ValidCalendarDate(std::string_view d)
{
    if (d.size() != 8)
        return false;
    for (const char c : d) {
        if (c < '0' || c > '9')
            return false;
    }
    const auto number = [&](std::size_t at, std::size_t n) { return std::stoi(std::string(d.substr(at, n))); };
    const int year = number(0, 4);
    return year >= 1 && QDate(year, number(4, 2), number(6, 2)).isValid();
}

std::string StatisticsDate(const ReportView& report, std::string_view periodEnd)
{
    const std::string date = report.Cut(0, 23, 4) + report.Cut(0, 28, 2) + report.Cut(0, 31, 2);
    if (!ValidCalendarDate(date))
        return {};
    if (periodEnd != "2400")
        return date;
    const std::string previous = PreviousDayS(date);
    return ValidCalendarDate(previous) ? previous : std::string();
}

std::string ExchangeDigits(const T_ReportIndex_rec& rec)
{
    return LongToText(rec.Exchange, 2, true);
}

bool AppendStatisticsRecords(StatisticsFolders& made, const std::string& folder, const std::string& fileName,
                             const std::string& text, const std::string& headerIfNew)
{
    if (folder != made.LastMadeFolder) {
        made.LastMadeFolder = folder;
        CreateKestovaPath(folder);
    }
    // A file copied in with another spelling is still the day's file.
    const std::string path = FindPathNoCase(folder, fileName).value_or(folder + fileName);
    struct stat st {};
    bool isNew = ::stat(path.c_str(), &st) != 0;
    int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        made.LastMadeFolder = folder;
        CreateKestovaPath(folder);
        isNew = ::stat(path.c_str(), &st) != 0;
        fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    }
    if (fd < 0) {
        LastIoResult = static_cast<int16_t>(errno);
        return false;
    }
    // One write: a record is either whole in the file or not there. A write
    // that stopped part way (a full disk) is cut back to the last whole
    // record, or the new file removed, so its title comes with the next one.
    const off_t before = ::fstat(fd, &st) == 0 ? st.st_size : -1;
    // A file left empty by a crash before its first write still wants its title.
    if (before == 0)
        isNew = true;
    std::string bytes = isNew ? headerIfNew + text : text;
    // A last line cut by a crash is ended first, so the new record is a
    // line of its own.
    char last = '\n';
    if (before > 0 && ::pread(fd, &last, 1, before - 1) == 1 && last != '\n')
        bytes.insert(0, last == '\r' ? "\n" : "\r\n");
    bool ok = WriteAll(fd, bytes.data(), bytes.size());
    const int writeErrno = errno;
    // A failed cut changes nothing more: the write's error is reported.
    if (!ok && isNew && before == 0)
        ::unlink(path.c_str());
    else if (!ok && before >= 0)
        (void)!::ftruncate(fd, before);
    ok = ::close(fd) == 0 && ok;
    LastIoResult = ok ? 0 : static_cast<int16_t>(writeErrno ? writeErrno : EIO);
    return ok;
}

void RunHandler(const char* name, const HandledReport& report, const std::function<void(ReportView&)>& body)
{
    try {
        TLockedLines locked(report.ReportLines);
        ReportView view(report.IndexRecord, locked.Lines(), report.DateTimeError);
        body(view);
    } catch (...) {
        RecordException(name, std::current_exception());
    }
}

} // namespace kestova
