/*
 * Runs "Filter Setup" as a view over FilterEditor, which holds the mode and all the data; the
 * dialog forwards clicks and refills its widgets from the editor. In Filters mode the combo box
 * and the two group lists are shown. The Edit buttons switch the editor to a name mode and swap
 * the filter view for one of the two name grids. OK in a name mode writes the grid's names into
 * the editor; if the editor's OkClick does not end the dialog, the changed lists are refilled and
 * the filter view returns. TDeleteDlg keeps the months of each group in one grid over
 * RetentionEditor.
 */
#include "viewing/widgets/FilterDlg.h"

#include "core/TextRoutines.h"
#include "viewing/widgets/DialogGrid.h"

#include <QAbstractItemDelegate>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kestova {

namespace {

void FillList(QListWidget* list, const std::vector<std::string>& entries)
{
    // While the list is cleared and refilled its signals are blocked, so the refill reaches none
    // of the connected handlers.
    const QSignalBlocker quiet(list);
    list->clear();
    for (const std::string& entry : entries)
        list->addItem(ToQt(entry));
}

QString TwoDigits(int n)
{
    // n is cast to 16 bits before it is formatted, so it must fit in a uint16_t.
    return ToQt(WordToText(static_cast<uint16_t>(n), 2, true));
}

} // namespace

TFilterDlg::TFilterDlg(FilterEditor& editor, QWidget* parent) : QDialog(parent), editor_(editor)
{
    setObjectName("FilterDlg");
    setWindowTitle("Filter Setup");
    setModal(true);

    filterView_ = new QWidget(this);
    filterBox_ = new QComboBox(filterView_);
    filterBox_->setObjectName("FilterBox");
    filterBox_->setMaxVisibleItems(24);
    available_ = new QListWidget(filterView_);
    available_->setObjectName("AvailableList");
    selected_ = new QListWidget(filterView_);
    selected_->setObjectName("SelectedList");
    editFilter_ = new QPushButton("Edit", filterView_);
    editFilter_->setObjectName("EditFilter");
    editFilter_->setToolTip("Create/change/remove filter names");
    editGrp_ = new QPushButton("Edit", filterView_);
    editGrp_->setObjectName("EditGrp");
    editGrp_->setToolTip("Create/change/remove report groups");
    auto* view = new QGridLayout(filterView_);
    view->addWidget(new QLabel("Filter :", filterView_), 0, 0);
    view->addWidget(filterBox_, 0, 1, 1, 2);
    view->addWidget(editFilter_, 0, 3);
    view->addWidget(new QLabel("Available groups", filterView_), 1, 0, 1, 2);
    view->addWidget(new QLabel("Selected groups", filterView_), 1, 2, 1, 2);
    view->addWidget(available_, 2, 0);
    view->addWidget(new QLabel(">>", filterView_), 2, 1);
    view->addWidget(selected_, 2, 2, 1, 2);
    view->addWidget(editGrp_, 3, 0);

    // Each grid has as many rows as the editor's constant allows, and both stay hidden until an
    // Edit button shows one of them.
    filterGrid_ = MakeDialogGrid(this, "FilterGrid", FilterEditor::EditableFilters, {"", "Filter Name"});
    groupGrid_ = MakeDialogGrid(this, "GroupGrid", FilterEditor::Groups, {"", "Group Name"});
    filterGrid_->hide();
    groupGrid_->hide();

    const DialogButtons foot = MakeDialogButtons(this, "Help");
    okBtn_ = foot.Ok;
    cancelBtn_ = foot.Cancel;
    auto* buttons = foot.Row;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(filterView_);
    layout->addWidget(filterGrid_);
    layout->addWidget(groupGrid_);
    layout->addLayout(buttons);
    resize(560, 460);

    // Only the selected list is refilled, from the editor's state for the newly chosen filter.
    connect(filterBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
        editor_.ChooseFilter(index);
        FillSelected();
    });
    connect(available_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // Adding passes the clicked entry's row in the available list, while removing passes the
        // entry's text.
        editor_.AddGroup(available_->row(item));
        FillSelected();
    });
    connect(selected_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        editor_.RemoveGroup(FromQt(item->text()));
        FillSelected();
    });
    connect(editFilter_, &QPushButton::clicked, this, [this] {
        // The editor changes mode before ShowGrid, so GridRows and GridName already describe the
        // names being edited when the grid is filled.
        editor_.EditFilterNames();
        ShowGrid(filterGrid_);
    });
    connect(editGrp_, &QPushButton::clicked, this, [this] {
        editor_.EditGroupNames();
        ShowGrid(groupGrid_);
    });
    connect(okBtn_, &QPushButton::clicked, this, &TFilterDlg::OKBtnClick);
    connect(cancelBtn_, &QPushButton::clicked, this, &TFilterDlg::reject);
    // The cell editor takes Enter and Escape for itself; in the name grids
    // they are the dialog's OK and Cancel, also while a name is typed.
    for (QTableWidget* grid : {filterGrid_, groupGrid_}) {
        connect(grid->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
                [this, grid](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                    // Other hints, such as moving to the next cell with Tab or losing focus, only
                    // end the edit and leave the dialog as it is.
                    if (hint != QAbstractItemDelegate::SubmitModelCache
                        && hint != QAbstractItemDelegate::RevertModelCache)
                        return;
                    // After the editor has handed in its text; and only while
                    // its grid is still the one shown, never for the filter view.
                    const bool ok = hint == QAbstractItemDelegate::SubmitModelCache;
                    QMetaObject::invokeMethod(
                        this,
                        [this, grid, ok] {
                            if (ActiveGrid() != grid)
                                return;
                            if (ok)
                                OKBtnClick();
                            else
                                reject();
                        },
                        Qt::QueuedConnection);
                });
    }

    // setCurrentRow only highlights the first available group. The editor changes only on
    // itemClicked, and setting the row in code does not emit it.
    FillFilterBox();
    FillAvailable();
    available_->setCurrentRow(0);
    FillSelected();
}

