/*
 * Declares the two dialogs and a getter for each child widget, so code outside them can drive and
 * inspect the widgets. Each dialog keeps a reference to its editor, which must outlive it. Each
 * widget is created as a child of its dialog and is freed with it.
 */
#pragma once
// "Filter Setup" over FilterEditor and "Delete Time" over RetentionEditor.

#include "viewing/FilterEditor.h"

#include <QDialog>

class QComboBox;
class QListWidget;
class QPushButton;
class QTableWidget;
class QWidget;

namespace kestova {

// The filter view and the two name grids share one layout. ShowGrid and ShowFilterView keep only
// one of them visible, and the editor's mode picks which grid OK reads.
class TFilterDlg : public QDialog {
    Q_OBJECT

public:
    explicit TFilterDlg(FilterEditor& editor, QWidget* parent = nullptr);

    QComboBox* FilterBox() const { return filterBox_; }
    QListWidget* AvailableList() const { return available_; }
    QListWidget* SelectedList() const { return selected_; }
    QPushButton* EditFilter() const { return editFilter_; }
    QPushButton* EditGrp() const { return editGrp_; }
    QPushButton* OKBtn() const { return okBtn_; }
    QPushButton* CancelBtn() const { return cancelBtn_; }
    QTableWidget* FilterGrid() const { return filterGrid_; }
    QTableWidget* GroupGrid() const { return groupGrid_; }
    QWidget* FilterView() const { return filterView_; }

    // Escape and the close box act as Cancel: in the name modes they return
    // to the filter view.
    void reject() override;

private:
    void FillFilterBox();
    void FillAvailable();
    void FillSelected();
    void ShowGrid(QTableWidget* grid);
    void ShowFilterView();
    QTableWidget* ActiveGrid() const;
    void OKBtnClick();

    // A reference, so the editor must outlive the dialog; ActiveGrid reads its mode.
    FilterEditor& editor_;
    QWidget* filterView_ = nullptr;
    QComboBox* filterBox_ = nullptr;
    QListWidget* available_ = nullptr;
    QListWidget* selected_ = nullptr;
    QPushButton* editFilter_ = nullptr;
    QPushButton* editGrp_ = nullptr;
    QPushButton* okBtn_ = nullptr;
    QPushButton* cancelBtn_ = nullptr;
    QTableWidget* filterGrid_ = nullptr;
    QTableWidget* groupGrid_ = nullptr;
};

// One grid of group number, group name and months; only the months column can be edited. OK writes
// the months to the editor and closes only if the editor accepts them.
class TDeleteDlg : public QDialog {
    Q_OBJECT

public:
    explicit TDeleteDlg(RetentionEditor& editor, QWidget* parent = nullptr);

    QTableWidget* DeleteGrid() const { return grid_; }
    QPushButton* OKBtn() const { return okBtn_; }
    QPushButton* CancelBtn() const { return cancelBtn_; }

private:
    void OKBtnClick();

    RetentionEditor& editor_;
    QTableWidget* grid_ = nullptr;
    QPushButton* okBtn_ = nullptr;
    QPushButton* cancelBtn_ = nullptr;
};

} // namespace kestova
