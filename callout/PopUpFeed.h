#pragma once
// The alarm pop-up list's side of the store: a line for every written report
// urgent enough (or named by the mnemonic file), and the record numbers of
// both lists' lines kept right when the store moves records: always, and
// each line by its own day, so no line ever opens another report.

#include "core/store/StoreNotices.h"

#include <cstdint>
#include <string>

namespace kestova {

class CallOutNotices;
class CallOutWindows;
class MainWindowLink;
struct ViewerSettings;

class PopUpFeed final : public StoredReportListener, public IndexMovedListener {
public:
    PopUpFeed(const ViewerSettings& settings, MainWindowLink& window, CallOutNotices& callOut,
              CallOutWindows& callOutWindows)
        : settings_(settings), window_(window), callOut_(callOut), callOutWindows_(callOutWindows)
    {
    }

    void ReportStored(StoredReport& report) override;
    void KeptReportWritten(StoredReport& report) override { ReportStored(report); }
    void IndexMoved(const IndexMove& move) override;

private:
    const ViewerSettings& settings_;
    MainWindowLink& window_;
    CallOutNotices& callOut_;
    CallOutWindows& callOutWindows_;
};

} // namespace kestova
