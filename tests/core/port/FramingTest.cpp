// Report framing of the main port and of imported files, and the exchange
// log-in answers, driven character by character as the intake delivers them.

#include "core/Settings.h"
#include "core/port/ReportFraming.h"
#include "platform/ErrorLog.h"
#include "tests/core/port/PortTestDoubles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kestova {
namespace {

using Lines = std::vector<std::string>;

const std::string STX(1, '\x02');
const std::string ETX(1, '\x03');
const std::string CRLF = "\r\n";

// A header line of 46 characters: name in columns 5-21, date 23-32, time 35-42.
std::string Header(const std::string& name = "KESTOVA TEST")
{
    std::string padded = name;
    padded.resize(17, ' ');
    return "    " + padded + " 2026-12-14  12:34:56  MO";
}

class FramingTest : public ::testing::Test {
protected:
    FramingTest()
    {
        framer.Putstring1 = [this](const std::string& s) { sent += s; };
        intake.LockGranted = [this] { ++lockGrants; };
        framer.SendAck = [this] { ++acks; };
    }

    // Bytes from the port, through the intake and one drain of the line list.
    void Feed(const std::string& bytes, bool serviceLink = false)
    {
        intake.Take(bytes, serviceLink);
        intake.EmptyComList(framer);
    }

    Lines Pending() const
    {
        Lines lines;
        for (int i = 0; i < framer.ReportLines.Count(); ++i)
            lines.push_back(framer.ReportLines.Get(i));
        return lines;
    }

    ViewerSettings settings;
    test::RecordingSink sink;
    MainPortFramer framer{settings, sink};
    PortIntake intake;
    std::string sent;
    int lockGrants = 0;
    int acks = 0;
};

TEST(FramingHelpers, AnswerBackAndRoutingCommandBytes)
{
    EXPECT_EQ(MakeAnswerBack(DefaultTerminalIdent), std::string("\x02KESTOVA01\r\x04", 12));
    EXPECT_EQ(MakeAnswerBack("AB"), std::string("\x02" "AB       \r\x04", 12));
    EXPECT_EQ(MainPortRoutingCommand("10010", "F1F1", "F2F2", "F3F3"),
              "397:1=10010,2=-1,3=H'F1F1,4=0,5=F2F2,6=0,7=F3F3,8=0,9=2,10,output=1000&xrtio;");
    // Eight characters of LDEV and four of each field at most: 80 in all.
    EXPECT_EQ(MainPortRoutingCommand("123456789", "ABCDE", "FGHIJ", "KLMNO").size(), 80u);
}

TEST(FramingHelpers, LinePrefixes)
{
    struct Case {
        std::string in;
        bool removed;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"\x1B[s" + std::string(250, 'x'), true, std::string(200, 'x')},
        {"\x1B[1wALARM", true, "ALARM"},
        {"\x1BP\x12", true, ""},
        {"\x1B[1" "x", false, "\x1B[1x"},
        {std::string(250, 'y'), false, std::string(250, 'y')},
    };
    for (const Case& c : cases) {
        std::string line = c.in;
        EXPECT_EQ(RemoveLinePrefix(line), c.removed) << c.in;
        EXPECT_EQ(line, c.out);
    }
}

TEST_F(FramingTest, ReportIsStoredLineByLine)
{
    Feed(STX + CRLF + Header() + CRLF + CRLF + "*** 1234 TRUNK ALARM CLASS 2" + CRLF + "RRN=4711 SEQ=0042 ABC" + CRLF +
         "END OF REPORT TEXT" + CRLF + ETX);
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].flags, 0x00);
    EXPECT_EQ(sink.reports[0].lines,
              (Lines{Header(), "", "*** 1234 TRUNK ALARM CLASS 2", "RRN=4711 SEQ=0042 ABC", "END OF REPORT TEXT"}));
    EXPECT_EQ(framer.ReportLines.Count(), 0);
    EXPECT_TRUE(framer.SkipShortLines);
    EXPECT_EQ(acks, 1);
}

TEST_F(FramingTest, ThreeLinesAreNeverStoredAndGoAtTheNextStx)
{
    Feed(STX + Header() + CRLF + "FIRST LINE OF TEXT" + CRLF + "SECOND LINE OF TEXT" + CRLF + ETX);
    EXPECT_TRUE(sink.reports.empty());
    EXPECT_EQ(Pending().size(), 3u);
    Feed(STX + Header("NEXT") + CRLF + "A" + CRLF + "B" + CRLF + "C" + CRLF + ETX);
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].lines, (Lines{Header("NEXT"), "A", "B", "C"}));
}

