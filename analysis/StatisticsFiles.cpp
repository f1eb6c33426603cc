// The hourly, trunk-group and BSC statistics files and the start of the
// statistics programs.

#include "analysis/ReportHandlers.h"

#include "core/TextRoutines.h"
#include "platform/Paths.h"
#include "platform/Process.h"

#include <stdexcept>

namespace kestova {

namespace {

// Every record and title line written by this file ends in CR LF, including lines built by
// FieldLine.
constexpr const char* kCrLf = "\r\n";

// Every ".H" (day form), ".T" and ".B" line except the German hourly ones starts with the period's
// begin and end and the exchange digits, each followed by a comma.
std::string Prefix(const Period& period, const T_ReportIndex_rec& rec)
{
    return period.Begin + "," + period.End + "," + ExchangeDigits(rec) + ",";
}

// The German and mobile hourly records carry the number as it is, without
// the leading zero of the others.
std::string PlainPrefix(const Period& period, const T_ReportIndex_rec& rec)
{
    return period.Begin + "," + period.End + "," + std::to_string(rec.Exchange) + ",";
}

// Fields joined by ",", the last without one, and the line end.
std::string FieldLine(const std::vector<std::string>& fields)
{
    // No trailing comma: {"12","AB"} gives "12,AB\r\n", and an empty list gives just "\r\n".
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i)
        line += (i ? "," : "") + fields[i];
    return line + kCrLf;
}

} // namespace

std::string ReportHandlers::StatisticsFolder(const std::string& date, bool monthFolder) const
{
    // The date is read as YYYYMMDD. "20240105" gives "M202401/Day05", or "M202401" for a month
    // folder. The path is resolved case-insensitively under DataDir and gets a trailing slash.
    const std::string relative = "M" + date.substr(0, 6) + (monthFolder ? "" : "/Day" + date.substr(6, 2));
    return IncludeTrailingSlash(ResolvePathNoCase(parts_.DataDir, relative));
}

std::string ReportHandlers::StatisticsFileName(const std::string& date, char kind, const T_ReportIndex_rec& rec)
{
    // For example, date "20240105" and kind 'H' give "20240105.H" followed by the exchange digits,
    // so each exchange and day has its own file per kind.
    return date + "." + kind + ExchangeDigits(rec);
}

bool ReportHandlers::Append(const std::string& date, bool monthFolder, char kind, const T_ReportIndex_rec& rec,
                            const std::string& text, const std::string& headerIfNew)
{
    // Returns whatever AppendStatisticsRecords reports. Only HourlyReport acts on a failure; the
    // other handlers ignore the result.
    return AppendStatisticsRecords(folders_, StatisticsFolder(date, monthFolder), StatisticsFileName(date, kind, rec),
                                   text, headerIfNew);
}

// ---- Hourly statistics (".H") ----

void ReportHandlers::ExtractHourlyReport(const HandledReport& report)
{
    RunHandler("ExtractHourlyReport", report, [this](ReportView& v) { HourlyReport(v); });
}

void ReportHandlers::HourlyReport(ReportView& v)
{
    // A report that fails the header check, or whose period end yields no date, writes nothing.
    if (!StatisticsHeader(v))
        return;
    const Period period = ReadPeriod(v, 8, 25, 30, 38, 43);
    const std::string date = StatisticsDate(v, period.End);
    if (date.empty())
        return;
    std::string record = Prefix(period, v.Rec);
    // Each (line, column) pair is a 10-character cut passed to RawField with kMinusOne10. The
    // fields appear in the record in this order, each followed by a comma.
    static constexpr int kFields[][2] = {{27, 8}, {27, 66}, {37, 8}, {37, 66}, {30, 47}, {27, 33}, {32, 47}, {37, 33}};
    for (const auto& [line, column] : kFields)
        record += RawField(v.Cut(line, column, 10), kMinusOne10) + ",";
    // Padding with 11 spaces and keeping the last 11 characters right-aligns the cut to exactly
    // 11. For example, a cut "42" becomes nine spaces then "42".
    const std::string last = std::string(11, ' ') + v.Cut(15, 34, 10);
    record += RawField(last.substr(last.size() - 11), kMinusOne10) + kCrLf;
    // Unlike the other handlers, a failed append here throws, and the exception leaves
    // HourlyReport through the lambda given to RunHandler.
    if (!Append(date, false, 'H', v.Rec, record))
        throw std::runtime_error("hourly statistics file cannot be opened");
}

