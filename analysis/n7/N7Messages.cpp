// ISUP message bodies: the fixed part, the pointers of the variable part and
// the optional part, each parameter handed to its decoder.

#include "analysis/n7/N7Decoder.h"
#include "analysis/n7/N7TextEnds.h"

#include <array>
#include <algorithm>

namespace kestova {

namespace {

constexpr std::array<std::string_view, 16> NotUsed = {"1D", "1C", "1E", "2A", "2B", "31", "2F", "27",
                                                      "20", "21", "1F", "24", "30", "28", "2E", "2D"};
constexpr std::array<std::string_view, 6> KnownOnly = {"11", "12", "13", "14", "15", "16"};
constexpr std::array<std::string_view, 19> Decodable = {"06", "09", "2C", "18", "1A", "17", "29",
                                                        "1B", "19", "07", "05", "04", "03", "01",
                                                        "0C", "10", "0E", "02", "0D"};
constexpr std::array<std::string_view, 15> OptionalDecoded = {"37", "29", "12", "2A", "20", "0A", "08", "03",
                                                              "27", "11", "21", "1D", "1A", "C0", "15"};

template <std::size_t N>
bool In(const std::array<std::string_view, N>& table, std::string_view code)
{
    return std::find(table.begin(), table.end(), code) != table.end();
}

} // namespace

int N7Decoder::ClassifyMessageType(std::string_view Code)
{
    if (In(NotUsed, Code))
        return 0;
    if (In(KnownOnly, Code))
        return 1;
    if (In(Decodable, Code))
        return 2;
    return 4;
}

void N7Decoder::DecodeMandatoryVariable(int pointerPos, std::string_view code, std::string_view messageType)
{
    const int at = pointerPos + 2 * OctetAt(pointerPos);
    const int length = OctetAt(at);
    RequireText(at + 1 + 2 * length);
    DecodeParameter(code, length, at + 2, messageType);
}

// False when the message ends here: no optional part, or a pointer that
// does not point at the next octet.
bool N7Decoder::StrictOptionalPointer(int pointerPos)
{
    const int pointer = OctetAt(pointerPos);
    if (pointer == 0)
        return false;
    if (pointer != 1) {
        AddDecodedLine("!!!!!!!! Optional part is not correct started !!!!!!!!!!");
        return false;
    }
    WalkOptionalPart(pointerPos + 2);
    return true;
}

void N7Decoder::WalkOptionalPart(int S)
{
    // The zeros end a body that lacks its end-of-optional-parameters octet;
    // they stand for no parameter's length or value.
    const int collected = static_cast<int>(N7HexText.size());
    N7HexText += "000000";
    if (N7HexText.size() > 255)
        N7HexText.resize(255);
    int k = 0;
    for (;;) {
        // A body filling the text up to 255 characters leaves no room for
        // the zeros; ending on its last octet it ends just as well.
        if (S + k == collected + 1)
            return;
        // Further on, a pointer or length points past the dump.
        if (S + k + 1 > collected)
            throw n7::TextEnds();
        const std::string code{CharAt(S + k), CharAt(S + k + 1)};
        if (code == "00")
            return;
        const int length = OctetAt(S + k + 2);
        if (S + k + 3 + 2 * length > collected)
            throw n7::TextEnds();
        DecodeOptionalParameter(code, length, S + k + 4);
        k += 2 * length + 4;
    }
}

void N7Decoder::DecodeOptionalParameter(std::string_view Code, int L, int P)
{
    if (In(OptionalDecoded, Code))
        return DecodeParameter(Code, L, P);
    AddDecodedLine("  Undecoded Optional Parameter");
    AddDecodedLine("  ----------------------------");
    std::string line = " ";
    for (int k = 0; k < L + 2; ++k) {
        const int at = P - 4 + 2 * k;
        line += ' ';
        line += CharAt(at);
        line += CharAt(at + 1);
    }
    AddDecodedLine(line);
}

void N7Decoder::DecodeIsupMessage(std::string_view Code)
{
    if (Code == "01") {  // IAM
        DecodeParameter("06", 1, 17);
        DecodeParameter("07", 2, 19);
        DecodeParameter("09", 1, 23);
        DecodeParameter("3E", 1, 25);
        DecodeMandatoryVariable(27, "04");
        const int pointer = OctetAt(29);
        if (pointer != 0)
            WalkOptionalPart(29 + 2 * pointer);
    } else if (Code == "02") {  // SAM
        DecodeMandatoryVariable(17, "05");
    } else if (Code == "03") {  // INR
        DecodeParameter("0E", 2, 17);
        StrictOptionalPointer(21);
    } else if (Code == "04") {  // INF
        DecodeParameter("0F", 2, 17);
        StrictOptionalPointer(21);
    } else if (Code == "05") {  // COT
        DecodeParameter("10", 1, 17);
    } else if (Code == "06" || Code == "07") {  // ACM, CON
        DecodeParameter("11", 2, 17);
        StrictOptionalPointer(21);
    } else if (Code == "09" || Code == "10") {  // ANM, RLC
        StrictOptionalPointer(17);
    } else if (Code == "0C") {  // REL
        DecodeMandatoryVariable(17, "12");
        const int pointer = OctetAt(19);
        if (pointer != 0)
            WalkOptionalPart(19 + 2 * pointer);
    } else if (Code == "0D" || Code == "0E") {  // SUS, RES
        DecodeParameter("22", 1, 17);
        if (std::string{CharAt(19), CharAt(20)} != "00") {
            AddDecodedLine("!!!!!!!!! Unexpected parameter value !!!!!!!!!!!");
            AddDecodedLine("!!!!!!!!! Value 00 expected !!!!!!!!!!!!!!!!!!!!");
        }
    } else if (Code == "17" || Code == "29") {  // GRS, GRA: no supervision type octet before the pointer
        DecodeMandatoryVariable(17, "16", Code);
    } else if (Code == "18" || Code == "19" || Code == "1A" || Code == "1B") {
        DecodeParameter("15", 1, 17);
        DecodeMandatoryVariable(19, "16", Code);
    } else if (Code == "2C") {  // CPG
        DecodeParameter("24", 1, 17);
        StrictOptionalPointer(19);
    }
}

} // namespace kestova
