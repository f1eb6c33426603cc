// The shipped description files against the decoder's own field tables: a
// section per field, exactly N value lines and one closing line for every
// lookup, values the field can take, CR LF line ends.

#include "analysis/n7/N7Decoder.h"
#include "analysis/n7/N7FieldTables.h"
#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <set>

namespace kestova {
namespace {

using n7::Action;
using n7::Field;
using n7::Special;
using n7::ValueRule;

const std::string Shipped = KESTOVA_SOURCE_DIR "/data/N7/";

// The lines of a file that must end every line, the last one too, in CR LF.
std::vector<std::string> CrLfLines(const std::string& name)
{
    // Reads the raw bytes, so a line end that was converted or stripped when the file was checked
    // out shows up here. An empty file fails and yields no lines. Bytes after the last LF are
    // dropped, but the ends_with check has already flagged them.
    const std::string text = test::ReadBytes(Shipped + name);
    std::vector<std::string> lines;
    EXPECT_FALSE(text.empty()) << name;
    EXPECT_TRUE(text.ends_with("\r\n")) << name;
    std::size_t start = 0;
    while (start < text.size()) {
        // Splits only at LF. A lone CR inside a line stays in it and is caught by the find('\r')
        // check below.
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string::npos)
            break;
        std::string line = text.substr(start, lf - start);
        EXPECT_TRUE(line.ends_with('\r')) << name << " line " << lines.size() + 1;
        // The CR is removed only after the check above, so a line without it is still kept and
        // counted. Later lines keep their numbers in the messages.
        if (line.ends_with('\r'))
            line.pop_back();
        EXPECT_EQ(line.find('\r'), std::string::npos) << name;
        lines.push_back(line);
        start = lf + 1;
    }
    return lines;
}

// Every value the field's rule can give.
std::set<int> TakeableValues(const Field& f)
{
    std::set<int> values;
    // Runs every possible octet through the field's rule and collects each distinct result. The
    // set is exactly what a lookup of this field can be asked for.
    for (int v = 0; v < 256; ++v) {
        // The masked octet is the starting value. Unshifted keeps it as is, and the other rules
        // replace it.
        int value = v & f.Mask;
        switch (f.Rule) {
        case ValueRule::Whole:
            value = v;
            break;
        case ValueRule::Unshifted:
            break;
        // Bit7 takes (v >> 6) & 1 from the whole octet and ignores the mask, so it gives only 0
        // and 1.
        case ValueRule::Bit7:
            value = (v >> 6) & 1;
            break;
        // Shifts the masked bits down to bit 0. For mask 0x0C, countr_zero gives 2, so octet 0x1D
        // gives (0x1D & 0x0C) >> 2 = 3. A zero mask would make countr_zero 32, so it is turned
        // into 0 instead.
        case ValueRule::Shifted:
            value = f.Mask ? value >> std::countr_zero(static_cast<unsigned>(f.Mask)) : 0;
            break;
        }
        // Category folds 16..223 to 255 and 6..8 to 6. The decoder tests expect the same: octet 20
        // shows the 255 text and octets 07 and 08 show the 6 text. A category file therefore needs
        // no line for each of these codes.
        if (f.Spec == Special::Category && ((value >= 16 && value <= 223) || (value >= 6 && value <= 8)))
            value = value >= 16 ? 255 : 6;
        // Congestion values of 3 and above are looked up as 0.
        if (f.Spec == Special::Congestion && value >= 3)
            value = 0;
        if (f.Spec == Special::GenericQualifier && value > 10)
            value = 255;
        values.insert(value);
    }
    return values;
}

// Checks one description file against the field list in order. Titles start a section each, so the
// n-th "@" line must belong to the n-th field. A mismatch in the section count stops the check
// before any field is compared.
void CheckSections(const std::string& name, const std::vector<Field>& fields)
{
    SCOPED_TRACE(name);
    const auto lines = CrLfLines(name);
    std::vector<std::vector<std::string>> sections;
    for (const auto& line : lines) {
        if (line.starts_with("@")) {
            EXPECT_GT(line.size(), 1u) << "a title";
            sections.emplace_back();
        } else {
            // A value line before any title would have no field, so this aborts the whole file
            // rather than guessing.
            ASSERT_FALSE(sections.empty()) << "text before the first title: " << line;
            EXPECT_EQ(line.find('@'), std::string::npos) << line;
            sections.back().push_back(line);
        }
    }
    ASSERT_EQ(sections.size(), fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE("field " + std::to_string(i + 1));
        const Field& f = fields[i];
        const auto& body = sections[i];
        // A field that is not looked up only needs some text, for example "-", so that the next
        // title still comes after a line of its own.
        if (f.Act != Action::Lookup && f.Act != Action::LookupEnd) {
            EXPECT_GE(body.size(), 1u);
            continue;
        }
        // Exactly Count value lines plus the empty closing line. For Count 2 the section has three
        // lines, the last one "".
        ASSERT_EQ(body.size(), static_cast<std::size_t>(f.Count) + 1);
        EXPECT_EQ(body.back(), "") << "the closing line";
        std::set<int> listed;
        for (int k = 0; k < f.Count; ++k) {
            const std::string& line = body[static_cast<std::size_t>(k)];
            const std::size_t blank = line.find(' ');
            // The key takes one to three digits and then a blank. npos and a line starting with a
            // blank both fail here.
            ASSERT_TRUE(blank >= 1 && blank <= 3) << line;
            ASSERT_TRUE(std::all_of(line.begin(), line.begin() + static_cast<long>(blank), ::isdigit)) << line;
            EXPECT_GT(line.size(), blank + 1) << "a text: " << line;
            // Two lines with the same number would make one of them unreachable.
            EXPECT_TRUE(listed.insert(std::stoi(line.substr(0, blank))).second) << "twice: " << line;
        }
        // usable is the set of listed values the field can really take.
        const std::set<int> takeable = TakeableValues(f);
        std::set<int> usable;
        // For mask 0x03 with Shifted, takeable is {0,1,2,3}. With Count 4 all four must be listed.
        // With Count 6, all four plus two values the field never takes.
        std::set_intersection(listed.begin(), listed.end(), takeable.begin(), takeable.end(),
                              std::inserter(usable, usable.begin()));
        // Lines beyond what the field can hold name values it cannot take.
        EXPECT_EQ(usable.size(), std::min<std::size_t>(takeable.size(), static_cast<std::size_t>(f.Count)));
    }
}

TEST(N7DataFilesTest, EveryFieldDescriptionMatchesTheDecodersTables)
{
    std::set<std::string> known;
    // Every parameter table's file must exist in the shipped folder and pass the section check.
    // Its name is recorded for the folder comparison at the end.
    for (const auto& table : n7::ParamTables()) {
        known.insert(std::string(table.File));
        CheckSections(std::string(table.File), std::vector<Field>(table.Fields.begin(), table.Fields.end()));
    }
    // User service fields are spread over several files. Grouping by file keeps each file's fields
    // in the order the table gives them, which is the order of the file's sections.
    std::map<std::string, std::vector<Field>> usi;
    for (const auto& f : n7::UserServiceFields())
        usi[std::string(f.File)].push_back(f.F);
    for (const auto& [file, fields] : usi) {
        known.insert(file);
        CheckSections(file, fields);
    }
    // Code tables have no sections. Each line is a key of exactly KeyWidth upper-case hex
    // characters, a blank and a text, and no key appears twice.
    for (const auto& table : n7::CodeTables()) {
        known.insert(std::string(table.File));
        SCOPED_TRACE(std::string(table.File));
        std::set<std::string> keys;
        for (const auto& line : CrLfLines(std::string(table.File))) {
            const auto width = static_cast<std::size_t>(table.KeyWidth);
            ASSERT_GT(line.size(), width + 1) << line;
            EXPECT_EQ(line[width], ' ') << line;
            EXPECT_EQ(line.substr(0, width).find_first_not_of("0123456789ABCDEF"), std::string::npos) << line;
            EXPECT_TRUE(keys.insert(line.substr(0, width)).second) << "twice: " << line;
        }
    }
    // The folder must hold exactly the files the tables name: nothing missing and nothing left
    // over. directory_iterator throws if the folder itself is missing.
    std::set<std::string> shipped;
    for (const auto& entry : std::filesystem::directory_iterator(Shipped))
        shipped.insert(entry.path().filename().string());
    EXPECT_EQ(shipped, known);
}

// The shipped set decodes a complete call without a gap: no missing file,
// no unknown value, no error line.
TEST(N7DataFilesTest, ShippedFilesDecodeACallCompletely)
{
    // Decodes a real call through the shipped files in the data folder, using report kind 121.
    // Every decoded line is checked, so one missing value line in any file fails this test.
    N7Decoder decoder;
    const std::vector<std::string> view{
        "START OF RECORDING",
        "SENT",
        "",
        // IAM: nature 00, forward call 2001, category 0A, medium 00, called
        // number, then calling number, user service information, access
        // transport with a high layer compatibility and the end octet.
        "85 01 02 03 04 05 06 01 00 20 01 0A 00 02 07 05 83 10 21 43 05 0A 05 03 13 21 43 65",
        "1D 03 80 90 A3 03 04 7D 02 91 81 00",
        "",
        "RECEIVED",
        "",
        "85 01 02 03 04 05 06 06 16 14 01 29 01 01 00",
        "",
        "RECEIVED",
        "",
        "85 01 02 03 04 05 06 0C 02 00 02 84 90",
        "",
        "RECEIVED",
        "",
        "85 01 02 03 04 05 06 18 00 01 02 07 81",
        "",
    };
    // true selects the layout whose dump lines begin with the SIO octet and routing label. The
    // second and later RECEIVED blocks reuse the same label octets.
    const auto lines = decoder.ExpandN7Report(121, view, KESTOVA_SOURCE_DIR "/data", true);
    ASSERT_TRUE(lines.has_value());
    // Error lines are the ones framed with '!'. "Unknown Value" and "UNKNOWN" come from lookups
    // that found no matching line or key.
    for (const auto& line : *lines) {
        EXPECT_EQ(line.find('!'), std::string::npos) << line;
        EXPECT_EQ(line.find("Unknown Value"), std::string::npos) << line;
        EXPECT_EQ(line.find("UNKNOWN"), std::string::npos) << line;
    }
    auto has = [&](const std::string& text) {
        return std::any_of(lines->begin(), lines->end(), [&](const std::string& l) { return l.ends_with(text); });
    };
    // Checked with ends_with because each digit line is indented. " : 12345" comes from the called
    // number's octets 21 43 05, and " : 123456" from the calling number's 21 43 65.
    EXPECT_TRUE(has(" : 12345"));
    EXPECT_TRUE(has(" : 123456"));
    EXPECT_TRUE(has("normal call clearing"));
    EXPECT_TRUE(has("0 - no indication   1 - blocking"));
    EXPECT_TRUE(has("SI : 5 - ISUP"));
}

} // namespace
} // namespace kestova
