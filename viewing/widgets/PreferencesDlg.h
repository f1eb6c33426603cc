#pragma once
// "Preferences": the 24 boxes of PreferencesEditor in two panels. Each click
// goes to the editor and every box then shows the editor's state again, so
// the boxes tied together follow.

#include "viewing/PreferencesEditor.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QPushButton;

namespace kestova {

class TPreferencesDlg : public QDialog {
    Q_OBJECT

public:
    explicit TPreferencesDlg(PreferencesEditor& editor, QWidget* parent = nullptr);

    QCheckBox* Box(PrefBox box) const { return boxes_[static_cast<std::size_t>(box)]; }
    QPushButton* OKBtn() const { return okBtn_; }
    QPushButton* CancelBtn() const { return cancelBtn_; }

private:
    void ShowEditor();

    PreferencesEditor& editor_;
    std::array<QCheckBox*, PrefBoxCount> boxes_{};
    QPushButton* okBtn_ = nullptr;
    QPushButton* cancelBtn_ = nullptr;
};

} // namespace kestova
