/*
 * Tests the call-out e-mail in two layers. The free functions come first: choosing destinations,
 * building the recipient list, the body head, compression, line fitting and the Latin-1 encoded
 * words in headers. Then whole engine runs, in which SmtpEmail talks to a LoopbackSmtp and the
 * tests check the server's recorded commands and data together with the call-out log. The run
 * fixture writes the schedule file and settings, routes the engine's e-mail to the loopback port,
 * and steps the engine until no call-out is pending.
 */
#include <gtest/gtest.h>

#include "callout/EmailMessage.h"
#include "callout/SmtpEmail.h"
#include "tests/EventSpin.h"
#include "tests/FailingReads.h"
#include "tests/callout/CallOutEngineRig.h"
#include "tests/callout/LoopbackSmtp.h"

#include <QTcpServer>

#include <filesystem>
#include <functional>

namespace kestova {
namespace {

using namespace test;

// Marks blind recipients with "bcc " so that a flat string list can show which addresses are
// blind.
std::vector<std::string> Addresses(const std::vector<MailRecipient>& list)
{
    std::vector<std::string> out;
    for (const MailRecipient& r : list)
        out.push_back((r.Blind ? "bcc " : "") + r.Address);
    return out;
}

TEST(EmailMessageTest, DestinationsAndRecipientList)
{
    ViewerSettings c;
    c.HelpDeskEmailAddress = "help@x";
    c.AdditionalEmailDests = "extra@x";
    c.CompressedEMail = "sms@gw;";
    TCallOutRecord r;
    r.EmailList1.Set("Anna Berg <anna@x>");

    // Both flags false gives the person's list as To and the help desk as Cc.
    MailAddressTexts all = EmailDestinations(c, r, false, false);
    EXPECT_EQ(all.MailTo, "Anna Berg <anna@x>");
    EXPECT_EQ(all.MailCc, "help@x");
    // The order is To pieces, then Cc, then the additional destinations as blind. Only the "Name
    // <addr>" piece is reduced to its bracket form.
    EXPECT_EQ(Addresses(BuildRcptList(all)), (Strings{"<anna@x>", "help@x", "bcc extra@x"}));

    r.EmailList2.Set("bert@x ; ");
    // "bert@x ; " gives "bert@x" and an empty piece; empty pieces stay in the list.
    EXPECT_EQ(Addresses(BuildRcptList(EmailDestinations(c, r, false, false))),
              (Strings{"<anna@x>", "bert@x", "", "help@x", "bcc extra@x"}));

    // With the first flag set, only the help desk is left.
    EXPECT_EQ(Addresses(BuildRcptList(EmailDestinations(c, r, true, false))), (Strings{"help@x"}));
    // With the second flag set, only the compressed address remains, with the empty piece after
    // its ";", and no blind copy.
    EXPECT_EQ(Addresses(BuildRcptList(EmailDestinations(c, r, false, true))), (Strings{"sms@gw", ""}));

    // No address at all: the help desk alone, empty when it is empty too.
    TCallOutRecord none;
    c.HelpDeskEmailAddress.clear();
    const MailAddressTexts empty = EmailDestinations(c, none, false, false);
    EXPECT_EQ(empty.MailTo, "");
    EXPECT_EQ(empty.MailCc, "");
    // With nothing to send to, one empty entry remains ahead of the blind copy.
    EXPECT_EQ(Addresses(BuildRcptList(empty)), (Strings{"", "bcc extra@x"}));

    // "<" as the first character keeps the whole piece.
    EXPECT_EQ(EnvelopeAddress("<a@b>"), "<a@b>");
    EXPECT_EQ(EnvelopeAddress("K <k@x>"), "<k@x>");
    EXPECT_EQ(EmailDestinations(c, none, true, false).MailTo.size(), 0u);
    c.CompressedEMail = std::string(300, 'a');
    // 300 characters come back whole, so nothing is cut at 255.
    EXPECT_EQ(EmailDestinations(c, none, false, true).MailTo.size(), 300u);
}

TEST(EmailMessageTest, BodyHeadAndCompression)
{
    TCallOutRecord r;
    r.ScheduleStart.Set("2026, 12, 01, 08:00 ");
    r.Person1.Set("Anna");
    // An empty end time shows as the quoted "undefined". The head is six lines, the last a rule of
    // 69 dashes.
    const Strings head = EmailBodyHead(r, "");
    ASSERT_EQ(head.size(), 6u);
    EXPECT_EQ(head[0], " CallOut Period   : 2026, 12, 01, 08:00  till \"undefined\"");
    EXPECT_EQ(head[1], " First Call-Out   : Anna");
    EXPECT_EQ(head[5], std::string(69, '-'));
    EXPECT_EQ(EmailBodyHead(r, "2026, 12, 08, 08:00 ")[0],
              " CallOut Period   : 2026, 12, 01, 08:00  till 2026, 12, 08, 08:00 ");

    Strings body = head;
    body.insert(body.end(), {"  ALARM TYPE   :  FIRE  ", "   ", "  EXCHANGE   NORTH", "--- ---", "ALARM TYPE : X"});
    // The six head lines, blank lines and the dash line go. Runs of spaces collapse to one and the
    // ends are trimmed, so "  ALARM TYPE   :  FIRE  " becomes "ALARM TYPE : FIRE".
    EXPECT_EQ(CompressEmailBody(body, false), (Strings{"ALARM TYPE : FIRE", "EXCHANGE NORTH", "ALARM TYPE : X"}));
    body.insert(body.begin() + 6, "REPORT 1");
    // With the flag set, the result begins at the REPORT line and the exchange line is left out.
    EXPECT_EQ(CompressEmailBody(body, true), (Strings{"REPORT 1", "ALARM TYPE : FIRE", "ALARM TYPE : X"}));
}

TEST(EmailMessageTest, BodyLinesFitTheClientsRoom)
{
    EXPECT_EQ(FitBodyLine("abc", 4), "abc");
    // The room includes one place held back: with room 4, at most 3 characters are kept.
    EXPECT_EQ(FitBodyLine("abcd", 4), "abc");
    EXPECT_EQ(FitBodyLine("abcdefg", 4), "abc");
    EXPECT_EQ(FitBodyLine(std::string(2000, 'x')).size(), MailLineRoom - 1);
    // Each CR or LF becomes a space, so one body line can never become two.
    EXPECT_EQ(FitBodyLine("a\rb\nc"), "a b c");
}

// A header holds ASCII only: a site name with letters above 127 goes into
// the subject as encoded words of the body's character set.
TEST(EmailMessageTest, SubjectWithLettersAbove127IsEncoded)
{
    MailMessage m;
    m.From = "k@x";
    m.To = "a@x";
    m.Date = "14 Dec 2026 12:00:00 +0000";
    m.Body = {"T\xE9l"};
    m.Subject = EmailSubject("K\xF6ln", "12:00", "14.12.26");
    // In the subject, spaces become "_" and 0xF6 becomes "=F6". The body's 0xE9 goes unencoded
    // under the 8bit transfer encoding.
    EXPECT_EQ(MailData(m), "From: k@x\r\nReply-To: k@x\r\nReturn-Path: k@x\r\nTo: a@x\r\n"
                           "Subject: =?iso-8859-1?Q?Urgent_Alarm_:_K=F6ln_at_12:00/14.12.26?=\r\n"
                           "Date: 14 Dec 2026 12:00:00 +0000\r\nMIME-Version: 1.0\r\n"
                           "Content-Type: text/plain; charset=\"iso-8859-1\"\r\n"
                           "Content-Transfer-Encoding: 8bit\r\n\r\nT\xE9l\r\n");

    // A long one is folded into words of at most 75 characters.
    m.Subject = EmailSubject(std::string(40, '\xC4') + "=?_", "12:00", "14.12.26");
    const std::string data = MailData(m);
    const std::size_t from = data.find("Subject: ") + 9;
    // Everything from after "Subject: " up to the CR LF before "Date:", folded lines included.
    const std::string folded = data.substr(from, data.find("\r\nDate:") - from);
    std::string decoded;
    std::size_t at = 0;
    while (true) {
        // Folded words are joined by CR LF and one space.
        const std::size_t end = folded.find("\r\n ", at);
        const std::string word = folded.substr(at, end == std::string::npos ? end : end - at);
        EXPECT_LE(word.size(), 75u) << word;
        ASSERT_TRUE(word.starts_with("=?iso-8859-1?Q?") && word.ends_with("?=")) << word;
        // 15 is the length of "=?iso-8859-1?Q?"; 17 adds the two characters of "?=".
        const std::string q = word.substr(15, word.size() - 17);
        for (std::size_t i = 0; i < q.size(); ++i) {
            ASSERT_LT(static_cast<unsigned char>(q[i]), 128u);
            ASSERT_EQ(q.find_first_of(" ?"), std::string::npos) << q;
            if (q[i] == '_')
                decoded += ' ';
            else if (q[i] == '=')
                decoded += static_cast<char>(std::stoi(q.substr(i + 1, 2), nullptr, 16)), i += 2;
            else
                decoded += q[i];
        }
        if (end == std::string::npos)
            break;
        // Skips the three characters of the CR LF space fold.
        at = end + 3;
    }
    // Decoding every word must give back the whole subject, "=?_" included, so those Q specials
    // were escaped.
    EXPECT_EQ(decoded, m.Subject);
}

// Only a sender's name may be encoded; its address goes as it stands.
TEST(EmailMessageTest, SenderNameWithLettersAbove127IsEncoded)
{
    // Quotes around a name are dropped and its comma becomes =2C. A letter above 127 in the
    // address part leaves the whole value unencoded.
    const struct {
        const char* own;
        const char* header;
    } cases[] = {
        {"Kestova <k@x>", "Kestova <k@x>"},
        {"K\xF6ln Alarm <k@x>", "=?iso-8859-1?Q?K=F6ln_Alarm?= <k@x>"},
        {"\"M\xFCller, Site\" <k@x>", "=?iso-8859-1?Q?M=FCller=2C_Site?= <k@x>"},
        {"k\xF6@x", "k\xF6@x"},
    };
    for (const auto& c : cases) {
        MailMessage m;
        m.From = c.own;
        m.To = "a@x";
        const std::string want = c.header;
        EXPECT_TRUE(MailData(m).starts_with("From: " + want + "\r\nReply-To: " + want + "\r\nReturn-Path: " + want
                                            + "\r\nTo: a@x\r\n"))
            << MailData(m);
    }
}

TEST(EmailMessageTest, RecipientNamesWithLettersAbove127AreEncoded)
{
    // Each piece of the list is encoded on its own, and the separators and spaces between pieces
    // stay as written.
    const struct {
        const char* list;
        const char* header;
    } cases[] = {
        {"Anna <anna@x>;;bert@x", "Anna <anna@x>;;bert@x"},
        {"J\xF6rg <j@x>; bert@x", "=?iso-8859-1?Q?J=F6rg?= <j@x>; bert@x"},
        {"a@x; \"M\xFCller, Site\" <m@x> ;", "a@x; =?iso-8859-1?Q?M=FCller=2C_Site?= <m@x> ;"},
        {"j\xF6@x;Anna <anna@x>", "j\xF6@x;Anna <anna@x>"},
    };
    for (const auto& c : cases) {
        MailMessage m;
        m.From = "k@x";
        m.To = c.list;
        m.Cc = c.list;
        const std::string data = MailData(m);
        const std::string want = c.header;
        EXPECT_NE(data.find("\r\nTo: " + want + "\r\nCc: " + want + "\r\n"), std::string::npos) << data;
    }
}

// Whole runs of the engine with the e-mail sent to the loopback server.
class SmtpEmailRunTest : public CallOutEngineRig {
protected:
    SmtpEmailRunTest()
    {
        ViewerSettings& c = settings;
        c.DoEmails = true;
        c.EmailServer = "127.0.0.1";
        c.OwnEmailAddress = "Kestova <kestova@x>";
        c.HelpDeskEmailAddress = "help@x";
        c.AdditionalEmailDests = "blind@x";
        c.ExchangeName = "North";
        // Schedule entries 7) and 8) are the two e-mail lists; 7) ends in ";", so an empty piece
        // sits between the two in the To header.
        test::WriteBytes(dir + "Kestova.sch",
                         "2026, 12, 01, 08:00 Dec,Tue 1) Anna 2) Bert 3) 111 4) 112 5) 221 6) 222 "
                         "7) Anna <anna@x>; 8) bert@x 9) 0791 10) 0792\r\n");
        // Routes the rig's e-mail to the SmtpEmail aimed at the loopback server; some tests point
        // it elsewhere.
        emailUsed = &smtp;
    }
    // Steps the run; the clock stands while an e-mail session is open, so
    // only the peer decides how it ends.
    bool RunToEnd()
    {
        CallOutEngine& e = Engine();
        // The step runs until CallOutPending clears or the 20000 limit passes.
        return SpinUntil([this] { return !shared.CallOutPending; },
                         [&] {
                             e.HandleAlarmCenter();
                             if (shared.CallOutState != 6210 && shared.CallOutState != 6211) {
                                 clock.AdvanceMs(1000);
                                 e.OnTimerTick();
                             }
                         },
                         20000);
    }
    // Keeps the text after "RCPT TO:", brackets included, in the order sent.
    static Strings Rcpts(const LoopbackSmtp::Session& s)
    {
        Strings out;
        for (const std::string& c : s.Commands)
            if (c.rfind("RCPT TO:", 0) == 0)
                out.push_back(c.substr(8));
        return out;
    }

