/*
 * Carries out the pop-up window's controls on the call-out services' shared lists and state, and
 * tells the window what to redraw through its view, which may be null. With no view the state
 * still changes and nothing is drawn. Acknowledging clears the shared blink flag and class and
 * stops the sound. The Reload page keeps its own date, which changes only when the field's text
 * parses.
 */
#include "callout/PopUpControl.h"

#include "callout/PopUpList.h"
#include "core/Settings.h"

namespace kestova {

PopUpControl::PopUpControl(PopUpParts parts, const QDate& today) : p_(parts), reloadDate_(today) {}

bool PopUpControl::BringToFrontChecked() const
{
    return p_.Settings.PopUpBringToFront;
}

std::string PopUpControl::DateInput() const
{
    return reloadDate_.toString("yyyyMMdd").toStdString();
}

void PopUpControl::Refresh()
{
    if (view_)
        view_->Refresh();
}

void PopUpControl::Acknowledge()
{
    p_.Shared.PopUpBlink = false;
    p_.Shared.PopUpBlinkClass = 0;
    StopClick();
}

void PopUpControl::HideClick()
{
    // Selects the last line, or -1 when the list is empty.
    AlarmBoxSelected = static_cast<int>(p_.AlarmBox.size()) - 1;
    Acknowledge();
    Refresh();
    if (view_)
        view_->HideWindow();
}

void PopUpControl::StopClick()
{
    p_.Host.StopSound();
}

void PopUpControl::SetColor(uint32_t rgb)
{
    AlarmBoxColor = rgb;
    if (view_)
        view_->ColorChanged();
}

void PopUpControl::ClearClick()
{
    p_.AlarmBox.clear();
    AlarmBoxSelected = -1;
    p_.Shared.PopUpBlink = false;
    p_.Shared.PopUpBlinkClass = 0;
    SetColor(AlarmBoxWhite);
    Refresh();
}

void PopUpControl::ListClick()
{
    Acknowledge();
    SetColor(AlarmBoxWhite);
}

void PopUpControl::OpenSelected(bool reloadList)
{
    const std::vector<std::string>& list = reloadList ? p_.ReloadBox : p_.AlarmBox;
    const int selected = reloadList ? ReloadBoxSelected : AlarmBoxSelected;
    // A stale selection, such as -1 or one past a shortened list, opens nothing.
    if (selected < 0 || selected >= static_cast<int>(list.size()))
        return;
    OpenAlarm(list[static_cast<std::size_t>(selected)], p_.DataDir, p_.Host.AlarmView());
}

void PopUpControl::DeleteSelected()
{
    if (p_.AlarmBox.empty())
        return;
    // The selection stays on the same index, moves to the new last line, or becomes -1 when the
    // list empties.
    AlarmBoxSelected = DeleteAlarmLine(p_.AlarmBox, AlarmBoxSelected);
    Refresh();
}

void PopUpControl::ReloadClick(const std::string& dateInput)
{
    const auto date = CheckDate(dateInput);
    if (!date) {
        p_.Host.Beep();
        return;
    }
    reloadDate_ = *date;
    const std::string day = DateInput();
    if (view_)
        view_->ReloadBoxBusy(true);
    // The old list is emptied first. A day without an index file shows an empty list with no beep,
    // and only an index that is present but unreadable beeps.
    p_.ReloadBox.clear();
    ReloadBoxSelected = -1;
    bool unreadable = false;
    if (auto lines = LoadReloadList(p_.DataDir, day, p_.Settings, &unreadable)) {
        // The shared list date changes only when the load succeeds.
        p_.Shared.ReloadListDate = day;
        p_.ReloadBox = std::move(*lines);
    } else if (unreadable) {
        p_.Host.Beep();
    }
    Refresh();
    if (view_)
        view_->ReloadBoxBusy(false);
}

void PopUpControl::SpinDown(const std::string& dateInput)
{
    // Text that does not parse leaves the date as it was and beeps; Refresh then redraws the field
    // from the kept date.
    if (const auto date = CheckDate(dateInput))
        reloadDate_ = date->addDays(-1);
    else
        p_.Host.Beep();
    Refresh();
}

void PopUpControl::SpinUp(const std::string& dateInput, const QDateTime& now)
{
    if (const auto date = CheckDate(dateInput))
        reloadDate_ = kestova::SpinUp(*date, now);
    else
        p_.Host.Beep();
    Refresh();
}

void PopUpControl::BringToFrontClick(bool checked)
{
    p_.Settings.PopUpBringToFront = checked;
}

} // namespace kestova
