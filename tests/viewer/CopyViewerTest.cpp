// The copy as the viewer runs it: the viewing subsystem made at start-up, the
// copy dialog's values handed over as the window would, the idle pass working
// the queue off, and a "Do Now" flat-file export, over a week of reports the
// viewer itself stored. The files and archives are read back byte for byte.

#include "tests/viewer/ViewerTestRig.h"

#include "tests/EventSpin.h"
#include "tests/MessagePeer.h"
#include "tests/StoreTestHelpers.h"
#include "viewer/ViewerMessaging.h"
#include "viewing/ViewingSubsystem.h"

#include <gtest/gtest.h>

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace kestova {
namespace {

using test::ViewerRig;

struct Stored {
    std::string Date, Time;  // yyyymmdd, hh:mm:ss
    std::vector<std::string> Lines;
};

class CopyViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CopyWindowLinks links;
        links.CopyDialog = [this](CopyDialogValues& v) {
            if (cancel_)
                return false;
            if (dialog_)
                dialog_(v);
            return viewing_.Copy()->ConfirmCopyDialog(v);
        };
        links.FlatFileDialog = [this](FlatFileDialogValues& v) { return flatDialog_ && flatDialog_(v); };
        links.EnableCopyMenu = [this](bool enabled) { copyMenu_ = enabled; };
        viewing_.SetCopyWindowLinks(std::move(links));
        rig_.UseViewing(viewing_);
        core_ = &rig_.Start("[Preferences]\r\nFlatFileFlag=TRUE\r\n");
        ASSERT_NE(viewing_.Copy(), nullptr);
        StoreWeek();
    }

    // Two reports a day, Monday 7 to Sunday 13 December, as the exchange
    // sends them; the clock stands on each report's day.
    void StoreWeek()
    {
        for (int day = 7; day <= 13; ++day) {
            for (const char* time : {"09:00:00", "13:00:00"}) {
                const QDate date(2026, 12, day);
                rig_.Clock.Set(QDateTime(date, QTime(14, 0)));
                char alarm[64];
                std::snprintf(alarm, sizeof alarm, "***  ALARM =0042.   %04d", day % 2 ? 11 : 168);
                Stored s{date.toString("yyyyMMdd").toStdString(), time,
                         {test::HeaderLine("NORTH", date.toString("yyyy-MM-dd").toStdString(), time), alarm,
                          "  UNIT " + std::to_string(day) + " " + time, "  END"}};
                std::string framed = "\x02\r\n";
                for (const std::string& line : s.Lines)
                    framed += line + "\r\n";
                core_->Port().Intake().Take(framed + "\x03\r\n", false);
                core_->Timer100MsecTimer();
                stored_.push_back(s);
            }
        }
        rig_.Clock.Set(QDateTime(QDate(2026, 12, 14), QTime(12, 0)));
    }

    // A plain copy of the stored reports from..to (dates and times as text),
    // without those whose alarm line ends in skippedRrn.
    std::string PlainCopy(const std::string& from, const std::string& to, const std::string& skippedRrn = {}) const
    {
        std::string bytes;
        for (const Stored& s : stored_) {
            const std::string at = s.Date + s.Time;
            if (at < from || at > to || (!skippedRrn.empty() && s.Lines[1].ends_with(skippedRrn)))
                continue;
            bytes += "\x02\r\n";
            for (const std::string& line : s.Lines)
                bytes += line + "\r\n";
            bytes += "\x03\r\n";
        }
        return bytes;
    }

    // Idle passes until the copy and the export are over.
    void RunIdle()
    {
        for (int i = 0; i < 100; ++i) {
            core_->AppIdle();
            if (!core_->View().CopyActive && !viewing_.FlatFileDoNow() && !viewing_.FlatFileBusy())
                return;
        }
        ADD_FAILURE() << "the copy did not end";
    }

    static std::string ZipEntry(const std::string& path, std::string* name)
    {
        int error = 0;
        zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
        if (!archive)
            return "<no archive>";
        std::string bytes;
        zip_stat_t st;
        if (zip_get_num_entries(archive, 0) == 1 && zip_stat_index(archive, 0, 0, &st) == 0) {
            *name = st.name;
            EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
            zip_file_t* f = zip_fopen_index(archive, 0, 0);
            bytes.resize(st.size);
            if (!f || zip_fread(f, bytes.data(), st.size) != static_cast<zip_int64_t>(st.size))
                bytes = "<unreadable>";
            if (f)
                zip_fclose(f);
        }
        zip_close(archive);
        return bytes;
    }

    ViewerRig rig_;
    ViewingSubsystem viewing_;
    ViewerCore* core_ = nullptr;
    std::vector<Stored> stored_;
    std::function<void(CopyDialogValues&)> dialog_;
    std::function<bool(FlatFileDialogValues&)> flatDialog_;
    bool copyMenu_ = true;
    bool cancel_ = false;
};

