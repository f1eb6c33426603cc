/*
 * Edits the security list of IP addresses, which is read from path_ into a SecurityGrid when the
 * dialog is built. AccessGrid is only a read-only view: ShowRows rebuilds it from the SecurityGrid
 * after each change. New, Edit and Delete open the input panel and disable the grid part. PanelOk
 * applies the pending task to the SecurityGrid, and a double click or a typed key toggles the
 * selected entry's active field. OK writes the file first and only then stores the checkbox in the
 * settings; if the file could not be read at start, OK refuses to write.
 */
#include "viewing/widgets/SecurityForm.h"

#include "core/Settings.h"
#include "platform/MessageBox.h"
#include "core/widgets/QtText.h"

#include <QCheckBox>
#include <algorithm>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kestova {

TSecurityForm::TSecurityForm(ViewerSettingsFile& settings, std::string path, QWidget* parent)
    : QDialog(parent), settings_(settings), path_(std::move(path)), grid_(ReadSecurityFile(path_, &readError_))
{
    setWindowTitle("Handle Security IP Address list.");
    CheckBox1 = new QCheckBox("Security list active", this);
    CheckBox1->setChecked(settings_.Values().SecurityActive);
    AccessGrid = new QTableWidget(0, 3, this);
    AccessGrid->setHorizontalHeaderLabels({"Active?", "Ip Address", "Description"});
    AccessGrid->setColumnWidth(0, 50);
    AccessGrid->setColumnWidth(1, 176);
    AccessGrid->setColumnWidth(2, 318);
    AccessGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    AccessGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are never edited in place; every change goes through the input panel or a toggle on
    // the SecurityGrid.
    AccessGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AccessGrid->verticalHeader()->hide();
    connect(AccessGrid, &QTableWidget::cellDoubleClicked, this, [this] { ToggleSelected(); });
    // Sends the grid's key presses to eventFilter, where a typed character toggles the selected
    // entry.
    AccessGrid->installEventFilter(this);

    auto* newBtn = new QPushButton("New", this);
    auto* editBtn = new QPushButton("Edit", this);
    auto* deleteBtn = new QPushButton("Delete", this);
    auto* okBtn = new QPushButton("OK", this);
    auto* cancelBtn = new QPushButton("Cancel", this);
    connect(newBtn, &QPushButton::clicked, this, [this] { StartTask(Task::New); });
    connect(editBtn, &QPushButton::clicked, this, [this] { StartTask(Task::Edit); });
    connect(deleteBtn, &QPushButton::clicked, this, [this] { StartTask(Task::Delete); });
    connect(okBtn, &QPushButton::clicked, this, &TSecurityForm::OkClick);
    connect(cancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    gridPart_ = new QWidget(this);
    auto* gridLayout = new QVBoxLayout(gridPart_);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->addWidget(CheckBox1);
    gridLayout->addWidget(AccessGrid);
    gridLayout->addWidget(new QLabel(".- activate each entry with a double click on the first field!", gridPart_));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {newBtn, editBtn, deleteBtn})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(okBtn);
    buttons->addWidget(cancelBtn);
    gridLayout->addLayout(buttons);

    InputPanel = new QWidget(this);
    TaskLabel = new QLabel(InputPanel);
    IpAddress1 = new QLineEdit(InputPanel);
    IpAddress1->setMaxLength(15);
    Description1 = new QLineEdit(InputPanel);
    auto* panelOk = new QPushButton("OK", InputPanel);
    auto* panelCancel = new QPushButton("Cancel", InputPanel);
    connect(panelOk, &QPushButton::clicked, this, &TSecurityForm::PanelOk);
    connect(panelCancel, &QPushButton::clicked, this, &TSecurityForm::PanelCancel);
    auto* panel = new QVBoxLayout(InputPanel);
    panel->addWidget(TaskLabel);
    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(new QLabel("Ip Address : ", InputPanel));
    addressRow->addWidget(IpAddress1);
    panel->addLayout(addressRow);
    auto* descriptionRow = new QHBoxLayout;
    descriptionRow->addWidget(new QLabel("Description :", InputPanel));
    descriptionRow->addWidget(Description1);
    panel->addLayout(descriptionRow);
    auto* panelButtons = new QHBoxLayout;
    panelButtons->addStretch();
    panelButtons->addWidget(panelOk);
    panelButtons->addWidget(panelCancel);
    panel->addLayout(panelButtons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gridPart_);
    layout->addWidget(InputPanel);
    // Starts with the panel hidden and the grid part enabled, so no task is pending.
    SetPanelShown(false);
    ShowRows();
    // Reported only after the widgets exist, so the dialog still opens and shows whatever the grid
    // holds.
    if (readError_ != 0)
        UnreadFileError();
}

