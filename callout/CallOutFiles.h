#pragma once
// The day files of the "CallOut" folder: the alarm records (".IDX"), the
// alarm texts (".Alm") and the log (".log"), each named by the day it is
// written. The one reader and writer of these formats.

#include "callout/CallOutRecord.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestova {

class Clock;

class CallOutFiles {
public:
    // dataDir ends in "/"; clock gives the day and the log's time.
    CallOutFiles(std::string dataDir, const Clock& clock);

    const std::string& DataDir() const { return dataDir_; }
    // DataDir + "CallOut/", as spelt on disk when it exists.
    std::string CallOutDir() const;
    std::string IndexFile(const std::string& day) const { return CallOutDir() + day + ".IDX"; }
    std::string AlarmFile(const std::string& day) const { return CallOutDir() + day + ".Alm"; }
    std::string LogFile(const std::string& day) const { return CallOutDir() + day + ".log"; }
    // The writing day, "yyyymmdd".
    std::string Today() const;
    std::string Yesterday() const;
    // The days whose records are read back, in order: yesterday, today and
    // any later day that has an index file (written before the clock was
    // put back).
    std::vector<std::string> PlayDays() const;

    // Creates the folder; false when it cannot be made.
    bool MakeFolder() const;

    // Appends the report's text to today's alarm file, then the record (with
    // AlarmBlock and Lines filled in) to today's index file. The record is
    // written only after its whole text, so it never points at missing text;
    // a text after a torn tail starts at the next whole block. False, with
    // the reason in ErrorText, when either file could not be written.
    bool AppendAlarm(TCallOutRecord& record, const std::vector<std::string>& lines,
                     const std::string& triggerMessage) const;

    // Appends "yyyy-mm-dd hh:mm:ss>" + text to today's log.
    bool AppendLog(const std::string& text) const;

    // Whole records in the day's index file; nullopt when it does not exist.
    std::optional<int32_t> RecordCount(const std::string& day) const;
    bool ReadRecord(const std::string& day, int32_t recNo, TCallOutRecord& record) const;
    bool WriteRecord(const std::string& day, int32_t recNo, const TCallOutRecord& record) const;

    // The index file read whole and written back in one piece, for the passes
    // that look at every record.
    bool ReadAllRecords(const std::string& day, std::vector<TCallOutRecord>& records) const;
    // Writes back the records of `records` whose numbers `changed` lists.
    bool WriteRecords(const std::string& day, const std::vector<TCallOutRecord>& records,
                      const std::vector<int32_t>& changed) const;

    // Blocks in the day's alarm file; nullopt when it does not exist.
    std::optional<int32_t> AlarmBlockCount(const std::string& day) const;
    // Reads whole blocks from block `first` on, at most `count`; false when
    // there is none.
    bool ReadAlarmBlocks(const std::string& day, int32_t first, int32_t count, std::string& data) const;

private:
    std::string dataDir_;
    const Clock& clock_;
};

// "yyyy-mm-dd hh:mm:ss>" of a moment of the clock.
std::string CallOutLogStamp(const Clock& clock);

} // namespace kestova
