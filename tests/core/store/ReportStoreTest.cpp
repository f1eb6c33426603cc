#include "core/store/ReportStore.h"

#include "core/store/DispatchTable.h"

#include "core/ThreadStringList.h"
#include "tests/TestFiles.h"
#include "tests/core/store/ReportStoreFixture.h"
#include "platform/FileLock.h"
#include "platform/MessageBox.h"
#include "platform/TickWait.h"

#include <QDir>

#include <stdexcept>
#include <string>
#include <vector>

#include <algorithm>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A disk that gives out while index records move: once armed, the first
// write of more than one record into a day index writes at most Budget bytes
// (over its retries) and then fails. Other writes pass.
struct IndexMoveFault {
    enum { Off, Armed, Failing } State = Off;
    std::size_t Budget = 0;
} gIndexMoveFault;

bool IsDayIndex(int fd)
{
    char path[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
    return n > 4 && std::string_view(path, static_cast<std::size_t>(n)).ends_with(".IDX");
}

template <class Write>
ssize_t FaultyWrite(Write real, int fd, const void* data, size_t size, off_t at)
{
    IndexMoveFault& f = gIndexMoveFault;
    if (f.State == IndexMoveFault::Armed && size > 40 && IsDayIndex(fd))
        f.State = IndexMoveFault::Failing;
    if (f.State != IndexMoveFault::Failing)
        return real(fd, data, size, at);
    if (f.Budget == 0) {
        f.State = IndexMoveFault::Off;
        errno = EIO;
        return -1;
    }
    const ssize_t n = real(fd, data, std::min(size, f.Budget), at);
    if (n > 0)
        f.Budget -= static_cast<std::size_t>(n);
    return n;
}

using PWrite = ssize_t (*)(int, const void*, size_t, off_t);

} // namespace

extern "C" ssize_t pwrite(int fd, const void* data, size_t size, off_t at)
{
    static const auto real = reinterpret_cast<PWrite>(::dlsym(RTLD_NEXT, "pwrite"));
    return FaultyWrite(real, fd, data, size, at);
}

extern "C" ssize_t pwrite64(int fd, const void* data, size_t size, off_t at)
{
    static const auto real = reinterpret_cast<PWrite>(::dlsym(RTLD_NEXT, "pwrite64"));
    return FaultyWrite(real, fd, data, size, at);
}

namespace kestova {
namespace {

using Bytes = std::string;
using Lines = std::vector<std::string>;
using test::HeaderLine;
using test::PathExists;
constexpr auto* B = &test::ByteString;

using test::Alarm;

struct FakeActivity final : ViewerActivity {
    bool Viewing = false, Copying = false, Clearing = false, Printing = false;
    bool ViewMode() const override { return Viewing; }
    bool CopyActive() const override { return Copying; }
    bool QueuesClearing() const override { return Clearing; }
    bool PrintQueueOpen() const override { return Printing; }
};

// What the store announced, in the order it did.
struct Notices final : StoredReportListener, IndexMovedListener, DataEntryListener {
    std::vector<std::string> Log;
    std::vector<IndexMove> Moves;
    std::vector<int32_t> StoredRecNos;
    std::vector<std::size_t> StoredLineCounts;
    std::vector<T_ReportIndex_rec> Entries;

    void ReportStored(StoredReport& r) override
    {
        Log.push_back("stored " + std::to_string(r.RecNo));
        StoredRecNos.push_back(r.RecNo);
        StoredLineCounts.push_back(r.Lines.size());
    }
    void IndexMoved(const IndexMove& m) override
    {
        Log.push_back("moved");
        Moves.push_back(m);
    }
    void StoreDay(const std::string& today) override { Log.push_back("day " + today); }
    void EntryWritten(const T_ReportIndex_rec& rec, const std::string& date, const std::string&,
                      const TThreadStringList&) override
    {
        Log.push_back("entry " + date + " " + std::to_string(rec.Rrn));
        Entries.push_back(rec);
    }
};

class ReportStoreTest : public test::ReportStoreFixture {
protected:
    void SetUp() override
    {
        ReportStoreFixture::SetUp();
        MakeStore(activity_);
        store_->AddListener(static_cast<StoredReportListener&>(notices_));
        store_->AddListener(static_cast<IndexMovedListener&>(notices_));
        store_->AddListener(static_cast<DataEntryListener&>(notices_));
    }

