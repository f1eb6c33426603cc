/*
 * Builds and drives the report monitor window for a ReportMonitorWindow model. The model calls
 * back through the MonitorDisplay methods to push its grids, selection and controls into the
 * widgets. The widgets' signals, keys and timers call the model's handlers in turn. The
 * constructor builds all four pages before it attaches to the model and pushes its state, because
 * the push methods use every grid, both exchange boxes and the Extract button. The model counts
 * grid rows from 1, while the table counts them from 0.
 */
#include "analysis/widgets/ReportMonitorForm.h"

#include "core/widgets/QtText.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace kestova {

namespace {

// Base colours of a grid: white while its model grid is enabled, grey while it is disabled (see
// GridChanged).
const QColor kUsable(0xFF, 0xFF, 0xFF);
const QColor kDisabled(0x80, 0x80, 0x80);

QTableWidget* MakeGrid(QWidget* parent, const QString& name)
{
    // The table starts with 2 rows; GridChanged then sets the count from the model.
    auto* grid = new QTableWidget(2, kMonitorColumns, parent);
    grid->setObjectName(name);
    QStringList titles;
    for (const std::string& title : kMonitorTitles)
        titles << ToQt(title);
    grid->setHorizontalHeaderLabels(titles);
    // The vertical header is hidden, but its default section size still sets each row's height.
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(kMonitorRowHeight);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // A minimum of 0 lets a column be dragged shut.
    grid->horizontalHeader()->setMinimumSectionSize(0);
    for (int c = 0; c < kMonitorColumns; ++c)
        grid->setColumnWidth(c, kMonitorColumnWidths[static_cast<std::size_t>(c)]);
    grid->setShowGrid(true);
    // Cells cannot be edited, and a selection is one contiguous block of cells.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    return grid;
}

} // namespace

