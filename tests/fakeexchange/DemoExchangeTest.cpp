/*
 * Tests the demo exchange both in-process and as a separately started program. The in-process
 * tests drive a DemoExchange on a ManualClock and take its reports from a loopback socket or
 * straight from NextBatch. Each report goes through CheckReport, which splits the frame into lines
 * and checks the header columns, the urgency mark, "SEQ=", and the parsed RRN and sequence number.
 * TakeReport cuts whole reports off a growing receive buffer, so a partial read waits for the next
 * spin. The fixture starts the built executable and learns its port from its standard output; its
 * tests check exit codes and messages on disconnect, SIGTERM, a taken port and bad arguments.
 */
#include "fakeexchange/DemoExchange.h"

#include "core/store/ReportHeader.h"
#include "platform/Clock.h"
#include "tests/EventSpin.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace kestova::test {
namespace {

// Each frame mark is three bytes, STX or ETX followed by CR LF, which is why CheckReport strips
// three bytes from each end.
const std::string Begin = "\x02\r\n";
const std::string End = "\x03\r\n";
// These are the four urgency marks in the first three columns of the line after the header, from
// no star to three; the mix test expects every one of them to occur.
const std::set<std::string> Marks = {"   ", "  *", " **", "***"};

// When a report yields fewer than two lines, fields keeps its default values.
struct Parsed {
    std::vector<std::string> lines;
    HeaderFields fields;
};

// Checks one report byte for byte as the viewer frames it and returns its
// lines: STX CR LF, lines ending in CR LF without other control characters,
// ETX CR LF; a header with the exchange in columns 5-21 and the given date
// and time; the urgency mark, "SEQ=" and the RRN on the next line; more
// than three lines, so that the store keeps it.
Parsed CheckReport(const std::string& report, const std::string& date, const std::string& time)
{
    Parsed p;
    EXPECT_EQ(report.substr(0, 3), Begin);
    EXPECT_EQ(report.substr(report.size() - 3), End);
    // For "\x02\r\nA\r\n\x03\r\n" (9 bytes), text is substr(3, 3), that is "A\r\n".
    const std::string text = report.substr(3, report.size() - 6);
    // Each step moves from past the last CR LF; a tail without CR LF fails the expectation and
    // ends the loop, so that tail is not kept as a line.
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t cr = text.find("\r\n", from);
        EXPECT_NE(cr, std::string::npos) << "a line without CR LF";
        if (cr == std::string::npos)
            break;
        p.lines.push_back(text.substr(from, cr - from));
        from = cr + 2;
    }
    // Only bytes 0x20 to 0x7E pass. A lone CR or LF inside a line fails, and so does a byte of
    // 0x80 or more, which is below ' ' when char is signed and not below 0x7F when it is unsigned.
    for (const std::string& line : p.lines)
        for (const char c : line)
            EXPECT_TRUE(c >= ' ' && c < 0x7F) << "control character in: " << line;
    EXPECT_GT(p.lines.size(), 3u);
    // Fewer than four lines already failed above, but the checks go on as long as there are two
    // lines, because the header and the mark line are read by index.
    if (p.lines.size() < 2)
        return p;
    const std::string& header = p.lines[0];
    EXPECT_TRUE(IsHeaderLine(header)) << header;
    // The 42 columns are 4 spaces, a 17-column name, 1 space, a 10-column date, 2 spaces and an
    // 8-column time: 4+17+1+10+2+8 = 42, so the date starts at column 23 and the time at column
    // 35.
    EXPECT_EQ(header.size(), 42u) << header;
    EXPECT_EQ(header.substr(0, 4), "    ");
    // A non-blank column 5 means the name starts right after the four spaces instead of being
    // padded on the left.
    EXPECT_NE(header[4], ' ') << "exchange name in columns 5-21: " << header;
    EXPECT_EQ(HeaderColumns(header, 22, 1), " ");
    EXPECT_EQ(HeaderColumns(header, 23, 10), date);
    EXPECT_EQ(HeaderColumns(header, 33, 2), "  ");
    EXPECT_EQ(HeaderColumns(header, 35, 8), time);
    EXPECT_TRUE(Marks.count(p.lines[1].substr(0, 3))) << p.lines[1];
    EXPECT_NE(p.lines[1].find("SEQ="), std::string::npos) << p.lines[1];
    p.fields = ParseReportHeader(p.lines, NoRrnSearch::LastTwoLines);
    EXPECT_GT(p.fields.Rrn, 0) << p.lines[1];
    EXPECT_GT(p.fields.SeqNo, 0) << p.lines[1];
    return p;
}

