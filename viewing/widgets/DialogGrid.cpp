/*
 * Builds the table grids and the OK, Cancel and Help footer that the operator dialogs share, and
 * reads and writes their cells. Callers count data rows from 1. GridText and SetGridText shift
 * each row down by one to the table's 0-based rows, so the editors' row 0 falls on the table
 * header. Call CommitGridEdit before reading cells, or text still in an open cell editor is
 * missed.
 */
#include "viewing/widgets/DialogGrid.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

namespace kestova {

QTableWidget* MakeDialogGrid(QWidget* parent, const char* name, int rows, const QStringList& headers)
{
    // The column count comes from the header list, so a call with no headers gives a grid with no
    // columns, and the caller sets the columns afterwards.
    auto* grid = new QTableWidget(rows, static_cast<int>(headers.size()), parent);
    grid->setObjectName(name);
    grid->setHorizontalHeaderLabels(headers);
    grid->verticalHeader()->setVisible(false);
    grid->horizontalHeader()->setSectionsClickable(false);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                          | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // Rows are the font height plus 6 pixels; a 16-pixel font gives 22-pixel rows.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    return grid;
}

QString GridText(const QTableWidget* grid, int col, int row)
{
    // Data row 1 is table row 0. A cell that was never set has no item and reads as empty text.
    const QTableWidgetItem* item = grid->item(row - 1, col);
    return item ? item->text() : QString();
}

void SetGridText(QTableWidget* grid, int col, int row, const QString& text, bool editable)
{
    // Each call puts a new item in the cell, and setItem replaces and frees the one before it.
    auto* item = new QTableWidgetItem(text);
    if (!editable)
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    grid->setItem(row - 1, col, item);
}

void CommitGridEdit(QTableWidget* grid)
{
    const QModelIndex current = grid->currentIndex();
    // Moving the current index away closes any open cell editor and commits its text; moving it
    // back keeps the same current cell.
    grid->setCurrentIndex(QModelIndex());
    grid->setCurrentIndex(current);
}

DialogButtons MakeDialogButtons(QWidget* parent, const char* helpName)
{
    DialogButtons b{new QPushButton("OK", parent), new QPushButton("Cancel", parent), new QPushButton("Help", parent),
                    new QHBoxLayout};
    b.Ok->setObjectName("OKBtn");
    b.Ok->setDefault(true);
    b.Cancel->setObjectName("CancelBtn");
    b.Help->setObjectName(helpName);
    b.Row->addStretch();
    b.Row->addWidget(b.Ok);
    b.Row->addWidget(b.Cancel);
    b.Row->addWidget(b.Help);
    return b;
}

} // namespace kestova