TOverView1::TOverView1(ReportMonitorWindow& model, const std::string& caption, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      model_(model)
{
    setObjectName("OverView1");
    setWindowTitle(ToQt(caption));
    setGeometry(18, 279, 618, 411);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* menu = new QMenuBar(this);
    QMenu* main = menu->addMenu("Menu");
    commands_ = main->addAction("Commands");
    // Stop, Refresh and Esc sit on the bar itself; only Commands is under "Menu".
    stop_ = menu->addAction("Stop");
    refresh_ = menu->addAction("Refresh");
    esc_ = menu->addAction("Esc");
    layout->setMenuBar(menu);
    connect(commands_, &QAction::triggered, this, [this] { model_.CommandList1Click(); });
    connect(stop_, &QAction::triggered, this, [this] { model_.Stop1Click(); });
    connect(refresh_, &QAction::triggered, this, [this] { model_.Refresh1Click(); });
    connect(esc_, &QAction::triggered, this, [this] { model_.Esc1Click(); });

    pages_ = new QTabWidget(this);
    pages_->setObjectName("PageControl1");
    pages_->addTab(MakePage(TodayAll), "Today All");
    pages_->addTab(MakePage(TodayOne), "Today One");
    pages_->addTab(MakePage(OtherDayAll), "Other Day All");
    pages_->addTab(MakePage(OtherDayOne), "Other Day One");
    layout->addWidget(pages_);

    auto* bar = new QStatusBar(this);
    status_ = new QLabel(bar);
    status_->setMinimumWidth(120);
    bar->addWidget(status_);
    bar->addWidget(new QLabel(bar), 1);
    layout->addWidget(bar);

    // Ticks the model every 300 ms for as long as the window exists, whether it is shown or
    // hidden.
    timer1_ = new QTimer(this);
    timer1_->setInterval(300);
    connect(timer1_, &QTimer::timeout, this, [this] { model_.Timer1Timer(); });
    timer1_->start();
    // A single-shot timer with zero interval runs each work step from the event loop, so input and
    // painting are handled between steps.
    jobs_ = new QTimer(this);
    jobs_->setSingleShot(true);
    jobs_->setInterval(0);
    connect(jobs_, &QTimer::timeout, this, [this] { StepJobs(); });

    // Runs only after every widget exists; the pushes below then put the model's current state on
    // screen.
    model_.AttachDisplay(this);
    for (int g = 0; g < kMonitorGrids; ++g)
        GridChanged(g);
    ControlsChanged();
}

TOverView1::~TOverView1()
{
    // Detaching stops the model from calling into a window that is being destroyed.
    model_.AttachDisplay(nullptr);
}

QWidget* TOverView1::MakePage(int grid)
{
    // The array is indexed by grid, so grid must be 0 to 3.
    static const char* const names[] = {"StringGrid1", "StringGrid2", "StringGrid3", "StringGrid4"};
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // "Today All" has only its grid. The other pages get a strip above the grid, 23 pixels high on
    // "Other Day One" and 25 on the others.
    if (grid != TodayAll) {
        auto* top = new QWidget(page);
        top->setFixedHeight(grid == OtherDayOne ? 23 : 25);
        auto* row = new QHBoxLayout(top);
        row->setContentsMargins(2, 0, 2, 0);
        // "Other Day All" gets the date picker and Extract; the two "One" pages get an exchange
        // box with previous and next buttons.
        if (grid == OtherDayAll) {
            picker_ = new QDateEdit(top);
            picker_->setObjectName("DateTimePicker1");
            picker_->setCalendarPopup(true);
            picker_->setDate(model_.OtherDate());
            connect(picker_, &QDateEdit::dateChanged, this, [this](const QDate& d) { model_.SetOtherDate(d); });
            extract_ = new QPushButton("Extract", top);
            extract_->setObjectName("Extract1");
            connect(extract_, &QPushButton::clicked, this, [this] { model_.Extract1Click(); });
            row->addWidget(picker_);
            row->addWidget(new QLabel("Select an Date", top));
            row->addWidget(extract_);
        } else {
            auto* combo = new QComboBox(top);
            combo->setEditable(true);
            combo->setMaxVisibleItems(20);
            combo->setObjectName(grid == TodayOne ? "ComboBox1" : "ComboBox2");
            auto* previous = new QPushButton("<<", top);
            auto* next = new QPushButton(">>", top);
            // Ignored while pushing_ is set, so FillCombo's clear, refill and setCurrentText do
            // not count as the operator's choice.
            connect(combo, &QComboBox::currentTextChanged, this, [this, grid](const QString& text) {
                if (!pushing_)
                    model_.ExchangeChosen(grid, FromQt(text));
            });
            connect(previous, &QPushButton::clicked, this, [this, grid] { model_.PreviousExchange(grid); });
            connect(next, &QPushButton::clicked, this, [this, grid] { model_.NextExchange(grid); });
            row->addWidget(combo);
            row->addWidget(new QLabel("Select an Exchange", top));
            row->addWidget(previous);
            row->addWidget(next);
            // There are two slots, one for each "One" page, picked by Slot(grid).
            combos_[Slot(grid)] = combo;
            previous_[Slot(grid)] = previous;
            next_[Slot(grid)] = next;
        }
        row->addStretch(1);
        layout->addWidget(top);
    }
    QTableWidget* table = MakeGrid(page, names[grid]);
    grids_[static_cast<std::size_t>(grid)] = table;
    // Key presses reach eventFilter before the grid handles them.
    table->installEventFilter(this);
    connect(table, &QTableWidget::currentCellChanged, this, [this, grid](int row, int, int, int) {
        // Row is -1 when the table has no current cell. The model counts rows from 1, so table row
        // 0 is model row 1.
        if (!pushing_ && row >= 0)
            model_.SelectRow(grid, row + 1);
    });
    // Entering the view lets events in, and they may free this window; the
    // grid's own double-click handling goes on using the grid after its
    // signal, so the row opens after it.
    connect(
        table, &QTableWidget::cellDoubleClicked, this,
        [this, grid](int row, int) {
            // Selects the clicked row first, so GridDoubleClick acts on that row.
            model_.SelectRow(grid, row + 1);
            model_.GridDoubleClick(grid);
        },
        Qt::QueuedConnection);
    layout->addWidget(table);
    return page;
}

// The table's rows are the grid's data rows; the title row is its header.
void TOverView1::FillRow(int grid, int row)
{
    QTableWidget* table = grids_[static_cast<std::size_t>(grid)];
    const auto& rows = model_.Grid(grid).Rows;
    for (int c = 0; c < kMonitorColumns; ++c) {
        // Rows past the end of the model's data get empty text, so a table with more rows than
        // data shows blank rows at its end.
        const std::string text =
            row < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)]
                                                : std::string();
        table->setItem(row, c, new QTableWidgetItem(ToQt(text)));
    }
}