// Between reports a line needs two characters to start the list.
TEST_F(FramingTest, OneCharacterLineOutsideAReportIsDropped)
{
    Feed("x" + CRLF + "xy" + CRLF);
    EXPECT_EQ(Pending(), (Lines{"xy"}));
}

TEST_F(FramingTest, ShortLinesAreSkippedAfterABoundaryUntilALongOne)
{
    Feed(STX + "FIFTEEN CHARS.." + CRLF + "short" + CRLF + "SIXTEEN CHARS..." + CRLF + "ab" + CRLF + "c" + CRLF + "d" + CRLF +
         ETX);
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].lines, (Lines{"SIXTEEN CHARS...", "ab", "c", "d"}));
}

TEST_F(FramingTest, LostEtxIsClosedByTheNextStxWithItsFlag)
{
    Feed(STX + Header("ONE") + CRLF + "L1" + CRLF + "L2" + CRLF + "L3" + CRLF);
    Feed(STX + Header("TWO") + CRLF + "M1" + CRLF + "M2" + CRLF + "M3" + CRLF + ETX);
    ASSERT_EQ(sink.reports.size(), 2u);
    EXPECT_EQ(sink.reports[0].flags, 0x02);
    EXPECT_EQ(sink.reports[0].lines, (Lines{Header("ONE"), "L1", "L2", "L3"}));
    EXPECT_EQ(sink.reports[1].flags, 0x00);
    EXPECT_EQ(sink.reports[1].lines, (Lines{Header("TWO"), "M1", "M2", "M3"}));
}

TEST_F(FramingTest, PrefixedLineIsCutTo200AndAPrefixAloneIsDropped)
{
    Feed(STX + Header() + CRLF + "\x1B[s" + std::string(250, 'Q') + CRLF + "\x1BP\x12" + CRLF + "L3" + CRLF + "L4" +
         CRLF + ETX);
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].lines, (Lines{Header(), std::string(200, 'Q'), "L3", "L4"}));
}

TEST_F(FramingTest, EscEnqSendsTheAnswerBackAndDropsTheLineSoFar)
{
    Feed(STX + Header() + CRLF + "PARTIAL\x1B\x05" + "REST OF THE LINE" + CRLF);
    EXPECT_EQ(sent, std::string("\x02KESTOVA01\r\x04", 12));
    EXPECT_EQ(Pending(), (Lines{Header(), "REST OF THE LINE"}));
}

// A line already at its length cap keeps no more text, but the exchange
// still waits for the answer-back.
TEST_F(FramingTest, EscEnqIsAnsweredAlsoAfterALineAtItsLengthCap)
{
    for (const std::size_t before : {MaxReportLineLength - 2, MaxReportLineLength - 1, MaxReportLineLength,
                                     MaxReportLineLength + 40}) {
        SCOPED_TRACE(before);
        sent.clear();
        framer.Reset();
        Feed(STX + Header() + CRLF + std::string(before, 'x') + "\x1B\x05" + "REST" + CRLF);
        EXPECT_EQ(sent, std::string("\x02KESTOVA01\r\x04", 12));
        EXPECT_EQ(Pending(), (Lines{Header(), "REST"}));
    }
}

TEST_F(FramingTest, ShiftOutCodesAreHiddenFromTheFramer)
{
    // Collector link: SO ETX is the lock grant and still ends a report; SO
    // and the character after it are withheld.
    intake.Take("\x0E\x03", true);
    EXPECT_EQ(lockGrants, 1);
    ASSERT_EQ(intake.ComLineList.size(), 1u);
    EXPECT_EQ(intake.ComLineList.back().Text, ETX);
    intake.Take("\x0E" "AB", true);
    EXPECT_EQ(intake.InLineBuffer, "B");

    // Serial line: STX passes after SO without replacing it, so the next
    // character is withheld too. No lock grant off the collector link.
    PortIntake serial;
    serial.LockGranted = [this] { ++lockGrants; };
    serial.Take("\x0E\x02" "AB\x0E\x03", false);
    EXPECT_EQ(serial.InLineBuffer, "");
    ASSERT_EQ(serial.ComLineList.size(), 1u);
    EXPECT_EQ(serial.ComLineList[0].Text, STX + "B" + ETX);
    EXPECT_EQ(lockGrants, 1);
    // SO SO clears the tracking.
    serial.Reset();
    serial.Take("\x0E\x0E" "C", false);
    EXPECT_EQ(serial.InLineBuffer, "C");
}

