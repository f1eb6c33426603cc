#pragma once
// "Select Terminal Colors" over TerminalColorPicker: a small terminal
// previews the sample report, four pages choose the pair, and a 16-colour
// grid takes a left click for the foreground and a right click for the
// background.

#include "viewing/TerminalColorPicker.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QPushButton;
class QTabBar;

namespace kestova {

class TerminalWindow;

// The 16 colours of the colour table, four by four, with the picker's marks.
class ColorGrid : public QWidget {
    Q_OBJECT

public:
    explicit ColorGrid(QWidget* parent = nullptr);

    void SetMarks(int fg, int bg);
    int Fg() const { return fg_; }
    int Bg() const { return bg_; }
    // The colour index under a point of the widget; -1 outside.
    int IndexAt(QPoint pos) const;
    std::function<void(int index, bool rightButton)> OnClick;

    QSize sizeHint() const override { return {128, 128}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int fg_ = 0;
    int bg_ = 15;
};

class TSelectColorForm : public QDialog {
    Q_OBJECT

public:
    explicit TSelectColorForm(TerminalColorPicker& picker, QWidget* parent = nullptr);
    ~TSelectColorForm() override;

    QTabBar* ColorSelection1() const { return pages_; }
    ColorGrid* ColorGrid1() const { return grid_; }
    TerminalWindow* Preview() const { return preview_; }
    QPushButton* OKBtn() const { return okBtn_; }
    QPushButton* CancelBtn() const { return cancelBtn_; }

private:
    void ShowMarks();

    TerminalColorPicker& picker_;
    TerminalWindow* preview_ = nullptr;
    QTabBar* pages_ = nullptr;
    ColorGrid* grid_ = nullptr;
    QPushButton* okBtn_ = nullptr;
    QPushButton* cancelBtn_ = nullptr;
};

} // namespace kestova
