// The collector's sources, pump and store together, in-process, against
// fake exchanges on loopback; what reaches the day store is read back from
// its files.

#include "service/CollectorService.h"
#include "service/CollectorServiceParts.h"

#include "core/multiport/ZmpProtocol.h"
#include "core/store/DayStore.h"
#include "core/store/StoreFormat.h"
#include "platform/ErrorLog.h"
#include "service/EventLog.h"
#include "tests/EventSpin.h"
#include "tests/FileSizeLimit.h"
#include "tests/StoreTestHelpers.h"
#include "tests/TestFiles.h"
#include "fakeexchange/FakeExchange.h"
#include "tests/service/CollectorTestBase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kestova {
namespace {

using namespace std::string_literals;
using test::FakeExchange;
using test::FakeMode;
using test::ReadBytes;
using test::WriteBytes;
using Lines = std::vector<std::string>;

const std::string Today = "20261214";

// A report as the pump hands it to the store: the STX marker, the header,
// the lines, the ETX line and two empty lines.
Lines Handed(const std::string& exchange, const Lines& body)
{
    Lines lines{"\x02", FakeExchange::HeaderLine(exchange)};
    lines.insert(lines.end(), body.begin(), body.end());
    lines.insert(lines.end(), {"\x03", "", ""});
    return lines;
}

// The data file of reports stored whole, in order: packed entries of their
// lines from the header on.
std::string PackedFile(const std::vector<Lines>& reports)
{
    std::string file;
    for (const Lines& handed : reports)
        file += *BuildPackedEntry(Lines(handed.begin() + 1, handed.end()));
    return file;
}

class CollectorIntakeTest : public test::CollectorTestBase {
protected:
    void SetUp() override
    {
        CollectorTestBase::SetUp();
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dataDir_)));
        WriteBytes(dataDir_ + "Kestova.Exc", "EXCH01=EXCH-A\r\nEXCH02=EXCH-B\r\n");
        names_[0] = "All Exchanges";
        names_[1] = "EXCH-A";
        names_[2] = "EXCH-B";
        clock_.Set(QDateTime(QDate(2026, 12, 14), QTime(12, 37, 12)));
    }
    void TearDown() override
    {
        service_.reset();
        parts_.reset();
        CollectorTestBase::TearDown();
    }

    void Source(int n, uint16_t port, const std::string& logOn = {}, bool zmp = false, bool mmc = false,
                const std::string& address = "127.0.0.1")
    {
        const std::string nn = (n < 10 ? "0" : "") + std::to_string(n);
        auto flag = [](bool b) { return b ? "TRUE"s : "FALSE"s; };
        multiPort_ += "Socket" + nn + "Active=TRUE\r\nSocket" + nn + "Address=" + address + "\r\nSocket" + nn
                      + "Port=" + std::to_string(port) + "\r\nLogOn" + nn + "=" + logOn + "\r\nZmp_" + nn + "="
                      + flag(zmp) + "\r\nMMC_" + nn + "=" + flag(mmc) + "\r\n";
    }
    void Start(uint16_t zmpPort = ZmpTcpPort)
    {
        WriteBytes(programDir_ + "KestovacSC.INI", "[Preferences]\r\nDataDir=" + dataDir_ + "\r\nServerPort=0\r\n"
                                                       + "[MultiPort]\r\n" + multiPort_ + "[Status]\r\nStatusDir="
                                                       + statusDir_ + "\r\n");
        parts_ = std::make_unique<CollectorServiceParts>();
        ServiceEnvironment env;
        env.ProgramFolder = programDir_;
        env.IsLocalFolder = [](const std::string&) { return true; };
        service_ = std::make_unique<TKestova_Service>(env, *parts_);
        parts_->Bind(*service_);
        parts_->Intake().SetZmpPort(zmpPort);
        parts_->Intake().SetScriptPause([this](int ticks) { pauses_.push_back(ticks); });
        ASSERT_TRUE(service_->ServiceStart()) << ReadBytes(root_ + "events.log");
    }
    // The start's four seconds run out: the first source pass.
    void FirstPass()
    {
        for (int s = 0; s < TKestova_Service::FirstApplySeconds; ++s)
            service_->Timer1SecTimer();
    }
    // Serves events, and runs the pump, until done() or a few seconds passed.
    bool Spin(const std::function<bool()>& done, bool pump = true, int ms = 5000)
    {
        return test::SpinUntil(done, pump ? std::function<void()>([this] { service_->Timer10MsecTimer(); }) : nullptr,
                               ms);
    }
    // Source 1 on fake, which sends one report and then stays silent.
    void StartWithOneReport(FakeExchange& fake, const Lines& body)
    {
        ASSERT_TRUE(fake.Listen());
        fake.Send(FakeExchange::Report("EXCH-A", body)).Silence();
        Source(1, fake.Port());
        Start();
        FirstPass();
    }
    // Source 1 connected to exchange, without a pump pass; peer is the
    // exchange's end of the connection.
    void ConnectSourceOne(QTcpServer& exchange, QTcpSocket*& peer, bool zmp = false)
    {
        ASSERT_TRUE(exchange.listen(QHostAddress::LocalHost));
        // A ZMP source connects to the intake's ZMP port, not its own.
        if (zmp) {
            Source(1, 23, {}, true);
            Start(exchange.serverPort());
        } else {
            Source(1, exchange.serverPort());
            Start();
        }
        FirstPass();
        ASSERT_TRUE(Spin([&] { return State(1) == '2'; }, false));
        peer = exchange.nextPendingConnection();
        ASSERT_NE(peer, nullptr);
    }
    // Source 1 has read what the exchange sent, and no event is served from
    // here on, so no pump pass runs before a stop.
    void ReceiveWithoutAPass(QTcpServer& exchange, const std::string& sent)
    {
        QTcpSocket* peer = nullptr;
        ASSERT_NO_FATAL_FAILURE(ConnectSourceOne(exchange, peer));
        peer->write(QByteArray::fromStdString(sent));
        ASSERT_TRUE(peer->waitForBytesWritten(3000));
        ASSERT_TRUE(Intake().Socket(1).Socket().waitForReadyRead(3000));
    }
    // Each of the sources writes its reports at once, far more than a pump
    // pass takes; every one must be stored, byte for byte, in its source's
    // order.
    void Burst(int sources, int reports)
    {
        std::string exc;
        for (int n = 1; n <= sources; ++n)
            exc += "EXCH" + Nn(n) + "=" + Exchange(n) + "\r\n";
        WriteBytes(dataDir_ + "Kestova.Exc", exc);
        std::vector<std::unique_ptr<QTcpServer>> exchanges;
        for (int n = 1; n <= sources; ++n) {
            exchanges.push_back(std::make_unique<QTcpServer>());
            ASSERT_TRUE(exchanges.back()->listen(QHostAddress::LocalHost));
            Source(n, exchanges.back()->serverPort());
        }
        Start();
        FirstPass();
        ASSERT_TRUE(Spin([&] { return service_->Parameters()->MultiStatus().substr(0, sources)
                                      == std::string(static_cast<std::size_t>(sources), '2'); },
                         false));
        std::vector<std::vector<Lines>> handed(static_cast<std::size_t>(sources));
        for (int n = 1; n <= sources; ++n) {
            QTcpSocket* peer = exchanges[static_cast<std::size_t>(n - 1)]->nextPendingConnection();
            ASSERT_NE(peer, nullptr);
            std::string text;
            for (int i = 0; i < reports; ++i) {
                const Lines body{"  * SOURCE " + Nn(n) + " REPORT " + std::to_string(i)};
                text += FakeExchange::Report(Exchange(n), body);
                handed[static_cast<std::size_t>(n - 1)].push_back(Handed(Exchange(n), body));
            }
            peer->write(QByteArray::fromStdString(text));
        }
        ASSERT_TRUE(Spin([&] { return StoredCount() >= sources * reports; }, true, 600000)) << StoredCount();
        EXPECT_EQ(StoredCount(), sources * reports);
        for (int n = 1; n <= sources; ++n)
            EXPECT_EQ(DataFile(Exchange(n)), PackedFile(handed[static_cast<std::size_t>(n - 1)])) << n;
    }
    static std::string Nn(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
    static std::string Exchange(int n) { return "BURST-" + Nn(n); }
    int StoredCount() const { return IndexRecordCount(ReportIndexFile(DayFolder(dataDir_, Today), Today)); }
    T_ReportIndex_rec Record(int recNo) const
    {
        return ReadIndexRecord(ReportIndexFile(DayFolder(dataDir_, Today), Today), recNo).value_or(T_ReportIndex_rec{});
    }
    Lines StoredReport(int recNo) const { return test::ReadStoredReport(dataDir_, names_, Today, recNo); }
    std::string DataFile(const std::string& exchange, uint8_t group = 0) const
    {
        return ReadBytes(ReportDataFile(DayFolder(dataDir_, Today) + exchange + "/", Today, group));
    }
    char State(int n) const { return service_->Parameters()->MultiStatus()[static_cast<std::size_t>(n - 1)]; }
    std::string Received(int n) const { return service_->Parameters()->ReportReceived().substr((n - 1) * 8, 8); }
    CollectorIntake& Intake() { return parts_->Intake(); }

    std::string multiPort_;
    ExchangeNameList names_{};
    std::vector<int> pauses_;
    std::unique_ptr<CollectorServiceParts> parts_;
    std::unique_ptr<TKestova_Service> service_;
};

