#pragma once
// The search test of the report view: one or two upper-case texts looked for
// as plain substrings in the upper-cased lines of a report, joined by "And"
// or "Or"; matching lines are marked "->" in their first two columns.

#include "core/store/ReportIndex.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestova {

constexpr int16_t SearchAnd = 0;
constexpr int16_t SearchOr = 1;

// The texts as the search window keeps them. Empty means not used.
struct SearchTexts {
    std::string SearchText1;
    std::string SearchText2;
    int16_t SearchAndOr = SearchAnd;
};

// The texts typed into the search window, upper-cased; "->" counts as empty,
// since every marked line holds it.
SearchTexts MakeSearchTexts(std::string_view text1, std::string_view text2, int16_t andOr);

struct SearchOutcome {
    bool Hit = false;
    int FirstHitLine = -1;  // index of the first matching line, -1 for none
};

// Looks for the texts in each line, marks the matching lines and decides;
// packed: the lines come from a packed entry, not from 64-byte records.
SearchOutcome MarkSearchHits(std::vector<std::string>& lines, const SearchTexts& search, bool packed = true);

// "->" in place of the first two characters.
void MarkHitLine(std::string& line);

// The search window's date label: "yyyy-mm-dd hh:mm:ss" of the record.
std::string SearchDateLabel(const T_ReportIndex_rec& rec);

} // namespace kestova
