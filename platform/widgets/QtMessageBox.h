#pragma once
// Message boxes as modal windows, for the viewer.

#include "platform/MessageBox.h"

class QWidget;

namespace kestova {

class QtMessageBoxes final : public MessageBoxService {
public:
    // Boxes are centred on parent, or on the active window when there is none.
    explicit QtMessageBoxes(QWidget* parent = nullptr) : parent_(parent) {}
    MsgResult Show(MsgKind kind, const std::string& title, const std::string& text, MsgButtons buttons) override;

private:
    QWidget* parent_;
};

} // namespace kestova
