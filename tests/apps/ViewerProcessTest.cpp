// The viewer program itself, started offscreen on temporary folders: a
// loopback exchange sends reports that must end up in the day store, and the
// single-instance lock refuses a second viewer but not a viewer started after
// a killed one.

#include "core/Tables.h"
#include "core/TextRoutines.h"
#include "core/store/DayStore.h"
#include "core/store/StoreFormat.h"
#include "tests/MessagePeer.h"
#include "tests/StoreTestHelpers.h"
#include "tests/TestFiles.h"
#include "tests/apps/ViewerProgram.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <optional>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kestova {
namespace {

using test::ReadBytes;
using test::WriteBytes;

constexpr int WaitMs = 20000;
// Storing a few hundred reports on a loaded machine.
constexpr int StoreWaitMs = 90000;

class ViewerProcessTest : public ::testing::Test {
protected:
    // The start stopped at a message box with the program folder's
    // preferences written: a stop signal closes it and the program ends, failed.
    void StopAtItsFatalMessageAndExpectFailure()
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return ReadBytes(program_ + "Kestovac.INI").find("LocalDrives=") != std::string::npos; }, WaitMs));
        ::kill(static_cast<pid_t>(first_.processId()), SIGTERM);
        ASSERT_TRUE(first_.waitForFinished(WaitMs));
        EXPECT_EQ(first_.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(first_.exitCode(), 1) << first_.readAllStandardError().toStdString();
    }

    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        root_ = tmp_.path().toStdString() + "/";
        program_ = root_ + "program/";
        data_ = root_ + "data/";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(data_)));
        ASSERT_NO_FATAL_FAILURE(test::CopyViewerProgram(
            program_, {"Kestova.RRN", "Kestova.Fil", "Kestova.Exc", "Kestova.Snd", "Kestovac.INI"}));
        env_ = test::OffscreenEnvironment(root_);
    }
    void TearDown() override { test::KillRunning({&first_, &second_}); }

    void Start(QProcess& p, const QStringList& args = {})
    {
        p.setProcessEnvironment(env_);
        p.setProgram(QString::fromStdString(program_ + "Kestova"));
        p.setArguments(args.isEmpty() ? QStringList{QString::fromStdString(data_)} : args);
        p.start();
        ASSERT_TRUE(p.waitForStarted(WaitMs));
    }
    bool WaitForLog(const std::string& text, int count = 1)
    {
        return QTest::qWaitFor(
            [&] {
                const std::string log = ReadBytes(data_ + "Errorlog.txt");
                int found = 0;
                for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
                    ++found;
                return found >= count;
            },
            WaitMs);
    }
    void Stop(QProcess& p) { test::StopViewer(p, WaitMs); }

    QTemporaryDir tmp_;
    std::string root_, program_, data_;
    QProcessEnvironment env_;
    QProcess first_, second_;
};

TEST_F(ViewerProcessTest, ReportsFromALoopbackExchangeReachTheDayStore)
{
    QTcpServer exchange;
    ASSERT_TRUE(exchange.listen(QHostAddress::LocalHost, 0));
    WriteBytes(data_ + "Kestovac.INI", "[Port]\r\nComPort1=COMA\r\nIPAddress=127.0.0.1\r\nIpPort="
                                           + std::to_string(exchange.serverPort()) + "\r\n");
    Start(first_);
    ASSERT_TRUE(exchange.waitForNewConnection(WaitMs));
    QTcpSocket* link = exchange.nextPendingConnection();
    ASSERT_NE(link, nullptr);

    const QDateTime now = QDateTime::currentDateTime();
    const std::string date = now.toString("yyyyMMdd").toStdString();
    const std::string header = test::HeaderLine("EXCH-A", now.toString("yyyy-MM-dd").toStdString(),
                                                now.toString("hh:mm:ss").toStdString());
    const std::vector<std::string> one{header, "*** ALARM ONE", "  RRN=00011 SEQ=0001", "  FAULT IN UNIT 7"};
    const std::vector<std::string> two{header, "  TRAFFIC TWO", "  RRN=00168 SEQ=0002", "  CALLS 1234"};
    std::string reports;
    for (const auto* report : {&one, &two}) {
        reports += "\x02\r\n";
        for (const std::string& line : *report)
            reports += line + "\r\n";
        reports += "\x03\r\n";
    }
    link->write(reports.data(), static_cast<qint64>(reports.size()));
    link->flush();

    const std::string index = ReportIndexFile(DayFolder(data_, date), date);
    ASSERT_TRUE(QTest::qWaitFor([&] { return IndexRecordCount(index) == 2; }, WaitMs))
        << ReadBytes(data_ + "Errorlog.txt");
    ExchangeNameList names{};
    EXPECT_EQ(test::ReadStoredReport(data_, names, date, 0), one);
    EXPECT_EQ(test::ReadStoredReport(data_, names, date, 1), two);

    Stop(first_);
    const std::string log = ReadBytes(data_ + "Errorlog.txt");
    const std::size_t opened = log.find(" : Kestova Program Opened\r\n");
    const std::size_t closed = log.find(" : Kestova Program closed\r\n");
    EXPECT_NE(opened, std::string::npos) << log;
    EXPECT_NE(closed, std::string::npos) << log;
    EXPECT_LT(opened, closed);
    // The shipped tables were copied in and written back.
    EXPECT_NE(ReadBytes(data_ + "Kestova.Exc").find("EXCH00=All Exchanges\r\n"), std::string::npos);
}

