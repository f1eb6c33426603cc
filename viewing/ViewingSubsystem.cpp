#include "viewing/ViewingSubsystem.h"

namespace kestova {

ViewingSubsystem::ViewingSubsystem() = default;

ViewingSubsystem::~ViewingSubsystem() = default;

void ViewingSubsystem::PartsStarted(const ViewEngineParts&) {}

// The report server's calls do nothing until the composition root attached it.
void ViewingSubsystem::CreateServer1()
{
    if (serving_)
        serving_->CreateServer1();
}

void ViewingSubsystem::FreeServer1()
{
    if (serving_)
        serving_->FreeServer1();
}

bool ViewingSubsystem::Server1Exists() const { return serving_ && serving_->Server1Exists(); }

void ViewingSubsystem::ShowServer1()
{
    if (serving_)
        serving_->ShowServer1();
}

void ViewingSubsystem::CloseConnections()
{
    if (serving_)
        serving_->CloseConnections();
}

void ViewingSubsystem::LoadIpAddressList()
{
    if (serving_)
        serving_->LoadIpAddressList();
}

void ViewingSubsystem::ShowServerFilter()
{
    if (serving_)
        serving_->ShowServerFilter();
}

void ViewingSubsystem::ExtractServerStatusData(const TThreadStringList& lines)
{
    if (serving_)
        serving_->ExtractServerStatusData(lines);
}

} // namespace kestova