void TOverView1::GridChanged(int grid)
{
    const MonitorGrid& g = model_.Grid(grid);
    QTableWidget* table = grids_[static_cast<std::size_t>(grid)];
    // Set while the model's rows are written, so currentCellChanged does not send the table's own
    // moves back to the model.
    pushing_ = true;
    table->setRowCount(g.ShownRows());
    for (int r = 0; r < g.ShownRows(); ++r)
        FillRow(grid, r);
    table->setEnabled(g.Enabled);
    QPalette palette = table->palette();
    palette.setColor(QPalette::Base, g.Enabled ? kUsable : kDisabled);
    table->setPalette(palette);
    // Cleared before ShowSelection, which sets and clears the flag itself.
    pushing_ = false;
    ShowSelection(grid);
}

void TOverView1::RowsAppended(int grid)
{
    const MonitorGrid& g = model_.Grid(grid);
    QTableWidget* table = grids_[static_cast<std::size_t>(grid)];
    pushing_ = true;
    // FillRow writes blank text for rows past the data. When the first data row arrives, every row
    // already on screen was blank, so filling starts over at row 0. Otherwise only rows past the
    // old count are written.
    const int from = g.Rows.size() == 1 ? 0 : table->rowCount();
    table->setRowCount(g.ShownRows());
    for (int r = from; r < g.ShownRows(); ++r)
        FillRow(grid, r);
    pushing_ = false;
}

void TOverView1::ShowSelection(int grid)
{
    QTableWidget* table = grids_[static_cast<std::size_t>(grid)];
    // The model's Selected counts from 1: Selected 3 becomes table row 2.
    const int row = model_.Grid(grid).Selected - 1;
    pushing_ = true;
    // Moves the current cell only when the row differs or no column is current. It keeps the
    // operator's column but never uses column 0, so a current column of 0 or -1 becomes 1.
    if (row != table->currentRow() || table->currentColumn() < 0)
        table->setCurrentCell(row, std::max(table->currentColumn(), 1));
    table->scrollToItem(table->item(row, 1));
    pushing_ = false;
}

void TOverView1::SelectionMoved(int grid)
{
    ShowSelection(grid);
}

void TOverView1::FillCombo(QComboBox* combo, int grid)
{
    const auto& names = model_.ExchangeList();
    // Compares the lists item by item and rebuilds only when they differ, so a refresh with an
    // unchanged list leaves the box and its text alone.
    bool same = combo->count() == static_cast<int>(names.size());
    for (int i = 0; same && i < combo->count(); ++i)
        same = FromQt(combo->itemText(i)) == names[static_cast<std::size_t>(i)];
    if (!same) {
        combo->clear();
        for (const std::string& name : names)
            combo->addItem(ToQt(name));
    }
    const QString chosen = ToQt(model_.ChosenExchange(grid));
    // Sets the text only when it differs; ControlsChanged holds pushing_, so the resulting signal
    // is not sent back to the model.
    if (combo->currentText() != chosen)
        combo->setCurrentText(chosen);
}