// A report as the exchange sends it, its lines without CR LF.
std::string Framed(const std::vector<std::string>& lines)
{
    std::string text = "\x02\r\n";
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text + "\x03\r\n";
}

int CountAcks(const QByteArray& bytes)
{
    return static_cast<int>(bytes.count('\x06'));
}

// The exchange closes the link: first at once, then right after a whole
// report and in the middle of the next. Each time the viewer is back about
// 7 s later; the cut report is stored as far as it came, and the next
// connection's banner and reports stay their own.
TEST_F(ViewerProcessTest, ALinkTheExchangeClosesComesBackAndKeepsItsConnectionsApart)
{
    QTcpServer exchange;
    ASSERT_TRUE(exchange.listen(QHostAddress::LocalHost, 0));
    WriteBytes(data_ + "Kestovac.INI", "[Port]\r\nComPort1=COMA\r\nIPAddress=127.0.0.1\r\nIpPort="
                                           + std::to_string(exchange.serverPort()) + "\r\n");
    const QDateTime now = QDateTime::currentDateTime();
    const std::string date = now.toString("yyyyMMdd").toStdString();
    int nextSecond = 0;
    auto header = [&](const std::string& name) {
        const QDateTime at = now.addSecs(-600 + nextSecond++);
        return test::HeaderLine(name, at.toString("yyyy-MM-dd").toStdString(), at.toString("hh:mm:ss").toStdString());
    };
    // The cut points: what the exchange sent of a report before it closed,
    // and what of it is stored.
    struct Cut {
        std::string sent;
        std::vector<std::string> stored;  // empty: nothing
    };
    const std::vector<std::function<Cut(const std::string&)>> cuts = {
        // after the header
        [](const std::string& h) { return Cut{"\x02\r\n" + h + "\r\n", {}}; },
        // after three lines
        [](const std::string& h) {
            return Cut{"\x02\r\n" + h + "\r\n*** LINE ONE\r\n  LINE TWO\r\n  LINE THREE\r\n",
                       {h, "*** LINE ONE", "  LINE TWO", "  LINE THREE"}};
        },
        // inside a line
        [](const std::string& h) {
            return Cut{"\x02\r\n" + h + "\r\n*** LINE ONE\r\n  LINE TWO\r\n  HALF OF LI",
                       {h, "*** LINE ONE", "  LINE TWO", "  HALF OF LI"}};
        },
        // just before the ETX
        [](const std::string& h) {
            return Cut{"\x02\r\n" + h + "\r\n*** LINE ONE\r\n  LINE TWO\r\n  LAST LINE\r\n",
                       {h, "*** LINE ONE", "  LINE TWO", "  LAST LINE"}};
        },
    };
    std::vector<std::vector<std::string>> expected;
    std::vector<std::string> sent;  // per connection
    sent.push_back("");             // an idle link closed at once
    for (const auto& makeCut : cuts) {
        const std::vector<std::string> whole{header("WHOLE"), "*** ALARM", "  RRN=00011 SEQ=0001", "  UNIT 7"};
        const Cut cut = makeCut(header("CUT"));
        sent.push_back("EXCHANGE READY FOR OUTPUT ON THIS LINK\r\n" + Framed(whole) + cut.sent);
        expected.push_back(whole);
        if (!cut.stored.empty())
            expected.push_back(cut.stored);
    }
    const std::vector<std::string> last{header("LAST"), "*** ALARM", "  RRN=00011 SEQ=0002", "  UNIT 8"};
    sent.push_back("EXCHANGE READY FOR OUTPUT ON THIS LINK\r\n" + Framed(last));
    expected.push_back(last);

    Start(first_);
    QElapsedTimer clock;
    std::vector<qint64> acceptedAt;
    QTcpSocket* link = nullptr;
    for (const std::string& text : sent) {
        ASSERT_TRUE(exchange.waitForNewConnection(WaitMs)) << "connection " << acceptedAt.size();
        if (!clock.isValid())
            clock.start();
        acceptedAt.push_back(clock.elapsed());
        link = exchange.nextPendingConnection();
        if (!text.empty()) {
            link->write(text.data(), static_cast<qint64>(text.size()));
            ASSERT_TRUE(link->waitForBytesWritten(WaitMs));
        }
        if (&text != &sent.back())
            link->disconnectFromHost();
    }
    for (std::size_t i = 1; i < acceptedAt.size(); ++i) {
        const qint64 gap = acceptedAt[i] - acceptedAt[i - 1];
        EXPECT_GE(gap, 5000) << "connection " << i;
        EXPECT_LE(gap, 8500) << "connection " << i;
    }

    const std::string index = ReportIndexFile(DayFolder(data_, date), date);
    const int count = static_cast<int>(expected.size());
    ASSERT_TRUE(QTest::qWaitFor([&] { return IndexRecordCount(index) >= count; }, WaitMs));
    // The last report's ACK on its own link, and none for the reports of
    // links that closed before they were stored.
    ASSERT_TRUE(link->bytesAvailable() > 0 || link->waitForReadyRead(WaitMs));
    QTest::qWait(200);
    EXPECT_EQ(link->readAll(), QByteArray("\x06"));
    Stop(first_);
    ASSERT_EQ(IndexRecordCount(index), count);
    ExchangeNameList names{};
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(test::ReadStoredReport(data_, names, date, i), expected[static_cast<std::size_t>(i)]) << i;
}