    FakeActivity activity_;
    Notices notices_;
};

// Counted string of a line without codes.
Bytes Counted(const Bytes& s)
{
    return static_cast<char>(s.size()) + s;
}

TEST_F(ReportStoreTest, StoresAReportByteForByteAndAnnouncesIt)
{
    settings_.AllowExternal = true;  // keeps the stored text readable here
    Put({"\x02", HeaderLine("NORTH"), Alarm(168), "END OF REPORT"});

    // Header: 4 blanks, NORTH, 13 blanks, date, 2 blanks, time.
    const Bytes header = B({0x84}) + "NORTH" + B({0x8D}) + "2026-12-14" + B({0x82}) + "11:30:00";
    const Bytes alarm = "***" + B({0x82}) + "ALARM =0042." + B({0x83}) + "0168";
    const Bytes stream = B({3, 2, 13, 10}) + Counted(header) + Counted(alarm) + Counted("END OF REPORT") +
                         B({3, 3, 13, 10});
    ASSERT_EQ(stream.size(), 71u);
    const Bytes data = stream + B({56}) + Bytes(56, ' ');
    EXPECT_EQ(test::ReadBytes(Day() + "20261214.05"), data);

    const Bytes record = B({6, '1', '1', '3', '0', '0', '0', 8, '2', '0', '2', '6', '1', '2', '1', '4',
                            0, 0, 0, 0,      // Position
                            5,               // Group of RRN 168
                            0xA8, 0,         // Rrn
                            1,               // Exchange NORTH
                            5, 0,            // Lines: 3 + 2
                            42, 0,           // SeqNo
                            0, 0, 0,         // Flags, PrintState, Reserved
                            3,               // Urgency
                            0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(test::ReadBytes(Index()), record);

    EXPECT_EQ(list_.Count(), 0);
    EXPECT_FALSE(store_->StoreBlocked());
    EXPECT_EQ(store_->State().NewIndexRecNo, 0);
    EXPECT_EQ(window_.StatusTexts, (std::vector<std::string>{"On Line"}));
    EXPECT_EQ(status_.StatusText, "On Line");
    EXPECT_TRUE(status_.StatusChanged);
    // Urgency 3 without a sound of its own: the window comes up and sound 1 plays.
    EXPECT_EQ(window_.BroughtToFront, 1);
    EXPECT_EQ(sounds_.SystemSounds, (std::vector<SystemSound>{SystemSound::Asterisk}));
    // The day, the data entry before its index record, then the report.
    EXPECT_EQ(notices_.Log, (Lines{"day 20261214", "entry 20261214 168", "stored 0"}));

    // The first record of a day moves nothing; the second, in order, neither.
    Put({HeaderLine("NORTH", "2026-12-14", "11:45:00"), Alarm(35, "   "), "X"});
    EXPECT_EQ(ReadBack(1), (Lines{HeaderLine("NORTH", "2026-12-14", "11:45:00"), "     ALARM =0042.   0035", "X"}));
    ASSERT_EQ(notices_.Moves.size(), 1u);
    EXPECT_FALSE(notices_.Moves[0].Moved());

    // The monitor hears of an entry where it was written: after the first
    // report's two records.
    Put({HeaderLine("NORTH", "2026-12-14", "11:50:00"), Alarm(168), "Y"});
    ASSERT_EQ(notices_.Entries.size(), 3u);
    EXPECT_EQ(notices_.Entries[2].Position, 2);
    EXPECT_EQ(notices_.Entries[2].Lines, 5);
}

TEST_F(ReportStoreTest, StatusFollowsWhatTheViewDoes)
{
    const struct {
        bool viewing, copying, clearing;
        const char* status;
        bool onLine;
    } cases[] = {
        {false, false, false, "On Line", true},
        {true, false, false, "Viewing", false},
        {true, true, false, "Copying", false},
        {false, false, true, "On Line", false},
    };
    for (const auto& c : cases) {
        activity_.Viewing = c.viewing;
        activity_.Copying = c.copying;
        activity_.Clearing = c.clearing;
        window_.StatusTexts.clear();
        status_ = StatusLineState{};
        Put({HeaderLine("NORTH"), Alarm(168), "X"});
        EXPECT_EQ(window_.StatusTexts, (std::vector<std::string>{c.status})) << c.status;
        EXPECT_EQ(status_.StatusChanged, c.onLine) << c.status;
    }
}

TEST_F(ReportStoreTest, GuardsLeaveTheListAlone)
{
    struct Case {
        const char* what;
        Lines lines;
        bool blocked, closing;
    } cases[] = {
        {"two lines", {HeaderLine("NORTH"), Alarm(168)}, false, false},
        {"store blocked", {HeaderLine("NORTH"), Alarm(168), "X"}, true, false},
        {"program closing", {HeaderLine("NORTH"), Alarm(168), "X"}, false, true},
    };
    for (const auto& c : cases) {
        list_.Clear();
        store_->SetStoreBlocked(c.blocked);
        closing_ = c.closing;
        Put(c.lines);
        EXPECT_EQ(ListLines(), c.lines) << c.what;
        EXPECT_EQ(store_->StoreBlocked(), c.blocked) << c.what;
        EXPECT_FALSE(PathExists(Index())) << c.what;
        EXPECT_TRUE(window_.StatusTexts.empty()) << c.what;
    }
}

TEST_F(ReportStoreTest, DateTimeErrorLineAndTodaysDay)
{
    clock_.Set(QDateTime(QDate(2026, 12, 14), QTime(12, 5, 9)));
    const std::string old = HeaderLine("NORTH", "2026-12-13", "06:00:00");
    Put({old, Alarm(168), "X"});

    const Lines stored = ReadBack(0);
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[0], "  Date-Time Error !!  2026-12-14  12:05:09");
    EXPECT_EQ(stored[1], old);
    const auto rec = ReadIndexRecord(Index(), 0);
    EXPECT_EQ(rec->TimeText(), "120509");
    EXPECT_EQ(rec->DateText(), "20261214");
    EXPECT_EQ(int{rec->Lines}, 6);
    EXPECT_TRUE(store_->State().DateTimeError);
    EXPECT_EQ(store_->State().DateTimeErrorText, "2026-12-13 06:00:00");
    EXPECT_EQ(status_.StatusHoldCount, 20);
    // The date-time beep, then urgency 3's sound.
    EXPECT_EQ(sounds_.SystemSounds, (std::vector<SystemSound>{SystemSound::Asterisk, SystemSound::Asterisk}));

    // An imported report keeps its own day.
    importing_ = true;
    Put({old, Alarm(168), "X"});
    EXPECT_FALSE(store_->State().DateTimeError);
    EXPECT_EQ(ReadBack(0, "20261213"), (Lines{old, Alarm(168), "X"}));
}

TEST_F(ReportStoreTest, AMnemonicInTheHeaderLeavesTheReportOnItsOwnDay)
{
    // The exchange name is a search word: its explanation widens the header.
    mnemonics_.MnemSearch = {"NORTH"};
    mnemonics_.MnemReplace = {"north exchange"};
    mnemonics_.MnemTable[0] = T_Mnem_rec{168, 1, 0, 0};
    mnemonics_.MnemLast = 0;
    for (const bool substitute : {false, true}) {
        SCOPED_TRACE(substitute ? "substitute" : "explain");
        mnemonics_.MnemSubstitute = substitute;
        const std::string date = substitute ? "2026-12-13" : "2026-12-14";
        importing_ = substitute;  // an old day, as an import brings it
        const std::string header = HeaderLine("NORTH", date, "11:30:00");
        Put({header, Alarm(168), "X"});

        EXPECT_FALSE(store_->State().DateTimeError);
        const std::string day = substitute ? "20261213" : "20261214";
        const auto rec = ReadIndexRecord(Index(day), 0);
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->DateText(), day);
        EXPECT_EQ(rec->TimeText(), "113000");
        const std::string explained = substitute ? "    ||north exchange||" + header.substr(9)
                                                 : "    NORTH||north exchange||" + header.substr(9);
        EXPECT_EQ(ReadBack(0, day), (Lines{explained, Alarm(168), "X"}));
    }
}

TEST_F(ReportStoreTest, HeaderColumnsThatAreNoDateNeverNameAFolder)
{
    importing_ = true;  // no clock test: only the columns themselves decide
    for (const char* date : {"2026-12-35", "2026-12/..", "../..-/./"}) {
        Put({HeaderLine("NORTH", date), Alarm(168), "X"});
        EXPECT_TRUE(store_->State().DateTimeError) << date;
        EXPECT_EQ(store_->State().IndexRecNew.DateText(), "20261214") << date;
    }
    EXPECT_EQ(IndexRecordCount(Index()), 3);
    const QStringList months = QDir(QString::fromStdString(dataDir_)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_EQ(months, QStringList{"M202612"});
    EXPECT_EQ(QDir(QString::fromStdString(dataDir_ + "M202612")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{"Day14"});
}

TEST_F(ReportStoreTest, MultiPortDropsJunkAndFilesByExchangeName)
{
    settings_.UseMulti = true;
    settings_.ComPortName = "COMB";
    Put({"\x02", "ab", HeaderLine("NORTH"), Alarm(168), "END"}, IdxFlagEndedBySTX);
    const auto rec = ReadIndexRecord(Index(), 0);
    EXPECT_EQ(rec->Flags, IdxFlagSubstituted | IdxFlagEndedBySTX | IdxFlagNamedSubDir | IdxFlagSubDir);
    EXPECT_EQ(store_->State().StoreDataFolder, Day() + "NORTH/");
    EXPECT_TRUE(PathExists(Day() + "NORTH/20261214.05"));
    EXPECT_EQ(ReadBack(0), (Lines{HeaderLine("NORTH"), Alarm(168), "END"}));

    // Two junk lines before the header go; the header fields were read from
    // the lines as they came, so the report is filed as not identified.
    Put({"junk line one", "junk line two", HeaderLine("NORTH", "2026-12-14", "11:40:00"), Alarm(168), "END"});
    EXPECT_FALSE(store_->State().DateTimeError);
    EXPECT_EQ(ReadBack(1), (Lines{HeaderLine("NORTH", "2026-12-14", "11:40:00"), Alarm(168), "END"}));
    EXPECT_TRUE(PathExists(Day() + "All Exchanges/20261214.00"));

    // A blank exchange field names no exchange, not an empty table slot.
    Put({HeaderLine(""), Alarm(168), "END"});
    EXPECT_EQ(store_->State().IndexRecNew.Exchange, 0);
    EXPECT_TRUE(PathExists(Day() + "All Exchanges/20261214.05"));
}

TEST_F(ReportStoreTest, AnExchangeRenamedInLetterCaseOnlyKeepsItsDayInOneFolder)
{
    settings_.UseMulti = true;
    settings_.ComPortName = "COMB";
    tables_.ExchangeNames[1] = "North";
    Put({HeaderLine("North", "2026-12-14", "10:00:00"), Alarm(168), "FIRST"});
    tables_.ExchangeNames[1] = "NORTH";
    Put({HeaderLine("NORTH", "2026-12-14", "11:00:00"), Alarm(168), "SECOND"});

    EXPECT_EQ(QDir(QString::fromStdString(Day())).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"North"});
    EXPECT_EQ(ReadBack(0), (Lines{HeaderLine("North", "2026-12-14", "10:00:00"), Alarm(168), "FIRST"}));
    EXPECT_EQ(ReadBack(1), (Lines{HeaderLine("NORTH", "2026-12-14", "11:00:00"), Alarm(168), "SECOND"}));
}

TEST_F(ReportStoreTest, AnExchangeFolderRenamedInLetterCaseDuringTheDayTakesTheDaysNextFiles)
{
    settings_.UseMulti = true;
    settings_.ComPortName = "COMB";
    Put({HeaderLine("NORTH", "2026-12-14", "10:00:00"), Alarm(168), "FIRST"});
    ASSERT_EQ(std::rename((Day() + "NORTH").c_str(), (Day() + "North").c_str()), 0);
    // Another group: a file not open yet.
    Put({HeaderLine("NORTH", "2026-12-14", "11:00:00"), Alarm(35), "SECOND"});

    EXPECT_EQ(QDir(QString::fromStdString(Day())).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"North"});
    EXPECT_TRUE(PathExists(Day() + "North/20261214.04"));
}

TEST_F(ReportStoreTest, InsertAnnouncesTheIndexMoveWithThePrintQueueEntries)
{
    for (const char* time : {"10:00:00", "11:00:00", "12:00:00"})
        Put({HeaderLine("NORTH", "2026-12-14", time), Alarm(168), "X"});
    // Records 1 and 2 wait in the print queue as entries 2 and 1.
    auto r1 = *ReadIndexRecord(Index(), 1);
    r1.PrintState = 1;
    r1.PrintQueueRec = 2;
    ASSERT_TRUE(WriteIndexRecord(Index(), 1, r1));
    auto r2 = *ReadIndexRecord(Index(), 2);
    r2.PrintState = 1;
    r2.PrintQueueRec = 1;
    ASSERT_TRUE(WriteIndexRecord(Index(), 2, r2));
    notices_.Moves.clear();
    notices_.Log.clear();

    Put({HeaderLine("NORTH", "2026-12-14", "10:30:00"), Alarm(168), "LATE"});
    EXPECT_EQ(store_->State().NewIndexRecNo, 3);
    EXPECT_EQ(store_->State().InsertedRecNo, 1);
    ASSERT_EQ(notices_.Moves.size(), 1u);
    const IndexMove& m = notices_.Moves[0];
    EXPECT_EQ(m.Day, "20261214");
    EXPECT_EQ(m.RecNo, 1);
    EXPECT_EQ(m.AppendedAt, 3);
    EXPECT_TRUE(m.Moved());
    ASSERT_EQ(m.PrintQueueMoves.size(), 2u);
    EXPECT_EQ(m.PrintQueueMoves[0].PrintQueueRec + m.PrintQueueMoves[1].PrintQueueRec, 3);
    for (const PrintQueueMove& q : m.PrintQueueMoves)
        EXPECT_EQ(q.RecNo, q.PrintQueueRec == 1 ? 3 : 2);
    // The move is told before the report, which carries where it landed.
    EXPECT_EQ(notices_.Log, (Lines{"day 20261214", "entry 20261214 168", "moved", "stored 1"}));
}

TEST_F(ReportStoreTest, RetentionIsArmedByTheFirstReportFromTwoOClock)
{
    const struct {
        QTime time;
        bool comb, printing;
        bool due;
        const char* lastDay;
    } steps[] = {
        {QTime(1, 30), false, false, false, "20261214"},
        {QTime(2, 5), false, true, false, "20261214"},  // the print queue is open
        {QTime(2, 5), false, false, true, "20261215"},
        {QTime(3, 0), false, false, false, "20261215"},  // once per day
    };
    for (const auto& s : steps) {
        clock_.Set(QDateTime(QDate(2026, 12, 15), s.time));
        activity_.Printing = s.printing;
        housekeeping_.DeleteOldDue = false;
        Put({HeaderLine("NORTH", "2026-12-15", "01:00:00"), Alarm(168), "X"});
        EXPECT_EQ(housekeeping_.DeleteOldDue, s.due) << s.time.toString().toStdString();
        EXPECT_EQ(store_->State().LastStoreDay, s.lastDay) << s.time.toString().toStdString();
    }
    // "COMB" without multi-port mode moves the day on but arms nothing.
    settings_.ComPortName = "COMB";
    clock_.Set(QDateTime(QDate(2026, 12, 16), QTime(2, 30)));
    Put({HeaderLine("NORTH", "2026-12-16", "02:00:00"), Alarm(168), "X"});
    EXPECT_FALSE(housekeeping_.DeleteOldDue);
    EXPECT_EQ(store_->State().LastStoreDay, "20261216");
}

TEST_F(ReportStoreTest, ReportsThatAreNotWrittenAreStillAnnounced)
{
    for (const auto& c : test::WrittenOrNotCases()) {
        settings_.UseMulti = c.multi;
        settings_.ComPortName = c.port;
        notices_.Log.clear();
        const int countBefore = IndexRecordCount(Index());
        Put(c.lines);
        EXPECT_EQ(IndexRecordCount(Index()) - countBefore, c.written ? 1 : 0) << c.what;
        const std::string stored = "stored " + std::to_string(c.written ? countBefore : -1);
        EXPECT_EQ(notices_.Log.back(), stored) << c.what;
        EXPECT_EQ(notices_.Log.size(), c.written ? 3u : 2u) << c.what;  // no data entry when not written
        EXPECT_EQ(list_.Count(), 0) << c.what;
    }
}

// A clock a day apart puts the store's error line above the status header.
TEST_F(ReportStoreTest, StatusOfAnotherViewerIsNotWrittenUnderADateTimeErrorLine)
{
    settings_.UseMulti = true;
    Put({HeaderLine("KESTOVA STATUS", "2026-12-10"), Alarm(11), "X"});
    Put({HeaderLine("BEHAVIOR OVERVIEW", "2026-12-10"), Alarm(11), "X"});
    EXPECT_TRUE(store_->State().DateTimeError);
    EXPECT_FALSE(PathExists(Index()));
    EXPECT_EQ(notices_.StoredRecNos, (std::vector<int32_t>{-1, -1}));
}

// Without a header, a single port's report that names the loader after its
// first line is a loader report, filed under RRN 11's group.
TEST_F(ReportStoreTest, AHeaderlessLoaderReportIsFiledAsRrnEleven)
{
    Put({"NO HEADER HERE", Alarm(168), "  LOADER STARTED"});
    Put({"LOADER IN THE FIRST LINE", Alarm(168), "X"});
    const auto loader = ReadIndexRecord(Index(), 0);
    const auto other = ReadIndexRecord(Index(), 1);
    ASSERT_TRUE(loader && other);
    EXPECT_EQ(int{loader->Rrn}, 11);
    EXPECT_EQ(int{loader->Group}, 3);
    EXPECT_EQ(int{other->Rrn}, 168);
    EXPECT_EQ(int{other->Group}, 5);
    EXPECT_EQ(ReadBack(0)[1], "NO HEADER HERE");
}

TEST_F(ReportStoreTest, ReportRepeatedAfterLogInIsSkippedOnce)
{
    seqArmed_ = true;
    seqNumber_ = 42;
    Put({HeaderLine("NORTH"), Alarm(168), "X"});
    EXPECT_FALSE(PathExists(Index()));
    EXPECT_FALSE(seqArmed_);
    EXPECT_EQ(seqNumber_, 0);
    EXPECT_EQ(notices_.StoredRecNos, (std::vector<int32_t>{-1}));
    Put({HeaderLine("NORTH"), Alarm(168), "X"});
    EXPECT_EQ(IndexRecordCount(Index()), 1);
}

TEST_F(ReportStoreTest, HandlerChainsRunTheFirstRowThatAppliesInEachChain)
{
    std::vector<std::string> ran;
    bool open = false;
    DispatchTable table;
    auto row = [&](int chain, std::vector<int16_t> rrns, std::size_t min, const char* name, bool conditional = false) {
        DispatchRow r{chain, std::move(rrns), min, {}, [&ran, name](const StoredReport&) { ran.push_back(name); }};
        if (conditional)
            r.Condition = [&open](const StoredReport&) { return open; };
        table.Add(std::move(r));
    };
    row(1, {11}, 0, "a", true);
    row(1, {11}, 0, "b");
    row(1, {35}, 15, "c");
    row(2, {35}, 19, "d");
    row(2, {6080, 4791}, 0, "e");
    store_->AddListener(table);

    struct Case {
        int rrn;
        std::size_t count;
        bool open;
        Lines expected;
    } cases[] = {
        {11, 3, true, {"a"}},   // the first row that applies ends the chain
        {11, 3, false, {"b"}},  // a row whose condition fails is passed over
        {35, 14, false, {}},
        {35, 15, false, {"c"}},
        {35, 19, false, {"c", "d"}},  // chain 2 runs after chain 1 in every case
        {4791, 3, false, {"e"}},
        {168, 40, true, {}},
    };
    for (const auto& c : cases) {
        ran.clear();
        open = c.open;
        Lines lines = {HeaderLine("NORTH"), Alarm(c.rrn)};
        lines.resize(c.count, "BODY");
        Put(lines);
        EXPECT_EQ(ran, c.expected) << c.rrn << " " << c.count;
    }
    // A date-time error line counts as a line.
    ran.clear();
    Lines old = {HeaderLine("NORTH", "2026-12-13", "06:00:00"), Alarm(35)};
    old.resize(14, "BODY");
    Put(old);
    EXPECT_EQ(ran, (Lines{"c"}));
}

// A report whose data entry cannot be written is announced at once (its
// alarms reach the operator) and kept in its list; the offers after do not
// tell the failure again, and the one after the way is clear writes it as it
// was worked on the first time (one date-time error line, one beep) without
// announcing it again.
TEST_F(ReportStoreTest, AReportThatCannotBeWrittenWaitsInItsListUntilItCan)
{
    clock_.Set(QDateTime(QDate(2026, 12, 14), QTime(12, 5, 9)));
    const std::string old = HeaderLine("NORTH", "2026-12-13", "06:00:00");
    test::WriteBytes(dataDir_ + "M202612", "a file where the month folder belongs");
    Put({old, Alarm(168), "X"});
    EXPECT_TRUE(store_->ReportKept());
    EXPECT_EQ(list_.Count(), 4);
    EXPECT_EQ(notices_.Log, (Lines{"day 20261214", "stored -1"}));
    EXPECT_EQ(ErrorText().Take().rfind("StoreReportEntry+ ", 0), 0u);

    clock_.AdvanceMs(1000);
    store_->PutReportInFile(list_, 0);
    EXPECT_TRUE(store_->ReportKept());
    EXPECT_EQ(ErrorText().Take(), "");
    EXPECT_EQ(list_.Count(), 4);

    ASSERT_EQ(std::remove((dataDir_ + "M202612").c_str()), 0);
    store_->PutReportInFile(list_, 0);
    EXPECT_FALSE(store_->ReportKept());
    EXPECT_EQ(list_.Count(), 0);
    EXPECT_EQ(ReadBack(0), (Lines{"  Date-Time Error !!  2026-12-14  12:05:09", old, Alarm(168), "X"}));
    EXPECT_EQ(ReadIndexRecord(Index(), 0)->TimeText(), "120509");
    // Each offer tells the monitor the day before the entry is tried.
    EXPECT_EQ(notices_.Log,
              (Lines{"day 20261214", "stored -1", "day 20261214", "day 20261214", "entry 20261214 168"}));
    EXPECT_EQ(sounds_.SystemSounds, (std::vector<SystemSound>{SystemSound::Asterisk, SystemSound::Asterisk}));
    EXPECT_EQ(ErrorText().Take(), "");
}

// The data entry is written but its index record is not: the offers after
// write the record only, so the data file holds the entry once and the
// monitor hears of it once.
TEST_F(ReportStoreTest, AReportWhoseIndexRecordCannotBeWrittenIsInItsDataFileOnce)
{
    settings_.AllowExternal = true;
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Index())));
    Put({HeaderLine("NORTH"), Alarm(168), "X"});
    EXPECT_TRUE(store_->ReportKept());
    const Bytes data = test::ReadBytes(Day() + "20261214.05");
    EXPECT_FALSE(data.empty());
    store_->PutReportInFile(list_, 0);
    EXPECT_TRUE(store_->ReportKept());

    ASSERT_TRUE(QDir().rmdir(QString::fromStdString(Index())));
    store_->PutReportInFile(list_, 0);
    EXPECT_FALSE(store_->ReportKept());
    EXPECT_EQ(test::ReadBytes(Day() + "20261214.05"), data);
    EXPECT_EQ(IndexRecordCount(Index()), 1);
    EXPECT_EQ(ReadBack(0), (Lines{HeaderLine("NORTH"), Alarm(168), "X"}));
    EXPECT_EQ(notices_.Log, (Lines{"day 20261214", "entry 20261214 168", "stored -1"}));
    ErrorText().Take();
}

