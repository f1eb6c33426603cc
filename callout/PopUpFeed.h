#pragma once
// The alarm pop-up list's side of the store: a line for every written report
// urgent enough (or named by the mnemonic file), and the record numbers of
// the day's lines kept right when the store moves records.

#include "core/store/StoreNotices.h"

#include <cstdint>
#include <string>

namespace kestova {

class CallOutNotices;
class CallOutWindows;
class MainWindowLink;
struct ViewerSettings;

// The pop-up list line of a stored report: urgency mark, time, date, report
// number, group and record number in fixed columns (44 characters).
std::string AlarmBoxLine(const T_ReportIndex_rec& rec, int32_t recNo);

// A line of the day colonDate ("yyyy:mm:dd") whose record number is at or
// after insertedRecNo gets the number one higher. The number is read at its
// full seven digits, so numbers above 65535 survive. False: line unchanged.
bool RenumberAlarmBoxLine(std::string& line, const std::string& colonDate, int32_t insertedRecNo);

class PopUpFeed final : public StoredReportListener, public IndexMovedListener {
public:
    PopUpFeed(const ViewerSettings& settings, MainWindowLink& window, CallOutNotices& callOut,
              CallOutWindows& callOutWindows)
        : settings_(settings), window_(window), callOut_(callOut), callOutWindows_(callOutWindows)
    {
    }

    void ReportStored(StoredReport& report) override;
    void IndexMoved(const IndexMove& move) override;

private:
    const ViewerSettings& settings_;
    MainWindowLink& window_;
    CallOutNotices& callOut_;
    CallOutWindows& callOutWindows_;
};

} // namespace kestova
