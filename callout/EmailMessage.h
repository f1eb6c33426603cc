#pragma once
// What a call-out e-mail says and to whom: the recipient texts of a run, the
// list the client sends to, the header fields and the body, plain or
// compressed for SMS gateways.

#include "callout/CallOutRecord.h"

#include <string>
#include <vector>

namespace kestova {

struct ViewerSettings;

// Room the client gives a body line: 998 characters and the CR LF.
inline constexpr std::size_t MailLineRoom = 999;

struct MailAddressTexts {
    std::string MailTo;
    std::string MailCc;
    std::string MailBcc;
};

// Who gets the e-mail: compressed to the gateways, help desk only, or the
// persons of record with the help desk in copy.
MailAddressTexts EmailDestinations(const ViewerSettings& settings, const TCallOutRecord& record, bool helpDeskOnly,
                                   bool compressed);

struct MailRecipient {
    std::string Address;  // "<a@b>" or as written; empty pieces stay
    bool Blind = false;   // from MailBcc: gets the mail, shown nowhere
};

// MailTo, MailCc and MailBcc split at ";", each piece trimmed and cut to its
// part from "<" when "<" stands after its first character.
std::vector<MailRecipient> BuildRcptList(const MailAddressTexts& texts);
// The part of an address from "<" on when "<" follows its first character;
// only its first line counts.
std::string EnvelopeAddress(const std::string& text);

// "Urgent Alarm : " + exchange + " at " + time + "/" + date (short formats).
std::string EmailSubject(const std::string& exchangeName, const std::string& shortTime, const std::string& shortDate);

// The schedule part of the body; the reports' lines follow it.
std::vector<std::string> EmailBodyHead(const TCallOutRecord& record, const std::string& nextScheduleStart);

// The body for SMS gateways, made from the body of the e-mail before it.
std::vector<std::string> CompressEmailBody(std::vector<std::string> body, bool smsShortFlag);

// A body line as the client sends it: CR and LF inside it become blanks; a
// line as long as room or longer is cut to room - 1 characters.
std::string FitBodyLine(const std::string& line, std::size_t room = MailLineRoom);

// The header block (CR LF lines and the empty line), Bcc left out, and the
// body lines after it: the data the mail request sends.
struct MailMessage {
    std::string From;
    std::string To;
    std::string Cc;
    std::string Subject;
    std::string Date;  // RFC 5322 date
    std::vector<std::string> Body;
};
std::string MailData(const MailMessage& message);

} // namespace kestova
