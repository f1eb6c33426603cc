#pragma once
// The commands of the report view without their windows: entering and
// leaving the view, previous and next, the selections (filter, exchange,
// date and time), the search window's steps, the exclusion window, the
// fonts, the report help, "Expand N7" and the view time-out. The windows are
// reached through links the composition root fills; every link may be left
// empty, which makes the command act on the state alone.

#include "core/Settings.h"
#include "core/store/Housekeeping.h"
#include "viewing/SearchMatch.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestova {

class ReportViewEngine;
struct ViewState;

// What the commands ask of the windows.
struct ViewWindowLinks {
    // The view box over the terminal: shown, enabled, filling the client area
    // and focused; or hidden.
    std::function<void(bool visible)> ShowViewBox;
    // The terminal made active (unless the port is "COMB"), shown and focused.
    std::function<void(bool activate)> ShowTerminal;
    std::function<void(bool visible)> ShowBottomLine;
    // Panel 2 back to the button colour; its text emptied when asked.
    std::function<void(bool clearText)> UnmarkStatusLine2;
    std::function<void()> SizeToFont;
    std::function<void()> FormResize;
    std::function<void()> Status;
    // The view model changed (a walk, the N7 expansion): the view box follows.
    std::function<void()> ModelChanged;
    std::function<void()> Beep;
    std::function<void(bool busy)> BusyCursor;
    std::function<void(bool enabled)> EnablePrintItems;
    // Scrolls the view box by lines (N7 expansion).
    std::function<void(int lines)> ScrollViewLines;

    // Modal selection dialogs: the value on OK, nothing on cancel.
    std::function<std::optional<int>(int current)> FilterDialog;
    std::function<std::optional<int>(int current)> ExchangeDialog;
    // Edits both texts (kept even when cancelled); true on OK or "Now".
    std::function<bool(std::string& date, std::string& time)> DateTimeDialog;

    // The search window.
    std::function<void(const SearchTexts& texts)> OpenSearchWindow;
    std::function<bool()> SearchWindowVisible;
    // Its two fields as typed.
    std::function<std::pair<std::string, std::string>()> SearchWindowTexts;
    // Its fields' histories take the texts searched for.
    std::function<void(const SearchTexts& texts)> KeepSearchHistory;
    // On top with the focus on its first field.
    std::function<void()> RaiseSearchWindow;
    // Hidden and sent back.
    std::function<void()> HideSearchWindow;
    // Its label of the record being searched.
    std::function<void(const std::string& text)> ShowSearchDate;

    // The exclusion window with its RRN field.
    std::function<void(const std::string& rrn)> ShowExclusionWindow;
    // The font dialog over a font: the font it ends with and whether it was
    // left with OK.
    std::function<std::pair<FontSpec, bool>(const FontSpec& font)> FontDialog;
    // The terminal and the view box take the fonts of the settings.
    std::function<void()> ApplyOnlineFont;
    std::function<void()> ApplyViewFont;
    // "Select Directory" with a caption, starting at a folder; the edit's
    // text on OK.
    std::function<std::optional<std::string>(const std::string& caption, const std::string& start)> FolderDialog;
    std::function<void()> ShowAbout;
    // The N7 expansion of a report's lines (description files under the data
    // folder); nothing when it is no trace.
    std::function<std::optional<std::vector<std::string>>(int rrn, const std::vector<std::string>& lines,
                                                           const std::string& dataDir, bool newType)>
        ExpandN7;
};

struct ViewCommandParts {
    ViewState& View;
    ViewerSettings& Settings;
    // Writes the settings' sections; may be null (nothing is written).
    ViewerSettingsFile* SettingsFile;
    ReportViewEngine& Engine;
    std::string DataDir;
    // The minutes before an unused view returns on-line (owned by the steps).
    int16_t& ViewIdleMinutes;
    // Filter and mask by the filter table.
    std::function<void(int16_t filter)> SelectFilter;
    // Busy flags that make the commands return without action.
    std::function<bool()> DdeBusy;
    std::function<bool()> BehaviorReloadBusy;
    const ViewWindowLinks& Windows;
};

// The caption of the help folder dialog.
inline constexpr const char* HelpSetupCaption = "Select Rnn Help Directory (where RDHELP.HTML is)";