void ReportHandlers::ExtractGermanHourlyReport(const HandledReport& report)
{
    RunHandler("ExtractGermanHourlyReport", report, [this](ReportView& v) { GermanHourlyReport(v); });
}

void ReportHandlers::GermanHourlyReport(ReportView& v)
{
    if (!StatisticsHeader(v))
        return;
    const Period period = ReadPeriod(v, 10, 31, 34, 50, 53);
    const std::string date = StatisticsDate(v, period.End);
    if (date.empty())
        return;
    // The fallback is 11 wide because this report's cuts are 11 characters.
    static constexpr std::string_view kMinusOne11 = "         -1";
    std::string text;
    for (const auto& [letter, column] : {std::pair{'B', 40}, std::pair{'G', 53}, std::pair{'D', 66}}) {
        text += std::string(1, letter) + "," + PlainPrefix(period, v.Rec);
        for (int line = 16; line <= 24; ++line)
            text += RawField(v.Cut(line, column, 11), kMinusOne11) + ",";
        text += kCrLf;
    }
    Append(date, false, 'H', v.Rec, text);
}

void ReportHandlers::ExtractHourlyReportQXR(const HandledReport& report)
{
    RunHandler("ExtractHourlyReportQXR", report, [this](ReportView& v) { HourlyReportQXR(v); });
}

