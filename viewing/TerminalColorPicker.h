#pragma once
// What "Select Terminal Colors" edits: a working copy of the terminal's eight
// colour bytes, one pair per page, previewed on a terminal engine of its own
// with a sample alarm report. OK writes the copy back; Cancel drops it.

#include "core/terminal/TerminalEngine.h"

#include <array>
#include <cstdint>

namespace kestova {

class TerminalColorPicker {
public:
    static constexpr int Pages = 4;  // Normal, Low-Urgent, Non-Urgent, Urgent
    static const char* PageCaption(int page);

    // Takes the eight colour bytes; the preview shows the normal pair.
    TerminalColorPicker();

    ColorPair PagePair(int page) const;
    // The grid's marks.
    uint8_t GridFg() const { return gridFg_; }
    uint8_t GridBg() const { return gridBg_; }

    // Another page: the preview shows its stored pair.
    void SelectPage(int page);
    // A click on colour index of the grid: the left button picks the
    // foreground, the right one the background; the pair of the page takes
    // both and the preview is cleared and written again.
    void GridClick(int index, bool rightButton);

    const TerminalEngine& Preview() const { return preview_; }
    TerminalEngine& Preview() { return preview_; }

    // OK: the working copy into the colour bytes.
    void Apply() const;

private:
    void ReWriteScreen(ColorPair pair);

    std::array<uint8_t, 8> colors_{};
    int page_ = 0;
    uint8_t gridFg_ = 0;
    uint8_t gridBg_ = 15;
    TerminalEngine preview_;
};

} // namespace kestova