void TOverView1::ControlsChanged()
{
    pushing_ = true;
    // The Stop item shows "Start" while the monitor is stopped.
    stop_->setText(model_.MonitorStopped() ? "Start" : "Stop");
    refresh_->setEnabled(model_.RefreshEnabled());
    extract_->setEnabled(model_.ExtractEnabled());
    // Only the two "One" pages have exchange boxes.
    for (const int grid : {TodayOne, OtherDayOne})
        FillCombo(ComboBox(grid), grid);
    status_->setText(ToQt(model_.StatusText()));
    pushing_ = false;
}

void TOverView1::BringToFront()
{
    // Does nothing while the window is hidden; Show is the call that makes it visible.
    if (isVisible()) {
        raise();
        activateWindow();
    }
}

int TOverView1::ScreenRows(int grid) const
{
    // Counts the whole rows that fit the viewport, allowing 2 extra pixels per row. If
    // kMonitorRowHeight were 16, a 360-pixel viewport would give 360 / 18 = 20 rows.
    return grids_[static_cast<std::size_t>(grid)]->viewport()->height() / (kMonitorRowHeight + 2);
}

void TOverView1::ApplyGeometry(int top, int left, int height, int width)
{
    // The model's order is top, left, height, width, while setGeometry takes x, y, width, height.
    setGeometry(left, top, width, height);
}

void TOverView1::WorkPending()
{
    // Restarting the pending zero timer folds repeated calls into one step.
    jobs_->start();
}

void TOverView1::StepJobs()
{
    // The model's StepJobs returns true while work remains. The next step is queued rather than
    // looped, so events are handled between steps.
    if (model_.StepJobs())
        jobs_->start();
}

void TOverView1::Show()
{
    show();
    raise();
    activateWindow();
}

void TOverView1::ShowPage(int page)
{
    pages_->setCurrentIndex(page);
}

bool TOverView1::GridKey(int grid, int key)
{
    // Return, Enter and Space open the selected row and use up the key. Up and Down pass -1 or +1
    // to the model and still let the grid move its selection.
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        model_.ShowReport(grid, 0);
        return true;
    case Qt::Key_Up:
        model_.ShowReport(grid, -1);
        return false;  // the grid then moves its selection as usual
    case Qt::Key_Down:
        model_.ShowReport(grid, +1);
        return false;
    default:
        return false;
    }
}

bool TOverView1::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses on one of the four grids are checked; a consumed key stops there.
    if (event->type() == QEvent::KeyPress)
        for (int grid = 0; grid < kMonitorGrids; ++grid)
            if (watched == grids_[static_cast<std::size_t>(grid)] &&
                GridKey(grid, static_cast<QKeyEvent*>(event)->key()))
                return true;
    return QWidget::eventFilter(watched, event);
}

void TOverView1::keyPressEvent(QKeyEvent* event)
{
    // Keys a child passes on (Enter in the date picker or an exchange box)
    // are not the window's: only the grids open rows.
    QWidget* const focus = focusWidget();
    // GridKey runs only when no child has focus. A key it does not use goes on to QWidget.
    if ((focus && focus != this) || !GridKey(TodayAll, event->key()))
        QWidget::keyPressEvent(event);
}

void TOverView1::closeEvent(QCloseEvent* event)
{
    // Ignoring the close keeps the window alive. It is only hidden and the model is told, so it
    // can be shown again.
    event->ignore();
    hide();
    model_.FormClose();
}

void TOverView1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Reports the new geometry to the model in its top, left, height, width order, the same order
    // ApplyGeometry receives.
    const QRect g = geometry();
    model_.FormResize(g.top(), g.left(), g.height(), g.width());
}

std::unique_ptr<MonitorDisplay> MakeReportMonitorForm(ReportMonitorWindow& model, const std::string& caption)
{
    // The window has no parent; the caller owns it through the MonitorDisplay pointer.
    return std::make_unique<TOverView1>(model, caption);
}

} // namespace kestova
