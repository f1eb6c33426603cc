#include "analysis/AnalysisSubsystem.h"

namespace kestova {

// A program that cannot be started changes nothing; the menu has no answer.
void AnalysisSubsystem::StartStatisticsProgram(std::string_view programFile)
{
    if (handlers_)
        handlers_->StartStatisticsProgram(programFile);
}

} // namespace kestova
