#pragma once
// What the "Preferences" dialog edits: 24 boxes, each bound to one flag of the
// settings, with the rules that enable and check boxes together. The dialog
// shows the boxes; this class holds their state, so the rules and the store
// are tested without a window.

#include <array>
#include <cstddef>

namespace kestova {

struct ViewerSettings;
class ViewerSettingsFile;

// The boxes in the order of the dialog's two panels (12 each).
enum class PrefBox {
    CompressBtn, ColorEnabled, WarningSound1, InCharUseHeap1, PopUpFlag1, NonUrgentFlag1,
    LowUrgentFlag1, ShowKestova1, DefaultFilter1, ZippedReports1, ShowWith001, FlatFile1,
    AlarmCtrBox, UseMulti1, NewN7Type1, HalvikCheckBox, ServerActive1, CalloutOnAnyReport1,
    Hourlyrep8362GSM1, ServerFiltered1, ConfirmCloseBox, Repmon1, ShortDisplay1, BehaviorBox1,
};
constexpr std::size_t PrefBoxCount = 24;
constexpr std::size_t PrefBoxesPerPanel = 12;

struct PrefBoxInfo {
    PrefBox Box;
    const char* Name;     // the box's object name
    const char* Caption;
    const char* Hint;     // empty for none
    bool ViewerSettings::*Setting;
};
const std::array<PrefBoxInfo, PrefBoxCount>& PreferenceBoxes();

class PreferencesEditor {
public:
    // Every box from its setting; "Memory buffered char input" always on.
    explicit PreferencesEditor(const ViewerSettings& settings);

    bool Checked(PrefBox box) const { return checked_[Index(box)]; }
    bool Enabled(PrefBox box) const { return enabled_[Index(box)]; }
    // The operator sets a box; boxes tied to it follow. A disabled box does
    // not change.
    void Click(PrefBox box, bool checked);

    // OK: every box into its setting ("Memory buffered char input" on; the
    // main port becomes "COMB" with the multi-port intake), then [Preferences],
    // [Port] and, for ShowKestova, [QuartoTerminal] written. False when a
    // write failed.
    bool Store(ViewerSettingsFile& file) const;

private:
    static std::size_t Index(PrefBox box) { return static_cast<std::size_t>(box); }
    void Set(PrefBox box, bool on) { checked_[Index(box)] = on; }
    void Enable(PrefBox box, bool on) { enabled_[Index(box)] = on; }

    std::array<bool, PrefBoxCount> checked_{};
    std::array<bool, PrefBoxCount> enabled_{};
};

} // namespace kestova