// 300 reports in one write: what the viewer acknowledged is stored, whether
// it is stopped (SIGTERM, SIGINT: every received report is stored first and
// acknowledged) or killed.
TEST_F(ViewerProcessTest, NoAcknowledgedReportIsLostToAStopOrAKill)
{
    struct Case {
        int signal;
        int acksFirst;  // ACKs awaited before the signal
    };
    for (const Case c : {Case{SIGTERM, 300}, Case{SIGINT, 0}, Case{SIGKILL, 100}}) {
        SCOPED_TRACE(c.signal);
        data_ = root_ + "data-" + std::to_string(c.signal) + "/";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(data_)));
        QTcpServer exchange;
        ASSERT_TRUE(exchange.listen(QHostAddress::LocalHost, 0));
        WriteBytes(data_ + "Kestovac.INI", "[Port]\r\nComPort1=COMA\r\nIPAddress=127.0.0.1\r\nIpPort="
                                               + std::to_string(exchange.serverPort()) + "\r\n");
        QProcess viewer;
        Start(viewer);
        ASSERT_TRUE(exchange.waitForNewConnection(WaitMs));
        QTcpSocket* link = exchange.nextPendingConnection();

        const QDateTime now = QDateTime::currentDateTime();
        const std::string date = now.toString("yyyyMMdd").toStdString();
        const std::string header = test::HeaderLine("EXCH-A", now.toString("yyyy-MM-dd").toStdString(),
                                                    now.toString("hh:mm:ss").toStdString());
        std::vector<std::vector<std::string>> reports;
        std::string text;
        for (int i = 0; i < 300; ++i) {
            reports.push_back({header, "*** ALARM", "  RRN=00011 SEQ=" + std::to_string(1000 + i), "  UNIT 7"});
            text += Framed(reports.back());
        }
        link->write(text.data(), static_cast<qint64>(text.size()));
        ASSERT_TRUE(link->waitForBytesWritten(WaitMs));
        QByteArray acks = link->readAll();
        while (CountAcks(acks) < c.acksFirst && link->waitForReadyRead(StoreWaitMs))
            acks += link->readAll();
        ASSERT_GE(CountAcks(acks), c.acksFirst);
        ::kill(static_cast<pid_t>(viewer.processId()), c.signal);
        ASSERT_TRUE(viewer.waitForFinished(StoreWaitMs));
        while (link->waitForReadyRead(1000))
            acks += link->readAll();
        acks += link->readAll();

        const std::string index = ReportIndexFile(DayFolder(data_, date), date);
        const int stored = IndexRecordCount(index);
        if (c.signal == SIGKILL) {
            EXPECT_GE(stored, CountAcks(acks));
        } else {
            EXPECT_EQ(viewer.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(viewer.exitCode(), 0);
            EXPECT_EQ(stored, 300);
            EXPECT_EQ(CountAcks(acks), 300);
        }
        ExchangeNameList names{};
        for (int i = 0; i < stored; ++i)
            ASSERT_EQ(test::ReadStoredReport(data_, names, date, i), reports[static_cast<std::size_t>(i)]) << i;
    }
}

