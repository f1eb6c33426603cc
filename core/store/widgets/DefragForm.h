#pragma once
// "Defragmenting the Kestova files of the previous day": shows the files
// being rewritten and the actions taken while the engine works; "Hide" puts
// it away while the work goes on.

#include "core/store/Defrag.h"

#include <QWidget>

class QAction;
class QListWidget;

namespace kestova {

class TDefragForm : public QWidget, public DefragView {
    Q_OBJECT

public:
    explicit TDefragForm(DefragLinks links, QWidget* parent = nullptr);

    // Rewrites the files of date (yyyymmdd); the window hides at the end.
    void Execute1(const std::string& date);

    QListWidget* FileListBox1() const { return fileListBox1_; }
    QListWidget* Loglist1() const { return loglist1_; }
    QAction* Hide1() const { return hide1_; }

    void ClearLists() override;
    void AddFile(const std::string& path) override;
    void AddAction(const std::string& line) override;
    void HideWindow() override { hide(); }

private:
    void Hide1Click() { hide(); }

    DefragEngine engine_;
    QListWidget* fileListBox1_;
    QListWidget* loglist1_;
    QAction* hide1_;
};

} // namespace kestova
