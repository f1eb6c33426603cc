#include "core/store/DayFiles.h"

#include "core/store/DayWriter.h"
#include "core/store/StoreFormat.h"
#include "platform/Clock.h"
#include "platform/FileIo.h"

#include "tests/FileSizeLimit.h"
#include "tests/NoFreeDescriptors.h"
#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <dirent.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestova {
namespace {

using Lines = std::vector<std::string>;

// Whether another open of path (as the other program, the defragmentation
// or a second writer has it) would have to wait for its lock.
bool LockedElsewhere(const std::string& path)
{
    FileHandle fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    return fd.ok() && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

T_ReportIndex_rec Rec(const std::string& hhnnss)
{
    T_ReportIndex_rec rec;
    rec.SetTime(hhnnss);
    rec.SetDate("20261214");
    rec.Group = 5;
    return rec;
}

Lines Report(const std::string& name) { return {"    " + name + "  2026-12-14", "***  ALARM", "  END"}; }

class DayFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        dir_ = tmp_.path().toStdString() + "/";
        SetCurrentClock(&clock_);
    }
    void TearDown() override { SetCurrentClock(nullptr); }

    std::string Data() const { return dir_ + "20261214.05"; }
    std::string Index() const { return dir_ + "20261214.IDX"; }
    bool Store(DayFiles& files, const std::string& time, const Lines& lines)
    {
        T_ReportIndex_rec rec = Rec(time);
        return StoreInDay(made_, files, dir_, dir_, "20261214.05", "20261214.IDX", rec, lines, StoreOptions{}).ok();
    }
    // One pass storing our report of time.
    bool Pass(DayFiles& files, const std::string& time)
    {
        const StorePass p(files);
        return Store(files, time, Report("OURS " + time));
    }
    // Every record of the index, read back as the viewer reads it.
    std::vector<Lines> ReadAll() const
    {
        std::vector<Lines> out;
        for (const T_ReportIndex_rec& rec : ReadIndexFile(Index()))
            out.push_back(ReadReportEntry(Data(), rec).value_or(Lines{"<unreadable>"}));
        return out;
    }

    ManualClock clock_{QDateTime(QDate(2026, 12, 14), QTime(12, 0))};
    QTemporaryDir tmp_;
    std::string dir_;
    MadeFolders made_;
};

TEST_F(DayFilesTest, APassLocksEachFileOnceAndLetsGoAtItsEnd)
{
    DayFiles files;
    files.BeginStorePass();
    for (const char* time : {"100000", "100001", "100002"})
        ASSERT_TRUE(Store(files, time, Report(time)));
    EXPECT_TRUE(LockedElsewhere(Data()));
    EXPECT_TRUE(LockedElsewhere(Index()));
    files.EndStorePass();
    EXPECT_FALSE(LockedElsewhere(Data()));
    EXPECT_FALSE(LockedElsewhere(Index()));
    EXPECT_EQ(files.OpenCount(), 2u);  // kept open for the next pass

    // A store outside a pass locks for itself only.
    ASSERT_TRUE(Store(files, "100003", Report("100003")));
    EXPECT_EQ(files.LockedCount(), 0u);
    EXPECT_EQ(ReadAll().size(), 4u);
}

// Between two passes the other program appends, the defragmentation puts a
// copy in the file's place, the clean-up removes it: each pass starts from
// the file as it is then.
TEST_F(DayFilesTest, WhatOthersDidBetweenPassesIsTakenUp)
{
    DayFiles files;
    ASSERT_TRUE(Pass(files, "100000"));

    // The other program, by name and its own lock: a later entry and record.
    T_ReportIndex_rec other = Rec("100005");
    ASSERT_TRUE(StoreReportEntry(Data(), Index(), other, Report("OTHER"), StoreOptions{}).ok());
    // An earlier time than the other's record goes before it.
    ASSERT_TRUE(Pass(files, "100003"));
    EXPECT_EQ(ReadAll(), (std::vector<Lines>{Report("OURS 100000"), Report("OURS 100003"), Report("OTHER")}));

    // Replaced by a copy, as the defragmentation does.
    ASSERT_TRUE(CopyWholeFile(Data(), Data() + ".new"));
    ASSERT_EQ(std::rename((Data() + ".new").c_str(), Data().c_str()), 0);
    ASSERT_TRUE(CopyWholeFile(Index(), Index() + ".new"));
    ASSERT_EQ(std::rename((Index() + ".new").c_str(), Index().c_str()), 0);
    ASSERT_TRUE(Pass(files, "100006"));
    EXPECT_EQ(ReadAll(), (std::vector<Lines>{Report("OURS 100000"), Report("OURS 100003"), Report("OTHER"),
                                             Report("OURS 100006")}));

    // Removed: made anew.
    ASSERT_EQ(::unlink(Data().c_str()), 0);
    ASSERT_EQ(::unlink(Index().c_str()), 0);
    ASSERT_TRUE(Pass(files, "100007"));
    EXPECT_EQ(ReadAll(), (std::vector<Lines>{Report("OURS 100007")}));
    EXPECT_EQ(ReadIndexRecord(Index(), 0)->Position, 0);
}

