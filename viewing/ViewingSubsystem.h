#pragma once
// Report viewing and output as the viewer runs it: one object behind the
// steps, commands and windows the viewer calls. It builds its parts when the
// start-up hands it the data folder, the settings and the tables; until then
// every call does what the null services do. Windows reach the parts through
// links given at the composition root, so this library stays free of widgets.

#include "viewing/CopyServices.h"
#include "viewing/ViewingServices.h"

#include <memory>

namespace kestova {

class CopyDdeQueue;

class ViewingSubsystem final : public ViewingSteps, public ViewingCommands, public ViewingWindows {
public:
    ViewingSubsystem();
    ~ViewingSubsystem() override;

    // The copy windows, from the composition root before the start-up.
    void SetCopyWindowLinks(CopyWindowLinks links) { copyLinks_ = std::move(links); }
    // Null until the start-up made it.
    CopyServices* Copy() { return copy_.get(); }

    // --- The copy ---
    void ClearCopyQueue() override;
    void FlatFileExportStep() override;
    bool CheckCopyQueue() override;
    void CloseOutputFiles() override;
    DdeCopyQueue* DdeCopy() override;
    void CopyFunction1Click() override;
    void FlatFile2Click() override;

protected:
    void PartsStarted(const ViewEngineParts& parts) override;

private:
    CopyWindowLinks copyLinks_;
    std::unique_ptr<CopyServices> copy_;
    std::unique_ptr<CopyDdeQueue> copyDde_;
};

} // namespace kestova