// Takes the first complete report off the front of received.
bool TakeReport(std::string& received, std::string& report)
{
    // Only the end mark is searched for here; the start mark is checked later by CheckReport.
    // Example: received "A\x03\r\nB" gives report "A\x03\r\n" and leaves "B".
    const std::size_t end = received.find(End);
    if (end == std::string::npos)
        return false;
    report = received.substr(0, end + End.size());
    received.erase(0, end + End.size());
    return true;
}

TEST(DemoExchange, SendsFramedReportsOnLoopbackTakesAcksAndStopsWhenTheClientGoes)
{
    // The fixed clock makes every header carry 2026-12-14 12:34:56; the first batch has no delay
    // and the gaps are 20 ms, so reports arrive quickly. Listening on port 0 takes any free port.
    ManualClock clock(QDateTime(QDate(2026, 12, 14), QTime(12, 34, 56)));
    DemoExchange demo(clock, 7);
    demo.FirstBatchMs = 0;
    demo.MinGapMs = demo.MaxGapMs = 20;
    ASSERT_TRUE(demo.Listen(0));
    bool gone = false;
    QObject::connect(&demo, &DemoExchange::ClientGone, [&gone] { gone = true; });

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, demo.Port());
    std::string received;
    // read is passed to SpinUntil next to the condition, so bytes keep being appended while it
    // waits.
    const auto read = [&] { received += client.readAll().toStdString(); };
    ASSERT_TRUE(SpinUntil([&] { return received.find(End) != std::string::npos; }, read));
    std::string report;
    ASSERT_TRUE(TakeReport(received, report));
    CheckReport(report, "2026-12-14", "12:34:56");

    // A single 0x06 byte is the acknowledgement; the demo's count must reach exactly 1.
    client.write("\x06");
    ASSERT_TRUE(SpinUntil([&] { return demo.AcksReceived() == 1; }));
    // The reports keep coming, each whole.
    ASSERT_TRUE(SpinUntil([&] { return received.find(End) != std::string::npos; }, read));
    ASSERT_TRUE(TakeReport(received, report));
    CheckReport(report, "2026-12-14", "12:34:56");

    client.disconnectFromHost();
    ASSERT_TRUE(SpinUntil([&] { return gone; }));
    // After ClientGone the send count is taken and a never-true condition spins out its limit of
    // 100; an unchanged count shows that nothing was sent after the client left.
    const int sent = demo.ReportsSent();
    SpinUntil([] { return false; }, {}, 100);
    EXPECT_EQ(demo.ReportsSent(), sent);
}

TEST(DemoExchange, MixesExchangesRrnsAndEveryUrgencyWithBurstsAtTheClocksTime)
{
    // The clock starts two seconds before midnight, and after batch 100 it jumps into the next
    // day, so the header dates and times must follow the clock across midnight.
    ManualClock clock(QDateTime(QDate(2026, 12, 14), QTime(23, 59, 58)));
    DemoExchange demo(clock, 1);
    std::set<std::string> marks, exchanges;
    std::set<int> rrns;
    int singles = 0, bursts = 0, lastSeq = 0;
    for (int batch = 0; batch < 200; ++batch) {
        if (batch == 100)
            clock.Set(QDateTime(QDate(2026, 12, 15), QTime(0, 0, 3)));
        const std::vector<std::string> reports = demo.NextBatch();
        // A batch of one report counts as a single and any other size as a burst.
        ++(reports.size() == 1 ? singles : bursts);
        for (const std::string& report : reports) {
            const Parsed p = batch < 100 ? CheckReport(report, "2026-12-14", "23:59:58")
                                         : CheckReport(report, "2026-12-15", "00:00:03");
            if (p.lines.size() < 2)
                continue;
            marks.insert(p.lines[1].substr(0, 3));
            // Columns 5 to 21 hold the padded exchange name, so names that differ only in padding
            // still count as one.
            exchanges.insert(HeaderColumns(p.lines[0], 5, 17));
            rrns.insert(p.fields.Rrn);
            // The sequence number counts up report by report.
            if (lastSeq != 0) {
                // lastSeq carries across batches, so numbering must run on between them as well.
                // It wraps from 9999 to 1: lastSeq 41 expects 42, and lastSeq 9999 expects 9999 %
                // 9999 + 1 = 1.
                EXPECT_EQ(p.fields.SeqNo, lastSeq % 9999 + 1);
            }
            lastSeq = p.fields.SeqNo;
        }
    }
    EXPECT_EQ(marks, Marks);
    EXPECT_GE(exchanges.size(), 4u);
    EXPECT_GE(rrns.size(), 6u);
    EXPECT_GT(bursts, 0);
    EXPECT_GT(singles, 5 * bursts);  // a steady flow, bursts now and then
}

