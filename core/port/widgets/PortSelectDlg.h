#pragma once
// "Kestova-Callout : Select Port": asks for another serial port when the
// configured one cannot be opened.

#include "core/port/PortHooks.h"

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QPushButton;

namespace kestova {

class TPortSelectDlg : public QDialog {
    Q_OBJECT

public:
    // The first of ports is preselected.
    explicit TPortSelectDlg(const std::vector<std::string>& ports, QWidget* parent = nullptr);

    // The chosen port; empty when the list is empty.
    std::string Selected() const;

    QComboBox* PortList() const { return portList_; }
    QPushButton* OKBtn() const { return okBtn_; }
    QPushButton* CancelBtn() const { return cancelBtn_; }

private:
    QComboBox* portList_;
    QPushButton* okBtn_;
    QPushButton* cancelBtn_;
};

// The dialog behind the port's selection hook.
class QtPortSelector final : public PortSelector {
public:
    explicit QtPortSelector(QWidget* parent = nullptr) : parent_(parent) {}
    std::optional<std::string> SelectPort(const std::vector<std::string>& ports) override;

private:
    QWidget* parent_;
};

} // namespace kestova
