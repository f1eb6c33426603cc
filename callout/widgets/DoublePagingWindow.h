#pragma once
// The "Double Paging Control" window: where the commands go, the switch-off
// trigger and thresholds, the command user, the assumption's label and the
// buttons that switch it; its one-second timer lives with the subsystem.
// The logic lives in DoublePagingControl.

#include "callout/AlarmWindows.h"
#include "callout/DoublePaging.h"

#include <QWidget>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestova {

class DoublePagingWindow final : public QWidget, public DoublePagingView {
public:
    explicit DoublePagingWindow(DoublePagingControl& control, QWidget* parent = nullptr);

    QButtonGroup* DoublePagingExecuteVia1 = nullptr;
    QButtonGroup* DeactivateTrigger1 = nullptr;
    QLineEdit* DeactivateValue1 = nullptr;
    QLineEdit* ActivateValue1 = nullptr;
    QLineEdit* MMCUserid1 = nullptr;
    QLineEdit* MMCPassword1 = nullptr;
    QLabel* Status1 = nullptr;
    QPushButton* ActivateDoublePaging1 = nullptr;
    QPushButton* DeactivateDoublePaging1 = nullptr;
    QPushButton* DisplayStatusBtn1 = nullptr;
    QPushButton* OkBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;

    void StatusChanged() override;
    void ShowWindow() override;

private:
    DoublePagingForm Form() const;
    void ShowForm();
    void OkBtn1Click();

    DoublePagingControl& control_;
};

} // namespace kestova