TEST_F(FramingTest, HalvikLineStartsCloseTheReport)
{
    settings.Halvik = true;
    Feed("    ABCDE" + CRLF + "        continued text" + CRLF + "        more text here" + CRLF);
    Feed("    FGHIJ" + CRLF);  // not eight blanks: the next report
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].flags, 0x00);
    EXPECT_EQ(sink.reports[0].lines, (Lines{"    ABCDE", "        continued text", "        more text here"}));
    Feed("        next continued" + CRLF + "Zebra line begins" + CRLF);
    // The two-line report went to the store, which drops it, counted; the
    // list starts afresh.
    EXPECT_EQ(sink.calls, 2);
    EXPECT_EQ(Pending(), (Lines{"Zebra line begins"}));
    EXPECT_EQ(framer.Drops.Take(), "1 report dropped: 1 of three lines or fewer");
}

TEST_F(FramingTest, LogInDialogueAnswers)
{
    settings.D44ReportsViaIp = true;
    settings.IpUsername = "OPER";
    settings.IpUserpassword = "SECRET";
    settings.IpUserLDEV = "10010";

    // The banner after the wake-up ESC fills the routing command.
    framer.LoginEscSent = true;
    Feed(std::string(16, 'B') + "F3F3/F1F1/F2F2 D44" + CRLF);
    // A line with only the first of the two slashes is no banner.
    Feed(std::string(16, 'B') + "X9X9/X8X8-X7X7 D44" + CRLF + "\x17");
    EXPECT_EQ(sent, "397:1=10010,2=-1,3=H'F1F1,4=0,5=F2F2,6=0,7=F3F3,8=0,9=2,10,output=1000&xrtio;");

    sent.clear();
    Feed("USERID <");
    EXPECT_EQ(sent, "OPER;");
    EXPECT_TRUE(framer.LoginInProgress);
    Feed(CRLF + "PASSWORD <");
    EXPECT_EQ(sent, "OPER;SECRET;");

    // The ETX that ends the dialogue stores nothing, leaves nothing behind
    // and arms the capture of the sequence number.
    Feed(CRLF + "LOGGED IN TO EXCHANGE SYSTEM" + CRLF + "TERMINAL READY FOR OUTPUT" + CRLF + "MORE DIALOGUE TEXT" +
         CRLF + "EVEN MORE DIALOGUE" + CRLF + ETX);
    EXPECT_TRUE(sink.reports.empty());
    EXPECT_EQ(framer.ReportLines.Count(), 0);
    EXPECT_TRUE(framer.SeqArmed);
    EXPECT_FALSE(framer.LoginEscSent);
    // The first number after the log-in is the one captured.
    Feed(STX + Header() + CRLF + "    SEQ=1234 RRN=77" + CRLF + "    SEQ=5678" + CRLF + "L3" + CRLF + ETX);
    EXPECT_EQ(framer.SeqNumber, 1234);
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].lines, (Lines{Header(), "    SEQ=1234 RRN=77", "    SEQ=5678", "L3"}));

    // An ETB without a wake-up ESC gets ";" and ends any dialogue.
    sent.clear();
    framer.LoginInProgress = true;
    Feed("\x17");
    EXPECT_EQ(sent, ";");
    EXPECT_FALSE(framer.LoginInProgress);

    // A new log-in captures its number afresh; the link's end disarms it.
    Feed(CRLF + "USERID <");
    EXPECT_EQ(framer.SeqNumber, 0);
    EXPECT_TRUE(framer.SeqArmed);
    EXPECT_TRUE(framer.EndConnection());
    EXPECT_FALSE(framer.SeqArmed);
}

// An exchange that asks only for the password, or asks again after the
// dialogue's ETB, gets it; inside a report, or without network log-in, the
// prompts are text.
TEST_F(FramingTest, PasswordPromptIsAnsweredAlsoWithoutAUserIdPrompt)
{
    settings.D44ReportsViaIp = true;
    settings.IpUserpassword = "SECRET";
    Feed(CRLF + "PASSWORD <");
    EXPECT_EQ(sent, "SECRET;");
    EXPECT_FALSE(framer.LoginInProgress);
    // Inside a report it is text, and the password stays here.
    sent.clear();
    Feed(STX + Header() + CRLF + "TEXT WITH PASSWORD <");
    EXPECT_EQ(sent, "");
    Feed(ETX);

    sent.clear();
    settings.D44ReportsViaIp = false;
    Feed(STX + Header() + CRLF + "TEXT WITH PASSWORD <");
    Feed("USERID <" + CRLF);
    EXPECT_EQ(sent, "");
    EXPECT_EQ(Pending().back(), "TEXT WITH PASSWORD <USERID <");
}