// The clean-up of a group kept for 0 months takes the data file of a report
// whose index record is still owed: the record must not point at nothing,
// so the report is written again whole.
TEST_F(ReportStoreTest, AnOwedIndexRecordWhoseDataFileWasCleanedUpWritesTheReportAgain)
{
    ManualTickWaiter waiter(clock_);
    SetTickWaiter(&waiter);
    settings_.AllowExternal = true;
    const Lines report = {HeaderLine("NORTH"), Alarm(168), "X"};
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Index())));
    Put(report);
    ASSERT_TRUE(store_->ReportKept());

    tables_.DeleteMonths[5] = 0;
    clock_.Set(QDateTime(QDate(2026, 12, 15), QTime(2, 30)));
    DeleteOldReports(dataDir_, tables_, false, housekeeping_);
    SetTickWaiter(nullptr);
    ASSERT_FALSE(PathExists(Day() + "20261214.05"));

    ASSERT_TRUE(QDir().rmdir(QString::fromStdString(Index())));
    store_->PutReportInFile(list_, 0);
    EXPECT_FALSE(store_->ReportKept());
    EXPECT_EQ(list_.Count(), 0);
    ASSERT_EQ(IndexRecordCount(Index()), 1);
    EXPECT_EQ(ReadBack(0), report);
    ErrorText().Take();
}

