/*
 * A Qt face on PhoneBookEditor. Each button copies the five edits into editor_.Edits with
 * ReadEdits(), calls an editor step, and redraws the list and edits from the editor with
 * ShowModel(); a row chosen in the list goes to editor_.Select(). The editor holds every value and
 * the widgets only mirror it, so any change must go through ReadEdits() before a step and
 * ShowModel() after.
 */
#include "callout/widgets/PhoneBookDlg.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kestova {

namespace {

QString Latin1(const std::string& text) { return QString::fromLatin1(text.c_str()); }
std::string Text(const QLineEdit* edit) { return edit->text().toLatin1().toStdString(); }

} // namespace

TPhonebook::TPhonebook(const std::string& phoneBookFile, PhoneBookChoice& choice, QWidget* parent)
    : QDialog(parent), book_(phoneBookFile), editor_(book_, choice)
{
    setWindowTitle("Phone Book");
    setObjectName("Phonebook");
    list_ = new QListWidget(this);
    list_->setObjectName("ListBox1");
    auto* form = new QFormLayout;
    const char* const names[] = {"Name1", "TelNbr11", "TelNbr21", "Email1", "SMSNbr1"};
    const char* const labels[] = {"Name", "Tel Nbr 1", "Tel Nbr 2", "Emails(delimited by ';')", "SMS nbr."};
    const int widths[] = {static_cast<int>(PhoneBookNameWidth), static_cast<int>(PhoneBookNumberWidth),
                          static_cast<int>(PhoneBookNumberWidth), static_cast<int>(PhoneBookEmailWidth),
                          static_cast<int>(PhoneBookNumberWidth)};
    for (int i = 0; i < 5; ++i) {
        edits_[i] = new QLineEdit(this);
        edits_[i]->setObjectName(names[i]);
        // Each edit's length is capped at the matching PhoneBook width, taken in the same order as
        // the names and labels above.
        edits_[i]->setMaxLength(widths[i]);
        form->addRow(labels[i], edits_[i]);
    }
    auto* buttons = new QHBoxLayout;
    const auto add = [this, buttons](const char* caption, auto slot) {
        auto* b = new QPushButton(caption, this);
        // With auto-default off, Enter is not taken by a focused button and reaches keyPressEvent,
        // which treats it as OK.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, slot);
    };
    add("&Insert", [this] { Run(&PhoneBookEditor::InsertBtnClick); });
    add("&Modify", [this] { Run(&PhoneBookEditor::ModifyBtnClick); });
    add("&Delete", [this] { Run(&PhoneBookEditor::DeleteBtnClick); });
    add("C&lear", [this] {
        editor_.ClearBtnClick();
        ShowModel();
    });
    add("&OK", [this] { OkBtnClick(); });
    add("&Cancel", [this] { reject(); });
    auto* top = new QHBoxLayout;
    top->addWidget(list_);
    top->addLayout(form);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(buttons);

    // The hooks are set before FormCreate() so the editor can already call them while it starts.
    editor_.FocusName = [this] { edits_[0]->setFocus(); };
    editor_.Beep = [] { QApplication::beep(); };
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        editor_.Select(row);
        ShowModel();
    });
    editor_.FormCreate();
    ShowModel();
}

QPushButton* TPhonebook::Button(const QString& caption) const
{
    // Matches the caption exactly, mnemonic ampersand included: "&Insert", not "Insert". Returns
    // nullptr when no button matches.
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->text() == caption)
            return b;
    return nullptr;
}

void TPhonebook::keyPressEvent(QKeyEvent* event)
{
    // Enter in the list or any edit acts as OK.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OkBtnClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TPhonebook::ReadEdits()
{
    editor_.Edits = {Text(edits_[0]), Text(edits_[1]), Text(edits_[2]), Text(edits_[3]), Text(edits_[4])};
}

void TPhonebook::ShowModel()
{
    // Blocking the list's signals keeps clear() and setCurrentRow() from emitting
    // currentRowChanged, which would call editor_.Select() with rows of a half-built list.
    const QSignalBlocker block(list_);
    list_->clear();
    for (const std::string& name : editor_.Names())
        list_->addItem(Latin1(name));
    list_->setCurrentRow(editor_.Selected());
    const PhoneBookRecord& r = editor_.Edits;
    const std::string* values[] = {&r.Name, &r.TelNbr1, &r.TelNbr2, &r.Email, &r.SMSNbr};
    for (int i = 0; i < 5; ++i)
        edits_[i]->setText(Latin1(*values[i]));
}

void TPhonebook::Run(bool (PhoneBookEditor::*step)())
{
    ReadEdits();
    // The step's result decides the redraw: on false the edits keep what was typed.
    if ((editor_.*step)())
        ShowModel();
}

void TPhonebook::OkBtnClick()
{
    ReadEdits();
    editor_.OkBtnClick();
    accept();
}

} // namespace kestova
