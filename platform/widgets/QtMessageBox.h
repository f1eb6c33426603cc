#pragma once
// Message boxes as modal windows, for the viewer.

#include "platform/MessageBox.h"

#include <vector>

class QMessageBox;
class QWidget;

namespace kestova {

class QtMessageBoxes final : public MessageBoxService {
public:
    // Boxes are centred on parent, or on the active window when there is none.
    explicit QtMessageBoxes(QWidget* parent = nullptr) : parent_(parent) {}
    MsgResult Show(MsgKind kind, const std::string& title, const std::string& text, MsgButtons buttons) override;
    // The program stops: the open boxes close with their harmless answer,
    // and later ones give it at once without showing.
    void CloseAll();

private:
    QWidget* parent_;
    bool closing_ = false;
    std::vector<QMessageBox*> open_;
};

} // namespace kestova
