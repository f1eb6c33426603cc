#pragma once
// The behaviour indicator's Reload page: the behaviour lines of any day
// rebuilt from its stored RRN 35 and VLR reports, each shown in the main
// window's view first and read from there, optionally with the per-counter
// "Overview.TXT". GUI-free; the window mirrors Controls() and calls the
// operations. The reload lets pending events run between records, so the
// cancel request is its only stop.

#include "analysis/BehaviorLines.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestova {

// What the reload asks of the viewer.
struct BehaviorReloadLinks {
    // Shows the record in the main window's view; the view's lines, or null
    // when nothing could be shown.
    std::function<const std::vector<std::string>*(const T_ReportIndex_rec&)> ShowReport;
    // The main window back to on-line; the selected exchange stays.
    std::function<void()> ReturnOnline;
    // The view's selected exchange (0 = all).
    std::function<uint8_t()> CurrentExchange;
    // The main window's exchange selection.
    std::function<void()> SelectExchange;
    // The view's search, prior, menu and next commands.
    std::function<void(bool enabled)> ViewCommandsEnabled;
    std::function<void()> ProcessEvents;
};

// The controls of the Reload page as the reload leaves them.
struct BehaviorReloadControls {
    std::string ButtonCaption = "Reload";  // "Reload", "Zoom" or "Unzoom"
    bool ButtonEnabled = true;
    bool CancelVisible = false;
    bool SelectVisible = true;
    bool DateEnabled = true;
    bool ListGrey = false;  // the list is being filled
};

class BehaviorReload {
public:
    static constexpr std::size_t kReloadBoxLimit = 5000;

    // busy is the subsystem's BehaviorReloadBusy.
    BehaviorReload(BehaviorParts parts, BehaviorIndicator& indicator, bool& busy, BehaviorReloadLinks links);

    // The date field: yyyymmdd; a valid date is taken as the reload date.
    bool CheckDate(const std::string& text);
    const std::string& ReloadDate() const { return date_; }
    // The spin buttons: a day back, or forward while the date lies before
    // now; the page shows ReloadBox ready to reload.
    void DateDown();
    void DateUp();
    // Any key in the date field but Enter.
    void DateEdited();

    // The reload button; its caption chooses Reload, Zoom or Unzoom. A
    // Reload of a date CheckDate refuses is false.
    bool ReloadBtnClick(const std::string& dateText);
    void CancelClick() { cancel_ = true; }
    void ExchangeSelectClick();
    // The Reload page came to the front.
    void PageShown();
    // Zoom on the selected line of ReloadBox, and back.
    void ZoomReload();
    void UnzoomReload();

    bool DoBhiOverView = false;
    const BehaviorReloadControls& Controls() const { return controls_; }
    BehaviorList& ReloadBox() { return reloadBox_; }
    BehaviorList& ReloadBox1() { return reloadBox1_; }
    const T_ExchValue_rec& BehVlrOccupancy(int exchange) const { return behVlrOccupancy_.at(exchange); }

    // The twins of the live handlers over the view's lines (view line 0 its
    // first); they never read past the view's last line.
    void GetVlrOccupancy(const T_ReportIndex_rec& rec, const std::vector<std::string>& view);
    void GetBehaviorValues(const T_ReportIndex_rec& rec, const std::vector<std::string>& view);

private:
    void Reload();
    void Refresh();

    BehaviorParts p_;
    BehaviorIndicator& indicator_;
    bool& busy_;
    BehaviorReloadLinks links_;
    BehaviorReloadControls controls_;
    std::string date_;
    bool cancel_ = false;
    bool selecting_ = false;
    bool reloading_ = false;
    bool zooming_ = false;
    std::vector<std::string> reloadLines_, reloadZoomLines_;
    BehaviorList reloadBox_;
    BehaviorList reloadBox1_;
    std::array<T_ExchValue_rec, ExchangeCount> behVlrOccupancy_{};
    std::array<T_ExchValue_rec, ExchangeCount> behQuarterHourValue_{};
    StatisticsFolders folders_;
};

} // namespace kestova
