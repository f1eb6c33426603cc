// Copying periods of stored reports: the queue file and the output bytes of
// every stored form, the period rules, failing and full targets, the dialog's
// rules, and the flat files with their zip archives and weekly schedule.

#include "tests/viewing/WalkFixture.h"

#include "core/Settings.h"
#include "core/TextRoutines.h"
#include "platform/ErrorLog.h"
#include "platform/MessageBox.h"
#include "platform/TickWait.h"
#include "tests/FailingReads.h"
#include "tests/FileSizeLimit.h"
#include "tests/TestFiles.h"
#include "viewing/CopyServices.h"
#include "viewing/CopyZip.h"

#include <gtest/gtest.h>

#include <QDir>

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <functional>
#include <optional>
#include <utility>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// The file whose close() reports EIO once it has closed it, as a network
// share does when its write-back failed; empty: every close is the real one.
static char closeFailsFor[PATH_MAX];

extern "C" int close(int fd)
{
    if (closeFailsFor[0] != '\0') {
        char link[32], path[PATH_MAX];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = ::readlink(link, path, sizeof path - 1);
        if (n > 0 && std::strncmp(path, closeFailsFor, static_cast<std::size_t>(n)) == 0
            && closeFailsFor[n] == '\0') {
            ::syscall(SYS_close, fd);
            errno = EIO;
            return -1;
        }
    }
    return static_cast<int>(::syscall(SYS_close, fd));
}

namespace kestova {
namespace {

using test::Alarm;
using test::HeaderLine;
using test::ReadBytes;

const std::string kText = "LINE ==== OF       TEXT";

// Boxes as the headless default shows them, with another program's request
// served among the events of the next box's own loop.
struct RequestDuringBox final : MessageBoxService {
    std::function<void()> Request;
    MsgResult Show(MsgKind kind, const std::string& title, const std::string& text, MsgButtons buttons) override
    {
        if (auto request = std::exchange(Request, {}))
            request();
        return DefaultMessageBoxes().Show(kind, title, text, buttons);
    }
};

// The one entry of a zip archive: its name and bytes.
std::pair<std::string, std::string> ZipEntry(const std::string& zipPath)
{
    int err = 0;
    zip_t* z = zip_open(zipPath.c_str(), ZIP_RDONLY, &err);
    if (!z)
        return {"<no archive>", ""};
    std::pair<std::string, std::string> entry{"<entries: " + std::to_string(zip_get_num_entries(z, 0)) + ">", ""};
    zip_stat_t st;
    if (zip_get_num_entries(z, 0) == 1 && zip_stat_index(z, 0, 0, &st) == 0) {
        entry.first = st.name;
        zip_file_t* f = zip_fopen_index(z, 0, 0);
        entry.second.resize(st.size);
        if (f) {
            zip_fread(f, entry.second.data(), st.size);
            zip_fclose(f);
        }
        EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
    }
    zip_close(z);
    return entry;
}

class CopyQueueTest : public test::WalkFixture {
protected:
    void SetUp() override
    {
        WalkFixture::SetUp();
        SetTickWaiter(&waiter_);
        DefaultMessageBoxes().Clear();
        tables_.ExchangeNames[2] = "SOUTH";
    }
    void TearDown() override
    {
        SetTickWaiter(nullptr);
        WalkFixture::TearDown();
    }

    // One report as the plain copy writes it.
    static std::string Plain(const std::string& date, const std::string& time, int rrn, const std::string& name = "NORTH")
    {
        return "\x02\r\n" + HeaderLine(name, Dashed(date), time) + "\r\n" + Alarm(rrn) + "\r\n" + kText + "\r\n\x03\r\n";
    }
    void PutAs(const std::string& form, const std::string& date, const std::string& time, int rrn)
    {
        settings_.Compress = form != "plain, no line codes";
        settings_.ZippedReports = form == "packed";
        PutViewer(date, time, rrn);
        settings_.Compress = true;
        settings_.ZippedReports = false;
    }
    void Today(const std::string& date = "20261214", QTime time = QTime(12, 0))
    {
        clock_.Set(QDateTime(QDate::fromString(QString::fromStdString(date), "yyyyMMdd"), time));
    }

    // The owner of the flags the copy shares with the viewer.
    ViewingSteps& Steps()
    {
        Services();
        return steps_;
    }
    CopyServices& Services()
    {
        if (!services_) {
            settingsFile_ = std::make_unique<ViewerSettingsFile>(settings_);
            CopyWindowLinks links;
            links.Copy.ChangeDiskette = [this](const std::string& caption, const std::string& target) {
                diskCaptions_.push_back(caption);
                (void)target;
                if (newTargets_.empty())
                    return std::optional<std::string>();
                std::optional<std::string> next = newTargets_.front();
                newTargets_.erase(newTargets_.begin());
                return next;
            };
            links.Copy.Status = [this](const std::string& s) { status_.push_back(s); };
            links.Copy.Beep = [this](int times) { beeps_.push_back(times); };
            links.Copy.ZipGauge = [this](bool shown, int percent) { zipGauge_.push_back(shown ? percent : -1); };
            links.Copy.WriteLine = [this](const std::string& s) { terminal_ += s; };
            links.Copy.FreeKB = [this](const std::string& target) { return freeKB_ ? freeKB_(target) : 1000000; };
            links.CopyDialog = [this](CopyDialogValues& v) {
                shownDialog_ = v;
                if (!dialog_)
                    return false;
                dialog_(v);
                return Services().ConfirmCopyDialog(v);
            };
            links.FlatFileDialog = [this](FlatFileDialogValues& v) { return flatDialog_ ? flatDialog_(v) : false; };
            links.EnableCopyMenu = [this](bool on) { copyMenu_ = on; };
            steps_.AttachView(view_);
            services_ = std::make_unique<CopyServices>(steps_, view_, dataDir_, *settingsFile_, tables_, WalkLinks{},
                                                       std::move(links));
        }
        return *services_;
    }
    // A copy of the period into target through the dialog, run to its end.
    void CopyThroughDialog(const std::string& target, const std::string& from, const std::string& to,
                           bool compressed = false, const std::string& fromTime = "000000",
                           const std::string& toTime = "235959")
    {
        dialog_ = [&](CopyDialogValues& v) {
            v.Name1 = target;
            v.BeginDate = from;
            v.BeginTime = fromTime;
            v.EndDate = to;
            v.EndTime = toTime;
            v.Compressed = compressed;
        };
        Services().CopyFunction1Click();
        RunQueue();
    }
    void RunQueue()
    {
        for (int i = 0; i < 100000 && view_.CopyActive; ++i)
            if (Services().CheckCopyQueue())
                break;
    }
    std::string Target(const std::string& name = "copy.txt") const { return dataDir_ + name; }

