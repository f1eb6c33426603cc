/*
 * Shows the serial ports that can be chosen instead of an invalid configured one in a modal
 * dialog. QtPortSelector::SelectPort builds the dialog under its parent, runs it, and returns the
 * chosen name, or nullopt on Cancel or an empty choice.
 */
#include "core/port/widgets/PortSelectDlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestova {

TPortSelectDlg::TPortSelectDlg(const std::vector<std::string>& ports, QWidget* parent)
    : QDialog(parent),
      portList_(new QComboBox(this)),
      okBtn_(new QPushButton(QStringLiteral("OK"), this)),
      cancelBtn_(new QPushButton(QStringLiteral("Cancel"), this))
{
    setWindowTitle(QStringLiteral("Kestova-Callout : Select Port"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("The configured serial port is not valid."), this));
    layout->addWidget(new QLabel(QStringLiteral("Please choose another port."), this));
    for (const std::string& port : ports)
        portList_->addItem(QString::fromStdString(port));
    // With no ports there is no current item, so Selected returns an empty string.
    portList_->setCurrentIndex(ports.empty() ? -1 : 0);
    layout->addWidget(portList_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(okBtn_);
    buttons->addWidget(cancelBtn_);
    layout->addLayout(buttons);
    okBtn_->setDefault(true);
    connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
}

std::string TPortSelectDlg::Selected() const
{
    return portList_->currentText().toStdString();
}

std::optional<std::string> QtPortSelector::SelectPort(const std::vector<std::string>& ports)
{
    TPortSelectDlg dlg(ports, parent_);
    // Cancel and an empty list both give nullopt, so callers never receive an empty name.
    if (dlg.exec() != QDialog::Accepted || dlg.Selected().empty())
        return std::nullopt;
    return dlg.Selected();
}

} // namespace kestova