    LoopbackSmtp server;
    // Declared after server, so server.Port() is already known when this is built.
    SmtpEmail smtp{clock, server.Port()};
};

TEST_F(SmtpEmailRunTest, MailAndCompressedMailOnTheWire)
{
    settings.CompressedEMail = "sms@gw";
    // Together these add a second session carrying the compressed body.
    settings.SMSShortFlag = true;
    // "." and "..x" test dot-stuffing in both directions.
    Alarm(35, {"HDR 12:00", "REPORT 7", "  ALARM TYPE   :  FIRE  ", ".", "..x", "END"});
    ASSERT_TRUE(RunToEnd());
    ASSERT_EQ(server.Sessions.size(), 2u);

    const LoopbackSmtp::Session& mail = server.Sessions[0];
    EXPECT_EQ(mail.Commands.front(), "EHLO 127.0.0.1");
    // Only the bracket part of OwnEmailAddress goes into the envelope.
    EXPECT_EQ(mail.Commands[1], "MAIL FROM:<kestova@x>");
    // The empty piece after "anna@x;" is kept in the list but not sent.
    EXPECT_EQ(Rcpts(mail), (Strings{"<anna@x>", "<bert@x>", "<help@x>", "<blind@x>"}));
    EXPECT_EQ(mail.Commands.back(), "QUIT");
    const std::string& data = mail.RawData;
    for (const char* header : {"From: Kestova <kestova@x>\r\n", "Reply-To: Kestova <kestova@x>\r\n",
                               "Return-Path: Kestova <kestova@x>\r\n", "To: Anna <anna@x>;;bert@x\r\n",
                               "Cc: help@x\r\n", "Content-Type: text/plain; charset=\"iso-8859-1\"\r\n"})
        EXPECT_NE(data.find(header), std::string::npos) << header;
    EXPECT_EQ(data.find("Bcc"), std::string::npos);
    // The blind address gets a RCPT and nothing in the data.
    EXPECT_EQ(data.find("blind@x"), std::string::npos);
    const QLocale locale;
    const QDateTime now = clock.Now();
    const std::size_t subject = data.find("Subject: ");
    ASSERT_NE(subject, std::string::npos);
    // The time of sending, a few seconds into the run.
    const QString shown = QString::fromStdString(data.substr(subject, data.find("\r\n", subject) - subject));
    // 33 is the length of "Subject: Urgent Alarm : North at "; the time runs from there up to the
    // "/".
    const QString time = shown.mid(33, shown.indexOf('/') - 33);
    EXPECT_TRUE(shown.startsWith("Subject: Urgent Alarm : North at ")) << shown.toStdString();
    // Date and time are checked against the default locale's short formats, since the expected
    // text depends on the locale.
    EXPECT_TRUE(shown.endsWith("/" + locale.toString(now.date(), QLocale::ShortFormat))) << shown.toStdString();
    EXPECT_TRUE(locale.toTime(time, QLocale::ShortFormat).isValid()) << shown.toStdString();
    const Strings& lines = mail.Lines;
    const auto has = [](const Strings& l, const std::string& s) { return std::find(l.begin(), l.end(), s) != l.end(); };
    EXPECT_TRUE(has(lines, " CallOut Period   : 2026, 12, 01, 08:00  till \"undefined\""));
    EXPECT_TRUE(has(lines, " First Call-Out   : Anna"));
    EXPECT_TRUE(has(lines, std::string(69, '-')));
    // Leading spaces survive in the full mail; only the trailing ones are gone.
    EXPECT_TRUE(has(lines, "  ALARM TYPE   :  FIRE"));
    // Lines starting with a dot arrive as written.
    EXPECT_TRUE(has(lines, "."));
    EXPECT_TRUE(has(lines, "..x"));
    for (const std::string& l : lines)
        EXPECT_EQ(l.find_first_of("\r\n"), std::string::npos);

    const LoopbackSmtp::Session& sms = server.Sessions[1];
    EXPECT_EQ(Rcpts(sms), (Strings{"<sms@gw>"}));
    EXPECT_EQ(sms.RawData.find("Cc:"), std::string::npos);
    // The first empty line ends the headers; the body follows it.
    const auto body = std::find(sms.Lines.begin(), sms.Lines.end(), "");
    ASSERT_NE(body, sms.Lines.end());
    const Strings smsBody(body + 1, sms.Lines.end());
    ASSERT_EQ(smsBody.size(), 2u);
    EXPECT_EQ(smsBody[1], "ALARM TYPE : FIRE");

    EXPECT_EQ(LogCount("RequestDone Rq=8 Error=0"), 2);
    EXPECT_EQ(LogCount("RequestDone Rq=9 Error=0"), 2);
    // Record 0's low pending bit is clear once its mail has gone.
    EXPECT_EQ(Pending(0) & 1, 0);
}

TEST_F(SmtpEmailRunTest, LettersAbove127InSenderAndLocalTimeGoAsLatin1)
{
    // Its short time reads "12:00 \u00d6S" at noon.
    const QLocale before;
    // Restored before the assertion below, so a failed run does not leave this locale set for
    // later tests.
    QLocale::setDefault(QLocale("tr_CY"));
    settings.OwnEmailAddress = "K\xF6ln Alarm <kestova@x>";
    Alarm(35, {"HDR 12:00", "REPORT 7", "END"});
    const bool ended = RunToEnd();
    QLocale::setDefault(before);
    ASSERT_TRUE(ended);
    ASSERT_FALSE(server.Sessions.empty());
    const LoopbackSmtp::Session& mail = server.Sessions[0];
    EXPECT_EQ(mail.Commands[1], "MAIL FROM:<kestova@x>");
    const std::string& data = mail.RawData;
    EXPECT_TRUE(data.starts_with("From: =?iso-8859-1?Q?K=F6ln_Alarm?= <kestova@x>\r\n"
                                 "Reply-To: =?iso-8859-1?Q?K=F6ln_Alarm?= <kestova@x>\r\n"
                                 "Return-Path: =?iso-8859-1?Q?K=F6ln_Alarm?= <kestova@x>\r\n"))
        << data;
    EXPECT_NE(data.find("\r\nSubject: =?iso-8859-1?Q?Urgent_Alarm_:_North_at_12:00_=D6S/14.12.2026?=\r\n"),
              std::string::npos)
        << data;
}

TEST_F(SmtpEmailRunTest, RecipientNamesAbove127AreEncodedAndTheirAddressesKept)
{
    test::WriteBytes(dir + "Kestova.sch",
                     "2026, 12, 01, 08:00 Dec,Tue 1) Anna 2) Bert 3) 111 4) 112 5) 221 6) 222 "
                     "7) J\xF6rg K\xFChn <jk@x>; 8) bert@x 9) 0791 10) 0792\r\n");
    // Two literals, so the hex escape \xE9 does not swallow the following "c" as a further hex
    // digit.
    settings.HelpDeskEmailAddress = "S\xE9" "curit\xE9 <help@x>";
    Alarm(35, {"HDR 12:00", "REPORT 7", "END"});
    ASSERT_TRUE(RunToEnd());
    ASSERT_FALSE(server.Sessions.empty());
    const LoopbackSmtp::Session& mail = server.Sessions[0];
    EXPECT_EQ(Rcpts(mail), (Strings{"<jk@x>", "<bert@x>", "<help@x>", "<blind@x>"}));
    const std::string& data = mail.RawData;
    EXPECT_NE(data.find("\r\nTo: =?iso-8859-1?Q?J=F6rg_K=FChn?= <jk@x>;;bert@x\r\n"
                        "Cc: =?iso-8859-1?Q?S=E9curit=E9?= <help@x>\r\n"),
              std::string::npos)
        << data;
}

TEST_F(SmtpEmailRunTest, RefusalsAreLoggedAndTheRunGoesOn)
{
    // A refused recipient leaves the others their mail.
    server.RefusedRecipients = {"<bert@x>"};
    Alarm(35, {"HDR", "ALARM", "END"});
    ASSERT_TRUE(RunToEnd());
    ASSERT_EQ(server.Sessions.size(), 1u);
    // The other recipients still received the data.
    EXPECT_FALSE(server.Sessions[0].Lines.empty());
    EXPECT_EQ(LogCount("Recipient <bert@x> refused: 550 no such user"), 1);
    EXPECT_EQ(LogCount("RequestDone Rq=9 Error=0"), 1);

    // A refused mail is an error of the mail request; the run still ends.
    server.RefuseMail = true;
    Alarm(35, {"HDR", "ALARM 2", "END"});
    ASSERT_TRUE(RunToEnd());
    ASSERT_EQ(server.Sessions.size(), 2u);
    // The refused mail leaves the Rq=9 success count at 1 from the first alarm while Rq=8 goes on
    // to 2.
    EXPECT_EQ(LogCount("RequestDone Rq=8 Error=0"), 2);
    EXPECT_EQ(LogCount("RequestDone Rq=9 Error=0"), 1);
    EXPECT_EQ(LogCount("< 554 mail refused"), 1);

    // Refused for now is refused for this alarm all the same.
    server.RefuseMail = false;
    // A temporary 4xx refusal is logged the same way as the 550 before it.
    server.RefusalReply = "450 mailbox busy";
    Alarm(35, {"HDR", "ALARM 3", "END"});
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(LogCount("Recipient <bert@x> refused: 450 mailbox busy"), 1);
}

// Two persons with several addresses each: together their lists run past
// 255 characters, and every address still gets the mail whole.
TEST_F(SmtpEmailRunTest, LongAddressListsReachEveryAddressWhole)
{
    Strings anna, bert;
    for (const char* place : {"desk", "home", "mobile", "backup"}) {
        anna.push_back(std::string("anna.") + place + "@north-exchange.example");
        bert.push_back(std::string("bert.") + place + "@north-exchange.example");
    }
    const auto joined = [](const Strings& list) {
        std::string text;
        for (const std::string& a : list)
            text += (text.empty() ? "" : ";") + a;
        return text;
    };
    // Each list is well over 100 characters, so together they pass 255.
    test::WriteBytes(dir + "Kestova.sch", "2026, 12, 01, 08:00 Dec,Tue 1) Anna 2) Bert 3) 111 4) 112 5) 221 6) 222 7) " +
                                              joined(anna) + " 8) " + joined(bert) + " 9) 0791 10) 0792\r\n");
    Alarm(35, {"HDR", "ALARM", "END"});
    ASSERT_TRUE(RunToEnd());
    ASSERT_EQ(server.Sessions.size(), 1u);
    Strings expected;
    for (const Strings* list : {&anna, &bert})
        for (const std::string& a : *list)
            expected.push_back("<" + a + ">");
    expected.insert(expected.end(), {"<help@x>", "<blind@x>"});
    EXPECT_EQ(Rcpts(server.Sessions[0]), expected);
    // The To header joins both lists with ";", unshortened.
    EXPECT_NE(server.Sessions[0].RawData.find("To: " + joined(anna) + ";" + joined(bert) + "\r\n"), std::string::npos);
}

TEST_F(SmtpEmailRunTest, LoginInTheServerSettingStaysOutOfLogAndGreeting)
{
    // The part before "@" must not appear in EHLO, which names only the host.
    settings.EmailServer = "kest:s3cret@127.0.0.1";
    // One alarm, and so one session, per mechanism.
    for (const char* mechanism : {"PLAIN", "LOGIN"}) {
        server.OfferAuth = mechanism;
        Alarm(35, {"HDR", "ALARM", "END"});
        ASSERT_TRUE(RunToEnd()) << mechanism;
    }
    ASSERT_EQ(server.Sessions.size(), 2u);
    for (const LoopbackSmtp::Session& s : server.Sessions) {
        EXPECT_EQ(s.Commands.front(), "EHLO 127.0.0.1");
        EXPECT_FALSE(s.Lines.empty());
    }
    // Any credentials pass at the loopback server, so both runs must report the mail done.
    EXPECT_EQ(LogCount("RequestDone Rq=9 Error=0"), 2);
    // Neither the password nor its base64 forms (PLAIN, LOGIN) are written.
    for (const std::string& line : Log())
        for (const char* secret : {"s3cret", "AGjxc4BHaxXysqN9", "czNjcmV0"})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

// A server's reply is one log line, whatever line breaks it holds.
TEST_F(SmtpEmailRunTest, ReplyHoldingALineBreakCannotForgeALogLine)
{
    // A lone CR followed by text shaped like a log entry; LoopbackSmtp sends it as one line,
    // because only CR LF ends a line.
    server.Greeting = "220 loop\r2026-12-14 12:00:00>Call to first number successful(0791\r\n";
    Alarm(35, {"HDR", "ALARM", "END"});
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(LogCount("RequestDone Rq=9 Error=0"), 1);
    const std::string raw = test::ReadBytes(dir + "CallOut/20261214.log");
    std::size_t breaks = 0;
    // Every break must be a full CR LF pair, and at + 2 steps past it; a lone CR or LF fails the
    // compare.
    for (std::size_t at = raw.find_first_of("\r\n"); at != std::string::npos; at = raw.find_first_of("\r\n", at + 2)) {
        EXPECT_EQ(raw.compare(at, 2, "\r\n"), 0) << raw.substr(at > 30 ? at - 30 : 0, 60);
        ++breaks;
    }
    const Strings log = Log();
    // One CR LF per log entry means the greeting stayed inside a single entry.
    EXPECT_EQ(breaks, log.size());
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.find("successful(0791") != std::string::npos; }),
              1);
}