const Lines BodyOne = {"*** ALARM ONE", "    TRUNK GROUP 17", "    CIRCUIT 0017 STATE", "line 5",
                       "    REMOTE END FAULTY"};
const Lines BodyTwo = {"  * NOTE TWO"};

TEST_F(CollectorIntakeTest, DroppedReportIsLoggedAsAWarningAndStillAcknowledged)
{
    FakeExchange fake;
    ASSERT_TRUE(fake.Listen());
    // A stray character before the header shifts its columns.
    fake.Send("\x02\r\n " + FakeExchange::HeaderLine("EXCH-A") + "\r\n" + BodyOne[0] + "\r\n" + BodyOne[1] + "\r\n"
              + BodyOne[2] + "\r\n\x03\r\n" + FakeExchange::Report("EXCH-A", BodyTwo))
        .Silence();
    Source(1, fake.Port());
    Start();
    FirstPass();
    ASSERT_TRUE(Spin([&] { return fake.Received(0) == "\x06\x06"; }));
    EXPECT_EQ(DataFile("EXCH-A"), PackedFile({Handed("EXCH-A", BodyTwo)}));
    EXPECT_NE(EventsUntimed().find("Warning\t0\t0\tSource 01: 1 report dropped: 1 without a header line\n"),
              std::string::npos)
        << EventsUntimed();
}

// A report the store could not write (its exchange's folder cannot be made)
// is not acknowledged; it is tried again in later passes and, once the way
// is clear, stored and acknowledged.
TEST_F(CollectorIntakeTest, AReportTheStoreCouldNotWriteWaitsUnacknowledgedForTheNextTry)
{
    const std::string dayFolder = DayFolder(dataDir_, Today);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dayFolder)));
    WriteBytes(dayFolder + "EXCH-A", "a file where the folder should be");
    FakeExchange fake;
    ASSERT_NO_FATAL_FAILURE(StartWithOneReport(fake, BodyTwo));
    ASSERT_TRUE(Spin([&] { return Events().find("StoreReportEntry+ ") != std::string::npos; })) << Events();
    Spin([&] { return !fake.Received(0).empty(); }, true, 300);
    EXPECT_EQ(StoredCount(), 0);
    EXPECT_EQ(fake.Received(0), "");

    ASSERT_EQ(::unlink((dayFolder + "EXCH-A").c_str()), 0);
    ASSERT_TRUE(Spin([&] { return fake.Received(0) == "\x06"; })) << StoredCount();
    EXPECT_EQ(StoredCount(), 1);
    EXPECT_EQ(DataFile("EXCH-A"), PackedFile({Handed("EXCH-A", BodyTwo)}));
    ErrorText().Take();
}

// A run as root (a foreground test by the administrator) leaves the store to
// the data folder's owner, the user the service runs as: files of root's
// would keep the service from storing there.
TEST_F(CollectorIntakeTest, ARunAsRootMakesTheStoreTheDataFoldersOwners)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const uid_t owner = 65534;
    const gid_t group = 65534;
    ASSERT_EQ(::chown(dataDir_.c_str(), owner, group), 0);
    FakeExchange fake;
    ASSERT_NO_FATAL_FAILURE(StartWithOneReport(fake, BodyTwo));
    ASSERT_TRUE(Spin([&] { return fake.Received(0) == "\x06"; })) << Events();
    ASSERT_EQ(StoredCount(), 1);

    std::vector<std::string> made;
    for (QDirIterator it(QString::fromStdString(dataDir_), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const std::string path = it.next().toStdString();
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
        // The table put there by the test itself is root's.
        if (path == dataDir_ + "Kestova.Exc")
            continue;
        made.push_back(path);
        EXPECT_EQ(st.st_uid, owner) << path;
        EXPECT_EQ(st.st_gid, group) << path;
    }
    EXPECT_GE(made.size(), 4u);  // month, day, exchange folders, index and data files
}

// Viewers hear of a report once it is in the day store: not while the store
// cannot take it, and never of one the store refused.
TEST_F(CollectorIntakeTest, ViewersHearOfAReportOnlyOnceItIsStored)
{
    const std::string dayFolder = DayFolder(dataDir_, Today);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dayFolder)));
    WriteBytes(dayFolder + "EXCH-A", "a file where the folder should be");
    FakeExchange fake;
    ASSERT_TRUE(fake.Listen());
    std::string tooLong = "\x02\r\n" + FakeExchange::HeaderLine("EXCH-A") + "\r\n";
    for (const std::string& line : BodyOne)
        tooLong += line + "\r\n";
    for (int i = 0; i < 33000; ++i)
        tooLong += "\r\n";
    tooLong += "\x03\r\n";
    fake.Send(FakeExchange::Report("EXCH-A", BodyOne) + tooLong).Silence();
    Source(1, fake.Port());
    Start();
    QTcpSocket viewer;
    viewer.connectToHost(QHostAddress::LocalHost, parts_->Link().ServerPort());
    ASSERT_TRUE(viewer.waitForConnected(3000));
    FirstPass();
    ASSERT_TRUE(Spin([&] { return Events().find("StoreReportEntry+ ") != std::string::npos; })) << Events();
    QByteArray got;
    Spin([&] {
        got += viewer.readAll();
        return !got.isEmpty();
    }, true, 300);
    EXPECT_EQ(got.toStdString(), "");

    ASSERT_EQ(::unlink((dayFolder + "EXCH-A").c_str()), 0);
    ASSERT_TRUE(Spin([&] { return fake.Received(0) == "\x06\x06"; }, true, 30000)) << StoredCount();
    EXPECT_EQ(StoredCount(), 1);
    Spin([&] {
        got += viewer.readAll();
        return false;
    }, true, 300);
    EXPECT_EQ(got.toStdString(), "EXCH-A" + std::string(12, ' ') + " 12:00:00 ALARM ONE  CIRCUIT 0017 STATE"
                                     + std::string(5, ' ') + "REMOTE END FAULTY\r\n");
    ErrorText().Take();
}

// A store that goes on failing is logged when it starts to fail, not again
// at every second its report is tried anew.
TEST_F(CollectorIntakeTest, AStoreThatGoesOnFailingIsLoggedOnce)
{
    const std::string dayFolder = DayFolder(dataDir_, Today);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dayFolder)));
    WriteBytes(dayFolder + "EXCH-A", "a file where the folder should be");
    FakeExchange fake;
    ASSERT_NO_FATAL_FAILURE(StartWithOneReport(fake, BodyTwo));
    ASSERT_TRUE(Spin([&] { return Events().find("StoreReportEntry+ ") != std::string::npos; })) << Events();
    for (int second = 0; second < 5; ++second) {
        for (int pass = 0; pass < 10; ++pass)
            service_->Timer10MsecTimer();
        service_->Timer1SecTimer();
    }
    const std::string events = Events();
    EXPECT_EQ(events.find("StoreReportEntry+ "), events.rfind("StoreReportEntry+ ")) << events;

    ASSERT_EQ(::unlink((dayFolder + "EXCH-A").c_str()), 0);
    ASSERT_TRUE(Spin([&] { return fake.Received(0) == "\x06"; })) << StoredCount();
    ErrorText().Take();
}

