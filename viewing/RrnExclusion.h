#pragma once
// The RRN exclusion list: reports whose RRN is on it are skipped by the view
// and the copy function. Entries are RRNs as five digits with leading zeros,
// sorted; "00000" is never on it. In memory only, empty at start.

#include <string>
#include <string_view>
#include <vector>

namespace kestova {

class RrnExclusionList {
public:
    // The edit field's text read as a number: "121", "0121" and "00121" all
    // add "00121". Zero, a text that is no number and one already listed add
    // nothing. True when an entry was added.
    bool Add(std::string_view text);
    // Deletes the entry at index (the selected one); nothing for -1 or past
    // the end.
    void Remove(int index);
    void Clear() { entries_.clear(); }

    // The walk's question, with the RRN as five digits.
    bool Excluded(std::string_view rrn5) const;

    // OK hides the window only while nothing is hidden.
    bool OkHides() const { return entries_.empty(); }
    const std::vector<std::string>& Entries() const { return entries_; }

private:
    std::vector<std::string> entries_;
};

// An RRN as the list and the edit field show it.
std::string RrnText(int rrn);

} // namespace kestova