// The data file of a report whose index record is owed is deleted, and the
// other program's writer makes it again and fills it past the entry's place
// before the next offer: the record must not point at that writer's report.
TEST_F(ReportStoreTest, AnOwedIndexRecordWhoseDataFileWasMadeAgainWritesTheReportAgain)
{
    settings_.AllowExternal = true;
    const Lines report = {HeaderLine("NORTH"), Alarm(168), "X"};
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Index())));
    Put(report);
    ASSERT_TRUE(store_->ReportKept());

    const std::string data = Day() + "20261214.05";
    ASSERT_EQ(std::remove(data.c_str()), 0);
    const Lines other = {HeaderLine("NORTH", "2026-12-14", "11:40:00"), Alarm(168), "FROM THE OTHER WRITER",
                         std::string(200, 'w')};
    ASSERT_TRUE(AppendReportEntry(data, other, 0, StoreOptions{.AllowExternal = true}).ok());

    ASSERT_TRUE(QDir().rmdir(QString::fromStdString(Index())));
    store_->PutReportInFile(list_, 0);
    EXPECT_FALSE(store_->ReportKept());
    ASSERT_EQ(IndexRecordCount(Index()), 1);
    EXPECT_EQ(ReadBack(0), report);
    ErrorText().Take();
}

// The index record is appended but moving it into time order fails part
// way: the index is left as it was, so the offer after lists the report
// once, in its place, and no record is doubled or lost.
TEST_F(ReportStoreTest, AReportWhoseIndexMoveFailedIsListedOnceWhenOfferedAgain)
{
    for (const std::size_t written : {std::size_t{0}, std::size_t{kIndexRecordSize + 7}}) {
        SCOPED_TRACE(written);
        QDir(QString::fromStdString(Day())).removeRecursively();
        MakeStore(activity_);
        for (const char* time : {"11:00:00", "12:00:00", "13:00:00"})
            Put({HeaderLine("NORTH", "2026-12-14", time), Alarm(168), time});
        const Bytes before = test::ReadBytes(Index());

        gIndexMoveFault = {IndexMoveFault::Armed, written};
        Put({HeaderLine("NORTH", "2026-12-14", "10:00:00"), Alarm(168), "EARLY"});
        const bool failed = gIndexMoveFault.State == IndexMoveFault::Off;
        gIndexMoveFault = {};
        ASSERT_TRUE(failed);
        EXPECT_TRUE(store_->ReportKept());
        EXPECT_EQ(test::ReadBytes(Index()), before);

        store_->PutReportInFile(list_, 0);
        EXPECT_FALSE(store_->ReportKept());
        ASSERT_EQ(IndexRecordCount(Index()), 4);
        const Lines texts = {"EARLY", "11:00:00", "12:00:00", "13:00:00"};
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(ReadBack(i).back(), texts[static_cast<std::size_t>(i)]) << i;
        ErrorText().Take();
    }
}