TEST_F(ViewerProcessTest, ASecondViewerIsRefusedAndAKilledOneLeavesNoMarker)
{
    WriteBytes(data_ + "Kestovac.INI", "[Port]\r\nComPort1=COMB\r\n");
    Start(first_);
    ASSERT_TRUE(WaitForLog(" : Kestova Program Opened"));

    Start(second_);
    ASSERT_TRUE(second_.waitForFinished(WaitMs));
    EXPECT_EQ(second_.exitCode(), 2);
    EXPECT_NE(second_.readAllStandardError().toStdString().find("another viewer runs on this data folder"),
              std::string::npos);
    const std::string log = ReadBytes(data_ + "Errorlog.txt");
    EXPECT_EQ(log.find(" : Kestova Program Opened"), log.rfind(" : Kestova Program Opened")) << log;

    first_.kill();
    ASSERT_TRUE(first_.waitForFinished(WaitMs));
    Start(second_);
    ASSERT_TRUE(WaitForLog(" : Kestova Program Opened", 2));
    Stop(second_);
}

TEST_F(ViewerProcessTest, ARefusedSecondViewerAsksTheRunningOneToComeForward)
{
    WriteBytes(data_ + "Kestovac.INI", "[Port]\r\nComPort1=COMB\r\n");
    const std::string run = root_ + "run/Kestova/";
    Start(first_);
    ASSERT_TRUE(WaitForLog(" : Kestova Program Opened"));
    // The running viewer answers on its instance title and its caption.
    for (const char* name : {"w-data_Kestova", "w-Kestova%20Kestova"}) {
        const int fd = test::PeerConnect(run + name);
        ASSERT_GE(fd, 0) << name;
        test::PeerWrite(fd, test::PeerFrame(0x07, ""));
        EXPECT_EQ(test::PeerReadFrame(fd), test::PeerFrame(0x82, std::string(1, '\1'))) << name;
        ::close(fd);
    }
    Stop(first_);

    // A running viewer written from the wire format: it holds the lock and
    // listens on the instance title.
    const int lock = ::open((run + "data_Kestova.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    test::PeerServer running(run + "w-data_Kestova",
                             [](const std::string&) { return test::PeerFrame(0x82, std::string(1, '\1')); });
    ASSERT_TRUE(running.Ok());
    Start(second_);
    ASSERT_TRUE(second_.waitForFinished(WaitMs));
    EXPECT_EQ(second_.exitCode(), 2);
    EXPECT_EQ(running.Frames(), std::vector<std::string>{test::PeerFrame(0x07, "")});
    ::close(lock);
}

TEST_F(ViewerProcessTest, AFatalStartExitsWithOneAndAStopSignalClosesItsMessages)
{
    // The data folder cannot be made below a file: error boxes, then the
    // fatal one; the signal closes them and the program ends, failed.
    WriteBytes(root_ + "file", "x");
    Start(first_, {QString::fromStdString(root_ + "file/data")});
    ASSERT_NO_FATAL_FAILURE(StopAtItsFatalMessageAndExpectFailure());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(root_ + "file/data/Errorlog.txt")));
}

