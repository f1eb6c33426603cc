/*
 * Builds the hex PDU text from fixed header octets, the destination's digits as swapped
 * semi-octets and the text's packed 7-bit values.
 */
#include "callout/SmsPdu.h"

#include <cstdint>
#include <cstdio>

namespace kestova {

namespace {

std::string Hex2(unsigned value)
{
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02X", value & 0xFFu);
    return buf;
}

} // namespace

std::string PackSeptets(const std::string& text)
{
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char ch : text) {
        // Each character's seven bits go above the bits still waiting, and every full octet leaves
        // at once. For "AB" (0x41, 0x42), 0x41 goes out, then 0x21 holds the last six bits.
        bits |= (static_cast<unsigned char>(ch) & 0x7Fu) << count;
        count += 7;
        while (count >= 8) {
            out += static_cast<char>(bits & 0xFFu);
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0)
        out += static_cast<char>(bits & 0xFFu);
    return out;
}

std::string SmsSubmitPdu(const std::string& typed, const std::string& fullText)
{
    // A number typed as "+41 79 ..." is still the digits the address holds.
    std::string destination;
    for (char c : typed)
        if (c >= '0' && c <= '9')
            destination += c;
    const std::string text = fullText.substr(0, SmsMaxChars);
    std::string pdu = "001100" + Hex2(static_cast<unsigned>(destination.size())) + "91";
    for (std::size_t i = 0; i < destination.size(); i += 2) {
        // Digits go in swapped pairs, with an odd last digit padded by F: "12345" gives "2143F5".
        pdu += i + 1 < destination.size() ? destination[i + 1] : 'F';
        pdu += destination[i];
    }
    pdu += "0000AA" + Hex2(static_cast<unsigned>(text.size()));
    for (char octet : PackSeptets(text))
        pdu += Hex2(static_cast<unsigned char>(octet));
    return pdu;
}

int PduOctetCount(const std::string& pdu)
{
    // Drops the two hex characters of the leading service-centre length octet; a 30-character PDU
    // announces 14.
    return static_cast<int>((pdu.size() - 2) / 2);
}

} // namespace kestova
