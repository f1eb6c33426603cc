#pragma once
// The modem's configuration dialog: its speed and init string, the block
// `WriteModemConfig` stores as `TapiConfig`.

#include <QDialog>

#include <cstdint>
#include <vector>

class QComboBox;
class QLineEdit;

namespace kestova {

class ModemConfigDialog final : public QDialog {
public:
    explicit ModemConfigDialog(const std::vector<uint8_t>& block, QWidget* parent = nullptr);
    // The block as edited.
    std::vector<uint8_t> Block() const;

    QComboBox* Speed() const { return speed_; }
    QLineEdit* Init() const { return init_; }

private:
    QComboBox* speed_;
    QLineEdit* init_;
};

// Shows the dialog on block; true and the edited block when accepted.
bool EditModemBlock(std::vector<uint8_t>& block, QWidget* parent = nullptr);

} // namespace kestova
