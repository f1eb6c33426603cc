#include "callout/EmailMessage.h"

#include "core/Settings.h"
#include "core/TextRoutines.h"

#include <algorithm>
#include <string_view>

namespace kestova {

MailAddressTexts EmailDestinations(const ViewerSettings& settings, const TCallOutRecord& record, bool helpDeskOnly,
                                   bool compressed)
{
    MailAddressTexts t;
    if (compressed) {
        t.MailTo = settings.CompressedEMail;
    } else if (helpDeskOnly) {
        t.MailTo = settings.HelpDeskEmailAddress;
    } else {
        t.MailTo = record.EmailList1.Get();
        if (!record.EmailList2.Get().empty())
            t.MailTo += ";" + record.EmailList2.Get();
        if (!t.MailTo.empty())
            t.MailCc = settings.HelpDeskEmailAddress;
        else
            t.MailTo = settings.HelpDeskEmailAddress;
        t.MailBcc = settings.AdditionalEmailDests;
    }
    // Not cut to a length: the two persons' lists together can be longer
    // than 255 characters, and a cut address goes astray.
    return t;
}

std::string EnvelopeAddress(const std::string& address)
{
    // A hand-edited line break would end the command early and send the rest
    // as a command of its own; the address before it is kept.
    const std::string text = TrimStr(FirstLine(address));
    const std::size_t lt = text.find('<');
    return lt != std::string::npos && lt > 0 ? text.substr(lt) : text;
}

std::vector<MailRecipient> BuildRcptList(const MailAddressTexts& texts)
{
    std::vector<MailRecipient> list;
    const auto add = [&list](const std::string& text, bool blind) {
        std::size_t from = 0;
        while (true) {
            const std::size_t semi = text.find(';', from);
            const std::string piece = TrimStr(text.substr(from, semi == std::string::npos ? semi : semi - from));
            list.push_back({EnvelopeAddress(piece), blind});
            if (semi == std::string::npos)
                break;
            from = semi + 1;
        }
    };
    add(texts.MailTo, false);
    if (!texts.MailCc.empty())
        add(texts.MailCc, false);
    if (!texts.MailBcc.empty())
        add(texts.MailBcc, true);
    return list;
}

std::string EmailSubject(const std::string& exchangeName, const std::string& shortTime, const std::string& shortDate)
{
    return "Urgent Alarm : " + exchangeName + " at " + shortTime + "/" + shortDate;
}

std::vector<std::string> EmailBodyHead(const TCallOutRecord& r, const std::string& nextScheduleStart)
{
    const std::string till = nextScheduleStart.empty() ? std::string("\"undefined\"") : nextScheduleStart;
    return {
        " CallOut Period   : " + r.ScheduleStart.Get() + " till " + till,
        " First Call-Out   : " + r.Person1.Get(),
        " Tel1 : " + r.Number1.Get() + " Tel2 : " + r.Standby1.Get(),
        " Standby Call-Out : " + r.Person2.Get(),
        " Tel1 : " + r.Number2.Get() + " Tel2 : " + r.Standby2.Get(),
        std::string(69, '-'),
    };
}

std::vector<std::string> CompressEmailBody(std::vector<std::string> body, bool smsShortFlag)
{
    std::vector<std::string> kept;
    for (const std::string& line : body) {
        std::string out;
        bool blank = false;
        bool onlyDashes = true;
        for (char c : line) {
            if (c == ' ') {
                blank = true;
                continue;
            }
            if (blank && !out.empty())
                out += ' ';
            blank = false;
            out += c;
            if (c != '-')
                onlyDashes = false;
        }
        if (!onlyDashes)
            kept.push_back(std::move(out));
    }
    kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(5, kept.size())));
    if (smsShortFlag) {
        std::vector<std::string> shortBody;
        for (std::size_t i = 0; i < kept.size(); ++i)
            if (i == 0 || kept[i].find("ALARM TYPE") != std::string::npos)
                shortBody.push_back(kept[i]);
        kept = std::move(shortBody);
    }
    return kept;
}

