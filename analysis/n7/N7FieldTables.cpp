/*
 * Constant tables for the parameter decoder: each parameter's Field list built from Look, Skip,
 * Stop and LookEnd entries with chained modifiers, the ParamTable rows that bind a code, a
 * description file and a title to a list, the numbered UsiField rows, and the code tables. All of
 * it is constexpr data in an anonymous namespace. The four accessors at the end are its only
 * exits, and each returns a span or pointer into the same static arrays.
 */
#include "analysis/n7/N7FieldTables.h"

#include <array>

namespace kestova::n7 {

namespace {

using enum ValueRule;
using enum Special;

// The masks 0x03, 0x0C, 0x10 and 0xE0 together cover all eight bits of 0xFF.
constexpr Field NatureOfConnection[] = {Look(0x03, 4), Look(0x0C, 4), Look(0x10, 2), Stop(0xE0)};
// Both groups, the one ending at .Next() and the rest, have masks adding to 0xFF; in the second,
// bits 0x08 and 0x10 are Skip entries.
constexpr Field ForwardCall[] = {
    Look(0x01, 2), Look(0x06, 4), Look(0x08, 2), Look(0x10, 2), Look(0x20, 2), Look(0xC0, 4).Next(),
    Look(0x01, 2), Look(0x06, 4), Skip(0x08),    Skip(0x10),    Look(0x20, 2), Look(0x40, 2), Look(0x80, 2)};
// 0x03 + 0x7C + 0x80 = 0xFF, with the middle bits skipped.
constexpr Field OptionalForwardCall[] = {Look(0x03, 4), Skip(0x7C), Look(0x80, 2)};
constexpr Field PartyCategory[] = {Look(0xFF, 14).With(Whole).With(Special::Category)};
// The first group's masks add to 0xFF; the two Skip entries after .Next() cover a second octet,
// matching this row's two equal numbers 2, 2.
constexpr Field InformationRequest[] = {Look(0x01, 2), Look(0x02, 2), Skip(0x04), Look(0x08, 2), Look(0x10, 2),
                                        Skip(0x60),    Look(0x80, 2).Next(), Skip(0x0F), Skip(0xF0)};
// Same shape as InformationRequest: 0x03+0x04+0x18+0x20+0x40+0x80 = 0xFF, then a second octet of
// two Skip entries.
constexpr Field Information[] = {Look(0x03, 4), Look(0x04, 2), Skip(0x18), Look(0x20, 2),
                                 Look(0x40, 2), Look(0x80, 2).Next(), Skip(0x0F), Skip(0xF0)};
constexpr Field Continuity[] = {Look(0x01, 2), Stop(0xFE)};
constexpr Field BackwardCall[] = {Look(0x03, 4), Look(0x0C, 4), Look(0x30, 4), Look(0xC0, 4).Next(),
                                  Look(0x01, 2), Look(0x02, 2), Look(0x04, 2), Look(0x08, 2),
                                  Look(0x10, 2), Look(0x20, 2), Look(0xC0, 4)};
// The first group adds to 0xFF. The second ends with LookEnd, whose entry prints with NoPrefix.
constexpr Field Cause[] = {Look(0x0F, 8), Skip(0x10), Look(0x60, 4), Look(0x80, 2).Next(), Look(0x7F, 129),
                           LookEnd(0x80, 2).With(NoPrefix)};
// Entries with mask 0 carry only a Special or Bare and take no bits.
constexpr Field GroupSupervision[] = {Look(0x03, 4), Stop(0).Bare()};
constexpr Field RangeAndStatus[] = {Stop(0).With(RangeStatus)};
constexpr Field SuspendResume[] = {Look(0x01, 2), Stop(0)};
constexpr Field EventInformation[] = {Look(0x7F, 7), Look(0x80, 2).With(Unshifted)};
constexpr Field CongestionLevel[] = {LookEnd(0xFF, 3).With(Whole).With(Congestion).Bare()};
constexpr Field OptionalBackwardCall[] = {Look(0x01, 2), Look(0x02, 2), Look(0x04, 2), Look(0x08, 2),
                                          Look(0x10, 2), Stop(0).Bare()};
// Four two-bit fields covering the octet from the low bits up.
constexpr Field EchoControl[] = {Look(0x03, 4), Look(0x0C, 4), Look(0x30, 4), Look(0xC0, 4)};
constexpr Field MediumRequirement[] = {Look(0xFF, 11).With(Whole).With(MediumSpare)};

// CalledNumber and CallingNumber differ only in the second group: Skip(0x0F) here where
// CallingNumber has Look(0x03) and Look(0x0C). The row's last number is one more than the count of
// groups before DigitsField(): 3 here for two groups.
constexpr Field CalledNumber[] = {Look(0x7F, 5), Look(0x80, 2).Odd().Next(), Skip(0x0F), Look(0x70, 8),
                                  Look(0x80, 2), DigitsField()};
// A single group before the digits, matching the value 2 in this table's row.
constexpr Field SubsequentNumber[] = {Skip(0x7F), Look(0x80, 2).Odd(), DigitsField()};
constexpr Field CallingNumber[] = {Look(0x7F, 5), Look(0x80, 2).Odd().Next(), Look(0x03, 4), Look(0x0C, 4),
                                   Look(0x70, 8), Look(0x80, 2), DigitsField()};
constexpr Field ConnectedNumber[] = {Look(0x7F, 4), Look(0x80, 2).Odd().Next(), Look(0x03, 4), Look(0x0C, 4),
                                     Look(0x70, 4), Skip(0x80), DigitsField()};
// A whole-octet qualifier group comes first, then the CallingNumber layout, giving three groups
// and the value 4 in its row.
constexpr Field GenericNumber[] = {Look(0xFF, 12).With(Whole).With(GenericQualifier).Next(),
                                   Look(0x7F, 5),
                                   Look(0x80, 2).Odd().Next(),
                                   Look(0x03, 4),
                                   Look(0x0C, 4),
                                   Look(0x70, 8),
                                   Look(0x80, 2),
                                   DigitsField()};
// Only the first entry reads bits; the other three take mask 0 and name a Special.
constexpr Field CugInterlock[] = {Look(0xF0, 2), Skip(0).With(CugDigits12), Skip(0).With(CugDigit3),
                                  Stop(0).With(CugCode)};
constexpr Field UuiRequest[] = {Look(0x06, 4), Look(0x18, 4), Look(0x60, 4), Stop(0x80).With(SpareLine)};
constexpr Field UuiResponse[] = {Look(0x06, 4), Look(0x18, 4), Look(0x60, 4), LookEnd(0x80, 2)};
constexpr Field HighLayer[] = {Look(0x03, 1), Look(0x1C, 1), Look(0x60, 4), Look(0x80, 2).Next(),
                               Look(0x7F, 13), Look(0x80, 2).Next(), Look(0x7F, 13), Look(0x80, 2)};
constexpr Field Subaddress[] = {Skip(0x07), Look(0x08, 2), Look(0x70, 2), Look(0x80, 2),
                                Stop(0).With(SubaddressOctets)};

// File names are unique across rows, so FindParamTable's first match is the only one. The three
// rows with an empty Code can be found only by file name.
constexpr ParamTable Tables[] = {
    {"06", "param_06.txt", "Nature of connection indicators", 1, 1, true, true, DigitKind::None, 0, NatureOfConnection},
    {"07", "param_07.txt", "Forward Call Indicator", 0, 0, true, true, DigitKind::None, 0, ForwardCall},
    {"08", "param_08.txt", "Optional Forward call Indicator", 1, 1, true, true, DigitKind::None, 0,
     OptionalForwardCall},
    {"09", "param_09.txt", "Calling partys category", 1, 1, true, true, DigitKind::None, 0, PartyCategory},
    {"0E", "param_0E.txt", "Information request indicators", 2, 2, true, true, DigitKind::None, 0, InformationRequest},
    {"0F", "param_0F.txt", "Information indicators", 2, 2, true, true, DigitKind::None, 0, Information},
    {"10", "param_10.txt", "Continuity", 1, 1, true, true, DigitKind::None, 0, Continuity},
    {"11", "param_11.txt", "Backward Call Indicator", 0, 0, true, true, DigitKind::None, 0, BackwardCall},
    {"12", "param_12.txt", "Cause Indicator", 0, 0, true, true, DigitKind::None, 0, Cause},
    {"15", "param_15.txt", "Circuit group supervision message type", 1, 1, true, true, DigitKind::None, 0,
     GroupSupervision},
    {"16", "param_16.txt", "Range and Status", 0, 0, false, true, DigitKind::None, 0, RangeAndStatus},
    {"22", "param_22.txt", "Suspend/Resume indicators", 1, 1, false, true, DigitKind::None, 0, SuspendResume},
    {"24", "param_24.txt", "Event Information", 1, 1, true, true, DigitKind::None, 0, EventInformation},
    {"27", "param_27.txt", "Automatic Congestion level", 1, 1, true, true, DigitKind::None, 0, CongestionLevel},
    {"29", "param_29.txt", "Optional Backward call Indicator", 1, 1, true, true, DigitKind::None, 0,
     OptionalBackwardCall},
    {"37", "param_37.txt", "Echo control Indicator", 1, 1, true, true, DigitKind::None, 0, EchoControl},
    {"3E", "param_3E.txt", "Transmission medium requirement", 1, 1, true, true, DigitKind::None, 0, MediumRequirement},
    {"04", "param_04.txt", "Called partys number", 4, 11, true, true, DigitKind::Called, 3, CalledNumber},
    {"05", "param_05.txt", "Subsequent number", 2, 9, true, true, DigitKind::Subsequent, 2, SubsequentNumber},
    {"0A", "param_0A.txt", "Calling partys number", 4, 12, true, true, DigitKind::Calling, 3, CallingNumber},
    {"21", "param_21.txt", "Connected number", 4, 11, true, true, DigitKind::Connected, 3, ConnectedNumber},
    {"C0", "param_C0.txt", "Generic number", 4, 12, true, true, DigitKind::Calling, 4, GenericNumber},
    {"1A", "param_1A.txt", "CUG interlock code", 4, 4, false, false, DigitKind::None, 0, CugInterlock},
    {"", "par_2A_0.txt", "", 0, 0, false, false, DigitKind::None, 0, UuiRequest},
    {"", "par_2A_1.txt", "", 0, 0, false, false, DigitKind::None, 0, UuiResponse},
    {"", "atp03_7D.txt", "High Layer Compatibility", 0, 0, true, true, DigitKind::None, 0, HighLayer},
    {"", "atp03_71.txt", "Called Party Subaddress", 0, 0, false, true, DigitKind::None, 0, Subaddress},
};

// Rows are numbered 1 to 48 in order. The flag is true only on rows whose mask is 0x80, and
// consecutive masks such as 0x1F, 0x60 and 0x80 fill one octet.
constexpr UsiField Usi[] = {
    {1, "param_1D.txt", Look(0x1F, 6), false},
    {2, "param_1D.txt", Look(0x60, 4), false},
    {3, "param_1D.txt", Look(0x80, 2), false},
    {4, "param_1D.txt", Look(0x1F, 6), false},
    {5, "param_1D.txt", Look(0x60, 2), false},
    {6, "param_1D.txt", Look(0x80, 2), true},
    {7, "par_1D_2.txt", Look(0x03, 1), false},
    {8, "par_1D_2.txt", Look(0x0C, 1), false},
    {9, "par_1D_2.txt", Look(0x70, 4), false},
    {10, "par_1D_2.txt", Look(0x80, 2), true},
    {11, "par_1D_2.txt", Look(0x1F, 6), false},
    {12, "par_1D_2.txt", Look(0x60, 1), false},
    {13, "par_1D_2.txt", Look(0x80, 2), true},
    {14, "param_1D.txt", Look(0x1F, 9), false},
    {15, "param_1D.txt", Look(0x60, 4), false},
    {16, "param_1D.txt", Look(0x80, 2), true},
    {17, "par_1D_3.txt", Look(0x1F, 26), false},
    {18, "par_1D_3.txt", Look(0x20, 2), false},
    {19, "par_1D_3.txt", Look(0x40, 2), false},
    {20, "par_1D_3.txt", Look(0x80, 2), true},
    {21, "par_1D_3.txt", Skip(0x01), false},
    {22, "par_1D_3.txt", Look(0x02, 2), false},
    {23, "par_1D_3.txt", Look(0x04, 2), false},
    {24, "par_1D_3.txt", Look(0x08, 2), false},
    {25, "par_1D_3.txt", Look(0x10, 2), false},
    {26, "par_1D_3.txt", Look(0x60, 4), false},
    {27, "par_1D_3.txt", Look(0x80, 2).With(Unshifted), true},
    {28, "par_1D_3.txt", Skip(0x01), false},
    {29, "par_1D_3.txt", Look(0x02, 2), false},
    {30, "par_1D_3.txt", Look(0x04, 2), false},
    {31, "par_1D_3.txt", Look(0x08, 2), false},
    {32, "par_1D_3.txt", Look(0x10, 2), false},
    {33, "par_1D_3.txt", Look(0x20, 2), false},
    {34, "par_1D_3.txt", Look(0x40, 2), false},
    {35, "par_1D_3.txt", Look(0x80, 2), true},
    {36, "par_1D_3.txt", Look(0x07, 5), false},
    {37, "par_1D_3.txt", Look(0x18, 4), false},
    {38, "par_1D_3.txt", Look(0x60, 4), false},
    {39, "par_1D_3.txt", Look(0x80, 2), true},
    {40, "par_1D_3.txt", Skip(0x3F), false},
    {41, "par_1D_3.txt", Look(0x60, 2).With(Bit7), false},
    {42, "par_1D_3.txt", Look(0x80, 2).With(Unshifted), true},
    {43, "param_1D.txt", Look(0x1F, 2), false},
    {44, "param_1D.txt", Look(0x60, 4), false},
    {45, "param_1D.txt", Look(0x80, 2), true},
    {46, "param_1D.txt", Look(0x1F, 2), false},
    {47, "param_1D.txt", Look(0x60, 4), false},
    {48, "param_1D.txt", Look(0x80, 2), false},
};

// The number is 1 for ssf.txt and si.txt, which LookupCodeText keys by one character, and 2 for
// msg_type.txt, keyed by the two-character type code.
constexpr CodeTable Codes[] = {{"ssf.txt", 1}, {"si.txt", 1}, {"msg_type.txt", 2}};

} // namespace

std::span<const ParamTable> ParamTables()
{
    // The span refers to the static array, so it stays valid for the life of the program.
    return Tables;
}

const ParamTable* FindParamTable(std::string_view file)
{
    // A linear scan by file name that returns nullptr when no row matches.
    for (const auto& table : Tables) {
        if (table.File == file)
            return &table;
    }
    return nullptr;
}

std::span<const UsiField> UserServiceFields()
{
    return Usi;
}

std::span<const CodeTable> CodeTables()
{
    return Codes;
}

} // namespace kestova::n7