    ManualTickWaiter waiter_{clock_};
    ViewerSettings& settings() { return settings_; }
    std::unique_ptr<ViewerSettingsFile> settingsFile_;
    NullViewingServices steps_;
    std::unique_ptr<CopyServices> services_;
    std::function<void(CopyDialogValues&)> dialog_;
    std::function<bool(FlatFileDialogValues&)> flatDialog_;
    std::function<int32_t(const std::string&)> freeKB_;
    CopyDialogValues shownDialog_;
    std::vector<std::string> diskCaptions_;
    std::vector<std::string> newTargets_;
    std::vector<std::string> status_;
    std::vector<int> beeps_;
    std::vector<int> zipGauge_;  // the gauge's percent while shown, -1 hidden
    bool copyMenu_ = true;
};

TEST_F(CopyQueueTest, TheQueueFileHoldsOneNineteenByteRecordPerReportOfThePeriod)
{
    PutAs("plain", "20261213", "10:00:00", 11);
    PutAs("packed", "20261214", "09:00:00", 168);
    Today();
    // The walk's queue is kept to look at: the target is one that cannot
    // take a write, and the copy is stopped at its first step.
    CopyQueue& q = Services().Queue();
    ASSERT_TRUE(q.OpenTarget(Target(), CopyOutput::Mode::Overwrite));
    ASSERT_EQ(q.QueuePeriod({"20261213", "000000", "20261214", "235959"}, false), 2);

    const auto day13 = ReadIndexRecord(Index("20261213"), 0);
    const auto day14 = ReadIndexRecord(Index("20261214"), 0);
    ASSERT_TRUE(day13 && day14);
    auto record = [](const char* date, const T_ReportIndex_rec& r) {
        std::string b;
        b += '\x08';
        b += date;
        b.append(reinterpret_cast<const char*>(&r.Position), 4);  // little-endian on this machine
        b += static_cast<char>(r.Group);
        b += static_cast<char>(r.Exchange);
        b += '\0';
        b.append(reinterpret_cast<const char*>(&r.Lines), 2);
        b += static_cast<char>(r.Flags);
        return b;
    };
    const std::string expected = record("20261213", *day13) + record("20261214", *day14);
    EXPECT_EQ(expected.size(), 38u);
    EXPECT_EQ(ReadBytes(dataDir_ + "KsCopQue.IDX"), expected);
    EXPECT_EQ(day14->Flags & IdxFlagPacked, IdxFlagPacked);

    // A copied record is marked; the finished copy deletes the queue.
    ASSERT_TRUE(q.StartCopy(CopyForm{}));
    q.CheckCopyQueue();
    EXPECT_EQ(ReadBytes(dataDir_ + "KsCopQue.IDX")[15], '\x01');
    RunQueue();
    EXPECT_FALSE(test::PathExists(dataDir_ + "KsCopQue.IDX"));
}

TEST_F(CopyQueueTest, EveryStoredFormCopiesByteForByteInPlainAndCompressedForm)
{
    struct Case {
        const char* form;
        bool compressed;
    };
    int day = 1;
    for (const Case c : {Case{"plain", false}, Case{"plain", true}, Case{"plain, no line codes", false},
                         Case{"plain, no line codes", true}, Case{"packed", false}, Case{"packed", true}}) {
        SCOPED_TRACE(std::string(c.form) + (c.compressed ? ", compressed copy" : ", plain copy"));
        // A day of its own per case.
        const std::string date = "202612" + LongToText(day++, 2, true);
        PutAs(c.form, date, "09:00:00", 11);
        PutAs(c.form, date, "10:00:00", 35);
        Today();
        std::remove(Target().c_str());
        CopyThroughDialog(Target(), date, date, c.compressed);
        const std::string out = ReadBytes(Target());
        if (!c.compressed) {
            EXPECT_EQ(out, Plain(date, "09:00:00", 11) + Plain(date, "10:00:00", 35));
            continue;
        }
        const auto recs = ReadIndexFile(Index(date));
        ASSERT_EQ(recs.size(), 2u);
        const std::string folder = Day(date) + ExchangeSubDir(recs[0].Exchange, recs[0].Flags, tables_.ExchangeNames);
        // Both reports share the data file when their groups do.
        ASSERT_EQ(recs[0].Group, recs[1].Group == recs[0].Group ? recs[0].Group : recs[0].Group);
        const std::string data = ReadBytes(ReportDataFile(folder, date, recs[0].Group))
            + (recs[1].Group != recs[0].Group ? ReadBytes(ReportDataFile(folder, date, recs[1].Group)) : "");
        std::string expected;
        if (std::string(c.form) == "plain") {
            // The stored records go over whole and unchanged.
            expected = data;
        } else {
            for (int r = 0; r < 2; ++r) {
                const int rrn = r == 0 ? 11 : 35;
                auto put = [&](const std::string& line) {
                    const std::string enc = Compress_D44_Report_Line(line, recs[r].Flags & ~IdxFlagSubstituted, true);
                    expected += static_cast<char>(enc.size()) + enc;
                };
                expected += std::string("\x03\x02\r\n", 4);
                put(HeaderLine("NORTH", Dashed(date), r == 0 ? "09:00:00" : "10:00:00"));
                put(Alarm(rrn));
                put(kText);
                expected += std::string("\x03\x03\r\n", 4);
                if (std::string(c.form) != "packed")
                    expected += r == 0 ? std::string("\x01\x7F") : "\x40" + std::string(64, '\x7F');
            }
        }
        EXPECT_EQ(out, expected);
    }
}

// Text with no run the store would code: each character stores as one byte.
std::string NoRuns(std::size_t n)
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += static_cast<char>('A' + i % 26);
    return s;
}

// A compressed copy of stored records takes each entry's records and none
// of the next entry's: entries of long lines, and one that ends exactly on
// a record's end.
TEST_F(CopyQueueTest, ACompressedCopyTakesEachEntrysRecordsWhole)
{
    // Where the first entry of date's day ends, counted from its first record.
    auto firstEntryEnd = [&](const std::string& date) {
        const auto recs = ReadIndexFile(Index(date));
        const std::string data = ReadBytes(ReportDataFile(Day(date), date, recs.at(0).Group));
        std::size_t p = static_cast<std::size_t>(recs[0].Position) * 64;
        for (int i = 0; i < recs[0].Lines && p < data.size(); ++i)
            p += 1 + static_cast<uint8_t>(data[p]);
        return p;
    };
    auto putDay = [&](const std::string& date, const Lines& body) {
        SetDay(date);
        Lines first{HeaderLine("NORTH", Dashed(date), "09:00:00"), Alarm(11)};
        first.insert(first.end(), body.begin(), body.end());
        Put(first);
        PutViewer(date, "10:00:00", 11);  // the same group: the same data file
    };
    putDay("20261201", Lines(24, NoRuns(255)));
    // The body line grown by what the entry lacks to end on a record's end.
    putDay("20261202", {NoRuns(10)});
    putDay("20261203", {NoRuns(10 + (64 - firstEntryEnd("20261202") % 64) % 64)});
    ASSERT_EQ(firstEntryEnd("20261203") % 64, 0u);
    Today();
    for (const char* date : {"20261201", "20261203"}) {
        SCOPED_TRACE(date);
        std::remove(Target().c_str());
        CopyThroughDialog(Target(), date, date, true);
        const auto recs = ReadIndexFile(Index(date));
        ASSERT_EQ(recs.size(), 2u);
        ASSERT_EQ(recs[0].Group, recs[1].Group);
        EXPECT_EQ(ReadBytes(Target()), ReadBytes(ReportDataFile(Day(date), date, recs[0].Group)));
    }
}

// A packed line goes into a compressed copy cut at 200 characters.
TEST_F(CopyQueueTest, APackedLineInACompressedCopyIsCutAt200Characters)
{
    const std::string date = "20261205";
    SetDay(date);
    settings_.ZippedReports = true;
    Put({HeaderLine("NORTH", Dashed(date), "09:00:00"), Alarm(11), NoRuns(230)});
    settings_.ZippedReports = false;
    Today();
    CopyThroughDialog(Target(), date, date, true);
    const auto recs = ReadIndexFile(Index(date));
    ASSERT_EQ(recs.size(), 1u);
    ASSERT_EQ(recs[0].Flags & IdxFlagPacked, IdxFlagPacked);
    std::string expected = std::string("\x03\x02\r\n", 4);
    for (const std::string& line : {HeaderLine("NORTH", Dashed(date), "09:00:00"), Alarm(11), NoRuns(200)}) {
        const std::string enc = Compress_D44_Report_Line(line, recs[0].Flags & ~IdxFlagSubstituted, true);
        expected += static_cast<char>(enc.size()) + enc;
    }
    expected += std::string("\x03\x03\r\n", 4);
    EXPECT_EQ(ReadBytes(Target()), expected);
}

TEST_F(CopyQueueTest, PlainLinesAreCutAndBrokenOnce)
{
    struct Case {
        std::string line;
        bool cut;
        std::string written;
    };
    const std::string a80(80, 'a');
    const std::vector<Case> cases = {
        {a80 + std::string(20, 'b'), true, a80 + "\r\n" + std::string(20, 'b') + "\r\n"},
        {a80 + "bb", true, a80 + "bb\r\n"},  // not longer than 82: whole
        {a80 + "bbb", true, a80 + "\r\nbbb\r\n"},
        {std::string(300, 'c'), true, std::string(80, 'c') + "\r\n" + std::string(175, 'c') + "\r\n"},  // 255, then broken
        {std::string(300, 'c'), false, std::string(255, 'c') + "\r\n"},
        {"\nxyz", false, "xyz\r\n"},
    };
    for (const Case& c : cases) {
        std::string out;
        AppendPlainLine(out, c.line, CopyForm{false, c.cut, 80});
        EXPECT_EQ(out, c.written) << c.line.size() << (c.cut ? " cut" : "");
    }
}

TEST_F(CopyQueueTest, ABlockThatFailsToInflateGivesItsStxAndEtxLinesAndTheCopyGoesOn)
{
    PutAs("packed", "20261214", "09:00:00", 11);
    PutAs("packed", "20261214", "10:00:00", 35);
    Today();
    const auto rec = ReadIndexRecord(Index(), 0);
    ASSERT_TRUE(rec);
    const std::string file = ReportDataFile(Day(), "20261214", rec->Group);
    std::string data = ReadBytes(file);
    for (int i = 4; i < 12; ++i)
        data[static_cast<std::size_t>(rec->Position + i)] = '\xFF';
    test::WriteBytes(file, data);

    CopyThroughDialog(Target(), "20261214", "20261214");
    EXPECT_EQ(ReadBytes(Target()), "\x02\r\n\x03\r\n" + Plain("20261214", "10:00:00", 35));
    EXPECT_NE(ErrorText().Take().find("GetReportForCopy+ "), std::string::npos);
}

// A data file that ends inside an entry (a store cut off by a full disk or
// a crash): the copy keeps the lines before the end, says where the entry
// broke off, and goes on with the next report.
TEST_F(CopyQueueTest, AnEntryCutShortByTheFileEndCopiesTheLinesBeforeTheEnd)
{
    for (const char* form : {"plain", "plain, no line codes"}) {
        SCOPED_TRACE(form);
        const std::string date = std::string(form) == "plain" ? "20261210" : "20261212";
        PutAs(form, date, "09:00:00", 11);
        PutAs(form, NextDayS(date), "09:00:00", 35);
        Today();
        const auto rec = ReadIndexRecord(Index(date), 0);
        ASSERT_TRUE(rec);
        const std::string file = ReportDataFile(Day(date), date, rec->Group);
        // The file ends a few bytes into the line after the header.
        const std::string data = ReadBytes(file);
        ASSERT_GT(data.size(), 5u);
        // Both entries start with the STX line: 4 bytes coded, "\x02\r\n\r\n" plain.
        const std::size_t header = std::string(form) == "plain" ? 5 + static_cast<uint8_t>(data[4]) : data.find("\r\n", 5) + 2;
        const std::size_t cut = header + 5;
        ASSERT_LT(cut, data.size());
        test::WriteBytes(file, data.substr(0, cut));
        terminal_.clear();

        std::remove(Target().c_str());
        CopyThroughDialog(Target(), date, NextDayS(date));
        EXPECT_EQ(ReadBytes(Target()), "\x02\r\n" + HeaderLine("NORTH", Dashed(date), "09:00:00") + "\r\n\x03\r\n"
                                           + Plain(NextDayS(date), "09:00:00", 35));
        EXPECT_EQ(terminal_, " Error, no report found at record " + LongToText(static_cast<int32_t>(cut / 64), 10, false)
                                 + " of File " + date + "." + LongToText(rec->Group, 2, true));
    }
}

// An index count that runs past the report's end and the file's: the copy
// ends at the report's ETX line and takes none of the filler after it.
TEST_F(CopyQueueTest, ACountPastTheLastReportsEndCopiesTheReportAlone)
{
    for (const char* form : {"plain", "plain, no line codes"}) {
        SCOPED_TRACE(form);
        const std::string date = std::string(form) == "plain" ? "20261210" : "20261212";
        PutAs(form, date, "09:00:00", 11);
        Today();
        auto rec = ReadIndexRecord(Index(date), 0);
        ASSERT_TRUE(rec);
        rec->Lines += 3;
        ASSERT_TRUE(WriteIndexRecord(Index(date), 0, *rec));
        std::remove(Target().c_str());
        CopyThroughDialog(Target(), date, date);
        EXPECT_EQ(ReadBytes(Target()), Plain(date, "09:00:00", 11));
    }
}

// The collector filed the report under the exchange's name as its own table
// spells it; the viewer's table spells it in other letter case, and the copy
// takes the report all the same.
TEST_F(CopyQueueTest, AReportInTheExchangeFolderIsCopiedWhateverTheNamesLetterCase)
{
    PutCollector("20261214", "10:00:00", 11);
    Today();
    CopyThroughDialog(Target("exact.txt"), "20261214", "20261214");
    const std::string exact = ReadBytes(Target("exact.txt"));
    ASSERT_NE(exact.find("COLLECTED TEXT"), std::string::npos);
    for (const char* name : {"North", " north "}) {
        SCOPED_TRACE(name);
        tables_.ExchangeNames[1] = name;
        terminal_.clear();
        std::remove(Target().c_str());
        CopyThroughDialog(Target(), "20261214", "20261214");
        EXPECT_EQ(ReadBytes(Target()), exact);
        EXPECT_EQ(terminal_, "");
    }
}

TEST_F(CopyQueueTest, ThePeriodRules)
{
    PutAs("plain", "20261210", "23:59:59", 11);  // the last report of its day
    PutAs("plain", "20261212", "11:00:00", 11);
    PutAs("plain", "20261212", "12:00:00", 35);
    PutAs("plain", "20261212", "12:00:00", 168);
    PutAs("plain", "20261212", "12:59:59", 11);
    PutAs("plain", "20261212", "13:00:00", 35);
    PutAs("plain", "20241205", "08:00:00", 11);  // more than a year before the others
    Today();
    struct Case {
        const char* what;
        std::string from, fromTime, to, toTime;
        std::vector<std::pair<std::string, std::string>> copied;
    };
    const std::vector<Case> cases = {
        {"a start day without index moves to the next day at 000000", "20261211", "130000", "20261212", "115959",
         {{"20261212", "11:00:00"}}},
        {"an end time 12 takes in 12:59:59", "20261212", "120000", "20261212", "12",
         {{"20261212", "12:00:00"}, {"20261212", "12:00:00"}, {"20261212", "12:59:59"}}},
        {"an end time of five digits is filled up with a nine", "20261212", "120000", "20261212", "12595",
         {{"20261212", "12:00:00"}, {"20261212", "12:00:00"}, {"20261212", "12:59:59"}}},
        {"the last report of every day is included", "20261210", "000000", "20261212", "110000",
         {{"20261210", "23:59:59"}, {"20261212", "11:00:00"}}},
        {"a year and more without reports inside the period does not end it", "20241201", "000000", "20261212",
         "110000", {{"20241205", "08:00:00"}, {"20261210", "23:59:59"}, {"20261212", "11:00:00"}}},
        {"a start more than a year before the first report finds it", "20221201", "000000", "20241231", "235959",
         {{"20241205", "08:00:00"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(Target().c_str());
        services_.reset();
        CopyThroughDialog(Target(), c.from, c.to, false, c.fromTime, c.toTime);
        // Compare the headers only: the RRNs differ by report.
        const std::string out = ReadBytes(Target());
        std::vector<std::string> headers;
        for (std::size_t at = out.find("    NORTH"); at != std::string::npos; at = out.find("    NORTH", at + 1))
            headers.push_back(out.substr(at + 22, 10) + " " + out.substr(at + 34, 8));
        std::vector<std::string> wanted;
        for (const auto& [date, time] : c.copied)
            wanted.push_back(Dashed(date) + " " + time);
        EXPECT_EQ(headers, wanted);
    }
}

// A record never written (zeros, as a crash leaves them) names no report and
// does not end the period.
TEST_F(CopyQueueTest, ARecordWithoutADateInsideThePeriodIsPassedOver)
{
    const std::string date = "20261212";
    PutAs("plain", date, "09:00:00", 11);
    PutAs("plain", date, "10:00:00", 35);
    const std::string index = ReadBytes(Index(date));
    ASSERT_EQ(index.size(), 80u);
    test::WriteBytes(Index(date), index.substr(0, 40) + std::string(40, '\0') + index.substr(40));
    Today();
    CopyRequest request{Target(), {date, "000000", date, "235959"}, false};
    Services().CopyPeriodToFile(request, {});
    RunQueue();
    EXPECT_EQ(ReadBytes(Target()), Plain(date, "09:00:00", 11) + Plain(date, "10:00:00", 35));
}

TEST_F(CopyQueueTest, APeriodRunsOverMonthEndsAndTheLeapDay)
{
    PutAs("plain", "20240131", "23:00:00", 11);
    PutAs("plain", "20240229", "10:00:00", 12);
    PutAs("plain", "20240301", "01:00:00", 13);
    Today();
    const struct {
        std::string from, to;
        std::string copied;
    } cases[] = {
        {"20240131", "20240301",
         Plain("20240131", "23:00:00", 11) + Plain("20240229", "10:00:00", 12) + Plain("20240301", "01:00:00", 13)},
        {"20240229", "20240229", Plain("20240229", "10:00:00", 12)},
        {"20240201", "20240228", ""},
        // A start after the end: nothing.
        {"20240301", "20240131", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from + ".." + c.to);
        std::remove(Target().c_str());
        services_.reset();
        CopyRequest request{Target(), {c.from, "000000", c.to, "235959"}, false};
        Services().CopyPeriodToFile(request, {});
        RunQueue();
        EXPECT_EQ(ReadBytes(Target()), c.copied);
    }
}

// A day whose index fails to read is no day without reports: the copy of
// the period is refused, not made without that day's reports.
TEST_F(CopyQueueTest, APeriodWithADayIndexThatFailsToReadIsNotCopiedWithoutIt)
{
    PutAs("plain", "20261213", "10:00:00", 11);
    PutAs("plain", "20261214", "10:00:00", 12);
    PutAs("plain", "20261215", "10:00:00", 13);
    Today("20261215");
    std::vector<CopyOutcome> heard;
    CopyStart start = CopyStart::Started;
    {
        test::FailingReads failing("20261214.IDX", kIndexRecordSize / 2);
        start = Services().CopyPeriodToFile({Target(), {"20261213", "000000", "20261215", "235959"}, false},
                                            [&](CopyOutcome o) { heard.push_back(o); });
        EXPECT_GT(failing.Failed(), 0);
    }
    RunQueue();
    EXPECT_EQ(start, CopyStart::TargetFailed);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(ReadBytes(Target()), "");
    EXPECT_NE(ErrorText().Take().find("CopyFunction1Click"), std::string::npos);
}

// A report whose data fails to read, at once or part way, is copied at a
// later pass, not skipped as one not found.
TEST_F(CopyQueueTest, AReportThatFailsToReadIsCopiedAtALaterPass)
{
    struct Case {
        const char* form;
        bool compressed;
        std::size_t budget;
    };
    int day = 1;
    for (const Case c : {Case{"plain", false, 0}, Case{"plain", true, 0}, Case{"plain", false, 10},
                         Case{"plain", true, 10}, Case{"packed", false, 10}}) {
        SCOPED_TRACE(std::string(c.form) + (c.compressed ? ", compressed copy " : ", plain copy ")
                     + std::to_string(c.budget));
        const std::string date = "202612" + LongToText(day++, 2, true);
        PutAs(c.form, date, "09:00:00", 11);
        Today();
        const CopyRequest whole{Target("whole.txt"), {date, "000000", date, "235959"}, c.compressed};
        services_.reset();
        ASSERT_EQ(Services().CopyPeriodToFile(whole, {}), CopyStart::Started);
        RunQueue();

        const std::string dataFile = date + "." + WordToText(ReadIndexRecord(Index(date), 0)->Group, 2, true);
        services_.reset();
        std::remove(Target().c_str());
        ASSERT_EQ(Services().CopyPeriodToFile({Target(), whole.Period, c.compressed}, {}), CopyStart::Started);
        {
            test::FailingReads failing(dataFile, c.budget);
            Services().CheckCopyQueue();
            EXPECT_GT(failing.Failed(), 0);
        }
        RunQueue();
        EXPECT_FALSE(ReadBytes(Target("whole.txt")).empty());
        EXPECT_EQ(ReadBytes(Target()), ReadBytes(Target("whole.txt")));
        EXPECT_EQ(terminal_.find("no report found"), std::string::npos);
    }
}

// A read error that does not clear (a bad sector) does not hold the copy
// for ever: after some passes the report is reported not found, as it was,
// and the copy ends.
TEST_F(CopyQueueTest, AReportThatNeverReadsDoesNotHoldTheCopy)
{
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed);
        PutAs("plain", "20261201", "09:00:00", 11);
        Today("20261201");
        const std::string dataFile = "20261201." + WordToText(ReadIndexRecord(Index("20261201"), 0)->Group, 2, true);
        services_.reset();
        terminal_.clear();
        ASSERT_EQ(Services().CopyPeriodToFile({Target(), {"20261201", "000000", "20261201", "235959"}, compressed}, {}),
                  CopyStart::Started);
        {
            test::FailingReads failing(dataFile);
            for (int pass = 0; pass < 1000 && view_.CopyActive; ++pass)
                RunQueue();
        }
        EXPECT_FALSE(view_.CopyActive);
        EXPECT_NE(terminal_.find("no report found"), std::string::npos);
    }
}

// An entry of the copy queue that fails to read for a moment is read again
// at a later pass: the copy does not end part way as if aborted.
TEST_F(CopyQueueTest, AQueueEntryThatFailsToReadIsReadAgain)
{
    PutAs("plain", "20261201", "09:00:00", 11);
    PutAs("plain", "20261201", "10:00:00", 12);
    Today("20261201");
    std::optional<CopyOutcome> outcome;
    ASSERT_EQ(Services().CopyPeriodToFile({Target(), {"20261201", "000000", "20261201", "235959"}, false},
                                          [&](CopyOutcome o) { outcome = o; }),
              CopyStart::Started);
    {
        test::FailingReads failing(CopyQueueFileName);
        Services().CheckCopyQueue();
        EXPECT_GT(failing.Failed(), 0);
    }
    RunQueue();
    EXPECT_EQ(outcome, CopyOutcome::Completed);
    EXPECT_EQ(ReadBytes(Target()), Plain("20261201", "09:00:00", 11) + Plain("20261201", "10:00:00", 12));

    // One that never reads does not hold the copy for ever.
    outcome.reset();
    ASSERT_EQ(Services().CopyPeriodToFile({Target(), {"20261201", "000000", "20261201", "235959"}, false},
                                          [&](CopyOutcome o) { outcome = o; }),
              CopyStart::Started);
    {
        test::FailingReads failing(CopyQueueFileName);
        for (int pass = 0; pass < 1000 && view_.CopyActive; ++pass)
            RunQueue();
    }
    EXPECT_EQ(outcome, CopyOutcome::Aborted);
}

// The passes spent on a queue entry that failed to read are not the
// report's: its data failing to read at once is still tried again.
TEST_F(CopyQueueTest, AReportGetsItsOwnPassesAfterItsQueueEntryFailedToRead)
{
    PutAs("plain", "20261201", "09:00:00", 11);
    Today("20261201");
    const std::string dataFile = "20261201." + WordToText(ReadIndexRecord(Index("20261201"), 0)->Group, 2, true);
    std::optional<CopyOutcome> outcome;
    ASSERT_EQ(Services().CopyPeriodToFile({Target(), {"20261201", "000000", "20261201", "235959"}, false},
                                          [&](CopyOutcome o) { outcome = o; }),
              CopyStart::Started);
    {
        test::FailingReads failing(CopyQueueFileName);
        for (int pass = 0; pass < 99; ++pass)
            Services().CheckCopyQueue();
        EXPECT_GT(failing.Failed(), 0);
    }
    {
        test::FailingReads failing(dataFile);
        Services().CheckCopyQueue();
        EXPECT_GT(failing.Failed(), 0);
    }
    RunQueue();
    EXPECT_EQ(outcome, CopyOutcome::Completed);
    EXPECT_EQ(ReadBytes(Target()), Plain("20261201", "09:00:00", 11));
    EXPECT_EQ(terminal_.find("no report found"), std::string::npos);
}

// A copy aborted while a report failed to read leaves its passes behind:
// the next copy's report that fails once is tried again, not given up.
TEST_F(CopyQueueTest, TheNextCopyRetriesAReportAnAbortedCopyFailedToRead)
{
    PutAs("plain", "20261201", "09:00:00", 11);
    Today("20261201");
    const std::string dataFile = "20261201." + WordToText(ReadIndexRecord(Index("20261201"), 0)->Group, 2, true);
    const CopyRequest request{Target(), {"20261201", "000000", "20261201", "235959"}, false};
    ASSERT_EQ(Services().CopyPeriodToFile(request, {}), CopyStart::Started);
    {
        test::FailingReads failing(dataFile);
        for (int pass = 0; pass < 99; ++pass)
            Services().CheckCopyQueue();
    }
    Services().Queue().AbortCopy();
    ASSERT_FALSE(view_.CopyActive);

    ASSERT_EQ(Services().CopyPeriodToFile(request, {}), CopyStart::Started);
    {
        test::FailingReads failing(dataFile);
        Services().CheckCopyQueue();
        EXPECT_GT(failing.Failed(), 0);
    }
    RunQueue();
    EXPECT_EQ(terminal_.find("no report found"), std::string::npos) << terminal_;
    EXPECT_EQ(ReadBytes(Target()), Plain("20261201", "09:00:00", 11));
}

TEST_F(CopyQueueTest, AFailingTargetGoesToTheDisketteChangeAndLosesNothing)
{
    for (int i = 0; i < 40; ++i)
        PutAs("plain", "20261214", "09:00:" + LongToText(i, 2, true), 11);
    Today();
    std::string all;
    for (int i = 0; i < 40; ++i)
        all += Plain("20261214", "09:00:" + LongToText(i, 2, true), 11);

    // The whole day copied into /dev/full, which takes no byte; the outcome
    // once the queue ran dry, if the copy ended.
    const auto copyIntoDevFull = [&]() -> std::optional<CopyOutcome> {
        std::optional<CopyOutcome> outcome;
        Services().Queue().OpenTarget("/dev/full", CopyOutput::Mode::Append);
        EXPECT_EQ(Services().Queue().QueuePeriod({"20261214", "000000", "20261214", "235959"}, false), 40);
        EXPECT_TRUE(Services().Queue().StartCopy(CopyForm{}, [&](CopyOutcome o) { outcome = o; }));
        RunQueue();
        return outcome;
    };

    // The new file gets everything.
    newTargets_ = {Target("second.txt")};
    EXPECT_EQ(copyIntoDevFull(), CopyOutcome::Completed);
    EXPECT_EQ(diskCaptions_, std::vector<std::string>{"Change Diskette, and give new filename!"});
    EXPECT_EQ(ReadBytes(Target("second.txt")), all);

    // Cancelled there, the copy ends as an abort does, and says so.
    diskCaptions_.clear();
    EXPECT_EQ(copyIntoDevFull(), CopyOutcome::Aborted);
    EXPECT_EQ(diskCaptions_, (std::vector<std::string>{"Change Diskette, and give new filename!", "Copying Aborted !"}));
    EXPECT_FALSE(view_.CopyActive);
}

// What a failing target did not take goes to the next diskette of the same
// copy, never into the target of a later one.
TEST_F(CopyQueueTest, AnAbortedCopyLeavesNothingForTheNextCopy)
{
    PutAs("plain", "20261214", "09:00:00", 11);
    Today();
    Services().Queue().OpenTarget("/dev/full", CopyOutput::Mode::Append);
    ASSERT_EQ(Services().Queue().QueuePeriod({"20261214", "000000", "20261214", "235959"}, false), 1);
    std::optional<CopyOutcome> outcome;
    ASSERT_TRUE(Services().Queue().StartCopy(CopyForm{}, [&](CopyOutcome o) { outcome = o; }));
    RunQueue();  // the diskette change is cancelled
    ASSERT_EQ(outcome, CopyOutcome::Aborted);

    PutAs("plain", "20261215", "09:00:00", 35);
    CopyThroughDialog(Target(), "20261215", "20261215");
    EXPECT_EQ(ReadBytes(Target()), Plain("20261215", "09:00:00", 35));
}

TEST_F(CopyQueueTest, ATargetWithLittleSpaceAsksForAnotherDisketteBeforeTheFirstReport)
{
    PutAs("plain", "20261214", "09:00:00", 11);
    Today();
    const std::string full = Target("full.txt");
    freeKB_ = [&](const std::string& target) { return target == full ? 3 : target == Target("tiny.txt") ? 5 : 500; };
    newTargets_ = {"/nonexistent-folder/x.txt", Target("tiny.txt"), Target("good.txt")};
    CopyThroughDialog(full, "20261214", "20261214");
    EXPECT_EQ(diskCaptions_, (std::vector<std::string>{"Change Diskette, and give new filename!", "Diskette Error !",
                                                        "No Space on Diskette !"}));
    EXPECT_EQ(ReadBytes(full), "");
    EXPECT_EQ(ReadBytes(Target("good.txt")), Plain("20261214", "09:00:00", 11));
}

TEST_F(CopyQueueTest, BufferCapAndKilobyteCount)
{
    EXPECT_EQ(CopyBufCapFor(10), 16384);
    EXPECT_EQ(CopyBufCapFor(9), 4096);
    EXPECT_EQ(CopyBufCapFor(6), 1024);
    CopyOutput out;
    ASSERT_TRUE(out.Open(Target(), CopyOutput::Mode::Overwrite));
    out.CopySpaceKB = 3;
    out.CopyBufCap = 1024;
    out.Put(std::string(1000, 'x'));
    EXPECT_EQ(ReadBytes(Target()).size(), 0u);
    out.Put(std::string(1100, 'y'));  // two flushes of 1024
    EXPECT_EQ(ReadBytes(Target()).size(), 2048u);
    EXPECT_EQ(out.CopySpaceKB, 1);
    EXPECT_EQ(out.CopyBytesOut, 2100 - 2048);
    EXPECT_TRUE(out.Close());
    EXPECT_EQ(ReadBytes(Target()), std::string(1000, 'x') + std::string(1100, 'y'));

    // A kilobyte is counted once more than 1024 bytes went out.
    CopyOutput kb;
    ASSERT_TRUE(kb.Open(Target(), CopyOutput::Mode::Overwrite));
    kb.CopySpaceKB = 3;
    kb.Put(std::string(1024, 'z'));
    EXPECT_EQ(kb.CopySpaceKB, 3);
    kb.Put("z");
    EXPECT_EQ(kb.CopySpaceKB, 2);
    EXPECT_EQ(kb.CopyBytesOut, 1);
    EXPECT_TRUE(kb.Close());
}

TEST_F(CopyQueueTest, TheDialogsRules)
{
    PutAs("plain", "20261214", "09:00:00", 11);
    Today();
    // An empty name keeps the dialog open.
    EXPECT_FALSE(Services().ConfirmCopyDialog(CopyDialogValues{}));

    // An existing target: Yes overwrites, No appends.
    test::WriteBytes(Target(), "OLD");
    DefaultMessageBoxes().QueueAnswer(MsgResult::No);
    CopyThroughDialog(Target(), "20261214", "20261214");
    EXPECT_EQ(ReadBytes(Target()), "OLD" + Plain("20261214", "09:00:00", 11));
    ASSERT_FALSE(DefaultMessageBoxes().Boxes().empty());
    EXPECT_EQ(DefaultMessageBoxes().Boxes().back().text, "The file exists, do yo want to delete(Yes) or append(No)");
    DefaultMessageBoxes().QueueAnswer(MsgResult::Yes);
    CopyThroughDialog(Target(), "20261214", "20261214");
    EXPECT_EQ(ReadBytes(Target()), Plain("20261214", "09:00:00", 11));

    // Nothing in the period.
    DefaultMessageBoxes().Clear();
    DefaultMessageBoxes().QueueAnswer(MsgResult::Yes);
    CopyThroughDialog(Target(), "20261201", "20261201");
    ASSERT_FALSE(DefaultMessageBoxes().Boxes().empty());
    EXPECT_EQ(DefaultMessageBoxes().Boxes().back().text, "No Reports found ! ");
    EXPECT_FALSE(view_.CopyActive);

    // Cancel has nothing to undo (the dialog works on its own values): the
    // settings stay as the run has them, written or not.
    settings_.CutLongLines = true;
    dialog_ = nullptr;
    Services().CopyFunction1Click();
    EXPECT_TRUE(settings_.CutLongLines);

    // The fields open on the last period, or on today and now.
    services_.reset();
    Services().CopyFunction1Click();
    EXPECT_EQ(shownDialog_.BeginDate, "20261214");
    EXPECT_EQ(shownDialog_.BeginTime, "120000");
}

TEST_F(CopyQueueTest, ZipArchiveHoldsTheFileAloneDeflated)
{
    test::WriteBytes(Target("a.txt"), std::string(5000, 'q'));
    ASSERT_TRUE(ZipSingleFile(Target("a.txt"), Target("a.zip")));
    EXPECT_EQ(ZipEntry(Target("a.zip")), (std::pair<std::string, std::string>{"a.txt", std::string(5000, 'q')}));
    EXPECT_FALSE(ZipSingleFile(Target("missing.txt"), Target("m.zip")));
    EXPECT_FALSE(test::PathExists(Target("m.zip")));
    // A disk too full for the archive leaves none of it, and the text.
    std::string noise;
    for (uint32_t x = 1; noise.size() < 5000;) {
        x = x * 1103515245u + 12345u;
        noise += static_cast<char>('a' + (x >> 16) % 26);
    }
    test::WriteBytes(Target("b.txt"), noise);
    {
        test::FileSizeLimit full(1000);
        EXPECT_FALSE(ZipSingleFile(Target("b.txt"), Target("b.zip")));
    }
    EXPECT_EQ(QDir(QString::fromStdString(Target(""))).entryList(QDir::Files | QDir::Hidden), QStringList({"a.txt", "a.zip", "b.txt"}));
}

class FlatFileTest : public CopyQueueTest {
protected:
    void Tick(int weekday, int hour)
    {
        Steps().FlatFileScheduleTick(weekday, hour, settings_.FlatFileDoW, settings_.FlatFileTOD,
                                     settings_.FlatFileFlag);
    }
    // Idle passes until the export is over.
    void RunExport()
    {
        for (int pass = 0; pass < 200; ++pass) {
            Services().FlatFileExportStep();
            RunQueue();
            if (!Steps().FlatFileRunning() && !Steps().FlatFileDoNow())
                break;
        }
    }
};

TEST_F(FlatFileTest, TheWeeklyRunExportsEveryNamedExchangeIntoItsOwnArchive)
{
    settings_.FlatFileFlag = true;
    tables_.ExchangeNames[3] = "../EVIL";  // a name a status report could set
    tables_.ExchangeNames[64] = "LAST";
    PutAs("packed", "20261207", "09:00:00", 11);  // Monday a week ago
    PutAs("packed", "20261213", "23:59:59", 35);  // Sunday, last report of the week
    PutAs("packed", "20261214", "01:00:00", 35);  // today: not in the week
    Today("20261214", QTime(2, 0));

    Tick(2, 1);
    EXPECT_FALSE(Steps().FlatFileRunning());
    Tick(2, 2);
    ASSERT_TRUE(Steps().FlatFileRunning());
    RunExport();
    EXPECT_FALSE(Steps().FlatFileRunning());  // ended with its last exchange
    EXPECT_TRUE(copyMenu_);
    // The gauge is hidden while reports are copied and runs to 100 while zipping.
    ASSERT_FALSE(zipGauge_.empty());
    EXPECT_EQ(zipGauge_.front(), -1);
    EXPECT_NE(std::find(zipGauge_.begin(), zipGauge_.end(), 100), zipGauge_.end());

    const std::string dir = dataDir_ + "FlatFiles/";
    EXPECT_EQ(ZipEntry(dir + "NORTH_20261207_20261213.zip"),
              (std::pair<std::string, std::string>{"NORTH_20261207_20261213.txt",
                                                   Plain("20261207", "09:00:00", 11)
                                                       + Plain("20261213", "23:59:59", 35)}));
    EXPECT_FALSE(test::PathExists(dir + "NORTH_20261207_20261213.txt"));
    // Exchanges without reports: an empty text file, no archive.
    for (const char* name : {"SOUTH", "03", "LAST"}) {
        EXPECT_TRUE(test::PathExists(dir + name + "_20261207_20261213.txt")) << name;
        EXPECT_EQ(ReadBytes(dir + name + "_20261207_20261213.txt"), "") << name;
        EXPECT_FALSE(test::PathExists(dir + name + "_20261207_20261213.zip")) << name;
    }
    EXPECT_EQ(QDir(QString::fromStdString(dataDir_)).entryList({"*EVIL*"}).size(), 0);

    // Not again within its hour, but again next week.
    Tick(2, 2);
    EXPECT_FALSE(Steps().FlatFileRunning());
    Tick(2, 3);
    Tick(3, 2);
    Tick(2, 2);
    EXPECT_TRUE(Steps().FlatFileRunning());
}

// Operators of one group share the data folder: the export's folder and
// files let the group write when the umask does, so the next operator's
// export writes there too.
TEST_F(FlatFileTest, TheExportsFolderAndFilesFollowTheUmask)
{
    settings_.FlatFileFlag = true;
    Today("20261214", QTime(2, 0));
    const mode_t before = ::umask(0002);
    Tick(2, 2);
    RunExport();
    ::umask(before);
    const auto modeOf = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    const std::string dir = dataDir_ + "FlatFiles";
    EXPECT_EQ(modeOf(dir), 0775u);
    EXPECT_EQ(modeOf(dir + "/SOUTH_20261207_20261213.txt"), 0664u);
}

// A weekly run late in the evening may still be exporting at midnight: the
// exchanges after it keep the week the run started with.
TEST_F(FlatFileTest, AWeeklyRunThatGoesOnPastMidnightKeepsItsWeek)
{
    settings_.FlatFileFlag = true;
    settings_.FlatFileTOD = 23;
    PutAs("packed", "20261207", "09:00:00", 11);
    PutAs("packed", "20261214", "09:00:00", 35);  // the run's own day: not in its week
    Today("20261214", QTime(23, 0));
    Tick(2, 23);
    ASSERT_TRUE(Steps().FlatFileRunning());
    Services().FlatFileExportStep();  // NORTH
    RunQueue();
    Today("20261215", QTime(0, 0, 30));
    Tick(3, 0);
    RunExport();
    const std::string dir = dataDir_ + "FlatFiles/";
    EXPECT_EQ(ZipEntry(dir + "NORTH_20261207_20261213.zip").second, Plain("20261207", "09:00:00", 11));
    EXPECT_TRUE(test::PathExists(dir + "SOUTH_20261207_20261213.txt"));
    EXPECT_FALSE(test::PathExists(dir + "SOUTH_20261208_20261214.txt"));
}

// The week before the first Monday of the year lies in two years and two
// month folders; its file is named by both ends.
TEST_F(FlatFileTest, AWeekAcrossTheNewYearTakesInBothYears)
{
    settings_.FlatFileFlag = true;
    PutAs("packed", "20261228", "00:00:00", 11);
    PutAs("plain", "20261231", "23:59:59", 35);
    PutAs("packed", "20270101", "00:00:00", 11);
    PutAs("packed", "20270103", "23:59:59", 35);
    PutAs("packed", "20270104", "00:00:01", 11);  // the run's own day
    Today("20270104", QTime(2, 0));
    Tick(2, 2);
    ASSERT_TRUE(Steps().FlatFileRunning());
    RunExport();
    const std::string dir = dataDir_ + "FlatFiles/";
    EXPECT_EQ(ZipEntry(dir + "NORTH_20261228_20270103.zip"),
              (std::pair<std::string, std::string>{
                  "NORTH_20261228_20270103.txt", Plain("20261228", "00:00:00", 11) + Plain("20261231", "23:59:59", 35)
                                                     + Plain("20270101", "00:00:00", 11)
                                                     + Plain("20270103", "23:59:59", 35)}));
    EXPECT_EQ(ReadBytes(dir + "SOUTH_20261228_20270103.txt"), "");
}

// Two numbers may carry one name (a second link to the same exchange); their
// reports share its file, and the second export must not replace the first.
TEST_F(FlatFileTest, ExchangesOfOneNameShareTheirFileWithoutLosingReports)
{
    settings_.FlatFileFlag = true;
    PutAs("packed", "20261207", "09:00:00", 11);  // filed under exchange 1
    tables_.ExchangeNames[5] = " NORTH";
    PutAs("packed", "20261210", "09:00:00", 35);  // now the highest of the name: 5
    ASSERT_EQ(int{store_->State().IndexRecNew.Exchange}, 5);
    Today("20261214", QTime(2, 0));

    Tick(2, 2);
    RunExport();
    const std::string dir = dataDir_ + "FlatFiles/";
    EXPECT_EQ(ZipEntry(dir + "NORTH_20261207_20261213.zip"),
              (std::pair<std::string, std::string>{"NORTH_20261207_20261213.txt",
                                                   Plain("20261207", "09:00:00", 11)
                                                       + Plain("20261210", "09:00:00", 35)}));
    EXPECT_FALSE(test::PathExists(dir + "NORTH_20261207_20261213.txt"));

    // Only the first of the name has reports: the last one still zips them.
    flatDialog_ = [](FlatFileDialogValues& v) {
        v.DoNow = true;
        v.Begin = v.End = QDateTime(QDate(2026, 12, 7), QTime(9, 0));
        return true;
    };
    view_.CurrentExchange = 0;
    Services().FlatFile2Click();
    RunExport();
    EXPECT_EQ(ZipEntry(dir + "NORTH_20261207_20261207.zip").second, Plain("20261207", "09:00:00", 11));
    EXPECT_FALSE(test::PathExists(dir + "NORTH_20261207_20261207.txt"));
}

// The collector filed the week's reports in a folder named by the table as it
// then spelt the exchange; the table now spells it in other letter case.
TEST_F(FlatFileTest, AWeekFiledUnderTheNameInOtherLetterCaseIsExportedWhole)
{
    settings_.FlatFileFlag = true;
    PutCollector("20261208", "09:00:00", 11);
    PutCollector("20261210", "10:00:00", 35);
    Today("20261214", QTime(2, 0));
    Tick(2, 2);
    RunExport();
    const std::string dir = dataDir_ + "FlatFiles/";
    const std::string week = ZipEntry(dir + "NORTH_20261207_20261213.zip").second;
    ASSERT_NE(week.find("COLLECTED TEXT"), std::string::npos);

    tables_.ExchangeNames[1] = "North";
    Tick(2, 4);
    Tick(3, 2);
    Tick(2, 2);
    RunExport();
    EXPECT_EQ(ZipEntry(dir + "North_20261207_20261213.zip").second, week);
    EXPECT_EQ(terminal_.find("no report found"), std::string::npos) << terminal_;
}

// Files of an earlier export of the same week are replaced whole, never added to.
TEST_F(FlatFileTest, FilesOfAnEarlierExportOfTheWeekAreReplacedWhole)
{
    settings_.FlatFileFlag = true;
    PutAs("packed", "20261209", "09:00:00", 11);
    Today("20261214", QTime(2, 0));
    const std::string dir = dataDir_ + "FlatFiles/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir)));
    const std::string old(9000, 'o');
    test::WriteBytes(dir + "NORTH_20261207_20261213.txt", old);
    test::WriteBytes(dir + "NORTH_20261207_20261213.zip", old);
    test::WriteBytes(dir + "SOUTH_20261207_20261213.txt", old);
    Tick(2, 2);
    RunExport();
    EXPECT_EQ(ZipEntry(dir + "NORTH_20261207_20261213.zip"),
              (std::pair<std::string, std::string>{"NORTH_20261207_20261213.txt", Plain("20261209", "09:00:00", 11)}));
    EXPECT_FALSE(test::PathExists(dir + "NORTH_20261207_20261213.txt"));
    EXPECT_EQ(ReadBytes(dir + "SOUTH_20261207_20261213.txt"), "");
}

TEST_F(FlatFileTest, TheScheduleStartsOnceAtItsHourAndReArms)
{
    settings_.FlatFileFlag = true;
    struct Case {
        int tod;
        std::vector<std::pair<int, int>> ticks;  // weekday, hour
        std::vector<bool> started;
    };
    const std::vector<Case> cases = {
        {2, {{2, 2}, {2, 2}, {2, 3}, {2, 4}, {3, 2}, {2, 2}}, {true, false, false, false, false, true}},
        {23, {{2, 23}, {3, 0}, {3, 1}, {2, 23}}, {true, false, false, true}},
        // Summer time: the clock goes from 01:59 to 03:00 on the weekly day.
        {2, {{2, 1}, {2, 3}, {2, 3}, {2, 4}, {3, 1}, {3, 3}}, {false, true, false, false, false, false}},
    };
    for (const Case& c : cases) {
        services_.reset();
        settings_.FlatFileDoW = 2;
        settings_.FlatFileTOD = static_cast<uint8_t>(c.tod);
        Tick(5, 12);  // re-armed after the case before
        for (std::size_t i = 0; i < c.ticks.size(); ++i) {
            Tick(c.ticks[i].first, c.ticks[i].second);
            EXPECT_EQ(Steps().FlatFileRunning(), c.started[i]) << c.tod << " tick " << i;
            RunExport();
        }
    }
}

// With flat files off the weekly hour starts nothing, and two hours on the
// view keeps the exchange the operator chose.
TEST_F(FlatFileTest, WithFlatFilesOffTheWeeklyHourLeavesTheViewAlone)
{
    view_.CurrentExchange = 5;
    for (int hour : {2, 3, 4})
        Tick(2, hour);
    EXPECT_FALSE(Steps().FlatFileRunning());
    EXPECT_EQ(int{view_.CurrentExchange}, 5);

    // Switched on before the next week's hour: that week's run starts.
    settings_.FlatFileFlag = true;
    Tick(3, 2);
    Tick(2, 2);
    EXPECT_TRUE(Steps().FlatFileRunning());
}

TEST_F(FlatFileTest, DoNowExportsOneExchangeOnceOrAllAndTheWeeklyTriggerStaysArmed)
{
    settings_.FlatFileFlag = true;
    PutAs("plain", "20261212", "09:00:00", 11);
    Today("20261214", QTime(10, 0));
    // The stop day lies in the future: yesterday; the start after it: the stop.
    flatDialog_ = [](FlatFileDialogValues& v) {
        v.DoNow = true;
        v.Begin = QDateTime(QDate(2026, 12, 20), QTime(10, 0));
        v.End = QDateTime(QDate(2026, 12, 30), QTime(10, 0));
        return true;
    };
    view_.CurrentExchange = 1;
    Services().FlatFile2Click();
    EXPECT_TRUE(Steps().FlatFileDoNow());
    EXPECT_FALSE(copyMenu_);
    RunExport();
    EXPECT_FALSE(Steps().FlatFileDoNow());
    EXPECT_TRUE(test::PathExists(dataDir_ + "FlatFiles/NORTH_20261213_20261213.txt"));
    EXPECT_FALSE(test::PathExists(dataDir_ + "FlatFiles/SOUTH_20261213_20261213.txt"));

    // All exchanges, from the 12th to today (today stays: the picker is now).
    flatDialog_ = [this](FlatFileDialogValues& v) {
        v.DoNow = true;
        v.Begin = QDateTime(QDate(2026, 12, 12), QTime(9, 0));
        clock_.Set(clock_.Now().addSecs(5));  // the operator takes a moment
        return true;
    };
    view_.CurrentExchange = 0;
    Services().FlatFile2Click();
    RunExport();
    EXPECT_EQ(ZipEntry(dataDir_ + "FlatFiles/NORTH_20261212_20261214.zip").second, Plain("20261212", "09:00:00", 11));
    EXPECT_TRUE(test::PathExists(dataDir_ + "FlatFiles/SOUTH_20261212_20261214.txt"));

    // The weekly trigger is armed again after the "Do Now".
    settings_.FlatFileDoW = 2;
    settings_.FlatFileTOD = 2;
    Tick(2, 10);
    Tick(3, 2);
    Tick(2, 2);
    EXPECT_TRUE(Steps().FlatFileRunning());
}

// A "Do Now" that still runs when the weekly hour comes holds the weekly run
// back; once it is over, the week is still exported within that hour.
TEST_F(FlatFileTest, ADoNowRunningIntoTheWeeklyHourOnlyDelaysTheWeeklyRun)
{
    settings_.FlatFileFlag = true;
    settings_.FlatFileDoW = 2;
    settings_.FlatFileTOD = 2;
    PutAs("plain", "20261210", "09:00:00", 11);
    Today("20261214", QTime(1, 55));
    flatDialog_ = [](FlatFileDialogValues& v) {
        v.DoNow = true;
        v.Begin = v.End = QDateTime(QDate(2026, 12, 10), QTime(9, 0));
        return true;
    };
    view_.CurrentExchange = 1;
    Services().FlatFile2Click();
    Services().FlatFileExportStep();
    ASSERT_TRUE(view_.CopyActive);
    Tick(2, 1);
    Today("20261214", QTime(2, 0));
    Tick(2, 2);
    EXPECT_FALSE(Steps().FlatFileRunning()) << "not while the Do Now copies";
    RunQueue();
    ASSERT_FALSE(Steps().FlatFileDoNow());

    Tick(2, 2);
    Tick(2, 2);
    ASSERT_TRUE(Steps().FlatFileRunning());
    RunExport();
    const std::string dir = dataDir_ + "FlatFiles/";
    EXPECT_EQ(ZipEntry(dir + "NORTH_20261207_20261213.zip").second, Plain("20261210", "09:00:00", 11));
    EXPECT_TRUE(test::PathExists(dir + "NORTH_20261210_20261210.zip"));

    // Done for this week: not again within the hour.
    Tick(2, 2);
    EXPECT_FALSE(Steps().FlatFileRunning());
}

TEST_F(FlatFileTest, AltF11ExportsTheWeekBeforeAtOnceAndNeverStartsARunningExportOver)
{
    PutAs("plain", "20261210", "09:00:00", 11);
    Today("20261217", QTime(15, 0));  // a Thursday, outside the weekly hour
    Services().WeeklyFlatFileNow();
    EXPECT_FALSE(Steps().FlatFileRunning());  // the export is switched off

    settings_.FlatFileFlag = true;
    view_.CurrentExchange = 2;  // every exchange all the same
    Services().WeeklyFlatFileNow();
    ASSERT_TRUE(Steps().FlatFileRunning());
    Services().FlatFileExportStep();
    ASSERT_TRUE(view_.CopyActive);
    Services().WeeklyFlatFileNow();  // a second press while NORTH is copied
    RunExport();
    const std::string dir = dataDir_ + "FlatFiles/";
    EXPECT_EQ(ZipEntry(dir + "NORTH_20261210_20261216.zip").second, Plain("20261210", "09:00:00", 11));
    EXPECT_TRUE(test::PathExists(dir + "SOUTH_20261210_20261216.txt"));
    EXPECT_EQ(std::count(zipGauge_.begin(), zipGauge_.end(), 100), 1);  // NORTH zipped once

    // The weekly trigger is armed again.
    Tick(5, 15);
    Tick(2, 2);
    EXPECT_TRUE(Steps().FlatFileRunning());
}

// The weekly hour was missed (the viewer started after it): an export
// started by hand shortly before the schedule's end hour still does every
// exchange.
TEST_F(FlatFileTest, AnExportStartedByHandRunsPastTheScheduledEndHour)
{
    settings_.FlatFileFlag = true;
    PutAs("plain", "20261210", "09:00:00", 11);
    Today("20261214", QTime(3, 59));
    Tick(2, 3);
    Services().WeeklyFlatFileNow();
    Services().FlatFileExportStep();  // NORTH
    ASSERT_TRUE(view_.CopyActive);
    Today("20261214", QTime(4, 0));
    Tick(2, 4);
    RunExport();
    const std::string dir = dataDir_ + "FlatFiles/";
    EXPECT_EQ(ZipEntry(dir + "NORTH_20261207_20261213.zip").second, Plain("20261210", "09:00:00", 11));
    EXPECT_TRUE(test::PathExists(dir + "SOUTH_20261207_20261213.txt"));
    EXPECT_FALSE(Steps().FlatFileRunning());
}

// An operator's copy from before the weekly hour until past its end hour
// holds the run back; the week is still exported once the copy is over.
TEST_F(FlatFileTest, AWeeklyRunHeldBackPastItsEndHourStillExportsTheWeek)
{
    settings_.FlatFileFlag = true;
    PutAs("plain", "20261210", "09:00:00", 11);
    Today("20261214", QTime(1, 50));
    const CopyRequest request{Target(), {"20261210", "000000", "20261210", "235959"}, false};
    ASSERT_EQ(Services().CopyPeriodToFile(request, {}), CopyStart::Started);
    Tick(2, 1);
    Today("20261214", QTime(2, 0));
    Tick(2, 2);
    ASSERT_TRUE(Steps().FlatFileRunning());
    Services().FlatFileExportStep();  // waits behind the operator's copy
    Today("20261214", QTime(4, 0));
    Tick(2, 4);
    RunQueue();
    RunExport();
    const std::string dir = dataDir_ + "FlatFiles/";
    EXPECT_EQ(ZipEntry(dir + "NORTH_20261207_20261213.zip").second, Plain("20261210", "09:00:00", 11));
    EXPECT_TRUE(test::PathExists(dir + "SOUTH_20261207_20261213.txt"));
    EXPECT_FALSE(Steps().FlatFileRunning());
    EXPECT_EQ(ReadBytes(Target()), Plain("20261210", "09:00:00", 11));
}

// A folder that cannot be made leaves no file for any exchange: the operator
// hears of it also for an exchange without reports.
TEST_F(FlatFileTest, AFlatFileFolderThatCannotBeMadeIsTold)
{
    settings_.FlatFileFlag = true;
    test::WriteBytes(dataDir_ + "FlatFiles", "not a folder");
    Today("20261214", QTime(2, 0));
    Tick(2, 2);
    ErrorText().Take();
    Services().FlatFileExportStep();  // NORTH, nothing in the week
    EXPECT_FALSE(test::PathExists(dataDir_ + "FlatFiles/NORTH_20261207_20261213.txt"));
    ASSERT_FALSE(status_.empty());
    EXPECT_EQ(status_.back(), "Diskette Error!!");
    EXPECT_NE(std::find(beeps_.begin(), beeps_.end(), 3), beeps_.end());
    EXPECT_NE(ErrorText().Take().find("FlatFileFlag"), std::string::npos);
    EXPECT_FALSE(Steps().FlatFileBusy());  // the run goes on with the next exchange
}

TEST_F(FlatFileTest, AbortCopyingEndsTheExport)
{
    settings_.FlatFileFlag = true;
    for (int i = 0; i < 5; ++i)
        PutAs("plain", "20261210", "09:00:0" + std::to_string(i), 11);
    Today("20261214", QTime(2, 0));
    Tick(2, 2);
    Services().FlatFileExportStep();
    ASSERT_TRUE(view_.CopyActive);
    Services().CheckCopyQueue();
    Services().AbortCopying();
    EXPECT_FALSE(view_.CopyActive);
    EXPECT_FALSE(Steps().FlatFileRunning());
    EXPECT_FALSE(Steps().FlatFileBusy());
    EXPECT_TRUE(copyMenu_);
    EXPECT_FALSE(test::PathExists(dataDir_ + "KsCopQue.IDX"));
    EXPECT_FALSE(test::PathExists(dataDir_ + "FlatFiles/NORTH_20261207_20261213.zip"));
}

// A text file left in the folder means a finished export whose zipping
// failed, and an empty one an exchange without reports: an export cut part
// way leaves neither.
TEST_F(FlatFileTest, AnExportCutPartWayLeavesNoFileThatPassesForAFinishedOne)
{
    settings_.FlatFileFlag = true;
    for (int i = 0; i < 5; ++i)
        PutAs("plain", "20261210", "09:00:0" + std::to_string(i), 11);
    Today("20261214", QTime(2, 0));
    const std::string dir = dataDir_ + "FlatFiles/";
    // An earlier, whole export of another exchange stays.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir)));
    test::WriteBytes(dir + "SOUTH_20261130_20261206.txt", Plain("20261201", "09:00:00", 11, "SOUTH"));
    for (const bool byClose : {false, true}) {
        Services().WeeklyFlatFileNow();
        Services().FlatFileExportStep();
        ASSERT_TRUE(view_.CopyActive) << byClose;
        Services().CheckCopyQueue();
        ASSERT_TRUE(test::PathExists(dir + "NORTH_20261207_20261213.txt"));
        if (byClose)
            Services().CloseOutputFiles();
        else
            Services().AbortCopying();
        EXPECT_FALSE(test::PathExists(dir + "NORTH_20261207_20261213.txt")) << byClose;
        EXPECT_FALSE(test::PathExists(dir + "NORTH_20261207_20261213.zip")) << byClose;
        EXPECT_TRUE(test::PathExists(dir + "SOUTH_20261130_20261206.txt")) << byClose;
    }
}

// Exchanges of one name fill one file in turn: a close or an abort between
// their copies leaves it holding only the first ones' reports.
TEST_F(FlatFileTest, AnExportOfASharedNameCutBetweenItsExchangesLeavesNoPartFile)
{
    settings_.FlatFileFlag = true;
    PutAs("plain", "20261207", "09:00:00", 11);  // exchange 1
    tables_.ExchangeNames[5] = " NORTH";
    PutAs("plain", "20261210", "09:00:00", 35);  // exchange 5
    Today("20261214", QTime(2, 0));
    const std::string dir = dataDir_ + "FlatFiles/";
    for (const bool byClose : {false, true}) {
        Services().WeeklyFlatFileNow();
        Services().FlatFileExportStep();
        ASSERT_TRUE(view_.CopyActive) << byClose;
        RunQueue();
        ASSERT_FALSE(Steps().FlatFileBusy()) << byClose;
        ASSERT_EQ(ReadBytes(dir + "NORTH_20261207_20261213.txt"), Plain("20261207", "09:00:00", 11)) << byClose;
        if (byClose)
            Services().CloseOutputFiles();
        else
            Services().AbortCopying();
        EXPECT_FALSE(test::PathExists(dir + "NORTH_20261207_20261213.txt")) << byClose;
        EXPECT_FALSE(test::PathExists(dir + "NORTH_20261207_20261213.zip")) << byClose;
    }
}

// A copy that another program starts while the export waits its tick after
// an exchange without reports keeps its target and runs to its end.
TEST_F(FlatFileTest, ACopyRequestedWhileTheExportWaitsKeepsItsTarget)
{
    settings_.FlatFileFlag = true;
    PutAs("plain", "20261214", "01:00:00", 11);  // today: not in the week
    Today("20261214", QTime(2, 0));
    Tick(2, 2);
    ASSERT_TRUE(Steps().FlatFileRunning());

    // The request arrives among the events the tick's wait processes.
    struct RequestDuringWait final : TickWaiter {
        std::function<void()> Request;
        void Wait(int, const std::function<bool()>&) override
        {
            if (auto request = std::exchange(Request, {}))
                request();
        }
    } waiter;
    std::vector<CopyOutcome> heard;
    waiter.Request = [&] {
        const CopyRequest request{Target(), {"20261214", "000000", "20261214", "235959"}, false};
        EXPECT_EQ(Services().CopyPeriodToFile(request, [&](CopyOutcome o) { heard.push_back(o); }),
                  CopyStart::Started);
    };
    SetTickWaiter(&waiter);
    Services().FlatFileExportStep();  // NORTH has nothing in the week
    SetTickWaiter(&waiter_);
    ASSERT_TRUE(waiter.Request == nullptr);
    RunQueue();
    EXPECT_TRUE(diskCaptions_.empty());
    EXPECT_EQ(heard, std::vector<CopyOutcome>{CopyOutcome::Completed});
    EXPECT_EQ(ReadBytes(Target()), Plain("20261214", "01:00:00", 11));
}

TEST_F(CopyQueueTest, ARequesterHearsHowTheCopyEnded)
{
    PutAs("plain", "20261214", "09:00:00", 11);
    PutAs("plain", "20261214", "12:30:00", 12);
    Today();
    std::vector<CopyOutcome> heard;
    auto hear = [&](CopyOutcome o) { heard.push_back(o); };
    // The end time is taken as given: "12" ends before 12:30.
    CopyRequest request{Target(), {"20261214", "000000", "20261214", "12"}, false};
    ASSERT_EQ(Services().CopyPeriodToFile(request, hear), CopyStart::Started);
    EXPECT_EQ(Services().CopyPeriodToFile(request, hear), CopyStart::Busy);  // one at a time
    RunQueue();
    EXPECT_EQ(heard, std::vector<CopyOutcome>{CopyOutcome::Completed});
    EXPECT_EQ(ReadBytes(Target()), Plain("20261214", "09:00:00", 11));

    // Nothing in the period: an empty file, no box for the operator, no end.
    request.Period = {"20261215", "000000", "20261215", "235959"};
    EXPECT_EQ(Services().CopyPeriodToFile(request, hear), CopyStart::NothingFound);
    EXPECT_TRUE(test::PathExists(Target()));
    EXPECT_EQ(ReadBytes(Target()), "");
    EXPECT_TRUE(DefaultMessageBoxes().Boxes().empty());

    request.Period = {"20261214", "000000", "20261214", "235959"};
    request.Target = dataDir_ + "missing/folder/copy.txt";
    EXPECT_EQ(Services().CopyPeriodToFile(request, hear), CopyStart::TargetFailed);
    request.Target = "/dev/full";
    ASSERT_EQ(Services().CopyPeriodToFile(request, hear), CopyStart::Started);
    RunQueue();
    EXPECT_EQ(heard, (std::vector<CopyOutcome>{CopyOutcome::Completed, CopyOutcome::Aborted}));
    EXPECT_FALSE(view_.CopyActive);
}

// The viewer closing in mid-copy ends it: a requester waiting for the end
// hears it was cut short rather than nothing at all.
TEST_F(CopyQueueTest, ARequesterHearsOfACopyCutShortByTheClose)
{
    PutAs("plain", "20261214", "09:00:00", 11);
    PutAs("plain", "20261214", "12:30:00", 12);
    Today();
    std::vector<CopyOutcome> heard;
    const CopyRequest request{Target(), {"20261214", "000000", "20261214", "235959"}, false};
    ASSERT_EQ(Services().CopyPeriodToFile(request, [&](CopyOutcome o) { heard.push_back(o); }), CopyStart::Started);
    ASSERT_FALSE(Services().CheckCopyQueue());
    Services().CloseOutputFiles();
    EXPECT_EQ(heard, std::vector<CopyOutcome>{CopyOutcome::Aborted});
    Services().CloseOutputFiles();
    EXPECT_EQ(heard.size(), 1u);
}

// A named pipe as target: nobody reads it, and waiting for a reader would
// hold the window for good.
TEST_F(CopyQueueTest, APipeNobodyReadsIsRefusedAsTargetAtOnce)
{
    PutAs("plain", "20261214", "09:00:00", 11);
    Today();
    const std::string pipe = Target("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Frees a copy stuck opening the pipe, so that the test fails rather than hangs.
    std::atomic<bool> returned{false}, freed{false};
    std::thread rescue([&] {
        for (int i = 0; i < 300 && !returned; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!returned) {
            freed = true;
            const int fd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
            while (!returned)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ::close(fd);
        }
    });
    std::vector<CopyOutcome> heard;
    const CopyRequest request{pipe, {"20261214", "000000", "20261214", "235959"}, false};
    const CopyStart start = Services().CopyPeriodToFile(request, [&](CopyOutcome o) { heard.push_back(o); });
    EXPECT_FALSE(freed.load());
    if (start == CopyStart::Started)
        Services().AbortCopying();
    returned = true;
    rescue.join();
    EXPECT_EQ(start, CopyStart::TargetFailed);
    EXPECT_FALSE(view_.CopyActive);
}

// A pipe as target whose reader stops reading, or goes away: the target
// fails, as a full one does, in bounded time. Waiting for the reader would
// hold the window and every intake with it; the broken pipe would end the
// program. A reader that keeps reading gets every byte.
TEST_F(CopyQueueTest, APipeTargetFailsInTimeWhenItsReaderStallsOrLeaves)
{
    const std::string pipe = Target("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string bytes(256 * 1024, 'x');  // more than a pipe holds
    enum class Reader { Stalls, Leaves, Reads };
    for (const Reader kind : {Reader::Stalls, Reader::Leaves, Reader::Reads}) {
        SCOPED_TRACE(static_cast<int>(kind));
        int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        CopyOutput out;
        ASSERT_TRUE(out.Open(pipe, CopyOutput::Mode::Append));
        if (kind == Reader::Leaves) {
            ::close(reader);
            reader = -1;
        }
        out.CopySpaceKB = 1000;
        // Reads whatever comes; for a stalled reader only once the flush
        // has had 3 s, so that the test fails rather than hangs.
        std::atomic<bool> returned{false}, rescued{false};
        std::size_t got = 0;
        std::thread drain([&] {
            for (int i = 0; i < 300 && !returned && kind == Reader::Stalls; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (returned || reader < 0)
                return;
            rescued = kind == Reader::Stalls;
            char chunk[4096];
            for (;;) {
                const ssize_t n = ::read(reader, chunk, sizeof chunk);
                if (n > 0)
                    got += static_cast<std::size_t>(n);
                else if (returned)
                    break;
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        out.Put(bytes);
        const bool flushed = out.Flush();
        returned = true;
        drain.join();
        EXPECT_FALSE(rescued.load());
        if (kind == Reader::Reads) {
            EXPECT_TRUE(flushed);
            EXPECT_EQ(got, bytes.size());
        } else {
            EXPECT_FALSE(flushed);
            EXPECT_TRUE(out.Failed());
            EXPECT_GT(out.Unwritten(), 0u);  // kept for another target
        }
        out.Close();
        if (reader >= 0)
            ::close(reader);
    }
}

// A requester's target that is one of the store's own files or a queue file
// is refused: made anew it would lose the reports it holds.
TEST_F(CopyQueueTest, ARequestedTargetNeverOverwritesTheStore)
{
    PutAs("plain", "20261214", "09:00:00", 11);
    Today();
    const std::string day = dataDir_ + "M202612/Day14/";
    ASSERT_EQ(::mkdir((dataDir_ + "other").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(day.c_str(), (dataDir_ + "other/link").c_str()), 0);
    const std::string index = ReadBytes(day + "20261214.IDX");
    const std::string data = ReadBytes(day + "20261214.03");
    ASSERT_FALSE(index.empty());
    ASSERT_FALSE(data.empty());
    for (const std::string& target : {day + "20261214.IDX", day + "20261214.03", day + "new.txt",
                                      dataDir_ + "m202612/Day14/20261214.IDX", dataDir_ + "other/link/20261214.IDX",
                                      dataDir_ + "other/../M202612/Day14/20261214.03", dataDir_ + "kscopque.idx",
                                      dataDir_ + "KsPrtQue.IDX"}) {
        SCOPED_TRACE(target);
        const CopyRequest request{target, {"20261214", "000000", "20261214", "235959"}, false};
        EXPECT_EQ(Services().CopyPeriodToFile(request, {}), CopyStart::TargetFailed);
        EXPECT_FALSE(view_.CopyActive);
        EXPECT_EQ(ReadBytes(day + "20261214.IDX"), index);
        EXPECT_EQ(ReadBytes(day + "20261214.03"), data);
    }
    EXPECT_FALSE(test::PathExists(day + "new.txt"));
    // Beside the store, in the data folder itself, is where copies go.
    const CopyRequest request{dataDir_ + "other/copy.txt", {"20261214", "000000", "20261214", "235959"}, false};
    ASSERT_EQ(Services().CopyPeriodToFile(request, {}), CopyStart::Started);
    RunQueue();
    EXPECT_EQ(ReadBytes(dataDir_ + "other/copy.txt"), Plain("20261214", "09:00:00", 11));
}

// Another program's copy can start while the copy dialog, or its box about
// an existing file, waits for the operator. The dialog's OK then takes
// neither that copy's file nor its queue: it stays open and says why.
TEST_F(CopyQueueTest, ACopyRequestedWhileTheCopyDialogIsOpenKeepsItsFileAndQueue)
{
    PutAs("plain", "20261214", "09:00:00", 11);
    PutAs("plain", "20261214", "12:30:00", 12);
    Today();
    const std::string whole = Plain("20261214", "09:00:00", 11) + Plain("20261214", "12:30:00", 12);
    RequestDuringBox boxes;
    for (const bool duringBox : {false, true}) {
        SCOPED_TRACE(duringBox ? "during the box" : "during the dialog");
        test::WriteBytes(Target("operator.txt"), "kept");
        std::vector<CopyOutcome> heard;
        const auto request = [&] {
            const CopyRequest r{Target("asked.txt"), {"20261214", "000000", "20261214", "235959"}, false};
            EXPECT_EQ(Services().CopyPeriodToFile(r, [&](CopyOutcome o) { heard.push_back(o); }), CopyStart::Started);
        };
        DefaultMessageBoxes().Clear();
        DefaultMessageBoxes().QueueAnswer(MsgResult::Yes);  // overwrite the operator's file
        CopyDialogValues v;
        v.Name1 = Target("operator.txt");
        v.BeginDate = v.EndDate = "20261214";
        v.BeginTime = "000000";
        v.EndTime = "100000";
        if (duringBox)
            boxes.Request = request;
        else
            request();
        SetMessageBoxService(&boxes);
        const bool confirmed = Services().ConfirmCopyDialog(v);
        SetMessageBoxService(nullptr);
        EXPECT_FALSE(confirmed);
        RunQueue();
        EXPECT_EQ(heard, std::vector<CopyOutcome>{CopyOutcome::Completed});
        EXPECT_EQ(ReadBytes(Target("asked.txt")), whole);
        EXPECT_EQ(ReadBytes(Target("operator.txt")), "kept");
        ASSERT_FALSE(DefaultMessageBoxes().Boxes().empty());
        EXPECT_EQ(DefaultMessageBoxes().Boxes().back().text, "A copy is running; start this one when it has ended.");
    }
}

// A copy another program starts while "No Reports found" waits for the
// operator keeps its file open and is heard of at its end.
TEST_F(CopyQueueTest, ACopyRequestedWhileNoReportsFoundIsShownRunsToItsEnd)
{
    PutAs("plain", "20261214", "09:00:00", 11);
    Today();
    std::vector<CopyOutcome> heard;
    RequestDuringBox boxes;
    boxes.Request = [&] {
        const CopyRequest r{Target("asked.txt"), {"20261214", "000000", "20261214", "235959"}, false};
        EXPECT_EQ(Services().CopyPeriodToFile(r, [&](CopyOutcome o) { heard.push_back(o); }), CopyStart::Started);
    };
    SetMessageBoxService(&boxes);
    CopyThroughDialog(Target("operator.txt"), "20261213", "20261213");
    SetMessageBoxService(nullptr);
    ASSERT_TRUE(boxes.Request == nullptr);
    RunQueue();
    EXPECT_TRUE(diskCaptions_.empty());
    EXPECT_EQ(heard, std::vector<CopyOutcome>{CopyOutcome::Completed});
    EXPECT_EQ(ReadBytes(Target("asked.txt")), Plain("20261214", "09:00:00", 11));
}

// "Abort Copying" asks first; the copy it asks about may end while the box
// waits and another program's copy start. The answer aborts only the copy
// it was asked about.
TEST_F(CopyQueueTest, AbortAnsweredAfterTheCopyEndedSparesTheNextCopy)
{
    PutAs("plain", "20261214", "09:00:00", 11);
    Today();
    std::vector<std::pair<std::string, CopyOutcome>> heard;
    const auto request = [&](const std::string& name) {
        const CopyRequest r{Target(name), {"20261214", "000000", "20261214", "235959"}, false};
        EXPECT_EQ(Services().CopyPeriodToFile(r, [&heard, name](CopyOutcome o) { heard.emplace_back(name, o); }),
                  CopyStart::Started);
    };
    request("first.txt");
    RequestDuringBox boxes;
    boxes.Request = [&] {
        RunQueue();
        request("second.txt");
    };
    DefaultMessageBoxes().QueueAnswer(MsgResult::Yes);
    SetMessageBoxService(&boxes);
    Services().AbortCopying();
    SetMessageBoxService(nullptr);
    ASSERT_TRUE(boxes.Request == nullptr);
    EXPECT_TRUE(view_.CopyActive);
    RunQueue();
    EXPECT_EQ(heard, (std::vector<std::pair<std::string, CopyOutcome>>{{"first.txt", CopyOutcome::Completed},
                                                                        {"second.txt", CopyOutcome::Completed}}));
    EXPECT_EQ(ReadBytes(Target("second.txt")), Plain("20261214", "09:00:00", 11));
}

// A queue file that cannot take every report of the period (a full disk)
// starts no copy: a part of the period is never passed off as all of it.
TEST_F(CopyQueueTest, AQueueThatCannotBeWrittenWholeStartsNoCopy)
{
    for (int i = 0; i < 5; ++i)
        PutAs("plain", "20261214", "09:00:0" + std::to_string(i), 11);
    Today();
    std::vector<CopyOutcome> heard;
    const CopyRequest request{Target(), {"20261214", "000000", "20261214", "235959"}, false};
    CopyStart start = CopyStart::Started;
    {
        test::FileSizeLimit full(2 * sizeof(T_CopyQueue_rec) + 5);
        start = Services().CopyPeriodToFile(request, [&](CopyOutcome o) { heard.push_back(o); });
    }
    RunQueue();
    EXPECT_EQ(start, CopyStart::TargetFailed);
    EXPECT_TRUE(heard.empty());
    EXPECT_FALSE(view_.CopyActive);
    EXPECT_FALSE(test::PathExists(dataDir_ + "KsCopQue.IDX"));
    EXPECT_NE(ErrorText().Take().find("CopyFunction1Click+ "), std::string::npos);

    // The dialog's copy says nothing was found no more than it copies a part.
    {
        test::FileSizeLimit full(2 * sizeof(T_CopyQueue_rec) + 5);
        dialog_ = [&](CopyDialogValues& v) {
            v.Name1 = Target("dialog.txt");
            v.BeginDate = v.EndDate = "20261214";
            v.BeginTime = "000000";
            v.EndTime = "235959";
        };
        Services().CopyFunction1Click();
    }
    RunQueue();
    EXPECT_EQ(ReadBytes(Target("dialog.txt")), "");
    EXPECT_TRUE(DefaultMessageBoxes().Boxes().empty());
    EXPECT_FALSE(view_.CopyActive);
}

// A target whose close fails may not hold what it was given: the copy
// does not end as done, whether that happens at its end or at a diskette
// change on the way, and the next diskette is not passed off as the copy.
TEST_F(CopyQueueTest, ATargetThatFailsToCloseEndsTheCopyAsAborted)
{
    for (int i = 0; i < 40; ++i)
        PutAs("plain", "20261214", "09:00:" + LongToText(i, 2, true), 11);
    Today();
    struct Case {
        const char* what;
        int32_t freeKB;  // on the first target; a few KB make it change diskettes on the way
    };
    for (const Case c : {Case{"at the end", 500}, Case{"at a diskette change", 7}}) {
        SCOPED_TRACE(c.what);
        std::remove(Target().c_str());
        std::remove(Target("second.txt").c_str());
        test::WriteBytes(Target(), "");
        char* real = ::realpath(Target().c_str(), nullptr);
        ASSERT_NE(real, nullptr);
        std::snprintf(closeFailsFor, sizeof closeFailsFor, "%s", real);
        std::free(real);
        freeKB_ = [&](const std::string& target) { return target == Target() ? c.freeKB : 500; };
        newTargets_ = {Target("second.txt")};
        diskCaptions_.clear();
        std::vector<CopyOutcome> heard;
        const CopyRequest request{Target(), {"20261214", "000000", "20261214", "235959"}, false};
        ASSERT_EQ(Services().CopyPeriodToFile(request, [&](CopyOutcome o) { heard.push_back(o); }), CopyStart::Started);
        RunQueue();
        closeFailsFor[0] = '\0';
        EXPECT_EQ(heard, std::vector<CopyOutcome>{CopyOutcome::Aborted});
        EXPECT_FALSE(view_.CopyActive);
        EXPECT_FALSE(test::PathExists(dataDir_ + "KsCopQue.IDX"));
        EXPECT_NE(ErrorText().Take().find("CheckCopyQueue+ "), std::string::npos);
    }
}

// A target whose folder is deleted under the running copy takes its writes
// into a file no one can open any more. Removed before anything reached it,
// it goes to the diskette change and the new target gets the whole copy;
// removed after, what it took is lost and the copy ends aborted.
TEST_F(CopyQueueTest, ATargetRemovedPartWayIsNotTakenForACopyDone)
{
    SetDay("20261214");
    std::string all;
    for (int i = 0; i < 10; ++i) {
        const std::string time = "09:00:0" + std::to_string(i);
        Lines lines{HeaderLine("NORTH", "2026-12-14", time), Alarm(11)};
        lines.insert(lines.end(), 60, std::string(70, static_cast<char>('a' + i)));
        Put(lines);
        all += "\x02\r\n";
        for (const std::string& line : lines)
            all += line + "\r\n";
        all += "\x03\r\n";
    }
    Today();
    struct Case {
        const char* what;
        int stepsBefore;  // reports copied before the folder goes
        std::optional<CopyOutcome> outcome;
    };
    for (const Case c : {Case{"before the first write", 1, CopyOutcome::Completed},
                         Case{"after a write", 6, CopyOutcome::Aborted}}) {
        SCOPED_TRACE(c.what);
        const std::string folder = dataDir_ + "usb/";
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        std::remove(Target("second.txt").c_str());
        newTargets_ = {Target("second.txt")};
        diskCaptions_.clear();
        terminal_.clear();
        std::optional<CopyOutcome> outcome;
        const CopyRequest request{folder + "copy.txt", {"20261214", "000000", "20261214", "235959"}, false};
        ASSERT_EQ(Services().CopyPeriodToFile(request, [&](CopyOutcome o) { outcome = o; }), CopyStart::Started);
        for (int i = 0; i < c.stepsBefore; ++i)
            Services().CheckCopyQueue();
        ASSERT_EQ(::unlink((folder + "copy.txt").c_str()), 0);
        ASSERT_EQ(::rmdir(folder.c_str()), 0);
        RunQueue();
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_FALSE(view_.CopyActive);
        if (c.outcome == CopyOutcome::Completed) {
            EXPECT_EQ(diskCaptions_, std::vector<std::string>{"Change Diskette, and give new filename!"});
            const std::string second = ReadBytes(Target("second.txt"));
            EXPECT_TRUE(second == all) << second.size() << " of " << all.size() << " bytes";
        } else {
            EXPECT_NE(terminal_.find("Copying Aborted ! " + folder + "copy.txt was removed"), std::string::npos)
                << terminal_;
        }
    }
}

// The diskette change offers the full target's own name: the operator who
// makes room on it and answers OK goes on in that file, and nothing it took
// already is overwritten.
TEST_F(CopyQueueTest, ATargetGivenAgainAtTheDisketteChangeKeepsWhatItHolds)
{
    std::string all;
    for (int i = 0; i < 40; ++i) {
        PutAs("plain", "20261214", "09:00:" + LongToText(i, 2, true), 11);
        all += Plain("20261214", "09:00:" + LongToText(i, 2, true), 11);
    }
    Today();
    int measured = 0;
    freeKB_ = [&](const std::string&) { return ++measured == 1 ? 7 : 500; };
    newTargets_ = {Target()};
    CopyThroughDialog(Target(), "20261214", "20261214");
    EXPECT_EQ(diskCaptions_, std::vector<std::string>{"Change Diskette, and give new filename!"});
    const std::string copied = ReadBytes(Target());
    EXPECT_TRUE(copied == all) << copied.size() << " of " << all.size() << " bytes";
}

// What a failed target did not take waits until a new one is accepted: a
// diskette refused for its little room gets none of it.
TEST_F(CopyQueueTest, ADisketteRefusedForItsRoomGetsNothingOfTheCopy)
{
    std::string all;
    for (int i = 0; i < 40; ++i) {
        PutAs("plain", "20261214", "09:00:" + LongToText(i, 2, true), 11);
        all += Plain("20261214", "09:00:" + LongToText(i, 2, true), 11);
    }
    Today();
    freeKB_ = [&](const std::string& target) { return target == Target("small.txt") ? 3 : 500; };
    newTargets_ = {Target("small.txt"), Target("good.txt")};
    std::optional<CopyOutcome> outcome;
    const CopyRequest request{"/dev/full", {"20261214", "000000", "20261214", "235959"}, false};
    ASSERT_EQ(Services().CopyPeriodToFile(request, [&](CopyOutcome o) { outcome = o; }), CopyStart::Started);
    RunQueue();
    EXPECT_EQ(outcome, CopyOutcome::Completed);
    EXPECT_EQ(diskCaptions_,
              (std::vector<std::string>{"Change Diskette, and give new filename!", "No Space on Diskette !"}));
    EXPECT_EQ(ReadBytes(Target("small.txt")).size(), 0u);
    const std::string good = ReadBytes(Target("good.txt"));
    EXPECT_TRUE(good == all) << good.size() << " of " << all.size() << " bytes";
}

} // namespace
} // namespace kestova