TEST_F(CopyViewerTest, ACopyThroughTheDialogHoldsThePeriodByteForByte)
{
    const std::string target = rig_.DataDir + "Week.Copy";
    dialog_ = [&](CopyDialogValues& v) {
        v.Name1 = target;
        v.BeginDate = "20261208";
        v.BeginTime = "10";
        v.EndDate = "20261212";
        v.EndTime = "12";  // up to 12:99:99
    };
    viewing_.CopyFunction1Click();
    ASSERT_TRUE(core_->View().CopyActive);
    // One copy at a time: the menu now only brings the progress forward.
    dialog_ = [](CopyDialogValues&) { ADD_FAILURE() << "a second dialog"; };
    viewing_.CopyFunction1Click();
    RunIdle();
    const std::string expected = PlainCopy("2026120810", "2026121212:99:99");
    EXPECT_EQ(std::count(expected.begin(), expected.end(), '\x02'), 8);
    EXPECT_EQ(test::ReadBytes(target), expected);
    EXPECT_FALSE(test::PathExists(rig_.DataDir + "KsCopQue.IDX"));
    // The dialog's period is offered again.
    dialog_ = [](CopyDialogValues& v) {
        EXPECT_EQ(v.BeginDate, "20261208");
        EXPECT_EQ(v.EndTime, "12");
    };
    viewing_.CopyFunction1Click();
}

// The dialog works on its own values, so Cancel has nothing to undo: the
// settings of the run stay, also those not yet written to the file (the help
// folder Help Setup chose, the direct printing the start-up turned off).
TEST_F(CopyViewerTest, CancellingTheCopyDialogKeepsTheSettingsOfTheRun)
{
    ViewerSettings& s = core_->Settings();
    // The file asks for direct printing (the key's default is on).
    std::string ini = test::ReadBytes(rig_.DataDir + "Kestovac.INI");
    if (const auto at = ini.find("DirectPrint=FALSE"); at != std::string::npos)
        ini.replace(at, 17, "DirectPrint=TRUE");
    test::WriteBytes(rig_.DataDir + "Kestovac.INI", ini);
    s.Help_RRN_location = rig_.Root + "help/";
    s.DirectPrint = false;
    cancel_ = true;
    viewing_.CopyFunction1Click();
    EXPECT_EQ(s.Help_RRN_location, rig_.Root + "help/");
    EXPECT_FALSE(s.DirectPrint);
    EXPECT_FALSE(core_->View().CopyActive);
}

TEST_F(CopyViewerTest, ACopyLeavesOutTheReportsOfAnExcludedRrnAsTheViewDoes)
{
    ASSERT_NE(viewing_.Exclusion(), nullptr);
    ASSERT_TRUE(viewing_.Exclusion()->Add("168"));
    const std::string target = rig_.DataDir + "Week.Copy";
    dialog_ = [&](CopyDialogValues& v) {
        v.Name1 = target;
        v.BeginDate = "20261208";
        v.BeginTime = "000000";
        v.EndDate = "20261211";
        v.EndTime = "235959";
    };
    viewing_.CopyFunction1Click();
    RunIdle();
    const std::string expected = PlainCopy("20261208", "20261211~", "0168");
    EXPECT_EQ(std::count(expected.begin(), expected.end(), '\x02'), 4);  // the two odd days only
    EXPECT_EQ(test::ReadBytes(target), expected);
}

TEST_F(CopyViewerTest, ADoNowExportZipsEachNamedExchangesPlainCopy)
{
    flatDialog_ = [](FlatFileDialogValues& v) {
        v.DoNow = true;
        v.Begin = QDateTime(QDate(2026, 12, 8), QTime(0, 0));
        v.End = QDateTime(QDate(2026, 12, 10), QTime(0, 0));
        return true;
    };
    viewing_.FlatFile2Click();
    EXPECT_FALSE(copyMenu_);
    RunIdle();
    const std::string txt = rig_.DataDir + "FlatFiles/NORTH_20261208_20261210.txt";
    const std::string zip = rig_.DataDir + "FlatFiles/NORTH_20261208_20261210.zip";
    EXPECT_FALSE(test::PathExists(txt));
    std::string name;
    const std::string expected = PlainCopy("20261208", "20261210~");
    EXPECT_EQ(std::count(expected.begin(), expected.end(), '\x02'), 6);
    EXPECT_EQ(ZipEntry(zip, &name), expected);
    EXPECT_EQ(name, "NORTH_20261208_20261210.txt");
    EXPECT_TRUE(copyMenu_);
    EXPECT_EQ(core_->View().CurrentExchange, 0);
}