// An address holding a line break, by a hand edit of the settings: a server
// that ends a line at a lone CR or LF would take the rest as a command of its
// own. The address before the break still gets its mail.
TEST_F(SmtpEmailRunTest, LineBreakInAnAddressCannotAddACommand)
{
    struct Case {
        const char* name;
        std::function<void()> set;
        const char* expected;  // the good part, as sent
    };
    const std::vector<Case> cases{
        {"sender CR", [this] { settings.OwnEmailAddress = "Kestova <kestova@x>\rRCPT TO:<evil@x>"; }, "FROM:<kestova@x>"},
        {"sender LF", [this] { settings.OwnEmailAddress = "kestova@x\nRCPT TO:<evil@x>"; }, "FROM:<kestova@x>"},
        {"help desk", [this] { settings.HelpDeskEmailAddress = "help@x\rRCPT TO:<evil@x>"; }, "TO:<help@x>"},
        {"blind", [this] { settings.AdditionalEmailDests = "blind@x\nRCPT TO:<evil@x>"; }, "TO:<blind@x>"},
    };
    // Every case starts again from these settings, so only its own bad field differs.
    const ViewerSettings good = settings;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        settings = good;
        cases[i].set();
        Alarm(35, {"HDR", "ALARM", "END"});
        ASSERT_TRUE(RunToEnd()) << cases[i].name;
        // Each case must add exactly one session.
        ASSERT_EQ(server.Sessions.size(), i + 1) << cases[i].name;
        const LoopbackSmtp::Session& s = server.Sessions[i];
        for (const std::string& c : s.Commands) {
            // LoopbackSmtp splits only at CR LF, so a smuggled lone CR or LF would show up inside
            // a recorded command.
            EXPECT_EQ(c.find_first_of("\r\n"), std::string::npos) << cases[i].name << ": " << c;
            EXPECT_EQ(c.find("evil"), std::string::npos) << cases[i].name << ": " << c;
        }
        EXPECT_NE(std::find_if(s.Commands.begin(), s.Commands.end(),
                               [&](const std::string& c) { return c.find(cases[i].expected) != std::string::npos; }),
                  s.Commands.end())
            << cases[i].name;
        EXPECT_FALSE(s.Lines.empty()) << cases[i].name;
    }
}

