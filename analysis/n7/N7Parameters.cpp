// The parameter decoders: one field walk over a description file, driven by
// the field tables, plus the few parameters that need more than a walk.

#include "analysis/n7/N7Decoder.h"
#include "analysis/n7/N7TextEnds.h"
#include "core/TextRoutines.h"

#include <algorithm>
#include <bit>

namespace kestova {

namespace {

using n7::Action;
using n7::DigitKind;
using n7::Field;
using n7::Special;
using n7::ValueRule;

// Shared by the table walk and the user-to-user indicators for a length outside the allowed range.
const std::string LengthError = "!!!!!!!!!! Unexpected lenght of parameter !!!!!!!!!!";

// Builds an 11-character bit picture: three spaces, then bits 7 down to 0, each masked bit taken
// from v and every other bit shown as '-'. For mask 0x0C and v 0x04 it gives "   ----01--". The
// width matches the 11 spaces written for a field without a picture, so the titles line up.
std::string BitPicture(uint8_t mask, int v)
{
    std::string s = "   ";
    for (int bit = 7; bit >= 0; --bit) {
        if (mask & (1 << bit))
            s += (v & (1 << bit)) ? '1' : '0';
        else
            s += '-';
    }
    return s;
}

// Turns the current octet into the value looked up for the field. Under the shifted rule with mask
// 0x30 and v 0x25, v AND mask is 0x20 and the mask's lowest set bit is bit 4, so the value is 2.
// The Bit7 rule takes the bit worth 64.
int FieldValue(const Field& f, int v)
{
    switch (f.Rule) {
    case ValueRule::Whole:
        return v;
    case ValueRule::Unshifted:
        return v & f.Mask;
    case ValueRule::Bit7:
        return (v >> 6) & 1;
    case ValueRule::Shifted:
        break;
    }
    // A zero mask has no lowest set bit; countr_zero would return the full width, and shifting by
    // it would be undefined.
    if (f.Mask == 0)
        return 0;
    return (v & f.Mask) >> std::countr_zero(static_cast<unsigned>(f.Mask));
}

// One decimal character: the last digit of the half's value.
std::string Digit(int half)
{
    return WordToText(static_cast<uint16_t>(half), 1, true);
}

// Gives the text for one half of an address octet; high marks the octet's upper half, which only
// changes the Called and Connected texts for 10 to 12. Subsequent digits show any half as a hex
// letter, and 0 to 9 are decimal for every other kind, with a trailing space only for Connected.
// Halves a kind does not name fall to "spare ", and the kind None gives no text.
std::string HalfText(DigitKind kind, int half, bool high)
{
    static const char* const Letters = "0123456789ABCDEF";
    if (kind == DigitKind::Subsequent)
        return std::string(1, Letters[half]) + " ";
    if (half <= 9)
        return kind == DigitKind::Connected ? Digit(half) + " " : Digit(half);
    switch (kind) {
    case DigitKind::Called:
        // A 15 is the only text here without a trailing space.
        if (half == 15)
            return "F";
        if (half == 10)
            return high ? "code 10 " : "* ";
        if (half == 11)
            return high ? "code 11 " : "# ";
        return "spare ";
    case DigitKind::Calling:
        if (half == 10)
            return "* ";
        if (half == 11)
            return "# ";
        return "spare ";
    case DigitKind::Connected:
        if (half == 11)
            return high ? "code 11 " : "* ";
        if (half == 12)
            return high ? "code 12 " : "# ";
        return "spare ";
    default:
        return {};
    }
}

// The folder is put directly before the file name, with no separator added.
std::string FileMissing(const std::string& folder, std::string_view file)
{
    return "!!!!!!!!!!  File " + folder + std::string(file) + " not found !!!!!!!!!!!!";
}

} // namespace

// Collects the digits of octets start to L, counted from 1, with the low half before the high
// half. The high half of the last octet is filler and left out when the odd indicator is 1 and
// that half is a digit, or always for subsequent digits. For a called number with start 3, L 4,
// octets 0x21 and 0x03 and the odd indicator 1, the text is "123".
std::string N7Decoder::AddressDigits(DigitKind kind, int start, int L, int P, int oddEven) const
{
    std::string digits;
    for (int k = start; k <= L; ++k) {
        const int octet = ParamOctet(k - 1, P);
        const int low = octet & 0x0F;
        const int high = octet >> 4;
        digits += HalfText(kind, low, false);
        const bool filler = k == L && oddEven == 1 && (kind == DigitKind::Subsequent || high <= 9);
        if (!filler)
            digits += HalfText(kind, high, true);
    }
    return digits;
}

// Four parameters have decoders of their own; any other goes to the first table whose code
// matches. Tables of inner decoders have no code and are never picked here, and a code that no
// table has produces no lines.
void N7Decoder::DecodeParameter(std::string_view Code, int L, int P, std::string_view MessageType)
{
    if (Code == "1D")
        return DecodeUserServiceInformation(L, P);
    if (Code == "20")
        return DecodeUserToUserInformation(L, P);
    if (Code == "2A")
        return DecodeUserToUserIndicators(L, P);
    if (Code == "03")
        return DecodeAccessTransport(L, P);
    for (const auto& table : n7::ParamTables()) {
        if (!table.Code.empty() && table.Code == Code)
            return WalkFields(table, L, P, MessageType);
    }
}

// Walks the description file and the table's fields in step. Each title line takes the next field,
// and the first character read after it runs that field's action on the current octet. A lastField
// above 0 stops the walk at the title that follows field lastField. The walk also ends when the
// fields run out, an action ends it, or the octets run out.
void N7Decoder::WalkFields(const n7::ParamTable& table, int L, int P, std::string_view messageType, int lastField)
{
    // Only the nature of connection indicators put an empty line before
    // their error lines.
    const bool emptyBeforeErrors = table.Code == "06";
    auto file = OpenDescFile(table.File);
    if (!file) {
        AddIfAny();
        if (emptyBeforeErrors)
            AddEmptyLine();
        AddDecodedLine(FileMissing(N7Folder, table.File));
        return;
    }
    // A MinLength of 0 turns the check off; otherwise L must lie in MinLength..MaxLength, both
    // ends included.
    if (table.MinLength > 0 && (L < table.MinLength || L > table.MaxLength)) {
        if (emptyBeforeErrors)
            AddEmptyLine();
        AddDecodedLine(LengthError);
        return;
    }
    // Some field actions set this flag, so it is cleared here and nothing carries over from an
    // earlier walk.
    NoValuePrefix = false;
    if (!table.Title.empty())
        AddTitle(table.Title, table.Underline);
    // Octets past the length belong to what follows the parameter.
    if (L < 1)
        return;
    // octet counts from 1, and v holds that octet of the parameter.
    int octet = 1;
    int v = ParamOctet(0, P);

    const int last = lastField > 0 ? lastField : static_cast<int>(table.Fields.size());
    // Holds the value of the field marked OddEven, which the digits action reads.
    int oddEven = 0;
    int i = 0;
    // Starting true keeps characters before the first title from running an action; acted turns
    // false at each title and true once that field has acted.
    bool acted = true;
    // The range and status action reads on in the file through DescFile, so DescFile is set only
    // for the length of the walk.
    DescFile = &*file;
    // Only an at sign in column 1 begins a title.
    bool lineStart = true;
    while (ReadDescChar(*file)) {
        const bool title = DescChar == '@' && lineStart;
        if (title) {
            // When the file has more titles than there are fields to walk, the rest of the file is
            // ignored.
            if (i >= last)
                break;
            ++i;
            const Field& f = table.Fields[static_cast<std::size_t>(i - 1)];
            const std::string title = ReadDescLine(*file);
            AddIfAny();
            if (table.Pictures)
                DecodedLine += f.NoPicture ? std::string(11, ' ') : BitPicture(f.Mask, v);
            DecodedLine += "   " + title;
            acted = false;
            // The continue skips the flush below and leaves lineStart true, so the title stays in
            // DecodedLine until the digits action appends to it.
            if (f.Act == Action::Digits)
                continue;  // the title line waits for its digits
        } else if (!acted && i > 0) {
            acted = true;
            const Field& f = table.Fields[static_cast<std::size_t>(i - 1)];
            const bool end = FieldAction(table, f, L, P, v, oddEven, messageType);
            // The last walked field never moves on to another octet.
            if (f.NextOctet && i < last) {
                // Out before the next octet is read: a dump cut there
                // still shows this field's value.
                AddIfAny();
                // With no octet left for the next field, the walk ends with this one.
                if (++octet > L)
                    break;
                v = ParamOctet(octet - 1, P);
            }
            if (end) {
                AddIfAny();
                break;
            }
        }
        // After a title, the next character counts as the start of a line.
        lineStart = title || DescChar == '\n';
        AddIfAny();
    }
    AddIfAny();  // a digits title whose file ended early
    DescFile = nullptr;
}

// Runs one field's action on octet v and returns true when the walk is to end. The special rules
// come first. Some only change the value before the lookup; others write their own lines and end
// the walk at once, with no lookup.
bool N7Decoder::FieldAction(const n7::ParamTable& table, const Field& f, int L, int P, int v, int& oddEven,
                            std::string_view messageType)
{
    int value = FieldValue(f, v);
    switch (f.Spec) {
    case Special::Category:
        if (value >= 16 && value <= 223) {
            value = 255;
            NoValuePrefix = true;
        } else if (value >= 6 && value <= 8) {
            value = 6;
            NoValuePrefix = true;
        }
        break;
    case Special::Congestion:
        if (value >= 3) {
            value = 0;
            NoValuePrefix = true;
        }
        break;
    case Special::MediumSpare:
        // The spare line replaces the pending line, and the lookup below still follows it.
        if (value >= 11)
            DecodedLine = WordToText(static_cast<uint16_t>(value), 4, true) + " spare";
        break;
    case Special::GenericQualifier:
        if (value > 10) {
            value = 255;
            NoValuePrefix = true;
        }
        break;
    case Special::NoPrefix:
        NoValuePrefix = true;
        break;
    case Special::CugDigits12:
        // Reads octets 1 and 2 directly, whatever octet the walk has reached.
        DecodedLine = Digit(ParamOctet(0, P) & 0x0F) + Digit(ParamOctet(1, P) >> 4);
        break;
    case Special::CugDigit3:
        DecodedLine = Digit(ParamOctet(1, P) & 0x0F);
        break;
    case Special::CugCode: {
        // The four halves are taken highest first: octets 0x12 and 0x34 make b 0x1234 and the line
        // "1 2 3 4 ".
        const int b = 256 * ParamOctet(2, P) + ParamOctet(3, P);
        for (int shift = 12; shift >= 0; shift -= 4)
            DecodedLine += Digit((b >> shift) & 0x0F) + " ";
        return true;
    }
    case Special::SpareLine:
        DecodedLine = "Spare";
        return true;
    case Special::SubaddressOctets:
        // Shows each octet from the second on, its high half left in place (0 to 240 in steps of
        // 16) and then its low half (0 to 15).
        for (int k = 2; k <= L; ++k) {
            const int o = ParamOctet(k - 1, P);
            AddDecodedLine(WordToText(static_cast<uint16_t>(o & 0xF0), 4, true) + " " +
                           WordToText(static_cast<uint16_t>(o & 0x0F), 4, true));
        }
        return true;
    case Special::RangeStatus:
        AddDecodedLine(WordToText(static_cast<uint16_t>(ParamOctet(0, P)), 4, true));
        // The group reset message stops after the range line. So does a file with no further
        // character to read, since this test consumes one character to find out.
        if (messageType == "17" || !ReadDescChar(*DescFile))
            return true;
        for (int k = 2; k <= L; ++k) {
            const int o = ParamOctet(k - 1, P);
            std::string bits;
            for (int bit = 7; bit >= 0; --bit) {
                bits += (o & (1 << bit)) ? '1' : '0';
                if (bit > 0)
                    bits += "    ";
            }
            AddDecodedLine(bits);
        }
        // The legend depends on the message type; any type not named here gets none.
        if (messageType == "18")
            AddDecodedLine("0 - no indication   1 - blocking");
        else if (messageType == "1A")
            AddDecodedLine("0 - no indication   1 - blocking acknowledge");
        else if (messageType == "19")
            AddDecodedLine("0 - no indication   1 - unblocking");
        else if (messageType == "1B")
            AddDecodedLine("0 - no indication   1 - unblocking acknowledge");
        else if (messageType == "29") {
            AddDecodedLine("0 - not blocked for maintenance reasons");
            AddDecodedLine("1 - blocked for maintenance reasons");
        }
        return true;
    case Special::None:
        break;
    }

    switch (f.Act) {
    case Action::Lookup:
    case Action::LookupEnd:
        // ParamValue is the value the lookup searches for among the field's Count value lines.
        ParamValue = value;
        LookupParamValue(f.Count);
        // These two rules drop the flag after their own lookup, so later fields show their values
        // again; the other rules that set it leave it set until the next walk.
        if (f.Spec == Special::Category || f.Spec == Special::GenericQualifier)
            NoValuePrefix = false;
        break;
    case Action::Digits:
        // Appends the digits to the title line the walk held back.
        DecodedLine += " : " + AddressDigits(table.Digits, table.DigitsStart, L, P, oddEven);
        return true;
    case Action::End:
        return true;
    case Action::None:
        break;
    }
    // Kept for a later digits field of the same walk.
    if (f.OddEven)
        oddEven = value;
    return f.Act == Action::LookupEnd;
}

// Shows the parameter's hex text 16 characters, or 8 octets, per line; for L 10 that is one line
// of 16 characters and one of 4.
void N7Decoder::DecodeUserToUserInformation(int L, int P)
{
    AddTitle("User to User information", true);
    AddDecodedLine("   This field can contain up to 129 octets with any coding");
    if (L <= 0)
        return;
    // P counts characters from 1, so the parameter runs from P to P + 2L - 1; the collected text
    // is checked up to that point before it is cut out.
    RequireText(P + 2 * L - 1);
    const std::string data = N7HexText.substr(static_cast<std::size_t>(P - 1), static_cast<std::size_t>(2 * L));
    for (std::size_t at = 0; at < data.size(); at += 16)
        AddDecodedLine(data.substr(at, 16));
}

// Writes a type line from the lowest bit of the single octet, then walks the table for that type.
void N7Decoder::DecodeUserToUserIndicators(int L, int P)
{
    AddTitle("User to User Indicator", true);
    if (L != 1) {
        AddDecodedLine(LengthError);
        return;
    }
    const int bit = ParamOctet(0, P) & 1;
    DecodedLine =
        "   Type (A)" + WordToText(static_cast<uint16_t>(bit), 4, true) + " " + (bit ? "response" : "request");
    // A response line goes out here; a request line stays in DecodedLine for the walk to add.
    if (bit)
        AddIfAny();
    WalkFields(*n7::FindParamTable(bit ? "par_2A_1.txt" : "par_2A_0.txt"), L, P, {});
}

// Only the first information element is looked at, and only as far as the
// parameter holds it: octets beyond belong to the next parameter.
void N7Decoder::DecodeAccessTransport(int L, int P)
{
    // Fewer than two octets cannot hold an identifier and a length.
    if (L < 2)
        return;
    const std::string id{CharAt(P), CharAt(P + 1)};
    // The element's length is capped at what the parameter leaves after those two octets: L 5 with
    // a stated length of 7 gives 3.
    const int length = std::min(OctetAt(P + 2), L - 2);
    if (id == "7D")
        DecodeHighLayerCompatibility(length, P + 4);
    else if (id == "71")
        WalkFields(*n7::FindParamTable("atp03_71.txt"), length, P + 4, {});
}

void N7Decoder::DecodeHighLayerCompatibility(int L, int P)
{
    const auto& table = *n7::FindParamTable("atp03_7D.txt");
    // An empty element shows only its title.
    if (L <= 0) {
        AddTitle(table.Title, true);
        return;
    }
    // Longer elements are read as far as their third octet.
    WalkFields(table, L, P, {}, L == 1 ? 4 : L == 2 ? 6 : 8);
}

// Walks the user service information across three description files, with fields numbered 1 to 48
// in one run. fields[next - 1] is taken as field next, so the table must list the fields in number
// order from 1. Opened files are kept in a map keyed by name; map entries stay in place, so file
// points at a valid entry while the walk switches back and forth.
void N7Decoder::DecodeUserServiceInformation(int L, int P)
{
    const auto fields = n7::UserServiceFields();
    std::map<std::string_view, std::optional<N7DescFile>> files;
    auto& first = files["param_1D.txt"];
    first = OpenDescFile("param_1D.txt");
    if (!first) {
        AddIfAny();
        AddDecodedLine(FileMissing(N7Folder, "param_1D.txt"));
        return;
    }
    AddTitle("User Service Information", true);
    if (L < 1)
        return;  // no octet of its own to show
    int v = ParamOctet(0, P);
    int j = 0;

    int next = 1;                    // number the next title line gets
    const n7::UsiField* current = nullptr;
    N7DescFile* file = &*first;
    bool acted = true;
    bool lineStart = true;
    while (ReadDescChar(*file)) {
        if (DescChar == '@' && lineStart) {
            // A field without lines of its own still counts as passed.
            if (current && !acted && !current->Ext && current->Number < 48)
                next = current->Number + 1;
            const std::string title = ReadDescLine(*file);
            AddIfAny();
            // The picture shows the octet as it stands when the title is read.
            current = &fields[static_cast<std::size_t>(next - 1)];
            DecodedLine += BitPicture(current->F.Mask, v) + "   " + title;
            acted = false;
            AddIfAny();
            continue;
        }
        lineStart = DescChar == '\n';
        if (acted || !current)
            continue;
        acted = true;
        const int value = FieldValue(current->F, v);
        if (current->F.Act == Action::Lookup) {
            ParamValue = value;
            // The lookup reads on in the file, so the line start is taken again from the point
            // where it stopped.
            LookupParamValueOld(current->F.Count, *file);
            lineStart = DescChar == '\n';
        }
        AddIfAny();
        const int number = current->Number;
        // Field 48 is the last field.
        if (number == 48)
            break;
        next = number + 1;
        // Field 3 finishes octet 1, and the fields from 4 on read octet 2.
        if (number == 3) {
            // A parameter of one octet has no octet 2 to go on with.
            if (L <= 1)
                break;
            v = ParamOctet(1, P);
        }
        // j is the octet index counted from 0. After field 6 it jumps to index 2 (octet 3); after
        // any other extension field it moves on by one. Reaching L means the parameter has no
        // further octet.
        if (current->Ext) {
            j = number == 6 ? 2 : j + 1;
            if (j == L)
                break;
            const bool one = value == 1;
            // A value of 1 after fields 6 or 10 skips to field 14, and after 16, 20, 35 or 39 to
            // field 43; after fields 13 and 42 that jump is taken whatever the value.
            if (number == 13 || ((number == 6 || number == 10) && one))
                next = 14;
            else if (number == 42 || ((number == 16 || number == 20 || number == 35 || number == 39) && one))
                next = 43;
            v = ParamOctet(j, P);
        }
        // The next field's file is opened on first use and reused from the map after that.
        const std::string_view name = fields[static_cast<std::size_t>(next - 1)].File;
        auto& target = files[name];
        if (!target) {
            target = OpenDescFile(name);
            if (!target) {
                AddDecodedLine(FileMissing(N7Folder, name));
                break;
            }
        }
        // Every file is left at the start of a line.
        if (file != &*target)
            lineStart = true;
        file = &*target;
    }
}

} // namespace kestova
