/*
 * Builds the Alarm window and forwards every click, key and selection to PopUpControl, which keeps
 * the lines, selections, date text and colour; the PopUpView methods redraw from that state.
 * Refresh() refills both lists, the date field, the check box and the colour, while
 * AlarmBoxAppended() and the LineChanged methods touch single items. The filling_ flag stops list
 * refills from writing selections back into the control. An event filter on the lists, their
 * viewports and three buttons turns clicks and keys into control calls, and moving or resizing
 * reports the geometry back.
 */
#include "callout/widgets/PopUpWindow.h"

#include "core/terminal/widgets/TerminalWindow.h"
#include "platform/Clock.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestova {

namespace {

QString Text(const std::string& s)
{
    // The explicit size keeps bytes after an embedded NUL, and each byte maps to one Latin-1
    // character.
    return QString::fromLatin1(s.data(), static_cast<int>(s.size()));
}

} // namespace

PopUpWindow::PopUpWindow(PopUpControl& control, QWidget* parent) : QWidget(parent, Qt::Window), control_(control)
{
    setWindowTitle("Alarm");
    // With the TypeWriter hint, Qt falls back to some fixed-pitch font when the "Monospace" family
    // is missing.
    QFont fixed("Monospace");
    fixed.setStyleHint(QFont::TypeWriter);

    PageCntl = new QTabWidget(this);
    PageCntl->setObjectName("PageCntl");

    auto* current = new QWidget;
    auto* currentLayout = new QVBoxLayout(current);
    AlarmBox = new QListWidget(current);
    AlarmBox->setObjectName("AlarmBox");
    AlarmBox->setFont(fixed);
    AlarmBox->setAutoFillBackground(true);
    ClearBtn = new QPushButton("Clear", current);
    ClearBtn->setObjectName("ClearBtn");
    currentLayout->addWidget(AlarmBox, 1);
    currentLayout->addWidget(ClearBtn, 0, Qt::AlignHCenter);
    PageCntl->addTab(current, "Current");

    auto* reload = new QWidget;
    auto* reloadLayout = new QVBoxLayout(reload);
    ReloadBox = new QListWidget(reload);
    ReloadBox->setObjectName("ReloadBox");
    ReloadBox->setFont(fixed);
    auto* dateRow = new QHBoxLayout;
    DateInput = new QLineEdit(reload);
    DateInput->setObjectName("DateInput");
    SpinUpBtn = new QToolButton(reload);
    SpinUpBtn->setObjectName("SpinUp");
    SpinUpBtn->setArrowType(Qt::UpArrow);
    SpinDownBtn = new QToolButton(reload);
    SpinDownBtn->setObjectName("SpinDown");
    SpinDownBtn->setArrowType(Qt::DownArrow);
    ReloadBtn = new QPushButton("Reload", reload);
    ReloadBtn->setObjectName("ReloadBtn");
    dateRow->addWidget(DateInput);
    dateRow->addWidget(SpinUpBtn);
    dateRow->addWidget(SpinDownBtn);
    dateRow->addWidget(ReloadBtn);
    reloadLayout->addWidget(ReloadBox, 1);
    reloadLayout->addLayout(dateRow);
    PageCntl->addTab(reload, "Reload");

    HideBtn = new QPushButton("Hide", this);
    HideBtn->setObjectName("HideBtn");
    StopBtn = new QPushButton("Stop Sound", this);
    StopBtn->setObjectName("StopBtn");
    PopupBringToFront1 = new QCheckBox("Show with each alarm", this);
    PopupBringToFront1->setObjectName("PopupBringToFront1");

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(4, 4, 4, 4);
    top->addWidget(PageCntl, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(HideBtn);
    buttons->addSpacing(20);
    buttons->addWidget(StopBtn);
    buttons->addStretch();
    top->addLayout(buttons);
    top->addWidget(PopupBringToFront1, 0, Qt::AlignHCenter);

    connect(HideBtn, &QPushButton::clicked, this, [this] { control_.HideClick(); });
    connect(StopBtn, &QPushButton::clicked, this, [this] { control_.StopClick(); });
    connect(ClearBtn, &QPushButton::clicked, this, [this] { control_.ClearClick(); });
    connect(ReloadBtn, &QPushButton::clicked, this, [this] { control_.ReloadClick(DateInput->text().toStdString()); });
    connect(DateInput, &QLineEdit::returnPressed, this,
            [this] { control_.ReloadClick(DateInput->text().toStdString()); });
    connect(SpinDownBtn, &QToolButton::clicked, this, [this] { control_.SpinDown(DateInput->text().toStdString()); });
    connect(SpinUpBtn, &QToolButton::clicked, this,
            [this] { control_.SpinUp(DateInput->text().toStdString(), CurrentClock().Now()); });
    connect(PopupBringToFront1, &QCheckBox::clicked, this, [this](bool checked) { control_.BringToFrontClick(checked); });
    for (QListWidget* list : {AlarmBox, ReloadBox}) {
        const bool reloadList = list == ReloadBox;
        // The selection, not the current row: taking the focus makes the
        // first line current without the operator choosing it.
        connect(list, &QListWidget::itemSelectionChanged, this, [this, list, reloadList] {
            // Set while FillList() repopulates, so rows removed or set by code are not taken as
            // the operator's choice.
            if (filling_)
                return;
            // The first selected row goes to the matching control field; an empty selection stores
            // -1.
            const QList<QListWidgetItem*> chosen = list->selectedItems();
            (reloadList ? control_.ReloadBoxSelected : control_.AlarmBoxSelected) =
                chosen.isEmpty() ? -1 : list->row(chosen.first());
        });
        connect(list, &QListWidget::itemDoubleClicked, this, [this, reloadList] { control_.OpenSelected(reloadList); });
        // Key presses reach the list widget itself, so the filter goes there for the key handling
        // in eventFilter().
        list->installEventFilter(this);
        // A click anywhere in a list acknowledges, on a line or below the last.
        list->viewport()->installEventFilter(this);
    }
    // Filtered only for Ctrl+F6; other keys pass through to the buttons.
    for (QPushButton* b : {HideBtn, ReloadBtn, StopBtn})
        b->installEventFilter(this);
    Refresh();
}

void PopUpWindow::FillList(QListWidget* list, const std::vector<std::string>& lines, int selected)
{
    filling_ = true;
    list->clear();
    for (const std::string& line : lines)
        list->addItem(Text(line));
    // setCurrentRow(-1) leaves no row current; selected comes from the control.
    list->setCurrentRow(selected);
    filling_ = false;
}

void PopUpWindow::Refresh()
{
    FillList(AlarmBox, control_.AlarmBox(), control_.AlarmBoxSelected);
    FillList(ReloadBox, control_.ReloadBox(), control_.ReloadBoxSelected);
    DateInput->setText(Text(control_.DateInput()));
    PopupBringToFront1->setChecked(control_.BringToFrontChecked());
    ColorChanged();
}

void PopUpWindow::AlarmBoxAppended()
{
    const std::vector<std::string>& lines = control_.AlarmBox();
    // Appends only when the control holds exactly one line more than the list: 3 shown and 4 held
    // adds the 4th. Any other difference, or an empty control list, rebuilds both lists with
    // Refresh().
    if (lines.empty() || AlarmBox->count() + 1 != static_cast<int>(lines.size())) {
        Refresh();
        return;
    }
    AlarmBox->addItem(Text(lines.back()));
}

void PopUpWindow::AlarmBoxLineChanged(int index)
{
    // item() is null for an index outside the widget, so such an index is ignored; the control's
    // list must hold that index too, since at() checks it.
    if (QListWidgetItem* item = AlarmBox->item(index))
        item->setText(Text(control_.AlarmBox().at(static_cast<std::size_t>(index))));
}

void PopUpWindow::ReloadBoxLineChanged(int index)
{
    if (QListWidgetItem* item = ReloadBox->item(index))
        item->setText(Text(control_.ReloadBox().at(static_cast<std::size_t>(index))));
}

void PopUpWindow::ShowCurrentPage()
{
    // Tab 0 is the Current page with AlarmBox.
    PageCntl->setCurrentIndex(0);
}

void PopUpWindow::BringToFront(bool focusAlarmBox)
{
    // Shown but minimised, the alarm would still go unseen.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    if (focusAlarmBox)
        AlarmBox->setFocus();
}

void PopUpWindow::ScrollAlarmBoxToEnd()
{
    // The newest line comes into sight; the operator's selection stays.
    AlarmBox->scrollToBottom();
}

void PopUpWindow::SetGeometry(const PopUpRect& rect)
{
    // Changing the geometry leads to moveEvent and resizeEvent, which report it back through
    // GeometryChanged().
    setGeometry(rect.Left, rect.Top, rect.Width, rect.Height);
}

void PopUpWindow::ReloadBoxBusy(bool busy)
{
    // A disabled list takes no clicks or selection while the reload runs.
    ReloadBox->setEnabled(!busy);
}

void PopUpWindow::ColorChanged()
{
    // The stored value is 0x00RRGGBB; fromRgb() ignores the top byte and makes the colour opaque.
    const uint32_t rgb = control_.AlarmBoxColor;
    QPalette p = AlarmBox->palette();
    p.setColor(QPalette::Base, QColor::fromRgb(rgb));
    AlarmBox->setPalette(p);
}

uint32_t PopUpWindow::ShownColor() const
{
    // rgb() returns 0xAARRGGBB; the mask drops the alpha, so the result compares directly with
    // AlarmBoxColor.
    return AlarmBox->palette().color(QPalette::Base).rgb() & 0xFFFFFF;
}

void PopUpWindow::closeEvent(QCloseEvent* event)
{
    // Ignoring the close keeps the window alive; HideClick() decides how it goes out of sight.
    event->ignore();
    control_.HideClick();
}

bool PopUpWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Returning false after a left release lets the list still select the clicked row.
    if (event->type() == QEvent::MouseButtonRelease && (watched == AlarmBox->viewport() || watched == ReloadBox->viewport())) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            control_.ListClick();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == HideBtn || watched == ReloadBtn || watched == StopBtn) {
        // The keypad modifier is masked so only Ctrl counts: Ctrl+F6 toggles replay, Shift+Ctrl+F6
        // does not.
        if (key->key() == Qt::Key_F6 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            control_.ReplayToggle();
            return true;
        }
        return false;
    }
    // Return or Enter in either list calls OpenSelected(false); Up and Down pass through so the
    // arrows still move the selection; Delete removes the selected line.
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        control_.OpenSelected(false);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        return false;
    case Qt::Key_Delete:
        control_.DeleteSelected();
        return true;
    default:
        break;
    }
    // Only the key goes to the terminal's handler (function keys, the sound
    // stopped): a character typed into the list is no input for the exchange.
    if (TerminalKeys* keys = control_.Host().Keys())
        keys->TerminalKeyDown(TerminalWindow::KeyFromQt(key->key()),
                              TerminalWindow::ModifiersFromQt(key->modifiers()));
    // Every other key is consumed, even when the host has no terminal keys.
    return true;
}

void PopUpWindow::NoteGeometry()
{
    const QRect g = geometry();
    // Each coordinate is narrowed to int16_t to fit PopUpRect.
    control_.GeometryChanged(PopUpRect{static_cast<int16_t>(g.x()), static_cast<int16_t>(g.y()),
                                       static_cast<int16_t>(g.width()), static_cast<int16_t>(g.height())});
}

void PopUpWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Every move is reported to the control, including moves made through SetGeometry().
    NoteGeometry();
}

void PopUpWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    NoteGeometry();
}

} // namespace kestova
