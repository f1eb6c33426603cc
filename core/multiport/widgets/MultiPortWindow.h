#pragma once
// The multi-port window: 32 source rows (mode boxes, Act box, address, port,
// exchange name, log-on script), the log-in edits, the connection event log
// and the four timers that drive the intake. It owns the intake and with it
// the 32 sockets; the logic lives in MultiPortIntake.

#include "core/multiport/MultiPortIntake.h"

#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;

namespace kestova {

class TMultiPort1 : public QWidget, private MultiPortView {
    Q_OBJECT
public:
    // Builds the rows from the settings (no socket opens until the first
    // tick of the connection cycle); runTimers starts the four timers.
    TMultiPort1(ViewerSettings& settings, ExchangeNameList& names, ReportSink& sink, TThreadStringList& multiPortQueue,
                TThreadStringList& reportLines, std::mutex& multiPortLock, MultiPortHost& host,
                bool runTimers = true, QWidget* parent = nullptr);
    // Writes the section and closes every source.
    ~TMultiPort1() override;

    MultiPortIntake& Intake() { return *intake_; }
    void UpdateExchangeName() { intake_->UpdateExchangeName(); }

    struct RowControls {
        QCheckBox* Zmp1 = nullptr;
        QCheckBox* MMC1 = nullptr;
        QCheckBox* PPort = nullptr;  // the Act box
        QLineEdit* PportHost = nullptr;
        QLineEdit* PPortPort = nullptr;
        QLineEdit* PportName = nullptr;
        QLineEdit* LogOn = nullptr;
    };
    std::array<RowControls, MultiPortSourceCount + 1> Rows{};

    QPushButton* Apply = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QCheckBox* CreateDebugWindows1 = nullptr;
    QGroupBox* ZMP = nullptr;
    QLineEdit* ZmpUserid1 = nullptr;
    QLineEdit* ZmpPassword1 = nullptr;
    QLineEdit* ZmpLdev1 = nullptr;
    QPlainTextEdit* EventLog = nullptr;

    QTimer Timer10Msec, Timer01sec, Timer1Minute1, SupervisorTime1;

    int MultiPortResizeDelay = 3;
    bool MultiPortSizing = true;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ApplyClick();
    void ShowRow(int n);
    void ShowEdits();

    // MultiPortView
    void RowChanged(int n) override { ShowRow(n); }
    void EditsChanged() override { ShowEdits(); }
    void EventLogChanged() override;
    void CycleTick(int cycleIndex) override;
    void RestoreWindow() override;

    std::unique_ptr<MultiPortIntake> intake_;
    QScrollArea* scroll_ = nullptr;
};

} // namespace kestova
