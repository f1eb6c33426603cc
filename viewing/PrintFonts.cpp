/*
 * Finds the narrow partner of a normal printer font using a fixed table of pitch pairs, matched as
 * substrings of the installed printer font names.
 */
#include "viewing/PrintFonts.h"

namespace kestova {

std::string PairNarrowFont(const std::string& normal, const std::vector<std::string>& printerFonts,
                           const std::string& narrowBefore)
{
    static const struct {
        const char* Normal;
        const char* Narrow;
    } kPitches[] = {{"10", "15"}, {"12", "17"}, {"15", "20"}};
    // A name shorter than six characters is compared whole, since substr stops at the string's
    // end.
    const std::string prefix = normal.substr(0, 6);
    std::string narrow = narrowBefore;
    for (const auto& pitch : kPitches) {
        if (normal.find(pitch.Normal) == std::string::npos)
            continue;
        // For example, "DRAFT 12cpi" with fonts {"DRAFT 17cpi"} gives "DRAFT 17cpi".
        narrow = normal;
        for (const std::string& font : printerFonts)
            if (font.find(pitch.Narrow) != std::string::npos && font.substr(0, 6) == prefix)
                narrow = font;
    }
    return narrow;
}

} // namespace kestova
