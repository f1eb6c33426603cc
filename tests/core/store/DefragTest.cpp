#include "core/store/Defrag.h"

#include "core/store/DayStore.h"
#include "core/store/Housekeeping.h"
#include "core/store/StoreFormat.h"
#include "platform/Clock.h"
#include "platform/TickWait.h"

#include "tests/FileSizeLimit.h"
#include "tests/GroupAccounts.h"
#include "tests/StoreTestHelpers.h"
#include "tests/TestFiles.h"
#include "tests/UnreadPipe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>

#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>


namespace kestova {
namespace {

// Runs every tick at once and lets a test act in the middle of the run.
class HookWaiter final : public TickWaiter {
public:
    std::function<void()> OnTick;
    int Ticks = 0;
    void Wait(int ticks, const std::function<bool()>& until) override
    {
        for (int i = 0; i < ticks && !(until && until()); ++i) {
            ++Ticks;
            if (OnTick)
                OnTick();
        }
    }
};

class RecordingView final : public DefragView {
public:
    std::vector<std::string> Files, Actions;
    int Cleared = 0, Hidden = 0;
    void ClearLists() override
    {
        ++Cleared;
        Files.clear();
        Actions.clear();
    }
    void AddFile(const std::string& path) override { Files.push_back(path); }
    void AddAction(const std::string& line) override { Actions.push_back(line); }
    void HideWindow() override { ++Hidden; }
};

class DefragTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        dataDir_ = tmp_.path().toStdString() + "/";
        day_ = DayFolder(dataDir_, "20261214");
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(day_ + "03")));
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(day_ + "NORTH")));
        names_[0] = "All Exchanges";
        names_[3] = "NORTH";
        SetCurrentClock(&clock_);
        SetTickWaiter(&waiter_);
    }
    void TearDown() override
    {
        SetTickWaiter(nullptr);
        SetCurrentClock(nullptr);
    }

    DefragEngine Engine()
    {
        return DefragEngine(DefragLinks{dataDir_, names_, countdown_, [this] { return closing_; }});
    }
    T_ReportIndex_rec Rec(int seconds) const
    {
        char time[32];
        std::snprintf(time, sizeof time, "%02d%02d%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
        T_ReportIndex_rec rec;
        rec.SetTime(time);
        rec.SetDate("20261214");
        rec.Group = 5;
        rec.Rrn = static_cast<int16_t>(seconds % 30000);
        return rec;
    }
    void StoreReport(int seconds, const std::string& text)
    {
        const auto r = StoreReportEntry(day_ + "20261214.05", day_ + "20261214.IDX", Rec(seconds),
                                        {"HEADER", text}, StoreOptions{});
        ASSERT_TRUE(r.ok());
    }

    ManualClock clock_{QDateTime(QDate(2026, 12, 15), QTime(4, 5))};
    HookWaiter waiter_;
    QTemporaryDir tmp_;
    std::string dataDir_, day_;
    ExchangeNameList names_{};
    uint16_t countdown_ = 0;
    bool closing_ = false;
    RecordingView view_;
};

