#pragma once
// The call-out alarm list without its window: the alarm lines of each
// exchange's alarm list reports (report number 11), collected per exchange
// until the final part arrives, then shown as a ten-column table; a
// countdown per exchange empties its list.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kestova {

inline constexpr int AlarmListExchanges = 65;
inline constexpr int AlarmListColumns = 10;

// One alarm line of a report as "|section|" and the section's fields each
// followed by "|"; header is the report's first line (the exchange name).
std::string AlarmListLine(int section, const std::string& header, const std::string& line);
// One of list positions 2 to 5 has "SEQ=" in columns 5-8 and "." in column 13.
bool IsFinalPart(const std::vector<std::string>& lines);
// The table row of a list line: its words between bars, at most ten.
std::vector<std::string> AlarmListRow(const std::string& listLine);

class CalloutAlarmList {
public:
    // A report number 11 report, list position 0 its header line.
    void StoreNewAlarmReport(uint8_t exchange, const std::vector<std::string>& lines);
    // Once a second: counts the countdowns down and empties the lists whose
    // countdown runs out.
    void Timer1SecTimer();

    const std::vector<std::string>& List(int exchange) const { return lists_.at(static_cast<std::size_t>(exchange)); }
    int16_t AlarmListCountdown(int exchange) const { return countdown_.at(static_cast<std::size_t>(exchange)); }
    // The table: the rows of the exchange whose final part came last.
    const std::vector<std::vector<std::string>>& Grid() const { return grid_; }
    // Counts the times the table was filled, so a window knows to redraw.
    uint64_t GridFills() const { return gridFills_; }

private:
    void StoreReportInList(std::vector<std::string>& list, const std::vector<std::string>& lines, bool finalPart);

    std::array<std::vector<std::string>, AlarmListExchanges> lists_;
    std::array<int16_t, AlarmListExchanges> countdown_{};
    std::vector<std::vector<std::string>> grid_;
    uint64_t gridFills_ = 0;
};

} // namespace kestova
