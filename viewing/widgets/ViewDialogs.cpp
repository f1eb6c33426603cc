/*
 * Builds the report view's small windows in code and connects their buttons to handlers that leave
 * the rules to helpers: SelectionOk, the Goto field functions, RrnExclusionList and the search
 * links. TSelectionDialog and TSelDirForm are modal; the first reports through value_ and taken_,
 * the second through a static last-folder string. TTimeDate writes its texts back into the
 * caller's strings, and THideRRN1 fetches the exclusion list again through a getter on every
 * action. TSearchForm is modeless and passes keys from its own fields through WindowKey: typing
 * stays in the fields and command keys go on to the view.
 */
#include "viewing/widgets/ViewDialogs.h"

#include "core/TextRoutines.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "viewing/RrnExclusion.h"
#include "viewing/ViewKeys.h"
#include "core/widgets/QtText.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace kestova {

namespace {

// The parent owns the button, and the layout only places it. The object name is set so the button
// can be found by name.
QPushButton* Button(QWidget* parent, const char* name, const QString& caption, QLayout* layout)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    layout->addWidget(b);
    return b;
}

void NoBorderIcons(QDialog* dialog)
{
    // CustomizeWindowHint with only WindowTitleHint leaves a title bar without the close, minimise
    // and maximise buttons.
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

} // namespace

// ---------------------------------------------------------------------------
// Select Filter / Select Exchange

TSelectionDialog::TSelectionDialog(const QString& caption, const QString& label, const std::vector<std::string>& items,
                                   int columns, int limit, int maxLength, int current, QWidget* parent)
    : QDialog(parent), limit_(limit), value_(current)
{
    setWindowTitle(caption);
    NoBorderIcons(this);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(label, this));
    // The starting number is formatted with the same WordToText call that radio clicks use, so
    // typed and picked values look alike.
    number_ = new QLineEdit(QString::fromStdString(WordToText(static_cast<uint16_t>(current), 2, true)), this);
    number_->setObjectName("Number");
    // A maxLength of zero or less keeps Qt's default limit.
    if (maxLength > 0)
        number_->setMaxLength(maxLength);
    top->addWidget(number_);
    layout->addLayout(top);
    auto* box = new QGroupBox(this);
    auto* grid = new QGridLayout(box);
    list_ = new QButtonGroup(this);
    // rows is the item count divided by columns, rounded up, and items fill one column before the
    // next. For example, 7 items in 3 columns give 3 rows, and item 4 sits at row 1, column 1.
    const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        auto* radio = new QRadioButton(ToQt(items[static_cast<std::size_t>(i)]), box);
        // Each button's id is its item index, which idClicked and checkedId report.
        list_->addButton(radio, i);
        grid->addWidget(radio, i % rows, i / rows);
    }
    // A click writes the chosen index into the number field, so the field always holds the pending
    // answer.
    connect(list_, &QButtonGroup::idClicked, this, [this](int id) {
        number_->setText(QString::fromStdString(WordToText(static_cast<uint16_t>(id), 2, true)));
    });
    layout->addWidget(box);
    auto* buttons = new QHBoxLayout;
    QPushButton* ok = Button(this, "OkBtn", "Ok", buttons);
    ok->setDefault(true);
    QPushButton* cancel = Button(this, "CancelBtn", "Cancel", buttons);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TSelectionDialog::OkBtnClick()
{
    // SelectionOk decides from the typed text, the checked id (-1 when no item is checked) and the
    // limit.
    const SelectionResult r = SelectionOk(FromQt(number_->text()), list_->checkedId(), limit_);
    switch (r.Verdict) {
    case SelectionVerdict::Close:
        value_ = r.Value;
        taken_ = true;
        accept();
        break;
    // StayOpen keeps the dialog open and resets value_ to 0; taken_ is left as it was.
    case SelectionVerdict::StayOpen:
        value_ = 0;
        break;
    case SelectionVerdict::Refused:
        MessageBoxes().Show(MsgKind::Error, "Kestova",
                            "Invalid number: " + FromQt(number_->text()) + " (0 to " + std::to_string(limit_) + ")",
                            MsgButtons::Ok);
        // After the message the dialog closes through reject, so Run returns nothing.
        reject();
        break;
    }
}

