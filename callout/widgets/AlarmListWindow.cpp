/*
 * Shows the rows of a CalloutAlarmList in a read-only table with no headers, inside a window of
 * its own. The constructor builds the table and fills it once. GridChanged rebuilds it from the
 * list's grid each time it is called, and ShowWindow brings the window forward. The window only
 * reads the list through the reference it keeps, so the list must outlive the window.
 */
#include "callout/widgets/AlarmListWindow.h"

#include "callout/CalloutAlarmList.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kestova {

AlarmListWindow::AlarmListWindow(const CalloutAlarmList& list, QWidget* parent)
    : QWidget(parent, Qt::Window), list_(list)
{
    setWindowTitle("Callout Alarm List");
    StringGrid1 = new QTableWidget(0, AlarmListColumns, this);
    StringGrid1->setObjectName("StringGrid1");
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setDefaultSectionSize(16);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One width per column, in column order.
    const int widths[AlarmListColumns] = {26, 90, 36, 102, 64, 42, 46, 52, 47, 46};
    for (int c = 0; c < AlarmListColumns; ++c)
        StringGrid1->setColumnWidth(c, widths[c]);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(StringGrid1);
    GridChanged();
}

void AlarmListWindow::GridChanged()
{
    const auto& grid = list_.Grid();
    // clearContents deletes the old items, and setRowCount then fits the rows to the grid, so an
    // empty grid leaves an empty table.
    StringGrid1->clearContents();
    StringGrid1->setRowCount(static_cast<int>(grid.size()));
    for (int r = 0; r < static_cast<int>(grid.size()); ++r) {
        const std::vector<std::string>& words = grid[static_cast<std::size_t>(r)];
        // Words past the table's last column are dropped, and a short row leaves its trailing
        // cells blank.
        for (int c = 0; c < static_cast<int>(words.size()) && c < AlarmListColumns; ++c) {
            const std::string& w = words[static_cast<std::size_t>(c)];
            // Converted with an explicit length, so the whole byte string is kept as Latin-1,
            // including any NUL bytes.
            StringGrid1->setItem(r, c, new QTableWidgetItem(QString::fromLatin1(w.data(), static_cast<int>(w.size()))));
        }
    }
}

void AlarmListWindow::ShowWindow()
{
    // A minimised window would stay out of sight.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
}

} // namespace kestova
