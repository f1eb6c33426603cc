#pragma once
// What the operator dialogs' grids share: cell text goes through ToQt and
// FromQt; row 0 of a grid is its header, as the editors count rows.

#include "core/widgets/QtText.h"

#include <QString>
#include <QStringList>

#include <string>

class QHBoxLayout;
class QPushButton;
class QTableWidget;
class QWidget;

namespace kestova {

// A grid of rows data rows under the header labels; no row numbers.
QTableWidget* MakeDialogGrid(QWidget* parent, const char* name, int rows, const QStringList& headers);
// Data row r (1..) of column col; read-only cells cannot be edited.
QString GridText(const QTableWidget* grid, int col, int row);
void SetGridText(QTableWidget* grid, int col, int row, const QString& text, bool editable = true);
// Ends an edit in progress so its text reaches the cell; the current cell stays.
void CommitGridEdit(QTableWidget* grid);

// The OK, Cancel and Help row at a dialog's foot ("OKBtn", "CancelBtn" and
// helpName); OK is the default. There is no help file to open, so Help does
// nothing.
struct DialogButtons {
    QPushButton* Ok;
    QPushButton* Cancel;
    QPushButton* Help;
    QHBoxLayout* Row;
};
DialogButtons MakeDialogButtons(QWidget* parent, const char* helpName);

} // namespace kestova
