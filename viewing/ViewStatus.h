#pragma once
// What the status bar shows of the report view: the mode panel's text and
// whether the message panel is marked (yellow) for a selected filter or
// exchange.

#include <string>

namespace kestova {

struct ViewState;

// "On Line ", "Viewing ", "Searching ", or "Print To File" while printing
// goes to a file.
std::string StatusModeText(const ViewState& view, bool printToFile);

// While viewing with a filter or an exchange selected.
bool StatusSelectionMarked(const ViewState& view);

} // namespace kestova
