#include "viewing/ViewingSubsystem.h"

#include "viewing/CopyDdeQueue.h"

namespace kestova {

ViewingSubsystem::ViewingSubsystem() = default;

ViewingSubsystem::~ViewingSubsystem() = default;

void ViewingSubsystem::PartsStarted(const ViewEngineParts& parts)
{
    copyDde_.reset();
    copy_.reset();
    if (parts.SettingsFile) {
        CopyWindowLinks links = copyLinks_;
        if (!links.Copy.WriteLine)
            links.Copy.WriteLine = parts.WriteLine;
        if (!links.Copy.ProgramClosing)
            links.Copy.ProgramClosing = parts.ProgramClosing;
        copy_ = std::make_unique<CopyServices>(
            *this, parts.View, parts.DataDir, *parts.SettingsFile, parts.Tables,
            WalkLinks{{}, {}, parts.LockDayStore, parts.WriteLine, parts.ProgramClosing, parts.ProcessEvents, {}, {}},
            std::move(links));
        copyDde_ = std::make_unique<CopyDdeQueue>(*copy_, *this, parts.Settings, parts.View, parts.Tables);
    }
}

void ViewingSubsystem::ClearCopyQueue()
{
    if (copy_)
        copy_->ClearCopyQueue();
}

void ViewingSubsystem::FlatFileExportStep()
{
    if (copy_)
        copy_->FlatFileExportStep();
}

bool ViewingSubsystem::CheckCopyQueue()
{
    return copy_ ? copy_->CheckCopyQueue() : true;
}

void ViewingSubsystem::CloseOutputFiles()
{
    if (copy_)
        copy_->CloseOutputFiles();
}

DdeCopyQueue* ViewingSubsystem::DdeCopy()
{
    return copyDde_.get();
}

void ViewingSubsystem::CopyFunction1Click()
{
    if (copy_)
        copy_->CopyFunction1Click();
}

void ViewingSubsystem::FlatFile2Click()
{
    if (copy_)
        copy_->FlatFile2Click();
}

} // namespace kestova
