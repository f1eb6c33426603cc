// The character framing, the ZMP deframer and log-in, and the MMC dialogue.
#include "Recorders.h"
#include "core/multiport/ChannelFramer.h"
#include "core/multiport/ZmpProtocol.h"
#include "fakeexchange/FakeExchange.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace kestova;
using namespace kestova::test;
using namespace std::string_literals;

namespace {

const std::string S(1, '\x02');
const std::string E(1, '\x03');

class RecordingEvents : public FramingEvents {
public:
    void ReportEnded(MultiPortChannel&) override { ++ends; }
    void BannerTaken(MultiPortChannel&, const std::string& shown) override { banner = shown; }
    void BeforeZmpAnswer(const MultiPortChannel&) override
    {
        ++waits;
        if (duringWait)
            std::exchange(duringWait, {})();
    }
    // Runs in the next answer's wait, as the intake's events would.
    std::function<void()> duringWait;
    int ends = 0;
    int waits = 0;
    std::string banner;
};

class Framer : public ::testing::Test {
protected:
    Framer() : framer(options, events, lock)
    {
        options.AnswerBack = MakeAnswerBack(DefaultTerminalIdent);
        options.ZmpLogin.Userid = "SMITH";
        options.ZmpLogin.Password = "SECRET";
        options.ZmpLogin.Ldev = "ABCD";
        options.ZmpLogin.MonitorPassword = "QZKW";
    }
    void Take(const std::string& bytes, SourceMode mode)
    {
        ch.ReceiveBuffer += bytes;
        framer.TreatQueue(ch, mode, &link);
    }
    std::string Header() const { return FakeExchange::HeaderLine("EXCH1"); }

    FramingOptions options;
    RecordingEvents events;
    std::mutex lock;
    ChannelFramer framer;
    MultiPortChannel ch{1};
    RecordingLink link;
};

} // namespace

TEST_F(Framer, TwoReportsInOneReceiveAreBothFramed)
{
    const std::string two = FakeExchange::Report("EXCH1", {"*** ALARM"}) + FakeExchange::Report("EXCH1", {"  * NOTE"});
    Take(two, SourceMode::Plain);
    EXPECT_EQ(ch.ChannelReportCount, 2);
    EXPECT_EQ(events.ends, 2);
    // STX ends a line of its own; the CR LF after it gives an empty line.
    EXPECT_EQ(Lines(ch.Queue), (std::vector<std::string>{S, "", Header(), "*** ALARM", E, "", S, "", Header(),
                                                         "  * NOTE", E, ""}));
    // The ACKs wait for the store (AckAndDropTest).
    EXPECT_TRUE(link.sent.empty());
}

TEST_F(Framer, PromptEndIsNoReportEnd)
{
    Take("USERID >" + E, SourceMode::Plain);
    EXPECT_EQ(ch.ChannelReportCount, 0);
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(ch.LineBuffer, "USERID >");
}

// The prompt and its ETX may come in two reads, as TCP cuts them.
TEST_F(Framer, PromptEndInALaterReadIsNoReportEnd)
{
    Take("USERID >", SourceMode::Plain);
    Take(E, SourceMode::Plain);
    EXPECT_EQ(ch.ChannelReportCount, 0);
    EXPECT_EQ(events.ends, 0);
    EXPECT_FALSE(ch.Acks.Waiting());  // no ACK owed to a prompt
    EXPECT_EQ(ch.LineBuffer, "USERID >");
}

TEST_F(Framer, TerminalServerNoticeDroppedWhole)
{
    Take("Terminal 5 not connected : busy\r\n" + FakeExchange::Report("EXCH1", {"x"}), SourceMode::Plain);
    EXPECT_EQ(ch.Queue.Count(), 0);
    EXPECT_EQ(ch.ChannelReportCount, 0);
    // Only both texts together make the notice.
    Take(FakeExchange::Report("EXCH1", {"LINK 5 not connected : busy"}), SourceMode::Plain);
    EXPECT_EQ(ch.ChannelReportCount, 1);
}

TEST_F(Framer, AnswerBackOnEscEnq)
{
    Take("\x1B\x05", SourceMode::Plain);
    EXPECT_EQ(link.All(), MakeAnswerBack(DefaultTerminalIdent));
    EXPECT_TRUE(ch.LineBuffer.empty());
    link.sent.clear();
    framer.TreatChars(ch, "\x1B\x05", SourceMode::Zmp, &link);
    EXPECT_TRUE(link.sent.empty());
    EXPECT_TRUE(ch.LineBuffer.empty());
}