void ReportHandlers::HourlyReportQXR(ReportView& v)
{
    if (!StatisticsHeader(v))
        return;
    // Every field from this lambda is trimmed and ends in a comma.
    const auto trimmed = [&v](int line, int column) { return TrimmedField(v.Cut(line, column, 10), kMinusOne10) + ","; };

    // Any report other than ACTIVATE-MOBILE-HOURREP uses the day-folder form with the plain
    // exchange number. That report uses the month-folder form below.
    if (v.Cut(5, 8, 23) != "ACTIVATE-MOBILE-HOURREP") {
        const Period period = ReadPeriod(v, 9, 24, 28, 34, 38);
        const std::string date = StatisticsDate(v, period.End);
        if (date.empty())
            return;
        std::string record = PlainPrefix(period, v.Rec);
        static constexpr int kFirst[][2] = {{17, 8}, {17, 62}, {29, 8}, {29, 62}, {19, 44}, {17, 29}, {24, 42}, {29, 30}};
        for (const auto& [line, column] : kFirst)
            record += trimmed(line, column);
        // Same right-alignment as in HourlyReport but to 10 characters: the cut "42" becomes eight
        // spaces then "42".
        const std::string calls = std::string(11, ' ') + v.Cut(11, 29, 10);
        record += RawField(calls.substr(calls.size() - 10), kMinusOne10) + ",";
        for (const auto& [line, column] : {std::pair{18, 62}, std::pair{30, 62}, std::pair{26, 46}})
            record += trimmed(line, column);
        Append(date, false, 'H', v.Rec, record + kCrLf);
        return;
    }

    // The header form: one file per month and exchange, with a title line.
    const std::string begin = v.Cut(14, 25, 5);
    const std::string end = v.Cut(14, 33, 5);
    const std::string name = TrimStr(v.Cut(0, 5, 18));
    const std::string& dateLine = v.Line(12);
    std::string dateText;
    if (const auto dash = dateLine.find('-'); dash != std::string::npos)
        dateText = dateLine.substr(dash >= 4 ? dash - 4 : 0, 10);
    else
        dateText = Cut(dateLine, 25, 10);
    if (dateText.size() >= 7 && dateText[6] == '-')
        dateText.insert(5, "0");  // 2024-1-05 is 2024-01-05
    // The inserted zero can make the text 11 characters, so it is cut back to 10.
    dateText = dateText.substr(0, 10);
    // YYYY-MM-DD becomes YYYYMMDD. Anything ValidCalendarDate rejects writes nothing.
    const std::string date = Cut(dateText, 1, 4) + Cut(dateText, 6, 2) + Cut(dateText, 9, 2);
    if (!ValidCalendarDate(date))
        return;

    std::string record = name + "," + dateText + "," + begin + "," + end + ",";
    record += trimmed(18, 23);
    // A behavior field that is not a valid integer is written as "100".
    const std::string behavior = TrimStr(v.Cut(17, 70, 3));
    record += (IsValidInteger(behavior) ? behavior : "100") + ",";
    static constexpr int kFields[][2] = {{21, 43}, {26, 20}, {26, 31}, {26, 42}, {29, 8},  {29, 56}, {33, 8}, {33, 56},
                                         {33, 69}, {37, 8},  {37, 56}, {39, 20}, {39, 31}, {39, 42}, {44, 43}};
    for (const auto& [line, column] : kFields)
        record += trimmed(line, column);
    // The title's 21 names line up with the record's 21 values: name, date, begin, end, attempts,
    // behavior and the 15 fields above.
    static const std::string kTitle =
        std::string("Name,Date,Begin,End,Attempts,Behavior,Term,MS-Term,Orig-Term,Inc-Term,MS,MS-MS,") +
        "Orig,Orig-MS,MS(Term),Inc,Inc-MS,MS-Outg,Orig-Outg,Inc-Outg,Outg" + kCrLf;
    // The title is written only when the month's file is new, so each exchange's month file
    // carries it once.
    Append(date, true, 'H', v.Rec, record + kCrLf, kTitle);
}

// ---- Trunk-group statistics (".T") ----

void ReportHandlers::ExtractSwissTKGReport(const HandledReport& report)
{
    RunHandler("ExtractSwissTKGReport", report, [this](ReportView& v) { SwissTKGReport(v); });
}

void ReportHandlers::SwissTKGReport(ReportView& v)
{
    if (!StatisticsHeader(v))
        return;
    const Period period = ReadPeriod(v, 10, 38, 41, 57, 60);
    const std::string date = StatisticsDate(v, period.End);
    if (date.empty())
        return;
    const bool jobNumbers = v.Contains(9, "JOBNBR");
    // Column starts of the row's number, name and the three value columns.
    const int nameFirst = jobNumbers ? 21 : 20;
    const int nameWidth = jobNumbers ? 6 : 7;
    const int values[3][2] = {{jobNumbers ? 30 : 31, 14}, {jobNumbers ? 45 : 46, 12}, {jobNumbers ? 58 : 59, jobNumbers ? 19 : 18}};
    std::string text;
    // Each row spans two lines, hence the step of 2. The table ends at a dashed line or at the
    // report's end.
    for (int i = jobNumbers ? 17 : 16; v.Has(i) && v.Cut(i, 9, 8) != "--------"; i += 2) {
        if (v.Line(i).size() <= 70)
            continue;
        if (jobNumbers && v.Cut(i, 21, 5) == "BW OG") {
            // One column short in the exchange's printout: widened for the
            // record and for the steps after this one.
            const std::string& line = v.Line(i);
            // The length check above ensures the line is longer than 70 characters. One space goes
            // in after the first 27 characters, and anything past 200 further characters is
            // dropped.
            v.Replace(i, line.substr(0, 27) + " " + line.substr(27, 200));
        }
        // Each row gives 8 fields: number, name, then each value column from the row's line and
        // from the line below it.
        std::vector<std::string> fields = {v.Cut(i, 11, 4), v.Cut(i, nameFirst, nameWidth)};
        for (const auto& [first, width] : values) {
            fields.push_back(TextField(v.Cut(i, first, width)));
            fields.push_back(TextField(v.Cut(i + 1, first, width)));
        }
        text += Prefix(period, v.Rec) + FieldLine(fields);
    }
    Append(date, false, 'T', v.Rec, text);
}