// The day index cannot be written while the report's data entry can: the
// tries in between leave one entry in the data file, not one per try.
TEST_F(CollectorIntakeTest, AReportWhoseIndexCouldNotBeWrittenIsInItsDataFileOnce)
{
    const std::string dayFolder = DayFolder(dataDir_, Today);
    const std::string index = ReportIndexFile(dayFolder, Today);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(index)));
    FakeExchange fake;
    ASSERT_NO_FATAL_FAILURE(StartWithOneReport(fake, BodyTwo));
    ASSERT_TRUE(Spin([&] { return !DataFile("EXCH-A").empty(); }));
    for (int pass = 0; pass < 20; ++pass)
        service_->Timer10MsecTimer();
    EXPECT_EQ(fake.Received(0), "");

    ASSERT_TRUE(QDir().rmdir(QString::fromStdString(index)));
    ASSERT_TRUE(Spin([&] { return fake.Received(0) == "\x06"; })) << StoredCount();
    EXPECT_EQ(StoredCount(), 1);
    EXPECT_EQ(DataFile("EXCH-A"), PackedFile({Handed("EXCH-A", BodyTwo)}));
    EXPECT_EQ(Record(0).Position, 0);
    EXPECT_EQ(Record(0).Lines, static_cast<int16_t>(BodyTwo.size() + 6));
    ErrorText().Take();
}

// A full disk stops a report's data entry part way, and then, for a report
// of another exchange, its index record: neither is acknowledged, neither
// leaves a byte in the day store, and once there is room again each is
// stored once and acknowledged.
TEST_F(CollectorIntakeTest, AReportTheFullDiskCutShortIsStoredOnceWhenThereIsRoom)
{
    QTcpServer exchange;
    QTcpSocket* peer = nullptr;
    ASSERT_NO_FATAL_FAILURE(ConnectSourceOne(exchange, peer));
    std::string acks;
    const auto acked = [&](std::size_t n, int ms = 5000) {
        return Spin([&] {
            acks += peer->readAll().toStdString();
            return acks.size() >= n;
        }, true, ms);
    };
    const std::string index = ReportIndexFile(DayFolder(dataDir_, Today), Today);
    const Lines bodies[] = {BodyOne, {"  * NOTE 2"}, {"  * NOTE 3"}};
    std::vector<Lines> storedA;
    for (const Lines& body : bodies) {
        peer->write(QByteArray::fromStdString(FakeExchange::Report("EXCH-A", body)));
        storedA.push_back(Handed("EXCH-A", body));
        ASSERT_TRUE(acked(storedA.size())) << Events();
    }
    const std::string dataBefore = DataFile("EXCH-A");
    const std::string indexBefore = ReadBytes(index);
    ASSERT_EQ(dataBefore, PackedFile(storedA));
    ASSERT_EQ(indexBefore.size(), 3u * 40);

    {
        test::FileSizeLimit fullDisk(dataBefore.size() + 10);
        peer->write(QByteArray::fromStdString(FakeExchange::Report("EXCH-A", BodyTwo)));
        EXPECT_FALSE(acked(4, 300));
        EXPECT_EQ(DataFile("EXCH-A"), dataBefore);
        EXPECT_EQ(ReadBytes(index), indexBefore);
    }
    ASSERT_TRUE(acked(4)) << Events();
    EXPECT_EQ(acks, "\x06\x06\x06\x06");
    storedA.push_back(Handed("EXCH-A", BodyTwo));
    EXPECT_EQ(DataFile("EXCH-A"), PackedFile(storedA));
    ASSERT_EQ(StoredCount(), 4);
    EXPECT_EQ(Record(3).Position, static_cast<int32_t>(dataBefore.size()));

    // The other exchange's data file is new and small; the index is not.
    const std::string indexFull = ReadBytes(index);
    {
        test::FileSizeLimit fullDisk(indexFull.size() + 10);
        peer->write(QByteArray::fromStdString(FakeExchange::Report("EXCH-B", BodyTwo)));
        EXPECT_FALSE(acked(5, 300));
        EXPECT_EQ(ReadBytes(index), indexFull);
    }
    ASSERT_TRUE(acked(5)) << Events();
    EXPECT_EQ(DataFile("EXCH-B"), PackedFile({Handed("EXCH-B", BodyTwo)}));
    EXPECT_EQ(DataFile("EXCH-A"), PackedFile(storedA));
    ASSERT_EQ(StoredCount(), 5);
    EXPECT_EQ(ReadBytes(index).substr(0, indexFull.size()), indexFull);
    EXPECT_EQ(Record(4).Exchange, 2);
    EXPECT_EQ(Record(4).Position, 0);
    ErrorText().Take();
}

TEST_F(CollectorIntakeTest, PlainSourceIsStoredCountedAnnouncedAndReconnected)
{
    FakeExchange fake;
    ASSERT_TRUE(fake.Listen());
    std::string longReport = "\x02\r\n" + FakeExchange::HeaderLine("EXCH-A") + "\r\n";
    Lines longBody;
    for (int i = 0; i < 1200; ++i) {
        longBody.push_back("    LONG REPORT LINE " + std::to_string(i));
        longReport += longBody.back() + "\r\n";
    }
    longReport += "\x03\r\n";
    // The second report comes with most of a long one behind it: a queue of
    // a thousand lines and more, whose last report is not complete yet.
    const std::string two = FakeExchange::Report("EXCH-A", BodyTwo);
    fake.ForConnection(0)
        .Expect("GO\r")
        .Send(FakeExchange::Report("EXCH-A", BodyOne))
        .SendSplit(two + longReport, {two.size() + longReport.size() * 9 / 10})
        .Pause(300)
        .Drop();
    fake.ForEveryConnection().Silence();
    Source(1, fake.Port(), "GO^M~");
    Start();
    QTcpSocket viewer;
    viewer.connectToHost(QHostAddress::LocalHost, parts_->Link().ServerPort());
    ASSERT_TRUE(viewer.waitForConnected(3000));

    EXPECT_EQ(State(1), '0');
    FirstPass();
    EXPECT_EQ(State(1), '1');
    EXPECT_EQ(Intake().Socket(1).Port(), fake.Port());
    ASSERT_TRUE(Spin([&] { return State(1) == '2'; }));
    EXPECT_EQ(pauses_, std::vector<int>{LogOnPauseTicks});
    // The long report is stored whole once its ETX is in.
    ASSERT_TRUE(Spin([&] { return StoredCount() == 3; }));
    EXPECT_EQ(Received(1), "00000003");
    ASSERT_TRUE(Spin([&] { return State(1) == '3'; }));
    EXPECT_EQ(Received(1), "00000000");
    EXPECT_EQ(fake.Received(0), "GO\r\x06\x06\x06");

    const std::vector<Lines> reports = {Handed("EXCH-A", BodyOne), Handed("EXCH-A", BodyTwo),
                                        Handed("EXCH-A", longBody)};
    EXPECT_EQ(DataFile("EXCH-A"), PackedFile(reports));
    EXPECT_EQ(Record(0).Flags, 0x39);
    EXPECT_EQ(Record(0).Exchange, 1);
    EXPECT_EQ(Record(0).Lines, static_cast<int16_t>(BodyOne.size() + 6));
    EXPECT_EQ(Record(0).Urgency, 3);
    EXPECT_EQ(StoredReport(2).size(), longBody.size() + 4);

    // One summary for each report of six lines or more, at its columns.
    const std::string summaries = "EXCH-A" + std::string(12, ' ') + " 12:00:00 ALARM ONE  CIRCUIT 0017 STATE"
                                  + std::string(5, ' ') + "REMOTE END FAULTY\r\n" + "EXCH-A" + std::string(12, ' ')
                                  + " 12:00:00 LONG REPOR LONG REPORT LINE 2" + std::string(5, ' ')
                                  + "LONG REPORT LINE 4\r\n";
    QByteArray got;
    EXPECT_TRUE(Spin([&] {
        got += viewer.readAll();
        return got.size() >= static_cast<qsizetype>(summaries.size());
    }));
    EXPECT_EQ(got.toStdString(), summaries);

    // The minute's pass opens the lost source again. (Without the start's
    // walk, which would let the connection go on before the look.)
    parts_->ClearCleanupDue();
    service_->Timer60SecTimer();
    EXPECT_EQ(State(1), '1');
    ASSERT_TRUE(Spin([&] { return State(1) == '2' && fake.Connections() == 2; }));
    service_->Timer60SecTimer();
    EXPECT_EQ(State(1), '2');  // a working connection is left alone
    EXPECT_EQ(fake.Connections(), 2);
    const std::string target = "127.0.0.1:" + std::to_string(fake.Port());
    EXPECT_EQ(EventsUntimed(), "Information\t0\t0\tKestova Service started\n"
                               "Warning\t0\t0\tSource 01: connection to " + target + " lost\n"
                               "Information\t0\t0\tSource 01: connection to " + target + " regained\n");
}