TEST_F(Framer, EscapePrefixesAndShortLinesAfterStx)
{
    const std::string esc15 = "\x1B" + std::string(14, 'a');
    const std::string esc16 = "\x1B" + std::string(15, 'b');
    const std::string report = S + "\n" + Header() + "\n" + E + "\n";
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> queued;
    } cases[] = {
        // "\x1B[s" alone becomes empty and is dropped; "short" is under 16
        // characters right after STX; the header clears the rule.
        {"prefixes", S + "\n\x1B[s\n\x1B[1wshort\n\x1BP\x12" + Header() + "\n\x1B[sbody\n", {S, "", Header(), "body"}},
        {"16 characters", S + "\n" + esc15 + "\n" + esc16 + "\n\x1B" + "cc\n", {S, "", esc16, "\x1B" "cc"}},
        {"after the ETX", report + "\x1B[sAFTER\n", {S, "", Header(), E, "", "\x1B[sAFTER"}},
        {"the next report", report + S + "\n\x1B[1wshort\n", {S, "", Header(), E, "", S, ""}},
        {"between reports", "x\nxy\n", {"xy"}},
    };
    for (const auto& c : cases) {
        MultiPortChannel channel{1};
        framer.TreatChars(channel, c.text, SourceMode::Plain, &link);
        EXPECT_EQ(Lines(channel.Queue), c.queued) << c.what;
    }
}

TEST_F(Framer, StxEmptiesSmallQueues)
{
    struct Case {
        uint8_t loginState;
        int lines;
        bool emptied;
    } cases[] = {{7, 19, true}, {7, 20, false}, {0, 3, true}, {0, 4, false}};
    for (const auto& c : cases) {
        ch.ClearQueue();
        for (int i = 0; i < c.lines; ++i)
            ch.AddLine("line");
        ch.LoginState = c.loginState;
        framer.TreatChars(ch, S, SourceMode::Plain, &link);
        EXPECT_EQ(ch.Queue.Count(), c.emptied ? 1 : c.lines + 1) << int(c.loginState) << " " << c.lines;
        EXPECT_EQ(ch.LoginState, 0);
    }
}

TEST_F(Framer, QueueOverAMillionCharactersIsEmptied)
{
    const std::string line(1000, 'x');
    std::string text = S + "\n";
    for (int i = 0; i < 999; ++i)
        text += line + "\n";
    framer.TreatChars(ch, text, SourceMode::Plain, &link);
    EXPECT_EQ(ch.Queue.Count(), 1001);
    framer.TreatChars(ch, line + "\n", SourceMode::Plain, &link);
    EXPECT_EQ(ch.Queue.Count(), 0);
    EXPECT_FALSE(ch.HeaderPending);
}

TEST_F(Framer, TextWithoutLineEndIsBounded)
{
    const std::string endless(QueueCharLimit + 100, 'x');
    for (SourceMode mode : {SourceMode::Plain, SourceMode::Mmc}) {
        ch.LineBuffer.clear();
        Take(endless, mode);
        EXPECT_EQ(ch.LineBuffer.size(), QueueCharLimit);
    }
    Take("\n" + FakeExchange::Report("EXCH1", {"*** ALARM"}), SourceMode::Plain);
    EXPECT_EQ(ch.ChannelReportCount, 1);
    EXPECT_EQ(Lines(ch.Queue), (std::vector<std::string>{S, "", Header(), "*** ALARM", E, ""}));
}

// Past the character limit the queue loses only what follows its last
// complete report, which was framed and acknowledged.
TEST_F(Framer, QueueOverLimitKeepsItsCompleteReports)
{
    Take(FakeExchange::Report("EXCH1", {"*** ALARM"}), SourceMode::Plain);
    std::string flood = "\x02\r\n" + Header() + "\r\n";
    for (std::size_t chars = 0; chars < QueueCharLimit; chars += 1000)
        flood += std::string(1000, 'x') + "\r\n";
    Take(flood, SourceMode::Plain);
    EXPECT_EQ(ch.ChannelReportCount, 1);
    EXPECT_EQ(Lines(ch.Queue), (std::vector<std::string>{S, "", Header(), "*** ALARM", E}));
}

TEST_F(Framer, ZmpDataFrameSplitIntoLines)
{
    Take("\x06\x00\x00\x07\x02\x00" "AB\r\nC"s, SourceMode::Zmp);
    EXPECT_EQ(Lines(ch.Queue), (std::vector<std::string>{"AB"}));
    EXPECT_EQ(ch.LineBuffer, "C");
    Take(FakeExchange::Frame(0x05, "A\x83" "B\r"), SourceMode::Zmp);
    EXPECT_EQ(Lines(ch.Queue).back(), "CA   B");
}

TEST_F(Framer, ZmpPollAnsweredWithoutWaitingForMore)
{
    Take(FakeExchange::Frame(0x07, ""), SourceMode::Zmp);
    EXPECT_EQ(link.All(), ZmpPollAnswer());
    EXPECT_TRUE(ch.WorkBuffer.empty());
    Take(FakeExchange::Frame(0x07, "") + "\x06", SourceMode::Zmp);
    EXPECT_EQ(link.All(), ZmpPollAnswer() + ZmpPollAnswer());
    EXPECT_EQ(ch.WorkBuffer, "\x06");
}

