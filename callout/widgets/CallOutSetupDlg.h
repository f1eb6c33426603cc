#pragma once
// "Call Out": the call-out settings dialog, eight pages over CallOutSetup.
// The window mirrors the model's values and calls its steps; it holds no
// rule of its own.

#include "callout/CallOutSetup.h"

#include <QDialog>

#include <functional>
#include <map>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTabWidget;
class QWidget;

namespace kestova {

class TCallOutSetup final : public QDialog {
public:
    // setup has been opened (FormCreate); the window shows it.
    explicit TCallOutSetup(CallOutSetup& setup, QWidget* parent = nullptr);

    // The help button asks for this help context.
    std::function<void(int)> HelpRequested;
    static constexpr int HelpContext = 1090;

    // Cancel and Esc mark the dialog cancelled; the close box does not.
    void reject() override;

    QTabWidget* PageControl() const { return pages_; }
    // A child by its object name (the control names of the settings).
    template <class T>
    T* Control(const char* name) const { return findChild<T*>(QString::fromLatin1(name)); }
    QPushButton* Button(const QString& caption) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* ModemPage();
    QWidget* SchedulerPage();
    QWidget* RrnPage();
    QWidget* EmailPage();
    QWidget* CallOutPage();
    QWidget* PagerPage();
    QWidget* TriggerPage();
    QWidget* SmsPage();

    QCheckBox* Box(QWidget* page, const char* name, const char* caption, bool CallOutSetupControls::*member);
    QLineEdit* Field(QWidget* page, const char* name, const char* label, std::string CallOutSetupControls::*member,
                     int maxLength = 0);
    QPushButton* PushButton(QWidget* page, const char* caption, std::function<void()> click);

    void Pull();
    void Push();
    void ApplyEnabling();
    void ShowSchedule();
    void ShowTriggers();
    void ShowTriggerPanel();
    void PullTriggerFields();
    void ShowRrnGrid();
    void ShowNames();
    void OkBtnClick();

    CallOutSetup& setup_;
    QTabWidget* pages_ = nullptr;
    std::vector<std::pair<QCheckBox*, bool CallOutSetupControls::*>> boxes_;
    std::vector<std::pair<QLineEdit*, std::string CallOutSetupControls::*>> fields_;
    std::map<QWidget*, QWidget*> labels_;
    QComboBox* portComboBox_ = nullptr;
    QComboBox* smsComboBox_ = nullptr;
    QListWidget* scheduleList_ = nullptr;
    QDateEdit* datePicker_ = nullptr;
    QLineEdit* hour_ = nullptr;
    QLineEdit* minutes_ = nullptr;
    QComboBox* firstName_ = nullptr;
    QComboBox* secondName_ = nullptr;
    QTableWidget* grid_ = nullptr;
    QListWidget* triggerBox_ = nullptr;
    QWidget* triggerPanel_ = nullptr;
    QLineEdit* subStrings_[4] = {};
    QLineEdit* smsText_ = nullptr;
    QLineEdit* smsDestination_ = nullptr;
    QLineEdit* smsMessage_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* alarmListPanel_ = nullptr;
    std::vector<QWidget*> triggerControls_;
};

// Shows the opened settings modally; true when it closed with OK.
bool ExecCallOutSetup(CallOutSetup& setup, QWidget* parent);

} // namespace kestova
