/*
 * Holds the exclusion list as sorted five-digit RRN texts: Add normalises typed text through
 * RrnText and inserts at its lower_bound, which keeps the order that Excluded's binary search
 * needs.
 */
#include "viewing/RrnExclusion.h"

#include "core/TextRoutines.h"

#include <algorithm>

namespace kestova {

std::string RrnText(int rrn)
{
    return LongToText(rrn, 5, true);
}

bool RrnExclusionList::Add(std::string_view text)
{
    int32_t rrn = 0;
    if (!StrictTextToLong(TrimStr(text), rrn) || rrn <= 0 || rrn > 99999)
        return false;
    const std::string entry = RrnText(rrn);
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), entry);
    // A duplicate is refused, so each RRN is listed once; for example "0121" after "121" finds
    // "00121" already there.
    if (at != entries_.end() && *at == entry)
        return false;
    entries_.insert(at, entry);
    return true;
}

void RrnExclusionList::Remove(int index)
{
    if (index >= 0 && static_cast<std::size_t>(index) < entries_.size())
        entries_.erase(entries_.begin() + index);
}

bool RrnExclusionList::Excluded(std::string_view rrn5) const
{
    return rrn5 != "00000" && std::binary_search(entries_.begin(), entries_.end(), rrn5);
}

} // namespace kestova