// The index's last time, kept while it is held, follows a late record's
// move: the next report still goes by time, not simply at the end.
TEST_F(DayFilesTest, AfterALateReportThePassKeepsTimeOrder)
{
    DayFiles files;
    const StorePass pass(files);
    for (const char* time : {"100000", "100010", "100005", "100007"})
        ASSERT_TRUE(Store(files, time, Report(time)));
    EXPECT_EQ(ReadAll(), (std::vector<Lines>{Report("100000"), Report("100005"), Report("100007"), Report("100010")}));
}

// The folder the files lie in removed with them and made again: the next
// pass writes into the new folder, not through what was held of the old one.
TEST_F(DayFilesTest, AFolderMadeAgainIsTakenUp)
{
    dir_ += "day/";
    ASSERT_EQ(::mkdir(dir_.c_str(), 0755), 0);
    DayFiles files;
    ASSERT_TRUE(Pass(files, "100000"));
    ASSERT_EQ(::unlink(Data().c_str()), 0);
    ASSERT_EQ(::unlink(Index().c_str()), 0);
    ASSERT_EQ(::rmdir(dir_.c_str()), 0);
    ASSERT_EQ(::mkdir(dir_.c_str(), 0755), 0);
    ASSERT_TRUE(Pass(files, "100001"));
    ASSERT_TRUE(Pass(files, "100002"));
    EXPECT_EQ(ReadAll(), (std::vector<Lines>{Report("OURS 100001"), Report("OURS 100002")}));
}

// Two programs that each keep files locked must never wait for each other in
// a circle: the writer lets go of what it holds before it waits.
TEST_F(DayFilesTest, ALockThatWouldWaitLetsGoOfTheOthersFirst)
{
    const std::string a = dir_ + "a", b = dir_ + "b", c = dir_ + "c";
    DayFiles files;
    files.BeginStorePass();
    ASSERT_NE(files.Use(a), nullptr);
    ASSERT_NE(files.Use(b), nullptr);

    // The other program holds c and then waits for a.
    std::promise<void> holdsC;
    std::thread other([&] {
        FileHandle fc(OpenLockedFile(c, O_RDWR | O_CREAT));
        holdsC.set_value();
        FileHandle fa(OpenLockedFile(a, O_RDWR));
        EXPECT_TRUE(fa.ok());
    });  // lets go of both when done
    holdsC.get_future().wait();
    StoreFile* held = files.Use(c);
    other.join();
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(LockedElsewhere(c));
    // What was let go is locked again at its next use.
    EXPECT_FALSE(LockedElsewhere(a));
    ASSERT_NE(files.Use(a), nullptr);
    EXPECT_TRUE(LockedElsewhere(a));
    files.EndStorePass();
    EXPECT_EQ(files.LockedCount(), 0u);
}

// The defragmentation and the padding lock a file by themselves; in the
// same thread they must not wait for a pass that is in progress.
TEST_F(DayFilesTest, LockingAStoreFileDoesNotWaitForItsOwnThread)
{
    DayFiles files;
    const StorePass pass(files);
    ASSERT_TRUE(Store(files, "100000", Report("A")));
    {
        FileHandle own(LockStoreFile(Data(), O_RDWR));
        ASSERT_TRUE(own.ok());
        ASSERT_TRUE(PWriteAll(own.get(), "\xAA", 1, 64));  // a filler byte, as the padding writes
    }
    ASSERT_TRUE(Store(files, "100001", Report("B")));
    EXPECT_EQ(ReadIndexRecord(Index(), 1)->Position, 2);  // after the padded record
    EXPECT_EQ(ReadAll(), (std::vector<Lines>{Report("A"), Report("B")}));
}