// A source that stays down is logged lost once, however many passes fail
// to reach it, and regained once when it is back.
TEST_F(CollectorIntakeTest, ASourceDownForSeveralPassesIsLoggedLostAndRegainedOnce)
{
    auto fake = std::make_unique<FakeExchange>();
    ASSERT_TRUE(fake->Listen());
    const uint16_t port = fake->Port();
    fake->ForEveryConnection().Silence();
    Source(1, port);
    Start();
    FirstPass();
    ASSERT_TRUE(Spin([&] { return State(1) == '2'; }));
    fake.reset();
    ASSERT_TRUE(Spin([&] { return State(1) == '3'; }));
    for (int pass = 0; pass < 3; ++pass) {
        service_->Timer60SecTimer();
        ASSERT_TRUE(Spin([&] { return Intake().Socket(1).Socket().state() == QAbstractSocket::UnconnectedState; }));
    }
    fake = std::make_unique<FakeExchange>();
    ASSERT_TRUE(fake->Listen(port));
    fake->ForEveryConnection().Silence();
    service_->Timer60SecTimer();
    ASSERT_TRUE(Spin([&] { return State(1) == '2'; }));
    const std::string target = "127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(EventsUntimed(), "Information\t0\t0\tKestova Service started\n"
                               "Warning\t0\t0\tSource 01: connection to " + target + " lost\n"
                               "Information\t0\t0\tSource 01: connection to " + target + " regained\n");
}

// A source that vanishes without a word (a power cut, a link dropped on the
// way) sends no FIN: the connection must still be found dead, or the source
// would show connected for ever while nothing comes. A source may be silent
// for hours, so only the kernel's probes can tell.
TEST_F(CollectorIntakeTest, ASourceThatVanishedWithoutAWordIsFoundLostAndConnectedAgain)
{
    QTcpServer exchange;
    ASSERT_TRUE(exchange.listen(QHostAddress::LocalHost));
    Source(1, exchange.serverPort());
    Start();
    Intake().Socket(1).SetKeepAlive({.IdleSeconds = 1, .IntervalSeconds = 1, .Probes = 1});
    FirstPass();
    ASSERT_TRUE(Spin([&] { return State(1) == '2'; }, false));
    QTcpSocket* peer = exchange.nextPendingConnection();
    ASSERT_NE(peer, nullptr);
    // In repair mode the close sends nothing: the far end is simply gone.
    const int on = 1;
    if (::setsockopt(static_cast<int>(peer->socketDescriptor()), IPPROTO_TCP, TCP_REPAIR, &on, sizeof on) != 0)
        GTEST_SKIP() << "closing a connection without a word needs CAP_NET_ADMIN";
    peer->abort();

    ASSERT_TRUE(Spin([&] { return State(1) == '3'; }));
    service_->Timer60SecTimer();
    ASSERT_TRUE(Spin([&] { return State(1) == '2' && exchange.hasPendingConnections(); }));
    const std::string target = "127.0.0.1:" + std::to_string(exchange.serverPort());
    EXPECT_EQ(EventsUntimed(), "Information\t0\t0\tKestova Service started\n"
                               "Warning\t0\t0\tSource 01: connection to " + target + " lost\n"
                               "Information\t0\t0\tSource 01: connection to " + target + " regained\n");
}

// Every minute's pass tries a source that is down again; its status stays
// "1" and its count 0, so monitors must not be told of a change.
TEST_F(CollectorIntakeTest, ASourceThatStaysDownLeavesTheStatusFileAlone)
{
    uint16_t port = 0;
    {
        QTcpServer gone;
        ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
        port = gone.serverPort();
    }
    Source(1, port);
    Start();
    FirstPass();
    ASSERT_TRUE(Spin([&] { return Intake().Socket(1).Socket().state() == QAbstractSocket::UnconnectedState; }));
    service_->Timer1SecTimer();
    const std::string status = ReadBytes(statusDir_ + "Global.ini");
    ASSERT_NE(status.find("MultiStatus=1" + std::string(31, '0') + "\r\n"), std::string::npos) << status;
    for (int minute = 1; minute <= 2; ++minute) {
        clock_.AdvanceMs(30000);
        service_->Timer1SecTimer();
        clock_.AdvanceMs(30000);
        service_->Timer60SecTimer();
        ASSERT_TRUE(Spin([&] { return Intake().Socket(1).Socket().state() == QAbstractSocket::UnconnectedState; }));
        service_->Timer1SecTimer();
        EXPECT_EQ(ReadBytes(statusDir_ + "Global.ini"), status) << "minute " << minute;
    }
}

TEST_F(CollectorIntakeTest, ZmpSourceLogsInWithTheClocksProcessNumberAndForgetsAHalfFrame)
{
    FakeExchange fake(FakeMode::Zmp);
    ASSERT_TRUE(fake.Listen());
    const std::string report = FakeExchange::Report("EXCH-B", {"*** ZMP ALARM", "    SEQ=0007   TRUNK    17"});
    fake.ForConnection(0)
        .SendRaw(FakeExchange::Frame(0x07, ""))
        .Expect(ZmpPollAnswer())
        .SendRaw(FakeExchange::Frame(0x02, report).substr(0, 20))
        .Pause(30)
        .Drop();
    fake.ForEveryConnection().Send(FakeExchange::CompressBlanks(report)).Silence();
    multiPort_ = "ZmpUserid=smith\r\nZmpPassword=SECRET\r\nZmpLdev=abcd\r\n";
    Source(2, 23, {}, true);
    Start(fake.Port());
    FirstPass();
    EXPECT_EQ(Intake().Socket(2).Port(), fake.Port());
    ASSERT_TRUE(Spin([&] { return State(2) == '3'; }));
    EXPECT_EQ(StoredCount(), 0);

    const std::string open = "\x06\x00\x00\x04\x01\x00\x80\x02"s;  // 12:37:12: 3712 AND 3FFh = 640
    const std::string routing = "397:1=ABCD,2=-1,3=H'0022,4=0,5=0033,6=0,7=0011,8=0,9=2,10,OUTPUT=1000&XRTIO;\r";
    EXPECT_EQ(fake.Received(0), open + ZmpDataFrame("QZKW\r") + ZmpDataFrame("MM\r") + ZmpDataFrame("SMITH\r")
                                    + ZmpDataFrame("SECRET\r") + ZmpDataFrame(routing) + ZmpPollAnswer());

    clock_.Set(QDateTime(QDate(2026, 12, 14), QTime(12, 38, 0)));
    service_->Timer60SecTimer();
    ASSERT_TRUE(Spin([&] { return StoredCount() == 1; }));
    EXPECT_EQ(fake.Received(1).substr(0, open.size()), open);  // the number chosen once serves every connect
    EXPECT_EQ(DataFile("EXCH-B"), PackedFile({Handed("EXCH-B", {"*** ZMP ALARM", "    SEQ=0007   TRUNK    17"})}));
    EXPECT_EQ(Record(0).SeqNo, 0);
    service_->Timer60SecTimer();
    EXPECT_NE(ReadBytes(programDir_ + "KestovacSC.INI").find("ZMP_Process=640\r\n"), std::string::npos);
}

