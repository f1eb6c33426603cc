#pragma once
// "RRN to Report Group" and "Add Rnn" over RrnTableEditor: the grids mirror
// the editor's cells, each button hands them over and acts through it.

#include "viewing/RrnTableEditor.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace kestova {

class TRrnToGrp : public QDialog {
    Q_OBJECT

public:
    explicit TRrnToGrp(RrnTableEditor& editor, QWidget* parent = nullptr);

    // Chooses a wave file starting in folder; empty for none. A file dialog
    // unless a test sets another.
    std::function<QString(const QString& folder)> ChooseWaveFile;
    // Runs the add dialog; true for OK. The modal dialog unless a test sets
    // another.
    std::function<bool(RrnTableEditor&)> RunAddDialog;

    QTableWidget* StringGrid1() const { return grid_; }
    QTableWidget* SoundGrid() const { return soundGrid_; }
    QPushButton* OKBtn() const { return okBtn_; }
    QPushButton* CancelBtn() const { return cancelBtn_; }
    QPushButton* GrpButton() const { return grpButton_; }
    QPushButton* Browse() const { return browse_; }
    QPushButton* TestBtn() const { return testBtn_; }
    QPushButton* StopBtn() const { return stopBtn_; }
    QPushButton* AddRRN1() const { return addRrn_; }

    void SoundGridDblClick();

private:
    // The grids' cells to the editor and back.
    void Pull();
    void Push();
    int CurrentRow() const;
    int CurrentSoundRow() const;
    void OKBtnClick();
    void GrpButtonClick();
    void BrowseClick();
    void AddRRN1Click();

    RrnTableEditor& editor_;
    QTableWidget* grid_ = nullptr;
    QTableWidget* soundGrid_ = nullptr;
    QPushButton* okBtn_ = nullptr;
    QPushButton* cancelBtn_ = nullptr;
    QPushButton* grpButton_ = nullptr;
    QPushButton* browse_ = nullptr;
    QPushButton* testBtn_ = nullptr;
    QPushButton* stopBtn_ = nullptr;
    QPushButton* addRrn_ = nullptr;
};

class TAddRrn2 : public QDialog {
    Q_OBJECT

public:
    explicit TAddRrn2(RrnTableEditor& editor, QWidget* parent = nullptr);

    QLineEdit* Edit1() const { return edit_; }
    QLabel* Label1() const { return label_; }
    QToolButton* Up() const { return up_; }
    QToolButton* Down() const { return down_; }
    QPushButton* OkBtn1() const { return okBtn_; }

private:
    void Show(int rrn);
    void OkBtn1Click();

    RrnTableEditor& editor_;
    QLineEdit* edit_ = nullptr;
    QLabel* label_ = nullptr;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
    QPushButton* okBtn_ = nullptr;
    QPushButton* cancelBtn_ = nullptr;
};

} // namespace kestova
