#include "viewing/ViewCommands.h"

#include "core/TextRoutines.h"
#include "core/store/DayStore.h"
#include "platform/ErrorLog.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "viewing/ReportAdditions.h"
#include "viewing/ReportViewEngine.h"
#include "viewing/RrnExclusion.h"
#include "viewing/ViewState.h"

#include <filesystem>
#include <fstream>

namespace kestova {

namespace {

constexpr int16_t IdleMinutes = 10;
constexpr const char* HelpMainPage = "RDHELP.HTML";

bool FileExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// A file of the help folder whatever its case; nothing while no folder is set.
std::string HelpFile(const std::string& folder, const std::string& name)
{
    return folder.empty() ? std::string() : ResolvePathNoCase(folder, name);
}

} // namespace

ViewCommands::ViewCommands(ViewCommandParts parts) : p_(std::move(parts)), v_(p_.View) {}

void ViewCommands::Guarded(const char* name, const std::function<void()>& body)
{
    try {
        body();
    } catch (...) {
        RecordException(name, std::current_exception());
    }
}

bool ViewCommands::WalkRunning() const
{
    return v_.GetReportBusy;
}

bool ViewCommands::OnComb() const
{
    return p_.Settings.ComPortName == "COMB";
}

void ViewCommands::Walk(bool backward, bool fromLatest)
{
    p_.Engine.GetReportFromFile(backward, fromLatest);
    Call(p_.Windows.ModelChanged);
}

void ViewCommands::ResetFilter()
{
    Call(p_.SelectFilter, static_cast<int16_t>(p_.Settings.DefaultFilter ? 60 : 0));
}

void ViewCommands::EnterView(bool resetExchange)
{
    v_.ViewMode = true;
    Call(p_.Windows.SizeToFont);
    Call(p_.Windows.ShowBottomLine, s_.SearchKind == 'A');
    p_.Engine.Display().Model().Lines.clear();
    ++p_.Engine.Display().Model().Shown;
    v_.ScreenNav = {};
    p_.ViewIdleMinutes = IdleMinutes;
    if (!OnComb())
        Call(p_.Windows.ShowTerminal, true);
    Call(p_.Windows.ShowViewBox, true);
    Call(p_.Windows.Status);
    v_.ShownRecNo = -1;
    v_.ShownDayFolder.clear();
    if (resetExchange)
        v_.CurrentExchange = 0;
    Walk(true, true);
}

void ViewCommands::Step(bool backward)
{
    if (ReloadBusy())
        return;
    Guarded(backward ? "F8prior2Click" : "F9Next2Click", [&] {
        // Compressed1567 is left to the display: a step that shows nothing
        // keeps the compact lines, which must not be compacted again.
        if (!v_.ViewMode) {
            // Esc left the view inside a walk, which is still to end: entered
            // again under it, the view would get the record that walk reads next.
            if (WalkRunning())
                return;
            if (!backward)
                Call(p_.Windows.ShowBottomLine, false);
            EnterView(true);
            return;
        }
        if (!backward)
            s_.SearchKind = 'C';
        bool step = true;
        if (p_.Windows.SearchWindowVisible && p_.Windows.SearchWindowVisible() && p_.Windows.SearchWindowTexts) {
            const auto [t1, t2] = p_.Windows.SearchWindowTexts();
            TakeSearchTexts(MakeSearchTexts(t1, t2, v_.Search.SearchAndOr));
            if (!v_.Search.SearchText1.empty()) {
                v_.SearchMode = true;
                Call(p_.Windows.KeepSearchHistory, v_.Search);
            } else {
                // Without a first text there is nothing to search: the search
                // ends, or the window would come back below.
                step = false;
                BackToScreen();
                v_.SearchFlag = false;
                v_.SearchMode = false;
                Call(p_.Windows.HideSearchWindow);
                Call(p_.Windows.BusyCursor, false);
                Call(p_.Windows.ShowTerminal, false);
            }
        }
        if (step) {
            if (v_.SearchMode)
                v_.SearchFlag = true;
            p_.ViewIdleMinutes = IdleMinutes;
            if (backward)
                v_.AtLastReport = false;
            else
                v_.AtFirstReport = false;
            if (backward ? v_.AtFirstReport : v_.AtLastReport) {
                Call(p_.Windows.Beep);
            } else {
                v_.NavDirection = backward ? 8 : 9;
                Walk(backward, false);
            }
            if (v_.ViewMode)
                Call(p_.Windows.ShowViewBox, true);
        }
        if (v_.SearchMode && !SelectionDialogOpen())
            Call(p_.Windows.RaiseSearchWindow);
        Call(p_.Windows.EnablePrintItems, true);
        Call(p_.Windows.Status);
    });
    s_.SearchKind = 0;
}

std::optional<int> ViewCommands::Select(const std::function<std::optional<int>(int)>& dialog, bool& dialogOpen,
                                        int before)
{
    Call(p_.Windows.ShowBottomLine, false);
    std::optional<int> chosen;
    dialogOpen = true;
    if (dialog)
        chosen = dialog(before);
    dialogOpen = false;
    return chosen;
}

bool ViewCommands::WalkToSelection()
{
    v_.NavDirection = 0;
    v_.AtFirstReport = v_.AtLastReport = false;
    if (!v_.ViewMode)
        return false;
    Walk(true, false);
    Call(p_.Windows.ShowViewBox, true);
    Call(p_.Windows.Status);
    return true;
}

void ViewCommands::F3filterClick()
{
    if (DdeBusy() || ReloadBusy() || WalkRunning())
        return;
    Guarded("F3FilterClick", [&] {
        const int before = v_.CurrentFilter;
        const std::optional<int> chosen = Select(p_.Windows.FilterDialog, s_.FilterDlgOpen, before);
        // A new selection applies from the report on the screen: a search
        // between its steps passed over reports the old one left out.
        if (chosen.value_or(before) != before)
            BackToScreen();
        Call(p_.SelectFilter, static_cast<int16_t>(chosen.value_or(before)));
        if (!WalkToSelection() && chosen)
            EnterView(false);
    });
}

void ViewCommands::F4Exchange1Click()
{
    if (DdeBusy() || WalkRunning())
        return;
    Guarded("F4Exchange1Click", [&] {
        const int before = v_.CurrentExchange;
        const std::optional<int> chosen = Select(p_.Windows.ExchangeDialog, s_.ExchangeDlgOpen, before);
        // As for the filter: a search goes on from the report on the screen.
        if (chosen.value_or(before) != before)
            BackToScreen();
        v_.CurrentExchange = static_cast<uint8_t>(chosen.value_or(before));
        if (!WalkToSelection()) {
            // From on-line one walk from the newest, whatever the dialog said.
            Walk(true, true);
            if (chosen)
                EnterView(false);
            else
                Call(p_.Windows.Status);  // shows the status bar the dialog hid
        }
    });
}

void ViewCommands::DateTime1Click()
{
    if (DdeBusy() || ReloadBusy() || WalkRunning())
        return;
    Guarded("DateTime1Click", [&] {
        Call(p_.Windows.ShowBottomLine, false);
        if (s_.GotoDate.empty())
            s_.GotoDate = TodayYYYYMMDD();
        if (s_.GotoTime.empty())
            s_.GotoTime = NowHHNNSS();
        if (!v_.ViewMode)
            Walk(true, true);
        s_.DateTimeDlgOpen = true;
        const bool ok = p_.Windows.DateTimeDialog && p_.Windows.DateTimeDialog(s_.GotoDate, s_.GotoTime);
        s_.DateTimeDlgOpen = false;
        if (ok) {
            DayNavigation& nav = v_.Nav;
            if (GotoDay(nav, p_.DataDir, s_.GotoDate)) {
                if (nav.CurrentDay != s_.GotoDate.substr(0, 8))
                    s_.GotoTime = "000000";
                nav.DayIndexFile = ReportIndexFile(nav.CurrentDayFolder, nav.CurrentDay);
                GotoHour(nav, s_.GotoTime);
            }
        }
        Call(p_.Windows.ShowViewBox, true);
        Call(p_.Windows.Status);
        if (!v_.ViewMode) {
            v_.ViewMode = true;
            Call(p_.Windows.SizeToFont);
            v_.ShownRecNo = -1;
            v_.ShownDayFolder.clear();
        }
        p_.ViewIdleMinutes = IdleMinutes;
        // One walk back from just past the position reads the chosen report
        // first. (A walk forward and one back missed it when it was the
        // newest: the forward walk ends at the report shown before.)
        const std::string day = v_.Nav.CurrentDay;
        const int32_t after = ++v_.Nav.CurrentRecNo;
        const bool searching = v_.SearchMode;
        v_.WalkReturn = {};
        Walk(true, false);
        // Nothing at or before the time passes: the walk went back to where
        // it started (moved on by reports filed before it meanwhile), which
        // holds no report on the screen. The first report after the time
        // instead, read from the number the time had: a report filed right
        // after the time meanwhile moved the start past it, and the ones
        // before it failed the walk back already. (A search stopped by Esc
        // meanwhile had the walk to the newest follow; that one stays. A view
        // Esc left meanwhile is shown nothing more.)
        const ViewState::WalkStart& started = v_.WalkReturn;
        const bool searchStopped = searching && !v_.SearchMode;
        if (v_.ViewMode && !searchStopped && v_.Nav.CurrentDay == day && started.Day == day
            && v_.Nav.CurrentRecNo == started.RecNo) {
            v_.Nav.CurrentRecNo = after - 1;
            v_.ShownRecNo = -1;
            Walk(false, false);
        }
    });
}

void ViewCommands::F7Search1Click()
{
    if (DdeBusy() || ReloadBusy())
        return;
    Call(p_.Windows.ShowBottomLine, true);
    s_.SearchKind = 'A';
    p_.ViewIdleMinutes = IdleMinutes;
    // A running search pauses while the window is open.
    v_.SearchFlag = false;
    Call(p_.Windows.OpenSearchWindow, v_.Search);
    s_.SearchKind = 0;
}

bool ViewCommands::SearchOk(bool backward, const std::string& text1, const std::string& text2, int16_t andOr)
{
    // On-line the search enters the view, which waits for a walk left by Esc.
    if (!v_.ViewMode && WalkRunning())
        return false;
    TakeSearchTexts(MakeSearchTexts(text1, text2, andOr));
    if (v_.Search.SearchText1.empty() && v_.Search.SearchText2.empty()) {
        // The search ends: left in search mode, the next F8 or F9 would
        // search the whole store for nothing instead of stepping.
        BackToScreen();
        v_.SearchFlag = false;
        v_.SearchMode = false;
        Call(p_.Windows.HideSearchWindow);
        Call(p_.Windows.BusyCursor, false);
        Call(p_.Windows.ShowTerminal, false);
        Call(p_.Windows.Status);
        return false;
    }
    v_.SearchFlag = true;
    v_.SearchMode = true;
    Call(p_.Windows.Status);
    if (!v_.Search.SearchText1.empty()) {
        // The step takes the texts from the window again; they are the same.
        if (backward)
            F8prior2Click();
        else
            F9Next2Click();
    }
    return true;
}

void ViewCommands::BackToScreen()
{
    if (!v_.GetReportBusy && v_.SearchMode && !v_.LastWalkShown && !v_.ScreenNav.CurrentDay.empty()) {
        v_.Nav = v_.ScreenNav;
        v_.ShownRecNo = v_.Nav.CurrentRecNo;
        v_.ShownDayFolder = v_.Nav.CurrentDayFolder;
    }
}

void ViewCommands::StopSearchWalk()
{
    // Left to run out of search mode, it would show the next report it
    // reaches as if found.
    if (v_.GetReportBusy && v_.SearchMode)
        v_.SearchAbort = true;
}

void ViewCommands::TakeSearchTexts(SearchTexts texts)
{
    // New texts are looked for from the report on the screen: the reports
    // between it and where the old texts had got to were not searched for them.
    const SearchTexts& old = v_.Search;
    if (texts.SearchText1 != old.SearchText1 || texts.SearchText2 != old.SearchText2
        || texts.SearchAndOr != old.SearchAndOr)
        BackToScreen();
    v_.Search = std::move(texts);
}

void ViewCommands::CancelSearch(bool hideWindow)
{
    BackToScreen();
    StopSearchWalk();
    v_.SearchFlag = false;
    v_.SearchMode = false;
    Call(p_.Windows.BusyCursor, false);
    if (hideWindow)
        Call(p_.Windows.HideSearchWindow);
    if (v_.ViewMode)
        Call(p_.Windows.ShowViewBox, true);
    else
        Call(p_.Windows.ShowTerminal, false);
    Call(p_.Windows.Status);
}

void ViewCommands::FocusBack()
{
    if (v_.ViewMode)
        Call(p_.Windows.ShowViewBox, true);
    else
        Call(p_.Windows.ShowTerminal, false);
}

void ViewCommands::ShowSearchProgress()
{
    if (v_.SearchFlag)
        Call(p_.Windows.ShowSearchDate, SearchDateLabel(v_.IndexRecLast));
}

void ViewCommands::SearchWalkEnded()
{
    // A window opened for a new search stays while nothing is searched.
    if (!v_.SearchMode)
        return;
    Call(p_.Windows.BusyCursor, false);
    Call(p_.Windows.HideSearchWindow);
}

void ViewCommands::SearchWalkBegins()
{
    if (!SelectionDialogOpen())
        Call(p_.Windows.BusyCursor, true);
}

void ViewCommands::WalkShowedReport()
{
    Call(p_.Windows.BusyCursor, false);
}

void ViewCommands::StopSearch()
{
    BackToScreen();
    StopSearchWalk();
    v_.SearchFlag = false;
    v_.SearchMode = false;
    Call(p_.Windows.BusyCursor, false);
    Call(p_.Windows.HideSearchWindow);
    Call(p_.Windows.Status);
    Call(p_.Windows.Beep);
}

void ViewCommands::Esc1Click()
{
    if (DdeBusy())
        return;
    Guarded("Esc1Click", [&] {
        ReportViewModel& model = p_.Engine.Display().Model();
        model.ExpandN7Visible = false;
        model.N7Expanded = false;
        Call(p_.Windows.UnmarkStatusLine2, false);
        Call(p_.Windows.EnablePrintItems, false);
        v_.SearchAbort = true;
        SetViewColors(model.Colors, 0, p_.Settings.Color);
        if (v_.SearchMode) {
            Call(p_.Windows.BusyCursor, false);
            Call(p_.Windows.HideSearchWindow);
            v_.SearchFlag = false;
            v_.SearchMode = false;
            // Inside a walk another one is refused; it runs when that one stops.
            if (v_.GetReportBusy)
                v_.WalkToNewestPending = true;
            Walk(true, true);
            // Nothing else tells the mode panel the search has ended.
            Call(p_.Windows.Status);
        } else {
            LeaveView(true);
        }
    });
    v_.SearchMode = false;
}

void ViewCommands::LeaveView(bool save)
{
    if (save) {
        s_.Saved = true;
        // Inside a walk the position is where the walk has got to, not the
        // report on the screen.
        v_.SavedNav = v_.GetReportBusy && !v_.ScreenNav.CurrentDay.empty() ? v_.ScreenNav : v_.Nav;
        s_.SavedExchange = v_.CurrentExchange;
        s_.SavedFilter = v_.CurrentFilter;
        s_.SavedGotoTime = std::exchange(s_.GotoTime, {});
        s_.SavedGotoDate = std::exchange(s_.GotoDate, {});
    } else {
        Call(p_.Windows.UnmarkStatusLine2, true);
    }
    Call(p_.Windows.ShowViewBox, false);
    if (save)
        Call(p_.Windows.ShowBottomLine, true);
    Call(p_.Windows.ShowTerminal, !OnComb());
    v_.NavDirection = 0;
    v_.CurrentExchange = 0;
    v_.AtFirstReport = v_.AtLastReport = false;
    ResetFilter();
    v_.ShownRecNo = -1;
    v_.ShownDayFolder.clear();
    v_.SearchFlag = false;
    const bool wasViewing = v_.ViewMode;
    v_.ViewMode = false;
    if (!save)
        v_.SearchMode = false;
    Call(p_.Windows.Status);
    if (!save)
        Call(p_.Windows.ShowBottomLine, true);
    if (wasViewing || !save)
        Call(p_.Windows.SizeToFont);
}

void ViewCommands::EnterSavedView()
{
    if (v_.ViewMode || !s_.Saved || WalkRunning())
        return;
    Guarded("EnterSavedView", [&] {
        v_.Nav = v_.SavedNav;
        v_.CurrentExchange = s_.SavedExchange;
        Call(p_.SelectFilter, static_cast<int16_t>(s_.SavedFilter));
        s_.GotoTime = s_.SavedGotoTime;
        s_.GotoDate = s_.SavedGotoDate;
        v_.ViewMode = true;
        Call(p_.Windows.SizeToFont);
        p_.ViewIdleMinutes = IdleMinutes;
        Call(p_.Windows.ShowViewBox, true);
        Call(p_.Windows.Status);
        v_.ShownRecNo = -1;
        v_.ShownDayFolder.clear();
        // One walk back from just past the saved position reads the saved
        // report first. (A walk back and one forward moved on past it when
        // it was the oldest: the backward walk ends on it.)
        p_.Engine.Walker().FollowMovedRecord(v_.Nav);
        ++v_.Nav.CurrentRecNo;
        Walk(true, false);
    });
}

void ViewCommands::ViewTimeoutMinute()
{
    if (!v_.ViewMode)
        return;
    if (OnComb() || p_.ViewIdleMinutes <= 0) {
        p_.ViewIdleMinutes = IdleMinutes;
        return;
    }
    if (--p_.ViewIdleMinutes > 0)
        return;
    // A search still walking ends here, its hourglass with it.
    Call(p_.Windows.BusyCursor, false);
    Call(p_.Windows.HideSearchWindow);
    LeaveView(false);
}

void ViewCommands::Online1Click()
{
    if (!p_.Windows.FontDialog)
        return;
    // The terminal takes the dialog's font whatever the dialog returns.
    p_.Settings.OnlineFont = p_.Windows.FontDialog(p_.Settings.OnlineFont).first;
    Call(p_.Windows.ApplyOnlineFont);
    if (p_.SettingsFile)
        p_.SettingsFile->WriteTerminalSection();
    Call(p_.Windows.FormResize);
}

void ViewCommands::ViewingClick()
{
    if (!p_.Windows.FontDialog)
        return;
    const auto [font, ok] = p_.Windows.FontDialog(p_.Settings.ViewFont);
    if (!ok)
        return;
    p_.Settings.ViewFont = font;
    if (p_.SettingsFile)
        p_.SettingsFile->WriteTerminalSection();
    Call(p_.Windows.ApplyViewFont);
    Call(p_.Windows.SizeToFont);
}

void ViewCommands::ExcludeRRN1Click()
{
    std::string& field = p_.Engine.Display().Model().ExcludeRrnField;
    if (v_.ViewMode)
        field = RrnText(v_.Viewed().IndexRecView.Rrn);
    Call(p_.Windows.ShowExclusionWindow, field);
}

void ViewCommands::HelpSetup1Click()
{
    std::string& folder = p_.Settings.Help_RRN_location;
    if (!FileExists(HelpFile(folder, HelpMainPage)))
        folder.clear();
    if (!p_.Windows.FolderDialog)
        return;
    const std::optional<std::string> chosen = p_.Windows.FolderDialog(HelpSetupCaption, folder);
    if (!chosen)
        return;
    std::string text = *chosen;
    // The folder ends in "/"; a closing double quote stays last.
    if (!text.empty()) {
        const bool quoted = text.back() == '"';
        if (quoted)
            text.pop_back();
        if (text.empty() || text.back() != '/')
            text += '/';
        if (quoted)
            text += '"';
    }
    folder = text;
}

void ViewCommands::HelponRRN1Click()
{
    if (!FileExists(HelpFile(p_.Settings.Help_RRN_location, HelpMainPage)))
        HelpSetup1Click();
    const std::string& folder = p_.Settings.Help_RRN_location;
    if (folder.empty())
        return;
    std::string page;
    if (v_.ViewMode) {
        std::ifstream index(HelpFile(folder, "def_lang/REPORT_HELP.INDEX"), std::ios::binary);
        std::string line;
        while (std::getline(index, line)) {
            if (TextToLong(line.substr(0, 5)) == v_.Viewed().IndexRecView.Rrn) {
                const std::string name = line.size() > 6 ? line.substr(6, 4) : std::string();
                page = HelpFile(folder, TrimRightStr(name) + ".HTML");
                break;
            }
        }
    } else {
        page = HelpFile(folder, HelpMainPage);
    }
    if (!FileExists(page))
        return;
    for (const std::string* browser : {&p_.Settings.FirefoxLocation, &p_.Settings.IExploreLocation}) {
        if (FileExists(*browser)) {
            StartProgram(*browser, {page});
            return;
        }
    }
    MessageBoxes().Show(MsgKind::Error, "Kestova",
                        p_.Settings.FirefoxLocation + " and\r\n" + p_.Settings.IExploreLocation + "\r\n not found!",
                        MsgButtons::Ok);
}

void ViewCommands::About1Click()
{
    Call(p_.Windows.ShowAbout);
}

void ViewCommands::ExpandN71Click()
{
    ReportViewModel& model = p_.Engine.Display().Model();
    const bool offered = model.ExpandN7Visible;
    model.ExpandN7Visible = false;
    if (!p_.Windows.ExpandN7)
        return;
    Call(p_.Windows.BusyCursor, true);
    // Window events run during the expansion: when the view has moved to
    // another report or left meanwhile, the result belongs to nothing shown.
    const uint64_t shown = model.Shown;
    std::optional<std::vector<std::string>> expanded = p_.Windows.ExpandN7(v_.Viewed().IndexRecView.Rrn, model.Lines, p_.DataDir, p_.Settings.NewN7Type);
    const bool sameReport = model.Shown == shown && v_.ViewMode;
    if (expanded && sameReport) {
        model.Lines = std::move(*expanded);
        model.MarkerLine = -1;
        ++model.Shown;
        model.N7Expanded = true;
        Call(p_.Windows.ModelChanged);
    } else if (sameReport) {
        // Refused while another expansion runs: the trace is still to expand.
        model.ExpandN7Visible = offered;
    }
    if (sameReport)
        Call(p_.Windows.ScrollViewLines, 25);
    Call(p_.Windows.BusyCursor, false);
}

void ViewCommands::Compress1567Click()
{
    ReportViewModel& model = p_.Engine.Display().Model();
    if (v_.Viewed().IndexRecView.Rrn != 1567 || model.Compressed1567)
        return;
    ViewText view(model.Lines, model.MarkerLine);
    if (!Compress1567(view))
        return;
    model.Compressed1567 = true;
    model.MarkerLine = -1;
    ++model.Shown;
    Call(p_.Windows.ModelChanged);
}

} // namespace kestova
