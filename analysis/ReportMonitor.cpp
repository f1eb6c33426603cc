/*
 * Matches reports against the trigger table and records each match in the day's monitor index. A
 * new report is matched on the store's lines, and any other is re-read from the day store.
 * RecordMatch then skips a report the index already holds, using a cache of entry keys per index
 * file. A recorded match goes on to the screen when one is set. ReadTriggerStrings swaps in a new
 * shared table, so a matching already running keeps the table it started with.
 */
#include "analysis/ReportMonitor.h"

#include "core/Settings.h"
#include "core/Tables.h"
#include "core/TextRoutines.h"
#include "core/ThreadStringList.h"
#include "core/store/DayStore.h"
#include "core/store/StoreFormat.h"

#include <sys/stat.h>

namespace kestova {

namespace {

// The size in bytes, or -1 when stat fails, for example on a missing file.
int64_t SizeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

} // namespace

ReportMonitor::ReportMonitor(ReportMonitorParts parts)
    : parts_(std::move(parts)), triggers_(std::make_shared<const MonitorTriggers>())
{
}

void ReportMonitor::ReadTriggerStrings()
{
    // A new table replaces the pointer rather than changing the old one in place, so holders of
    // Triggers() keep theirs.
    if (auto lines = ReadTriggerFileLines(parts_.DataDir))
        triggers_ = std::make_shared<const MonitorTriggers>(LoadTriggerTable(*lines));
}

std::vector<std::string> ReportMonitor::ReadMonitorReport(const T_ReportIndex_rec& rec) const
{
    std::vector<std::string> lines;
    // While the program closes, nothing is read.
    if (parts_.ProgramClosing && parts_.ProgramClosing())
        return lines;
    const std::string date = rec.DateText();
    // The writer's table may have spelt the exchange folder in other letter case.
    const std::string dataFile = ReportDataFile(
        ExchangeDataFolder(DayFolder(parts_.DataDir, date), rec.Exchange, rec.Flags, parts_.Tables.ExchangeNames),
        date, rec.Group);
    // A packed entry is returned whole, without the cutting, cleaning or header suffix below.
    const bool packed = (rec.Flags & IdxFlagPacked) != 0;

    // The store's reader with its bounds: a damaged entry reads as nothing,
    // an entry cut short by the end of its file as far as it goes.
    EntryReadStatus status = EntryReadStatus::Ok;
    std::vector<std::string> soFar;
    if (auto read = ReadReportEntry(dataFile, rec, &status, &soFar)) {
        lines = std::move(*read);
    } else if (status == EntryReadStatus::CutShort) {
        // A cut-short entry keeps the lines read so far, except those starting with '\x03'.
        for (std::string& line : soFar) {
            if (line.empty() || line[0] != '\x03')
                lines.push_back(std::move(line));
        }
    } else {
        // Every other failure returns empty. Only an unpacked entry lying out of its file beeps,
        // and only with Halvik off and a Beep given.
        if (status == EntryReadStatus::OutOfFile && !packed && !parts_.Settings.Halvik && parts_.Beep)
            parts_.Beep();
        return {};
    }
    if (packed)
        return lines;

    // The header line plus MonitorMaxLine lines: with MonitorMaxLine 20, 21 lines are kept.
    const std::size_t keep = static_cast<std::size_t>(triggers_->MonitorMaxLine) + 1;
    if (lines.size() > keep)
        lines.resize(keep);
    for (std::string& line : lines) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.compare(0, 4, "\x1b[4w") == 0)
            line.replace(0, 4, "    ");
    }
    if (!lines.empty())
        lines[0] += HeaderSuffix(rec, 0, parts_.Settings.Halvik, parts_.Tables);
    return lines;
}

MonitorMatch ReportMonitor::GetReport(const T_ReportIndex_rec& rec) const
{
    // The table is held before reading, so a reload during the read cannot free it mid-match.
    const std::shared_ptr<const MonitorTriggers> table = triggers_;
    const std::vector<std::string> MonitorReportLines = ReadMonitorReport(rec);
    return MatchReport(*table, MonitorReportLines, MatchKind::ReRead);
}

