/*
 * Builds and drives the behaviour indicator window. A Current tab shows the behaviour list or its
 * zoom, the alarm threshold and a zoom button; a Reload tab shows the reload list or its zoom, a
 * date field and the reload buttons. The indicator and reload objects keep the lists, selections,
 * threshold and reload state. Buttons, keys and check boxes only call into them, and Refresh
 * copies their state back into the widgets, resetting a list model only when its list's version
 * changed. Key presses on the lists, the date field and three buttons pass through eventFilter;
 * the window's geometry and two check boxes live in the viewer settings, and closing only hides
 * the window.
 */
#include "analysis/widgets/BehaviorForm.h"

#include "core/Settings.h"
#include "core/widgets/QtText.h"
#include "platform/MessageBox.h"
#include "platform/TickWait.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace kestova {

namespace {

// Every list row is this many pixels high; the lists use uniform item sizes, so this one height
// serves all rows.
constexpr int kItemHeight = 16;

// A field with its up and down buttons, added to row.
QLineEdit* SpinField(QHBoxLayout* row, const char* name, const QString& spinName, QToolButton*& up, QToolButton*& down)
{
    auto* field = new QLineEdit;
    field->setObjectName(name);
    field->setMaximumWidth(90);
    row->addWidget(field);
    for (QToolButton** button : {&up, &down}) {
        *button = new QToolButton;
        (*button)->setObjectName(spinName + (button == &up ? "Up" : "Down"));
        (*button)->setArrowType(button == &up ? Qt::UpArrow : Qt::DownArrow);
        row->addWidget(*button);
    }
    return field;
}

} // namespace

QVariant BehaviorListModel::data(const QModelIndex& index, int role) const
{
    // A row at or past the list's count gives no data rather than reading outside Lines().
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= list_.Count())
        return {};
    return ToQt(list_.Lines()[static_cast<std::size_t>(index.row())]);
}

void BehaviorLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The threshold is read at paint time through the callback, so a new threshold needs only a
    // repaint. Selection gets a yellow background; a line that BehaviorLineRed picks is drawn red,
    // and any other line black.
    const QString text = index.data(Qt::DisplayRole).toString();
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    painter->fillRect(option.rect, selected ? QColor(Qt::yellow) : option.palette.base().color());
    const bool red = BehaviorLineRed(FromQt(text), threshold_());
    painter->setPen(red ? QColor(Qt::red) : QColor(Qt::black));
    painter->setFont(option.font);
    painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignTop, text);
    painter->restore();
}

QSize BehaviorLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Takes the width from the base delegate and fixes the height at kItemHeight.
    return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
}

