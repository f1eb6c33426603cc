#include "viewing/ViewingSubsystem.h"

namespace kestova {

ViewingSubsystem::ViewingSubsystem() = default;

ViewingSubsystem::~ViewingSubsystem() = default;

void ViewingSubsystem::PartsStarted(const ViewEngineParts&) {}

} // namespace kestova