TEST_F(DayFilesTest, OneClockReadingPerPassAndANewDayClosesTheFiles)
{
    DayFiles files;
    files.BeginStorePass();
    const QDateTime first = files.Now();
    clock_.Set(first.addSecs(5));
    EXPECT_EQ(files.Now(), first);
    ASSERT_NE(files.Use(Data()), nullptr);
    files.EndStorePass();
    EXPECT_EQ(files.Now(), first.addSecs(5));  // outside a pass, at every call
    EXPECT_EQ(files.OpenCount(), 1u);

    clock_.Set(QDateTime(QDate(2026, 12, 15), QTime(0, 0, 1)));
    EXPECT_EQ(files.Now().date(), QDate(2026, 12, 15));
    EXPECT_EQ(files.OpenCount(), 0u);
}

// A full disk in the middle of an index record: the record is refused and
// the index is left as it was, whether the record went at the end or before
// later ones.
TEST_F(DayFilesTest, AFullDiskLeavesNoTornIndexRecord)
{
    for (const char* time : {"110000", "095959"}) {
        SCOPED_TRACE(time);
        ::unlink(Data().c_str());
        ::unlink(Index().c_str());
        ::unlink((dir_ + "20261214.06").c_str());
        DayFiles files;
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(Pass(files, "10000" + std::to_string(i)));
        const std::string before = test::ReadBytes(Index());
        ASSERT_EQ(before.size(), 400u);

        // The report's own data file is new and small, so only the index
        // meets the limit, half way through the record.
        {
            const StorePass pass(files);
            test::FileSizeLimit fullDisk(before.size() + kIndexRecordSize / 2);
            T_ReportIndex_rec rec = Rec(time);
            const StoreEntryResult r = StoreInDay(made_, files, dir_, dir_, "20261214.06", "20261214.IDX", rec,
                                                  Report("FULL"), StoreOptions{});
            EXPECT_TRUE(r.Entry.ok());
            EXPECT_FALSE(r.Index.Ok);
        }
        EXPECT_EQ(test::ReadBytes(Index()).size(), before.size());
        EXPECT_EQ(test::ReadBytes(Index()), before);
    }
}

// A crash may keep index records whose entries the data file lost. The
// first report after the restart must not be read under their records as
// their report: it goes beyond all they may read, and later ones follow it.
// A packed entry's offset field ends at 2 GiB: a report of a larger day file
// is not refused for that, but goes in plain and reads back.
TEST_F(DayFilesTest, APackedDayFilePastTwoGiBTakesItsNextReportPlain)
{
    const int64_t size = int64_t{INT32_MAX} + 100;  // sparse
    {
        FileHandle fd(::open(Data().c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644));
        ASSERT_TRUE(fd.ok());
        ASSERT_EQ(::ftruncate(fd.get(), static_cast<off_t>(size)), 0);
    }
    DayFiles files;
    T_ReportIndex_rec rec = Rec("120000");
    const StoreEntryResult r = StoreInDay(made_, files, dir_, dir_, "20261214.05", "20261214.IDX", rec,
                                          Report("BIG"), StoreOptions{.ZippedReports = true});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.Entry.Flags & IdxFlagPacked, 0);
    EXPECT_EQ(int64_t{r.Entry.Position}, (size + 63) / 64);
    EXPECT_EQ(ReadAll(), std::vector<Lines>{Report("BIG")});

    // A report that only the packed form holds whole goes in plain too,
    // its widest line cut, rather than not at all.
    std::string wide = "A\rB";
    for (int i = 0; i < 120; ++i)
        wide += i % 2 ? '\x85' : '\x86';
    rec = Rec("120001");
    const StoreEntryResult w = StoreInDay(made_, files, dir_, dir_, "20261214.05", "20261214.IDX", rec,
                                          {"    WIDE", wide, "  END"}, StoreOptions{});
    ASSERT_TRUE(w.ok());
    EXPECT_EQ(w.Entry.Flags & IdxFlagPacked, 0);
    const std::vector<Lines> all = ReadAll();
    ASSERT_EQ(all.size(), 2u);
    ASSERT_EQ(all[1].size(), 3u);
    EXPECT_EQ(all[1][0], "    WIDE");
    EXPECT_EQ(wide.rfind(all[1][1], 0), 0u);
    EXPECT_EQ(all[1][2], "  END");
}