// In the edition without STX a report is open from its line start on: a
// prompt in one of its continuation lines is text, while a prompt at a line
// start is the exchange's own, as that line would end the report.
TEST_F(FramingTest, HalvikPasswordPromptIsAnsweredOnlyOutsideAReportsText)
{
    settings.Halvik = true;
    settings.D44ReportsViaIp = true;
    settings.IpUserpassword = "SECRET";
    const struct {
        const char* name;
        std::string text;
        std::string answer;
    } cases[] = {
        {"continuation line", "    ABCDE" + CRLF + "        TEXT WITH PASSWORD <", ""},
        {"line start", "    ABCDE" + CRLF + "        continued text" + CRLF + "PASSWORD <", "SECRET;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        framer.Reset();
        sent.clear();
        Feed(c.text);
        EXPECT_EQ(sent, c.answer);
    }
    framer.Reset();
    Feed("    ABCDE" + CRLF + "        TEXT WITH PASSWORD <" + CRLF);
    EXPECT_EQ(Pending(), (Lines{"    ABCDE", "        TEXT WITH PASSWORD <"}));
}

// With the network log-in on, a '<' that is no log-in prompt is report text.
TEST_F(FramingTest, LessThanSignInAReportIsKeptWithTheLogInOn)
{
    settings.D44ReportsViaIp = true;
    Feed(STX + CRLF + Header() + CRLF + "*** LEVEL < 5 ON TRUNK 12" + CRLF + "SECOND LINE OF TEXT" + CRLF +
         "THIRD <LINE> OF TEXT" + CRLF + ETX);
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].lines,
              (Lines{Header(), "*** LEVEL < 5 ON TRUNK 12", "SECOND LINE OF TEXT", "THIRD <LINE> OF TEXT"}));
    EXPECT_EQ(sent, "");
}

TEST_F(FramingTest, LineWithoutCrIsCutAndFramingGoesOn)
{
    intake.Take(STX + Header() + CRLF, false);
    for (int i = 0; i < 1000; ++i) {
        intake.Take(std::string(1000, 'x'), false);
        ASSERT_LT(intake.InLineBuffer.size(), MaxReportLineLength);
        intake.EmptyComList(framer);
        ASSERT_LE(framer.CommLine.size(), MaxReportLineLength);
    }
    Feed(CRLF + "L2" + CRLF + "L3" + CRLF + ETX);
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].lines, (Lines{Header(), std::string(MaxReportLineLength, 'x'), "L2", "L3"}));
}