// A source that reads nothing of what it is sent: the error its backlog
// raises ends the connection instead of letting the backlog grow.
TEST_F(CollectorIntakeTest, AZmpSourceThatNeverReadsItsPollAnswersIsDropped)
{
    QTcpServer exchange;
    QTcpSocket* peer = nullptr;
    ASSERT_NO_FATAL_FAILURE(ConnectSourceOne(exchange, peer, true));
    peer->setReadBufferSize(1);
    peer->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    QTcpSocket& ours = Intake().Socket(1).Socket();
    ours.setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
    std::string polls;
    const std::string poll = FakeExchange::Frame(0x07, "");
    while (polls.size() < 1024u * 1024)
        polls += poll;
    peer->write(polls.data(), static_cast<qint64>(polls.size()));
    qint64 mostUnsent = 0;
    Spin([&] {
        mostUnsent = std::max(mostUnsent, ours.bytesToWrite());
        return mostUnsent > SourceBacklogLimit || State(1) != '2';
    });
    EXPECT_EQ(State(1), '3');
    EXPECT_LE(mostUnsent, SourceBacklogLimit);
    EXPECT_NE(Events().find("Asynchronous socket error 10055 on source 01"), std::string::npos) << Events();
}

TEST_F(CollectorIntakeTest, StalledLogInIsClosedAndTheNextPassConnectsAfresh)
{
    FakeExchange fake(FakeMode::Zmp);
    ASSERT_TRUE(fake.Listen());
    fake.StallLogin = true;
    Source(1, 23, {}, true);
    Start(fake.Port());
    FirstPass();
    ASSERT_TRUE(Spin([&] { return State(1) == '2'; }));
    for (int s = 0; s < LoginTimeoutSeconds && State(1) == '2'; ++s)
        service_->SupervisorTimer();
    EXPECT_EQ(State(1), '3');
    // Sent 15 s after the connect.
    EXPECT_TRUE(Spin([&] { return fake.Received().find(ZmpKeepAlive()) != std::string::npos; }));
    EXPECT_NE(Events().find("\tWarning\t0\t0\tSource 01: the log-in did not complete; the connection is closed\n"),
              std::string::npos);
    service_->Timer60SecTimer();
    ASSERT_TRUE(Spin([&] { return fake.Connections() == 2 && State(1) == '2'; }));

    // A connection that ends leaves no time-out behind: the refused attempt
    // of the next pass stays "1" and nothing claims a stalled log-in.
    fake.Close();
    ASSERT_TRUE(Spin([&] { return State(1) == '3'; }));
    service_->Timer60SecTimer();
    ASSERT_TRUE(Spin([&] { return Intake().Socket(1).Socket().state() == QAbstractSocket::UnconnectedState; }));
    for (int s = 0; s < LoginTimeoutSeconds; ++s)
        service_->SupervisorTimer();
    EXPECT_EQ(State(1), '1');
    const std::string events = Events();
    EXPECT_EQ(events.find("log-in did not complete"), events.rfind("log-in did not complete"));
}

// Bytes the collector has read when it is told to stop are framed and
// stored before the store closes.
TEST_F(CollectorIntakeTest, StopStoresWhatWasReceived)
{
    QTcpServer exchange;
    ASSERT_NO_FATAL_FAILURE(ReceiveWithoutAPass(exchange, FakeExchange::Report("EXCH-A", BodyTwo)));
    EXPECT_EQ(StoredCount(), 0);
    service_->ServiceStop();
    EXPECT_TRUE(service_->IsStopped());
    ASSERT_EQ(StoredCount(), 1);
    EXPECT_EQ(DataFile("EXCH-A"), PackedFile({Handed("EXCH-A", BodyTwo)}));
}

// A viewer connected while the collector stops hears of the reports the stop
// stores, as of every other: they are in the day store all the same.
TEST_F(CollectorIntakeTest, StopAnnouncesWhatItStoresToTheViewers)
{
    QTcpServer exchange;
    ASSERT_NO_FATAL_FAILURE(ReceiveWithoutAPass(exchange, FakeExchange::Report("EXCH-A", BodyOne)));
    QTcpSocket viewer;
    viewer.connectToHost(QHostAddress::LocalHost, parts_->Link().ServerPort());
    ASSERT_TRUE(viewer.waitForConnected(3000));
    ASSERT_TRUE(Spin([&] { return parts_->Link().ViewerCount() == 1; }, false));
    service_->ServiceStop();
    ASSERT_EQ(StoredCount(), 1);
    const std::string summary = "EXCH-A" + std::string(12, ' ') + " 12:00:00 ALARM ONE  CIRCUIT 0017 STATE"
                                + std::string(5, ' ') + "REMOTE END FAULTY\r\n";
    QByteArray got;
    Spin([&] {
        got += viewer.readAll();
        return got.size() >= static_cast<qsizetype>(summary.size());
    }, false, 3000);
    EXPECT_EQ(got.toStdString(), summary);
}

// The stop acknowledges what it stores while the source can still hear it,
// so a source waiting for its ACK does not send the report again.
TEST_F(CollectorIntakeTest, StopAcknowledgesWhatItStores)
{
    QTcpServer exchange;
    QTcpSocket* peer = nullptr;
    ASSERT_NO_FATAL_FAILURE(ConnectSourceOne(exchange, peer));
    peer->write(QByteArray::fromStdString(FakeExchange::Report("EXCH-A", BodyTwo)));
    ASSERT_TRUE(peer->waitForBytesWritten(3000));
    ASSERT_TRUE(Intake().Socket(1).Socket().waitForReadyRead(3000));
    service_->ServiceStop();
    EXPECT_TRUE(service_->IsStopped());
    ASSERT_EQ(StoredCount(), 1);
    QByteArray got;
    Spin([&] {
        got += peer->readAll();
        return !got.isEmpty();
    }, false, 1000);
    EXPECT_EQ(got.toStdString(), "\x06");
}

// A stop that comes while the store writer waits for a viewer's lock (the
// wait serves events) acknowledges every report stored, that one and those
// the stop stores after it: a report stored but not acknowledged comes again.
TEST_F(CollectorIntakeTest, StopDuringAStoreAcknowledgesWhatItStores)
{
    QTcpServer exchange;
    QTcpSocket* peer = nullptr;
    ASSERT_NO_FATAL_FAILURE(ConnectSourceOne(exchange, peer));
    QTcpSocket viewer;
    viewer.connectToHost(QHostAddress::LocalHost, parts_->Link().ServerPort());
    ASSERT_TRUE(viewer.waitForConnected(3000));
    ASSERT_TRUE(Spin([&] { return parts_->Link().ViewerCount() == 1; }, false));
    viewer.write("\x0E\x02", 2);
    ASSERT_TRUE(viewer.waitForBytesWritten(3000));
    ASSERT_TRUE(Spin([&] { return parts_->Link().ViewerHoldsLock(); }, false));
    peer->write(QByteArray::fromStdString(FakeExchange::Report("EXCH-A", BodyOne)
                                          + FakeExchange::Report("EXCH-A", BodyTwo)));
    ASSERT_TRUE(peer->waitForBytesWritten(3000));
    ASSERT_TRUE(Intake().Socket(1).Socket().waitForReadyRead(3000));

    class StoppingWaiter final : public TickWaiter {
    public:
        explicit StoppingWaiter(TKestova_Service& service) : service_(service) {}
        void Wait(int, const std::function<bool()>&) override
        {
            if (!service_.ServiceStopping())
                service_.ServiceStop();
        }

    private:
        TKestova_Service& service_;
    } stopping(*service_);
    SetTickWaiter(&stopping);
    service_->Timer10MsecTimer();
    SetTickWaiter(&waiter_);
    ASSERT_TRUE(Spin([&] { return service_->IsStopped(); }, false));
    EXPECT_EQ(StoredCount(), 2);
    QByteArray got;
    Spin([&] {
        got += peer->readAll();
        return got.size() >= 2;
    }, false, 1000);
    EXPECT_EQ(got.toStdString(), "\x06\x06");
}

