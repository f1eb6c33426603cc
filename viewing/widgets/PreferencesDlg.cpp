/*
 * Builds the Preferences check boxes from the PreferenceBoxes table and keeps them in step with
 * PreferencesEditor. Each click is handed straight to the editor, so OK and Cancel only close the
 * dialog.
 */
#include "viewing/widgets/PreferencesDlg.h"

#include "viewing/widgets/DialogGrid.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kestova {

TPreferencesDlg::TPreferencesDlg(PreferencesEditor& editor, QWidget* parent) : QDialog(parent), editor_(editor)
{
    setObjectName("PreferencesDlg");
    setWindowTitle("Preferences");
    setModal(true);

    auto* panels = new QHBoxLayout;
    QVBoxLayout* panel = nullptr;
    std::size_t i = 0;
    for (const PrefBoxInfo& info : PreferenceBoxes()) {
        // A new group box opens every PrefBoxesPerPanel entries; with 12 per panel, entries 0 and
        // 12 each start a panel.
        if (i % PrefBoxesPerPanel == 0) {
            auto* group = new QGroupBox(this);
            panel = new QVBoxLayout(group);
            panels->addWidget(group);
        }
        auto* box = new QCheckBox(QString::fromLatin1(info.Caption), this);
        box->setObjectName(info.Name);
        if (*info.Hint)
            box->setToolTip(QString::fromLatin1(info.Hint));
        panel->addWidget(box);
        // Each table entry fills the slot of its own PrefBox value, which Box() and ShowEditor
        // later read.
        boxes_[static_cast<std::size_t>(info.Box)] = box;
        connect(box, &QCheckBox::clicked, this, [this, which = info.Box](bool checked) {
            editor_.Click(which, checked);
            ShowEditor();
        });
        ++i;
    }

    const DialogButtons foot = MakeDialogButtons(this, "BitBtn1");
    okBtn_ = foot.Ok;
    cancelBtn_ = foot.Cancel;
    connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = foot.Row;
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(panels);
    layout->addLayout(buttons);

    ShowEditor();
}

void TPreferencesDlg::ShowEditor()
{
    for (const PrefBoxInfo& info : PreferenceBoxes()) {
        QCheckBox* box = Box(info.Box);
        // Signals are blocked while the editor's state is applied, so the refresh starts no
        // handler.
        const QSignalBlocker quiet(box);
        box->setChecked(editor_.Checked(info.Box));
        box->setEnabled(editor_.Enabled(info.Box));
    }
}

} // namespace kestova
