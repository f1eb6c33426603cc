#pragma once
// The factories of the alarm windows that the viewer hands to the call-out
// subsystem.

#include "callout/AlarmWindows.h"

namespace kestova {

CallOutWindowLinks AlarmWindowLinks();

} // namespace kestova
