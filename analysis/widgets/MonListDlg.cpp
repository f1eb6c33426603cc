/*
 * Builds the modal "Monitor string list" dialog as a thin view over MonitorTriggerEditor. Every
 * click, check and edit is handed to the editor, and Push then copies the editor's entries,
 * selection, fields and enabled states back into the widgets. Signals are blocked, or only
 * user-edit signals are listened to, so a refresh never echoes back as a new edit. Typed numbers
 * are clamped into 0..TriggerNumberMax, and text is limited to Latin-1 characters that
 * TriggerTextCharAllowed accepts.
 */
#include "analysis/widgets/MonListDlg.h"

#include "core/widgets/QtText.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace kestova {

namespace {

// A number typed beyond the bounds is brought into them instead of refused.
class TriggerSpinEdit final : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

    // Qt's own verdict is kept except in one case: an all-digit text it calls Invalid, such as a
    // number above the maximum, is downgraded to Intermediate so that fixup can clamp it instead
    // of the keystroke being refused.
    QValidator::State validate(QString& text, int& pos) const override
    {
        const QValidator::State state = QSpinBox::validate(text, pos);
        if (state != QValidator::Invalid || text.isEmpty())
            return state;
        for (const QChar c : text)
            if (!c.isDigit())
                return QValidator::Invalid;
        return QValidator::Intermediate;
    }

    // When the maximum is 100, "250" becomes "100" here once editing ends; text that does not
    // parse as a number is left as it is.
    void fixup(QString& text) const override
    {
        bool ok = false;
        const qlonglong value = text.toLongLong(&ok);
        if (ok)
            text = QString::number(std::clamp<qlonglong>(value, minimum(), maximum()));
    }
};

// Refuses what TriggerTextCharAllowed refuses and anything outside Latin-1.
class TriggerTextValidator final : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& text, int& /*pos*/) const override
    {
        // The 0xFF test comes first so the cast to unsigned char never truncates a wider character
        // into one the byte check would allow.
        for (const QChar c : text)
            if (c.unicode() > 0xFF || !TriggerTextCharAllowed(static_cast<unsigned char>(c.unicode())))
                return Invalid;
        return Acceptable;
    }
};

QPushButton* Button(QWidget* parent, const char* name, const char* caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

} // namespace