TEST_F(DefragTest, EveryFileOfTheDayIsRewrittenInPlace)
{
    const std::vector<std::string> files = {day_ + "20261214.01", day_ + "20261214.05", day_ + "20261214.12",
                                            day_ + "20261214.IDX", day_ + "03/20261214.07",
                                            day_ + "NORTH/20261214.02"};
    for (std::size_t i = 0; i < files.size(); ++i)
        test::WriteBytes(files[i], std::string(100 + i * 5000, static_cast<char>('a' + i)));
    test::WriteBytes(day_ + "20261214.05.new", "left over");  // not listed; the new copy takes its name
    test::WriteBytes(day_ + ".hidden", "h");
    ASSERT_EQ(::symlink("20261214.01", (day_ + "link.01").c_str()), 0);

    Engine().Execute1("20261214", view_);

    EXPECT_EQ(view_.Files, (std::vector<std::string>{files[0], files[1], files[2], files[3], files[4], files[5]}));
    std::vector<std::string> expected;
    for (const auto& f : files) {
        expected.push_back(f + ".new Created and copied");
        expected.push_back(f + " deleted");
        expected.push_back(f + ".new renamed to " + f.substr(f.rfind('/') + 1));
    }
    expected.push_back("2026 12 15 04:05 Defragmenting Files from 20261214 Ended");
    EXPECT_EQ(view_.Actions, expected);
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(test::ReadBytes(files[i]), std::string(100 + i * 5000, static_cast<char>('a' + i))) << files[i];
        EXPECT_FALSE(test::PathExists(files[i] + ".new")) << files[i];
    }
    EXPECT_EQ(test::ReadBytes(dataDir_ + "DefragLog.txt"),
              "2026 12 15 04:05 Defragmenting Files from 20261214\r\n"
              "2026 12 15 04:05 Defragmenting Files from 20261214 Ended\r\n");
    // 50 ticks before each file, one per block of 8192 bytes.
    EXPECT_EQ(waiter_.Ticks, 6 * 50 + 1 + 1 + 2 + 2 + 3 + 4);
    EXPECT_EQ(view_.Hidden, 1);
    EXPECT_EQ(countdown_, 10);
}

// The table may have changed the letter case of a name since the day was
// stored: the exchange's folder of that day is still the day's.
TEST_F(DefragTest, AnExchangeFolderIsRewrittenWhateverTheCaseOfItsNameNow)
{
    names_[3] = "North";
    test::WriteBytes(day_ + "NORTH/20261214.02", "north");

    Engine().Execute1("20261214", view_);

    EXPECT_EQ(view_.Files, std::vector<std::string>{day_ + "NORTH/20261214.02"});
    EXPECT_EQ(test::ReadBytes(day_ + "NORTH/20261214.02"), "north");
}

TEST_F(DefragTest, ReportsStoredDuringTheRewriteSurvive)
{
    for (int i = 0; i < 300; ++i)
        StoreReport(3600 + i * 60, "REPORT " + std::to_string(i));
    // After the first block of each file has been copied, another report
    // arrives: one at the end of the day and one that moves most index
    // records up by one.
    int dataTicks = 0, indexTicks = 0;
    waiter_.OnTick = [&] {
        if (test::PathExists(day_ + "20261214.05.new") && ++dataTicks == 2)
            StoreReport(80000, "LATE AT THE END");
        if (test::PathExists(day_ + "20261214.IDX.new") && ++indexTicks == 2)
            StoreReport(3700, "LATE IN THE MIDDLE");
    };
    Engine().Execute1("20261214", view_);
    ASSERT_GE(dataTicks, 2);
    ASSERT_GE(indexTicks, 2);

    const auto recs = ReadIndexFile(day_ + "20261214.IDX");
    ASSERT_EQ(recs.size(), 302u);
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < recs.size(); ++i) {
        if (i > 0) {
            EXPECT_LE(recs[i - 1].TimeText(), recs[i].TimeText());
        }
        const auto lines = ReadReportEntry(day_ + "20261214.05", recs[i]);
        ASSERT_TRUE(lines) << i;
        texts.push_back(lines->at(1));
    }
    EXPECT_EQ(texts[2], "LATE IN THE MIDDLE");
    EXPECT_EQ(texts.back(), "LATE AT THE END");
    EXPECT_FALSE(test::PathExists(day_ + "20261214.IDX.new"));
}

// The other program's clean-up deletes an expired file of the day while the
// run waits before it or copies it: no copy of what it deleted stays behind,
// and the other files are rewritten as usual.
TEST_F(DefragTest, AFileTheCleanUpDeletesMeanwhileLeavesNoCopy)
{
    std::array<uint8_t, 61> months{};
    months.fill(12);
    months[5] = 0;  // group 5 is kept for today only
    const std::string expired = day_ + "20261214.05";
    const std::string kept = day_ + "20261214.06";
    for (const bool duringCopy : {false, true}) {
        SCOPED_TRACE(duringCopy);
        test::WriteBytes(expired, std::string(20000, 'e'));
        test::WriteBytes(kept, std::string(300, 'k'));
        waiter_.OnTick = [&] {
            if (test::PathExists(expired + ".new") == duringCopy)
                DeleteExpiredFiles(dataDir_, day_, "20261215", months);
        };
        Engine().Execute1("20261214", view_);
        EXPECT_FALSE(test::PathExists(expired));
        EXPECT_FALSE(test::PathExists(expired + ".new"));
        EXPECT_EQ(test::ReadBytes(kept), std::string(300, 'k'));
        EXPECT_FALSE(test::PathExists(kept + ".new"));
    }
}