// A settings file that cannot be read ends the start with its message box:
// the program ends, failed, rather than wait with no window.
TEST_F(ViewerProcessTest, ASettingsFileThatCannotBeReadEndsTheProgram)
{
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(data_)));
    const std::string saved = test::Utf16("[Port]\r\nComPort1=COMB\r\n");
    WriteBytes(data_ + "Kestovac.INI", saved);
    Start(first_);
    ASSERT_NO_FATAL_FAILURE(StopAtItsFatalMessageAndExpectFailure());
    EXPECT_EQ(ReadBytes(data_ + "Kestovac.INI"), saved);
}

// A data folder name that is not UTF-8 (a Latin-1 letter) cannot be told to
// the window system's file layer as it stands: the viewer refuses it rather
// than store into a folder of another name.
TEST_F(ViewerProcessTest, ADataFolderNameThatIsNotUtf8IsRefused)
{
    const std::string data = root_ + "K\xe9stova";
    const std::string script = root_ + "start.sh";
    WriteBytes(script, "exec '" + program_ + "Kestova' '" + data + "'\n");
    first_.setProcessEnvironment(env_);
    first_.setProgram("/bin/sh");
    first_.setArguments({QString::fromStdString(script)});
    first_.start();
    ASSERT_TRUE(first_.waitForStarted(WaitMs));
    if (!first_.waitForFinished(WaitMs))
        Stop(first_);
    EXPECT_EQ(first_.exitCode(), 2);
    EXPECT_NE(first_.readAllStandardError().toStdString().find("is not UTF-8"), std::string::npos);
    EXPECT_EQ(QDir(QString::fromStdString(root_)).entryList({"K*"}, QDir::Dirs), QStringList{});
}

TEST_F(ViewerProcessTest, AStopSignalDuringAStartUpMessageClosesAsItDoesLater)
{
    // A missing table stops the start with a message that stays a while.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(program_ + "Kestova.Exc")));
    WriteBytes(data_ + "Kestovac.INI", "[Port]\r\nComPort1=COMB\r\n");
    Start(first_);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(QString::fromStdString(data_ + "Kestova.Fil")); }, WaitMs));
    Stop(first_);
    const std::string log = ReadBytes(data_ + "Errorlog.txt");
    EXPECT_EQ(log.find(" : Kestova Program Opened"), std::string::npos) << log;
    EXPECT_NE(log.find(" : Kestova Program closed\r\n"), std::string::npos) << log;
}

// Output whose reader has gone (a terminal pipeline or a log reader that
// ended) fails the write and ends nothing: here the refusal of a mistyped
// switch, which must still end with its exit code.
TEST_F(ViewerProcessTest, OutputWhoseReaderHasGoneDoesNotKillTheViewer)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    const int broken = fds[1];
    first_.setChildProcessModifier([broken] {
        // As a shell starts it: this test program may ignore the signal.
        std::signal(SIGPIPE, SIG_DFL);
        ::dup2(broken, STDOUT_FILENO);
        ::dup2(broken, STDERR_FILENO);
    });
    Start(first_, {"--no-such-switch"});
    ::close(broken);
    ASSERT_TRUE(first_.waitForFinished(WaitMs));
    EXPECT_EQ(first_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first_.exitCode(), 2);
}