// The monitor reads the store's date-time error while a report's entry is
// written: a kept report written after another list's report was stored
// reads its own, not that report's.
TEST_F(ReportStoreTest, AKeptReportIsWrittenWithItsOwnDateTimeError)
{
    struct ErrorAtEntry final : DataEntryListener {
        const ReportStore* Store = nullptr;
        std::vector<bool> Seen;
        void StoreDay(const std::string&) override {}
        void EntryWritten(const T_ReportIndex_rec&, const std::string&, const std::string&,
                          const TThreadStringList&) override
        {
            Seen.push_back(Store->State().DateTimeError);
        }
    } monitor;
    monitor.Store = store_.get();
    store_->AddListener(monitor);
    settings_.UseMulti = true;
    settings_.ComPortName = "COMB";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Day())));
    test::WriteBytes(Day() + "NORTH", "a file where the exchange folder belongs");

    Put({HeaderLine("NORTH", "2026-12-12", "06:00:00"), Alarm(168), "OLD HEADER"});
    ASSERT_TRUE(store_->ReportKept());
    TThreadStringList other;
    for (const std::string& line : {HeaderLine("SOUTH"), Alarm(168), std::string("IN TIME")})
        other.Add(line);
    store_->PutReportInFile(other, 0);
    ASSERT_EQ(other.Count(), 0);

    ASSERT_EQ(std::remove((Day() + "NORTH").c_str()), 0);
    store_->PutReportInFile(list_, 0);
    ASSERT_FALSE(store_->ReportKept());
    EXPECT_EQ(monitor.Seen, (std::vector<bool>{false, true}));
    ErrorText().Take();
}