// A copy takes its file's place with the file's owner, as with its mode: a
// run as root would otherwise leave yesterday's files to root, and the
// collector, running as its own user, could no longer add a late report. A
// link put where a copy goes is not written through (nor handed on).
TEST_F(DefragTest, TheCopyKeepsItsFilesOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const std::string file = day_ + "20261214.05";
    test::WriteBytes(file, std::string(300, 'x'));
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    const std::string linked = day_ + "20261214.07";
    const std::string roots = tmp_.path().toStdString() + "/roots";
    test::WriteBytes(linked, "user's");
    ASSERT_EQ(::chown(linked.c_str(), 65534, 65534), 0);
    test::WriteBytes(roots, "root's");
    ASSERT_EQ(::symlink(roots.c_str(), (linked + ".new").c_str()), 0);

    Engine().Execute1("20261214", view_);

    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(test::ReadBytes(file), std::string(300, 'x'));
    ASSERT_EQ(::stat(roots.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(test::ReadBytes(roots), "root's");
    EXPECT_EQ(test::ReadBytes(linked), "user's");
}

// An operator's viewer sharing the collector's store through its group
// defragments a day the collector wrote. Only root can keep the file's owner;
// the copy keeps its group, so the collector still adds late reports to it.
TEST_F(DefragTest, ACopyMadeByAnotherAccountOfTheGroupKeepsTheFilesGroup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "other accounts need root";
    const uid_t collector = test::kServiceAccount, viewerUser = test::kFirstOperator;
    const gid_t group = test::kSharedGroup;
    const std::string file = day_ + "20261214.05";
    test::WriteBytes(file, std::string(300, 'x'));
    const std::string month = dataDir_ + "M202612";
    for (const std::string& path : {dataDir_, month, day_, file}) {
        ASSERT_EQ(::chown(path.c_str(), collector, group), 0) << path;
        ASSERT_EQ(::chmod(path.c_str(), path == file ? 0664 : 0775), 0) << path;
    }

    ASSERT_EQ(test::RunAsGroupAccount(viewerUser,
                                      [this] {
                                          Engine().Execute1("20261214", view_);
                                          return true;
                                      }),
              0);

    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, viewerUser);  // rewritten
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(st.st_mode & 0777, 0664u);
    EXPECT_EQ(test::ReadBytes(file), std::string(300, 'x'));
}

// Operators of the store's group defragment in turn, each under an account
// of their own: each run is logged, the second too.
TEST_F(DefragTest, OperatorsOfTheGroupDefragmentInTurnAndBothRunsAreLogged)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "other accounts need root";
    const test::GroupUmask groupUmask;
    for (const std::string& path : {dataDir_, dataDir_ + "M202612", day_}) {
        ASSERT_EQ(::chown(path.c_str(), test::kServiceAccount, test::kSharedGroup), 0) << path;
        ASSERT_EQ(::chmod(path.c_str(), 02775), 0) << path;
    }
    const auto defragment = [this] {
        Engine().Execute1("20261214", view_);
        return true;
    };
    ASSERT_EQ(test::RunAsGroupAccount(test::kFirstOperator, defragment), 0);
    ASSERT_EQ(test::RunAsGroupAccount(test::kSecondOperator, defragment), 0);
    const std::string log = test::ReadBytes(dataDir_ + "DefragLog.txt");
    const std::string end = "Defragmenting Files from 20261214 Ended";
    const std::size_t first = log.find(end);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(end, first + 1), std::string::npos) << log;
}

