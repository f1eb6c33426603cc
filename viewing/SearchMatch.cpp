/*
 * Turns the search window's texts into upper-case search terms and tests report lines against
 * them, marking each matching line with "->" and recording the first one. The And/Or choice is
 * applied only after every line is scanned, so all hits are marked either way.
 */
#include "viewing/SearchMatch.h"

#include "core/TextRoutines.h"

namespace kestova {

namespace {

std::string SearchText(std::string_view typed)
{
    std::string text = UpperStr(typed);
    // An exact "->" becomes empty, so a term can never match the marker that MarkSearchHits
    // writes.
    return text == "->" ? std::string() : text;
}

} // namespace

SearchTexts MakeSearchTexts(std::string_view text1, std::string_view text2, int16_t andOr)
{
    return SearchTexts{SearchText(text1), SearchText(text2), andOr};
}

void MarkHitLine(std::string& line)
{
    if (line.size() < 2)
        line = "->";
    else
        line.replace(0, 2, "->");
}

SearchOutcome MarkSearchHits(std::vector<std::string>& lines, const SearchTexts& search, bool packed)
{
    const std::string& t1 = search.SearchText1;
    const std::string& t2 = search.SearchText2;
    SearchOutcome outcome;
    bool hit1 = false, hit2 = false;
    if (!t1.empty() || !t2.empty()) {
        std::string upper;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            upper = UpperStr(lines[i]);
            const bool in1 = !t1.empty() && upper.find(t1) != std::string::npos;
            const bool in2 = !t2.empty() && upper.find(t2) != std::string::npos;
            if (!in1 && !in2)
                continue;
            hit1 = hit1 || in1;
            hit2 = hit2 || in2;
            // A record line of one character keeps it; a packed one shows the arrow.
            if (packed || lines[i].size() > 1)
                MarkHitLine(lines[i]);
            if (outcome.FirstHitLine < 0)
                outcome.FirstHitLine = static_cast<int>(i);
        }
    }
    // An unused second text does not block And. With both texts empty, Hit stays false, since hit1
    // is never set.
    if (search.SearchAndOr == SearchAnd)
        outcome.Hit = hit1 && (hit2 || t2.empty());
    else
        outcome.Hit = hit1 || (hit2 && !t2.empty());
    return outcome;
}

std::string SearchDateLabel(const T_ReportIndex_rec& rec)
{
    const std::string d = rec.DateText();
    const std::string t = rec.TimeText();
    // Date or time texts that are too short are joined unformatted rather than cut apart.
    if (d.size() < 8 || t.size() < 6)
        return d + " " + t;
    return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) + " " + t.substr(0, 2) + ":" + t.substr(2, 2)
        + ":" + t.substr(4, 2);
}

} // namespace kestova
