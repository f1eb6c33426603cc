/*
 * Adds computed percentages and summary lines to the text of certain reports, chosen by rrn in
 * ApplyComputedAdditions; it also has a compressed layout for report 1567 and a throughput line
 * for 8362. Each routine finds its counter columns by looking for label texts in a heading line a
 * fixed distance below the report's mark. It reads counters as 10-character fields, divides with
 * Percent and writes the results back through ViewText. ViewText's Put grows the text, and its
 * Insert and Delete keep the anchor line in step. Columns are 1-based as Chars takes them; line
 * indices are 0-based.
 */
#include "viewing/ReportAdditions.h"

#include "core/TextRoutines.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>

namespace kestova {

namespace {

const std::string kNoLine;

// Right-aligned in width characters, keeping the last width of them; the
// counters are multiplied in 64 bits, so LongToText cannot take them all.
std::string Num(int64_t value, int width)
{
    // E.g. Num(5, 3) gives "  5", but Num(12345, 3) gives "345": a value wider than the column
    // loses its leading digits rather than widening it.
    std::string s = std::to_string(value);
    if (static_cast<int>(s.size()) < width)
        s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
    return s.substr(s.size() - static_cast<std::size_t>(width));
}

// a x 100 div b; callers make sure b is above 0.
int64_t Percent(int64_t a, int64_t b)
{
    // Integer division truncates, e.g. Percent(2, 3) is 66.
    return a * 100 / b;
}

// The column (from 1) at which label starts in line, 0 when it is not there.
int LabelColumn(const std::string& line, std::string_view label)
{
    const std::size_t at = line.find(label);
    // Adding 1 turns the 0-based offset into the column Chars expects, which leaves 0 free to mean
    // absent.
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

// The counter in the 10 characters from column; 0 without a column.
int64_t Value(const std::string& line, int column)
{
    // The counter is read from the label's own column, so it must stand under its label; a missing
    // label reads as 0.
    return column > 0 ? TextToLong(Chars(line, column, 10)) : 0;
}

// The first line from `from` on that holds text.
std::optional<int> FirstLineWith(const ViewText& view, int from, std::string_view text)
{
    for (int i = std::max(from, 0); i < view.Count(); ++i) {
        if (view.Has(i, text))
            return i;
    }
    return std::nullopt;
}

// The line `past` lines after the first one from `from` on that holds rule.
std::optional<int> PastRule(const ViewText& view, int from, std::string_view rule, int past)
{
    const auto at = FirstLineWith(view, from, rule);
    return at ? std::optional<int>(*at + past) : std::nullopt;
}

// The first line among from..to that holds text.
std::optional<int> LineWithin(const ViewText& view, int from, int to, std::string_view text)
{
    for (int i = from; i <= to && i < view.Count(); ++i) {
        if (view.Has(i, text))
            return i;
    }
    return std::nullopt;
}

void AddNote(ViewText& view, int line)
{
    // Looking for the name first keeps a line that already mentions it from getting the note a
    // second time.
    if (!view.Has(line, "Kestova"))
        view.Put(line, view.At(line) + "   Note : Percent calculations added by Kestova!");
}

void Occupancy1661(ViewText& view, int recLines)
{
    const std::string_view heading = "OBJECT               OCC";
    int start = -1;
    for (int i = 13; i <= 21; ++i) {
        if (view.Has(i, heading))
            start = i + 1;
    }
    if (start < 0)
        return;
    int end = start;
    // Scanning up from recLines finds the last rule at or below start; without one, end equals
    // start and no line changes.
    for (int i = recLines; i >= start; --i) {
        if (view.Has(i, "------------------")) {
            end = i;
            break;
        }
    }
    for (int i = start; i < end; ++i) {
        const std::string line = view.At(i);
        if (line.size() <= 30 || view.Has(i, "------------------") || view.Has(i, "TRAFFIC VALUE")
            || view.Has(i, heading))
            continue;
        // Two digits, as the column has room for: the last two of the value.
        auto twoDigits = [](int64_t a, int64_t b) {
            return b > 0 ? " %" + WordToText(static_cast<uint16_t>(std::abs(Percent(a, b)) % 100), 2, true)
                         : std::string(" %00");
        };
        std::string text = Chars(line, 1, 37) + twoDigits(TextToLong(Chars(line, 25, 7)), TextToLong(Chars(line, 33, 5)))
            + "   ";
        // Lines longer than 50 characters carry a second object from column 45, with its counters
        // at columns 62 and 70.
        if (line.size() > 50)
            text += Chars(line, 45, 30) + twoDigits(TextToLong(Chars(line, 62, 7)), TextToLong(Chars(line, 70, 5)));
        view.Put(i, std::move(text));
    }
}

// Steps J past a data line pair of the BSC reports: two on, one more over a
// rule.
int NextPair(const ViewText& view, int j)
{
    j += 2;
    return view.Has(j, "=================") ? j + 1 : j;
}

void Bschg8361(ViewText& view, int found)
{
    // The label line stands 13 lines below the mark, and the data starts 2 lines below the labels.
    int l = found + 13;
    const std::string labels = view.At(l);
    const int c3772 = LabelColumn(labels, "      3772:"), c3770 = LabelColumn(labels, "      3770:"),
              c3777 = LabelColumn(labels, "      3777:"), c3773 = LabelColumn(labels, "      3773:"),
              c3771 = LabelColumn(labels, "      3771:"), c3765 = LabelColumn(labels, "      3765:"),
              c3776 = LabelColumn(labels, "      3776:");
    l += 2;
    // The data ends 3 lines past the first closing rule; without that rule nothing changes.
    const auto past = PastRule(view, l, "=============:", 3);
    if (!past)
        return;
    const int end = *past;
    if (c3772 && c3770 && c3777 && c3773) {
        for (int j = l; j < end; j = NextPair(view, j)) {
            // Skipping the line just before end keeps a pair's second line off end itself, where
            // the formula text goes.
            if (j == end - 1)
                continue;
            const std::string line = view.At(j);
            const int64_t moc = Value(line, c3772), mtc = Value(line, c3777);
            // The first 7 characters become the share, e.g. 3770 at 45 of 3772 at 60 gives "MOC
            // 75%". MTC is written on the second line, but both shares are read from the first
            // line.
            if (moc > 0)
                view.Put(j, "MOC" + Num(Percent(Value(line, c3770), moc), 3) + "%" + CharsFrom(line, 8));
            if (mtc > 0)
                view.Put(j + 1, "MTC" + Num(Percent(Value(line, c3773), mtc), 3) + "%" + CharsFrom(view.At(j + 1), 8));
        }
        view.Put(end, "MOC=C_3770*100/C_3772");
        view.Put(end + 1, "MTC=C_3773*100/C_3777");
    }
    // This pass reads the first lines again after the MOC pass may have rewritten them; only
    // columns 1..7 changed there. Its texts are appended to end and end+1 after any formulas the
    // first pass put there.
    if (c3765 && c3771 && c3776) {
        for (int j = l; j < end; j = NextPair(view, j)) {
            if (j == end - 1)
                continue;
            const std::string line = view.At(j);
            const int64_t base = Value(line, c3765);
            if (base > 0)
                view.Put(j + 1, Chars(view.At(j + 1), 1, 25) + " Occupancy:       "
                                    + Num(Percent(Value(line, c3771) + Value(line, c3776), base), 3) + "%");
        }
        view.Put(end, view.At(end) + "   : Occupancy :((C_3771+C_3776)*100)/C_3765");
        view.Put(end + 1, view.At(end + 1) + "   : Occupancy higher than 85% causes BSC congestion!");
        // The note goes on line l-5, 10 lines below the mark.
        AddNote(view, l - 5);
    }
}

void Bsc8361(ViewText& view, int found)
{
    // The labels stand 11 lines below the mark and the data 3 below them; the data runs to 2 lines
    // past the first rule.
    int l = found + 11;
    const std::string labels = view.At(l);
    const int seizCol = LabelColumn(labels, "MORTR-SEIZ :"), answCol = LabelColumn(labels, "MORTR-ANSW :");
    l += 3;
    const auto past = PastRule(view, l, "=============:", 2);
    if (!seizCol || !answCol || !past)
        return;
    const int end = *past;
    auto mark = [&](int j, const char* what) {
        const std::string line = view.At(j);
        const int64_t seiz = Value(line, seizCol);
        if (seiz > 0)
            view.Put(j, what + Num(Percent(Value(line, answCol), seiz), 3) + "%" + CharsFrom(line, 8));
    };
    auto step = [&](int j) {
        ++j;
        return view.Has(j, "=============:") ? j + 1 : j;
    };
    int j = l;
    // Lines alternate between MOC and MTC, each read with its own SEIZ and ANSW; step passes over
    // a rule between them. The do-while marks one pair even if end is not beyond l.
    do {
        mark(j, "MOC");
        j = step(j);
        mark(j, "MTC");
        j = step(j);
    } while (j < end);
    view.Put(end + 2, "ANSW*100/SEIZ");
    AddNote(view, l - 5);
}

void Trunkgroup7403(ViewText& view, int found)
{
    // The labels stand 9 lines below the mark and the data 2 below them; end is the line after the
    // first dashed rule and is included.
    int l = found + 9;
    const std::string labels = view.At(l);
    const int answCol = LabelColumn(labels, "      ANSW:"), seizCol = LabelColumn(labels, "      SEIZ:"),
              offdCol = LabelColumn(labels, "      OFFD:"), busyCol = LabelColumn(labels, "      BUSY:"),
              noAnswCol = LabelColumn(labels, "   NO-ANSW:");
    l += 2;
    const auto past = PastRule(view, l, "--------------", 1);
    if (!seizCol || !answCol || !past)
        return;
    const int end = *past;
    for (int j = l; j <= end; ++j) {
        if (view.Has(j, "--------------"))
            continue;
        const std::string line = view.At(j);
        const int64_t seiz = Value(line, seizCol), offd = Value(line, offdCol);
        if (seiz <= 0)
            continue;
        // E.g. ANSW 40, NO-ANSW 5 and BUSY 5 with SEIZ 200 give "    25%" in columns 1..7, and
        // columns 8..20 are kept.
        std::string text = "  " + Num(Percent(Value(line, answCol) + Value(line, noAnswCol) + Value(line, busyCol), seiz), 4)
            + "%" + Chars(line, 8, 13);
        // With OFFD present and above 0, SEIZ over OFFD fills columns 21..24; otherwise the rest
        // of the line from column 21 stays as it was.
        if (offdCol && offd > 0)
            text += Num(Percent(seiz, offd), 3) + "%" + CharsFrom(line, 25);
        else
            text += CharsFrom(line, 21);
        view.Put(j, std::move(text));
    }
    // The formula line follows whether the OFFD column exists, not whether any line used it.
    view.Put(end + 2, offdCol ? "(ANSW+BUSY+NO-ANSW)*100/SEIZ : SEIZ*100/OFFD" : "ANSW*100/SEIZ");
    AddNote(view, l - 5);
}

void ResultsFor7403(ViewText& view, int found)
{
    // The labels stand 13 lines below the mark, and the data starts 2 lines below them.
    int l = found + 13;
    const std::string labels = view.At(l);
    auto col = [&](std::string_view label) { return LabelColumn(labels, label); };
    const int c59 = col("        59:"), c30 = col("        30:"), c170 = col("       170:"), c137 = col("       137:"),
              c116 = col("       116:"), c140 = col("       140:"), c1131 = col("      1131:"), c358 = col("       358:"),
              c158 = col("       158:"), c142 = col("       142:"), c355 = col("       355:"), c46 = col("        46:"),
              c32 = col("        32:");
    l += 2;
    const auto rule = FirstLineWith(view, l, "=============:");
    if (!rule)
        return;
    const int e = *rule;
    // success needs columns 59 and 30, or 170 and 137; occupancy needs 358, 158 and 142, or 355,
    // 46 and 32.
    const bool success = (c30 && c59) || (c137 && c170);
    const bool occupancy = (c358 && c158 && c142) || (c355 && c46 && c32);
    // Each data line gets a computed line inserted after it, so the span from l to the rule
    // doubles while the loop runs; the bound allows for that.
    for (int j = l; j < 2 * e - l + 2;) {
        const std::string line = view.At(j);
        if (success) {
            int64_t attempts, seized, answered, c140v, c1131v;
            // With a 59 column the short layout applies: attempts from 59, answered from 30, and
            // no seizures or extra answered counters.
            if (!c59) {
                attempts = Value(line, c170);
                seized = Value(line, c137);
                answered = Value(line, c116);
                c140v = Value(line, c140);
                c1131v = Value(line, c1131);
            } else {
                attempts = Value(line, c59);
                seized = 0;
                answered = Value(line, c30);
                c140v = c1131v = 0;
            }
            std::string t, u;
            if (attempts > 0) {
                // E.g. answered 30, 140 at 5 and 1131 at 5 of 80 attempts give 50% for successful
                // calls and 37% for answered calls.
                t = "                        :" + Num(Percent(answered + c140v + c1131v, attempts), 3) + "% ";
                u = "     :" + Num(Percent(answered, attempts), 3) + "% ";
            } else {
                t = "                        :  0% ";
                u = "     :   0%";
            }
            // Only the long layout has seizures, giving attempts over seizures.
            if (!c59)
                t += seized > 0 ? "     :" + Num(Percent(attempts, seized), 4) + "%" : std::string("     :   0%");
            // The answered share is added only without a 355 column, which matches the wider
            // heading inserted further down.
            if (!c355)
                t += u;
            view.Insert(j + 1, std::move(t));
        }
        if (occupancy) {
            int64_t total, conversation, base;
            if (c355 && c46 && c32) {
                total = Value(line, c46);
                conversation = Value(line, c32);
                base = Value(line, c355);
            } else {
                total = Value(line, c158);
                conversation = Value(line, c142);
                base = Value(line, c358);
            }
            // Occupancy is appended to line j+1, which is the line just inserted when the success
            // pass ran.
            view.Put(j + 1, view.At(j + 1)
                                + (base < 1 ? std::string("     :  0%      :  0%")
                                            : "     :" + Num(Percent(total, base), 3) + "%      :"
                                                  + Num(Percent(conversation, base), 3) + "%"));
        }
        j += 2;
        if (view.Has(j, "=============:"))
            ++j;
    }
    // 2*e - l is where the rule stands once every line from l up to it has a line inserted after
    // it; the formula lines go 4 and 5 past that.
    const int last = 2 * e - l;
    if (success) {
        view.Put(last + 4, c59 ? "       Succ. Calls = C_30*100/C_59"
                               : "       Succ. Calls = (C_116+C_1131+C_140)*100/C_170\xA6 Seizures/Call Attempts = "
                                 "C_170*100/C_137\xA6 Call Att/Answered Calls = C_116*100/C_170");
    }
    if (occupancy) {
        view.Put(last + 5, !c358 ? "       Total Occ.  = (C_46*100)/C_355\xA6        Conversation Occ.      = (C_32*100)/C_355"
                                 : "       Total Occ.  = (C_158*100)/C_358\xA6        Conversation Occ.      = "
                                   "(C_142*100)/C_358");
        // Inserted after the formula lines were placed, this heading moves every line below l down
        // by one, formula lines included.
        view.Insert(l, !c355 ? "                        :Succ.Calls:Call Att. :Call Answ.:Total Occ :Conv. Occ :"
                             : "                        :Succ.Calls:Total Occ :Conv. Occ :");
        view.Append("Warning : the occupancy counters from both Incoming and outgoing must be added together");
        AddNote(view, l - 5);
    }
}

constexpr std::array<int, 31> kSuccessCodes = {690,  691,  704,  705,  883,  1011, 1015, 1028, 1120, 1170, 1176,
                                               1182, 2220, 2221, 2222, 2329, 3650, 3651, 3652, 3653, 3656, 3657,
                                               3660, 3662, 3663, 3664, 3665, 3666, 3667, 3668, 3669};
constexpr std::array<int, 9> kAttemptCodes = {56, 205, 645, 3670, 3671, 3672, 3673, 3674, 3675};

bool Behaviour35(ViewText& view, int recLines, bool limited)
{
    auto known = [](int code, const auto& table) { return std::find(table.begin(), table.end(), code) != table.end(); };
    std::map<int, int64_t> success, attempt;
    int counted = 0;
    for (int i = 17; i <= recLines - 3 && i < view.Count(); ++i) {
        const std::string& line = view.At(i);
        if (line.size() <= 108)
            continue;
        const int code = TextToLong(Chars(line, 9, 4));
        const int64_t value = TextToLong(Chars(line, 100, 10));
        if (known(code, kSuccessCodes))
            success[code] = value;
        else if (known(code, kAttemptCodes))
            attempt[code] = value;
        else if (code != 3626 && code != 3627)
            continue;
        ++counted;
    }
    // With 39 or fewer recognised lines nothing is written, and the call returns false.
    if (counted <= 39)
        return false;
    int64_t throughput = 0, attempts = 0;
    for (const auto& [code, value] : success)
        throughput += value;
    for (const auto& [code, value] : attempt)
        attempts += value;
    // With no attempts the indicator is the throughput itself; e.g. 900 over 1000 attempts gives
    // 90, and limited caps 120 at 100.
    int64_t indicator = attempts > 0 ? Percent(throughput, attempts) : throughput;
    if (limited && indicator > 100)
        indicator = 100;
    view.Put(14, "       Call Attempts =" + Num(attempts, 12) + "               Behaviour Indicator =" + Num(indicator, 3)
                     + "%" + "               Throughput =" + Num(throughput, 12));
    return true;
}

// A 10-character counter with full stops between its thousands.
std::string Grouped(std::string x)
{
    // The result is always 11 characters; e.g. "    123456" becomes "    123.456", and a value of
    // three digits or fewer just gains a leading space.
    if (Chars(x, 3, 1) != " " && x.size() >= 3)
        x = Chars(x, 2, 3) + "." + Chars(x, 5, 6);
    if (Chars(x, 6, 1) == " " || x.size() < 6)
        return " " + x;
    return Chars(x, 1, 7) + "." + Chars(x, 8, 3);
}

// A report layout: its mark among the lines from..13, and what it adds,
// given the mark's line.
struct Layout {
    std::string_view Mark;
    int From;
    void (*Apply)(ViewText&, int);
};

// The first layout whose mark stands in the report.
void ApplyFirstLayout(ViewText& view, std::initializer_list<Layout> layouts)
{
    for (const Layout& layout : layouts) {
        // Layouts are tried in the order given, and only the first whose mark stands within lines
        // From..13 is applied.
        if (auto at = LineWithin(view, layout.From, 13, layout.Mark)) {
            layout.Apply(view, *at);
            return;
        }
    }
}

} // namespace

const std::string& ViewText::At(int i) const
{
    // An index out of range gives the shared empty line, so the layouts may read past the end
    // without failing.
    return i >= 0 && i < Count() ? lines_[static_cast<std::size_t>(i)] : kNoLine;
}

void ViewText::Put(int i, std::string text)
{
    if (i < 0)
        return;
    // Writing past the end fills the gap with empty lines; a negative index is ignored.
    if (i >= Count())
        lines_.resize(static_cast<std::size_t>(i) + 1);
    lines_[static_cast<std::size_t>(i)] = std::move(text);
}

void ViewText::Insert(int i, std::string text)
{
    i = std::clamp(i, 0, Count());
    lines_.insert(lines_.begin() + i, std::move(text));
    // The index is clamped to 0..Count. The anchor keeps following its line: inserting at or
    // before it moves it down by one.
    if (anchor_ >= i)
        ++anchor_;
}

void ViewText::Delete(int i)
{
    if (i < 0 || i >= Count())
        return;
    lines_.erase(lines_.begin() + i);
    // Deleting the anchor's own line clears the anchor to -1.
    if (anchor_ > i)
        --anchor_;
    else if (anchor_ == i)
        anchor_ = -1;
}

std::string Chars(std::string_view s, int from, int count)
{
    // A start before column 1 shortens the count by the columns lost, e.g. Chars(s, 0, 3) takes
    // columns 1..2. A start past the end gives an empty text, and a count past the end takes what
    // there is.
    if (from < 1) {
        count += from - 1;
        from = 1;
    }
    if (count <= 0 || static_cast<std::size_t>(from) > s.size())
        return {};
    return std::string(s.substr(static_cast<std::size_t>(from) - 1, static_cast<std::size_t>(count)));
}

std::string CharsFrom(std::string_view s, int from)
{
    return Chars(s, from, static_cast<int>(s.size()));
}

std::string ThroughputLine8362(const std::vector<std::string>& lines)
{
    // Line index 17 must read "CALL ATTEMPTS" at column 8; the attempts are in columns 23..32 and
    // the percentage in 71..72.
    if (lines.size() <= 17 || Chars(lines[17], 8, 13) != "CALL ATTEMPTS")
        return {};
    const int64_t attempts = TextToLong(Chars(lines[17], 23, 10));
    const int64_t percent = TextToLong(Chars(lines[17], 71, 2));
    if (percent <= 0)
        return {};
    // It divides before multiplying, so e.g. 12345 attempts at 80 give 123 * 80 = 9840.
    return "-->    Call Throughput  =" + Num(attempts / 100 * percent, 10);
}

bool ApplyComputedAdditions(ViewText& view, int16_t rrn, int recLines, bool behaviorValLimited)
{
    // Only case 35 reports whether it wrote anything; the other cases return false even when they
    // added columns.
    switch (rrn) {
    case 1661:
        if (recLines > 19)
            Occupancy1661(view, recLines);
        break;
    case 8361:
        if (recLines > 17)
            ApplyFirstLayout(view, {{"BSCHG-REPORT", 7, Bschg8361}, {"BSC-REPORT", 7, Bsc8361}});
        break;
    case 7403:
        if (recLines > 17)
            ApplyFirstLayout(view, {{"TRUNKGROUP REPORT RESULT", 7, Trunkgroup7403}, {"RESULTS FOR  ", 9, ResultsFor7403}});
        break;
    case 35:
        return recLines > 56 && Behaviour35(view, recLines, behaviorValLimited);
    default:
        break;
    }
    return false;
}

bool Compress1567(ViewText& view)
{
    if (Chars(view.At(2), 25, 5) != "01567" || view.Count() <= 27)
        return false;
    // Going backwards keeps the indices still to be visited valid while lines are deleted; "->>>"
    // is tested first because it also starts with "->".
    for (int i = view.Count() - 1; i >= 0; --i) {
        if (view.At(i).rfind("->>>", 0) == 0)
            view.Delete(i);
        else if (view.At(i).rfind("->", 0) == 0)
            view.Put(i, "  " + CharsFrom(view.At(i), 3));
    }
    view.Delete(4);
    view.Put(4, Chars(view.At(4), 1, 26) + std::string(16, ' ') + Chars(view.At(4), 66, 15) + Chars(view.At(5), 60, 21));
    view.Delete(5);
    view.Delete(7);
    view.Put(7, Chars(view.At(7), 1, 25) + " OUTPUT" + Chars(view.At(8), 23, 14) + " RECORD" + Chars(view.At(9), 23, 14));
    for (int n = 0; n < 3; ++n)
        view.Delete(8);
    view.Delete(9);
    view.Delete(10);
    view.Put(11, Chars(view.At(11), 1, 26) + Chars(view.At(11), 40, 10) + Chars(view.At(12), 40, 10)
                     + Chars(view.At(11), 53, 11) + Chars(view.At(11), 68, 10) + Chars(view.At(12), 68, 10));
    view.Delete(12);
    view.Delete(12);

    // The loop runs while line k+2 shows LOW at column 12 or line k holds NO RESULT; a NO RESULT
    // entry is two lines, and both are removed.
    for (int k = 13; k < view.Count() && (Chars(view.At(k + 2), 12, 3) == "LOW" || view.Has(k, "NO RESULT,"));) {
        if (view.Has(k, "NO RESULT,")) {
            view.Delete(k);
            view.Delete(k);
            continue;
        }
        std::string text = Chars(view.At(k), 1, 23) + Grouped(Chars(view.At(k), 37, 10))
            + Grouped(Chars(view.At(k + 1), 37, 10)) + "  " + Chars(view.At(k), 53, 10) + Chars(view.At(k), 67, 10)
            + Chars(view.At(k + 1), 67, 10);
        // A share under 30% or over 200% is flagged, e.g. 50 against 200 gives "    25% ***".
        const int64_t a = TextToLong(Chars(text, 57, 10)), b = TextToLong(Chars(text, 67, 10));
        if (a > 0 && b > 0) {
            const int64_t pct = Percent(a, b);
            text += "  " + Num(pct, 4) + "%" + (pct < 30 || pct > 200 ? " ***" : "");
        }
        view.Put(k, std::move(text));
        // The five lines below the merged entry are dropped, so each six-line entry becomes one
        // line.
        for (int n = 0; n < 5; ++n)
            view.Delete(k + 1);
        ++k;
    }
    view.Insert(12, "                          Send      Receive              Send      Receive");
    view.Put(13, "       :--------------:------------:----------:----------:---------:---------:");
    return true;
}

} // namespace kestova