TEST_F(Framer, ZmpBrokenAndUnknownFramesDoNotStopTheChannel)
{
    const std::string report = FakeExchange::Report("EXCH1", {"*** ALARM"});
    // Lengths 0 and 1, an undefined type, a dropped type, then a split report frame.
    std::string bytes = "\x06\x00\x00\x00\x02\x00"s + "\x06\x00\x00\x01\x02\x00"s + FakeExchange::Frame(0x09, "junk")
                        + FakeExchange::Frame(0x03, "x");
    const std::string frame = FakeExchange::Frame(0x02, report);
    Take(bytes + frame.substr(0, 9), SourceMode::Zmp);
    EXPECT_EQ(ch.ChannelReportCount, 0);
    Take(frame.substr(9), SourceMode::Zmp);
    EXPECT_EQ(ch.ChannelReportCount, 1);
    EXPECT_TRUE(ch.WorkBuffer.empty());
    EXPECT_TRUE(link.sent.empty());  // no ACK to a ZMP source
}

// A data frame whose last bytes never came, and its connection ended: the
// text that did come is framed; here it is the whole report through its ETX.
TEST_F(Framer, ZmpDataFrameCutByItsConnectionKeepsWhatCame)
{
    const std::string report = FakeExchange::CompressBlanks(FakeExchange::Report("EXCH1", {"*** ALARM    ONE"}));
    const std::string frame = FakeExchange::Frame(0x02, report);
    Take(frame.substr(0, frame.size() - 2), SourceMode::Zmp);
    EXPECT_EQ(ch.Queue.Count(), 0);
    ch.ConnectionEnded = true;
    framer.TreatQueue(ch, SourceMode::Zmp, &link);
    EXPECT_EQ(ch.ChannelReportCount, 1);
    EXPECT_EQ(Lines(ch.Queue), (std::vector<std::string>{S, "", Header(), "*** ALARM    ONE", E}));
    EXPECT_TRUE(ch.WorkBuffer.empty());
    EXPECT_TRUE(link.sent.empty());
}

// Report text and the start of a frame header, together under a header's
// length, when the connection ends: only the text goes into the cut report.
TEST_F(Framer, ZmpHeaderStartLeftAtTheEndStaysOutOfTheCutReport)
{
    for (const std::string& headerStart : {"\x06"s, "\x06\x00"s, "\x06\x00\x00"s, "\x06\x00\x00\x14"s}) {
        SCOPED_TRACE(testing::PrintToString(headerStart));
        MultiPortChannel c{1};
        c.ReceiveBuffer = S + "\r\n" + Header() + "\r\n*** CU";
        framer.TreatQueue(c, SourceMode::Zmp, &link);
        c.ReceiveBuffer = "T" + headerStart;
        framer.TreatQueue(c, SourceMode::Zmp, &link);
        c.ConnectionEnded = true;
        framer.TreatQueue(c, SourceMode::Zmp, &link);
        EXPECT_EQ(c.ChannelReportCount, 1);
        EXPECT_EQ(Lines(c.Queue), (std::vector<std::string>{S, "", Header(), "*** CUT", E}));
        EXPECT_TRUE(c.WorkBuffer.empty());
    }
}

TEST_F(Framer, ZmpPlainTextBeforeTheFirstFrame)
{
    Take("HELLO THERE\r\n", SourceMode::Zmp);
    EXPECT_EQ(Lines(ch.Queue), (std::vector<std::string>{"HELLO THERE"}));
}

// Text and the first frame behind it may come in one read: only the text is
// framed as text; the frame is deframed and its prompt answered. Framed as
// text, its type byte 02h would start a report and empty the queue.
TEST_F(Framer, ZmpPlainTextAndAFrameInOneRead)
{
    ch.LoginState = 1;
    Take("WELCOME\r\n" + FakeExchange::Frame(0x02, "MULTI PROCESSOR TEST MONITOR\r\nPASSWORD "), SourceMode::Zmp);
    EXPECT_EQ(Lines(ch.Queue), (std::vector<std::string>{"WELCOME", "MULTI PROCESSOR TEST MONITOR"}));
    EXPECT_EQ(ch.LineBuffer, "PASSWORD ");
    EXPECT_EQ(link.All(), ZmpDataFrame("QZKW\r"));
    EXPECT_EQ(ch.LoginState, 2);
    EXPECT_TRUE(ch.WorkBuffer.empty());
}

// The same bytes in two reads, cut anywhere (right after the frame's 06h
// too), give what one read gives.
TEST_F(Framer, ZmpPlainTextAndAFrameCutAnywhere)
{
    const std::string bytes =
        "WELCOME\r\n" + FakeExchange::Frame(0x02, "MULTI PROCESSOR TEST MONITOR\r\nPASSWORD ");
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        MultiPortChannel c{1};
        RecordingLink l;
        c.LoginState = 1;
        c.ReceiveBuffer = bytes.substr(0, cut);
        framer.TreatQueue(c, SourceMode::Zmp, &l);
        c.ReceiveBuffer = bytes.substr(cut);
        framer.TreatQueue(c, SourceMode::Zmp, &l);
        EXPECT_EQ(Lines(c.Queue), (std::vector<std::string>{"WELCOME", "MULTI PROCESSOR TEST MONITOR"}));
        EXPECT_EQ(c.LineBuffer, "PASSWORD ");
        EXPECT_EQ(l.All(), ZmpDataFrame("QZKW\r"));
        EXPECT_TRUE(c.WorkBuffer.empty());
    }
}