void ReportHandlers::ExtractTKG7403Report(const HandledReport& report)
{
    RunHandler("ExtractTKG7403Report", report, [this](ReportView& v) { TKG7403Report(v); });
}

void ReportHandlers::TKG7403Report(ReportView& v)
{
    if (!StatisticsHeader(v))
        return;
    // Four layouts are handled: results (an activate report with a results heading), activate,
    // traffic and plain. Each has its own period position and row format.
    const bool traffic = v.Contains(10, "T R A F F I C");
    const bool activate = v.Contains(5, "ACTIVATE-TKG-REPORT");
    const bool results = activate && v.Contains(8, "- R E S U L T S -");
    const bool outgoing = results ? v.Contains(13, "OUTGOING") : v.Contains(10, "O U T G O I N G");
    const Period period = results    ? ReadPeriod(v, 11, 24, 27, 32, 35)
                          : activate ? ReadPeriod(v, 16, 25, 28, 33, 36)
                          : traffic  ? ReadPeriod(v, 9, 24, 28, 35, 39)
                                     : ReadPeriod(v, 9, 20, 24, 32, 36);
    const std::string date = StatisticsDate(v, period.End);
    if (date.empty())
        return;
    // "O," or "I," after the common prefix marks outgoing or incoming rows.
    const std::string prefix = Prefix(period, v.Rec) + (outgoing ? "O," : "I,");
    std::string text;

    if (results) {
        // Outgoing rows span 2 lines and incoming rows 3. The loop ends at the first short line, a
        // missing third line or a line containing "REPORT".
        for (int i = outgoing ? 16 : 17;; i += outgoing ? 2 : 3) {
            if (v.Line(i).size() < 134 || v.Line(i + 1).size() < 134 || (!outgoing && v.Line(i + 2).size() <= 78) ||
                !v.Has(i + 2) || v.Contains(i, "REPORT"))
                break;
            std::string record = prefix + "+" + DecimalField(v.Cut(i, 9, 16)) + ",";
            // The first five columns take 2 or 3 lines and the last five always take 2. An
            // outgoing record therefore has 1+10+10 = 21 values and an incoming one 1+15+10 = 26.
            for (const int column : {26, 37, 48, 59, 70}) {
                for (int row = 0; row < (outgoing ? 2 : 3); ++row)
                    record += DecimalField(v.Cut(i + row, column, 10)) + ",";
            }
            for (const int column : {81, 92, 103, 114, 125}) {
                for (int row = 0; row < 2; ++row)
                    record += DecimalField(v.Cut(i + row, column, 10)) + ",";
            }
            text += record + kCrLf;
        }
    } else if (activate) {
        for (int i = 25; v.Has(i) && v.Cut(i, 10, 8) != "========" && !v.Contains(i, "REPORT"); ++i) {
            if (v.Line(i).size() <= 59)
                continue;
            std::string record = prefix + TextField(v.Cut(i, 9, 10)) + ",";
            for (const int column : {26, 37, 48, 59, 70, 81, 92, 103, 114, 125}) {
                // Incoming rows stop after column 70, giving 5 values. Outgoing rows keep all 10.
                if (column > 70 && !outgoing)
                    break;
                record += NumberField(v.Cut(i, column, 10)) + ",";
            }
            text += record + kCrLf;
        }
    } else {
        enum Kind { Text, Number, Point };
        struct Field {
            int First, Last, TrafficFirst, TrafficLast;
            Kind Of;
        };
        // First and Last are inclusive column ranges, with separate ranges for the traffic form.
        // For example, {21, 26} cuts 6 characters.
        static constexpr Field kFields[] = {
            {3, 19, 10, 13, Text},     {21, 26, 27, 31, Number},   {28, 38, 34, 43, Number},
            {40, 50, 46, 55, Number},  {52, 60, 58, 65, Point},    {62, 70, 68, 75, Point},
            {72, 82, 78, 87, Number},  {84, 94, 90, 99, Number},   {96, 106, 102, 111, Number},
            {108, 118, 114, 123, Number},
        };
        for (int i = 15; v.Has(i) && v.Cut(i, 10, 8) != "--------" && !v.Contains(i, "REPORT"); ++i) {
            if (v.Line(i).size() <= 59)
                continue;
            std::vector<std::string> fields;
            // Outgoing rows take all 10 fields; incoming rows take the first 6.
            for (std::size_t f = 0; f < (outgoing ? 10u : 6u); ++f) {
                const Field& k = kFields[f];
                const int first = traffic ? k.TrafficFirst : k.First;
                std::string cut = v.Cut(i, first, (traffic ? k.TrafficLast : k.Last) - first + 1);
                // In a Point field longer than 6 characters, the sixth character is replaced with
                // '.'. Point and Text fields both go through TextField.
                if (k.Of == Point && cut.size() > 6)
                    cut[5] = '.';
                fields.push_back(k.Of == Number ? NumberField(cut) : TextField(cut));
            }
            text += prefix + FieldLine(fields);
        }
    }
    Append(date, false, 'T', v.Rec, text);
}