// A handler may widen a line in the list for the handlers after it; a report
// kept to be written later is still written as it was received.
TEST_F(ReportStoreTest, AKeptReportIsWrittenWithoutWhatTheHandlersChanged)
{
    DispatchTable table;
    table.Add({1, {480}, 0, {}, [](const StoredReport& r) {
                   TLockedLines locked(r.ReportLines);
                   locked.Lines()[2] = "ROW WIDENED";
               }});
    store_->AddListener(table);
    test::WriteBytes(dataDir_ + "M202612", "a file where the month folder belongs");
    Put({HeaderLine("NORTH"), Alarm(480), "ROW"});
    ASSERT_TRUE(store_->ReportKept());

    ASSERT_EQ(std::remove((dataDir_ + "M202612").c_str()), 0);
    store_->PutReportInFile(list_, 0);
    EXPECT_FALSE(store_->ReportKept());
    EXPECT_EQ(ReadBack(0), (Lines{HeaderLine("NORTH"), Alarm(480), "ROW"}));
    EXPECT_EQ(IndexRecordCount(Index()), 1);
    ErrorText().Take();
}

// A fault in the dispatch of a kept report, after a handler widened a line:
// the next offer writes it once as received, is not a new report to
// announce, and its late listeners learn what the store knew of it.
TEST_F(ReportStoreTest, AKeptReportWhoseDispatchFailedIsWrittenOnceAsItWasAnnounced)
{
    DispatchTable table;
    table.Add({1, {480}, 0, {}, [](const StoredReport& r) {
                   TLockedLines locked(r.ReportLines);
                   locked.Lines()[2] += " WIDENED";
               }});
    struct Throwing final : StoredReportListener {
        void ReportStored(StoredReport&) override { throw std::runtime_error("broken"); }
    } throwing;
    struct Late final : StoredReportListener {
        std::vector<bool> DateTimeErrors;
        void ReportStored(StoredReport&) override {}
        void KeptReportWritten(StoredReport& r) override { DateTimeErrors.push_back(r.DateTimeError); }
    } late;
    store_->AddListener(table);
    store_->AddListener(throwing);
    store_->AddListener(late);
    test::WriteBytes(dataDir_ + "M202612", "a file where the month folder belongs");
    const std::string old = HeaderLine("NORTH", "2026-12-13", "06:00:00");
    Put({old, Alarm(480), "ROW"});
    ASSERT_TRUE(store_->ReportKept());
    EXPECT_EQ(ErrorText().Take().find("PutReportInFile+ "), 0u);

    ASSERT_EQ(std::remove((dataDir_ + "M202612").c_str()), 0);
    store_->PutReportInFile(list_, 0);
    EXPECT_FALSE(store_->ReportKept());
    EXPECT_EQ(list_.Count(), 0);
    EXPECT_EQ(notices_.StoredRecNos, (std::vector<int32_t>{-1}));
    EXPECT_EQ(ReadBack(0), (Lines{"  Date-Time Error !!  2026-12-14  12:00:00", old, Alarm(480), "ROW"}));
    EXPECT_EQ(IndexRecordCount(Index()), 1);
    EXPECT_EQ(late.DateTimeErrors, (std::vector<bool>{true}));
    ErrorText().Take();
}