// The answer's wait lets events run: a framing of the same channel nested
// in it goes on after the frame being answered, and a reconnect in it drops
// the rest of the old read. Either way no frame is handled twice or lost.
TEST_F(Framer, ZmpFramesAfterAnAnsweredPromptAreHandledOnceWhateverTheWaitDoes)
{
    const std::string read = FakeExchange::Frame(0x02, "PASSWORD: ") + FakeExchange::Frame(0x07, "")
                             + FakeExchange::Frame(0x02, "TEXT\r\n");
    ch.LoginState = 1;
    events.duringWait = [&] {
        ch.ReceiveBuffer += FakeExchange::Frame(0x07, "");
        framer.TreatQueue(ch, SourceMode::Zmp, &link);
    };
    Take(read, SourceMode::Zmp);
    EXPECT_EQ(link.All(), ZmpPollAnswer() + ZmpPollAnswer() + ZmpDataFrame("QZKW\r"));
    // The prompt line was begun; the text frame ends it.
    EXPECT_EQ(Lines(ch.Queue), std::vector<std::string>{"PASSWORD: TEXT"});
    EXPECT_TRUE(ch.WorkBuffer.empty());

    MultiPortChannel c{1};
    RecordingLink l;
    c.LoginState = 1;
    events.duringWait = [&] {
        c.ResetForNewConnection();
        c.ReceiveBuffer = FakeExchange::Frame(0x07, "");
    };
    c.ReceiveBuffer = read;
    framer.TreatQueue(c, SourceMode::Zmp, &l);
    // The answer went with its connection; the new one's poll is answered.
    EXPECT_EQ(l.All(), ZmpPollAnswer());
    EXPECT_EQ(Lines(c.Queue), std::vector<std::string>{});
    EXPECT_TRUE(c.WorkBuffer.empty());
}

TEST_F(Framer, ZmpLogInCourse)
{
    auto line = [&](const std::string& text) {
        framer.ZmpHandleData(ch, text, &link);
        std::string out = link.All();
        link.sent.clear();
        return out;
    };
    ch.LoginState = 1;
    EXPECT_EQ(line("MULTI PROCESSOR TEST MONITOR\r\n"), "");
    EXPECT_EQ(line("PASSWORD: "), ZmpDataFrame("QZKW\r"));
    EXPECT_EQ(ch.LoginState, 2);
    EXPECT_EQ(line(">" + E), ZmpDataFrame("MM\r"));
    EXPECT_EQ(line("USERID:" + E), ZmpDataFrame("SMITH\r"));
    EXPECT_EQ(ZmpDataFrame("SMITH\r"), "\x06\x00\x00\x08\x04\x00SMITH\r"s);
    EXPECT_EQ(line("PASSWORD:" + E), ZmpDataFrame("SECRET\r"));
    EXPECT_EQ(ch.LoginState, 5);
    EXPECT_EQ(line("  DX44 TEST   0011/0022/0033 SMITH\r\n"), "");
    EXPECT_EQ(events.banner, "0011/0022/0033");
    ch.LoginTimeout = 30;
    EXPECT_EQ(line("<" + E), ZmpDataFrame("397:1=ABCD,2=-1,3=H'0022,4=0,5=0033,6=0,7=0011,8=0,9=2,10,OUTPUT=1000&XRTIO;\r"));
    EXPECT_EQ(ch.LoginState, 7);
    EXPECT_EQ(ch.LoginTimeout, 0);
    EXPECT_EQ(events.waits, 5);
}

// After "MM" a prompt of its own means logged in: the next prompt end gets
// the routing command, never a password.
TEST_F(Framer, ZmpPromptAfterMmLeadsToTheRoutingCommand)
{
    const std::string routing = ZmpDataFrame(OutputRoutingCommand("ABCD", "", "", "") + "\r");
    ch.LoginState = 3;
    framer.ZmpHandleData(ch, "<" + E, &link);
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(ch.LoginState, 5);
    framer.ZmpHandleData(ch, ">" + E, &link);
    EXPECT_EQ(link.sent, (std::vector<std::string>{routing}));
    EXPECT_EQ(ch.LoginState, 7);
}

TEST_F(Framer, ZmpFirstPromptWithPasswordAndPromptEnd)
{
    ch.LoginState = 1;
    framer.ZmpHandleData(ch, "PASSWORD <" + E, &link);
    EXPECT_EQ(link.sent, (std::vector<std::string>{ZmpDataFrame("QZKW\r"), ZmpKeepAlive()}));
    EXPECT_EQ(ch.LoginState, 2);
}