// A run reset while its e-mail is still under way, and the next run's
// e-mail: the old session's end is not taken for the end of the new one.
TEST_F(SmtpEmailRunTest, SessionOfARunResetMeanwhileDoesNotEndTheNextRunsEmail)
{
    // Sessions get no greeting, so each e-mail waits open until the test calls Greet.
    server.HoldGreeting = true;
    CallOutEngine& e = Engine();
    const auto stepToMail = [&](std::size_t sessions) {
        // Steps only the alarm center, not the clock, so no timeout can end a held session.
        return SpinUntil([&] { return shared.CallOutState == 6210 && server.Sessions.size() == sessions; },
                         [&] { e.HandleAlarmCenter(); });
    };
    Alarm(35, {"HDR", "FIRST", "END"});
    ASSERT_TRUE(stepToMail(1));
    // Reset while the first session is still waiting for its greeting.
    e.ResetCallFromButton();
    Alarm(36, {"HDR", "SECOND", "END"});
    ASSERT_TRUE(stepToMail(2));

    // The first session ends, and is told in the log.
    server.Drop(0);
    const auto ended = [&] {
        const Strings log = Log();
        return std::count_if(log.begin(), log.end(),
                             [](const std::string& l) { return l.rfind("RequestDone Rq=9", 0) == 0; });
    };
    ASSERT_TRUE(SpinUntil([&] { return ended() == 1; }));
    EXPECT_EQ(shared.CallOutState, 6210);

    // Only now does the second run's session get its greeting and go on.
    server.Greet(1);
    ASSERT_TRUE(RunToEnd());
    ASSERT_EQ(server.Sessions.size(), 2u);
    EXPECT_TRUE(server.Sessions[1].Closed);
    EXPECT_NE(server.Sessions[1].RawData.find("SECOND"), std::string::npos);
}

