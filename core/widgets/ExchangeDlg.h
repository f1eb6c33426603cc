#pragma once
// "Exchange  List": the operator names exchanges 1 to 64. The names are
// stored when the dialog is destroyed, and only when it was left with OK.

#include "core/Tables.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <string>

class QPushButton;
class QTableWidget;

namespace kestova {

class TExchangeDlg : public QDialog {
    Q_OBJECT

public:
    // updateExchangeNames lets the multi-port window show new names; it is
    // called only when useMulti is on.
    TExchangeDlg(ClassificationTables& tables, std::string dataDir, bool useMulti,
                 std::function<void()> updateExchangeNames = {}, QWidget* parent = nullptr);
    ~TExchangeDlg() override;

    // The grid as addressed by column and row: row 0 and column 0 are the
    // fixed header cells, rows 1..64 of column 1 the names.
    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString& text);

    QTableWidget* Exchange() const { return exchange_; }
    QPushButton* OKBtn() const { return okBtn_; }
    QPushButton* CancelBtn() const { return cancelBtn_; }
    QPushButton* Help() const { return helpBtn_; }

private:
    void FormCreate();
    void OKBtnClick();
    void CancelBtnClick();
    void HelpClick();
    void FormDestroy();

    ClassificationTables& tables_;
    std::string dataDir_;
    bool useMulti_;
    std::function<void()> updateExchangeNames_;

    QTableWidget* exchange_ = nullptr;
    QPushButton* okBtn_ = nullptr;
    QPushButton* cancelBtn_ = nullptr;
    QPushButton* helpBtn_ = nullptr;
};

} // namespace kestova