TEST_F(DayFilesTest, AReportAfterALostFileTailIsNotReadUnderTheLostRecords)
{
    struct Kind {
        const char* name;
        StoreOptions options;
    };
    const Kind kinds[] = {
        {"coded", StoreOptions{}},
        {"uncoded", StoreOptions{.Compress = false}},
        {"packed", StoreOptions{.ZippedReports = true}},
    };
    enum class Loss { FromSecondEntry, InsideSecondEntry, WholeFile };
    const Lines unreadable{"<unreadable>"};
    for (const Kind& kind : kinds) {
        for (Loss loss : {Loss::FromSecondEntry, Loss::InsideSecondEntry, Loss::WholeFile}) {
            SCOPED_TRACE(testing::Message() << kind.name << " loss " << static_cast<int>(loss));
            ::unlink(Data().c_str());
            ::unlink(Index().c_str());
            const auto store = [&](DayFiles& files, MadeFolders& made, const std::string& time) {
                T_ReportIndex_rec rec = Rec(time);
                return StoreInDay(made, files, dir_, dir_, "20261214.05", "20261214.IDX", rec,
                                  Report("SAME " + time.substr(4)), kind.options);
            };
            off_t endOfFirst = 0;
            {
                DayFiles files;
                MadeFolders made;
                ASSERT_TRUE(store(files, made, "100001").ok());
                endOfFirst = static_cast<off_t>(test::ReadBytes(Data()).size());
                ASSERT_TRUE(store(files, made, "100002").ok());
                ASSERT_TRUE(store(files, made, "100003").ok());
            }
            const off_t kept = loss == Loss::FromSecondEntry ? endOfFirst
                             : loss == Loss::InsideSecondEntry ? endOfFirst + 3 : 0;
            ASSERT_EQ(::truncate(Data().c_str(), kept), 0);

            // The restart.
            DayFiles files;
            MadeFolders made;
            const StoreEntryResult d = store(files, made, "100004");
            const StoreEntryResult e = store(files, made, "100005");
            ASSERT_TRUE(d.ok() && e.ok());

            const Lines first = loss == Loss::WholeFile ? unreadable : Report("SAME 01");
            EXPECT_EQ(ReadAll(), (std::vector<Lines>{first, unreadable, unreadable, Report("SAME 04"),
                                                      Report("SAME 05")}));
            const bool packed = kind.options.ZippedReports;
            const off_t dStart = packed ? d.Entry.Position : off_t{d.Entry.Position} * kDataRecordSize;
            const off_t eStart = packed ? e.Entry.Position : off_t{e.Entry.Position} * kDataRecordSize;
            const std::string bytes = test::ReadBytes(Data());
            // Nothing but a gap of zeros between what was kept and the new
            // entry, which is written whole, and the next follows it.
            ASSERT_GT(dStart, kept);
            EXPECT_EQ(bytes.substr(static_cast<std::size_t>(kept), static_cast<std::size_t>(dStart - kept)),
                      std::string(static_cast<std::size_t>(dStart - kept), '\0'));
            EXPECT_EQ(eStart, dStart + static_cast<off_t>(d.Entry.Size));
            EXPECT_EQ(bytes.size(), static_cast<std::size_t>(eStart) + e.Entry.Size);
        }
    }
}

// The last entry cut at a line end: the next report must not go where it
// would complete the cut entry's line count, or that record would read the
// two as one report.
TEST_F(DayFilesTest, AReportAfterAnEntryCutAtALineEndIsNotReadUnderItsRecord)
{
    const StoreOptions uncoded{.Compress = false};
    const auto store = [&](DayFiles& files, MadeFolders& made, const std::string& time, const Lines& lines) {
        T_ReportIndex_rec rec = Rec(time);
        return StoreInDay(made, files, dir_, dir_, "20261214.05", "20261214.IDX", rec, lines, uncoded);
    };
    // Its STX, header and first line fill its first 64 bytes; the next
    // report's STX, empty line, three lines and ETX would make up its count.
    const std::string header = "    CUT  2026-12-14";
    const Lines cut{header, std::string(64 - 3 - 2 - (header.size() + 2) - 2, 'P'), "1", "2", "3", "4", "5"};
    off_t kept = 0;
    {
        DayFiles files;
        MadeFolders made;
        ASSERT_TRUE(store(files, made, "100001", Report("SAME 01")).ok());
        const StoreEntryResult c = store(files, made, "100002", cut);
        ASSERT_TRUE(c.ok());
        kept = off_t{c.Entry.Position} * kDataRecordSize + 64;
    }
    ASSERT_EQ(::truncate(Data().c_str(), kept), 0);
    DayFiles files;
    MadeFolders made;
    ASSERT_TRUE(store(files, made, "100003", Report("SAME 03")).ok());
    EXPECT_EQ(ReadAll(), (std::vector<Lines>{Report("SAME 01"), {"<unreadable>"}, Report("SAME 03")}));
}