// A record that fails to read while the mail is put together leaves it
// and the records after it out: they keep waiting for a mail and get one,
// rather than count as sent with the short mail.
TEST_F(SmtpEmailRunTest, RecordsLeftOutOfTheMailByAReadFailureGetAMailOfTheirOwn)
{
    CallOutEngine& e = Engine();
    Alarm(35, {"HDR", "FIRST", "END"});
    Alarm(36, {"HDR", "SECOND", "END"});
    Alarm(37, {"HDR", "THIRD", "END"});
    // Stops at 210, before the mail is put together.
    ASSERT_TRUE(SpinUntil([&] { return shared.CallOutState == 210; }, [&] { e.HandleAlarmCenter(); }));
    const std::string index = Engine().Files().IndexFile("20261214");
    {
        // The records are read whole twice (which to note, where to start),
        // then one by one: the second of these fails.
        test::FailingReads failing(index, 2 * std::filesystem::file_size(index));
        // One step puts the mail together with the failing reads in force; the block's end lifts
        // them before the run goes on.
        e.HandleAlarmCenter();
        ASSERT_GT(failing.Failed(), 0);
    }
    ASSERT_TRUE(RunToEnd());
    std::string mailed;
    for (const LoopbackSmtp::Session& s : server.Sessions)
        mailed += s.RawData;
    for (const char* text : {"FIRST", "SECOND", "THIRD"})
        EXPECT_NE(mailed.find(text), std::string::npos) << text;
    // All three records end with their mail bit clear, the left-out ones through a later mail.
    for (int32_t n = 0; n < 3; ++n)
        EXPECT_EQ(Pending(n) & 1, 0) << n;
}