// ---- BSC statistics (".B") ----

void ReportHandlers::ExtractBSC8361Report(const HandledReport& report)
{
    RunHandler("ExtractBSC8361Report", report, [this](ReportView& v) { BSC8361Report(v); });
}

void ReportHandlers::BSC8361Report(ReportView& v)
{
    if (!StatisticsHeader(v))
        return;
    const Period period = ReadPeriod(v, 14, 25, 28, 33, 36);
    const std::string date = StatisticsDate(v, period.End);
    if (date.empty())
        return;
    // Each record has 10 fields: name, one decimal from column 26, then four columns each read
    // from the row's line and from the line below it.
    const auto record = [&](int i, std::string name) {
        std::vector<std::string> fields = {std::move(name), DecimalField(v.Cut(i, 26, 10))};
        for (const auto& [first, width] : {std::pair{37, 11}, std::pair{50, 11}, std::pair{63, 9}, std::pair{74, 9}}) {
            fields.push_back(DecimalField(v.Cut(i, first, width)));
            fields.push_back(DecimalField(v.Cut(i + 1, first, width)));
        }
        return Prefix(period, v.Rec) + FieldLine(fields);
    };
    std::string text;
    int i = 22;
    for (; v.Has(i) && v.Cut(i, 9, 8) != "========"; i += 2) {
        if (v.Line(i).size() > 70)
            text += record(i, v.Cut(i, 9, 4));
    }
    // A summary row whose name is read at column 10 may follow on the line after the "========"
    // line, and it is added only when that name is "SUMM".
    if (v.Has(i + 1) && v.Line(i + 1).size() > 70 && v.Cut(i + 1, 10, 4) == "SUMM")
        text += record(i + 1, v.Cut(i + 1, 10, 4));
    Append(date, false, 'B', v.Rec, text);
}

// ---- The statistics programs ----

int ReportHandlers::StartStatisticsProgram(std::string_view programFile) const
{
    // Starts the program found in DataDir with DataDir as its only argument, and returns
    // StartFolderProgram's result.
    return StartFolderProgram(parts_.DataDir, std::string(programFile), {parts_.DataDir});
}

} // namespace kestova
