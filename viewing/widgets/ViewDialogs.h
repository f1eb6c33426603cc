#pragma once
// The report view's small windows: "Select Filter", "Select Exchange",
// "Goto Date - Time", "RRN Exclude", "Select Directory", the About box and
// the search window "Search for". Each holds little logic: the rules are
// SelectionRules, RrnExclusionList and the view commands.

#include "viewing/SearchMatch.h"
#include "viewing/SelectionRules.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QFileSystemModel;
class QTreeView;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QKeyEvent;

namespace kestova {

class RrnExclusionList;

// "Select Filter" (3 columns, limit 60) and "Select Exchange" (2 columns,
// limit 64): the number typed or the item chosen.
class TSelectionDialog final : public QDialog {
public:
    TSelectionDialog(const QString& caption, const QString& label, const std::vector<std::string>& items,
                     int columns, int limit, int maxLength, int current, QWidget* parent = nullptr);
    // The value taken on OK; nothing on Cancel, Esc or a refused number.
    static std::optional<int> Run(TSelectionDialog& dialog);

    QLineEdit* NumberField() const { return number_; }
    int Value() const { return value_; }
    void OkBtnClick();

private:
    QLineEdit* number_ = nullptr;
    QButtonGroup* list_ = nullptr;
    int limit_;
    int value_;
    bool taken_ = false;
};

// "Goto Date - Time": both texts are kept whatever the result.
class TTimeDate final : public QDialog {
public:
    TTimeDate(std::string& date, std::string& time, QWidget* parent = nullptr);
    ~TTimeDate() override;

    QLineEdit* DateField() const { return edit1_; }
    void Now1Click();
    // Leaving either edit.
    void EditExit();

private:
    void Load(const GotoFields& f);
    void SpinChange();

    std::string& date_;
    std::string& time_;
    QLineEdit* edit1_ = nullptr;
    QLineEdit* edit2_ = nullptr;
    QSpinBox* spins_[6] = {};
    bool armed_ = false;
};

// "RRN Exclude": lives for the whole run; OK hides it only while the list is
// empty.
class THideRRN1 final : public QWidget {
public:
    explicit THideRRN1(std::function<RrnExclusionList*()> list, QWidget* parent = nullptr);

    QLineEdit* RrnField() const { return edit_; }
    QListWidget* List() const { return listBox_; }
    void Add1Click();
    void Remove1Click();
    void BitBtn2Click();
    void BitBtn1Click();
    // Bottom-aligned to the left of the main window's rectangle.
    void PlaceBeside(const QRect& mainWindow);

private:
    void Refill();

    std::function<RrnExclusionList*()> list_;
    QLineEdit* edit_ = nullptr;
    QListWidget* listBox_ = nullptr;
};

// "Select Directory": the folder confirmed last is where the next use
// starts.
class TSelDirForm final : public QDialog {
public:
    explicit TSelDirForm(QWidget* parent = nullptr);

    QLineEdit* SelDirEdit() const { return edit_; }
    void OkBtnClick();
    void BitBtn1Click();
    static std::string& SelDirResult();

private:
    void ShowFolder(const QString& folder);

    QLineEdit* edit_ = nullptr;
    QFileSystemModel* model_ = nullptr;
    QTreeView* tree_ = nullptr;
};

// The About box; Esc or OK close it.
class TAboutForm final : public QDialog {
public:
    explicit TAboutForm(QWidget* parent = nullptr);
};

// What the search window calls.
struct SearchFormLinks {
    // Ok (backward) or F9 (forward) with both fields and And/Or; true keeps
    // the texts in the history.
    std::function<bool(bool backward, const std::string& t1, const std::string& t2, int16_t andOr)> Step;
    // Cancel (window hidden) and Down (window stays).
    std::function<void(bool hide)> Cancel;
    // Esc: the focus back to the view or the terminal.
    std::function<void()> FocusBack;
    // Every other key, as the view box takes it.
    std::function<void(QKeyEvent* event)> ViewKey;
    std::function<void()> Print, PrintSeq, Copy;
};

class TSearchForm final : public QDialog {
public:
    explicit TSearchForm(SearchFormLinks links, QWidget* parent = nullptr);

    // Opening for a new search: the texts kept last, the first one selected.
    void AskForSearch(const SearchTexts& texts);
    std::pair<std::string, std::string> Texts() const;
    // Adds the non-empty texts to the history of their fields.
    void KeepSearchStr(const SearchTexts& kept);
    void SetDateLabel(const std::string& text);
    void RaiseWithFocus();

    QComboBox* SearchStr() const { return search1_; }
    QComboBox* SearchStr2() const { return search2_; }
    QLabel* DateLabel() const { return dateLabel_; }
    void OkBtnClick() { Step(true); }
    void F9Click() { Step(false); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Step(bool backward);
    // True when the key was the window's own.
    bool WindowKey(QKeyEvent* event);

    SearchFormLinks l_;
    QComboBox* search1_ = nullptr;
    QComboBox* search2_ = nullptr;
    QButtonGroup* andOr_ = nullptr;
    QLabel* dateLabel_ = nullptr;
};

} // namespace kestova