// A report that passes 1,000,000 characters is dropped and counted; the
// rest of it goes too, up to the report end its edition knows, and the next
// report is stored whole.
TEST_F(FramingTest, AReportPastTheCharacterLimitIsDroppedUntilItsEnd)
{
    const std::string body(240, 'X');
    const struct {
        const char* name;
        bool halvik;
        std::string start, line, end;
        std::string afterEnd;
        Lines stored;
    } cases[] = {
        {"STX", false, STX + Header("LONG") + CRLF, "        " + body + CRLF, body + CRLF,
         STX + Header("NEXT") + CRLF + "NEXT TWO" + CRLF + "NEXT THREE" + CRLF + "NEXT FOUR" + CRLF + ETX,
         {Header("NEXT"), "NEXT TWO", "NEXT THREE", "NEXT FOUR"}},
        {"Halvik line start", true, "    LONGREPORT" + CRLF, "        " + body + CRLF, "",
         "    NEXTREPORT" + CRLF + "        NEXT TWO" + CRLF + "        NEXT THREE" + CRLF + "    THIRDREPORT" + CRLF,
         {"    NEXTREPORT", "        NEXT TWO", "        NEXT THREE"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.Halvik = c.halvik;
        sink.reports.clear();
        framer.Reset();
        Feed(c.start);
        std::size_t fed = 0;
        while (fed <= ReportCharLimit) {
            Feed(c.line);
            fed += c.line.size() - CRLF.size();  // stored without its line end
        }
        EXPECT_EQ(framer.ReportLines.Count(), 0);
        Feed(c.line + c.line + c.end + c.afterEnd);
        ASSERT_EQ(sink.reports.size(), 1u);
        EXPECT_EQ(sink.reports[0].lines, c.stored);
        EXPECT_EQ(framer.Drops.Take(), "1 report dropped: 1 over 1,000,000 characters");
    }
}

// The rest of a report dropped over the limit is still report text: a
// password prompt in it stays unanswered.
TEST_F(FramingTest, PasswordPromptInADroppedReportIsNotAnswered)
{
    settings.D44ReportsViaIp = true;
    settings.IpUserpassword = "SECRET";
    const std::string line = "        " + std::string(200, 'X') + CRLF;
    std::string body;
    for (std::size_t kept = 0; kept <= ReportCharLimit; kept += line.size() - CRLF.size())
        body += line;
    Feed(STX + Header("LONG") + CRLF + body);
    ASSERT_TRUE(framer.DroppingOverLimit());
    Feed("TEXT WITH PASSWORD <");
    EXPECT_EQ(sent, "");
}

TEST_F(FramingTest, BusyStoreKeepsTheReportAndPausesTheDrain)
{
    sink.blocked = true;
    const std::string first = STX + Header("ONE") + CRLF + "A1" + CRLF + "A2" + CRLF + "A3" + CRLF + ETX;
    const std::string second = STX + Header("TWO") + CRLF + "B1" + CRLF + "B2" + CRLF + "B3" + CRLF + ETX;
    Feed(first + CRLF + second);
    EXPECT_TRUE(framer.PortStorePending);
    EXPECT_FALSE(intake.ComLineList.empty());
    EXPECT_TRUE(framer.StorePendingReport());  // still busy: waits
    EXPECT_TRUE(sink.reports.empty());

    sink.blocked = false;
    EXPECT_TRUE(framer.StorePendingReport());
    EXPECT_FALSE(framer.PortStorePending);
    intake.EmptyComList(framer);
    ASSERT_EQ(sink.reports.size(), 2u);
    EXPECT_EQ(sink.reports[0].lines, (Lines{Header("ONE"), "A1", "A2", "A3"}));
    EXPECT_EQ(sink.reports[1].lines, (Lines{Header("TWO"), "B1", "B2", "B3"}));
    EXPECT_FALSE(framer.StorePendingReport());
}

// A store that serves events while it writes (a message box, a sound), so
// the line drain can run in the middle of it.
class EventServingSink final : public ReportSink {
public:
    bool StoreBlocked() const override { return busy || blocked; }
    void PutReportInFile(TThreadStringList& lines, uint8_t presetFlags) override
    {
        if (StoreBlocked() || lines.Count() <= 2)
            return;
        busy = true;
        test::RecordingSink::Stored report{{}, presetFlags};
        for (int i = 0; i < lines.Count(); ++i)
            report.lines.push_back(lines.Get(i));
        if (duringStore)
            duringStore();
        reports.push_back(std::move(report));
        lines.Clear();
        busy = false;
    }

    bool busy = false;
    bool blocked = false;
    std::function<void()> duringStore;
    std::vector<test::RecordingSink::Stored> reports;
};

TEST(FramingWaitingReport, LinesArrivingWhileItIsStoredKeepToTheNextReport)
{
    ViewerSettings settings;
    EventServingSink sink;
    MainPortFramer framer(settings, sink);
    PortIntake intake;
    sink.blocked = true;
    const std::string text = STX + Header("ONE") + CRLF + "A1" + CRLF + "A2" + CRLF + "A3" + CRLF + ETX + CRLF +
                             "UNFRAMED LINE NUMBER ONE" + CRLF + "UNFRAMED LINE NUMBER TWO" + CRLF + "U3" + CRLF +
                             "U4" + CRLF + STX + Header("TWO") + CRLF + "B1" + CRLF + "B2" + CRLF + "B3" + CRLF + ETX;
    intake.Take(text, false);
    intake.EmptyComList(framer);
    ASSERT_TRUE(framer.PortStorePending);

    // The idle pass stores the waiting report; the 100 ms drain runs while
    // the store serves events.
    sink.blocked = false;
    sink.duringStore = [&] { intake.EmptyComList(framer); };
    framer.StorePendingReport();
    sink.duringStore = nullptr;
    for (int pass = 0; pass < 3; ++pass) {
        framer.StorePendingReport();
        intake.EmptyComList(framer);
    }

    ASSERT_EQ(sink.reports.size(), 3u);
    EXPECT_EQ(sink.reports[0].lines, (Lines{Header("ONE"), "A1", "A2", "A3"}));
    EXPECT_EQ(sink.reports[1].lines,
              (Lines{"UNFRAMED LINE NUMBER ONE", "UNFRAMED LINE NUMBER TWO", "U3", "U4"}));
    EXPECT_EQ(sink.reports[1].flags, FlagsEndedByStx);
    EXPECT_EQ(sink.reports[2].lines, (Lines{Header("TWO"), "B1", "B2", "B3"}));
}

TEST_F(FramingTest, HalvikLineStartWhileTheStoreIsBusyWaitsForIt)
{
    settings.Halvik = true;
    Feed("    ABCDE" + CRLF + "        continued text" + CRLF + "        more text here" + CRLF);
    sink.blocked = true;
    Feed("    FGHIJ" + CRLF);
    EXPECT_TRUE(framer.PortStorePending);
    sink.blocked = false;
    framer.StorePendingReport();
    intake.EmptyComList(framer);
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].lines.size(), 3u);
    EXPECT_EQ(Pending(), (Lines{"    FGHIJ"}));
}

