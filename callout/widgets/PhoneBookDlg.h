/*
 * Declares the Phone Book dialog, which owns a PhoneBook file and the PhoneBookEditor working on
 * it.
 */
#pragma once
// "Phone Book": the list of persons and the five edits over PhoneBookEditor.

#include "callout/PhoneBook.h"

#include <QDialog>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace kestova {

class TPhonebook final : public QDialog {
public:
    TPhonebook(const std::string& phoneBookFile, PhoneBookChoice& choice, QWidget* parent = nullptr);

    QListWidget* ListBox1() const { return list_; }
    QLineEdit* Name1() const { return edits_[0]; }
    QLineEdit* TelNbr11() const { return edits_[1]; }
    QPushButton* Button(const QString& caption) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ReadEdits();
    void ShowModel();
    void Run(bool (PhoneBookEditor::*step)());
    void OkBtnClick();

    // book_ is declared before editor_ so it is constructed first; the editor gets a reference to
    // it in the initializer list.
    PhoneBook book_;
    PhoneBookEditor editor_;
    QListWidget* list_ = nullptr;
    QLineEdit* edits_[5] = {};
};

} // namespace kestova