// The owner of a list let its kept report go and filled the list anew: the
// new report is stored as itself, not as the old one.
TEST_F(ReportStoreTest, AListRefilledAfterItsReportWasKeptStoresTheNewReport)
{
    test::WriteBytes(dataDir_ + "M202612", "a file where the month folder belongs");
    Put({HeaderLine("NORTH"), Alarm(168), "GIVEN UP"});
    ASSERT_TRUE(store_->ReportKept());
    list_.Clear();
    ASSERT_EQ(std::remove((dataDir_ + "M202612").c_str()), 0);
    Put({HeaderLine("NORTH"), Alarm(35), "NEW"});
    EXPECT_FALSE(store_->ReportKept());
    EXPECT_EQ(ReadBack(0), (Lines{HeaderLine("NORTH"), Alarm(35), "NEW"}));
    EXPECT_EQ(IndexRecordCount(Index()), 1);
    ErrorText().Take();
}

// Junk above a header-only report leaves two lines to keep: the offers after
// must still write the report, not pass it over as too short to store.
TEST_F(ReportStoreTest, AKeptReportOfTwoLinesIsWrittenOnceTheWayIsClear)
{
    settings_.UseMulti = true;
    settings_.ComPortName = "COMB";
    test::WriteBytes(dataDir_ + "M202612", "a file where the month folder belongs");
    Put({"\x02", "", HeaderLine("NORTH"), "\x03"});
    ASSERT_TRUE(store_->ReportKept());
    ASSERT_EQ(list_.Count(), 2);

    ASSERT_EQ(std::remove((dataDir_ + "M202612").c_str()), 0);
    store_->PutReportInFile(list_, 0);
    EXPECT_FALSE(store_->ReportKept());
    EXPECT_EQ(list_.Count(), 0);
    EXPECT_EQ(IndexRecordCount(Index()), 1);
    EXPECT_EQ(notices_.StoredRecNos, (std::vector<int32_t>{-1}));
    ErrorText().Take();
}

TEST_F(ReportStoreTest, AFaultEndsTheStoreAndKeepsTheList)
{
    struct Throwing final : StoredReportListener {
        void ReportStored(StoredReport&) override { throw std::runtime_error("broken"); }
    } throwing;
    store_->AddListener(throwing);
    const Lines report = {HeaderLine("KESTOVA STATUS"), Alarm(11), "X"};
    Put(report);
    EXPECT_EQ(ErrorText().Take(), "PutReportInFile+ ");
    EXPECT_FALSE(store_->StoreBlocked());
    EXPECT_EQ(list_.Count(), 3);
}

// The monitor's fault is its own: the report it was told of still gets its
// index record and reaches the rest of the viewer, and is not offered again.
TEST_F(ReportStoreTest, AFaultInTheMonitorFeedStillIndexesAndAnnouncesTheReport)
{
    struct Throwing final : DataEntryListener {
        void StoreDay(const std::string&) override {}
        void EntryWritten(const T_ReportIndex_rec&, const std::string&, const std::string&,
                          const TThreadStringList&) override
        {
            throw std::runtime_error("broken");
        }
    } throwing;
    store_->AddListener(throwing);
    const Lines report = {HeaderLine("NORTH"), Alarm(168), "X"};
    Put(report);
    EXPECT_EQ(ErrorText().Take(), "PutReportInFile+ ");
    EXPECT_FALSE(store_->ReportFailed());
    EXPECT_EQ(list_.Count(), 0);
    ASSERT_EQ(IndexRecordCount(Index()), 1);
    EXPECT_EQ(ReadBack(0), report);
    EXPECT_EQ(notices_.StoredRecNos, (std::vector<int32_t>{0}));
}