// A line start that closes the report skips the short lines after it, also
// when its close had to wait for the store.
TEST_F(FramingTest, HalvikLineStartSkipsShortLinesWhetherOrNotTheStoreWasBusy)
{
    settings.Halvik = true;
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "store busy" : "store free");
        sink.reports.clear();
        framer.Reset();
        Feed("    ABCDE" + CRLF + "        continued text" + CRLF + "        more text here" + CRLF);
        sink.blocked = busy;
        Feed("    FGHIJ" + CRLF);
        sink.blocked = false;
        framer.StorePendingReport();
        Feed("        short" + CRLF + "        a longer continuation" + CRLF + "        short" + CRLF);
        ASSERT_EQ(sink.reports.size(), 1u);
        EXPECT_EQ(Pending(), (Lines{"    FGHIJ", "        a longer continuation", "        short"}));
    }
}

// A link that ends in the middle of a report: the report ends there as the
// cut report it is (its half line last), and the next connection's banner
// and reports stay their own.
TEST_F(FramingTest, AReportCutByTheEndOfItsConnectionEndsThere)
{
    const std::string banner = "EXCHANGE EXCH-A READY FOR OUTPUT" + CRLF;
    const std::string next = STX + CRLF + Header("NEXT") + CRLF + "N1" + CRLF + "N2" + CRLF + "N3" + CRLF + ETX;
    struct Case {
        const char* cut;
        std::string sent;
        Lines stored;  // empty: nothing of the cut report is stored
    };
    const std::vector<Case> cases = {
        {"after the header", STX + CRLF + Header() + CRLF, {}},
        {"after three lines", STX + Header() + CRLF + "L1" + CRLF + "L2" + CRLF + "L3" + CRLF,
         {Header(), "L1", "L2", "L3"}},
        {"inside a line", STX + Header() + CRLF + "L1" + CRLF + "L2" + CRLF + "HALF LI", {Header(), "L1", "L2", "HALF LI"}},
        {"inside the third line", STX + Header() + CRLF + "L1" + CRLF + "HALF LI", {}},
        {"before the ETX", STX + Header() + CRLF + "L1" + CRLF + "L2" + CRLF + "L3" + CRLF + "L4" + CRLF,
         {Header(), "L1", "L2", "L3", "L4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cut);
        sink.reports.clear();
        acks = 0;
        intake.Take(c.sent, false);
        intake.EndConnection();
        Feed(banner + next);
        std::vector<Lines> expected;
        if (!c.stored.empty())
            expected.push_back(c.stored);
        expected.push_back({Header("NEXT"), "N1", "N2", "N3"});
        ASSERT_EQ(sink.reports.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(sink.reports[i].lines, expected[i]);
            EXPECT_EQ(sink.reports[i].flags, FlagsEndedByEtx);
        }
        // Only the ETX the exchange sent is answered.
        EXPECT_EQ(acks, 1);
        EXPECT_TRUE(Pending().empty());
    }

    // A log-in cut short does not swallow the next connection's report.
    settings.D44ReportsViaIp = true;
    sink.reports.clear();
    Feed("USERID <");
    ASSERT_TRUE(framer.LoginInProgress);
    intake.EndConnection();
    Feed(next);
    EXPECT_EQ(sink.reports.size(), 1u);
}

// The ACK of a report leaves once the store took it, one per received ETX,
// in their order.
TEST_F(FramingTest, AnEtxIsAcknowledgedAfterItsReportIsStored)
{
    const std::string report = STX + Header() + CRLF + "L1" + CRLF + "L2" + CRLF + "L3" + CRLF + ETX;
    framer.SendAck = [this] {
        ++acks;
        EXPECT_EQ(static_cast<int>(sink.reports.size()), acks);
    };
    sink.blocked = true;
    Feed(report + report);
    EXPECT_EQ(acks, 0);
    EXPECT_TRUE(framer.StorePendingReport());
    EXPECT_EQ(acks, 0);
    sink.blocked = false;
    framer.StorePendingReport();
    EXPECT_EQ(acks, 1);
    intake.EmptyComList(framer);
    EXPECT_EQ(acks, 2);

    // The time-out's ETX is not answered: nothing was received.
    Feed(STX + Header() + CRLF + "L1" + CRLF + "L2" + CRLF + "L3" + CRLF + "L4" + CRLF);
    intake.InjectEtx();
    intake.EmptyComList(framer);
    EXPECT_EQ(sink.reports.size(), 3u);
    EXPECT_EQ(acks, 2);
}

// A link that ends while a report waits for the store: the end waits too,
// so the cut report after the waiting one still ends at its own link's end.
TEST_F(FramingTest, ALinkEndWaitsWithTheReportTheStoreHasNotTaken)
{
    const std::string whole = STX + Header("WHOLE") + CRLF + "W1" + CRLF + "W2" + CRLF + "W3" + CRLF + ETX;
    const std::string cut = STX + Header("CUT") + CRLF + "C1" + CRLF + "C2" + CRLF + "C3" + CRLF;
    const std::string next = STX + Header("NEXT") + CRLF + "N1" + CRLF + "N2" + CRLF + "N3" + CRLF + ETX;
    sink.blocked = true;
    intake.Take(whole + cut, false);
    intake.EndConnection();
    intake.Take(next, false);
    intake.EmptyComList(framer);
    EXPECT_TRUE(sink.reports.empty());
    sink.blocked = false;
    framer.StorePendingReport();
    intake.EmptyComList(framer);
    ASSERT_EQ(sink.reports.size(), 3u);
    EXPECT_EQ(sink.reports[0].lines, (Lines{Header("WHOLE"), "W1", "W2", "W3"}));
    EXPECT_EQ(sink.reports[1].lines, (Lines{Header("CUT"), "C1", "C2", "C3"}));
    EXPECT_EQ(sink.reports[2].lines, (Lines{Header("NEXT"), "N1", "N2", "N3"}));
    EXPECT_EQ(acks, 2);
    EXPECT_TRUE(Pending().empty());

    // The cut report itself waits: the next link's report is not added to it.
    sink.reports.clear();
    sink.blocked = true;
    intake.Take(cut, false);
    intake.EndConnection();
    intake.Take(next, false);
    intake.EmptyComList(framer);
    sink.blocked = false;
    framer.StorePendingReport();
    intake.EmptyComList(framer);
    ASSERT_EQ(sink.reports.size(), 2u);
    EXPECT_EQ(sink.reports[0].lines, (Lines{Header("CUT"), "C1", "C2", "C3"}));
    EXPECT_EQ(sink.reports[1].lines, (Lines{Header("NEXT"), "N1", "N2", "N3"}));
    EXPECT_EQ(acks, 3);
}

TEST_F(FramingTest, QuietExchangeIsWokenAfter25Minutes)
{
    for (int minute = 1; minute < 25; ++minute)
        framer.ReportEndMinuteTick();
    EXPECT_EQ(sent, "");
    framer.ReportEndMinuteTick();
    EXPECT_EQ(sent, "\x1B");
    EXPECT_TRUE(framer.LoginEscSent);
    EXPECT_EQ(framer.ReportEndMinutes, 0);
}

// ---------------------------------------------------------------------------

class FileFramingTest : public ::testing::Test {
protected:
    void Feed(const std::string& text)
    {
        for (char c : text)
            file.CommunicateFile(c);
    }

    ViewerSettings settings;
    test::RecordingSink sink;
    FileReportFramer file{settings, sink};
};

TEST_F(FileFramingTest, ImportedReportStartsWithAnStxLine)
{
    Feed(STX + CRLF + Header() + CRLF + "L1" + CRLF + "L2" + CRLF + "L3" + CRLF + ETX + CRLF);
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].flags, 0x00);
    EXPECT_EQ(sink.reports[0].lines, (Lines{STX, Header(), "L1", "L2", "L3"}));
    EXPECT_EQ(file.FileReportLines.Count(), 0);
}

