#pragma once
// The alarm pop-up window "Alarm": the Current and Reload lists in a
// notebook, Hide, Stop Sound, Clear, Reload with its date field and spin
// buttons, and "Show with each alarm". Closing it only hides it. The logic
// lives in PopUpControl.

#include "callout/PopUpControl.h"

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace kestova {

class PopUpWindow final : public QWidget, public PopUpView {
public:
    explicit PopUpWindow(PopUpControl& control, QWidget* parent = nullptr);

    QTabWidget* PageCntl = nullptr;
    QListWidget* AlarmBox = nullptr;
    QListWidget* ReloadBox = nullptr;
    QPushButton* HideBtn = nullptr;
    QPushButton* StopBtn = nullptr;
    QPushButton* ClearBtn = nullptr;
    QPushButton* ReloadBtn = nullptr;
    QLineEdit* DateInput = nullptr;
    QToolButton* SpinUpBtn = nullptr;
    QToolButton* SpinDownBtn = nullptr;
    QCheckBox* PopupBringToFront1 = nullptr;

    // PopUpView
    void AlarmBoxAppended() override;
    void AlarmBoxLineChanged(int index) override;
    void ReloadBoxLineChanged(int index) override;
    void Refresh() override;
    void ShowCurrentPage() override;
    void BringToFront(bool focusAlarmBox) override;
    void HideWindow() override { hide(); }
    void ScrollAlarmBoxToEnd() override;
    void SetGeometry(const PopUpRect& rect) override;
    void ReloadBoxBusy(bool busy) override;
    void ColorChanged() override;

    // The blinking colour as the list shows it (0x00RRGGBB).
    uint32_t ShownColor() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void NoteGeometry();
    void FillList(QListWidget* list, const std::vector<std::string>& lines, int selected);

    PopUpControl& control_;
    bool filling_ = false;
};

} // namespace kestova