// Builds both tabs and the controls below them, loads the check boxes and the date from their
// sources, then connects the signals. The check boxes are set before their toggled signals are
// connected, so loading them writes nothing back to the settings.
BehaviorForm::BehaviorForm(BehaviorIndicator& indicator, BehaviorReload& reload, ViewerSettings& settings,
                           BehaviorFormLinks links, QWidget* parent)
    : QWidget(parent, Qt::Window), indicator_(indicator), reload_(reload), settings_(settings), links_(std::move(links))
{
    setObjectName("BehaviorForm");
    setWindowTitle("Behavior Indicator");
    auto* outer = new QVBoxLayout(this);

    pages_ = new QTabWidget(this);
    pages_->setObjectName("PageCntl");
    outer->addWidget(pages_, 1);

    // Current page.
    auto* current = new QWidget;
    auto* currentLayout = new QVBoxLayout(current);
    auto* currentTop = new QHBoxLayout;
    currentTop->addWidget(new QLabel("Call Att./ BHI / SSF -  Subscr_in_VLR"));
    currentTop->addStretch();
    currentTop->addWidget(new QLabel("Alarm threshold"));
    thresholdText_ = SpinField(currentTop, "BehaviorAlarmValueText", "SpinButton2", spin2Up_, spin2Down_);
    // The threshold changes only through the spin buttons.
    thresholdText_->setReadOnly(true);
    currentLayout->addLayout(currentTop);
    // Each stack holds its list at index 0 and that list's zoom at index 1; Refresh relies on this
    // when it picks the page to show.
    currentStack_ = new QStackedWidget;
    currentStack_->addWidget(MakeList(kCurrentList, indicator_.BehaviorBox()));
    currentStack_->addWidget(MakeList(kZoomList, indicator_.ZoomBox1()));
    currentLayout->addWidget(currentStack_, 1);
    zoom1_ = new QPushButton("Zoom");
    zoom1_->setObjectName("Zoom1");
    currentLayout->addWidget(zoom1_, 0, Qt::AlignHCenter);
    pages_->addTab(current, "Current");

    // Reload page.
    auto* reloadPage = new QWidget;
    auto* reloadLayout = new QVBoxLayout(reloadPage);
    auto* reloadTop = new QHBoxLayout;
    reloadTop->addWidget(new QLabel("Call Att./ BHI / SSF"));
    reloadTop->addStretch();
    dateInput_ = SpinField(reloadTop, "DateInput", "SpinButton1", spin1Up_, spin1Down_);
    reloadLayout->addLayout(reloadTop);
    reloadStack_ = new QStackedWidget;
    reloadStack_->addWidget(MakeList(kReloadList, reload_.ReloadBox()));
    reloadStack_->addWidget(MakeList(kReloadZoomList, reload_.ReloadBox1()));
    reloadLayout->addWidget(reloadStack_, 1);
    auto* reloadButtons = new QHBoxLayout;
    cancel1_ = new QPushButton("Cancel");
    cancel1_->setObjectName("Cancel1");
    reloadBtn_ = new QPushButton("Reload");
    reloadBtn_->setObjectName("ReloadBtn");
    exchangeSelect_ = new QPushButton("Select Exchange");
    exchangeSelect_->setObjectName("ExchangeSelect");
    reloadButtons->addStretch();
    reloadButtons->addWidget(cancel1_);
    reloadButtons->addWidget(reloadBtn_);
    reloadButtons->addSpacing(20);
    reloadButtons->addWidget(exchangeSelect_);
    reloadButtons->addStretch();
    reloadLayout->addLayout(reloadButtons);
    pages_->addTab(reloadPage, "Reload");

    // Buttons and check boxes below.
    auto* buttons = new QHBoxLayout;
    hideBtn_ = new QPushButton("Hide");
    hideBtn_->setObjectName("HideBtn");
    stopBtn_ = new QPushButton("Stop Sound");
    stopBtn_->setObjectName("StopBtn");
    auto* save1 = new QPushButton("Save");
    save1->setObjectName("Save1");
    buttons->addStretch();
    for (QPushButton* b : {hideBtn_, stopBtn_, save1}) {
        buttons->addWidget(b);
        buttons->addSpacing(20);
    }
    buttons->addStretch();
    outer->addLayout(buttons);
    auto* checks = new QHBoxLayout;
    bringToFront1_ = new QCheckBox("Show with new data");
    bringToFront1_->setObjectName("BehaviorBringToFront1");
    playSound1_ = new QCheckBox("Play warning sound");
    playSound1_->setObjectName("PlaySound1");
    doBhiOverView_ = new QCheckBox("Do Bhi OverView");
    doBhiOverView_->setObjectName("DoBhiOverView");
    checks->addStretch();
    for (QCheckBox* c : {bringToFront1_, playSound1_, doBhiOverView_}) {
        checks->addWidget(c);
        checks->addSpacing(20);
    }
    checks->addStretch();
    outer->addLayout(checks);

    playSound1_->setChecked(settings_.PlaySound);
    bringToFront1_->setChecked(settings_.BehaviorBringToFront);
    dateInput_->setText(ToQt(reload_.ReloadDate()));

    connect(hideBtn_, &QPushButton::clicked, this, [this] { HideBtnClick(); });
    connect(stopBtn_, &QPushButton::clicked, this, [this] { indicator_.StopSound(); });
    connect(save1, &QPushButton::clicked, this, [this] { Save1Click(); });
    connect(zoom1_, &QPushButton::clicked, this, [this] { ZoomClick(); });
    connect(spin2Up_, &QToolButton::clicked, this, [this] { indicator_.ThresholdUp(); });
    connect(spin2Down_, &QToolButton::clicked, this, [this] { indicator_.ThresholdDown(); });
    // The typed date is handed over first so the step starts from it; the field then shows the
    // result.
    connect(spin1Up_, &QToolButton::clicked, this, [this] {
        reload_.CheckDate(dateInput_->text().toStdString());
        reload_.DateUp();
        ShowReloadDate();
    });
    connect(spin1Down_, &QToolButton::clicked, this, [this] {
        reload_.CheckDate(dateInput_->text().toStdString());
        reload_.DateDown();
        ShowReloadDate();
    });
    connect(reloadBtn_, &QPushButton::clicked, this, [this] { ReloadBtnClick(); });
    connect(cancel1_, &QPushButton::clicked, this, [this] { reload_.CancelClick(); });
    connect(exchangeSelect_, &QPushButton::clicked, this, [this] { reload_.ExchangeSelectClick(); });
    connect(bringToFront1_, &QCheckBox::toggled, this, [this](bool on) { settings_.BehaviorBringToFront = on; });
    connect(playSound1_, &QCheckBox::toggled, this, [this](bool on) { settings_.PlaySound = on; });
    connect(doBhiOverView_, &QCheckBox::toggled, this, [this](bool on) { reload_.DoBhiOverView = on; });
    // Going back to the Current tab makes the current list the mode and redraws the window;
    // showing the Reload tab is left to the reload object.
    connect(pages_, &QTabWidget::currentChanged, this, [this](int page) {
        if (page == 0) {
            indicator_.SetListMode(kCurrentList);
            Refresh();
        } else {
            reload_.PageShown();
        }
    });
    // A double click on the current list only zooms; unzooming is done from the zoom list.
    connect(lists_[kCurrentList], &QListView::doubleClicked, this, [this] {
        if (!indicator_.Zoomed())
            ZoomClick();
    });
    connect(lists_[kZoomList], &QListView::doubleClicked, this, [this] { ZoomClick(); });
    // The zoom lets events in, and they may free this window (the indicator
    // turned off, the viewer closed); the list's own double-click handling
    // goes on using the list after its signal, so the zoom runs after it.
    connect(lists_[kReloadList], &QListView::doubleClicked, this, [this] { reload_.ZoomReload(); },
            Qt::QueuedConnection);
    connect(lists_[kReloadZoomList], &QListView::doubleClicked, this, [this] { reload_.UnzoomReload(); });
    dateInput_->installEventFilter(this);
    for (QPushButton* button : {hideBtn_, reloadBtn_, stopBtn_})
        button->installEventFilter(this);
    // Fills the lists and controls once every widget exists.
    Refresh();
}