// A data frame without text between the two halves of a prompt, or between
// a CR and its LF, ends no line: the prompt is still answered, and no empty
// line is framed.
TEST_F(Framer, ZmpEmptyDataFrameEndsNoLine)
{
    ch.LoginState = 3;
    Take(FakeExchange::Frame(0x02, "USERID:") + FakeExchange::Frame(0x02, ""), SourceMode::Zmp);
    Take(FakeExchange::Frame(0x02, E), SourceMode::Zmp);
    EXPECT_EQ(link.All(), ZmpDataFrame("SMITH\r"));
    EXPECT_EQ(ch.LoginState, 4);

    ch.LoginState = 0;
    ch.ClearQueue();
    Take(FakeExchange::Frame(0x02, "*** ALARM\r") + FakeExchange::Frame(0x05, ""), SourceMode::Zmp);
    Take(FakeExchange::Frame(0x02, "\nNEXT\r\n"), SourceMode::Zmp);
    EXPECT_EQ(Lines(ch.Queue), (std::vector<std::string>{"*** ALARM", "NEXT"}));
}

TEST_F(Framer, MmcPrompts)
{
    struct Case {
        std::string chunk;
        std::vector<std::string> sent;
        uint8_t state;
    } cases[] = {
        {"\r\nUSERID <", {"SMITH;"}, 1},
        {"USERID PASSWORD <\r\n", {"SMITH;", "SECRET;"}, 1},
        {"\x17PASSWORD <", {"397:1=ABCD,2=-1,3=H',4=0,5=,6=0,7=,8=0,9=2,10,OUTPUT=1000&XRTIO;", "SECRET;"}, 2},
    };
    for (const auto& c : cases) {
        link.sent.clear();
        ch.LoginState = 1;
        Take(c.chunk, SourceMode::Mmc);
        EXPECT_EQ(link.sent, c.sent) << c.chunk;
        EXPECT_EQ(ch.LoginState, c.state);
        EXPECT_EQ(ch.Queue.Count(), 0);
    }
}

TEST_F(Framer, MmcAnswerReportNotFramedAndRepeatDropped)
{
    ch.LoginState = 1;
    Take("\r\n  EXCHANGE DX44 0011/0022/0033  READY\r\n\x17", SourceMode::Mmc);
    EXPECT_EQ(events.banner, "0011/0022/0033");
    EXPECT_EQ(link.sent.back(), "397:1=ABCD,2=-1,3=H'0022,4=0,5=0033,6=0,7=0011,8=0,9=2,10,OUTPUT=1000&XRTIO;");
    Take(FakeExchange::Report("ANSWER", {"    SEQ=0042  OK"}), SourceMode::Mmc);
    EXPECT_EQ(ch.MmcFirstSeq, "0042");
    EXPECT_EQ(ch.LoginState, 3);
    EXPECT_EQ(ch.Queue.Count(), 0);
    EXPECT_EQ(ch.ChannelReportCount, 0);

    // Another report is framed in state 3; the end of one report and the
    // repeat arrive in one chunk: the end is kept, only the repeat goes.
    const std::string first = FakeExchange::Report("EXCH1", {"*** FIRST", "    SEQ=0040"});
    const std::string repeat = FakeExchange::Report("ANSWER", {"    SEQ=0042  OK"});
    const std::string after = FakeExchange::Report("EXCH1", {"*** AFTER", "    SEQ=0043"});
    Take(first.substr(0, 30), SourceMode::Mmc);
    Take(first.substr(30) + repeat.substr(0, 62), SourceMode::Mmc);
    EXPECT_TRUE(ch.MmcSkipping);
    Take(repeat.substr(62) + after, SourceMode::Mmc);
    EXPECT_EQ(ch.LoginState, 0);
    EXPECT_EQ(ch.ChannelReportCount, 2);
    const auto lines = Lines(ch.Queue);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "    SEQ=0040"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "*** AFTER"), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "    SEQ=0042  OK"), lines.end());
}

// TCP may cut a dialogue line anywhere: a prompt is answered, and the
// answer's number noted, once the line is whole.
TEST_F(Framer, MmcDialogueLineCutBetweenReadsIsReadWhole)
{
    ch.LoginState = 1;
    Take("\r\nUSERID ", SourceMode::Mmc);
    Take("<", SourceMode::Mmc);
    EXPECT_EQ(link.sent, (std::vector<std::string>{"SMITH;"}));

    ch.LoginState = 2;
    const std::string answer = FakeExchange::Report("ANSWER", {"    SEQ=0042  OK"});
    const std::size_t cut = answer.find("SEQ=00") + 6;
    Take(answer.substr(0, cut), SourceMode::Mmc);
    Take(answer.substr(cut), SourceMode::Mmc);
    EXPECT_EQ(ch.MmcFirstSeq, "0042");
    EXPECT_EQ(ch.LoginState, 3);
    // Only the repeat of 0042 is dropped, not a report whose number begins alike.
    Take(FakeExchange::Report("EXCH1", {"*** OTHER", "    SEQ=0017"}), SourceMode::Mmc);
    EXPECT_EQ(ch.ChannelReportCount, 1);
    EXPECT_EQ(ch.LoginState, 3);
}