void TFilterDlg::FillFilterBox()
{
    const QSignalBlocker quiet(filterBox_);
    filterBox_->clear();
    for (const std::string& entry : editor_.FilterEntries())
        filterBox_->addItem(ToQt(entry));
    // The index is set while signals are blocked, so the editor's choice is not sent back to it
    // through currentIndexChanged.
    filterBox_->setCurrentIndex(editor_.ChosenFilter());
}

void TFilterDlg::FillAvailable()
{
    FillList(available_, editor_.AvailableEntries());
}

void TFilterDlg::FillSelected()
{
    FillList(selected_, editor_.SelectedEntries());
}

void TFilterDlg::ShowGrid(QTableWidget* grid)
{
    for (int r = 1; r <= editor_.GridRows(); ++r) {
        // The filter grid numbers its rows from FilterEditor::FirstFilter, and the group grid
        // numbers them from 1. Row 3 shows FirstFilter + 2 in the filter grid and 3 in the group
        // grid. Column 0 is read-only.
        const int number = grid == filterGrid_ ? FilterEditor::FirstFilter + r - 1 : r;
        SetGridText(grid, 0, r, TwoDigits(number), false);
        SetGridText(grid, 1, r, ToQt(editor_.GridName(r)));
    }
    filterView_->hide();
    grid->show();
    // Table row 0, column 1 is the first data row's name cell, so typing starts in a name.
    grid->setCurrentCell(0, 1);
    grid->setFocus();
}

void TFilterDlg::ShowFilterView()
{
    filterGrid_->hide();
    groupGrid_->hide();
    filterView_->show();
}

// The grid comes from the editor's mode, not from which widget is visible. Filters mode gives
// null, so OKBtnClick pulls no names.
QTableWidget* TFilterDlg::ActiveGrid() const
{
    switch (editor_.CurrentMode()) {
    case FilterEditor::Mode::FilterNames:
        return filterGrid_;
    case FilterEditor::Mode::GroupNames:
        return groupGrid_;
    case FilterEditor::Mode::Filters:
        break;
    }
    return nullptr;
}

void TFilterDlg::OKBtnClick()
{
    if (QTableWidget* grid = ActiveGrid()) {
        // An open cell edit is committed first, or the name being typed would not be read.
        CommitGridEdit(grid);
        for (int r = 1; r <= editor_.GridRows(); ++r)
            editor_.SetGridName(r, FromQt(GridText(grid, 1, r)));
    }
    // The mode is read before OkClick and picks the list to refill: the filter box after filter
    // names, the available groups after group names.
    const FilterEditor::Mode before = editor_.CurrentMode();
    if (editor_.OkClick()) {
        accept();
        return;
    }
    if (before == FilterEditor::Mode::FilterNames)
        FillFilterBox();
    if (before == FilterEditor::Mode::GroupNames)
        FillAvailable();
    // The selected list is refilled after every OK that leaves the dialog open.
    FillSelected();
    ShowFilterView();
}

void TFilterDlg::reject()
{
    // The dialog closes only when the editor's CancelClick returns true; otherwise the grid is
    // hidden and the filter view returns.
    if (editor_.CancelClick())
        QDialog::reject();
    else
        ShowFilterView();
}

TDeleteDlg::TDeleteDlg(RetentionEditor& editor, QWidget* parent) : QDialog(parent), editor_(editor)
{
    setObjectName("DeleteDlg");
    setWindowTitle("Delete Time");
    setModal(true);

    grid_ = MakeDialogGrid(this, "DeleteGrid", RetentionEditor::Groups, {"", "Group Name", "Months"});
    for (int g = 1; g <= RetentionEditor::Groups; ++g) {
        SetGridText(grid_, 0, g, ToQt(editor_.GroupNumber(g)), false);
        SetGridText(grid_, 1, g, ToQt(editor_.GroupName(g)), false);
        SetGridText(grid_, 2, g, ToQt(editor_.Months(g)));
    }
    // The first current cell is the months column of the first group, the only editable column.
    grid_->setCurrentCell(0, 2);

    const DialogButtons foot = MakeDialogButtons(this, "Help");
    okBtn_ = foot.Ok;
    cancelBtn_ = foot.Cancel;
    auto* buttons = foot.Row;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    layout->addLayout(buttons);
    resize(420, 480);

    connect(okBtn_, &QPushButton::clicked, this, &TDeleteDlg::OKBtnClick);
    connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
}

void TDeleteDlg::OKBtnClick()
{
    // The open edit is committed and every group's months are handed to the editor as text. The
    // dialog stays open while the editor's OkClick returns false.
    CommitGridEdit(grid_);
    for (int g = 1; g <= RetentionEditor::Groups; ++g)
        editor_.SetMonths(g, FromQt(GridText(grid_, 2, g)));
    if (editor_.OkClick())
        accept();
}

} // namespace kestova