TEST_F(FileFramingTest, ThreeLinesEndedByEtxAreDropped)
{
    Feed(STX + CRLF + Header() + CRLF + "L1" + CRLF + ETX + CRLF);
    EXPECT_EQ(sink.calls, 0);
    EXPECT_EQ(file.FileReportLines.Count(), 0);
    // So are three ended by the next start.
    Feed(STX + CRLF + Header() + CRLF + "L1" + CRLF + STX);
    EXPECT_EQ(sink.calls, 0);
    EXPECT_EQ(file.FileReportLines.Count(), 0);
}

TEST_F(FileFramingTest, ControlCharactersOtherThanFramingAreText)
{
    Feed(STX + CRLF + Header() + CRLF + "A<B\x17" "C" + std::string(1, '\0') + "D\x1B\x05" + CRLF + "L2" + CRLF + ETX);
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].lines[2], std::string("A<B\x17" "C\0D\x1B\x05", 9));
}

TEST_F(FileFramingTest, MultiPortModeHandsTheReportToChannel33)
{
    settings.UseMulti = true;
    std::vector<Lines> handed;
    file.FromFile33Read = [&](TThreadStringList& list) {
        Lines lines;
        for (int i = 0; i < list.Count(); ++i)
            lines.push_back(list.Get(i));
        handed.push_back(lines);
    };
    Feed(STX + CRLF + Header() + CRLF + "L1" + CRLF + "L2" + CRLF + ETX + CRLF);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], (Lines{STX, Header(), "L1", "L2", ETX}));
    EXPECT_EQ(sink.calls, 0);
    EXPECT_EQ(file.FileReportLines.Count(), 0);
}