// Creates the view for one list mode, with a model over that list and the red-line delegate, and
// stores both under mode. The object names are taken by mode, so the modes must be 0 to 3 in the
// order current, zoom, reload, reload zoom, the same order ListOf uses.
QListView* BehaviorForm::MakeList(int mode, BehaviorList& list)
{
    auto* view = new QListView;
    static const char* const kNames[] = {"BehaviorBox", "ZoomBox1", "ReloadBox", "ReloadBox1"};
    view->setObjectName(kNames[mode]);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view->setUniformItemSizes(true);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    models_[mode] = new BehaviorListModel(list, view);
    view->setModel(models_[mode]);
    view->setItemDelegate(new BehaviorLineDelegate([this] { return indicator_.Threshold(); }, view));
    // The user's selection is written into the list itself; Refresh blocks these signals while it
    // sets the selection from the list.
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [&list](const QModelIndex& now) { list.Select(now.row()); });
    view->installEventFilter(this);
    lists_[mode] = view;
    return view;
}

// Any mode other than the zoom and the two reload modes maps to the behaviour box.
BehaviorList& BehaviorForm::ListOf(int mode)
{
    switch (mode) {
    case kZoomList:
        return indicator_.ZoomBox1();
    case kReloadList:
        return reload_.ReloadBox();
    case kReloadZoomList:
        return reload_.ReloadBox1();
    default:
        return indicator_.BehaviorBox();
    }
}

