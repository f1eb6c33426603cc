/*
 * Looks up an RRN's group, sound and call-out in the sorted classification table, and loads and
 * applies the mnemonic file. LoadMnemData parses the file into blocks. Each block is an RRN with
 * an exchange and a range FirstPair..LastPair into the parallel MnemSearch/MnemReplace lists, and
 * the call also returns a listing of what it took. Substitute walks those blocks for one report's
 * RRN and exchange and inserts each pair's text into the report lines. The TThreadStringList
 * overload runs the same pass while holding that list's lock.
 */
#include "core/Mnemonics.h"

#include "core/TextRoutines.h"
#include "core/ThreadStringList.h"
#include "platform/ErrorLog.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"

#include <exception>
#include <stdexcept>

namespace kestova {

RrnLookup RrnToType(const ClassificationTables& tables, int16_t Rrn)
{
    RrnLookup result;
    try {
        // Inclusive bounds narrowing to a single position, so every position
        // 1..RrnCount can be compared, also the only RRN of a two-entry table.
        int lo = 1;
        int hi = tables.RrnCount;
        while (lo <= hi) {
            const int mid = (lo + hi) / 2;
            const T_Rrn_Lst& entry = tables.RrnTable.at(static_cast<std::size_t>(mid));
            if (entry.Rrn == Rrn) {
                result.Group = entry.Group;
                result.RrnSoundNbr = entry.SoundNbr;
                result.RrnCallOut = entry.CallOut;
                result.RrnFound = 1;
                break;
            }
            // Example: positions 1..2 holding 10 and 20, searching 20: mid = 1 gives 10 < 20 so lo
            // = 2, then mid = 2 finds it.
            if (entry.Rrn < Rrn)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
    } catch (...) {
        RecordException("RrnToType", std::current_exception());
        result = RrnLookup{};
    }
    return result;
}

namespace {

const CharSet kPairDelims("|");

// Columns from (1-based) for at most count characters; "" past the end.
std::string Columns(const std::string& s, std::size_t from, std::size_t count)
{
    // from = s.size() + 1 gives "" here, while from = s.size() gives the last character; substr
    // clamps count at the end, so Columns("||42", 3, 20) gives "42".
    if (from > s.size())
        return {};
    return s.substr(from - 1, count);
}

bool StartsWith(const std::string& s, const char* prefix)
{
    // rfind starting at position 0 can only match at 0, so this tests the prefix without scanning
    // the rest of the line.
    return s.rfind(prefix, 0) == 0;
}

// Two-character search words would match far too much; the padding makes
// them match only where the file's author wrote the marks out.
std::string PairWord(int n, const std::string& line)
{
    std::string word = ExtractWord(n, line, kPairDelims);
    if (word.size() < 3)
        word += "?????";
    return word;
}

uint8_t ExchangeOfName(const std::string& name,
                       const ExchangeNameList& exchangeNames, bool halvik)
{
    // In halvik mode, and for an empty name, every block is filed under exchange 0.
    if (halvik || name.empty())
        return 0;
    // Table names count without their blanks, as when a report is stored:
    // otherwise a block meant for an exchange would be filed under none.
    for (int i = 63; i >= 0; --i) {
        // Counting down from 63, the highest entry wins when names repeat; a name found only at
        // entry 0, or nowhere, gives 0, the same as a block without an exchange line.
        if (TrimStr(exchangeNames[static_cast<std::size_t>(i)]) == name)
            return static_cast<uint8_t>(i);
    }
    return 0;
}

// The longest line the store keeps.
constexpr std::size_t kMaxMnemLine = 255;

std::string Listing5(int32_t value)
{
    return LongToText(value, 5, true);
}

} // namespace

std::vector<std::string> MnemonicTable::LoadMnemData(const std::string& dataDir,
                                                     const ExchangeNameList& exchangeNames,
                                                     bool halvik)
{
    std::vector<std::string> listing;
    // Returns nothing while a load is marked running, and for good after a load that faulted,
    // since the catch leaves the flag set; a successful load clears it, so a later call reloads
    // from scratch.
    if (MnemLoaded)
        return listing;
    MnemLoaded = true;
    try {
        const auto path = FindPathNoCase(dataDir, "Kestova.Mnm");
        if (!path) {
            // Clearing the flag lets a later call look for the file again; the table from any
            // earlier load stays as it was, because the resets below have not run yet.
            MnemLoaded = false;
            return listing;
        }
        std::string text;
        if (ReadWholeFile(*path, text) != 0)
            throw std::runtime_error("cannot read " + *path);
        // Its texts are found in and written into report text.
        const std::vector<std::string> lines = TableTextLines(text, std::string::npos, true);

        // A reload starts from no blocks and no pairs; MnemTable entries past the new MnemLast
        // keep old values but are never read, since every reader stops at MnemLast.
        MnemSearch.clear();
        MnemReplace.clear();
        MnemLast = -1;
        MnemSubstitute = false;
        MnemPopUp = false;
        uint8_t exchange = 0;
        int groupStart = -1;     // first block of the group that pair lines go to
        bool groupOpen = false;  // further RRN lines join that group

        for (std::size_t l = 0; l < lines.size() && MnemLast < MnemMaxBlocks - 1; ++l) {
            const std::string& line = lines[l];
            if (line.size() < 2 || line[0] == ';')
                continue;

            const std::string upper = UpperStr(line);
            if (upper == "SUBSTITUTE=TRUE")
                MnemSubstitute = true;
            else if (upper == "DO_POP_UP_FOR_THESE_RRNS=TRUE")
                MnemPopUp = true;
            else if (StartsWith(line, "|||")) {
                exchange = ExchangeOfName(TrimStr(Columns(line, 4, 18)), exchangeNames, halvik);
                continue;
            } else if (StartsWith(line, "||")) {
                const int32_t rrn = TextToLong(Columns(line, 3, 20));
                // An RRN of 0 or below is skipped; one above 32767 aborts the whole load through
                // the catch, keeping the blocks read so far.
                if (rrn <= 0)
                    continue;
                if (rrn > 32767)
                    throw std::range_error("RRN out of range: " + std::to_string(rrn));
                ++MnemLast;
                T_Mnem_rec& block = MnemTable.at(static_cast<std::size_t>(MnemLast));
                block.Rrn = static_cast<int16_t>(rrn);
                block.Exchange = exchange;
                block.FirstPair = -1;
                block.LastPair = -1;
                // Consecutive RRN lines share the pair lines that follow: "||100", "||200", "A|B"
                // gives blocks 100 and 200 both the pair range 0..0.
                if (!groupOpen) {
                    groupStart = MnemLast;
                    groupOpen = true;
                }
                continue;
            }

            // A pair line (the two switch lines count as one, too).
            groupOpen = false;
            // Pair lines before the first RRN line belong to no block. Later pair lines keep
            // joining the current group until the next RRN line opens a new one, so a group's
            // pairs have consecutive indexes and FirstPair..LastPair covers exactly them.
            if (groupStart < 0)
                continue;
            MnemSearch.push_back(PairWord(1, line));
            MnemReplace.push_back(PairWord(2, line));
            const auto k = static_cast<int32_t>(MnemSearch.size() - 1);
            for (int i = groupStart; i <= MnemLast; ++i) {
                T_Mnem_rec& block = MnemTable.at(static_cast<std::size_t>(i));
                if (block.FirstPair == -1)
                    block.FirstPair = k;
                block.LastPair = k;
            }
        }
        // Only the last block is tested: a trailing group of several RRN lines without pairs keeps
        // all but its last block with FirstPair -1, which is why the listing and Substitute check
        // FirstPair < 0.
        if (MnemLast >= 0 && MnemTable.at(static_cast<std::size_t>(MnemLast)).FirstPair == -1)
            --MnemLast;

        listing.emplace_back("---");
        for (int i = 0; i <= MnemLast; ++i) {
            const T_Mnem_rec& block = MnemTable.at(static_cast<std::size_t>(i));
            listing.push_back(Listing5(block.Rrn) + " " + Listing5(block.FirstPair) + " " +
                              Listing5(block.LastPair) + " " + LongToText(block.Exchange, 2, true));
            if (block.FirstPair < 0)
                continue;
            for (int32_t k = block.FirstPair; k <= block.LastPair; ++k) {
                const auto at = static_cast<std::size_t>(k);
                listing.push_back("  \"" + MnemSearch.at(at) + "\"->\"" + MnemReplace.at(at) + "\"");
            }
        }
        MnemLoaded = false;
    } catch (...) {
        // What was read stays; MnemLoaded stays set so no second load starts.
        RecordException("LoadMnemData", std::current_exception());
        listing.clear();
    }
    return listing;
}

bool MnemonicTable::Substitute(std::vector<std::string>& lines, int16_t rrn, uint8_t exchange) const
{
    bool popUpHit = false;
    // Every block with this RRN and exchange applies, in file order; with MnemPopUp set, any
    // matching block makes the result true, even one without pairs.
    for (int i = 0; i <= MnemLast; ++i) {
        const T_Mnem_rec& block = MnemTable.at(static_cast<std::size_t>(i));
        if (block.Rrn != rrn || block.Exchange != exchange)
            continue;
        if (MnemPopUp)
            popUpHit = true;
        if (block.FirstPair < 0)
            continue;
        for (int32_t k = block.FirstPair; k <= block.LastPair; ++k) {
            const std::string& search = MnemSearch.at(static_cast<std::size_t>(k));
            const std::string& replace = MnemReplace.at(static_cast<std::size_t>(k));
            for (std::string& line : lines) {
                // Only the first occurrence in each line is changed; a later pair searches the
                // already changed line, inserted text included.
                const std::size_t p = line.find(search);
                if (p == std::string::npos)
                    continue;
                const std::size_t end = p + search.size();
                // With MnemSubstitute the match itself is dropped and the explanation takes its
                // place; otherwise the match stays and the explanation follows it.
                std::string changed = line.substr(0, MnemSubstitute ? p : end);
                if (line.size() <= kMaxMnemLine) {
                    // The report's own text stays whole: an explanation
                    // that does not fit the line is cut, not the report.
                    const std::size_t rest = line.size() - end;
                    // A line whose own text leaves no room for even one explanation character is
                    // left unchanged. Example: 200 characters with a 5-character match at 10,
                    // kept: changed 15, rest 185, room 255 - 4 - 15 - 185 = 51, so the result is
                    // at most 255 characters.
                    if (changed.size() + rest + 4 >= kMaxMnemLine)
                        continue;
                    const std::size_t room = kMaxMnemLine - 4 - changed.size() - rest;
                    changed += "||";
                    changed.append(replace, 0, room);
                    changed += "||";
                    changed.append(line, end);
                } else {
                    // A line already over the limit gets the whole explanation and at most 200
                    // characters of its rest, then is cut to 255, report text included.
                    changed += "||";
                    changed += replace;
                    changed += "||";
                    changed += line.substr(end, 200);
                    if (changed.size() > kMaxMnemLine)
                        changed.resize(kMaxMnemLine);
                }
                line = std::move(changed);
            }
        }
    }
    return popUpHit;
}

bool MnemonicTable::Substitute(TThreadStringList& lines, int16_t rrn, uint8_t exchange) const
{
    // The list stays locked for the whole pass and is unlocked on both paths; an exception is
    // passed on after unlocking.
    std::vector<std::string>& locked = lines.LockList();
    try {
        const bool hit = Substitute(locked, rrn, exchange);
        lines.UnlockList();
        return hit;
    } catch (...) {
        lines.UnlockList();
        throw;
    }
}

} // namespace kestova