TMonList1::TMonList1(MonitorTriggerEditor& editor, QWidget* parent) : QDialog(parent), editor_(editor)
{
    setObjectName("MonList1");
    setWindowTitle("Monitor string list");
    setModal(true);

    list_ = new QListWidget(this);
    list_->setObjectName("CheckListBox1");
    list_->setMinimumHeight(232);

    // Listed in TriggerNumber order, so the loop index i doubles as the enum value the lambda
    // casts back.
    static constexpr const char* kNumberNames[TriggerNumberCount] = {
        "BeginLine1",       "EndLine1",   "BeginLine2",  "EndLine2",   "ExtractLineOffs3",
        "TextStart3",       "TextLength3", "ExtractLineOffs4", "TextStart4", "TextLength4",
    };
    for (int i = 0; i < TriggerNumberCount; ++i) {
        auto* spin = new TriggerSpinEdit(this);
        spin->setObjectName(kNumberNames[i]);
        spin->setRange(0, TriggerNumberMax);
        spin->setFixedWidth(56);
        numbers_[static_cast<std::size_t>(i)] = spin;
        // Push sets these values under a QSignalBlocker, so only the user's changes reach
        // EditNumber.
        connect(spin, &QSpinBox::valueChanged, this, [this, i](int value) {
            editor_.EditNumber(static_cast<TriggerNumber>(i), value);
        });
    }
    auto makeText = [this](const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setMaxLength(static_cast<int>(TriggerTextMax));
        edit->setValidator(new TriggerTextValidator(edit));
        edit->setMinimumWidth(417);
        return edit;
    };
    command_ = makeText("EditLine1");
    verify_ = makeText("Verify2");
    // textEdited, not textChanged: Push's setText does not fire it, so a refresh is not sent back
    // to the editor.
    connect(command_, &QLineEdit::textEdited, this,
            [this](const QString& text) { editor_.EditText(TriggerText::Command, FromQt(text)); });
    connect(verify_, &QLineEdit::textEdited, this,
            [this](const QString& text) { editor_.EditText(TriggerText::Verify, FromQt(text)); });

    change_ = Button(this, "Change1", "Change");
    new_ = Button(this, "New1", "New");
    delete_ = Button(this, "Delete1", "Delete");
    ok_ = Button(this, "OkBnt1", "OK");
    ok_->setDefault(true);
    cancel_ = Button(this, "BitBtn2", "Cancel");

    using N = TriggerNumber;
    // Layout table: an optional caption across five columns, three labels above three fields, and
    // buttons beside the fields from column 3 on. Number() reads numbers_, which the loop above
    // has already filled.
    const struct {
        const char* caption;
        const char* labels[3];
        QWidget* fields[3];
        std::vector<QPushButton*> buttons;
    } rows[] = {
        {nullptr,
         {"Begin Line", "End Line", "Command Text"},
         {Number(N::BeginLine), Number(N::EndLine), command_},
         {}},
        {"Verify String , with position relative to Command text.",
         {"Begin Line", "End Line", "Verify Text"},
         {Number(N::VerifyBeginLine), Number(N::VerifyEndLine), verify_},
         {}},
        {"Extract String 1 with position relative to Verify text.",
         {"Extract line offset", "Text Start", "Text Length"},
         {Number(N::ExtractLineOffs1), Number(N::TextStart1), Number(N::TextLength1)},
         {change_}},
        {"Extract String 2 with position relative to Verify text.",
         {"Extract line offset", "Text Start", "Text Length"},
         {Number(N::ExtractLineOffs2), Number(N::TextStart2), Number(N::TextLength2)},
         {new_, delete_}},
    };
    auto* panel = new QGridLayout;
    int at = 0;
    // The grid row advances by one for a caption and by two for labels plus fields; the first row
    // takes grid rows 0–1, and the second takes its caption at 2 and fields at 3–4.
    for (const auto& r : rows) {
        if (r.caption)
            panel->addWidget(new QLabel(r.caption, this), at++, 0, 1, 5);
        for (int c = 0; c < 3; ++c) {
            panel->addWidget(new QLabel(r.labels[c], this), at, c);
            panel->addWidget(r.fields[c], at + 1, c);
        }
        for (std::size_t b = 0; b < r.buttons.size(); ++b)
            panel->addWidget(r.buttons[b], at + 1, 3 + static_cast<int>(b));
        at += 2;
    }
    panel->setColumnStretch(2, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(panel);
    layout->addLayout(buttons);
    resize(561, 549);

    // The selection, not the current row: the list makes its first row
    // current when it takes the focus, which selects nothing.
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> items = list_->selectedItems();
        // Skipped when the editor already has this row selected; itemClicked below still calls
        // Select on every click.
        if (!items.isEmpty() && list_->row(items.first()) != editor_.Selected())
            Select(list_->row(items.first()));
    });
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { Select(list_->row(item)); });
    // Only user toggles arrive here, because Push builds the items with the list's signals
    // blocked.
    connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        editor_.CheckListBox1ClickCheck(list_->row(item), item->checkState() == Qt::Checked);
    });
    connect(change_, &QPushButton::clicked, this, [this] {
        editor_.ChangeClick();
        Push();
    });
    connect(new_, &QPushButton::clicked, this, [this] {
        editor_.NewClick();
        Push();
        // Focus moves to the command text only when the editor reports TriggerEditMode 2.
        if (editor_.TriggerEditMode() == 2)
            command_->setFocus();
    });
    connect(delete_, &QPushButton::clicked, this, [this] {
        editor_.Delete1Click();
        Push();
    });
    // The dialog stays open whenever OkBnt1Click returns false.
    connect(ok_, &QPushButton::clicked, this, [this] {
        if (editor_.OkBnt1Click())
            accept();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // Fills the widgets from the editor's starting state before the dialog is shown.
    Push();
}

// The editor takes the row first, so Push shows that row's fields; focus then goes to the command
// text.
void TMonList1::Select(int row)
{
    editor_.CheckListBox1Click(row);
    Push();
    command_->setFocus();
}

void TMonList1::Push()
{
    {
        // The blocker's scope ends after the list is rebuilt, so clearing and refilling raise no
        // selection or itemChanged signals.
        const QSignalBlocker block(list_);
        list_->clear();
        for (const MonitorTriggerEntry& e : editor_.Entries()) {
            auto* item = new QListWidgetItem(ToQt(e.Text), list_);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(e.Checked ? Qt::Checked : Qt::Unchecked);
        }
        // With no selection in the editor (-1), any selection left in the list is also cleared.
        list_->setCurrentRow(editor_.Selected());
        if (editor_.Selected() < 0)
            list_->clearSelection();
    }
    const TriggerEditFields& f = editor_.Fields();
    for (int i = 0; i < TriggerNumberCount; ++i) {
        QSpinBox* spin = numbers_[static_cast<std::size_t>(i)];
        const QSignalBlocker block(spin);
        spin->setValue(f.Numbers[static_cast<std::size_t>(i)]);
        spin->setEnabled(editor_.FieldsEnabled());
    }
    for (auto [edit, text] : {std::pair{command_, &f.Command}, std::pair{verify_, &f.Verify}}) {
        // Text is replaced only when it differs, because setText moves the cursor to the end and
        // would disturb a field being typed in.
        if (FromQt(edit->text()) != *text)
            edit->setText(ToQt(*text));
        edit->setEnabled(editor_.FieldsEnabled());
    }
    change_->setEnabled(editor_.ChangeEnabled());
    delete_->setEnabled(editor_.DeleteEnabled());
    // The New button's caption comes from the editor and can change with its state.
    new_->setText(editor_.NewCaption());
}

bool RunMonitorTriggerEditor(const std::string& dataDir, std::function<void()> listChanged, QWidget* parent)
{
    // Editor and dialog live only for this call; true only when OK was accepted.
    MonitorTriggerEditor editor(dataDir, std::move(listChanged));
    TMonList1 dialog(editor, parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace kestova