// Copies the indicator's and reload object's state into the widgets. It can run on every change,
// because a model is reset only when its list's version changed and the date text is replaced only
// when a new date arrives.
void BehaviorForm::Refresh()
{
    for (int mode = 0; mode < 4; ++mode) {
        QListView* view = lists_[mode];
        // Stops at the first list not yet created.
        if (!view)
            return;
        const QSignalBlocker block(view->selectionModel());
        const BehaviorList& list = ListOf(mode);
        // Resetting only on a new version avoids rebuilding the rows of an unchanged list.
        if (list.Version() != shownVersions_[mode]) {
            shownVersions_[mode] = list.Version();
            models_[mode]->Reset();
        }
        const int selected = list.Selected();
        // With no selection (-1), the view's current row is left as it is.
        if (selected >= 0) {
            const QModelIndex index = models_[mode]->index(selected);
            view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            view->scrollTo(index);
        }
    }
    const int mode = indicator_.ListMode();
    currentStack_->setCurrentIndex(indicator_.Zoomed() ? 1 : 0);
    reloadStack_->setCurrentIndex(mode == kReloadZoomList ? 1 : 0);
    zoom1_->setText(indicator_.Zoomed() ? "UnZoom" : "Zoom");
    // The number is padded to three characters: 5 shows as "  5".
    thresholdText_->setText(QString::number(indicator_.Threshold()).rightJustified(3, ' '));
    // The lines' colours follow the threshold; unchanged lines are not
    // repainted otherwise.
    if (indicator_.Threshold() != shownThreshold_) {
        shownThreshold_ = indicator_.Threshold();
        for (QListView* list : lists_)
            list->viewport()->update();
    }

    const BehaviorReloadControls& c = reload_.Controls();
    reloadBtn_->setText(ToQt(c.ButtonCaption));
    reloadBtn_->setEnabled(c.ButtonEnabled);
    // The date field and its two spin buttons are enabled and disabled together.
    cancel1_->setVisible(c.CancelVisible);
    exchangeSelect_->setVisible(c.SelectVisible);
    dateInput_->setEnabled(c.DateEnabled);
    spin1Up_->setEnabled(c.DateEnabled);
    spin1Down_->setEnabled(c.DateEnabled);
    // Only a new reload date replaces the text: the operator may be typing one.
    if (c.DateEnabled && reload_.ReloadDate() != shownDate_)
        ShowReloadDate();
    // A greyed list takes the disabled base colour; otherwise it gets the window's normal base
    // colour.
    QPalette palette = lists_[kReloadList]->palette();
    palette.setColor(QPalette::Base, c.ListGrey ? palette.color(QPalette::Disabled, QPalette::Base)
                                                : QWidget::palette().color(QPalette::Base));
    lists_[kReloadList]->setPalette(palette);
}

void BehaviorForm::ShowReloadDate()
{
    // Remembering the shown date lets Refresh tell a new reload date from the operator's typing.
    shownDate_ = reload_.ReloadDate();
    dateInput_->setText(ToQt(shownDate_));
}

void BehaviorForm::ShowInFront()
{
    show();
    raise();
    activateWindow();
}

void BehaviorForm::HideBtnClick()
{
    // The blink callback is optional and runs before the indicator's Hide.
    if (links_.ClearPopUpBlink)
        links_.ClearPopUpBlink();
    indicator_.Hide();
}

void BehaviorForm::ZoomClick()
{
    if (indicator_.Zoomed())
        indicator_.UnZoom();
    else
        indicator_.Zoom();
}

void BehaviorForm::ReloadBtnClick()
{
    if (!reload_.ReloadBtnClick(dateInput_->text().toStdString()))
        QApplication::beep();
}

void BehaviorForm::Save1Click()
{
    // Saves the list of the current mode; an empty list asks nothing. The dialog title carries the
    // mode plus one, 1 to 4. If the file exists, Yes appends, No overwrites and Cancel stops.
    const int mode = indicator_.ListMode();
    const BehaviorList& list = ListOf(mode);
    if (list.Count() == 0)
        return;
    const std::string title = "Save this list to a file (" + std::to_string(mode + 1) + ")";
    // A chooser supplied in the links takes the place of the dialog; an empty path means no file
    // was chosen.
    const std::string path = links_.ChooseSaveFile ? links_.ChooseSaveFile(title) : AskSaveFile(title);
    if (path.empty())
        return;
    bool append = false;
    if (QFileInfo::exists(QString::fromStdString(path))) {
        const MsgResult answer =
            MessageBoxes().Show(MsgKind::Question, "Kestova", "The File exists.  Append?", MsgButtons::YesNoCancel);
        if (answer == MsgResult::Cancel)
            return;
        append = answer == MsgResult::Yes;
    }
    if (!SaveBehaviorList(list.Lines(), path, append))
        MessageBoxes().Show(MsgKind::Error, "Kestova", "I/O error: cannot write " + path, MsgButtons::Ok);
}

std::string BehaviorForm::AskSaveFile(const std::string& title)
{
    // The viewer stopping frees this window while the dialog is open, and the
    // dialog with it as its child: the dialog is not ours to free then.
    const QPointer<QFileDialog> dialog = new QFileDialog(this, ToQt(title), {}, "Any file (*)");
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // There is no overwrite question here, because Save1Click asks whether to append.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!dialog)
        return {};
    // Once it is known to be alive after exec, the dialog is freed on every return from here on.
    const std::unique_ptr<QFileDialog> owned(dialog.data());
    const QStringList files = dialog->selectedFiles();
    return accepted && !files.isEmpty() ? files.first().toStdString() : std::string();
}