// "Do Now" pressed while an export runs is not taken silently: the operator
// is told, and the running export ends as it was asked for.
TEST_F(CopyViewerTest, ADoNowAskedForDuringAnExportIsToldNotDropped)
{
    const auto period = [](int first, int last) {
        return [first, last](FlatFileDialogValues& v) {
            v.DoNow = true;
            v.Begin = QDateTime(QDate(2026, 12, first), QTime(0, 0));
            v.End = QDateTime(QDate(2026, 12, last), QTime(0, 0));
            return true;
        };
    };
    flatDialog_ = period(8, 10);
    viewing_.FlatFile2Click();
    viewing_.FlatFileExportStep();
    ASSERT_TRUE(core_->View().CopyActive);
    rig_.Boxes.Clear();
    flatDialog_ = period(11, 12);
    viewing_.FlatFile2Click();
    const auto boxes = rig_.Boxes.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "A flat file export is running; Do Now was not started.");
    RunIdle();
    std::string name;
    EXPECT_EQ(ZipEntry(rig_.DataDir + "FlatFiles/NORTH_20261208_20261210.zip", &name),
              PlainCopy("20261208", "20261210~"));
    EXPECT_FALSE(test::PathExists(rig_.DataDir + "FlatFiles/NORTH_20261211_20261212.txt"));
    EXPECT_TRUE(copyMenu_);
}

// A requester may name the viewer's own service for the acknowledgement. The
// viewer serves that service on its own thread: it carries the text out on
// its topic rather than wait for an answer from itself.
TEST_F(CopyViewerTest, AnAcknowledgementOnTheViewersOwnServiceIsCarriedOutThere)
{
    ASSERT_NE(core_->Messaging(), nullptr);
    const std::string ok = test::PeerFrame(0x82, std::string(1, '\1'));
    std::vector<std::optional<std::string>> answers;
    std::atomic<bool> done{false};
    std::thread requester([&] {
        const int fd = test::PeerConnect(rig_.LockDir + "d-KESTOVA");
        for (const std::string& frame :
             {test::PeerFrame(0x02, "KestovaTopic"),
              test::PeerFrame(0x03, "IDENTITY KESTOVA KESTOVATOPIC ITM IDENTITY REQ TOP ITM NEXT"),
              test::PeerFrame(0x03, "COPY " + rig_.DataDir + "None.txt 20000101 000000 20000101 235959 0 0")}) {
            test::PeerWrite(fd, frame);
            answers.push_back(test::PeerReadFrame(fd, 3000));
        }
        ::close(fd);
        done = true;
    });
    const bool finished = test::SpinUntil([&] { return done.load(); }, {}, 15000);
    requester.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(answers, std::vector<std::optional<std::string>>(3, ok));
    // The acknowledgement, itself an IDENTITY, named the next target.
    const DdeInterface& dde = core_->Messaging()->Dde();
    EXPECT_TRUE(test::SpinUntil([&] { return dde.DdeReplyService() == "REQ"; }, {}, 2000));
    EXPECT_EQ(dde.DdeReplyTopic(), "TOP");
    EXPECT_EQ(dde.XEdit(), std::vector<std::string>{"NEXT"});
}

// The acknowledgement may itself be a COPY on the viewer's own service: once
// the requested copy has ended, the second period is copied as asked.
TEST_F(CopyViewerTest, AnAcknowledgementThatIsACopyOnTheViewersOwnServiceCopiesItsPeriod)
{
    ASSERT_NE(core_->Messaging(), nullptr);
    std::atomic<bool> done{false};
    std::thread requester([&] {
        const int fd = test::PeerConnect(rig_.LockDir + "d-KESTOVA");
        for (const std::string& frame :
             {test::PeerFrame(0x02, "KestovaTopic"),
              test::PeerFrame(0x03, "IDENTITY KESTOVA KESTOVATOPIC ITM COPY " + rig_.DataDir +
                                        "Ack.txt 20261208 000000 20261208 235959"),
              test::PeerFrame(0x03, "COPY " + rig_.DataDir + "First.txt 20261207 000000 20261207 235959 0 0")}) {
            test::PeerWrite(fd, frame);
            test::PeerReadFrame(fd, 3000);
        }
        ::close(fd);
        done = true;
    });
    const bool finished = test::SpinUntil([&] { return done.load(); }, {}, 15000);
    requester.join();
    ASSERT_TRUE(finished);
    RunIdle();
    EXPECT_EQ(test::ReadBytes(rig_.DataDir + "First.txt"), PlainCopy("20261207", "20261207~"));
    // Its words come upper-cased; the file is made in the folder named.
    EXPECT_TRUE(test::SpinUntil([&] { return test::PathExists(rig_.DataDir + "ACK.TXT"); }, {}, 2000));
    RunIdle();
    EXPECT_EQ(test::ReadBytes(rig_.DataDir + "ACK.TXT"), PlainCopy("20261208", "20261208~"));
    const DdeInterface& dde = core_->Messaging()->Dde();
    EXPECT_EQ(dde.DdeReplyService(), "");
    EXPECT_FALSE(dde.DdeCopyRequested());
}

} // namespace
} // namespace kestova
