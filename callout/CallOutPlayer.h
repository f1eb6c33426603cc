#pragma once
// Reading the call-out records back: yesterday's and today's records (and a
// later day's, written before the clock was put back) that still wait for an
// e-mail (1), a voice call (2) or the other PC (4), one record per step, with
// each record's report text.

#include "callout/CallOutRecord.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestova {

class CallOutFiles;

class CallOutPlayer {
public:
    // playDay and playRecNo are the shared play position; log writes a line
    // of the call-out log; beep sounds the default system sound.
    CallOutPlayer(const CallOutFiles& files, std::string& playDay, int32_t& playRecNo,
                  std::function<void(const std::string&)> log, std::function<void()> beep);

    bool GetFirstReport(uint8_t mask);
    // Whether the last GetFirstReport found nothing because a day's records
    // failed to read: the alarms may be there all the same.
    bool FirstReadFailed() const { return firstReadFailed_; }
    bool GetPreviousReport(uint8_t mask);
    bool GetNextReport(uint8_t mask);
    void GetReportText();
    // Whether the last report text stopped short at blocks that failed to
    // read (rather than at the end of the file).
    bool TextReadFailed() const { return textReadFailed_; }
    void SetRecordsAsPlayed(uint8_t mask);
    // The same, clearing on each record only the bits of mask that
    // allowed(day, recNo) lets go.
    void SetRecordsAsPlayed(uint8_t mask, const std::function<uint8_t(const std::string&, int32_t)>& allowed);
    void CountActiveReports(uint8_t mask);

    TCallOutRecord PlayCallOutRecord;
    std::vector<std::string> ReportText;
    bool PlayAtFirst = false;
    bool PlayAtLast = false;
    uint16_t ActiveReportCount = 0;
    // Set to 1 by GetFirstReport; the voice menu's answered number.
    int16_t AnsweredNumber = 0;

private:
    bool ReadAt(int32_t recNo);
    // Moves one record by move; on no match puts the position back and marks
    // the end it ran off.
    bool StepOne(uint8_t mask, bool& ranOffBehind, bool& ranOffAhead, const std::function<void()>& move);
    bool Matches(uint8_t mask) const { return (PlayCallOutRecord.Pending & mask) != 0; }
    // Every record of yesterday and today through visit (which may change it;
    // a changed record is written back); leaves the position on the last.
    // dayDone learns after each day read whether its changes were written.
    void EveryRecord(const std::function<void(TCallOutRecord&)>& visit,
                     const std::function<void(bool written)>& dayDone = {});

    const CallOutFiles& files_;
    bool firstReadFailed_ = false;
    bool textReadFailed_ = false;
    std::string& playDay_;
    int32_t& playRecNo_;
    std::function<void(const std::string&)> log_;
    std::function<void()> beep_;
};

} // namespace kestova
