#pragma once
// The "Behavior Indicator" window: the behaviour lists drawn line by line in
// the threshold's colours, zoom on one exchange, the threshold spin, the
// sound, Save, and the Reload page. It holds no logic of its own: the
// indicator and the reload do the work and tell it when to repaint.

#include "analysis/BehaviorReload.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <string>

class QCheckBox;
class QKeyEvent;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QToolButton;

namespace kestova {

struct ViewerSettings;

// A behaviour list as the list views read it.
class BehaviorListModel final : public QAbstractListModel {
public:
    explicit BehaviorListModel(const BehaviorList& list, QObject* parent = nullptr) : QAbstractListModel(parent), list_(list) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : list_.Count(); }
    QVariant data(const QModelIndex& index, int role) const override;
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    const BehaviorList& list_;
};

// Draws a line: yellow when selected, red below the threshold, else black.
class BehaviorLineDelegate final : public QStyledItemDelegate {
public:
    BehaviorLineDelegate(std::function<int()> threshold, QObject* parent)
        : QStyledItemDelegate(parent), threshold_(std::move(threshold))
    {
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    std::function<int()> threshold_;
};

struct BehaviorFormLinks {
    // The pop-up list's blink class back to none (Hide).
    std::function<void()> ClearPopUpBlink;
    // Writes the settings' terminal section (after a resize).
    std::function<void()> WriteTerminalSection;
    // The file a list is saved to; empty: cancelled. The window's own save
    // dialog when unset.
    std::function<std::string(const std::string& title)> ChooseSaveFile;
    // Keys the lists do not use go to the main window's key handler, without
    // the text they type.
    std::function<void(const QKeyEvent& key)> MainWindowKey;
    // The store is filing a report: Delete waits until it is done.
    std::function<bool()> StoreBlocked;
    // Ctrl+F6 on the buttons: the replay of the import file on or off.
    std::function<void()> ReplayToggle;
};

class BehaviorForm final : public QWidget, public BehaviorWindowView {
public:
    BehaviorForm(BehaviorIndicator& indicator, BehaviorReload& reload, ViewerSettings& settings,
                 BehaviorFormLinks links, QWidget* parent = nullptr);

    // BehaviorWindowView
    void Refresh() override;
    void ShowInFront() override;
    void HideWindow() override { hide(); }

    // What the buttons do, for the keys and the tests.
    void Save1Click();
    void HideBtnClick();

    QTabWidget* Pages() const { return pages_; }
    QListView* List(int mode) const { return lists_[mode]; }
    QPushButton* ZoomButton() const { return zoom1_; }
    QPushButton* ReloadButton() const { return reloadBtn_; }
    QPushButton* CancelButton() const { return cancel1_; }
    QPushButton* SelectButton() const { return exchangeSelect_; }
    QLineEdit* DateInput() const { return dateInput_; }
    QLineEdit* ThresholdText() const { return thresholdText_; }
    QToolButton* ThresholdUp() const { return spin2Up_; }
    QToolButton* ThresholdDown() const { return spin2Down_; }
    QPushButton* HideButton() const { return hideBtn_; }
    QPushButton* StopButton() const { return stopBtn_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QListView* MakeList(int mode, BehaviorList& list);
    BehaviorList& ListOf(int mode);
    void ZoomClick();
    void ReloadBtnClick();
    // The save dialog's file; empty: cancelled, or the window freed meanwhile.
    std::string AskSaveFile(const std::string& title);
    void ListKey(int mode, QKeyEvent* key);
    // The date field shows the reload date.
    void ShowReloadDate();

    BehaviorIndicator& indicator_;
    BehaviorReload& reload_;
    ViewerSettings& settings_;
    BehaviorFormLinks links_;
    bool showing_ = false;
    std::string shownDate_;  // the reload date the date field last showed

    QTabWidget* pages_ = nullptr;
    QStackedWidget* currentStack_ = nullptr;
    QStackedWidget* reloadStack_ = nullptr;
    QListView* lists_[4] = {};
    BehaviorListModel* models_[4] = {};
    uint64_t shownVersions_[4] = {~0ull, ~0ull, ~0ull, ~0ull};
    int shownThreshold_ = -1;
    QPushButton* zoom1_ = nullptr;
    QLineEdit* thresholdText_ = nullptr;
    QToolButton* spin2Up_ = nullptr;
    QToolButton* spin2Down_ = nullptr;
    QLineEdit* dateInput_ = nullptr;
    QToolButton* spin1Up_ = nullptr;
    QToolButton* spin1Down_ = nullptr;
    QPushButton* reloadBtn_ = nullptr;
    QPushButton* cancel1_ = nullptr;
    QPushButton* exchangeSelect_ = nullptr;
    QPushButton* hideBtn_ = nullptr;
    QPushButton* stopBtn_ = nullptr;
    QCheckBox* bringToFront1_ = nullptr;
    QCheckBox* playSound1_ = nullptr;
    QCheckBox* doBhiOverView_ = nullptr;
};

} // namespace kestova
