#pragma once
// The report monitor window over ReportMonitorWindow: a menu ("Menu" with
// "Commands", "Stop", "Refresh", "Esc"), four pages with a grid each, the
// exchange lists, the date picker with "Extract" and a status bar. Its 300-ms
// timer ticks the model and a zero timer steps a running rebuild or
// extraction, so the viewer stays responsive between steps.

#include "analysis/ReportMonitorWindow.h"

#include <QWidget>

#include <array>
#include <memory>
#include <string>

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace kestova {

class TOverView1 final : public QWidget, public MonitorDisplay {
    Q_OBJECT

public:
    TOverView1(ReportMonitorWindow& model, const std::string& caption, QWidget* parent = nullptr);
    ~TOverView1() override;

    QTableWidget* StringGrid(int grid) const { return grids_[static_cast<std::size_t>(grid)]; }
    QTabWidget* PageControl1() const { return pages_; }
    QComboBox* ComboBox(int grid) const { return combos_[Slot(grid)]; }
    QPushButton* Previous(int grid) const { return previous_[Slot(grid)]; }
    QPushButton* Next(int grid) const { return next_[Slot(grid)]; }
    QDateEdit* DateTimePicker1() const { return picker_; }
    QAction* StopItem() const { return stop_; }
    QAction* RefreshItem() const { return refresh_; }

    // MonitorDisplay
    void GridChanged(int grid) override;
    void RowsAppended(int grid) override;
    void SelectionMoved(int grid) override;
    void ControlsChanged() override;
    void BringToFront() override;
    int ScreenRows(int grid) const override;
    void ApplyGeometry(int top, int left, int height, int width) override;
    void WorkPending() override;
    void Show() override;
    void Hide() override { hide(); }
    void ShowPage(int page) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static std::size_t Slot(int grid) { return static_cast<std::size_t>(ReportMonitorWindow::ExchangeSlot(grid)); }
    QWidget* MakePage(int grid);
    void FillRow(int grid, int row);
    void ShowSelection(int grid);
    void FillCombo(QComboBox* combo, int grid);
    void StepJobs();
    // Enter, Space, Up and Down on a grid (or the window, for "Today All");
    // true when the key is used up.
    bool GridKey(int grid, int key);

    ReportMonitorWindow& model_;
    std::array<QTableWidget*, kMonitorGrids> grids_{};
    QTabWidget* pages_ = nullptr;
    std::array<QComboBox*, 2> combos_{};
    std::array<QPushButton*, 2> previous_{};
    std::array<QPushButton*, 2> next_{};
    QDateEdit* picker_ = nullptr;
    QPushButton* extract_ = nullptr;
    QAction* commands_ = nullptr;
    QAction* stop_ = nullptr;
    QAction* refresh_ = nullptr;
    QAction* esc_ = nullptr;
    QLabel* status_ = nullptr;
    QTimer* timer1_ = nullptr;
    QTimer* jobs_ = nullptr;
    // The model's state is being put into the widgets; their signals are
    // not the operator's.
    bool pushing_ = false;
};

// The window for the analysis subsystem's maker.
std::unique_ptr<MonitorDisplay> MakeReportMonitorForm(ReportMonitorWindow& model, const std::string& caption);

} // namespace kestova