// A viewer on a loopback exchange that has stored the given reports today.
class ViewerWithReportsTest : public ViewerProcessTest {
protected:
    void StartOnExchange()
    {
        ASSERT_TRUE(exchange_.listen(QHostAddress::LocalHost, 0));
        WriteBytes(data_ + "Kestovac.INI", "[Port]\r\nComPort1=COMA\r\nIPAddress=127.0.0.1\r\nIpPort="
                                               + std::to_string(exchange_.serverPort()) + "\r\n");
        Start(first_);
        ASSERT_TRUE(exchange_.waitForNewConnection(WaitMs));
        link_ = exchange_.nextPendingConnection();
        ASSERT_NE(link_, nullptr);
    }
    // Today's report with rrn, its lines without CR LF.
    std::vector<std::string> Report(int rrn, const std::string& text) const
    {
        char alarm[64];
        std::snprintf(alarm, sizeof alarm, "*** ALARM =0042.   %04d", rrn);
        return {test::HeaderLine("EXCH-A", now_.toString("yyyy-MM-dd").toStdString(), now_.toString("hh:mm:ss").toStdString()),
                alarm, "  RRN=" + std::string(5 - std::to_string(rrn).size(), '0') + std::to_string(rrn) + " SEQ=0001",
                "  " + text};
    }
    void Send(const std::vector<std::string>& report)
    {
        const std::string bytes = Framed(report);
        link_->write(bytes.data(), static_cast<qint64>(bytes.size()));
        ASSERT_TRUE(link_->waitForBytesWritten(WaitMs));
    }
    int32_t StoredToday() const { return IndexRecordCount(ReportIndexFile(DayFolder(data_, Today()), Today())); }
    std::string Today() const { return now_.toString("yyyyMMdd").toStdString(); }
    // One frame to an endpoint of the running viewer, and its answer.
    std::optional<std::string> Ask(int fd, const std::string& frame)
    {
        if (!test::PeerWrite(fd, frame))
            return std::nullopt;
        return test::PeerReadFrame(fd, WaitMs);
    }

    QTcpServer exchange_;
    QTcpSocket* link_ = nullptr;
    const QDateTime now_ = QDateTime::currentDateTime();
};

// A requester written from the README: it serves DDE service "REQ" topic
// "TOP", names it with IDENTITY and has a day copied with COPY; the viewer
// acknowledges on REQ when the file is written. A period without reports is
// answered at once, with an empty file.
TEST_F(ViewerWithReportsTest, ADdeRequesterHasADayCopiedAndIsAcknowledgedWhenTheFileIsWritten)
{
    StartOnExchange();
    const auto one = Report(11, "FAULT IN UNIT 7"), two = Report(168, "CALLS 1234");
    Send(one);
    Send(two);
    ASSERT_TRUE(QTest::qWaitFor([&] { return StoredToday() == 2; }, StoreWaitMs)) << ReadBytes(data_ + "Errorlog.txt");

    const std::string run = root_ + "run/Kestova/";
    const std::string ok = test::PeerFrame(0x82, std::string(1, '\1'));
    test::PeerServer requester(run + "d-REQ", [&](const std::string&) { return ok; });
    ASSERT_TRUE(requester.Ok());
    const int fd = test::PeerConnect(run + "d-KESTOVA");
    ASSERT_GE(fd, 0);
    const std::string target = root_ + "Out/Dec.Txt";  // the name keeps its case
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root_ + "Out")));
    EXPECT_EQ(Ask(fd, test::PeerFrame(0x02, "KestovaTopic")), ok);
    EXPECT_EQ(Ask(fd, test::PeerFrame(0x03, "IDENTITY REQ TOP ITM DONE")), ok);
    EXPECT_EQ(Ask(fd, test::PeerFrame(0x03, "COPY " + target + " " + Today() + " 000000 " + Today() + " 235959 0 0 FALSE 80")),
              ok);
    const std::vector<std::string> done{test::PeerFrame(0x02, "TOP"), test::PeerFrame(0x03, "DONE\r\n")};
    ASSERT_TRUE(QTest::qWaitFor([&] { return requester.Frames().size() >= 2; }, WaitMs)) << ReadBytes(data_ + "Errorlog.txt");
    EXPECT_EQ(requester.Frames(), done);
    EXPECT_EQ(ReadBytes(target), Framed(one) + Framed(two));

    // Nothing stored that day: the empty file is the answer, at once.
    const std::string empty = root_ + "Out/Empty.txt";
    EXPECT_EQ(Ask(fd, test::PeerFrame(0x03, "IDENTITY REQ TOP ITM NONE")), ok);
    EXPECT_EQ(Ask(fd, test::PeerFrame(0x03, "COPY " + empty + " 20000101 000000 20000101 235959 0 0 FALSE")), ok);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requester.Frames().size() >= 4; }, WaitMs));
    EXPECT_EQ(requester.Frames()[3], test::PeerFrame(0x03, "NONE\r\n"));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(empty)));
    EXPECT_EQ(ReadBytes(empty), "");
    ::close(fd);
    Stop(first_);
}

