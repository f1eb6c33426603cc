#pragma once
// The alarm pop-up window's behaviour without the window: Hide, Stop Sound,
// Clear, the acknowledging click, opening an alarm, Delete, the Reload list
// with its date field and spin buttons, and the blinking colour. The lists
// themselves are the call-out services' AlarmBox and ReloadBox.

#include "callout/CallOutServices.h"
#include "core/terminal/TerminalKeys.h"

#include <QDate>

#include <string>
#include <vector>

namespace kestova {

class AlarmReportView;
struct ViewerSettings;

// What the window needs of the rest of the viewer.
class PopUpHost {
public:
    virtual ~PopUpHost() = default;
    // "Stop Sound": a playing wave file stops.
    virtual void StopSound() = 0;
    // Ctrl+F6 on the buttons: the replay of the import file starts or stops.
    virtual void ReplayToggle() = 0;
    // Keys the lists do not use go to the terminal's key handler.
    virtual TerminalKeys* Keys() = 0;
    // The report view an alarm opens in.
    virtual AlarmReportView& AlarmView() = 0;
    // The plain beep of a bad date.
    virtual void Beep() = 0;
};

// What the window shows; the window implements it.
class PopUpView {
public:
    virtual ~PopUpView() = default;
    // A line was added at the end of the Current list, or line index changed.
    virtual void AlarmBoxAppended() = 0;
    virtual void AlarmBoxLineChanged(int index) = 0;
    virtual void ReloadBoxLineChanged(int index) = 0;
    // Everything else: both lists, selections, colour, date, check box.
    virtual void Refresh() = 0;
    virtual void ShowCurrentPage() = 0;
    // Shown and raised; the Current list takes the focus when asked.
    virtual void BringToFront(bool focusAlarmBox) = 0;
    virtual void HideWindow() = 0;
    virtual void ScrollAlarmBoxToEnd() = 0;
    virtual void SetGeometry(const PopUpRect& rect) = 0;
    // The Reload list is being read: grey while true.
    virtual void ReloadBoxBusy(bool busy) = 0;
    // The blinking colour (AlarmBoxColor) changed.
    virtual void ColorChanged() = 0;
};

struct PopUpParts {
    std::vector<std::string>& AlarmBox;
    std::vector<std::string>& ReloadBox;
    CallOutSteps::State& Shared;  // PopUpBlink, PopUpBlinkClass, ReloadListDate, PopUpGeometry
    std::string DataDir;          // ends in "/"
    ViewerSettings& Settings;
    PopUpHost& Host;
};

class PopUpControl {
public:
    // today: the date the Reload page starts on.
    PopUpControl(PopUpParts parts, const QDate& today);

    void SetView(PopUpView* view) { view_ = view; }
    PopUpView* View() const { return view_; }

    const std::vector<std::string>& AlarmBox() const { return p_.AlarmBox; }
    const std::vector<std::string>& ReloadBox() const { return p_.ReloadBox; }
    // The lists' selections as the window has them; -1 none.
    int AlarmBoxSelected = -1;
    int ReloadBoxSelected = -1;
    uint32_t AlarmBoxColor = AlarmBoxWhite;
    void SetColor(uint32_t rgb);
    bool BringToFrontChecked() const;

    // --- The window's controls ---
    void HideClick();
    void StopClick();
    void ClearClick();
    // A click in either list acknowledges the alarms.
    void ListClick();
    // Double click or Enter: the selected line of that list opens in the view.
    void OpenSelected(bool reloadList);
    // Delete in either list removes the selected line of the Current list.
    void DeleteSelected();
    // Reload button or Enter in the date field, with the field's text.
    void ReloadClick(const std::string& dateInput);
    void SpinDown(const std::string& dateInput);
    void SpinUp(const std::string& dateInput, const QDateTime& now);
    void BringToFrontClick(bool checked);
    // The operator moved or sized the window; the close saves this.
    void GeometryChanged(const PopUpRect& rect) { p_.Shared.PopUpGeometry = rect; }
    void ReplayToggle() { p_.Host.ReplayToggle(); }
    // The behaviour window's Hide: the blink colour back to none.
    void ClearBlinkClass() { p_.Shared.PopUpBlinkClass = 0; }
    PopUpHost& Host() { return p_.Host; }

    // "yyyymmdd" of ReloadDate, as the date field shows it.
    std::string DateInput() const;

private:
    void Acknowledge();
    void Refresh();

    PopUpParts p_;
    PopUpView* view_ = nullptr;
    QDate reloadDate_;
};

} // namespace kestova