// An imported report that passes 1,000,000 characters is dropped and
// counted, the rest of it up to its end goes too, and the next report is
// stored whole, whether the report had an STX or none at all.
TEST_F(FileFramingTest, AReportPastTheCharacterLimitIsDroppedUntilItsEnd)
{
    const std::string line(240, 'X');
    const std::string next = STX + CRLF + Header("NEXT") + CRLF + "NEXT TWO" + CRLF + "NEXT THREE" + CRLF + ETX + CRLF;
    const struct {
        const char* name;
        bool multi;
        std::string start, end;
    } cases[] = {
        {"STX ... ETX", false, STX + CRLF + Header("LONG") + CRLF, ETX + CRLF},
        {"no STX, ended by the next STX", false, "", ""},
        {"channel 33", true, STX + CRLF + Header("LONG") + CRLF, ETX + CRLF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.UseMulti = c.multi;
        std::vector<Lines> handed;
        file.FromFile33Read = [&](TThreadStringList& list) {
            handed.emplace_back();
            for (int i = 0; i < list.Count(); ++i)
                handed.back().push_back(list.Get(i));
        };
        sink.reports.clear();
        Feed(c.start);
        std::size_t fed = 0;
        while (fed <= ReportCharLimit) {
            Feed(line + CRLF);
            fed += line.size();
        }
        EXPECT_EQ(file.FileReportLines.Count(), 0);
        Feed(line + CRLF + line + CRLF + c.end + next);
        const Lines stored{STX, Header("NEXT"), "NEXT TWO", "NEXT THREE"};
        if (c.multi) {
            ASSERT_EQ(handed.size(), 1u);
            EXPECT_EQ(handed[0], (Lines{STX, Header("NEXT"), "NEXT TWO", "NEXT THREE", ETX}));
        } else {
            ASSERT_EQ(sink.reports.size(), 1u);
            EXPECT_EQ(sink.reports[0].lines, stored);
        }
        EXPECT_EQ(file.Drops.Take(), "1 report dropped: 1 over 1,000,000 characters");
    }
}

// A file that opens a report and then holds only line ends: every empty
// line counts toward the limit, so they do not pile up in memory.
TEST_F(FileFramingTest, AReportOfEndlessEmptyLinesIsDroppedAtTheLimit)
{
    Feed(STX + CRLF + Header("ENDLESS") + CRLF);
    Feed(std::string(ReportCharLimit + 100, '\r'));
    EXPECT_LE(file.FileReportLines.Count(), static_cast<int>(ReportCharLimit));
    EXPECT_EQ(file.Drops.Take(), "1 report dropped: 1 over 1,000,000 characters");
    Feed(ETX + CRLF + STX + CRLF + Header("NEXT") + CRLF + "NEXT TWO" + CRLF + "NEXT THREE" + CRLF + ETX + CRLF);
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].lines, (Lines{STX, Header("NEXT"), "NEXT TWO", "NEXT THREE"}));
}

TEST_F(FileFramingTest, BusyStoreKeepsTheImportedReport)
{
    sink.blocked = true;
    Feed(STX + CRLF + Header() + CRLF + "L1" + CRLF + "L2" + CRLF + ETX);
    EXPECT_TRUE(file.StorePending);
    EXPECT_EQ(file.FileReportLines.Count(), 4);
    EXPECT_FALSE(file.CommunicateFile('\r'));  // refused while it waits
    sink.blocked = false;
    EXPECT_TRUE(file.StorePendingReport());
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].lines, (Lines{STX, Header(), "L1", "L2"}));
}

TEST(FramersTogether, EachKeepsItsOwnShortLineSkip)
{
    ViewerSettings settings;
    test::RecordingSink sink;
    MainPortFramer port(settings, sink);
    FileReportFramer file(settings, sink);
    for (char c : STX + Header() + CRLF)
        port.Communicate(c);
    port.Communicate('\x03');
    ASSERT_TRUE(port.SkipShortLines);
    // An import line long enough to end the import's skip leaves the port's alone.
    for (char c : STX + CRLF + Header() + CRLF)
        file.CommunicateFile(c);
    EXPECT_FALSE(file.SkipShortLines);
    EXPECT_TRUE(port.SkipShortLines);
    for (char c : std::string("short") + CRLF)
        port.Communicate(c);
    EXPECT_EQ(port.ReportLines.Count(), 1);
}

} // namespace
} // namespace kestova
