/*
 * Lets the user pick a terminal colour pair. ColorGrid paints the 16 entries of ColorTable four by
 * four, marks the current foreground and background indices, and reports each left or right click
 * through OnClick. TSelectColorForm passes every tab change and grid click to TerminalColorPicker
 * first, then ShowMarks reads the picker's pair back into the grid, so the marks always follow the
 * picker. A TerminalWindow over the picker's Preview shows the sample.
 */
#include "viewing/widgets/SelectColorForm.h"

#include "core/Advars.h"
#include "core/TextRoutines.h"
#include "core/terminal/widgets/TerminalWindow.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace kestova {

namespace {

// The preview is sized in terminal cells: 53 columns by 12 rows.
constexpr int kSampleRows = 12;
constexpr int kSampleColumns = 53;

} // namespace

ColorGrid::ColorGrid(QWidget* parent) : QWidget(parent)
{
    setObjectName("ColorGrid1");
    setToolTip("Left Click = Foreground, Right Click = Background");
    // Fills the colour table from the Advars report colours when its entry 15 is still 0.
    if (ColorTable[15] == 0)
        InitColorTable(Advars().ColorReports);
}

void ColorGrid::SetMarks(int fg, int bg)
{
    fg_ = fg;
    bg_ = bg;
    update();
}

int ColorGrid::IndexAt(QPoint pos) const
{
    if (!rect().contains(pos))
        return -1;
    // Example: width 128 and x 100 give 100*4/128 = 3; height 128 and y 40 give row 1, so the
    // index is 1*4+3 = 7. max(1, …) keeps a zero-sized widget from dividing by zero.
    const int col = pos.x() * 4 / std::max(1, width());
    const int row = pos.y() * 4 / std::max(1, height());
    return row * 4 + col;
}

void ColorGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The division truncates: at width 130 each cell is 32 wide and the last two pixels stay
    // unpainted.
    const int w = width() / 4;
    const int h = height() / 4;
    for (int i = 0; i < 16; ++i) {
        const QRect cell((i % 4) * w, (i / 4) * h, w, h);
        p.fillRect(cell, QColor::fromRgb(ColorTable[i]));
        // White text on dark cells and black text on light ones keeps the marks readable.
        const QColor ink = qGray(ColorTable[i]) < 128 ? Qt::white : Qt::black;
        p.setPen(ink);
        QString mark;
        if (i == fg_)
            mark += "FG";
        if (i == bg_)
            mark += mark.isEmpty() ? "BG" : "/BG";
        if (!mark.isEmpty())
            p.drawText(cell, Qt::AlignCenter, mark);
    }
}

void ColorGrid::mouseReleaseEvent(QMouseEvent* event)
{
    const int index = IndexAt(event->position().toPoint());
    // A press released outside the widget gives -1 and is ignored, as are buttons other than left
    // and right.
    if (index >= 0 && OnClick && (event->button() == Qt::LeftButton || event->button() == Qt::RightButton))
        OnClick(index, event->button() == Qt::RightButton);
}

TSelectColorForm::TSelectColorForm(TerminalColorPicker& picker, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      picker_(picker)
{
    setObjectName("SelectColorForm");
    setWindowTitle("Select Terminal Colors");
    setModal(true);

    preview_ = new TerminalWindow(picker_.Preview(), nullptr, this);
    preview_->setObjectName("Preview");
    // The fixed size holds exactly kSampleColumns by kSampleRows cells of the preview's font.
    preview_->setFixedSize(preview_->CellSize().width() * kSampleColumns,
                           preview_->CellSize().height() * kSampleRows);
    pages_ = new QTabBar(this);
    pages_->setObjectName("ColorSelection1");
    for (int page = 0; page < TerminalColorPicker::Pages; ++page)
        pages_->addTab(TerminalColorPicker::PageCaption(page));
    grid_ = new ColorGrid(this);
    okBtn_ = new QPushButton("OK", this);
    okBtn_->setObjectName("OKBtn");
    okBtn_->setDefault(true);
    cancelBtn_ = new QPushButton("Cancel", this);
    cancelBtn_->setObjectName("CancelBtn");

    auto* choice = new QHBoxLayout;
    choice->addWidget(grid_);
    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okBtn_);
    buttons->addWidget(cancelBtn_);
    choice->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(preview_);
    layout->addWidget(pages_);
    layout->addLayout(choice);

    connect(pages_, &QTabBar::currentChanged, this, [this](int page) {
        picker_.SelectPage(page);
        ShowMarks();
    });
    grid_->OnClick = [this](int index, bool right) {
        picker_.GridClick(index, right);
        ShowMarks();
    };
    connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
    ShowMarks();
}

TSelectColorForm::~TSelectColorForm() = default;

void TSelectColorForm::ShowMarks()
{
    grid_->SetMarks(picker_.GridFg(), picker_.GridBg());
}

} // namespace kestova