// A source held back by its waiting reports leaves bytes in the kernel; the
// stop reads them before the connection goes, so nothing it sent is dropped.
TEST_F(CollectorIntakeTest, StopReadsWhatTheKernelStillHolds)
{
    QTcpServer exchange;
    std::string text;
    std::vector<Lines> handed;
    for (int i = 0; text.size() < 80 * 1024; ++i) {
        const Lines body{"  * HELD REPORT " + std::to_string(i) + " " + std::string(60, 'x')};
        text += FakeExchange::Report("EXCH-A", body);
        handed.push_back(Handed("EXCH-A", body));
    }
    // The socket takes at most its buffer's worth; the rest stays in the kernel.
    ASSERT_NO_FATAL_FAILURE(ReceiveWithoutAPass(exchange, text));
    service_->ServiceStop();
    EXPECT_TRUE(service_->IsStopped());
    ASSERT_EQ(StoredCount(), static_cast<int>(handed.size()));
    EXPECT_EQ(DataFile("EXCH-A"), PackedFile(handed));
}

// A stop handled before the event loop saw the connection made still reads
// what the exchange sent on it.
TEST_F(CollectorIntakeTest, StopReadsASourceWhoseConnectionWasNotYetNoticed)
{
    QTcpServer exchange;
    ASSERT_TRUE(exchange.listen(QHostAddress::LocalHost));
    Source(1, exchange.serverPort());
    Start();
    FirstPass();
    // No event is handled from here on: the source still thinks it connects.
    ASSERT_TRUE(exchange.waitForNewConnection(3000));
    QTcpSocket* peer = exchange.nextPendingConnection();
    peer->write(QByteArray::fromStdString(FakeExchange::Report("EXCH-A", BodyTwo)));
    ASSERT_TRUE(peer->waitForBytesWritten(3000));
    ASSERT_EQ(Intake().Socket(1).Socket().state(), QAbstractSocket::ConnectingState);
    service_->ServiceStop();
    EXPECT_TRUE(service_->IsStopped());
    ASSERT_EQ(StoredCount(), 1);
    EXPECT_EQ(DataFile("EXCH-A"), PackedFile({Handed("EXCH-A", BodyTwo)}));
}

// What the rules drop while the stop stores the last reports is logged too.
TEST_F(CollectorIntakeTest, StopLogsTheReportsItDropped)
{
    QTcpServer exchange;
    // A stray character before the header shifts its columns.
    ASSERT_NO_FATAL_FAILURE(ReceiveWithoutAPass(exchange, "\x02\r\n " + FakeExchange::HeaderLine("EXCH-A") + "\r\n"
                                                              + BodyOne[0] + "\r\n" + BodyOne[1] + "\r\n\x03\r\n"
                                                              + FakeExchange::Report("EXCH-A", BodyTwo)));
    service_->ServiceStop();
    EXPECT_TRUE(service_->IsStopped());
    EXPECT_EQ(StoredCount(), 1);
    EXPECT_NE(EventsUntimed().find("Warning\t0\t0\tSource 01: 1 report dropped: 1 without a header line\n"),
              std::string::npos)
        << EventsUntimed();
}

// A start that never got a header or an end, cut off by the next report's
// start, is counted like the short one the framing drops at that start.
TEST_F(CollectorIntakeTest, AHeaderlessStartCutByTheNextIsLoggedAsDropped)
{
    QTcpServer exchange;
    const std::string headerless = "\x02\r\nLINE ONE\r\nLINE TWO\r\nLINE THREE\r\nLINE FOUR\r\n";
    ASSERT_NO_FATAL_FAILURE(ReceiveWithoutAPass(exchange, headerless + FakeExchange::Report("EXCH-A", BodyTwo)));
    service_->ServiceStop();
    EXPECT_TRUE(service_->IsStopped());
    EXPECT_EQ(DataFile("EXCH-A"), PackedFile({Handed("EXCH-A", BodyTwo)}));
    EXPECT_NE(EventsUntimed().find("Warning\t0\t0\tSource 01: 1 report dropped: 1 without a header line\n"),
              std::string::npos)
        << EventsUntimed();
}

// A report longer than a day store entry can count (its line count is 16
// bits) can never be stored: it is dropped like the others the rules drop,
// counted and logged, and the reports after it are stored.
TEST_F(CollectorIntakeTest, AReportTooLongForTheStoreIsLoggedAsDropped)
{
    FakeExchange fake;
    ASSERT_TRUE(fake.Listen());
    std::string tooLong = "\x02\r\n" + FakeExchange::HeaderLine("EXCH-A") + "\r\n*** LONG\r\n";
    for (int i = 0; i < 33000; ++i)
        tooLong += "\r\n";
    tooLong += "\x03\r\n";
    fake.Send(tooLong + FakeExchange::Report("EXCH-A", BodyTwo)).Silence();
    Source(1, fake.Port());
    Start();
    FirstPass();
    ASSERT_TRUE(Spin([&] { return StoredCount() == 1; }, true, 30000));
    EXPECT_EQ(DataFile("EXCH-A"), PackedFile({Handed("EXCH-A", BodyTwo)}));
    EXPECT_NE(EventsUntimed().find("Warning\t0\t0\tSource 01: 1 report dropped: 1 that the day store cannot hold\n"),
              std::string::npos)
        << EventsUntimed();
    ErrorText().Take();
}

// The stop cannot wait for a store that fails (here the exchange's folder
// cannot be made): the reports it could not store go with the run, and the
// event log says how many and why.
TEST_F(CollectorIntakeTest, ReportsTheStopCouldNotStoreAreLoggedAsDropped)
{
    const std::string dayFolder = DayFolder(dataDir_, Today);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dayFolder)));
    WriteBytes(dayFolder + "EXCH-A", "a file where the folder should be");
    QTcpServer exchange;
    ASSERT_NO_FATAL_FAILURE(ReceiveWithoutAPass(
        exchange, FakeExchange::Report("EXCH-A", BodyOne) + FakeExchange::Report("EXCH-A", BodyTwo)));
    service_->ServiceStop();
    EXPECT_TRUE(service_->IsStopped());
    EXPECT_EQ(StoredCount(), 0);
    const std::string events = EventsUntimed();
    EXPECT_NE(events.find("Error\t0\t0\tStoreReportEntry+ " + dayFolder + "EXCH-A/"), std::string::npos) << events;
    EXPECT_NE(events.find("Warning\t0\t0\tSource 01: 2 reports dropped: 2 not stored before the stop\n"),
              std::string::npos)
        << events;
    ErrorText().Take();
}

// A report whose ETX was lost ends where the next one starts; the stop
// stores both, not only the cut one.
TEST_F(CollectorIntakeTest, StopStoresTheReportAfterOneEndedByTheNextStart)
{
    QTcpServer exchange;
    const Lines cutBody{"*** ALARM ONE", "    TRUNK 1"};
    const std::string cut = "\x02\r\n" + FakeExchange::HeaderLine("EXCH-A") + "\r\n" + cutBody[0] + "\r\n"
                            + cutBody[1] + "\r\n";
    ASSERT_NO_FATAL_FAILURE(ReceiveWithoutAPass(exchange, cut + FakeExchange::Report("EXCH-A", BodyTwo)));
    service_->ServiceStop();
    EXPECT_TRUE(service_->IsStopped());
    EXPECT_EQ(StoredCount(), 2);
    EXPECT_EQ(DataFile("EXCH-A"), PackedFile({Handed("EXCH-A", cutBody), Handed("EXCH-A", BodyTwo)}));
}

// A ZMP source that sends plain text ends its report with a piece shorter
// than a frame header; the stop frames that piece instead of cutting the
// report before it.
TEST_F(CollectorIntakeTest, StopFramesTheLastFewBytesOfAZmpSourcesText)
{
    QTcpServer exchange;
    QTcpSocket* peer = nullptr;
    ASSERT_NO_FATAL_FAILURE(ConnectSourceOne(exchange, peer, true));
    const std::string head = "\x02\r\n" + FakeExchange::HeaderLine("EXCH-A") + "\r\n" + BodyOne[0] + "\r\n";
    peer->write(QByteArray::fromStdString(head));
    ASSERT_TRUE(Spin([&] {
        const MultiPortChannel* ch = Intake().Channel(1);
        return ch && ch->Queue.Count() > 0 && ch->Queue.Get(ch->Queue.Count() - 1) == BodyOne[0];
    }));
    peer->write("END\x03");
    ASSERT_TRUE(peer->waitForBytesWritten(3000));
    ASSERT_TRUE(Intake().Socket(1).Socket().waitForReadyRead(3000));
    service_->ServiceStop();
    EXPECT_TRUE(service_->IsStopped());
    ASSERT_EQ(StoredCount(), 1);
    Lines handed{"\x02", FakeExchange::HeaderLine("EXCH-A"), BodyOne[0], "END\x03", "", ""};
    EXPECT_EQ(DataFile("EXCH-A"), PackedFile({handed}));
}