bool ReportMonitor::AlreadyRecorded(const std::string& indexFile, const T_ReportIndex_rec& rec)
{
    const int64_t size = SizeOf(indexFile);
    auto found = seen_.find(indexFile);
    if (found == seen_.end()) {
        // The store's today and a rebuild's or extraction's day at most.
        if (seen_.size() >= 4)
            seen_.clear();
        found = seen_.emplace(indexFile, Seen{}).first;
    }
    Seen& seen = found->second;
    // A size unlike the cached one (-2 after a failed append, or another writer's growth) forces a
    // full re-read of the index.
    if (size != seen.Size) {
        seen.Entries.clear();
        for (const T_ReportIndex_rec& copy : ReadIndexFile(indexFile))
            seen.Entries.insert(StoredEntryKey(copy));
        seen.Size = size;
    }
    return seen.Entries.contains(StoredEntryKey(rec));
}

std::optional<int32_t> ReportMonitor::RecordMatch(const T_ReportIndex_rec& rec, const std::string& indexFile,
                                                  bool* unwritten)
{
    if (AlreadyRecorded(indexFile, rec))
        return std::nullopt;
    const std::optional<int32_t> recNo = AppendMonitorIndexRecord(indexFile, rec);
    // AlreadyRecorded has just created this entry.
    Seen& seen = seen_[indexFile];
    if (!recNo) {
        seen.Size = -2;  // read it again next time
        if (unwritten)
            *unwritten = true;
        return std::nullopt;
    }
    seen.Entries.insert(StoredEntryKey(rec));
    // Record n makes the file n+1 records long: recNo 9 gives 10 × kIndexRecordSize, so the next
    // call trusts the cache unless someone else appended.
    seen.Size = (static_cast<int64_t>(*recNo) + 1) * kIndexRecordSize;
    monitorIndexRecNo_ = *recNo;
    return recNo;
}

MonitorMatch ReportMonitor::PutReportInMonitor(bool newReport, const T_ReportIndex_rec& rec,
                                               const std::string& dayFolder, const std::string& date,
                                               std::span<const std::string> lines)
{
    MonitorMatch match = newReport ? MatchReport(*triggers_, lines, MatchKind::NewReport) : GetReport(rec);
    if (!match.MonitorMatchFound)
        return match;
    const std::optional<int32_t> recNo = RecordMatch(rec, MonitorIndexFile(dayFolder, date));
    // Nothing is shown when the match was already recorded, could not be written, or no screen is
    // set.
    if (!recNo || !screen_)
        return match;
    // The today row appears only while running and for MonitorDay, but MatchRecorded hears of
    // every recorded match.
    if (!screen_->MonitorStopped() && rec.DateText() == parts_.MonitorDay)
        screen_->PutReportInMonitorScreen(MonitorIndexCopy(rec), *recNo, match);
    screen_->MatchRecorded(date, MonitorIndexCopy(rec), *recNo, match);
    return match;
}

void ReportMonitor::PutReportInMonitor1(int flag, const T_ReportIndex_rec& rec, const std::string& date,
                                        const std::string& dayFolder, const TThreadStringList& ReportLines,
                                        bool dateTimeError)
{
    // Flag 0 re-reads the stored report; any other flag uses the store's list.
    if (flag == 0) {
        PutReportInMonitor(false, rec, dayFolder, date);
        return;
    }
    // The store holds the list's lock while it calls, so the lines do not
    // change between the reads.
    // Only what the store keeps of a line: a row must not rest on text that
    // the stored report, and so a rebuild of the day, does not hold.
    std::vector<std::string> lines;
    const int count = ReportLines.Count();
    // Starting at 1 skips the date-time error line, so the header comes first.
    for (int i = dateTimeError ? 1 : 0; i < count; ++i)
        lines.emplace_back(TrimRightView(ReportLines.Get(i)).substr(0, kMaxReportLine));
    PutReportInMonitor(true, rec, dayFolder, date, lines);
}

} // namespace kestova
