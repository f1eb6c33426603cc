#pragma once
// KPI collection: the statistics reports after each quarter hour open a
// collection window per exchange, add their counters to the exchange's KPI
// text, and the one-minute tick writes the text as one line of the day's KPI
// file for the outside programs once the window has run out. The behaviour
// index is counted here, with the behaviour values' counting, and handed on
// to the behaviour line.

#include "analysis/AnalysisServices.h"
#include "analysis/BehaviorValues.h"
#include "analysis/HandlerReport.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestova {

struct ViewerSettings;

// Minutes from a window's opening to its line.
inline constexpr uint8_t KpiWindowMinutes = 11;
// The window prefix: yyyymmdd, ":", hh, the quarter and ";".
inline constexpr std::size_t KpiPrefixLength = 14;

// The keys of a KPI line, in file order.
inline constexpr std::array<std::string_view, 14> KpiFileKeys = {
    "CATT", "BHI",  "VLROCC", "C645",  "C2016", "C3490", "C902",
    "C903", "C3632", "C3633", "C3759", "C759",  "C625",  "C626",
};

// The first line of a new KPI day file, with its CR LF.
extern const std::string KpiFileHeader;

// The KPI day file of a text: "Kpi_" + its date + ".TXT".
std::string KpiFileName(std::string_view kpiText);

// The window prefix of a report at hhnnss on yyyymmdd, when its minute lies in
// the first eight of a quarter hour; none otherwise.
std::optional<std::string> KpiWindowPrefix(std::string_view yyyymmdd, std::string_view hhnnss);

// True when text begins with a whole window prefix of a calendar date: only
// such a text names a day file and makes a line.
bool HasKpiPrefix(std::string_view text);

// Appends to line the 10-character value of the item key in text, or
// "9999999999" when there is none, and ";". Only a whole item counts: the key
// follows a ";" (the prefix ends with one), so "C759" is never read out of
// "C3759".
void AppendKpiValue(std::string& line, std::string_view text, std::string_view key);

// The record line of an exchange's text: the name blank-padded or cut to 16,
// ";", the prefix, the 14 values and CR LF.
std::string KpiRecordLine(std::string_view exchangeName, std::string_view kpiText);

struct KpiParts {
    std::string DataDir;  // ends in "/"
    const ViewerSettings& Settings;
    const ExchangeNameList& ExchangeNames;
    // Owned by the analysis steps' state.
    std::array<T_KpiTimer, ExchangeCount>& KpiTimers;
    std::array<T_ExchValue_rec, ExchangeCount>& VlrOccupancy;
};

class KpiValues {
public:
    explicit KpiValues(KpiParts parts) : parts_(std::move(parts)) {}

    // The KPI part of the RRN 35 handler: opens the exchange's window, adds
    // its counters, CATT and BHI. The behaviour index when the report has
    // one, for the behaviour line. Errors stay inside ("GetBehaviorValues").
    std::optional<BehaviorIndex> GetBehaviorValues(const HandledReport& report);
    // RRN 6080 and 4791: the exchange's VLR occupancy, and its KPI item.
    void GetVlrOccupancy(const HandledReport& report);

    // The one-minute tick's KPI step: counts the open windows down and writes
    // the line of each that runs out, exchanges 0 to 64 in order.
    void MinuteTick();

private:
    std::optional<BehaviorIndex> BehaviorValues(const ReportView& report);
    void VlrOccupancy(const ReportView& report);
    void WriteLine(std::size_t exchange, const std::string& text);

    KpiParts parts_;
    StatisticsFolders folders_;
};

} // namespace kestova