TEST_F(DefragTest, LogFileStartsAnewAboveTenThousandBytes)
{
    for (const std::size_t size : {10000u, 10001u}) {
        test::WriteBytes(dataDir_ + "DefragLog.txt", std::string(size, 'x'));
        Engine().Execute1("20261214", view_);
        const std::string log = test::ReadBytes(dataDir_ + "DefragLog.txt");
        EXPECT_EQ(log.rfind(std::string(size, 'x'), 0) == 0, size == 10000) << size;
        EXPECT_EQ(log.size() - (size == 10000 ? size : 0), 52u + 58u) << size;
    }
}

// A named pipe in place of the log is passed over at once: the run goes
// on without its log rather than wait until someone reads it.
TEST_F(DefragTest, APipeInPlaceOfTheLogIsPassedOver)
{
    test::WriteBytes(day_ + "20261214.09", std::string(300, 'x'));
    test::UnreadPipe pipe(dataDir_ + "DefragLog.txt");
    ASSERT_TRUE(pipe.Made());
    Engine().Execute1("20261214", view_);
    pipe.Returned();
    EXPECT_FALSE(pipe.Rescued());
    EXPECT_EQ(test::ReadBytes(day_ + "20261214.09"), std::string(300, 'x'));
}

// A full disk: the files stay as they were, and a log line the disk cannot
// take whole leaves no part of it, whether the log was appended to or
// started anew; the lines after it, once there is room, are whole.
TEST_F(DefragTest, AFullDiskLeavesTheFilesAndWholeLogLines)
{
    const std::string started = "2026 12 15 04:05 Defragmenting Files from 20261214\r\n";
    const std::string ended = "2026 12 15 04:05 Defragmenting Files from 20261214 Ended\r\n";
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart);
        const std::string before =
            restart ? std::string(10001, 'o') : "2026 12 14 04:05 Defragmenting Files from 20261213 Ended\r\n";
        test::WriteBytes(dataDir_ + "DefragLog.txt", before);
        const std::string kept = restart ? std::string() : before;
        for (const char* name : {"20261214.09", "20261214.10"})
            test::WriteBytes(day_ + name, std::string(300, 'x'));
        // Room comes back after the first file.
        std::optional<test::FileSizeLimit> full;
        full.emplace(kept.size() + started.size() + 8);
        waiter_.OnTick = [&] {
            if (!view_.Actions.empty())
                full.reset();
        };
        Engine().Execute1("20261214", view_);
        full.reset();
        ASSERT_FALSE(view_.Actions.empty());
        EXPECT_NE(view_.Actions[0].find(".new Create failed, maybe no space?"), std::string::npos);
        EXPECT_EQ(test::ReadBytes(dataDir_ + "DefragLog.txt"), kept + started + ended);

        waiter_.OnTick = nullptr;
        Engine().Execute1("20261214", view_);
        for (const char* name : {"20261214.09", "20261214.10"}) {
            EXPECT_EQ(test::ReadBytes(day_ + name), std::string(300, 'x'));
            EXPECT_FALSE(test::PathExists(day_ + name + ".new"));
        }
    }
}

