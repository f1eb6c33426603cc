#pragma once
// What the parameter decoders know of each field: its bit mask, how its value
// is taken from the current octet and what it does with it. The description
// files hold only titles and value texts; the data test checks every shipped
// file against these tables, so the two cannot drift apart.

#include <cstdint>
#include <span>
#include <string_view>

namespace kestova::n7 {

enum class Action : uint8_t {
    None,       // title only; the field's lines are skipped
    Lookup,     // look the value up among Count value lines
    LookupEnd,  // the same, then the walk ends
    End,        // the walk ends at the first character after the title
    Digits,     // address digits appended to the title line; the walk ends
};

enum class ValueRule : uint8_t {
    Shifted,    // (V AND mask) moved down to bit 1
    Whole,      // V itself
    Unshifted,  // V AND mask, left in place
    Bit7,       // bit 7 of V alone
};

// Field behaviour beyond a plain value lookup.
enum class Special : uint8_t {
    None,
    Category,          // 16..223 read as 255, 6..8 as 6, both without a value field
    Congestion,        // 3..255 read as 0 without a value field
    MediumSpare,       // 11 and above first print "nnnn spare"
    GenericQualifier,  // above 10 read as 255 without a value field
    NoPrefix,          // the found text is shown without its value
    CugDigits12,       // NI digits 1 and 2 (octet 1 low half, octet 2 high half)
    CugDigit3,         // NI digit 4 (octet 2 low half)
    CugCode,           // the four halves of octets 3 and 4
    SpareLine,         // adds the line "Spare"
    SubaddressOctets,  // octets 2..L, one line each
    RangeStatus,       // range line, then status lines and legend unless GRS
};

enum class DigitKind : uint8_t { None, Called, Subsequent, Calling, Connected };

struct Field {
    uint8_t Mask = 0;
    Action Act = Action::None;
    int Count = 0;
    ValueRule Rule = ValueRule::Shifted;
    Special Spec = Special::None;
    bool NextOctet = false;
    bool OddEven = false;
    bool NoPicture = false;

    constexpr Field Next() const { Field f = *this; f.NextOctet = true; return f; }
    constexpr Field Odd() const { Field f = *this; f.OddEven = true; return f; }
    constexpr Field Bare() const { Field f = *this; f.NoPicture = true; return f; }
    constexpr Field With(ValueRule r) const { Field f = *this; f.Rule = r; return f; }
    constexpr Field With(Special s) const { Field f = *this; f.Spec = s; return f; }
};

constexpr Field Look(uint8_t mask, int count) { return Field{mask, Action::Lookup, count}; }
constexpr Field LookEnd(uint8_t mask, int count) { return Field{mask, Action::LookupEnd, count}; }
constexpr Field Skip(uint8_t mask) { return Field{mask, Action::None}; }
constexpr Field Stop(uint8_t mask) { return Field{mask, Action::End}; }
constexpr Field DigitsField() { return Field{0, Action::Digits}.Bare(); }

struct ParamTable {
    std::string_view Code;   // parameter code as dispatched, "" for inner decoders
    std::string_view File;
    std::string_view Title;
    int MinLength = 0;       // 0: no length rule
    int MaxLength = 0;
    bool Pictures = true;
    bool Underline = true;
    DigitKind Digits = DigitKind::None;
    int DigitsStart = 0;     // octet where the digits begin
    std::span<const Field> Fields;
};

// Every file walked with the shared field walk, including the inner decoders
// and both forms of the user-to-user indicators.
std::span<const ParamTable> ParamTables();
const ParamTable* FindParamTable(std::string_view file);

// The user service information walks three files; the field numbers run on
// across them.
struct UsiField {
    int Number;
    std::string_view File;
    Field F;
    bool Ext;
};
std::span<const UsiField> UserServiceFields();

// The code tables and their key widths.
struct CodeTable {
    std::string_view File;
    int KeyWidth;
};
std::span<const CodeTable> CodeTables();

} // namespace kestova::n7