// The program itself, as scripts/run.sh starts it.
class DemoExchangeProgram : public ::testing::Test {
protected:
    // A program that is still running is killed and waited for, so it does not outlive the test.
    void TearDown() override
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // Starts it on port (0: any free one); the port it listens on, 0 when it did not.
    uint16_t Start(const QString& port)
    {
        // KESTOVA_DEMO_EXCHANGE_EXE is the path of the built program; the port goes in as its only
        // argument.
        process_.start(QStringLiteral(KESTOVA_DEMO_EXCHANGE_EXE), {port});
        if (!process_.waitForStarted(5000))
            return 0;
        const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
        QString out;
        SpinUntil([&] {
            out += QString::fromLocal8Bit(process_.readAllStandardOutput());
            return listening.match(out).hasMatch() || process_.state() == QProcess::NotRunning;
        });
        const QRegularExpressionMatch m = listening.match(out);
        return m.hasMatch() ? static_cast<uint16_t>(m.captured(1).toUInt()) : 0;
    }
    bool Finished() { return SpinUntil([&] { return process_.state() == QProcess::NotRunning; }); }
    QProcess process_;
};

TEST_F(DemoExchangeProgram, SendsReportsAndStopsWhenItsClientDisconnects)
{
    const uint16_t port = Start(QStringLiteral("0"));
    ASSERT_NE(port, 0);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    std::string received, report;
    // Putting TakeReport in the condition stops the spin as soon as one whole report has arrived.
    ASSERT_TRUE(SpinUntil([&] { return TakeReport(received, report); },
                          [&] { received += client.readAll().toStdString(); }));
    const QDateTime now = QDateTime::currentDateTime();
    // The raw report starts with the three bytes of its start mark, so its columns 26 and 38 are
    // header columns 23 and 35. CheckReport is thus handed the header's own date and time, and
    // checks only the layout; the values are checked against the real clock below.
    const Parsed p = CheckReport(report, HeaderColumns(report, 26, 10), HeaderColumns(report, 38, 8));
    ASSERT_GE(p.lines.size(), 1u);
    // Stamped with the real clock.
    const QDateTime stamped = QDateTime::fromString(QString::fromStdString(HeaderColumns(p.lines[0], 23, 20)),
                                                    QStringLiteral("yyyy-MM-dd  HH:mm:ss"));
    EXPECT_LE(std::abs(stamped.secsTo(now)), 60) << p.lines[0];

    client.disconnectFromHost();
    ASSERT_TRUE(Finished());
    EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process_.exitCode(), 0);
}

TEST_F(DemoExchangeProgram, StopsOnSigtermAndRefusesATakenPort)
{
    ASSERT_NE(Start(QStringLiteral("0")), 0);
    // On Unix, terminate sends SIGTERM; the program must end normally with code 0.
    process_.terminate();
    ASSERT_TRUE(Finished());
    EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process_.exitCode(), 0);

    QTcpServer taken;
    // The test holds a loopback port of its own, so the program cannot listen there: Start sees no
    // listening line and returns 0, and the program exits with 1 and an error on standard error.
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    EXPECT_EQ(Start(QString::number(taken.serverPort())), 0);
    ASSERT_TRUE(Finished());
    EXPECT_EQ(process_.exitCode(), 1);
    EXPECT_NE(process_.readAllStandardError().indexOf("cannot listen on 127.0.0.1:"), -1);
}

// The usage says "[port]": one port number or nothing; anything else ends the
// program before it listens.
TEST_F(DemoExchangeProgram, TakesOnlyWhatItsUsageShows)
{
    // Each case gives the arguments, the expected exit code, and the exact standard output and
    // standard error.
    const struct {
        QStringList args;
        int exitCode;
        const char* out;
        const char* err;
    } cases[] = {
        {{"--help"}, 0, "usage: kestova_demo_exchange [port]\n", ""},
        {{"1", "2"}, 2, "", "usage: kestova_demo_exchange [port]\n"},
        {{"x"}, 2, "", "kestova_demo_exchange: not a port number: x\n"},
        {{"65536"}, 2, "", "kestova_demo_exchange: not a port number: 65536\n"},
        {{"-1"}, 2, "", "kestova_demo_exchange: not a port number: -1\n"},
    };
    for (const auto& c : cases) {
        const std::string label = c.args.join(' ').toStdString();
        QProcess p;
        p.start(QStringLiteral(KESTOVA_DEMO_EXCHANGE_EXE), c.args);
        // None of these argument lists should get as far as listening, so each run must end by
        // itself within 10 seconds.
        ASSERT_TRUE(p.waitForFinished(10000)) << label;
        EXPECT_EQ(p.exitCode(), c.exitCode) << label;
        EXPECT_EQ(p.readAllStandardOutput().toStdString(), c.out) << label;
        EXPECT_EQ(p.readAllStandardError().toStdString(), c.err) << label;
    }
}

} // namespace
} // namespace kestova::test
