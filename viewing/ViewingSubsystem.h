#pragma once
// Report viewing and output as the viewer runs it: one object behind the
// steps, commands and windows the viewer calls. It builds its parts when the
// start-up hands it the data folder, the settings and the tables; until then
// every call does what the null services do. Windows reach the parts through
// links given at the composition root, so this library stays free of widgets.

#include "viewing/ViewingServices.h"

namespace kestova {

class ViewingSubsystem final : public ViewingSteps, public ViewingCommands, public ViewingWindows {
public:
    ViewingSubsystem();
    ~ViewingSubsystem() override;

protected:
    void PartsStarted(const ViewEngineParts& parts) override;
};

} // namespace kestova
