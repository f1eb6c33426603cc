/*
 * Builds and reads back the fixed-column alarm lines. AlarmLine writes a record's mark, time,
 * date, report number, group and record number. ParseAlarmLine recovers the day and record number
 * from the same offsets. RenumberAlarmLine uses those offsets to shift a line when a record is
 * inserted before it.
 */
#include "callout/AlarmLine.h"

#include "core/Settings.h"
#include "core/TextRoutines.h"

namespace kestova {

namespace {

// "yyyymmdd" as the lines write it, "yyyy:mm:dd".
std::string ColonDate(const std::string& yyyymmdd)
{
    return yyyymmdd.substr(0, 4) + ":" + yyyymmdd.substr(4, 2) + ":" + yyyymmdd.substr(6, 2);
}

} // namespace

std::string AlarmLine(const T_ReportIndex_rec& rec, int32_t recNo)
{
    // A damaged record's short time or date keeps the columns, blank.
    std::string t = rec.TimeText();
    t.resize(6, ' ');
    std::string date = rec.DateText();
    date.resize(8, ' ');
    const char mark = rec.Urgency == 3 ? '#' : (rec.Urgency == 1 ? '~' : '_');
    return std::string(1, mark) + t.substr(0, 2) + ":" + t.substr(2, 2) + ":" + t.substr(4, 2) + " " +
           ColonDate(date) + " " + WordToText(static_cast<uint16_t>(rec.Rrn), 5, true) + "      (" +
           WordToText(rec.Group, 2, true) + " " + LongToText(recNo, 7, true) + ")";
}

std::optional<AlarmLineRef> ParseAlarmLine(const std::string& line)
{
    if (line.size() < AlarmLineLength)
        return std::nullopt;
    // Offsets follow AlarmLine: date digits sit at 10-13, 15-16 and 18-19 between colons, and the
    // record number fills 36-42 before the closing ")".
    return AlarmLineRef{line.substr(10, 4) + line.substr(15, 2) + line.substr(18, 2), TextToLong(line.substr(36, 7))};
}

bool RenumberAlarmLine(std::string& line, const std::string& yyyymmdd, int32_t insertedRecNo)
{
    const auto ref = ParseAlarmLine(line);
    if (!ref || ref->Day != yyyymmdd || ref->RecNo < insertedRecNo)
        return false;
    // Columns 0-35 are kept, and only the number and ")" are rewritten; for example, record 12
    // with insertedRecNo 12 becomes 13.
    line = line.substr(0, 36) + LongToText(ref->RecNo + 1, 7, true) + ")";
    return true;
}

int PopUpThreshold(const ViewerSettings& settings)
{
    // NonUrgentFlag off gives 2; NonUrgentFlag on with LowUrgentFlag off gives 1; both flags on
    // give 0.
    return !settings.NonUrgentFlag ? 2 : (!settings.LowUrgentFlag ? 1 : 0);
}

bool ReloadListed(uint8_t urgency, const ViewerSettings& settings)
{
    return urgency == 3 || (urgency == 2 && settings.NonUrgentFlag) || (urgency == 1 && settings.LowUrgentFlag);
}

} // namespace kestova
