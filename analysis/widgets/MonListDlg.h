#pragma once
// "Monitor string list" over MonitorTriggerEditor: the check list mirrors the
// editor's entries, the twelve fields its edit fields, and every click and
// edit goes through it.

#include "analysis/MonitorTriggerEditor.h"

#include <QDialog>

#include <array>
#include <functional>
#include <string>

class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace kestova {

class TMonList1 : public QDialog {
    Q_OBJECT

public:
    explicit TMonList1(MonitorTriggerEditor& editor, QWidget* parent = nullptr);

    QListWidget* CheckListBox1() const { return list_; }
    // The number fields in the order of TriggerNumber: BeginLine1, EndLine1,
    // BeginLine2, EndLine2, ExtractLineOffs3, TextStart3, TextLength3,
    // ExtractLineOffs4, TextStart4, TextLength4.
    QSpinBox* Number(TriggerNumber field) const { return numbers_[static_cast<std::size_t>(field)]; }
    QLineEdit* EditLine1() const { return command_; }
    QLineEdit* Verify2() const { return verify_; }
    QPushButton* ChangeBtn() const { return change_; }
    QPushButton* NewBtn() const { return new_; }
    QPushButton* DeleteBtn() const { return delete_; }
    QPushButton* OkBnt1() const { return ok_; }
    QPushButton* BitBtn2() const { return cancel_; }

private:
    // The editor's state into the widgets, without echoing it back.
    void Push();
    void Select(int row);

    MonitorTriggerEditor& editor_;
    QListWidget* list_ = nullptr;
    std::array<QSpinBox*, TriggerNumberCount> numbers_{};
    QLineEdit* command_ = nullptr;
    QLineEdit* verify_ = nullptr;
    QPushButton* change_ = nullptr;
    QPushButton* new_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// Shows "Monitor string list" for "Kestova.Mon" in dataDir, modally; true
// when it closed with OK (the file was written). listChanged is called each
// time the trigger list counts as changed, also when the dialog is then
// cancelled.
bool RunMonitorTriggerEditor(const std::string& dataDir, std::function<void()> listChanged,
                             QWidget* parent = nullptr);

} // namespace kestova