// Where the first pass sends each source (an address nobody answers from).
TEST_F(CollectorIntakeTest, SourcePassTargetsZmpOn44299AndPortZeroOn23)
{
    multiPort_ = "Socket01Active=TRUE\r\nSocket01Address=192.0.2.1\r\nSocket01Port=23\r\nZmp_01=TRUE\r\n"
                 "Socket02Active=TRUE\r\nSocket02Address=192.0.2.1\r\nSocket02Port=0\r\n"
                 "Socket03Active=FALSE\r\nSocket03Address=192.0.2.1\r\nSocket03Port=2323\r\n";
    Start();
    FirstPass();
    EXPECT_EQ(Intake().Socket(1).Port(), 44299);
    EXPECT_EQ(Intake().Socket(2).Port(), 23);
    EXPECT_EQ(Intake().Socket(2).Host(), "192.0.2.1");
    EXPECT_FALSE(Intake().Socket(3).Opened());
    EXPECT_EQ(service_->Parameters()->MultiStatus().substr(0, 4), "1100");
    EXPECT_EQ(Intake().ConnectState(1), ConnectOpening);
    EXPECT_EQ(Intake().ConnectState(3), ConnectIdle);
}

// The settings file is written in UTF-8 here, and so is a host name in it:
// it is looked up as the name it spells. These full-width letters spell
// "localhost".
TEST_F(CollectorIntakeTest, HostNameWrittenInUtf8IsLookedUpAsItsLetters)
{
    QTcpServer exchange;
    ASSERT_TRUE(exchange.listen(QHostAddress::LocalHost));
    const std::string host = "\xEF\xBD\x8C\xEF\xBD\x8F\xEF\xBD\x83\xEF\xBD\x81\xEF\xBD\x8C"
                             "\xEF\xBD\x88\xEF\xBD\x8F\xEF\xBD\x93\xEF\xBD\x94";
    Source(1, exchange.serverPort(), {}, false, false, host);
    Start();
    FirstPass();
    EXPECT_TRUE(Spin([&] { return State(1) == '2'; }, false)) << EventsUntimed();
    EXPECT_EQ(Intake().Socket(1).Host(), host);
}

// A report cut by a dropped connection is stored through its last whole
// line; the banner the source sends after reconnecting is not glued onto it,
// and the log-on script typed on the new connection does not take it away.
TEST_F(CollectorIntakeTest, ACutReportEndsWithItsConnection)
{
    FakeExchange fake;
    ASSERT_TRUE(fake.Listen());
    const std::string cut = "\x02\r\n" + FakeExchange::HeaderLine("EXCH-A") + "\r\n*** ALARM ONE\r\n    TRUNK";
    fake.ForConnection(0).Send(cut).Pause(300).Drop();
    fake.ForConnection(1).Send("EXCHANGE EXCH-A READY\r\n" + FakeExchange::Report("EXCH-A", BodyTwo)).Silence();
    Source(1, fake.Port(), "GO^M");
    Start();
    FirstPass();
    ASSERT_TRUE(Spin([&] { return State(1) == '3'; }));
    // Stored as far as it came, without waiting for the source to return.
    const Lines cutLines = {"*** ALARM ONE", "    TRUNK"};
    ASSERT_TRUE(Spin([&] { return StoredCount() == 1; }));
    EXPECT_EQ(DataFile("EXCH-A"), PackedFile({Handed("EXCH-A", cutLines)}));
    service_->Timer60SecTimer();
    ASSERT_TRUE(Spin([&] { return StoredCount() == 2; }));
    EXPECT_EQ(DataFile("EXCH-A"), PackedFile({Handed("EXCH-A", cutLines), Handed("EXCH-A", BodyTwo)}));
}

// A connection dropped inside a report's header line leaves a report that
// can never be stored: it is counted and logged as dropped, whether the
// source comes back with its log-on script or the service stops first.
const std::string CutInHeader = "\x02\r\n" + FakeExchange::HeaderLine("EXCH-A").substr(0, 30);
const std::string CutInHeaderTold = "Warning\t0\t0\tSource 01: 1 report dropped: 1 without a header line\n";

TEST_F(CollectorIntakeTest, AReportCutInsideItsHeaderLineIsLoggedAsDropped)
{
    FakeExchange fake;
    ASSERT_TRUE(fake.Listen());
    fake.ForConnection(0).Send(CutInHeader).Pause(300).Drop();
    fake.ForConnection(1).Send("EXCHANGE EXCH-A READY\r\n" + FakeExchange::Report("EXCH-A", BodyTwo)).Silence();
    Source(1, fake.Port(), "GO^M");
    Start();
    FirstPass();
    ASSERT_TRUE(Spin([&] { return State(1) == '3'; }));
    service_->Timer60SecTimer();
    ASSERT_TRUE(Spin([&] { return StoredCount() == 1; }));
    EXPECT_EQ(DataFile("EXCH-A"), PackedFile({Handed("EXCH-A", BodyTwo)}));
    service_->ServiceStop();
    EXPECT_NE(EventsUntimed().find(CutInHeaderTold), std::string::npos) << EventsUntimed();
}

TEST_F(CollectorIntakeTest, AReportCutInsideItsHeaderLineAtTheStopIsLoggedAsDropped)
{
    QTcpServer exchange;
    ASSERT_NO_FATAL_FAILURE(ReceiveWithoutAPass(exchange, CutInHeader));
    service_->ServiceStop();
    EXPECT_TRUE(service_->IsStopped());
    EXPECT_EQ(StoredCount(), 0);
    EXPECT_NE(EventsUntimed().find(CutInHeaderTold), std::string::npos) << EventsUntimed();
}

// A source moved to another address while what it sent waits for the pump:
// the new connection may open before the next pass, and what the old one
// sent is stored all the same.
TEST_F(CollectorIntakeTest, WhatTheLastConnectionSentIsStoredWhenTheNextOpensBeforeAPass)
{
    QTcpServer exchange;
    ASSERT_NO_FATAL_FAILURE(ReceiveWithoutAPass(exchange, FakeExchange::Report("EXCH-A", BodyOne)));
    QTcpServer moved;
    ASSERT_TRUE(moved.listen(QHostAddress::LocalHost));
    service_->Settings().MultiPortSources[1].Port = static_cast<int16_t>(moved.serverPort());
    service_->Timer60SecTimer();
    ASSERT_TRUE(Spin([&] { return State(1) == '2'; }, false));
    ASSERT_TRUE(Spin([&] { return StoredCount() == 1; }, true, 1000));
    EXPECT_EQ(DataFile("EXCH-A"), PackedFile({Handed("EXCH-A", BodyOne)}));
}

// The minute's pass that comes between a drop and the pump's next pass:
// the line the source had begun, part framed and part not yet, stays the
// cut report's last line, whole.
TEST_F(CollectorIntakeTest, ASourcePassRightAfterADropKeepsTheCutReportsLastLine)
{
    QTcpServer exchange;
    QTcpSocket* peer = nullptr;
    ASSERT_NO_FATAL_FAILURE(ConnectSourceOne(exchange, peer));
    peer->write(QByteArray::fromStdString("\x02\r\n" + FakeExchange::HeaderLine("EXCH-A") + "\r\n*** ALARM ONE\r\n    TRUNK"));
    ASSERT_TRUE(peer->waitForBytesWritten(3000));
    ASSERT_TRUE(Intake().Socket(1).Socket().waitForReadyRead(3000));
    service_->Timer10MsecTimer();
    ASSERT_EQ(Intake().Channel(1)->LineBuffer, "    TRUNK");
    peer->write(" GROUP 17");
    ASSERT_TRUE(peer->waitForBytesWritten(3000));
    peer->disconnectFromHost();
    ASSERT_TRUE(Spin([&] { return State(1) == '3'; }, false));
    service_->Timer60SecTimer();
    ASSERT_TRUE(Spin([&] { return StoredCount() == 1; }, true, 1000));
    EXPECT_EQ(DataFile("EXCH-A"), PackedFile({Handed("EXCH-A", {"*** ALARM ONE", "    TRUNK GROUP 17"})}));
}