// A copy the disk cannot take whole (here: a report filed meanwhile that
// it has no room for) gives its room back: the file stays as it was, and
// the copy left beside it holds no space.
TEST_F(DefragTest, ACopyTheDiskCannotTakeHoldsNoRoom)
{
    const std::string file = day_ + "20261214.09";
    test::WriteBytes(file, std::string(20000, 'x'));
    std::optional<test::FileSizeLimit> full;
    waiter_.OnTick = [&] {
        if (!full && test::PathExists(file + ".new")) {
            test::WriteBytes(file, std::string(20000, 'x') + std::string(5000, 'z'));
            full.emplace(20100);
        }
    };
    Engine().Execute1("20261214", view_);
    full.reset();
    EXPECT_EQ(test::ReadBytes(file), std::string(20000, 'x') + std::string(5000, 'z'));
    EXPECT_NE(test::ReadBytes(dataDir_ + "DefragLog.txt").find(" IoErrors detected(1)"), std::string::npos);
    ASSERT_TRUE(test::PathExists(file + ".new"));
    struct stat st {};
    ASSERT_EQ(::stat((file + ".new").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_blocks, 0);

    waiter_.OnTick = nullptr;
    Engine().Execute1("20261214", view_);
    EXPECT_EQ(test::ReadBytes(file), std::string(20000, 'x') + std::string(5000, 'z'));
    EXPECT_FALSE(test::PathExists(file + ".new"));
}

TEST_F(DefragTest, EmptyFileCannotBeAllocated)
{
    test::WriteBytes(day_ + "20261214.09", "");
    Engine().Execute1("20261214", view_);
    EXPECT_EQ(view_.Actions[0], day_ + "20261214.09.new Create failed, maybe no space?");
    EXPECT_TRUE(test::PathExists(day_ + "20261214.09"));
    EXPECT_TRUE(test::PathExists(day_ + "20261214.09.new"));
    EXPECT_NE(test::ReadBytes(dataDir_ + "DefragLog.txt").find("Create failed"), std::string::npos);
}

TEST_F(DefragTest, ClosingSkipsTheRemainingFiles)
{
    test::WriteBytes(day_ + "20261214.01", std::string(20000, 'a'));
    test::WriteBytes(day_ + "20261214.02", "b");
    // The program starts closing while the first file is copied.
    waiter_.OnTick = [&] { closing_ = closing_ || test::PathExists(day_ + "20261214.01.new"); };
    Engine().Execute1("20261214", view_);
    EXPECT_EQ(test::ReadBytes(day_ + "20261214.01"), std::string(20000, 'a'));
    EXPECT_FALSE(test::PathExists(day_ + "20261214.02.new"));
    // The copy in progress is left as it was, and nothing was replaced.
    EXPECT_TRUE(test::PathExists(day_ + "20261214.01.new"));
    for (const std::string& action : view_.Actions)
        EXPECT_EQ(action.find("Created and copied"), std::string::npos) << action;
    EXPECT_EQ(view_.Actions.back(), "2026 12 15 04:05 Defragmenting Files from 20261214 Ended");
    EXPECT_EQ(countdown_, 10);
}


// On a disk with no room left the failed copy gives its room back before
// the error is logged: the log's line needs room too. The disk is a small
// tmpfs over the data folder, in a child with its own mount namespace.
TEST_F(DefragTest, OnAFullDiskTheFailedCopysLogLineIsKept)
{
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto put = [](const char* path, const std::string& text) {
            std::ofstream(path) << text;
        };
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            ::_exit(77);
        put("/proc/self/setgroups", "deny");
        put("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
        put("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
        if (::mount("none", dataDir_.c_str(), "tmpfs", 0, "size=256k") != 0 || !QDir().mkpath(QString::fromStdString(day_)))
            ::_exit(77);
        const std::string file = day_ + "20261214.09";
        test::WriteBytes(file, std::string(65536, 'x'));
        waiter_.OnTick = [&, done = false]() mutable {
            if (done || !test::PathExists(file + ".new"))
                return;
            done = true;
            // A report filed while the copy runs, then not a byte of room
            // left, the log's last page full.
            test::WriteBytes(file, std::string(65536, 'x') + std::string(8192, 'z'));
            const std::string log = dataDir_ + "DefragLog.txt";
            struct stat st {};
            ::stat(log.c_str(), &st);
            std::ofstream(log, std::ios::app) << std::string(static_cast<std::size_t>(4096 - st.st_size % 4096), '#');
            const int fd = ::open((dataDir_ + "filler").c_str(), O_WRONLY | O_CREAT, 0644);
            char page[4096] = {};
            while (::write(fd, page, sizeof page) > 0) {
            }
            while (::write(fd, page, 1) > 0) {
            }
            ::close(fd);
        };
        Engine().Execute1("20261214", view_);
        const bool logged = test::ReadBytes(dataDir_ + "DefragLog.txt").find(" IoErrors detected(1)") != std::string::npos;
        const bool kept = test::ReadBytes(file) == std::string(65536, 'x') + std::string(8192, 'z');
        ::_exit(logged && kept ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no mount namespace for a small disk";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the line is not in the log, or the file changed";
}

} // namespace
} // namespace kestova
