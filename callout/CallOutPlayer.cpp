/*
 * Walks the call-out records of the play days one at a time, stopping at records whose Pending
 * bits meet a mask, and loads each found record's report text from the day's alarm file. The play
 * position is the owner's day and record number, held by reference, so each step moves it for the
 * owner too. GetFirstReport sets the position and the end flags that GetPreviousReport and
 * GetNextReport then use; a step that finds nothing puts the position back. The passes over all
 * records go through EveryRecord, which writes back per day only the records whose Pending byte
 * changed.
 */
#include "callout/CallOutPlayer.h"

#include "callout/CallOutFiles.h"
#include "core/TextRoutines.h"

#include <algorithm>
#include <filesystem>

namespace kestova {

namespace {

// Characters kept of one report line; the rest of that line up to its CR is dropped.
constexpr std::size_t MaxTextLine = 152;
// Blocks fetched per read, 64 blocks of 64 bytes, so 4096 bytes at a time.
constexpr int32_t BlocksPerRead = 64;

} // namespace

CallOutPlayer::CallOutPlayer(const CallOutFiles& files, std::string& playDay, int32_t& playRecNo,
                             std::function<void(const std::string&)> log, std::function<void()> beep)
    : files_(files), playDay_(playDay), playRecNo_(playRecNo), log_(std::move(log)), beep_(std::move(beep))
{
}

bool CallOutPlayer::ReadAt(int32_t recNo)
{
    return files_.ReadRecord(playDay_, recNo, PlayCallOutRecord);
}

bool CallOutPlayer::GetFirstReport(uint8_t mask)
{
    AnsweredNumber = 1;
    PlayAtFirst = PlayAtLast = false;
    firstReadFailed_ = false;
    const auto search = [this, mask] {
        std::vector<TCallOutRecord> records;
        if (!files_.ReadAllRecords(playDay_, records)) {
            // A missing or empty index file is no failure; only a day that has records but did not
            // read sets the flag, and it stays set over later days.
            firstReadFailed_ = firstReadFailed_ || files_.RecordCount(playDay_).value_or(0) > 0;
            return;
        }
        // Each record is copied in as it is passed, so on a match the position is that record
        // (numbered from 0 after the -1 set before); on none it is the day's last record, which
        // does not match.
        for (const TCallOutRecord& r : records) {
            PlayCallOutRecord = r;
            ++playRecNo_;
            if (Matches(mask))
                return;
        }
    };
    const std::vector<std::string> days = files_.PlayDays();
    playDay_ = days.front();
    // Cleared so that a first day that reads nothing leaves no match behind and the later days are
    // searched.
    PlayCallOutRecord.Pending = 0;
    playRecNo_ = -1;
    search();
    for (std::size_t d = 1; d < days.size() && !Matches(mask); ++d) {
        playDay_ = days[d];
        // Days without an index file are passed over, and the position stays where the earlier day
        // left it.
        if (files_.RecordCount(playDay_)) {
            playRecNo_ = -1;
            search();
        }
    }
    if (!Matches(mask))
        return false;
    GetReportText();
    return true;
}

bool CallOutPlayer::StepOne(uint8_t mask, bool& ranOffBehind, bool& ranOffAhead, const std::function<void()>& move)
{
    const TCallOutRecord keepRecord = PlayCallOutRecord;
    const std::string keepDay = playDay_;
    const int32_t keepRecNo = playRecNo_;
    bool found = true;
    if (ranOffBehind) {
        // The last step ran off the other end: this one returns the same record.
        ranOffBehind = false;
    } else {
        // Cleared so that a move that reads no record counts as no match. Only the one
        // neighbouring record is tried: if its bits do not meet the mask, the step fails just as
        // at the end of the records.
        PlayCallOutRecord.Pending = 0;
        move();
        found = Matches(mask);
    }
    if (!found) {
        PlayCallOutRecord = keepRecord;
        playDay_ = keepDay;
        playRecNo_ = keepRecNo;
        ranOffAhead = true;
        return false;
    }
    GetReportText();
    return true;
}

bool CallOutPlayer::GetPreviousReport(uint8_t mask)
{
    // PlayAtLast is the end behind and PlayAtFirst the end to mark, so right after running off the
    // last record a step back returns that same record.
    return StepOne(mask, PlayAtLast, PlayAtFirst, [this] {
        if (--playRecNo_ >= 0) {
            ReadAt(playRecNo_);
            return;
        }
        const std::vector<std::string> days = files_.PlayDays();
        // The search starts at the second day because the first has none before it; a day not
        // found gives end and no move, so the step fails.
        auto at = std::find(days.begin() + 1, days.end(), playDay_);
        // Back over days without records, as a walk on passes them over.
        while (at != days.end() && at != days.begin()) {
            playDay_ = *--at;
            if (const auto count = files_.RecordCount(playDay_); count && *count > 0) {
                playRecNo_ = *count - 1;
                ReadAt(playRecNo_);
                return;
            }
        }
    });
}

bool CallOutPlayer::GetNextReport(uint8_t mask)
{
    return StepOne(mask, PlayAtFirst, PlayAtLast, [this] {
        ++playRecNo_;
        auto count = files_.RecordCount(playDay_);
        if (!count)
            return;
        // A walk begun before midnight goes through the new yesterday first.
        const std::vector<std::string> days = files_.PlayDays();
        // upper_bound relies on PlayDays being in ascending "yyyymmdd" order and still finds the
        // next day when playDay_ has dropped out of the list. Example: record 5 of a day with 5
        // records moves to record 0 of the next day, and on past any day whose count is missing or
        // 0.
        for (auto next = std::upper_bound(days.begin(), days.end(), playDay_);
             playRecNo_ >= count.value_or(0) && next != days.end(); ++next) {
            playDay_ = *next;
            playRecNo_ = 0;
            count = files_.RecordCount(playDay_);
        }
        if (count && playRecNo_ < *count)
            ReadAt(playRecNo_);
    });
}

void CallOutPlayer::GetReportText()
{
    ReportText.clear();
    textReadFailed_ = false;
    const auto blocks = files_.AlarmBlockCount(playDay_);
    // A day without an alarm file gives an empty text and no log line.
    if (!blocks)
        return;
    int32_t b = PlayCallOutRecord.AlarmBlock;
    // The file named is the one read, not whatever the view shows.
    const std::string file = std::filesystem::path(files_.AlarmFile(playDay_)).filename().string();
    const auto fail = [this, &file](const char* sign, int32_t block) {
        log_(std::string(" Error, no report found at record") + sign + " " + LongToText(block, 10, false) +
             " of File " + file);
        beep_();
    };
    if (b < 0 || b >= *blocks) {
        fail("-", b);
        return;
    }
    std::string data;
    if (!files_.ReadAlarmBlocks(playDay_, b, BlocksPerRead, data)) {
        textReadFailed_ = true;
        fail("+", b);
        return;
    }
    std::size_t pos = 0;
    int counted = 0;
    if (!data.empty() && data[0] == '\x02') {
        pos = 4;
        counted = 1;
    }
    std::string line;
    while (counted < PlayCallOutRecord.Lines) {
        if (pos >= data.size()) {
            // Past the blocks read so far: the next ones, if the file has them.
            b += static_cast<int32_t>(data.size() / AlarmBlockSize);
            if (!files_.ReadAlarmBlocks(playDay_, b, BlocksPerRead, data)) {
                // Blocks the file has that did not read, not the file's end.
                textReadFailed_ = b < *blocks;
                fail("+", b);
                break;
            }
            pos = 0;
        }
        const char c = data[pos++];
        if (c == '\r') {
            ++counted;
            // The ETX line is counted but not shown.
            if (line.empty() || line[0] != '\x03')
                ReportText.push_back(line);
            line.clear();
        } else if (c != '\n' && line.size() < MaxTextLine) {
            line += c;
        }
    }
}

void CallOutPlayer::EveryRecord(const std::function<void(TCallOutRecord&)>& visit,
                                const std::function<void(bool written)>& dayDone)
{
    const std::vector<std::string> days = files_.PlayDays();
    for (const std::string& day : days) {
        playDay_ = day;
        std::vector<TCallOutRecord> records;
        // A day whose records do not read is skipped, with no dayDone call for it.
        if (!files_.ReadAllRecords(day, records))
            continue;
        std::vector<int32_t> changed;
        for (std::size_t i = 0; i < records.size(); ++i) {
            playRecNo_ = static_cast<int32_t>(i);
            const uint8_t before = records[i].Pending;
            visit(records[i]);
            // Only a change of Pending marks a record for writing back.
            if (records[i].Pending != before)
                changed.push_back(playRecNo_);
        }
        if (!records.empty())
            PlayCallOutRecord = records.back();
        const bool written = files_.WriteRecords(day, records, changed);
        if (dayDone)
            dayDone(written);
    }
    // Left on the last play day whatever day was last read; playRecNo_ keeps the last number
    // visited.
    playDay_ = days.back();
}

void CallOutPlayer::SetRecordsAsPlayed(uint8_t mask)
{
    // 0xFF lets every bit of mask go.
    SetRecordsAsPlayed(mask, [](const std::string&, int32_t) -> uint8_t { return 0xFF; });
}

void CallOutPlayer::SetRecordsAsPlayed(uint8_t mask, const std::function<uint8_t(const std::string&, int32_t)>& allowed)
{
    // Logged once the day's records are written back: a record left unwritten
    // still waits and is sent again.
    std::vector<std::string> set;
    EveryRecord(
        [this, mask, &allowed, &set](TCallOutRecord& r) {
            const uint8_t before = r.Pending;
            // Example: Pending 7, mask 3 and allowed 1 clear only bit 1, leaving 6.
            r.Pending = static_cast<uint8_t>(r.Pending & ~(mask & allowed(playDay_, playRecNo_)));
            if (r.Pending != before)
                set.push_back(PendingMaskName(mask) + " send, " + playDay_ + " " + LongToText(playRecNo_, 3, true));
        },
        [this, &set](bool written) {
            // Each collected line is logged as set or not set by the day's write result, then the
            // list starts afresh for the next day.
            for (const std::string& s : set)
                log_((written ? " Report set to " : " Error, report not set to ") + s);
            set.clear();
        });
}

void CallOutPlayer::CountActiveReports(uint8_t mask)
{
    ActiveReportCount = 0;
    EveryRecord([this, mask](TCallOutRecord& r) {
        // Counts the records of all play days that have any bit of mask; nothing changes, so no
        // record is marked for writing.
        if ((r.Pending & mask) != 0)
            ++ActiveReportCount;
    });
}

} // namespace kestova