// A report text that fails to read while the mail is put together: the
// mail goes without it, and the record keeps waiting for a mail that
// carries its text rather than count as sent.
TEST_F(SmtpEmailRunTest, AReportTextThatFailsToReadIsMailedWhenItReads)
{
    CallOutEngine& e = Engine();
    Alarm(35, {"HDR", "FIRST", "END"});
    ASSERT_TRUE(SpinUntil([&] { return shared.CallOutState == 210; }, [&] { e.HandleAlarmCenter(); }));
    {
        test::FailingReads failing(Engine().Files().AlarmFile("20261214"));
        e.HandleAlarmCenter();
        ASSERT_GT(failing.Failed(), 0);
    }
    ASSERT_TRUE(RunToEnd());
    // The first mail lacks FIRST's text; the second carries it.
    ASSERT_EQ(server.Sessions.size(), 2u);
    EXPECT_EQ(server.Sessions[0].RawData.find("FIRST"), std::string::npos);
    EXPECT_NE(server.Sessions[1].RawData.find("FIRST"), std::string::npos);
    EXPECT_EQ(Pending(0) & 1, 0);

    // One that never reads is not mailed for ever: the second mail goes as
    // far as it read.
    Alarm(36, {"HDR", "SECOND", "END"});
    // Stays in force to the end of the test, so the text never reads.
    test::FailingReads failing(Engine().Files().AlarmFile("20261214"));
    ASSERT_TRUE(RunToEnd());
    // Two further mails, after which record 1 is cleared even without its text.
    EXPECT_EQ(server.Sessions.size(), 4u);
    EXPECT_EQ(Pending(1) & 1, 0);
}

