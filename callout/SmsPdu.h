#pragma once
// The SMS-SUBMIT PDU of the SMS test in PDU mode: no service centre, an
// international destination, the text's 7-bit values packed into octets.

#include <string>

namespace kestova {

// The longest text one message holds.
inline constexpr std::size_t SmsMaxChars = 160;

// Octets of the text's characters (top bit cleared) packed seven bits each.
std::string PackSeptets(const std::string& text);
// Upper-case hexadecimal PDU to the destination's digits (anything else in
// it is passed over); the text is cut to SmsMaxChars.
std::string SmsSubmitPdu(const std::string& destination, const std::string& text);
// The octet count "AT+CMGS=" announces: the PDU without its SMSC length octet.
int PduOctetCount(const std::string& pdu);

} // namespace kestova