// The dialogue the keep-alive starts again asks for no user id: the number
// to drop the repeat of is the new answer's, not the last log-in's.
TEST_F(Framer, MmcDialogueAgainNotesTheNewAnswersNumber)
{
    ch.LoginState = 1;
    ch.MmcFirstSeq = "0042";
    Take("\x17", SourceMode::Mmc);
    EXPECT_EQ(ch.LoginState, 2);
    const std::string answer = FakeExchange::Report("ANSWER", {"    SEQ=5123  OK"});
    Take(answer, SourceMode::Mmc);
    EXPECT_EQ(ch.MmcFirstSeq, "5123");
    Take(answer, SourceMode::Mmc);
    EXPECT_EQ(ch.LoginState, 0);
    EXPECT_EQ(ch.ChannelReportCount, 0);
}

// An answer without a number has no repeat to recognise: the first report
// with a number after it is a report like any other.
TEST_F(Framer, MmcAnswerWithoutANumberDropsNoReport)
{
    ch.LoginState = 2;
    Take(FakeExchange::Report("ANSWER", {"    ROUTING DONE"}), SourceMode::Mmc);
    Take(FakeExchange::Report("EXCH1", {"*** ALARM", "    SEQ=0017"}), SourceMode::Mmc);
    EXPECT_EQ(ch.ChannelReportCount, 1);
    EXPECT_EQ(ch.LoginState, 0);
}

// The repeat's number line may come in a later piece than its start; the
// report after it must not be framed into the repeat's place.
TEST_F(Framer, MmcRepeatWhoseNumberComesLaterIsStillDropped)
{
    ch.LoginState = 3;
    ch.MmcFirstSeq = "0042";
    const std::string before = FakeExchange::Report("EXCH1", {"*** BEFORE"});
    const std::string repeat = FakeExchange::Report("ANSWER", {"    ROUTING DONE", "    SEQ=0042  OK"});
    const std::string after = FakeExchange::Report("EXCH1", {"*** AFTER"});
    const std::size_t cut = repeat.find("SEQ=00") + 6;
    Take(before.substr(0, 20), SourceMode::Mmc);
    EXPECT_EQ(ch.Queue.Count(), 0);
    Take(before.substr(20) + repeat.substr(0, cut), SourceMode::Mmc);
    EXPECT_EQ(ch.ChannelReportCount, 1);
    Take(repeat.substr(cut) + after, SourceMode::Mmc);
    EXPECT_EQ(ch.LoginState, 0);
    EXPECT_EQ(ch.ChannelReportCount, 2);
    // The line end after the dropped repeat's ETX stays, as after any ETX.
    EXPECT_EQ(Lines(ch.Queue), (std::vector<std::string>{S, "", Header(), "*** BEFORE", E, "", "", S, "", Header(),
                                                         "*** AFTER", E, ""}));
}

// A repeat that comes without its own STX starts after the report ahead of
// it in the same piece, whose STX it is: that report is kept, and the line
// ends between the two stay, as they would if the two came apart.
TEST_F(Framer, MmcRepeatWithoutItsStxKeepsTheReportBeforeIt)
{
    ch.LoginState = 3;
    ch.MmcFirstSeq = "0042";
    const std::string before = FakeExchange::Report("EXCH1", {"*** BEFORE"});
    std::string repeat = FakeExchange::Report("ANSWER", {"    ROUTING DONE", "    SEQ=0042  OK"});
    ASSERT_EQ(repeat.find(S), 0u);
    repeat.erase(0, S.size());
    Take(before + repeat, SourceMode::Mmc);
    EXPECT_EQ(ch.LoginState, 0);
    EXPECT_EQ(ch.ChannelReportCount, 1);
    EXPECT_EQ(Lines(ch.Queue), (std::vector<std::string>{S, "", Header(), "*** BEFORE", E, "", "", ""}));
}

// The repeat's number in text without an STX of its own starts the repeat
// at its line: a report that ended before it in the same read is kept, as
// when it comes in a read of its own.
TEST_F(Framer, MmcReportEndedBeforeARepeatWithoutStxIsKept)
{
    const std::string before = FakeExchange::Report("EXCH1", {"*** BEFORE"});
    const std::string repeat = "    SEQ=0042  OK\r\n" + E + "\r\n";
    for (const bool oneRead : {false, true}) {
        SCOPED_TRACE(oneRead);
        MultiPortChannel c{1};
        c.LoginState = 3;
        c.MmcFirstSeq = "0042";
        for (const std::string& read : oneRead ? std::vector{before + repeat} : std::vector{before, repeat}) {
            c.ReceiveBuffer = read;
            framer.TreatQueue(c, SourceMode::Mmc, &link);
        }
        EXPECT_EQ(c.LoginState, 0);
        // The line end after the dropped repeat's ETX stays.
        EXPECT_EQ(Lines(c.Queue), (std::vector<std::string>{S, "", Header(), "*** BEFORE", E, "", ""}));
    }
}

