/*
 * Builds the status bar's mode text and yellow mark from the view state. Print-to-file wins over
 * searching, and searching wins over viewing or on-line.
 */
#include "viewing/ViewStatus.h"

#include "viewing/ViewState.h"

namespace kestova {

std::string StatusModeText(const ViewState& view, bool printToFile)
{
    if (printToFile)
        return "Print To File";
    if (view.SearchMode)
        return "Searching ";
    return view.ViewMode ? "Viewing " : "On Line ";
}

bool StatusSelectionMarked(const ViewState& view)
{
    return view.ViewMode && (view.CurrentFilter != 0 || view.CurrentExchange != 0);
}

} // namespace kestova
