/*
 * Binds the Preferences dialog's 24 boxes to ViewerSettings flags through one table of member
 * pointers. The constructor reads each flag into the checked state by that table and then applies
 * the enabling rules. Click keeps those rules while the operator works. Store writes every box
 * back through the same table before saving three sections. Boxes are indexed by their PrefBox
 * value, not by their position in the table.
 */
#include "viewing/PreferencesEditor.h"

#include "core/Settings.h"

namespace kestova {

namespace {

// The only hint text in the table, carried by the last four boxes.
const char* const kConfirmHint = "Popup a confirm box on closing the program";

} // namespace

const std::array<PrefBoxInfo, PrefBoxCount>& PreferenceBoxes()
{
    using S = ViewerSettings;
    // Built once on the first call. Each PrefBox appears once, so every box is read and stored
    // exactly once.
    static const std::array<PrefBoxInfo, PrefBoxCount> boxes{{
        {PrefBox::CompressBtn, "CompressBtn", "Compress (old style)", "", &S::Compress},
        {PrefBox::ColorEnabled, "ColorEnabled", "Alarm color On", "", &S::Color},
        {PrefBox::WarningSound1, "WarningSound1", "Warning sound", "", &S::WarningSound},
        {PrefBox::InCharUseHeap1, "InCharUseHeap1", "Memory buffered char input", "", &S::InCharUseHeap},
        {PrefBox::PopUpFlag1, "PopUpFlag1", "Urgent alarm Pop-up", "", &S::PopUpFlag},
        {PrefBox::NonUrgentFlag1, "NonUrgentFlag1", "Include non-urgent alarms", "", &S::NonUrgentFlag},
        {PrefBox::LowUrgentFlag1, "LowUrgentFlag1", "Include low-urgent alarms", "", &S::LowUrgentFlag},
        {PrefBox::ShowKestova1, "ShowKestova1", "Show Kestova with each alarm ", "", &S::ShowKestova},
        {PrefBox::DefaultFilter1, "DefaultFilter1", "Default filter(60) on", "", &S::DefaultFilter},
        {PrefBox::ZippedReports1, "ZippedReports1", "Zip compressed", "", &S::ZippedReports},
        {PrefBox::ShowWith001, "ShowWith001", "Show reports with group 00(not in copy)", "", &S::ShowWith00},
        {PrefBox::FlatFile1, "FlatFile1", "Generate weekly Flat Files", "", &S::FlatFileFlag},
        {PrefBox::AlarmCtrBox, "AlarmCtrBox", "Call-Out active", "", &S::AlarmCtrActive},
        {PrefBox::UseMulti1, "UseMulti1", "Use multiple Tcp/Ip ports", "", &S::UseMulti},
        {PrefBox::NewN7Type1, "NewN7Type1", "N7 Observation data has new format", "", &S::NewN7Type},
        {PrefBox::HalvikCheckBox, "HalvikCheckBox", "Kestova for Halvik", "", &S::Halvik},
        {PrefBox::ServerActive1, "ServerActive1", "Server active", "", &S::ServerActive},
        {PrefBox::CalloutOnAnyReport1, "CalloutOnAnyReport1", "Allow callout on any report", "", &S::CalloutOnAnyReport},
        {PrefBox::Hourlyrep8362GSM1, "Hourlyrep8362GSM1", "Do hourly report extraction for RRN 8362", "",
         &S::Hourlyrep8362GSM},
        {PrefBox::ServerFiltered1, "ServerFiltered1", "Server filtered", "", &S::ServerFiltered},
        {PrefBox::ConfirmCloseBox, "ConfirmCloseBox", "Confirm closing", kConfirmHint, &S::ConfirmClose},
        {PrefBox::Repmon1, "Repmon1", "Report Monitor active", kConfirmHint, &S::RepmonActive},
        {PrefBox::ShortDisplay1, "ShortDisplay1", "Short display in on-line ", kConfirmHint, &S::ShortDisplayInOnline},
        {PrefBox::BehaviorBox1, "BehaviorBox1", "Show behavior screen", kConfirmHint, &S::BehaviorValues},
    }};
    return boxes;
}

PreferencesEditor::PreferencesEditor(const ViewerSettings& settings)
{
    for (const PrefBoxInfo& info : PreferenceBoxes()) {
        // Reads the flag through the member pointer, e.g. &S::Color for ColorEnabled.
        Set(info.Box, settings.*info.Setting);
        Enable(info.Box, true);
    }
    // Overrides what the loop read: this box is always checked and never clickable.
    Set(PrefBox::InCharUseHeap1, true);
    Enable(PrefBox::InCharUseHeap1, false);
    // Dependent boxes are only disabled, never unchecked, so their value survives and is still
    // stored.
    Enable(PrefBox::NonUrgentFlag1, settings.PopUpFlag);
    Enable(PrefBox::LowUrgentFlag1, settings.PopUpFlag);
    Enable(PrefBox::ShortDisplay1, settings.UseMulti);
    Enable(PrefBox::ServerFiltered1, settings.ServerActive);
}

void PreferencesEditor::Click(PrefBox box, bool checked)
{
    if (!Enabled(box))
        return;
    Set(box, checked);
    switch (box) {
    // Turning the pop-up off disables the two urgency boxes but leaves their checks as they were.
    case PrefBox::PopUpFlag1:
        Enable(PrefBox::NonUrgentFlag1, checked);
        Enable(PrefBox::LowUrgentFlag1, checked);
        break;
    case PrefBox::NonUrgentFlag1:
        // LowUrgent is kept implying NonUrgent: unchecking NonUrgent clears LowUrgent, and
        // checking LowUrgent while NonUrgent is off turns both on.
        if (!checked)
            Set(PrefBox::LowUrgentFlag1, false);
        break;
    case PrefBox::LowUrgentFlag1:
        if (checked)
            Set(PrefBox::NonUrgentFlag1, true);
        break;
    case PrefBox::UseMulti1:
        Enable(PrefBox::ShortDisplay1, checked);
        break;
    case PrefBox::ServerActive1:
        Enable(PrefBox::ServerFiltered1, checked);
        break;
    default:
        break;
    }
}

bool PreferencesEditor::Store(ViewerSettingsFile& file) const
{
    ViewerSettings& settings = file.Values();
    // Disabled boxes are written too, with whatever check they last held.
    for (const PrefBoxInfo& info : PreferenceBoxes())
        settings.*info.Setting = Checked(info.Box);
    settings.InCharUseHeap = true;
    if (settings.UseMulti)
        settings.ComPortName = "COMB";
    // Each write runs even if an earlier one failed; the result is true only when all three
    // succeeded.
    const bool prefs = file.WritePreferences();
    const bool port = file.WritePortSection();
    // ShowKestova lives in the terminal section; left for the next window
    // move, it was lost when the viewer closed first.
    const bool terminal = file.WriteTerminalSection();
    return prefs && port && terminal;
}

} // namespace kestova