TEST_F(ReportStoreTest, LineBreaksInsideLinesReadBackAsStored)
{
    settings_.Compress = false;
    const Lines report = {HeaderLine("NORTH"), Alarm(168), "A\rB", "C\nD\x85"};
    Put(report);
    EXPECT_EQ(ReadBack(0), report);
}

// A pump pass keeps the day's files locked from its first store to its end;
// what it stores is byte for byte what the same reports store one by one.
TEST_F(ReportStoreTest, APassStoresTheSameBytesAsReportByReport)
{
    const Lines times = {"11:30:00", "11:30:05", "11:29:00", "11:30:05", "11:31:00", "11:00:00", "11:31:00"};
    for (const bool compress : {true, false}) {
        settings_.Compress = compress;
        std::vector<Bytes> stored[2];
        for (const int inPasses : {0, 1}) {
            QDir(QString::fromStdString(Day())).removeRecursively();
            MakeStore(activity_);
            for (std::size_t i = 0; i < times.size(); ++i) {
                if (inPasses && i % 3 == 0)
                    store_->BeginStorePass();
                Put({HeaderLine("NORTH", "2026-12-14", times[i]), Alarm(i % 2 ? 168 : 35), "LINE " + std::to_string(i)});
                ASSERT_EQ(list_.Count(), 0);
                if (inPasses && i % 3 == 2)
                    store_->EndStorePass();
            }
            if (inPasses)
                store_->EndStorePass();
            stored[inPasses] = {test::ReadBytes(Day() + "20261214.04"), test::ReadBytes(Day() + "20261214.05"),
                                test::ReadBytes(Index())};
        }
        EXPECT_EQ(stored[1], stored[0]) << "Compress " << compress;
        EXPECT_EQ(IndexRecordCount(Index()), 7);
        EXPECT_EQ(ReadBack(0), (Lines{HeaderLine("NORTH", "2026-12-14", "11:00:00"), Alarm(168), "LINE 5"}));
    }
}

// A folder that cannot be made is told in a box that waits for the
// operator; the collector must not wait for the viewer's locks meanwhile, so
// none of the day's files stays locked while the box is up, even in a pass.
TEST_F(ReportStoreTest, AnErrorBoxWaitsWithNoDayFileLocked)
{
    class LockProbe final : public MessageBoxService {
    public:
        explicit LockProbe(std::string path) : path_(std::move(path)) {}
        MsgResult Show(MsgKind, const std::string&, const std::string&, MsgButtons) override
        {
            ++shown;
            FileHandle fd(::open(path_.c_str(), O_RDWR | O_CLOEXEC));
            if (!fd.ok() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
                ++lockedWhileShown;
            return MsgResult::Ok;
        }
        int shown = 0;
        int lockedWhileShown = 0;

    private:
        std::string path_;
    } probe(Index());

    settings_.UseMulti = true;
    ReportStoreLinks links{dataDir_, settings_, tables_, mnemonics_, window_, sounds_, activity_, status_,
                           housekeeping_, seqArmed_, seqNumber_, [] { return false; }, [] { return false; }};
    links.Messages = &probe;
    store_ = std::make_unique<ReportStore>(links);
    store_->BeginStorePass();
    Put({HeaderLine("NORTH"), Alarm(168), "X"});
    ASSERT_EQ(IndexRecordCount(Index()), 1);
    // Exchange 0's folder is taken by a file.
    test::WriteBytes(Day() + "All Exchanges", "a file where the folder should be");
    Put({HeaderLine("SOUTH"), Alarm(168), "Y"});
    store_->EndStorePass();
    EXPECT_GT(probe.shown, 0);
    EXPECT_EQ(probe.lockedWhileShown, 0);
    ErrorText().Take();
}

// A fault while a kept report is written must not leave the store unable to
// tell the operator of a folder it cannot make from then on.
TEST_F(ReportStoreTest, AFaultWhileAKeptReportIsWrittenStillLetsFolderErrorsBeTold)
{
    struct Boxes final : MessageBoxService {
        int shown = 0;
        MsgResult Show(MsgKind, const std::string&, const std::string&, MsgButtons) override
        {
            ++shown;
            return MsgResult::Ok;
        }
    } boxes;
    struct Throwing final : IndexMovedListener {
        void IndexMoved(const IndexMove&) override { throw std::runtime_error("broken"); }
    } throwing;
    settings_.UseMulti = true;
    ReportStoreLinks links{dataDir_, settings_, tables_, mnemonics_, window_, sounds_, activity_, status_,
                           housekeeping_, seqArmed_, seqNumber_, [] { return false; }, [] { return false; }};
    links.Messages = &boxes;
    store_ = std::make_unique<ReportStore>(links);
    store_->AddListener(throwing);

    Put({HeaderLine("NORTH", "2026-12-14", "11:00:00"), Alarm(168), "FIRST"});
    test::WriteBytes(Day() + "All Exchanges", "a file where the folder should be");
    Put({HeaderLine("SOUTH", "2026-12-14", "11:30:00"), Alarm(168), "KEPT"});
    ASSERT_TRUE(store_->ReportKept());
    const int told = boxes.shown;
    ASSERT_GT(told, 0);
    ASSERT_EQ(std::remove((Day() + "All Exchanges").c_str()), 0);
    store_->PutReportInFile(list_, 0);  // written; the index move's listener fails
    ASSERT_EQ(IndexRecordCount(Index()), 2);
    list_.Clear();

    test::WriteBytes(dataDir_ + "M202612/Day13", "a file where the day folder should be");
    Put({HeaderLine("NORTH", "2026-12-13", "23:00:00"), Alarm(168), "OTHER DAY"});
    EXPECT_TRUE(store_->ReportKept());
    EXPECT_GT(boxes.shown, told);
    ErrorText().Take();
}

} // namespace
} // namespace kestova