// A tick wait that runs tick(n) for its n-th tick, until its condition holds.
struct ScriptedTicks : TickWaiter {
    std::function<void(int)> tick;
    int ticks = 0;
    void Wait(int n, const std::function<bool()>& until) override
    {
        for (int i = 0; i < n && !(until && until()); ++i)
            tick(++ticks);
    }
};

// A ZMP source that drops while a log-in answer waits, and a source pass
// that connects it again before the wait would end: the report the old
// connection sent whole is stored whole, and the new connection gets no
// answer to a prompt it never showed.
TEST_F(CollectorIntakeTest, ADropDuringALogInAnswerKeepsTheReportAndTheNewConnectionsLogIn)
{
    QTcpServer exchange;
    QTcpSocket* peer = nullptr;
    ASSERT_NO_FATAL_FAILURE(ConnectSourceOne(exchange, peer, true));

    // While the log-in awaits its first prompt, a report and the prompt after
    // it, which the log-in answers (report text it never answers).
    const Lines body = {"*** PASSWORD CHANGED", "    USER OPERATOR"};
    peer->write(QByteArray::fromStdString(
        FakeExchange::Frame(0x02, FakeExchange::Report("EXCH-A", body) + "MONITOR PASSWORD\r\n")));
    ASSERT_TRUE(peer->waitForBytesWritten(3000));
    ASSERT_TRUE(Intake().Socket(1).Socket().waitForReadyRead(3000));

    // The answer's wait: the source drops in its first tick, and the
    // minute's source pass connects it again in the next.
    ScriptedTicks waiter;
    QTcpSocket* second = nullptr;
    waiter.tick = [&](int t) {
        if (t == 1) {
            peer->disconnectFromHost();
            test::SpinUntil([&] { return State(1) == '3'; });
        } else if (t == 2) {
            service_->Timer60SecTimer();
            test::SpinUntil([&] { return State(1) == '2' && exchange.hasPendingConnections(); });
            second = exchange.nextPendingConnection();
        }
        QCoreApplication::processEvents();
    };
    SetTickWaiter(&waiter);
    service_->Timer10MsecTimer();
    SetTickWaiter(&waiter_);

    ASSERT_TRUE(Spin([&] { return StoredCount() == 1; }, true, 1000));
    EXPECT_EQ(DataFile("EXCH-A"), PackedFile({Handed("EXCH-A", body)}));
    if (!second) {
        service_->Timer60SecTimer();
        ASSERT_TRUE(Spin([&] { return exchange.hasPendingConnections(); }));
        second = exchange.nextPendingConnection();
    }
    Spin([] { return false; }, true, 200);  // lets anything sent arrive
    EXPECT_EQ(second->readAll().toStdString(), "\x06\x00\x00\x04\x01\x00\x80\x02"s);
    EXPECT_EQ(Intake().Channel(1)->LoginState, 1);
}

// The same with the report after the prompt, in the frame whose answer
// waits, and the drop and the new connection both served within one batch
// of that wait (inside another source's dialogue wait, say): the old
// connection sent the report whole, and it is stored whole, once.
TEST_F(CollectorIntakeTest, ADropDuringALogInAnswerKeepsTheReportAfterThePrompt)
{
    QTcpServer exchange;
    QTcpSocket* peer = nullptr;
    ASSERT_NO_FATAL_FAILURE(ConnectSourceOne(exchange, peer, true));

    const Lines body = {"*** ALARM AFTER PROMPT", "    TRUNK GROUP 17"};
    peer->write(QByteArray::fromStdString(
        FakeExchange::Frame(0x02, "MONITOR PASSWORD\r\n" + FakeExchange::Report("EXCH-A", body))));
    ASSERT_TRUE(peer->waitForBytesWritten(3000));
    ASSERT_TRUE(Intake().Socket(1).Socket().waitForReadyRead(3000));

    ScriptedTicks waiter;
    waiter.tick = [&](int t) {
        if (t == 1) {
            peer->disconnectFromHost();
            test::SpinUntil([&] { return State(1) == '3'; });
            service_->Timer60SecTimer();
            test::SpinUntil([&] { return State(1) == '2' && exchange.hasPendingConnections(); });
        }
        QCoreApplication::processEvents();
    };
    SetTickWaiter(&waiter);
    service_->Timer10MsecTimer();
    SetTickWaiter(&waiter_);

    ASSERT_TRUE(Spin([&] { return StoredCount() == 1; }, true, 1000)) << StoredCount();
    EXPECT_EQ(DataFile("EXCH-A"), PackedFile({Handed("EXCH-A", body)}));
}

TEST_F(CollectorIntakeTest, OneSourcesBurstIsStoredWhole) { Burst(1, 20000); }
TEST_F(CollectorIntakeTest, ThirtyTwoSourcesBurstsAreStoredWhole) { Burst(32, 2000); }

// Long reports sent at once: the source is read only as fast as the store
// takes its lines, so what waits for the store stays a few passes' worth,
// whatever the source sends.
TEST_F(CollectorIntakeTest, ABurstOfLongReportsWaitsInTheSocketNotInMemory)
{
    QTcpServer exchange;
    QTcpSocket* peer = nullptr;
    ASSERT_NO_FATAL_FAILURE(ConnectSourceOne(exchange, peer));
    constexpr int reports = 60;
    Lines body;
    for (int i = 0; i < 1200; ++i)
        body.push_back("    LONG REPORT LINE " + std::to_string(i));
    std::string text;
    for (int r = 0; r < reports; ++r)
        text += FakeExchange::Report("EXCH-A", body);
    peer->write(QByteArray::fromStdString(text));
    const CollectorRunState& run = *service_->Run();
    int most = 0;
    ASSERT_TRUE(Spin([&] {
        most = std::max(most, run.MultiPortQueue.Count());
        return StoredCount() == reports;
    }, true, 120000)) << StoredCount();
    EXPECT_LE(most, 10 * HandOverLinesPerPass);
}

// While more than two passes' worth waits for the store, a source is not
// read: what it sends waits in the socket, and is read once the queue is
// down again.
TEST_F(CollectorIntakeTest, ASourceIsNotReadWhileTheStoreIsBehind)
{
    QTcpServer exchange;
    QTcpSocket* peer = nullptr;
    ASSERT_NO_FATAL_FAILURE(ConnectSourceOne(exchange, peer));
    CollectorRunState& run = *service_->Run();
    Lines waiting;
    for (int i = 0; i < HeldQueueLines; ++i)
        waiting.push_back("    WAITING LINE " + std::to_string(i));
    Lines handed = Handed("EXCH-A", waiting);
    handed.resize(handed.size() - 2);  // the store writer adds the empty lines
    for (const std::string& line : handed)
        run.MultiPortQueue.Add(line);
    peer->write(QByteArray::fromStdString(FakeExchange::Report("EXCH-A", BodyTwo)));
    ASSERT_TRUE(peer->waitForBytesWritten(3000));
    ASSERT_TRUE(Intake().Socket(1).Socket().waitForReadyRead(3000));
    EXPECT_TRUE(run.Channels.at(1)->ReceiveBuffer.empty());
    EXPECT_TRUE(Intake().Socket(1).HasUnread());
    ASSERT_TRUE(Spin([&] { return StoredCount() == 2; }));
    EXPECT_EQ(DataFile("EXCH-A"), PackedFile({Handed("EXCH-A", waiting), Handed("EXCH-A", BodyTwo)}));
}

TEST_F(CollectorIntakeTest, PumpHandsAtMost1001LinesToTheStoreATick)
{
    Start();
    CollectorRunState& run = *service_->Run();
    for (int i = 0; i < 1500; ++i)
        run.MultiPortQueue.Add("line " + std::to_string(i));
    service_->Timer10MsecTimer();
    EXPECT_EQ(run.ReportLines.Count(), 1001);
    EXPECT_EQ(run.MultiPortQueue.Count(), 499);
    service_->Timer10MsecTimer();
    EXPECT_EQ(run.MultiPortQueue.Count(), 0);
}

} // namespace
} // namespace kestova