std::string FitBodyLine(const std::string& line, std::size_t room)
{
    std::string out = OneLine(line);
    if (room > 0 && out.size() >= room)
        out.resize(room - 1);
    return out;
}

namespace {

bool AllAscii(std::string_view text)
{
    return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 127; });
}

// A header's text as it may stand in a header: as it is when it is ASCII,
// otherwise as encoded words of the body's character set, folded so that no
// word passes 75 characters. A phrase (the name before an address) keeps
// literal only the few characters a phrase's encoded word may hold.
std::string HeaderText(const std::string& text, bool phrase = false)
{
    if (AllAscii(text))
        return text;
    static constexpr char kHex[] = "0123456789ABCDEF";
    static constexpr std::string_view kOpen = "=?iso-8859-1?Q?";
    static constexpr std::string_view kClose = "?=";
    constexpr std::size_t room = 75 - kOpen.size() - kClose.size();
    std::string out;
    std::string word;
    const auto flush = [&] {
        out += (out.empty() ? "" : "\r\n ") + std::string(kOpen) + word + std::string(kClose);
        word.clear();
    };
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        std::string piece;
        if (c == ' ')
            piece = "_";
        else if (phrase ? (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')
                              || std::string_view("!*+-/").find(c) != std::string_view::npos
                        : u > 32 && u < 127 && c != '=' && c != '?' && c != '_')
            piece = std::string(1, c);
        else
            piece = {'=', kHex[u >> 4], kHex[u & 15]};
        if (word.size() + piece.size() > room)
            flush();
        word += piece;
    }
    flush();
    return out;
}

// A sender written as a name and an address in angle brackets: only the
// name may be encoded, the address goes as it stands.
std::string AddressHeaderText(const std::string& text)
{
    const std::size_t lt = text.find('<');
    if (lt == std::string::npos || lt == 0)
        return text;
    std::string name = TrimStr(text.substr(0, lt));
    if (AllAscii(name))
        return text;
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    return HeaderText(name, true) + " " + text.substr(lt);
}

// A ";" list of recipients: each name encoded as a sender's is, the
// addresses and the separators as they stand.
std::string AddressListHeaderText(const std::string& text)
{
    std::string out;
    std::size_t from = 0;
    while (true) {
        const std::size_t semi = text.find(';', from);
        const std::string piece = text.substr(from, semi == std::string::npos ? semi : semi - from);
        const std::size_t begin = piece.find_first_not_of(" \t");
        if (begin == std::string::npos) {
            out += piece;
        } else {
            const std::size_t end = piece.find_last_not_of(" \t") + 1;
            out += piece.substr(0, begin) + AddressHeaderText(piece.substr(begin, end - begin)) + piece.substr(end);
        }
        if (semi == std::string::npos)
            return out;
        out += ';';
        from = semi + 1;
    }
}

} // namespace

std::string MailData(const MailMessage& m)
{
    std::string data;
    const auto header = [&data](const char* name, const std::string& value) {
        data += name;
        data += ": ";
        data += OneLine(value);
        data += "\r\n";
    };
    const std::string from = AddressHeaderText(OneLine(m.From));
    for (const char* name : {"From", "Reply-To", "Return-Path"})
        data += std::string(name) + ": " + from + "\r\n";
    data += "To: " + AddressListHeaderText(OneLine(m.To)) + "\r\n";
    if (!m.Cc.empty())
        data += "Cc: " + AddressListHeaderText(OneLine(m.Cc)) + "\r\n";
    // Folded by HeaderText itself.
    data += "Subject: " + HeaderText(OneLine(m.Subject)) + "\r\n";
    header("Date", m.Date);
    header("MIME-Version", "1.0");
    header("Content-Type", "text/plain; charset=\"iso-8859-1\"");
    header("Content-Transfer-Encoding", "8bit");
    data += "\r\n";
    for (const std::string& line : m.Body) {
        data += FitBodyLine(line);
        data += "\r\n";
    }
    return data;
}

} // namespace kestova