// Under a low descriptor limit (a collector started with ulimit -n 64, its
// sources and viewers holding many) the files kept open between reports
// leave descriptors for the sockets, and give way to the next report's file
// when none is left, rather than stall the store until the day ends.
TEST_F(DayFilesTest, FilesKeptOpenLeaveDescriptorsAndGiveWayWhenNoneIsLeft)
{
    // New descriptors take the lowest free numbers, which the limit bounds.
    constexpr int kLimit = 64;
    int below = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (const dirent* e = ::readdir(d))
            below += e->d_name[0] != '.' && std::atoi(e->d_name) < kLimit;
        ::closedir(d);
    }
    ASSERT_LT(below, kLimit / 2);
    constexpr int kExchanges = 40;
    std::vector<std::string> folders;
    for (int e = 0; e < kExchanges; ++e) {
        folders.push_back(dir_ + "EXCH" + std::to_string(e) + "/");
        ASSERT_EQ(::mkdir(folders.back().c_str(), 0755), 0);
    }
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    low.rlim_cur = kLimit;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<bool> stored;
    bool spareLeft = false;
    {
        DayFiles files;
        const auto storeAll = [&](const char* dataFile, const char* minute) {
            for (int e = 0; e < kExchanges; ++e) {
                T_ReportIndex_rec rec = Rec(std::string("10") + minute + std::to_string(10 + e));
                stored.push_back(StoreInDay(made_, files, dir_, folders[e], dataFile, "20261214.IDX", rec,
                                            Report(std::string(dataFile) + " " + std::to_string(e)), StoreOptions{})
                                     .ok());
            }
        };
        storeAll("20261214.05", "00");
        const int spare = ::open("/dev/null", O_RDONLY);
        spareLeft = spare >= 0;
        if (spareLeft)
            ::close(spare);
        // Something else took every descriptor but two.
        std::vector<int> taken;
        for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;)
            taken.push_back(fd);
        for (int i = 0; i < 2 && !taken.empty(); ++i) {
            ::close(taken.back());
            taken.pop_back();
        }
        storeAll("20261214.06", "01");
        for (const int fd : taken)
            ::close(fd);
    }
    ::setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_TRUE(spareLeft);
    EXPECT_EQ(stored, std::vector<bool>(2 * kExchanges, true));
    const std::vector<T_ReportIndex_rec> records = ReadIndexFile(Index());
    ASSERT_EQ(records.size(), std::size_t{2 * kExchanges});
    for (int i = 0; i < 2 * kExchanges; ++i) {
        const std::string dataFile = i < kExchanges ? "20261214.05" : "20261214.06";
        const int e = i % kExchanges;
        EXPECT_EQ(ReadReportEntry(folders[e] + dataFile, records[i]), Report(dataFile + " " + std::to_string(e)));
    }
}

// With no descriptor left at all, the folders and files kept open give way
// to a report for a file not open yet: it is stored, not held back.
TEST_F(DayFilesTest, AReportForANewFileIsStoredWhenNoDescriptorIsLeft)
{
    std::vector<std::string> folders;
    for (const char* name : {"EXCHA/", "EXCHB/", "EXCHC/"}) {
        folders.push_back(dir_ + name);
        ASSERT_EQ(::mkdir(folders.back().c_str(), 0755), 0);
    }
    DayFiles files;
    const auto store = [&](const std::string& folder, const std::string& time, const std::string& dataFile) {
        const StorePass pass(files);
        T_ReportIndex_rec rec = Rec(time);
        return StoreInDay(made_, files, dir_, folder, dataFile, "20261214.IDX", rec, Report(time), StoreOptions{})
            .ok();
    };
    ASSERT_TRUE(store(folders[0], "100000", "20261214.05"));
    ASSERT_TRUE(store(folders[1], "100001", "20261214.05"));
    bool stored = false;
    {
        test::NoFreeDescriptors none;
        stored = store(folders[2], "100002", "20261214.06");
    }
    EXPECT_TRUE(stored);
    const std::vector<T_ReportIndex_rec> records = ReadIndexFile(Index());
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(ReadReportEntry(folders[2] + "20261214.06", records[2]), Report("100002"));
}

} // namespace
} // namespace kestova
