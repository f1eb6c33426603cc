#pragma once
// What the print commands need from outside the subsystem: the canvas, the
// links of the worker, and the two printer windows.

#include "viewing/PrintQueue.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestova {

struct PrintWindowLinks {
    // The printer canvas; null: no printer is installed.
    PrintCanvas* Canvas = nullptr;
    PrintLinks Print;
    // "Printer Select" over the installed printers with pending selected;
    // the choice on OK, nullopt on Cancel.
    std::function<std::optional<std::string>(const std::vector<std::string>& printers, const std::string& pending)>
        SelectPrinter;
    // The printer font dialog (fixed-pitch fonts) over current; the font
    // chosen, nullopt on Cancel.
    std::function<std::optional<FontSpec>(const FontSpec& current)> ChoosePrinterFont;
    // The menu item "Fonts" shown or hidden.
    std::function<void(bool)> ShowFontsItem;
};

} // namespace kestova
