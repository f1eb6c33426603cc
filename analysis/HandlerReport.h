#pragma once
// What the report handlers share: the report's lines as a handler counts
// them, column cuts, the field kinds, the header test, the measured period
// and its date, the statistics file append and the error texts.

#include "core/store/ReportIndex.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestova {

class TThreadStringList;

// The report as the handler chains hand it on.
struct HandledReport {
    const T_ReportIndex_rec& IndexRecord;
    // The store's list; the trunk-group extractor widens a line in it for the
    // steps after it.
    TThreadStringList& ReportLines;
    // The store put a header line of its own on top of the report's lines.
    bool DateTimeError = false;
};

// Columns first..first+width-1 (1-based) of line; what exists of them.
std::string Cut(std::string_view line, int first, int width);

// The report's lines with the shift of an inserted header: report line n is
// list line n, or n + 1 while DateTimeError is set. A missing line reads as
// empty, so no read passes the end of the report.
class ReportView {
public:
    ReportView(const T_ReportIndex_rec& rec, std::vector<std::string>& lines, bool dateTimeError)
        : Rec(rec), lines_(lines), shift_(dateTimeError ? 1 : 0)
    {
    }

    bool Has(int n) const { return ListIndex(n) < lines_.size(); }
    const std::string& Line(int n) const;
    std::string Cut(int n, int first, int width) const { return kestova::Cut(Line(n), first, width); }
    bool Contains(int n, std::string_view text) const { return Line(n).find(text) != std::string::npos; }
    // Replaces report line n, which must exist.
    void Replace(int n, std::string text) { lines_.at(ListIndex(n)) = std::move(text); }
    // The list itself, an inserted header included.
    const std::vector<std::string>& ListLines() const { return lines_; }

    const T_ReportIndex_rec& Rec;

private:
    std::size_t ListIndex(int n) const { return static_cast<std::size_t>(n + shift_); }

    std::vector<std::string>& lines_;
    int shift_;
};

// Leading blanks, an optional sign and digits to the end of the text;
// trailing blanks or an empty text are no integer.
bool IsValidInteger(std::string_view text);

// The cut unchanged when it is an integer, else replacement.
std::string RawField(std::string_view cut, std::string_view replacement);
// The cut without blanks at both ends when that is an integer, else replacement.
std::string TrimmedField(std::string_view cut, std::string_view replacement);
// The cut without blanks at both ends.
std::string TextField(std::string_view cut);
// A text field whose first "," becomes ".".
std::string DecimalField(std::string_view cut);
// A text field, "-1" when it is no integer.
std::string NumberField(std::string_view cut);

// "        -1": the replacement of a ten-column field.
inline constexpr std::string_view kMinusOne10 = "        -1";

// Report line 0 has "-" in column 27 and ":" in column 40.
bool StatisticsHeader(const ReportView& report);

// Hour and minute cuts of two columns joined; in a text of four, a blank
// hour or minute tens digit becomes "0" (" 9"+" 5" is "0905").
std::string PeriodTime(const ReportView& report, int line, int hourColumn, int minuteColumn);

struct Period {
    std::string Begin;
    std::string End;
};
Period ReadPeriod(const ReportView& report, int line, int beginHour, int beginMinute, int endHour, int endMinute);

// True for eight digits that form a date of the calendar.
bool ValidCalendarDate(std::string_view yyyymmdd);

// The statistics date: columns 23-26, 28-29 and 31-32 of report line 0, the
// day before when the period ends at "2400". Empty when the columns are no
// date: they name the folder and file.
std::string StatisticsDate(const ReportView& report, std::string_view periodEnd);

// The exchange number as two digits.
std::string ExchangeDigits(const T_ReportIndex_rec& rec);

// The folder the statistics writers made last, so each folder is made once
// per change.
struct StatisticsFolders {
    std::string LastMadeFolder;
};

// Appends text (whole records, each ended by CR LF) to folder + fileName in
// one write. The folder is made when it differs from the one made last; when
// the open fails, the folder is made again and the open tried once more.
// headerIfNew goes first into a file that did not exist. The file is closed
// before the return. False when the file could not be opened or written.
bool AppendStatisticsRecords(StatisticsFolders& made, const std::string& folder, const std::string& fileName,
                             const std::string& text, const std::string& headerIfNew = {});

// Runs a handler body over the report's lines, held under the list's lock; an
// error inside it leaves "name " (a fault of ours) or "name+ " (anything else)
// in the error text and goes no further.
void RunHandler(const char* name, const HandledReport& report, const std::function<void(ReportView&)>& body);

} // namespace kestova