void TSecurityForm::UnreadFileError() const
{
    MessageBoxes().Show(MsgKind::Error, "Kestova", path_ + " cannot be read: the list is not saved over it.",
                        MsgButtons::Ok);
}

void TSecurityForm::ShowRows()
{
    const auto& rows = grid_.Rows();
    // Every row is rebuilt from the SecurityGrid, so the view never keeps a stale cell after
    // Toggle, New, Edit or Delete.
    AccessGrid->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int r = static_cast<int>(i);
        AccessGrid->setItem(r, 0, new QTableWidgetItem(ToQt(rows[i].Active)));
        AccessGrid->setItem(r, 1, new QTableWidgetItem(ToQt(rows[i].Address)));
        AccessGrid->setItem(r, 2, new QTableWidgetItem(ToQt(rows[i].Description)));
    }
}

std::size_t TSecurityForm::Selected() const
{
    // currentRow is -1 when no row is current; it is raised to 0, so the first entry is used.
    return static_cast<std::size_t>(std::max(0, AccessGrid->currentRow()));
}

void TSecurityForm::ToggleSelected()
{
    const std::size_t row = Selected();
    grid_.Toggle(row);
    ShowRows();
    // ShowRows replaces every item, so the same row is selected again and the next toggle acts on
    // it.
    AccessGrid->selectRow(static_cast<int>(row));
}

bool TSecurityForm::eventFilter(QObject* watched, QEvent* event)
{
    // Keys that type a character; moving through the grid stays moving.
    if (watched == AccessGrid && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Space gives " " (0x20) and toggles. Arrow keys give empty text and control keys give
        // text below 0x20, so both go on to the grid and still move the selection.
        if (!text.isEmpty() && text.at(0) >= QChar(0x20)) {
            ToggleSelected();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TSecurityForm::SetPanelShown(bool shown)
{
    InputPanel->setVisible(shown);
    // While the panel is shown, the disabled grid part keeps the selection fixed and blocks
    // another task or the dialog's OK.
    gridPart_->setEnabled(!shown);
}

void TSecurityForm::StartTask(Task task)
{
    task_ = task;
    // Indexed by the Task value (None 0, New 1, Edit 2, Delete 3), so this order must match the
    // enum.
    static const char* const texts[] = {"", "Create New Entry", "Edit Entry", "Deleting Entry"};
    TaskLabel->setText(texts[static_cast<int>(task)]);
    const bool fill = task != Task::New;
    const auto& row = grid_.Rows()[std::min(Selected(), grid_.Rows().size() - 1)];
    // New starts with empty fields; Edit and Delete show the selected entry's current values.
    IpAddress1->setText(fill ? ToQt(row.Address) : QString());
    Description1->setText(fill ? ToQt(row.Description) : QString());
    SetPanelShown(true);
}

void TSecurityForm::PanelOk()
{
    const std::string address = FromQt(IpAddress1->text());
    // A "," would start a new field in the file.
    std::string description = FromQt(Description1->text());
    std::replace(description.begin(), description.end(), ',', ' ');
    switch (task_) {
    case Task::New: grid_.New(address, description); break;
    case Task::Edit: grid_.Edit(Selected(), address, description); break;
    // Delete ignores the typed fields and removes the selected row, which cannot change while the
    // panel is open.
    case Task::Delete: grid_.Delete(Selected()); break;
    case Task::None: break;
    }
    // Clears the task so that a later PanelOk with no task started changes nothing.
    task_ = Task::None;
    ShowRows();
    SetPanelShown(false);
}

void TSecurityForm::PanelCancel()
{
    task_ = Task::None;
    // The SecurityGrid is untouched, so no redraw is needed.
    SetPanelShown(false);
}

void TSecurityForm::OkClick()
{
    // The empty list shown for it would replace every entry it holds.
    if (readError_ != 0) {
        UnreadFileError();
        return;
    }
    std::string error;
    // If writing fails, the settings stay unchanged and the dialog stays open, so the user can
    // retry or cancel.
    if (!WriteSecurityFile(path_, grid_.Entries(), &error)) {
        MessageBoxes().Show(MsgKind::Error, "Kestova", "Cannot write " + path_ + ": " + error, MsgButtons::Ok);
        return;
    }
    // The active flag is saved only after the list file was written.
    settings_.Values().SecurityActive = CheckBox1->isChecked();
    settings_.WritePreferences();
    accept();
}

} // namespace kestova
