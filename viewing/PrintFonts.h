#pragma once
// The narrow printer font that goes with a normal one, by pitch in the name.

#include <string>
#include <vector>

namespace kestova {

// A normal font named with "10" pairs with a font named with "15", "12"
// with "17", "15" with "20", each sharing the normal font's first six
// characters; a later pitch rule overrides an earlier one and the last
// matching font wins. A pitch that applies without a match gives normal
// itself; a name with none of the three keeps the narrow font as it was.
std::string PairNarrowFont(const std::string& normal, const std::vector<std::string>& printerFonts,
                           const std::string& narrowBefore);

} // namespace kestova
