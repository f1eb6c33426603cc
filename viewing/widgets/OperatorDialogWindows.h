#pragma once
// The windows of the operator dialogs, as links for the viewing subsystem.

#include "viewing/OperatorDialogs.h"

class QWidget;

namespace kestova {

// Each link shows its dialog modally over parent and frees it.
OperatorDialogLinks MakeOperatorDialogLinks(QWidget* parent);

} // namespace kestova
