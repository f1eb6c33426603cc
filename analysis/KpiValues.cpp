/*
 * Collects one KPI line per exchange from its reports and writes it when the exchange's window
 * runs out. Each exchange has a slot in parts_.KpiTimers holding Active, Countdown and the KPI
 * text. BehaviorValues opens the slot's window when it is inactive and the report's minute
 * qualifies. It then appends counter items, CATT and BHI, and VlrOccupancy appends VLROCC.
 * MinuteTick counts each open window down, and on reaching zero WriteLine appends the text as a
 * record to the day file in the BHI folder.
 */
#include "analysis/KpiValues.h"

#include "core/Settings.h"
#include "core/TextRoutines.h"

#include <algorithm>
#include <iterator>

namespace kestova {

namespace {

// Written in place of an item the text lacks; as wide as a value, so the columns keep their
// positions.
constexpr std::string_view kMissing = "9999999999";
constexpr int kValueWidth = 10;
constexpr std::size_t kVlrValueWidth = 7;

// The counters a period report adds to the KPI text by their own key.
bool KpiCounterCode(int32_t code)
{
    static constexpr int32_t kCodes[] = {625, 626, 645, 759, 902, 903, 2016, 3490, 3632, 3633, 3759};
    return std::find(std::begin(kCodes), std::end(kCodes), code) != std::end(kCodes);
}

// Columns 8-14 of one of list lines 11 to 15 read "OUTPERD" and its period
// is not zero: the counters cover a measured period.
bool PeriodReport(const ReportView& report)
{
    const auto& lines = report.ListLines();
    // Indexes the list itself, so the inserted header's shift is not applied here; a short list
    // simply ends the search.
    for (std::size_t n = 11; n <= 15 && n < lines.size(); ++n) {
        const std::string& line = lines[n];
        // The period counts as not zero when either two-column cut (27-28 or 35-36) differs from
        // "00".
        if (Cut(line, 8, 7) == "OUTPERD" && (Cut(line, 27, 2) != "00" || Cut(line, 35, 2) != "00"))
            return true;
    }
    return false;
}

std::string Item(std::string_view key, const std::string& value)
{
    return std::string(key) + "=" + value + ";";
}

} // namespace

const std::string KpiFileHeader =
    "  Exchange Name ;   DateTime  ;  CallAtt ;   BHI    ;   VLROCC ;   C645   ;   C2016  ;   C3490  ;   C902   ;"
    "   C903   ;   C3632  ;   C3633  ;   C3759  ;   C759   ;   C625   ;   C626   ;\r\n";

std::string KpiFileName(std::string_view kpiText)
{
    return "Kpi_" + std::string(kpiText.substr(0, 8)) + ".TXT";
}

std::optional<std::string> KpiWindowPrefix(std::string_view yyyymmdd, std::string_view hhnnss)
{
    if (hhnnss.size() < 4)
        return std::nullopt;
    const int minute = TextToWord(hhnnss.substr(2, 2));
    // Accepts minutes 0-7, 15-22, 30-37 and 45-52 of the hour. For example, time "1022xx" gives
    // minute 22, 22 % 15 = 7, quarter "15", prefix "yyyymmdd:1015;". Minute 23 gives 8 and no
    // window.
    if (minute < 0 || minute > 52 || minute % 15 > 7)
        return std::nullopt;
    static constexpr const char* kQuarters[] = {"00", "15", "30", "45"};
    return std::string(yyyymmdd.substr(0, 8)) + ":" + std::string(hhnnss.substr(0, 2)) + kQuarters[minute / 15] +
           ";";
}

bool HasKpiPrefix(std::string_view text)
{
    // The size check comes first, so text[8] and text[13] are within the text.
    if (text.size() < KpiPrefixLength || !ValidCalendarDate(text.substr(0, 8)) || text[8] != ':' || text[13] != ';')
        return false;
    const std::string_view hour = text.substr(9, 2);
    const std::string_view quarter = text.substr(11, 2);
    const bool digits = hour[0] >= '0' && hour[0] <= '2' && hour[1] >= '0' && hour[1] <= '9';
    // A two-digit string compare, so "24" to "29" fail even though their digits passed.
    return digits && hour <= "23" && (quarter == "00" || quarter == "15" || quarter == "30" || quarter == "45");
}

void AppendKpiValue(std::string& line, std::string_view text, std::string_view key)
{
    const std::string item = ";" + std::string(key) + "=";
    const std::size_t at = text.find(item);
    // A value shorter than ten characters at the text's end is taken as far as it goes.
    line += at == std::string_view::npos ? kMissing : text.substr(at + item.size(), kValueWidth);
    line += ";";
}

std::string KpiRecordLine(std::string_view exchangeName, std::string_view kpiText)
{
    std::string name(exchangeName.substr(0, 16));
    name.resize(16, ' ');
    std::string line = name + ";" + std::string(kpiText.substr(0, KpiPrefixLength));
    for (const std::string_view key : KpiFileKeys)
        AppendKpiValue(line, kpiText, key);
    return line + "\r\n";
}

std::optional<BehaviorIndex> KpiValues::GetBehaviorValues(const HandledReport& report)
{
    std::optional<BehaviorIndex> index;
    RunHandler("GetBehaviorValues", report, [&](ReportView& v) { index = BehaviorValues(v); });
    return index;
}

std::optional<BehaviorIndex> KpiValues::BehaviorValues(const ReportView& v)
{
    // Bounded by both the record's line count and the list, so reads never rely on Line's empty
    // fallback alone.
    const int L = std::min<int>(v.Rec.Lines, static_cast<int>(v.ListLines().size()));
    if (L <= 13 || v.Rec.Exchange >= ExchangeCount)
        return std::nullopt;
    T_KpiTimer& slot = parts_.KpiTimers[v.Rec.Exchange];

    // Only an inactive slot opens a window; while one is open, later reports add to the same text
    // and keep its prefix.
    if (slot.Active == 0) {
        if (auto prefix = KpiWindowPrefix(v.Rec.DateText(), v.Rec.TimeText())) {
            slot.Active = 1;
            slot.Countdown = KpiWindowMinutes;
            slot.Text = std::move(*prefix);
        }
    }

    const bool period = PeriodReport(v);
    // Counter items are added only to an open window and only from a report whose period is not
    // zero.
    if (period && slot.Active == 1) {
        for (int n = 17; n <= L - 3; ++n) {
            const std::string& line = v.Line(n);
            if (line.size() < 109)
                continue;
            // The code is columns 9-12; the value is the ten columns 100-109, kept unchanged.
            const int32_t code = TextToLong(Cut(line, 9, 4));
            if (KpiCounterCode(code))
                slot.Text += Item("C" + std::to_string(code), Cut(line, 100, kValueWidth));
        }
    }

    if (L <= 17 || v.Cut(17, 10, static_cast<int>(BehaviorIndexMark.size())) != BehaviorIndexMark)
        return std::nullopt;
    const BehaviorCounters counters =
        CountBehaviorCounters([&v](int n) -> const std::string& { return v.Line(n); }, 17, L - 3);
    if (!counters.Enough())
        return std::nullopt;
    const BehaviorIndex index{counters.Total, counters.Bhi(parts_.Settings.BehaviorValLimited)};
    if (period) {
        // Sums of ten-digit counters can pass ten digits: the widest value
        // that fits, never the last ten digits.
        slot.Text += Item("CATT", FittedNumber(index.Total, kValueWidth));
        slot.Text += Item("BHI", FittedNumber(index.Bhi, kValueWidth));
    }
    return index;
}

void KpiValues::GetVlrOccupancy(const HandledReport& report)
{
    RunHandler("GetVlrOccupancy", report, [this](ReportView& v) { VlrOccupancy(v); });
}

void KpiValues::VlrOccupancy(const ReportView& v)
{
    if (v.Rec.Lines <= 14)
        return;
    const auto marked = [&v](int n) { return v.Cut(n, 8, 16) == "TOTAL NUMBER SUB"; };
    const int offset = marked(13) ? 1 : 0;
    if ((offset == 0 && !marked(12)) || v.Rec.Exchange >= ExchangeCount)
        return;
    T_ExchValue_rec& entry = parts_.VlrOccupancy[v.Rec.Exchange];
    entry = ReadVlrOccupancy([&v](int n) -> const std::string& { return v.Line(n); }, offset);
    T_KpiTimer& slot = parts_.KpiTimers[v.Rec.Exchange];
    // A value cut short by the line's end would shift every value after it.
    if (slot.Active == 1 && entry.Value.size() == kVlrValueWidth)
        slot.Text += Item("VLROCC", "   " + entry.Value);
}

void KpiValues::MinuteTick()
{
    for (std::size_t exchange = 0; exchange < parts_.KpiTimers.size(); ++exchange) {
        T_KpiTimer& slot = parts_.KpiTimers[exchange];
        if (slot.Active != 1)
            continue;
        if (slot.Countdown > 0)
            --slot.Countdown;
        if (slot.Countdown > 0)
            continue;
        // The slot closes before the write, so a failed write still lets the next report open a
        // new window.
        slot.Active = 0;
        const std::string text = std::move(slot.Text);
        // Cleared explicitly because a moved-from string's contents are unspecified; the next
        // window must start empty.
        slot.Text.clear();
        WriteLine(exchange, text);
    }
}

void KpiValues::WriteLine(std::size_t exchange, const std::string& text)
{
    // A text without its window prefix has no day and no time: no line.
    if (!HasKpiPrefix(text))
        return;
    // A failed write is in LastIoResult; the next exchange goes on.
    AppendStatisticsRecords(folders_, BhiFolder(parts_.DataDir), KpiFileName(text),
                            KpiRecordLine(parts_.ExchangeNames[exchange], text), KpiFileHeader);
}

} // namespace kestova