// A server that answers with a reply of endless lines: the call-out log
// keeps the reply's start, not every line of it.
TEST_F(SmtpEmailRunTest, AnEndlessReplyDoesNotFloodTheLog)
{
    QTcpServer flood;
    flood.listen(QHostAddress::LocalHost, 0);
    std::string lines;
    // 20000 continuation lines, then a final greeting line.
    for (int n = 0; n < 20000; ++n)
        lines += "220-flood\r\n";
    lines += "220 loop\r\n";
    QObject::connect(&flood, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = flood.nextPendingConnection();
        socket->write(QByteArray::fromStdString(lines));
        // The connection is cut as soon as the client sends anything.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, &QTcpSocket::abort);
    });
    SmtpEmail flooded{clock, flood.serverPort()};
    emailUsed = &flooded;
    Alarm(35, {"HDR", "ALARM", "END"});
    ASSERT_TRUE(RunToEnd());
    EXPECT_GT(LogCount("< 220-flood"), 0);
    // Some of the flood reaches the log, but fewer than 1000 of its 20000 lines.
    EXPECT_LT(LogCount("< 220-flood"), 1000);
    EXPECT_EQ(LogCount("< 220 loop"), 1);
}

TEST_F(SmtpEmailRunTest, NoServerListening)
{
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const int port = closed.serverPort();
    // Closing frees the port, so connecting to it is refused.
    closed.close();
    SmtpEmail nowhere{clock, port};
    emailUsed = &nowhere;
    Alarm(35, {"HDR", "ALARM", "END"});
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(LogCount("RequestDone Rq=8 Error=7"), 1);
    // Both requests end with Error=7, and the run still finishes.
    EXPECT_EQ(LogCount("RequestDone Rq=9 Error=7"), 1);
}

} // namespace
} // namespace kestova
