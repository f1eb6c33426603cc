#pragma once
// The computed additions of the report view: percentages, throughput and the
// behaviour indicator worked out from the counters of a few report types, and
// the compact layout of RRN 1567. They work on the lines as the view shows
// them and never read outside a line or the list, whatever the report holds.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestova {

// The view's lines with the one place the view keeps track of (the line the
// "->>>" marker goes below), which follows insertions and deletions.
class ViewText {
public:
    explicit ViewText(std::vector<std::string>& lines, int anchor = -1) : lines_(lines), anchor_(anchor) {}

    int Count() const { return static_cast<int>(lines_.size()); }
    // Line i, or an empty line outside the list.
    const std::string& At(int i) const;
    bool Has(int i, std::string_view text) const { return At(i).find(text) != std::string::npos; }
    // Replaces line i; a line past the end is added there, after empty ones.
    void Put(int i, std::string text);
    // Inserts before line i (at the end when i is past it).
    void Insert(int i, std::string text);
    // Deletes line i; nothing outside the list.
    void Delete(int i);
    void Append(std::string text) { Insert(Count(), std::move(text)); }
    int Anchor() const { return anchor_; }

private:
    std::vector<std::string>& lines_;
    int anchor_;
};

// Characters from..from+count-1 of s, counted from 1; what lies outside s is
// left out.
std::string Chars(std::string_view s, int from, int count);
// Characters from `from` to the end.
std::string CharsFrom(std::string_view s, int from);

// The throughput of an RRN 8362 report: when line 17 has "CALL ATTEMPTS" in
// columns 8..20, the line that replaces line 18. Empty otherwise.
std::string ThroughputLine8362(const std::vector<std::string>& lines);

// The additions of a shown report by RRN; recLines is the index record's
// Lines (report lines + 2). behaviorValLimited caps the RRN 35 indicator.
// True when the view's selection is to go back to the start (the behaviour
// indicator line was written).
bool ApplyComputedAdditions(ViewText& view, int16_t rrn, int recLines, bool behaviorValLimited);

// The compact layout of RRN 1567 (it also takes the search marks away). True
// when it applied: line 2 names RRN 01567 and there are more than 27 lines.
bool Compress1567(ViewText& view);

} // namespace kestova