TEST_F(Framer, MmcHeldRepeatIsBounded)
{
    ch.LoginState = 3;
    ch.MmcFirstSeq = "0042";
    Take(S + "\r\n" + Header() + "\r\n    SEQ=0042\r\n", SourceMode::Mmc);
    EXPECT_TRUE(ch.MmcSkipping);
    Take(std::string(MmcHoldLimit, 'y'), SourceMode::Mmc);
    EXPECT_FALSE(ch.MmcSkipping);
    EXPECT_EQ(ch.LoginState, 0);
    EXPECT_TRUE(ch.WorkBuffer.empty());
    EXPECT_GT(ch.Queue.Count(), 0);
}

// A report held back while the repeat is awaited is a cut report like any
// other when its connection ends: it is ended and kept, not lost with the
// connection.
TEST_F(Framer, MmcHeldReportIsKeptWhenItsConnectionEnds)
{
    ch.LoginState = 3;
    ch.MmcFirstSeq = "0042";
    Take(S + "\r\n" + Header() + "\r\n*** CUT\r\n", SourceMode::Mmc);
    EXPECT_EQ(ch.Queue.Count(), 0);
    ch.ConnectionEnded = true;
    framer.TreatQueue(ch, SourceMode::Mmc, &link);
    ch.ResetForNewConnection();
    EXPECT_EQ(ch.ChannelReportCount, 1);
    EXPECT_EQ(Lines(ch.Queue), (std::vector<std::string>{S, "", Header(), "*** CUT", E}));
}

TEST_F(Framer, MmcLineCapKeepsLongReports)
{
    std::string junk;
    for (int i = 0; i < 401; ++i)
        junk += "dialogue text\r\n";
    Take(junk, SourceMode::Mmc);
    EXPECT_EQ(ch.Queue.Count(), 0);
    std::string lines400;
    for (int i = 0; i < 400; ++i)
        lines400 += "dialogue text\r\n";
    Take(lines400, SourceMode::Mmc);
    EXPECT_EQ(ch.Queue.Count(), 400);

    ch.ClearQueue();
    std::vector<std::string> body(600, "    trunk 17 idle");
    Take(FakeExchange::Report("EXCH1", body), SourceMode::Mmc);
    EXPECT_EQ(ch.ChannelReportCount, 1);
    EXPECT_EQ(ch.Queue.Count(), 605);
}

TEST(KeepAlive, ZmpCountdownSendsOnceWhileLoggingIn)
{
    MultiPortChannel ch;
    ch.ZmpCountdown = 15;
    ch.LoginState = 3;
    ch.MmcSkipping = true;
    int due = 0;
    for (int s = 0; s < 20; ++s)
        due += ZmpCountdownTick(ch) ? 1 : 0;
    EXPECT_EQ(due, 1);
    EXPECT_EQ(ch.LoginState, 0);
    EXPECT_FALSE(ch.MmcSkipping);
    ch.ZmpCountdown = 1;
    EXPECT_FALSE(ZmpCountdownTick(ch));  // log-in done: nothing sent
}

TEST(KeepAlive, MmcEscAfterTwentyFiveQuietMinutes)
{
    MultiPortChannel ch;
    for (int m = 1; m < 25; ++m)
        EXPECT_FALSE(MmcKeepAliveTick(ch));
    EXPECT_TRUE(MmcKeepAliveTick(ch));
    EXPECT_EQ(ch.LoginState, 1);
    EXPECT_EQ(ch.IdleMinutes, 0);
}

// A log-in whose connection went times nothing out: the next attempt would
// be cut off by it.
TEST(KeepAlive, LogInTimeoutStopsWithItsConnection)
{
    MultiPortChannel ch;
    ch.LoginTimeout = 1;
    EXPECT_FALSE(LoginTimeoutTick(ch, false));
    EXPECT_EQ(ch.LoginTimeout, 0);
    EXPECT_FALSE(LoginTimeoutTick(ch, true));
}

// A report whose text comes in two reads (MMC) or two data frames (ZMP),
// cut anywhere, between a CR and its LF too, is framed as when it comes
// whole: no empty line is added where it was cut.
TEST_F(Framer, ReportCutAnywhereIsFramedAsWhole)
{
    const std::string report = FakeExchange::Report("EXCH1", {"*** ALARM", "  LINE TWO"});
    for (SourceMode mode : {SourceMode::Mmc, SourceMode::Zmp}) {
        const auto wire = [mode](const std::string& text) {
            return mode == SourceMode::Zmp ? FakeExchange::Frame(0x02, text) : text;
        };
        MultiPortChannel whole{1};
        whole.ReceiveBuffer = wire(report);
        framer.TreatQueue(whole, mode, &link);
        ASSERT_EQ(Lines(whole.Queue), (std::vector<std::string>{S, "", Header(), "*** ALARM", "  LINE TWO", E, ""}));
        for (std::size_t cut = 1; cut < report.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode) << " cut " << cut);
            MultiPortChannel c{1};
            c.ReceiveBuffer = wire(report.substr(0, cut));
            framer.TreatQueue(c, mode, &link);
            c.ReceiveBuffer = wire(report.substr(cut));
            framer.TreatQueue(c, mode, &link);
            EXPECT_EQ(Lines(c.Queue), Lines(whole.Queue));
        }
    }
}