// A stop signal that comes while a copy runs is served inside the copy's
// burst of records: the viewer still ends at once, not when some later
// timer happens to wake its event loop.
TEST_F(ViewerProcessTest, AStopSignalDuringADdeCopyEndsTheViewerAtOnce)
{
    const std::string date = "20261212";
    const std::string day = DayFolder(data_, date);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(day)));
    for (int i = 0; i < 3000; ++i) {
        T_ReportIndex_rec rec;
        rec.SetDate(date);
        rec.SetTime(LongToText(i % 86400 / 3600 * 10000 + i % 3600 / 60 * 100 + i % 60, 6, true));
        rec.Rrn = 11;
        rec.Group = 1;
        rec.Exchange = 1;
        ASSERT_TRUE(StoreReportEntry(ReportDataFile(day, date, 1), ReportIndexFile(day, date), rec,
                                     {test::HeaderLine("EXCH-A", "2026-12-12", "00:00:00"), "***  ALARM =0042.   0011",
                                      "  FAULT IN UNIT " + std::to_string(i), "  END"},
                                     StoreOptions{})
                        .ok());
    }
    WriteBytes(data_ + "Kestovac.INI", "[Port]\r\nComPort1=COMB\r\n[Preferences]\r\nConfirmClose=FALSE\r\n");
    Start(first_);
    const std::string run = root_ + "run/Kestova/";
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(QString::fromStdString(run + "d-KESTOVA")); }, WaitMs));
    const int fd = test::PeerConnect(run + "d-KESTOVA");
    ASSERT_GE(fd, 0);
    const std::string ok = test::PeerFrame(0x82, std::string(1, '\1'));
    const std::string target = root_ + "copy.txt";
    for (const std::string& macro : {std::string("KestovaTopic"),
                                     "COPY " + target + " " + date + " 000000 " + date + " 235959 0 0 FALSE 80"}) {
        ASSERT_TRUE(test::PeerWrite(fd, test::PeerFrame(macro == "KestovaTopic" ? 0x02 : 0x03, macro)));
        ASSERT_EQ(test::PeerReadFrame(fd, WaitMs), ok) << macro;
    }
    ::close(fd);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ReadBytes(target).empty(); }, WaitMs));
    ::kill(static_cast<pid_t>(first_.processId()), SIGTERM);
    ASSERT_TRUE(first_.waitForFinished(8000)) << ReadBytes(target).size() << " bytes copied";
    EXPECT_EQ(first_.exitCode(), 0) << first_.readAllStandardError().toStdString();
}

// The modem-sharing program holds the main port's input with code 200 and
// releases it with 201: a report the exchange sends meanwhile is stored only
// after the release.
TEST_F(ViewerWithReportsTest, AModemSharingPartnerHoldsAndReleasesTheMainPortsInput)
{
    StartOnExchange();
    const std::string caption = root_ + "run/Kestova/w-Kestova%20Kestova";
    const std::string result = test::PeerFrame(0x81, test::LE32(0));
    auto tell = [&](uint32_t code) {
        const int fd = test::PeerConnect(caption);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(Ask(fd, test::PeerCopyData(4321, "Vo Lyn", test::PeerBlock("", code))), result) << code;
        ::close(fd);
    };
    // The held port first passes a report through, so the link is known to run.
    Send(Report(11, "BEFORE"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return StoredToday() == 1; }, StoreWaitMs)) << ReadBytes(data_ + "Errorlog.txt");
    tell(200);
    Send(Report(168, "HELD"));
    QTest::qWait(1500);
    EXPECT_EQ(StoredToday(), 1);
    tell(201);
    ASSERT_TRUE(QTest::qWaitFor([&] { return StoredToday() == 2; }, StoreWaitMs)) << ReadBytes(data_ + "Errorlog.txt");
    Stop(first_);
}

} // namespace
} // namespace kestova
