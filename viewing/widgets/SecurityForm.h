#pragma once
// The security list editor "Handle Security IP Address list.": the rows of
// "Kestova.sec" with their active fields, an input panel for New, Edit and
// Delete, and the "Security list active" box. The rows are a SecurityGrid.

#include "viewing/SecurityList.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

namespace kestova {

class ViewerSettingsFile;

class TSecurityForm : public QDialog {
    Q_OBJECT
public:
    TSecurityForm(ViewerSettingsFile& settings, std::string path, QWidget* parent = nullptr);

    enum class Task { None, New, Edit, Delete };
    void StartTask(Task task);
    // The input panel's OK and Cancel.
    void PanelOk();
    void PanelCancel();
    // The dialog's OK: writes the file and the [Preferences] section.
    void OkClick();

    const SecurityGrid& Grid() const { return grid_; }

    QCheckBox* CheckBox1 = nullptr;
    QTableWidget* AccessGrid = nullptr;
    QWidget* InputPanel = nullptr;
    QLineEdit* IpAddress1 = nullptr;
    QLineEdit* Description1 = nullptr;
    QLabel* TaskLabel = nullptr;

protected:
    // A typed key on the grid toggles the selected entry.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowRows();
    void UnreadFileError() const;
    void ToggleSelected();
    void SetPanelShown(bool shown);
    std::size_t Selected() const;

    ViewerSettingsFile& settings_;
    std::string path_;
    // The file is there but could not be read: the list shown is not its.
    int readError_ = 0;
    SecurityGrid grid_;
    Task task_ = Task::None;
    QWidget* gridPart_ = nullptr;
};

} // namespace kestova