class ViewCommands {
public:
    explicit ViewCommands(ViewCommandParts parts);

    void F8prior2Click() { Step(true); }
    void F9Next2Click() { Step(false); }
    void F3filterClick();
    void F4Exchange1Click();
    void DateTime1Click();
    void F7Search1Click();
    void Esc1Click();
    // F6 in the terminal: the view as Esc left it.
    void EnterSavedView();
    // Alt+F7.
    void StopSearch();
    void Online1Click();
    void ViewingClick();
    void ExcludeRRN1Click();
    void HelponRRN1Click();
    void HelpSetup1Click();
    void About1Click();
    void ExpandN71Click();
    // Ctrl+F2; nothing unless the shown report is RRN 1567 and not yet compact.
    void Compress1567Click();

    // The search window's Ok (backward) and F9 (forward) with its fields and
    // And/Or; true when the texts are to be kept in its history.
    bool SearchOk(bool backward, const std::string& text1, const std::string& text2, int16_t andOr);
    // The search window's Cancel and Down.
    void CancelSearch(bool hideWindow);
    // Esc in the search window: the focus back to the view or the terminal.
    void FocusBack();
    // The 1-s tick while searching: the record read last.
    void ShowSearchProgress();
    // A search walk ended on no report to show (the end of the store, Esc):
    // the cursor back to the default and the search window hidden.
    void SearchWalkEnded();
    // A search walk starts: the hourglass on the view.
    void SearchWalkBegins();
    // A walk put a report on the screen: the default cursor again.
    void WalkShowedReport();

    // The 60-s tick: the view returns on-line after 10 idle minutes.
    void ViewTimeoutMinute();

    // A selection dialog is open: the search window stays where it is.
    bool SelectionDialogOpen() const { return s_.FilterDlgOpen || s_.ExchangeDlgOpen || s_.DateTimeDlgOpen; }
    const std::string& GotoDate() const { return s_.GotoDate; }
    const std::string& GotoTime() const { return s_.GotoTime; }

private:
    void Step(bool backward);
    // F8 and F9 enter with every exchange; F3, F4 and F5 keep the selection.
    void EnterView(bool resetExchange);
    void LeaveView(bool save);
    void Walk(bool backward, bool fromLatest);
    // F3 and F4: the dialog with its open flag; nothing when cancelled.
    std::optional<int> Select(const std::function<std::optional<int>(int)>& dialog, bool& dialogOpen, int before);
    // After a selection while viewing: the nearest earlier report that passes.
    // False when not viewing.
    bool WalkToSelection();
    bool DdeBusy() const { return p_.DdeBusy && p_.DdeBusy(); }
    bool ReloadBusy() const { return p_.BehaviorReloadBusy && p_.BehaviorReloadBusy(); }
    // A walk lets events run: a selection or position changed under it would
    // make it skip reports or end on a record of another day.
    bool WalkRunning() const;
    bool OnComb() const;
    void ResetFilter();
    // A search ended between its steps: the walk stood on the last report
    // searched, the keys go on from the report on the screen.
    void BackToScreen();
    void TakeSearchTexts(SearchTexts texts);
    // A search stopped inside a walk: the walk stops and goes back to the
    // report on the screen.
    void StopSearchWalk();
    // A command that catches its own failures under its two error texts.
    void Guarded(const char* name, const std::function<void()>& body);
    template <typename F, typename... A>
    void Call(const F& f, A&&... a) const
    {
        if (f)
            f(std::forward<A>(a)...);
    }

    struct State {
        char SearchKind = 0;  // 'A' while F7 opens the search, 'C' during F9
        // The view as Esc left it (its position is the view state's
        // SavedNav); F6 in the terminal returns to it.
        bool Saved = false;
        uint8_t SavedExchange = 0, SavedFilter = 0;
        std::string SavedGotoTime, SavedGotoDate;
        std::string GotoDate, GotoTime;
        bool FilterDlgOpen = false, ExchangeDlgOpen = false, DateTimeDlgOpen = false;
    };

    ViewCommandParts p_;
    ViewState& v_;
    State s_;
};

} // namespace kestova
