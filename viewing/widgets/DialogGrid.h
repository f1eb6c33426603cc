#pragma once
// What the operator dialogs' grids share: table text is single-byte and shown
// as Latin-1 both ways, so every byte survives a round trip through a cell;
// row 0 of a grid is its header, as the editors count rows.

#include <QString>
#include <QStringList>

#include <string>

class QHBoxLayout;
class QPushButton;
class QTableWidget;
class QWidget;

namespace kestova {

inline QString ToQt(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string FromQt(const QString& text)
{
    return text.toLatin1().toStdString();
}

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