std::optional<int> TSelectionDialog::Run(TSelectionDialog& dialog)
{
    // exec blocks until accept or reject. taken_ is set only by the Close verdict, so Cancel, Esc
    // and a refused number all give nullopt.
    dialog.exec();
    if (dialog.taken_)
        return dialog.value_;
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Goto Date - Time

TTimeDate::TTimeDate(std::string& date, std::string& time, QWidget* parent) : QDialog(parent), date_(date), time_(time)
{
    setWindowTitle("Goto Date - Time");
    NoBorderIcons(this);
    auto* grid = new QGridLayout(this);
    edit1_ = new QLineEdit(ToQt(date), this);
    edit1_->setObjectName("Edit1");
    // Eight characters hold a yyyyMMdd date as Now1Click writes it.
    edit1_->setMaxLength(8);
    edit2_ = new QLineEdit(ToQt(time), this);
    edit2_->setObjectName("Edit2");
    edit2_->setMaxLength(6);
    grid->addWidget(new QLabel("Date", this), 0, 0);
    grid->addWidget(edit1_, 0, 1);
    grid->addWidget(new QLabel("Time", this), 1, 0);
    grid->addWidget(edit2_, 1, 1);
    const struct {
        const char* name;
        const char* label;
        // Each row gives an object name, a caption and a range. Day allows 1 to 31 in every month,
        // and ClampGotoDay in SpinChange adjusts it.
        int low, high;
    } spins[] = {{"YearSpin", "Year", 1990, 3000}, {"MonthSpin", "Month", 1, 12}, {"DaySpin", "Day", 1, 31},
                 {"HourSpin", "Hour", 0, 23},      {"MinuteSpin", "Min.", 0, 59}, {"SecondSpin", "Sec.", 0, 59}};
    for (int i = 0; i < 6; ++i) {
        spins_[i] = new QSpinBox(this);
        spins_[i]->setObjectName(spins[i].name);
        spins_[i]->setRange(spins[i].low, spins[i].high);
        grid->addWidget(new QLabel(spins[i].label, this), 2, i);
        grid->addWidget(spins_[i], 3, i);
        // Every spin change goes to SpinChange, which ignores changes while armed_ is false.
        connect(spins_[i], &QSpinBox::valueChanged, this, [this] { SpinChange(); });
    }
    auto* buttons = new QHBoxLayout;
    QPushButton* ok = Button(this, "OKBtn", "OK", buttons);
    ok->setDefault(true);
    QPushButton* cancel = Button(this, "CancelBtn", "Cancel", buttons);
    QPushButton* now = Button(this, "Now1", "Now", buttons);
    grid->addLayout(buttons, 4, 0, 1, 6);
    connect(ok, &QPushButton::clicked, this, [this] {
        // EditExit runs first, so text typed in an edit that was never left still counts.
        EditExit();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(now, &QPushButton::clicked, this, [this] { Now1Click(); });
    for (QLineEdit* e : {edit1_, edit2_})
        connect(e, &QLineEdit::editingFinished, this, [this] { EditExit(); });
    // armed_ is still false here, so the six setValue calls in Load do not rewrite the texts. Only
    // the first 10 characters of each stored text are read.
    Load(LoadGotoFields(date_.substr(0, 10), time_.substr(0, 10)));
    armed_ = true;
    edit1_->setFocus();
}

// date_ and time_ refer to the caller's strings, so those strings must outlive the dialog.
TTimeDate::~TTimeDate()
{
    // Whatever the result, the texts stay for the next F5.
    date_ = FromQt(edit1_->text()).substr(0, 10);
    time_ = FromQt(edit2_->text()).substr(0, 10);
}

void TTimeDate::Load(const GotoFields& f)
{
    // The order year, month, day, hour, minute, second matches spins_ and the GotoFields aggregate
    // built in SpinChange.
    const int values[] = {f.Year, f.Month, f.Day, f.Hour, f.Minute, f.Second};
    for (int i = 0; i < 6; ++i)
        spins_[i]->setValue(values[i]);
}

void TTimeDate::SpinChange()
{
    // Loads done in code run disarmed, so they do not feed back into the texts.
    if (!armed_)
        return;
    GotoFields f{spins_[0]->value(), spins_[1]->value(), spins_[2]->value(),
                 spins_[3]->value(), spins_[4]->value(), spins_[5]->value()};
    // ClampGotoDay may change Day. Disarming around setValue keeps that change from re-entering
    // SpinChange; the texts are then rebuilt from all six fields.
    ClampGotoDay(f);
    armed_ = false;
    spins_[2]->setValue(f.Day);
    armed_ = true;
    date_ = GotoDateText(f);
    time_ = GotoTimeText(f);
    // setText does not emit editingFinished, so these writes do not trigger EditExit.
    edit1_->setText(QString::fromStdString(date_));
    edit2_->setText(QString::fromStdString(time_));
}

void TTimeDate::EditExit()
{
    armed_ = false;
    date_ = FromQt(edit1_->text()).substr(0, 10);
    time_ = FromQt(edit2_->text()).substr(0, 10);
    // The spins are loaded from NormaliseGoto while disarmed, and the edits then show date_ and
    // time_.
    Load(NormaliseGoto(date_, time_));
    edit1_->setText(QString::fromStdString(date_));
    edit2_->setText(QString::fromStdString(time_));
    armed_ = true;
}

void TTimeDate::Now1Click()
{
    const QDateTime now = CurrentClock().Now();
    armed_ = false;
    // The time is written without seconds. Load sets the spins while disarmed; SpinChange then
    // rebuilds both texts from the spins before the dialog closes.
    date_ = now.toString("yyyyMMdd").toStdString();
    time_ = now.toString("HHmm").toStdString();
    Load(LoadGotoFields(date_, time_));
    armed_ = true;
    SpinChange();
    accept();
}

// ---------------------------------------------------------------------------
// RRN Exclude

THideRRN1::THideRRN1(std::function<RrnExclusionList*()> list, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), list_(std::move(list))
{
    // list_ is called on every action and may return null. In that case the list box stays empty
    // and OK hides the window.
    setObjectName("HideRRN1");
    setWindowTitle("RRN Exclude");
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("RRN", this));
    edit_ = new QLineEdit(this);
    edit_->setObjectName("RRN_edit1");
    top->addWidget(edit_);
    layout->addLayout(top);
    listBox_ = new QListWidget(this);
    listBox_->setObjectName("ListBox1");
    layout->addWidget(listBox_);
    auto* buttons = new QHBoxLayout;
    connect(Button(this, "Add1", "Add", buttons), &QPushButton::clicked, this, [this] { Add1Click(); });
    connect(Button(this, "Remove1", "Remove", buttons), &QPushButton::clicked, this, [this] { Remove1Click(); });
    connect(Button(this, "BitBtn2", "Clear List", buttons), &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(Button(this, "BitBtn1", "OK", buttons), &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    layout->addLayout(buttons);
}

void THideRRN1::Refill()
{
    // The box is cleared and rebuilt from the list as it is now, so it never shows stale rows.
    listBox_->clear();
    if (RrnExclusionList* list = list_())
        for (const std::string& rrn : list->Entries())
            listBox_->addItem(QString::fromStdString(rrn));
}

void THideRRN1::Add1Click()
{
    if (RrnExclusionList* list = list_())
        list->Add(FromQt(edit_->text()));
    Refill();
}

void THideRRN1::Remove1Click()
{
    // The current row is not enough: tabbing into the list marks one
    // without selecting it.
    const QList<QListWidgetItem*> selected = listBox_->selectedItems();
    if (RrnExclusionList* list = list_())
        list->Remove(selected.isEmpty() ? -1 : listBox_->row(selected.front()));
    Refill();
}

void THideRRN1::BitBtn2Click()
{
    if (RrnExclusionList* list = list_())
        list->Clear();
    Refill();
}

void THideRRN1::BitBtn1Click()
{
    const RrnExclusionList* list = list_();
    // The window stays open when the list exists and OkHides returns false.
    if (!list || list->OkHides())
        hide();
}

void THideRRN1::PlaceBeside(const QRect& mainWindow)
{
    // adjustSize comes first so the frame size reflects the contents. For example, with the main
    // window at left 500, top 100 and height 600, and a 200 by 150 frame, the form moves to (300,
    // 550): its right edge meets the main window and their bottoms line up.
    adjustSize();
    move(mainWindow.left() - frameGeometry().width(), mainWindow.top() + mainWindow.height() - frameGeometry().height());
    Refill();
}

// ---------------------------------------------------------------------------
// Select Directory

std::string& TSelDirForm::SelDirResult()
{
    // A single static string is shared by every dialog and lasts for the whole program. It stays
    // empty until the first confirmed OK.
    static std::string result;
    return result;
}

TSelDirForm::TSelDirForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Select Directory");
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox("Directory ", this);
    auto* groupLayout = new QVBoxLayout(group);
    edit_ = new QLineEdit(group);
    edit_->setObjectName("SelDirEdit");
    groupLayout->addWidget(edit_);
    layout->addWidget(group);
    // Mount points stand where drives would be.
    auto* drives = new QComboBox(this);
    drives->setObjectName("DriveComboBox");
    // Each mounted volume's root becomes an item, and choosing one shows it in the tree.
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        drives->addItem(volume.rootPath());
    layout->addWidget(drives);
    model_ = new QFileSystemModel(this);
    // Only directories are listed, without the . and .. entries.
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    model_->setRootPath("/");
    tree_ = new QTreeView(this);
    tree_->setObjectName("DirectoryListBox");
    tree_->setModel(model_);
    // Only the name column is kept; the other model columns are hidden.
    for (int c = 1; c < model_->columnCount(); ++c)
        tree_->hideColumn(c);
    layout->addWidget(tree_);
    // A click, and a move of the current folder by the keyboard, choose it;
    // the folder keeps its case, Linux names are case-sensitive.
    const auto choose = [this](const QModelIndex& index) {
        if (index.isValid())
            edit_->setText(model_->filePath(index));
    };
    connect(tree_, &QTreeView::clicked, this, choose);
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, choose](const QModelIndex& current, const QModelIndex& previous) {
                // The list moves off a folder removed meanwhile by itself; the
                // field keeps the removed name, so OK refuses it rather than
                // confirming the neighbour nobody chose.
                if (previous.isValid() && !QFileInfo::exists(model_->filePath(previous)))
                    return;
                choose(current);
            });
    connect(drives, &QComboBox::textActivated, this, [this](const QString& root) { ShowFolder(root); });
    auto* buttons = new QHBoxLayout;
    QPushButton* ok = Button(this, "OkBtn", "OK", buttons);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(Button(this, "CancelBtn", "Cancel", buttons), &QPushButton::clicked, this, &QDialog::reject);
    connect(Button(this, "BitBtn1", "Create Dir", buttons), &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    layout->addLayout(buttons);
    const QString last = QString::fromStdString(SelDirResult());
    // The dialog opens at the last confirmed folder if it still exists, and otherwise at the
    // current working directory.
    ShowFolder(!last.isEmpty() && QDir(last).exists() ? last : QDir::currentPath());
}

void TSelDirForm::ShowFolder(const QString& folder)
{
    const QModelIndex index = model_->index(folder);
    // Making the index current also fires currentChanged, which writes the same path into the
    // field.
    tree_->setCurrentIndex(index);
    tree_->scrollTo(index);
    edit_->setText(folder);
}

void TSelDirForm::OkBtnClick()
{
    const QString folder = edit_->text();
    // Only a non-empty folder that exists is accepted; it is stored as the start folder for the
    // next dialog.
    if (!folder.isEmpty() && QDir(folder).exists()) {
        SelDirResult() = folder.toStdString();
        accept();
        return;
    }
    MessageBoxes().Show(MsgKind::Information, "Kestova", "Invalid directory.", MsgButtons::Ok);
    edit_->setFocus();
}

void TSelDirForm::BitBtn1Click()
{
    const QString folder = edit_->text();
    // A folder is created only when the name is non-empty, the folder does not exist yet, and the
    // answer is Yes.
    if (!folder.isEmpty() && !QDir(folder).exists()
        && MessageBoxes().Show(MsgKind::Question, "Kestova", "Create Directory " + folder.toStdString(),
                               MsgButtons::YesNo)
               == MsgResult::Yes) {
        QDir().mkdir(folder);  // one level; a failure leaves the dialog as it is
        if (QDir(folder).exists())
            ShowFolder(folder);
    }
    // The focus always returns to the field, whatever the outcome.
    edit_->setFocus();
}

// ---------------------------------------------------------------------------
// About

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Dravon 44 Kestovaglance");
    auto* layout = new QVBoxLayout(this);
    // __DATE__ is fixed when this file is compiled.
    auto* label1 = new QLabel(QApplication::applicationDisplayName() + " - build " + QStringLiteral(__DATE__), this);
    label1->setObjectName("Label1");
    layout->addWidget(label1);
    layout->addWidget(new QLabel("Report viewer for telephone exchanges.", this));
    auto* buttons = new QHBoxLayout;
    QPushButton* ok = Button(this, "OkBtn", "OK", buttons);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addLayout(buttons);
}

// ---------------------------------------------------------------------------
// Search for

TSearchForm::TSearchForm(SearchFormLinks links, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      l_(std::move(links))
{
    setObjectName("SearchForm");
    setWindowTitle("Search for");
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    // The event filter is installed on both the combo box and its line edit, so keys pressed in
    // either field pass through WindowKey first.
    for (QComboBox** box : {&search1_, &search2_}) {
        *box = new QComboBox(this);
        (*box)->setEditable(true);
        (*box)->setInsertPolicy(QComboBox::InsertAlphabetically);
        (*box)->installEventFilter(this);
        (*box)->lineEdit()->installEventFilter(this);
        (*box)->lineEdit()->setMaxLength(255);
        layout->addWidget(*box);
    }
    search1_->setObjectName("SearchStr");
    search2_->setObjectName("SearchStr2");
    auto* group = new QGroupBox(this);
    group->setObjectName("SeachAndOr1");
    auto* groupLayout = new QHBoxLayout(group);
    andOr_ = new QButtonGroup(this);
    // The ids are 0 for And and 1 for Or; Step passes the checked id as andOr.
    for (int i = 0; i < 2; ++i) {
        auto* radio = new QRadioButton(i == 0 ? "And" : "Or", group);
        andOr_->addButton(radio, i);
        groupLayout->addWidget(radio);
    }
    andOr_->button(0)->setChecked(true);
    layout->addWidget(group);
    auto* label2 = new QLabel("While searching press  Alt-F7  to abort the search", this);
    label2->setObjectName("Label2");
    layout->addWidget(label2);
    dateLabel_ = new QLabel(this);
    dateLabel_->setObjectName("SearchText1");
    dateLabel_->setAlignment(Qt::AlignCenter);
    layout->addWidget(dateLabel_);
    auto* row1 = new QHBoxLayout;
    connect(Button(this, "OkBtn", "Ok", row1), &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(Button(this, "CancelBtn", "Cancel", row1), &QPushButton::clicked, this, [this] {
        if (l_.Cancel)
            l_.Cancel(true);
    });
    connect(Button(this, "Button1", "F8", row1), &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(Button(this, "F9", "F9", row1), &QPushButton::clicked, this, [this] { F9Click(); });
    layout->addLayout(row1);
    auto* row2 = new QHBoxLayout;
    // The wrapper does nothing when the link is empty. It refers to the member in l_, so it uses
    // the link the form holds at the time of the click.
    const auto call = [](const std::function<void()>& f) {
        return [&f] {
            if (f)
                f();
        };
    };
    connect(Button(this, "BitBtn1", "Print", row2), &QPushButton::clicked, this, call(l_.Print));
    connect(Button(this, "BitBtn2", "Print Seq.", row2), &QPushButton::clicked, this, call(l_.PrintSeq));
    connect(Button(this, "BitBtn3", "Copy", row2), &QPushButton::clicked, this, call(l_.Copy));
    layout->addLayout(row2);
    // With auto-default turned off, no button claims Return, and WindowKey handles it instead.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
}

void TSearchForm::AskForSearch(const SearchTexts& texts)
{
    search1_->setEditText(ToQt(texts.SearchText1));
    search2_->setEditText(ToQt(texts.SearchText2));
    // button returns null for an id other than 0 or 1, and the current choice is then kept.
    if (QAbstractButton* b = andOr_->button(texts.SearchAndOr))
        b->setChecked(true);
    RaiseWithFocus();
}

void TSearchForm::RaiseWithFocus()
{
    show();
    raise();
    activateWindow();
    search1_->setFocus();
    // Selecting all means the next typed text replaces the old one.
    search1_->lineEdit()->selectAll();
}

std::pair<std::string, std::string> TSearchForm::Texts() const
{
    return {FromQt(search1_->currentText()), FromQt(search2_->currentText())};
}

void TSearchForm::SetDateLabel(const std::string& text)
{
    dateLabel_->setText(ToQt(text));
}

void TSearchForm::Step(bool backward)
{
    const auto [t1, t2] = Texts();
    // checkedId is -1 when nothing is checked, and max turns that into 0, which is And.
    const int16_t andOr = static_cast<int16_t>(std::max(0, andOr_->checkedId()));
    // The history grows only when the Step link returns true. The text is selected again in either
    // case.
    if (l_.Step && l_.Step(backward, t1, t2, andOr))
        KeepSearchStr(MakeSearchTexts(t1, t2, andOr));
    search1_->lineEdit()->selectAll();
}

void TSearchForm::KeepSearchStr(const SearchTexts& kept)
{
    // The history keeps each text once; "->" is no text.
    const std::pair<QComboBox*, const std::string*> boxes[] = {{search1_, &kept.SearchText1},
                                                               {search2_, &kept.SearchText2}};
    for (const auto& [box, text] : boxes) {
        const QString item = ToQt(*text);
        // Only non-empty texts not already present (compared exactly) are added. The typed text is
        // saved first and restored after the add and sort.
        if (!text->empty() && box->findText(item, Qt::MatchExactly) < 0) {
            const QString typed = box->currentText();
            box->addItem(item);
            box->model()->sort(0);
            box->setEditText(typed);
        }
    }
}

bool TSearchForm::WindowKey(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F8: OkBtnClick(); return true;
    case Qt::Key_F9: F9Click(); return true;
    case Qt::Key_Down: {
        // The focused widget is usually the combo box's line edit, so its parent is the combo box;
        // otherwise the first field is used.
        auto* box = qobject_cast<QComboBox*>(focusWidget() ? focusWidget()->parentWidget() : nullptr);
        if (!box)
            box = search1_;
        // When the popup is already open, Down still counts as handled but does nothing more.
        if (box->view() && !box->view()->isVisible()) {
            box->showPopup();
            if (l_.Cancel)
                l_.Cancel(false);
        }
        return true;
    }
    case Qt::Key_Left:
    case Qt::Key_Right: return false;  // the field moves its cursor
    case Qt::Key_Escape:
        if (l_.FocusBack)
            l_.FocusBack();
        return true;
    case Qt::Key_Tab:
    // Returning false lets QDialog move the focus.
    case Qt::Key_Backtab: return false;
    default: break;
    }
    // Typing goes into the fields; keys with a command go to the view.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    // Only Ctrl and Alt count as modifiers here, so Shift+A still types "A".
    const bool typing = !event->text().isEmpty() && event->text().front().isPrint() && mods == 0;
    // Backspace and the Ctrl letters the view has no command for edit the
    // field (erase, cut, paste, undo), as in any edit box.
    const bool editing = (event->key() == Qt::Key_Backspace && mods == 0)
        || (mods == Qt::ControlModifier && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z
            && ViewBoxKeyDown(event->key(), event->modifiers()).Action == ViewKeyAction::None);
    if (typing || editing)
        return false;
    // The key counts as handled even when ViewKey is unset.
    if (l_.ViewKey)
        l_.ViewKey(event);
    return true;
}

void TSearchForm::keyPressEvent(QKeyEvent* event)
{
    // Keys that are not the window's own get QDialog's default handling.
    if (!WindowKey(event))
        QDialog::keyPressEvent(event);
}

bool TSearchForm::eventFilter(QObject* watched, QEvent* event)
{
    // While either popup is open, keys go to the popup untouched. Otherwise WindowKey's true stops
    // the key from reaching the field, and false lets the field handle it.
    if (event->type() == QEvent::KeyPress && !search1_->view()->isVisible() && !search2_->view()->isVisible())
        return WindowKey(static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::FocusIn && watched == search2_->lineEdit())
        search1_->lineEdit()->selectAll();
    return QDialog::eventFilter(watched, event);
}

} // namespace kestova