// An MMC source that ends its lines with CR alone: a read cut just before a
// CR leaves that CR to end the line cut off, which must not run into the
// next one.
TEST_F(Framer, MmcLinesEndedByCrAloneCutAnywhereAreFramedAsWhole)
{
    std::string report = FakeExchange::Report("EXCH1", {"*** ALARM", "  LINE TWO"});
    std::erase(report, '\n');
    MultiPortChannel whole{1};
    whole.ReceiveBuffer = report;
    framer.TreatQueue(whole, SourceMode::Mmc, &link);
    ASSERT_EQ(Lines(whole.Queue), (std::vector<std::string>{S, "", Header(), "*** ALARM", "  LINE TWO", E, ""}));
    for (std::size_t cut = 1; cut < report.size(); ++cut) {
        SCOPED_TRACE(cut);
        MultiPortChannel c{1};
        c.ReceiveBuffer = report.substr(0, cut);
        framer.TreatQueue(c, SourceMode::Mmc, &link);
        c.ReceiveBuffer = report.substr(cut);
        framer.TreatQueue(c, SourceMode::Mmc, &link);
        EXPECT_EQ(Lines(c.Queue), Lines(whole.Queue));
    }
}

// A report the exchange sends while the MMC dialogue runs is framed, and
// nothing in it is dialogue: a banner-like line leaves the routing
// command's fields alone, and an ETB in it does not start the routing.
TEST_F(Framer, MmcReportTextNeitherFillsTheBannerNorEndsTheDialogue)
{
    ch.LoginState = 1;
    Take(FakeExchange::Report("EXCH1", {"*** TRUNK GROUP 0911/0922/0933", "    MARK \x17 SEQ=0044"}), SourceMode::Mmc);
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(ch.LoginState, 1);
    EXPECT_EQ(events.banner, "");
    EXPECT_EQ(ch.ChannelReportCount, 1);

    Take("\r\n  EXCHANGE DX44 0011/0022/0033  READY\r\n\x17", SourceMode::Mmc);
    EXPECT_EQ(link.sent, (std::vector<std::string>{
                             "397:1=ABCD,2=-1,3=H'0022,4=0,5=0033,6=0,7=0011,8=0,9=2,10,OUTPUT=1000&XRTIO;"}));
}

// A ZMP report that comes while the log-in runs is no dialogue: neither
// its "PASSWORD" nor its ETX is answered, above all not with a password.
TEST_F(Framer, ZmpReportTextDuringTheLogInIsNotAnswered)
{
    const std::string report = S + "\r\n" + Header() + "\r\n*** PASSWORD CHANGED\r\n    USERID:" + E + "\r\n";
    for (uint8_t state : {1, 2, 3, 4, 5, 6}) {
        ch.LoginState = state;
        link.sent.clear();
        const std::string cut = report.substr(0, 20);
        Take(FakeExchange::Frame(0x02, cut) + FakeExchange::Frame(0x02, report.substr(20)), SourceMode::Zmp);
        EXPECT_TRUE(link.sent.empty()) << int(state);
        EXPECT_EQ(ch.LoginState, state);
    }
    // The prompt after the report is answered.
    ch.LoginState = 1;
    Take(FakeExchange::Frame(0x02, "\r\nPASSWORD: "), SourceMode::Zmp);
    EXPECT_EQ(link.sent, (std::vector<std::string>{ZmpDataFrame("QZKW\r")}));
}

// A lone CR that ends a read and the LF that opens the next end one line,
// as in one read: the LF neither shifts the banner's columns nor makes the
// line after it one that gets an LF of its own.
TEST_F(Framer, MmcLoneCrCutFromItsLfIsFramedAsWhole)
{
    const std::string report = FakeExchange::Report("EXCH1", {"*** ALARM"});
    const struct {
        uint8_t state;
        std::string text;
    } cases[] = {
        {1, "\r\n  EXCHANGE DX44 0011/0022/0033  READY\r\n\x17"},
        {0, report + "\r\r\n\r" + report},
    };
    for (const auto& c : cases) {
        const auto run = [&](const std::vector<std::string>& reads) {
            MultiPortChannel ch1{1};
            RecordingLink link1;
            ch1.LoginState = c.state;
            for (const auto& read : reads) {
                ch1.ReceiveBuffer = read;
                framer.TreatQueue(ch1, SourceMode::Mmc, &link1);
            }
            return std::pair(Lines(ch1.Queue), link1.sent);
        };
        const auto whole = run({c.text});
        for (std::size_t cut = 1; cut < c.text.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << "state " << int(c.state) << " cut " << cut);
            EXPECT_EQ(run({c.text.substr(0, cut), c.text.substr(cut)}), whole);
        }
    }
}
