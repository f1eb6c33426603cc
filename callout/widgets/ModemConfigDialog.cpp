/*
 * Shows a decoded ModemBlock's speed and init string for editing, and encodes the edited values
 * back into a block; EditModemBlock runs it modally.
 */
#include "callout/widgets/ModemConfigDialog.h"

#include "callout/ModemConfig.h"
#include "callout/V253Modem.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace kestova {

ModemConfigDialog::ModemConfigDialog(const std::vector<uint8_t>& block, QWidget* parent)
    : QDialog(parent), speed_(new QComboBox(this)), init_(new QLineEdit(this))
{
    setWindowTitle("Modem Configuration");
    const ModemBlock current = ModemBlock::Decode(block);
    for (int s : {2400, 9600, 19200, 38400, 57600, 115200})
        speed_->addItem(QString::number(s), s);
    // A stored speed outside the six standard ones is added as its own entry and selected, so
    // accepting the dialog unedited keeps it.
    const int at = speed_->findData(current.Speed);
    if (at >= 0) {
        speed_->setCurrentIndex(at);
    } else {
        speed_->addItem(QString::number(current.Speed), current.Speed);
        speed_->setCurrentIndex(speed_->count() - 1);
    }
    init_->setText(QString::fromLatin1(current.Init.c_str()));
    // One printable command line that still fits the stored block.
    init_->setMaxLength(static_cast<int>(TapiConfigMaxBytes) - 8);
    // Only characters 0x20 to 0x7e are accepted, so the init string stays one line of printable
    // ASCII.
    init_->setValidator(new QRegularExpressionValidator(QRegularExpression("[\\x20-\\x7e]*"), init_));
    auto* form = new QFormLayout(this);
    form->addRow("Speed", speed_);
    form->addRow("Init string", init_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

std::vector<uint8_t> ModemConfigDialog::Block() const
{
    ModemBlock b;
    // The speed comes from the item's data, the int stored with it, not from its displayed text.
    b.Speed = speed_->currentData().toInt();
    b.Init = init_->text().toLatin1().toStdString();
    return b.Encode();
}

bool EditModemBlock(std::vector<uint8_t>& block, QWidget* parent)
{
    ModemConfigDialog dialog(block, parent);
    // On cancel, block is left as it was.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    block = dialog.Block();
    return true;
}

} // namespace kestova