void BehaviorForm::showEvent(QShowEvent* event)
{
    // showing_ keeps resizeEvent from storing the geometry while the saved geometry is applied.
    if (!showing_) {
        showing_ = true;
        setGeometry(settings_.BehaviorScreenLeft, settings_.BehaviorScreenTop, settings_.BehaviorScreenWidth,
                    settings_.BehaviorScreenHeight);
        bringToFront1_->setChecked(settings_.BehaviorBringToFront);
        showing_ = false;
    }
    QWidget::showEvent(event);
}

void BehaviorForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Sizes are stored only for a visible window, and not while showEvent applies the saved ones.
    if (showing_ || !isVisible())
        return;
    const QRect frame = geometry();
    // The settings hold the geometry as 16-bit values.
    settings_.BehaviorScreenTop = static_cast<int16_t>(frame.top());
    settings_.BehaviorScreenWidth = static_cast<int16_t>(frame.width());
    settings_.BehaviorScreenLeft = static_cast<int16_t>(frame.left());
    settings_.BehaviorScreenHeight = static_cast<int16_t>(frame.height());
    // The play sound box is set again from the settings, and the lists are brought up to date by
    // Refresh.
    playSound1_->setChecked(settings_.PlaySound);
    Refresh();
    if (links_.WriteTerminalSection)
        links_.WriteTerminalSection();
}

void BehaviorForm::closeEvent(QCloseEvent* event)
{
    // Closing never closes the window; it takes the same path as the Hide button.
    event->ignore();
    HideBtnClick();
}

bool BehaviorForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // On these buttons only Ctrl+F6 is taken, with the keypad modifier disregarded, and it toggles
    // replay; every other key goes on to the button.
    if (watched == hideBtn_ || watched == reloadBtn_ || watched == stopBtn_) {
        if (key->key() != Qt::Key_F6 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier)
            return false;
        if (links_.ReplayToggle)
            links_.ReplayToggle();
        return true;
    }
    if (watched == dateInput_) {
        // Enter in the date field starts the reload. Any other key edits the text as usual, after
        // the list mode and the reload object are told of the edit.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            ReloadBtnClick();
            return true;
        }
        // The mode first: DateEdited repaints, showing ReloadBox.
        indicator_.SetListMode(kReloadList);
        reload_.DateEdited();
        return false;
    }
    for (int mode = 0; mode < 4; ++mode) {
        if (watched == lists_[mode]) {
            // Tab moves between the window's parts, as in any window.
            const bool tab = (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
                && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
            // Every other key on a list is handled by ListKey and never reaches the view's own key
            // handling.
            if (tab)
                return false;
            ListKey(mode, key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Handles a key on a list: Enter zooms, the arrow keys move the selection, Delete removes the
// selected current line, and every other key goes to the main window.
void BehaviorForm::ListKey(int mode, QKeyEvent* key)
{
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter does nothing on either zoom list.
        if (mode == kCurrentList && !indicator_.Zoomed())
            ZoomClick();
        else if (mode == kReloadList)
            reload_.ZoomReload();
        break;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        BehaviorList& list = ListOf(mode);
        if (list.Count() == 0)
            break;
        // The new row is clamped to the list. With no selection (-1), Up gives -2 and Down gives
        // 0, and both end on the first line; Down on the last line stays there.
        list.Select(std::clamp(list.Selected() + (key->key() == Qt::Key_Up ? -1 : 1), 0, list.Count() - 1));
        Refresh();
        break;
    }
    case Qt::Key_Delete:
        if (mode == kCurrentList) {
            // Lines may arrive while waiting; the selection stays on its line.
            // The wait lets events in, which may free this window.
            const QPointer<BehaviorForm> self(this);
            while (links_.StoreBlocked && links_.StoreBlocked()) {
                // The store is polled every two ticks until it is free.
                WaitTicks(2);
                if (!self)
                    return;
            }
            // Removes whichever line is selected once the wait ends.
            indicator_.BehaviorBox().Remove(indicator_.BehaviorBox().Selected());
            Refresh();
        }
        break;
    default:
        // The key alone: what it types goes to the exchange only from the
        // terminal, not from a list.
        if (links_.MainWindowKey)
            links_.MainWindowKey(QKeyEvent(QEvent::KeyPress, key->key(), key->modifiers()));
        break;
    }
}

} // namespace kestova
