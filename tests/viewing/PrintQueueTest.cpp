// Printing stored reports: the queue file byte for byte and the index marks,
// the store moving queued records, "Print Job", the start-up's clear and
// resume, the paper on a recording canvas, the document's end, print-to-file
// through the copy buffer, and the narrow font's pairing.

#include "tests/GroupAccounts.h"
#include "tests/core/store/ReportStoreFixture.h"

#include "core/TextRoutines.h"
#include "core/store/DayFiles.h"
#include "platform/ErrorLog.h"
#include "platform/MessageBox.h"
#include "tests/TestFiles.h"
#include "tests/NoFreeDescriptors.h"
#include "tests/FailingReads.h"
#include "tests/UnreadPipe.h"
#include "viewing/CopyQueueFile.h"
#include "viewing/PrintFonts.h"
#include "viewing/PrintQueue.h"
#include "viewing/PrintRecordingCanvas.h"
#include "viewing/ViewIndexFollower.h"
#include "viewing/ViewState.h"
#include "viewing/ViewingSubsystem.h"

#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestova {
namespace {

using test::HeaderLine;
using test::ReadBytes;
using Op = PrintRecordingCanvas::Op;

// The alarm line with sequence number seq.
std::string AlarmSeq(int rrn, int seq)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "***  ALARM =%04d.   %04d", seq, rrn);
    return buf;
}

std::string QueueRecordBytes(const std::string& date, int32_t indexRec, uint8_t flags, uint8_t exchange, uint8_t state)
{
    std::string b(1, '\x08');
    b += date;
    b.append(reinterpret_cast<const char*>(&indexRec), 4);
    b += static_cast<char>(flags);
    b += static_cast<char>(exchange);
    b += static_cast<char>(state);
    return b;
}

class PrintQueueTest : public test::ReportStoreFixture {
protected:
    void SetUp() override
    {
        ReportStoreFixture::SetUp();
        activity_ = std::make_unique<ViewingActivity>(view_, queueState_);
        MakeStore(*activity_);
        follower_ = std::make_unique<ViewIndexFollower>(dataDir_, view_);
        store_->AddListener(*follower_);
        DefaultMessageBoxes().Clear();
        settings_.ComPortName = "COMA";
        settings_.PrinterName = "Office";
        MakeQueue();
    }

    void MakeQueue()
    {
        PrintLinks links;
        links.Caption = [] { return std::string("Kestova NORTH"); };
        links.File.Status = [this](const std::string& t) { statuses_.push_back(t); };
        links.File.FreeKB = [this](const std::string&) { return freeKB_; };
        links.File.ChangeDiskette = [this](const std::string& caption, const std::string&) -> std::optional<std::string> {
            captions_.push_back(caption);
            if (nextTargets_.empty())
                return std::nullopt;
            std::string next = nextTargets_.front();
            nextTargets_.erase(nextTargets_.begin());
            freeKB_ = 1000;
            return next;
        };
        queue_ = QueueWith(std::move(links));
    }

    // A queue on the fixture's flags, settings and canvas with the test's own
    // links.
    std::unique_ptr<PrintQueue> QueueWith(PrintLinks links)
    {
        return std::make_unique<PrintQueue>(
            view_, queueState_,
            PrintFlags{flags_.ready, flags_.toFile, flags_.jobOpen, flags_.endRequested, flags_.timer}, dataDir_,
            settings_, tables_, canvas_, std::move(links));
    }

    // Stores a report at time with extra lines after the alarm line.
    void PutAt(const std::string& time, const Lines& body = {"SOME TEXT"}, int seq = 42, const std::string& exch = "NORTH")
    {
        Lines lines{HeaderLine(exch, "2026-12-14", time), AlarmSeq(168, seq)};
        lines.insert(lines.end(), body.begin(), body.end());
        Put(lines);
    }

    // A report of 09:30 filed into the day as the collector files it, past
    // this store and without a word to the view or the queue.
    void FileLateReportAsTheCollector()
    {
        T_ReportIndex_rec late{};
        late.SetTime("093000");
        late.SetDate("20261214");
        late.Flags = IdxFlagNamedSubDir | IdxFlagSubDir;
        late.Exchange = 1;
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Day() + "NORTH/")));
        ASSERT_TRUE(StoreReportEntry(Day() + "NORTH/20261214.00", Index(), late,
                                     {HeaderLine("NORTH", "2026-12-14", "09:30:00"), "LATE", "\x03", "", ""},
                                     StoreOptions{.Compress = false, .ZippedReports = true})
                        .Index.Ok);
    }

    // Views record recNo of the day as the walk leaves it.
    void View(int32_t recNo)
    {
        view_.ViewMode = true;
        view_.Nav.CurrentDay = "20261214";
        view_.Nav.CurrentDayFolder = Day();
        view_.Nav.CurrentRecNo = recNo;
        view_.Nav.IndexRecView = *ReadIndexRecord(Index(), recNo);
    }

    void Queue(int32_t recNo)
    {
        View(recNo);
        queue_->PutIntoPrintQueue();
    }

    // The viewing subsystem on the fixture's day, printing to "print.txt"
    // as the copy dialog's page 2 chooses it; copy holds the test's own links.
    void StartPrintingToFile(ViewingSubsystem& viewing, ViewerSettingsFile& file, CopyWindowLinks copy)
    {
        copy.CopyDialog = [&viewing, this](CopyDialogValues& v) {
            v.Page = 2;
            v.Name2 = dataDir_ + "print.txt";
            return viewing.Copy()->ConfirmCopyDialog(v);
        };
        viewing.SetCopyWindowLinks(copy);
        PrintWindowLinks print;
        print.Canvas = &canvas_;
        viewing.SetPrintLinks(print);
        viewing.AttachView(view_);
        viewing.StartViewEngine(ViewEngineParts{view_, dataDir_, settings_, tables_, {}, {}, {}, {}, nullptr, &file,
                                                nullptr, {}, {}, &queueState_});
        viewing.CopyFunction1Click();
        ASSERT_TRUE(viewing.PrintToFile());
    }

    // Steps until the worker is done; the number of steps.
    int PrintAll()
    {
        int steps = 0;
        while (!queue_->CheckPrintQueue() && ++steps < 1000000) {
        }
        return steps;
    }
    // Steps until the worker is done, then the document goes to the printer
    // as a close hands it over, the queue file kept: its reports are printed.
    void PrintAndHandOver()
    {
        PrintAll();
        queue_->CloseOutput();
    }
    // The printer timer's stages after a queue is printed: the document
    // ends and the queue file goes, ready for the next round of a test.
    void EndDocument()
    {
        for (int i = 0; i < 21; ++i)
            queue_->PrinterTimerStage();
    }

    std::string QueuePath() const { return dataDir_ + "KsPrtQue.IDX"; }
    std::string IndexBytes(int32_t recNo) const
    {
        return ReadBytes(Index()).substr(static_cast<std::size_t>(recNo) * 40, 40);
    }
    // Until another descriptor waits for the index's lock, as /proc/locks
    // shows; false after ten seconds.
    bool WaitForIndexWaiter() const
    {
        struct stat st {};
        if (::stat(Index().c_str(), &st) != 0)
            return false;
        const std::string inode = ":" + std::to_string(st.st_ino) + " ";
        for (int tries = 0; tries < 10000; ++tries) {
            std::ifstream locks("/proc/locks");
            for (std::string line; std::getline(locks, line);) {
                if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // The non-empty texts of the documents' pages.
    std::vector<std::string> PrintedTexts() const
    {
        std::vector<std::string> all;
        for (const auto& page : canvas_.Pages())
            all.insert(all.end(), page.begin(), page.end());
        return all;
    }

    struct {
        bool ready = true, toFile = false, jobOpen = false, endRequested = false;
        int16_t timer = 0;
    } flags_;
    ViewState view_;
    PrintQueueState queueState_;
    std::unique_ptr<ViewingActivity> activity_;
    std::unique_ptr<ViewIndexFollower> follower_;
    PrintRecordingCanvas canvas_{{"Office", "Lab"}, 7200, 100};
    std::unique_ptr<PrintQueue> queue_;
    std::vector<std::string> statuses_, captions_, nextTargets_;
    int32_t freeKB_ = 100000;
};

TEST_F(PrintQueueTest, QueueFileAndIndexMarksByteForByte)
{
    PutAt("10:00:00");
    PutAt("11:00:00", {"SECOND"});
    const std::string before0 = IndexBytes(0);
    Queue(1);
    Queue(0);

    const T_ReportIndex_rec r0 = *ReadIndexRecord(Index(), 0), r1 = *ReadIndexRecord(Index(), 1);
    EXPECT_EQ(ReadBytes(QueuePath()), QueueRecordBytes("20261214", 1, r1.Flags, 1, 0)
                                          + QueueRecordBytes("20261214", 0, r0.Flags, 1, 0));
    EXPECT_EQ(r1.PrintState & 1, 1);
    EXPECT_EQ(int32_t{r1.PrintQueueRec}, 0);
    EXPECT_EQ(int32_t{r0.PrintQueueRec}, 1);
    // The view's own copy of the record carries the mark too.
    EXPECT_EQ(view_.Nav.IndexRecView.PrintState & 1, 1);
    EXPECT_EQ(int32_t{view_.Nav.IndexRecView.PrintQueueRec}, 1);
    // Only PrintState and PrintQueueRec changed in the record.
    std::string expected0 = before0;
    expected0[29] = static_cast<char>(before0[29] | 1);
    const int32_t one = 1;
    std::memcpy(expected0.data() + 32, &one, 4);
    EXPECT_EQ(IndexBytes(0), expected0);
    EXPECT_TRUE(queueState_.PrintQueOpen);

    PrintAndHandOver();
    EXPECT_EQ(ReadBytes(QueuePath()), QueueRecordBytes("20261214", 1, r1.Flags, 1, 1)
                                          + QueueRecordBytes("20261214", 0, r0.Flags, 1, 1));
    EXPECT_EQ(ReadIndexRecord(Index(), 0)->PrintState & 1, 0);
    EXPECT_EQ(ReadIndexRecord(Index(), 1)->PrintState & 1, 0);
    EXPECT_EQ(queue_->PrintedCount(), 2);
    EXPECT_EQ(statuses_.back(), "FilePrinting 00002");
    const auto texts = PrintedTexts();
    ASSERT_GE(texts.size(), 6u);
    EXPECT_EQ(texts[2], "SECOND");  // the queue's order
}

// A report stored with an earlier time moves the queued record up by one:
// the entry follows it, and the end of printing clears the mark of the
// queued report, never writing over the record now in its old place.
TEST_F(PrintQueueTest, StoreMovingRecordsKeepsEntriesRight)
{
    PutAt("10:00:00", {"FIRST"});
    PutAt("12:00:00", {"QUEUED"});
    for (const bool duringPrint : {false, true}) {
        SCOPED_TRACE(duringPrint ? "moved while printing" : "moved before printing");
        const int32_t queued = IndexRecordCount(Index()) - 1;
        canvas_ = PrintRecordingCanvas({"Office"}, 7200, 100);
        Queue(queued);
        if (duringPrint) {
            // The worker has read the index record and opened the report.
            for (int i = 0; i < 3; ++i)
                queue_->CheckPrintQueue();
        }
        PutAt("11:00:00", {"INSERTED"});
        const int32_t moved = queued + 1;
        const std::string inserted = IndexBytes(queued);
        EXPECT_EQ(int32_t{ReadPrintQueueEntry(dataDir_, queue_->PrintQueSize() - 1)->IndexRec}, moved);
        PrintAndHandOver();
        EXPECT_EQ(IndexBytes(queued), inserted);
        EXPECT_EQ(ReadIndexRecord(Index(), moved)->PrintState & 1, 0);
        const auto texts = PrintedTexts();
        EXPECT_NE(std::find(texts.begin(), texts.end(), "QUEUED"), texts.end());
        EndDocument();
    }
}

// Each entry follows its own report when the store moves records, also where
// the records' marks name one entry for two reports: a mark left by a queue
// file removed by hand, or a report queued twice (its mark names the later
// entry).
TEST_F(PrintQueueTest, EveryEntryFollowsItsReportWhenRecordsMove)
{
    for (const bool leftover : {true, false}) {
        SCOPED_TRACE(leftover ? "a mark left by a removed queue file" : "a report queued twice");
        ::unlink(Index().c_str());
        PutAt("10:00:00", {"FIRST"});
        PutAt("10:01:00", {"WANTED"});
        PutAt("10:02:00", {"OTHER"});
        canvas_ = PrintRecordingCanvas({"Office"});
        if (leftover) {
            Queue(2);
            ::unlink(QueuePath().c_str());
            queue_->InitPrintQueue();
            ASSERT_EQ(ReadIndexRecord(Index(), 2)->PrintState & 1, 1);
        } else {
            Queue(1);
        }
        Queue(1);
        PutAt("09:00:00", {"INSERTED"});
        EXPECT_EQ(int32_t{ReadPrintQueueEntry(dataDir_, 0)->IndexRec}, 2);
        PrintAll();
        const auto texts = PrintedTexts();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "WANTED"), leftover ? 1 : 2);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "OTHER") + std::count(texts.begin(), texts.end(), "FIRST"), 0);
        EndDocument();
    }
}

TEST_F(PrintQueueTest, EntryWhoseRecordIsGoneIsSkipped)
{
    PutAt("10:00:00");
    Queue(0);
    T_PrintQueue_rec stale = *ReadPrintQueueEntry(dataDir_, 0);
    stale.IndexRec = 7;
    WritePrintQueueEntry(dataDir_, 0, stale);
    PrintAll();
    EXPECT_TRUE(PrintedTexts().empty());
    EXPECT_EQ(ReadPrintQueueEntry(dataDir_, 0)->State, 1);
    EXPECT_EQ(queue_->PrintedCount(), 0);
}

// No document can be started: the report stays queued and marked, the idle
// pass gives up for now, and the report prints once a printer is there.
TEST_F(PrintQueueTest, ReportWaitsWhileNoDocumentCanBeStarted)
{
    PutAt("10:00:00", {"WAITING"});
    canvas_ = PrintRecordingCanvas({}, 7200, 100);
    Queue(0);
    EXPECT_LT(PrintAll(), 10);
    EXPECT_EQ(ReadPrintQueueEntry(dataDir_, 0)->State, 0);
    EXPECT_EQ(ReadIndexRecord(Index(), 0)->PrintState & 1, 1);
    EXPECT_EQ(queue_->PrintQueDone(), 0);
    EXPECT_EQ(queue_->PrintedCount(), 0);
    EXPECT_TRUE(queueState_.PrintQueOpen);
    EXPECT_FALSE(flags_.jobOpen);
    EXPECT_NE(ErrorText().Take().find("CheckPrintQueue"), std::string::npos);
    PrintAll();  // the next idle pass: tried again, not logged again
    EXPECT_TRUE(ErrorText().Empty());
    EXPECT_EQ(ReadPrintQueueEntry(dataDir_, 0)->State, 0);

    canvas_ = PrintRecordingCanvas({"Office"}, 7200, 100);
    PrintAndHandOver();
    const auto texts = PrintedTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "WAITING"), 1);
    EXPECT_EQ(ReadPrintQueueEntry(dataDir_, 0)->State, 1);
    EXPECT_EQ(ReadIndexRecord(Index(), 0)->PrintState & 1, 0);
}

TEST_F(PrintQueueTest, OnCollectorLinkTheIndexIsNotWritten)
{
    PutAt("10:00:00");
    settings_.ComPortName = "COMC";
    const std::string index = ReadBytes(Index());
    Queue(0);
    PrintAndHandOver();
    EXPECT_EQ(ReadBytes(Index()), index);
    EXPECT_EQ(ReadPrintQueueEntry(dataDir_, 0)->State, 1);
    EXPECT_FALSE(PrintedTexts().empty());
}

// On the collector link the collector files a late report before a queued
// one and renumbers no queue entry: the queued report is printed all the
// same, not the one now at its old number.
TEST_F(PrintQueueTest, OnCollectorLinkAReportFiledBeforeAQueuedOneDoesNotTakeItsPlace)
{
    PutAt("10:00:00", {"FIRST"});
    PutAt("11:00:00", {"QUEUED"});
    settings_.ComPortName = "COMC";
    Queue(1);
    // The same insert as the collector's, through this store.
    settings_.ComPortName = "COMA";
    PutAt("09:00:00", {"LATE"});
    settings_.ComPortName = "COMC";
    PrintAndHandOver();
    const auto texts = PrintedTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "QUEUED"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "FIRST"), 0);
    EXPECT_EQ(ReadPrintQueueEntry(dataDir_, 0)->State, 1);
}

// The collector files a late report before the one on the screen and tells
// the view nothing: the report on the screen is the one queued and marked,
// also for a later run that no longer knows what was on the screen.
TEST_F(PrintQueueTest, AReportTheCollectorFiledBeforeTheViewedOneIsNotQueuedInItsPlace)
{
    PutAt("10:00:00", {"FIRST"});
    PutAt("11:00:00", {"VIEWED"});
    View(1);
    FileLateReportAsTheCollector();
    queue_->PutIntoPrintQueue();
    const int32_t queued = ReadPrintQueueEntry(dataDir_, 0)->IndexRec;
    EXPECT_EQ(queued, 2);
    EXPECT_EQ(ReadIndexRecord(Index(), 1)->PrintState, 0);
    EXPECT_EQ(ReadIndexRecord(Index(), 2)->PrintState, 1);

    // The next run resumes the queue.
    MakeQueue();
    DefaultMessageBoxes().QueueAnswer(MsgResult::No);
    queue_->InitPrintQueue();
    PrintAndHandOver();
    const auto texts = PrintedTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "VIEWED"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "LATE"), 0);
    EXPECT_EQ(ReadIndexRecord(Index(), 2)->PrintState, 0);
}

// A report the collector filed before a queued one after it was queued, and
// a run that resumes the queue without knowing what it had queued: the
// queued report is printed, found by its mark.
TEST_F(PrintQueueTest, AResumedQueuePrintsItsReportAfterTheCollectorFiledOneBeforeIt)
{
    PutAt("10:00:00", {"FIRST"});
    PutAt("11:00:00", {"QUEUED"});
    Queue(1);
    FileLateReportAsTheCollector();

    MakeQueue();
    DefaultMessageBoxes().QueueAnswer(MsgResult::No);
    queue_->InitPrintQueue();
    PrintAndHandOver();
    const auto texts = PrintedTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "QUEUED"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "FIRST"), 0);
    const int32_t printedAt = ReadPrintQueueEntry(dataDir_, 0)->IndexRec;
    EXPECT_EQ(printedAt, 2);
    EXPECT_EQ(ReadIndexRecord(Index(), 2)->PrintState, 0);
}

// A resumed queue whose report was queued twice, so that its record bears
// the later entry's number, after a cleared queue had marked a later report:
// each entry prints the report it names, not the once-marked one.
TEST_F(PrintQueueTest, AResumedQueuePrintsAReportQueuedTwiceNotOneMarkedByAClearedQueue)
{
    PutAt("10:00:00", {"WANTED"});
    PutAt("10:01:00", {"LEFT"});
    Queue(1);
    DefaultMessageBoxes().QueueAnswer(MsgResult::Yes);
    queue_->ClearPrintQueue();
    queue_->InitPrintQueue();
    ASSERT_EQ(ReadIndexRecord(Index(), 1)->PrintState & 1, 0);
    Queue(0);
    Queue(0);

    MakeQueue();
    DefaultMessageBoxes().Clear();
    DefaultMessageBoxes().QueueAnswer(MsgResult::No);
    queue_->InitPrintQueue();
    PrintAll();
    const auto texts = PrintedTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "WANTED"), 2);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "LEFT"), 0);
    EXPECT_EQ(int32_t{ReadPrintQueueEntry(dataDir_, 0)->IndexRec}, 0);
}

// A resumed queue, so that the run knows its reports only by the records'
// marks, after a late report moved them: each entry prints its own report,
// not the one now at the number it was queued with.
TEST_F(PrintQueueTest, AResumedQueuePrintsItsReportsAfterALateReportMovedThem)
{
    struct Case {
        const char* what;
        bool twice;            // the report was queued twice before the restart
        bool byTheCollector;   // else the viewer's own store files the late report
        bool queueTheNewOccupant;  // the report now at the old number is queued after
    };
    for (const Case& c : {Case{"queued twice, the viewer files", true, false, false},
                          Case{"queued twice, the collector files", true, true, false},
                          Case{"the collector files, the report now in its place is queued", false, true, true}}) {
        SCOPED_TRACE(c.what);
        ::unlink(Index().c_str());
        ::unlink(QueuePath().c_str());
        queueState_.PrintQueOpen = false;
        MakeQueue();
        PutAt("10:00:00", {"FIRST"});
        PutAt("10:01:00", {"WANTED"});
        PutAt("10:02:00", {"OTHER"});
        canvas_ = PrintRecordingCanvas({"Office"});
        Queue(1);
        if (c.twice)
            Queue(1);

        MakeQueue();
        queue_->InitPrintQueue();
        if (c.byTheCollector)
            FileLateReportAsTheCollector();
        else
            PutAt("09:00:00", {"INSERTED"});
        if (c.queueTheNewOccupant)
            Queue(1);
        PrintAndHandOver();
        const auto texts = PrintedTexts();
        const auto count = [&](const char* text) { return std::count(texts.begin(), texts.end(), text); };
        EXPECT_EQ(count("WANTED"), c.twice ? 2 : 1);
        EXPECT_EQ(count("FIRST"), c.queueTheNewOccupant ? 1 : 0);
        EXPECT_EQ(count("OTHER") + count("LATE") + count("INSERTED"), 0);
        for (const T_ReportIndex_rec& r : ReadIndexFile(Index()))
            EXPECT_EQ(r.PrintState & 1, 0);
        EndDocument();
    }
}

// A queue deleted before it was printed, at the start or by an aborted
// print-to-file, takes its marks off the records: a later queue would take
// them for its own entries'.
TEST_F(PrintQueueTest, ADeletedQueueLeavesNoMarks)
{
    for (const bool aborted : {false, true}) {
        SCOPED_TRACE(aborted ? "aborted print-to-file" : "cleared at the start");
        ::unlink(Index().c_str());
        ::unlink(QueuePath().c_str());
        queueState_.PrintQueOpen = false;
        MakeQueue();
        PutAt("10:00:00", {"FIRST"});
        PutAt("10:01:00", {"SECOND"});
        if (aborted) {
            ASSERT_TRUE(queue_->StartPrintToFile(dataDir_ + "print.txt", CopyOutput::Mode::Overwrite));
        }
        Queue(0);
        Queue(1);
        Queue(1);
        if (aborted) {
            queue_->StopPrintToFile();
        } else {
            MakeQueue();
            DefaultMessageBoxes().Clear();
            DefaultMessageBoxes().QueueAnswer(MsgResult::Yes);
            queue_->ClearPrintQueue();
        }
        EXPECT_FALSE(test::PathExists(QueuePath()));
        for (const T_ReportIndex_rec& r : ReadIndexFile(Index()))
            EXPECT_EQ(r.PrintState & 1, 0);
    }
}

// The collector files a report before the one being printed: the printed
// report's record loses its queue mark all the same.
TEST_F(PrintQueueTest, APrintedReportLosesItsMarkAfterTheCollectorFiledOneBeforeItMidPrint)
{
    PutAt("10:00:00", {"FIRST"});
    PutAt("11:00:00", {"QUEUED", "MORE", "AND MORE"});
    Queue(1);
    for (int step = 0; step < 4; ++step)
        ASSERT_FALSE(queue_->CheckPrintQueue());
    FileLateReportAsTheCollector();
    PrintAndHandOver();
    const auto texts = PrintedTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "QUEUED"), 1);
    for (int32_t n = 0; n < 3; ++n)
        EXPECT_EQ(ReadIndexRecord(Index(), n)->PrintState, 0) << n;
}

// The other program files a late report while a queue mark is being set or
// cleared: the mark lands on the report meant, and no record of the index is
// lost or doubled. The insert comes while the step waits for the index.
TEST_F(PrintQueueTest, AMarkChangedWhileTheOtherProgramFilesALateReportLosesNoRecord)
{
    for (const bool printing : {false, true}) {
        SCOPED_TRACE(printing ? "clearing the mark after printing" : "setting the mark when queued");
        ::unlink(Index().c_str());
        ::unlink(QueuePath().c_str());
        queueState_.PrintQueOpen = false;
        MakeQueue();
        PutAt("10:00:00", {"FIRST"});
        PutAt("11:00:00", {"QUEUED"});
        const T_ReportIndex_rec first = *ReadIndexRecord(Index(), 0), queued = *ReadIndexRecord(Index(), 1);
        View(1);
        if (printing)
            queue_->PutIntoPrintQueue();

        T_ReportIndex_rec late = first;
        late.SetTime("093000");
        late.Position = 99;
        {
            FileHandle held(LockStoreFile(Index(), O_RDWR));
            ASSERT_TRUE(held.ok());
            std::thread step([&] {
                if (printing)
                    PrintAndHandOver();
                else
                    queue_->PutIntoPrintQueue();
            });
            const bool waited = WaitForIndexWaiter();
            struct stat st {};
            ::fstat(held.get(), &st);
            StoreFile file{.Fd = held.get(), .Size = st.st_size, .LastTime = {}};
            const bool inserted = InsertIndexRecord(&file, late).Ok;
            held.Reset();
            step.join();
            ASSERT_TRUE(waited);
            ASSERT_TRUE(inserted);
        }

        const std::vector<T_ReportIndex_rec> recs = ReadIndexFile(Index());
        ASSERT_EQ(recs.size(), 3u);
        EXPECT_TRUE(SameStoredEntry(recs[0], late));
        EXPECT_TRUE(SameStoredEntry(recs[1], first));
        EXPECT_TRUE(SameStoredEntry(recs[2], queued));
        EXPECT_EQ(recs[1].PrintState & 1, 0);
        EXPECT_EQ(recs[2].PrintState & 1, printing ? 0 : 1);
        EXPECT_EQ(int32_t{recs[2].PrintQueueRec}, 0);
    }
}
TEST_F(PrintQueueTest, PrintJobQueuesTheSequenceNumberOfTheExchange)
{
    PutAt("10:00:00", {"A"}, 7);
    PutAt("10:01:00", {"B"}, 8);
    PutAt("10:02:00", {"C"}, 7);
    PutAt("10:03:00", {"D"}, 7, "SOUTH");
    PutAt("10:04:00", {"E"}, 0);
    tables_.ExchangeNames[2] = "SOUTH";
    struct Case {
        const char* what;
        int32_t viewed;
        MsgResult answer;
        std::vector<int32_t> queued;
        bool asked;
    };
    for (const Case& c : {Case{"seq 7, yes", 2, MsgResult::Yes, {0, 2}, true},
                          Case{"seq 7, no", 0, MsgResult::No, {}, true},
                          Case{"seq 0", 4, MsgResult::Yes, {}, false}}) {
        SCOPED_TRACE(c.what);
        ::unlink(QueuePath().c_str());
        queueState_.PrintQueOpen = false;
        DefaultMessageBoxes().Clear();
        DefaultMessageBoxes().QueueAnswer(c.answer);
        View(c.viewed);
        queue_->Alt_O();
        std::vector<int32_t> queued;
        for (int32_t n = 0; n < PrintQueueCount(dataDir_); ++n)
            queued.push_back(int32_t{ReadPrintQueueEntry(dataDir_, n)->IndexRec});
        EXPECT_EQ(queued, c.queued);
        EXPECT_EQ(DefaultMessageBoxes().Boxes().size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(DefaultMessageBoxes().Boxes()[0].text, "Print all reports with this Sequence Number?");
        }
        EXPECT_EQ(view_.Nav.CurrentRecNo, c.viewed);
    }
}

// A day index that fails to read is told, not taken for a day without
// other reports of the number.
TEST_F(PrintQueueTest, PrintJobTellsADayIndexThatFailsToRead)
{
    PutAt("10:00:00", {"A"}, 7);
    PutAt("10:01:00", {"B"}, 7);
    View(1);
    ErrorText().Take();
    DefaultMessageBoxes().Clear();
    DefaultMessageBoxes().QueueAnswer(MsgResult::Yes);
    {
        test::FailingReads failing(Index());
        queue_->Alt_O();
        EXPECT_GT(failing.Failed(), 0);
    }
    EXPECT_EQ(ErrorText().Take().rfind("Alt_O+ ", 0), 0u);
}

// A named pipe in place of the queue file fails the print at once instead
// of holding the viewer until someone reads it.
TEST_F(PrintQueueTest, APipeInPlaceOfTheQueueFileFailsThePrintAtOnce)
{
    PutAt("10:00:00");
    ErrorText().Take();
    test::UnreadPipe pipe(QueuePath());
    ASSERT_TRUE(pipe.Made());
    Queue(0);
    pipe.Returned();
    EXPECT_FALSE(pipe.Rescued());
    EXPECT_FALSE(queueState_.PrintQueOpen);
    EXPECT_EQ(ErrorText().Take().rfind("PutIntoPrintQueue+ ", 0), 0u);
}

TEST_F(PrintQueueTest, StartUpClearsOrResumesTheQueue)
{
    PutAt("10:00:00");
    struct Case {
        const char* what;
        std::vector<uint8_t> states;
        bool printer;
        MsgResult answer;
        bool asked, kept, open;
        int32_t resumeAt;
    };
    for (const Case& c : {Case{"no printer: deleted unasked", {1, 0}, false, MsgResult::No, false, false, false, 0},
                          Case{"printer, yes: deleted", {1, 0}, true, MsgResult::Yes, true, false, false, 0},
                          Case{"printer, no: resumed at the first waiting", {1, 1, 0, 0}, true, MsgResult::No, true,
                               true, true, 2},
                          Case{"every record printed: not resumed", {1, 1}, true, MsgResult::No, true, true, false, 0}}) {
        SCOPED_TRACE(c.what);
        CreatePrintQueue(dataDir_);
        for (std::size_t i = 0; i < c.states.size(); ++i) {
            T_PrintQueue_rec e;
            std::memcpy(e.Date, "20261214", 8);
            e.State = c.states[i];
            WritePrintQueueEntry(dataDir_, static_cast<int32_t>(i), e);
        }
        canvas_ = PrintRecordingCanvas(c.printer ? std::vector<std::string>{"Office"} : std::vector<std::string>{});
        DefaultMessageBoxes().Clear();
        DefaultMessageBoxes().QueueAnswer(c.answer);
        queue_->ClearPrintQueue();
        queue_->InitPrintQueue();
        EXPECT_EQ(DefaultMessageBoxes().Boxes().size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(DefaultMessageBoxes().Boxes()[0].text, "Clear Printer Queue ?");
        }
        EXPECT_EQ(test::PathExists(QueuePath()), c.kept);
        EXPECT_EQ(queueState_.PrintQueOpen, c.open);
        EXPECT_EQ(queue_->PrintQueDone(), c.resumeAt);
        EXPECT_FALSE(view_.QueuesClearing);
    }
}

// A queue left by a crash: an entry for a day deleted since, a waiting
// one, and half an entry at the end. The start-up resumes at the deleted
// day's entry, skips it, and the next print command's entry takes the half
// entry's place.
TEST_F(PrintQueueTest, AQueueLeftByACrashIsResumedWhole)
{
    PutAt("10:00:00", {"WAITING"});
    PutAt("11:00:00", {"QUEUED LATER"});
    const T_ReportIndex_rec r0 = *ReadIndexRecord(Index(), 0), r1 = *ReadIndexRecord(Index(), 1);
    {
        std::ofstream out(QueuePath(), std::ios::binary);
        out << QueueRecordBytes("20261101", 3, 0, 1, 0) << QueueRecordBytes("20261214", 0, r0.Flags, 1, 0)
            << QueueRecordBytes("20261214", 1, r1.Flags, 1, 0).substr(0, 7);
    }
    queue_->InitPrintQueue();
    EXPECT_TRUE(queueState_.PrintQueOpen);
    EXPECT_EQ(queue_->PrintQueDone(), 0);
    EXPECT_EQ(queue_->PrintQueSize(), 2);
    Queue(1);
    EXPECT_EQ(ReadBytes(QueuePath()), QueueRecordBytes("20261101", 3, 0, 1, 0)
                                          + QueueRecordBytes("20261214", 0, r0.Flags, 1, 0)
                                          + QueueRecordBytes("20261214", 1, r1.Flags, 1, 0));
    PrintAndHandOver();
    EXPECT_EQ(ReadBytes(QueuePath()), QueueRecordBytes("20261101", 3, 0, 1, 1)
                                          + QueueRecordBytes("20261214", 0, r0.Flags, 1, 1)
                                          + QueueRecordBytes("20261214", 1, r1.Flags, 1, 1));
    const auto texts = PrintedTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "WAITING"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "QUEUED LATER"), 1);
    EXPECT_EQ(queue_->PrintedCount(), 2);
}

// The document stays open 20 s after its last report: a viewer killed then
// never hands it to the printer, so its reports are resumed at the next
// start. A close hands it over, and nothing is printed twice.
TEST_F(PrintQueueTest, ReportsInADocumentAViewerDiedWithArePrintedAfterTheRestart)
{
    PutAt("10:00:00", {"ON THE LOST PAGE"});
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed" : "closed");
        canvas_ = PrintRecordingCanvas({"Office"}, 7200, 100);
        Queue(0);
        const uint8_t flags = ReadIndexRecord(Index(), 0)->Flags;
        PrintAll();
        ASSERT_TRUE(flags_.jobOpen);
        if (!killed)
            queue_->CloseOutput();
        // The files as the program leaves them.
        EXPECT_EQ(ReadBytes(QueuePath()), QueueRecordBytes("20261214", 0, flags, 1, killed ? 0 : 1));
        EXPECT_EQ(ReadIndexRecord(Index(), 0)->PrintState & 1, killed ? 1 : 0);
        const bool handedOver = !canvas_.Calls().empty() && canvas_.Calls().back().What == Op::End;
        EXPECT_EQ(handedOver, !killed);

        // The restart: the queue kept, not cleared.
        queue_.reset();
        flags_ = {};
        canvas_ = PrintRecordingCanvas({"Office"}, 7200, 100);
        MakeQueue();
        DefaultMessageBoxes().Clear();
        DefaultMessageBoxes().QueueAnswer(MsgResult::No);
        queue_->ClearPrintQueue();
        queue_->InitPrintQueue();
        EXPECT_EQ(queueState_.PrintQueOpen, killed);
        PrintAll();
        EndDocument();
        const auto texts = PrintedTexts();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "ON THE LOST PAGE"), killed ? 1 : 0);
        EXPECT_EQ(ReadIndexRecord(Index(), 0)->PrintState & 1, 0);
        ::unlink(QueuePath().c_str());
        queueState_.PrintQueOpen = false;
    }
}

// The queue file fails to read just as the document goes to the printer:
// its report is on paper all the same, so it is marked printed as it was
// printed, not printed again after the restart with its mark left set.
TEST_F(PrintQueueTest, AReportHandedOverWhileTheQueueFileFailsToReadIsMarkedPrinted)
{
    PutAt("10:00:00", {"HANDED OVER"});
    Queue(0);
    const uint8_t flags = ReadIndexRecord(Index(), 0)->Flags;
    PrintAll();
    ASSERT_TRUE(flags_.jobOpen);
    {
        test::FailingReads failing(PrintQueueFileName);
        queue_->CloseOutput();
    }
    EXPECT_EQ(ReadBytes(QueuePath()), QueueRecordBytes("20261214", 0, flags, 1, 1));
    EXPECT_EQ(ReadIndexRecord(Index(), 0)->PrintState & 1, 0);

    queue_.reset();
    flags_ = {};
    MakeQueue();
    DefaultMessageBoxes().QueueAnswer(MsgResult::No);
    queue_->ClearPrintQueue();
    queue_->InitPrintQueue();
    EXPECT_FALSE(queueState_.PrintQueOpen);
    PrintAll();
    const auto texts = PrintedTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "HANDED OVER"), 1);
}

// Entries the start-up could not read are no printed ones: the queue is
// resumed, not started over by the next print command over its waiting
// reports.
TEST_F(PrintQueueTest, AQueueThatCannotBeReadAtStartUpIsResumedNotStartedOver)
{
    PutAt("10:00:00", {"WAITING"});
    PutAt("11:00:00", {"QUEUED LATER"});
    const T_ReportIndex_rec r0 = *ReadIndexRecord(Index(), 0);
    {
        std::ofstream out(QueuePath(), std::ios::binary);
        out << QueueRecordBytes("20261214", 0, r0.Flags, 1, 0);
    }
    {
        test::NoFreeDescriptors none;
        queue_->InitPrintQueue();
    }
    Queue(1);
    PrintAll();
    const auto texts = PrintedTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "WAITING"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "QUEUED LATER"), 1);
}

// A queue whose records are all printed is not resumed; the next print
// command starts a new file and prints.
TEST_F(PrintQueueTest, PrintedQueueStartsOverOnTheNextCommand)
{
    PutAt("10:00:00", {"AGAIN"});
    Queue(0);
    PrintAndHandOver();
    queue_->InitPrintQueue();
    EXPECT_FALSE(queueState_.PrintQueOpen);
    Queue(0);
    EXPECT_EQ(PrintQueueCount(dataDir_), 1);
    PrintAll();
    const auto texts = PrintedTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "AGAIN"), 2);
}

// A queue file that could not be made (a folder held its name for a
// moment) leaves the queue closed: the next print command makes it anew and
// prints, instead of failing on the missing file for the rest of the run.
TEST_F(PrintQueueTest, AQueueFileThatCouldNotBeMadeIsMadeByTheNextCommand)
{
    PutAt("10:00:00", {"RETRIED"});
    ASSERT_EQ(::mkdir(QueuePath().c_str(), 0755), 0);
    Queue(0);
    EXPECT_NE(ErrorText().Take().find("PutIntoPrintQueue"), std::string::npos);
    EXPECT_EQ(ReadIndexRecord(Index(), 0)->PrintState & 1, 0);

    ASSERT_EQ(::rmdir(QueuePath().c_str()), 0);
    Queue(0);
    EXPECT_EQ(PrintQueueCount(dataDir_), 1);
    PrintAndHandOver();
    const auto texts = PrintedTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "RETRIED"), 1);
    EXPECT_EQ(ReadPrintQueueEntry(dataDir_, 0)->State, 1);
}

// The store as the installed collector shares it: its account's files in a
// folder that passes its group on, and operators of that group, each under
// an account of their own, queue prints and copies in turn. Every file the store or the
// queue makes must let the group write, as the umask of the accounts allows.
TEST_F(PrintQueueTest, OperatorsOfTheCollectorsGroupQueuePrintsAndCopiesInTheSharedStoreInTurn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "other accounts need root";
    const test::GroupUmask groupUmask;
    ASSERT_EQ(::chown(dataDir_.c_str(), test::kServiceAccount, test::kSharedGroup), 0);
    ASSERT_EQ(::chmod(dataDir_.c_str(), 02775), 0);
    PutAt("10:00:00");
    const auto queue = [this] {
        Queue(0);
        CopyQueueFile copyQueue;
        return ErrorText().Take().empty() && PrintQueueCount(dataDir_) == 1
               && (ReadIndexRecord(Index(), 0)->PrintState & 1) == 1
               && copyQueue.Create(CopyQueueFile::PathIn(dataDir_));
    };
    EXPECT_EQ(test::RunAsGroupAccount(test::kFirstOperator, queue), 0);
    EXPECT_EQ(test::RunAsGroupAccount(test::kSecondOperator, queue), 0);
}

// An entry that is there but cannot be read for a moment is no end of the
// queue: it is read at a later pass, and the document's timer does not end
// the queue under it.
TEST_F(PrintQueueTest, AQueueEntryThatCannotBeReadIsTriedAgain)
{
    PutAt("10:00:00", {"FIRST"});
    PutAt("10:05:00", {"SECOND"});
    Queue(0);
    Queue(1);
    for (int steps = 0; queue_->PrintQueDone() < 1 && steps < 100000; ++steps)
        queue_->CheckPrintQueue();
    ASSERT_EQ(queue_->PrintQueDone(), 1);
    {
        test::NoFreeDescriptors none;
        EXPECT_TRUE(queue_->CheckPrintQueue());
    }
    for (int second = 0; second < 25; ++second)
        queue_->PrinterTimerStage();

    PrintAndHandOver();
    const auto texts = PrintedTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "SECOND"), 1);
    const auto second = ReadPrintQueueEntry(dataDir_, 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->State, 1);
}

// Nor does a queue entry or an index record whose read fails for good:
// after some passes the queue goes on past it to the entries after it.
TEST_F(PrintQueueTest, AnEntryOrRecordThatNeverReadsDoesNotHoldTheQueue)
{
    PutAt("10:00:00", {"BAD ENTRY"});
    PutAt("11:00:00", {"QUEUED AFTER"});
    int printed = 0;
    for (const std::string& file : {std::string(PrintQueueFileName), Index()}) {
        SCOPED_TRACE(file);
        Queue(0);
        Queue(1);
        const int32_t first = queue_->PrintQueSize() - 2;
        ErrorText().Take();
        {
            test::FailingReads failing(file);
            for (int pass = 0; pass < 1000 && queue_->PrintQueDone() <= first; ++pass)
                PrintAll();
            EXPECT_GT(failing.Failed(), 0);
        }
        ASSERT_EQ(queue_->PrintQueDone(), first + 1);
        EXPECT_FALSE(ErrorText().Take().empty());
        PrintAndHandOver();
        const auto texts = PrintedTexts();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "BAD ENTRY"), 0);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "QUEUED AFTER"), ++printed);
        EXPECT_EQ(ReadPrintQueueEntry(dataDir_, first + 1)->State, 1);
        EndDocument();
    }
}

// An entry given up unread stays waiting in the queue file, so a queue
// resumed at the next start begins at it again: the entries after it that
// printed meanwhile are not printed a second time.
TEST_F(PrintQueueTest, AResumedQueueDoesNotPrintAgainWhatFollowedAnEntryGivenUp)
{
    PutAt("10:00:00", {"GIVEN UP"});
    PutAt("11:00:00", {"PRINTED"});
    PutAt("12:00:00", {"WAITING"});
    Queue(0);
    Queue(1);
    Queue(2);
    {
        test::FailingReads failing(PrintQueueFileName);
        for (int pass = 0; pass < 1000 && queue_->PrintQueDone() < 1; ++pass)
            PrintAll();
    }
    ASSERT_EQ(queue_->PrintQueDone(), 1);
    for (int steps = 0; queue_->PrintQueDone() < 2 && steps < 100000; ++steps)
        queue_->CheckPrintQueue();
    ASSERT_EQ(queue_->PrintQueDone(), 2);

    queue_->CloseOutput();  // the close hands the document over
    MakeQueue();
    DefaultMessageBoxes().QueueAnswer(MsgResult::No);
    queue_->InitPrintQueue();
    PrintAll();
    const auto texts = PrintedTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "GIVEN UP"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "PRINTED"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "WAITING"), 1);
}

// A queue cleared while its first entry failed to read: the first entry of
// the next queue has the same number, but passes of its own before it is
// given up, not what the cleared one left.
TEST_F(PrintQueueTest, TheNextQueuesFirstEntryIsNotGivenUpForTheClearedOnesFailures)
{
    PutAt("10:00:00", {"CLEARED"});
    PutAt("11:00:00", {"QUEUED ANEW"});
    // Fewer passes than an entry is given, but twice that is more.
    constexpr int kFailingPasses = 60;
    Queue(0);
    {
        test::FailingReads failing(PrintQueueFileName);
        for (int pass = 0; pass < kFailingPasses; ++pass)
            PrintAll();
    }
    ASSERT_EQ(queue_->PrintQueDone(), 0);
    DefaultMessageBoxes().QueueAnswer(MsgResult::Yes);
    queue_->ClearPrintQueue();
    Queue(1);
    ASSERT_EQ(queue_->PrintQueSize(), 1);
    {
        test::FailingReads failing(PrintQueueFileName);
        for (int pass = 0; pass < kFailingPasses; ++pass)
            PrintAll();
    }
    PrintAll();
    const auto texts = PrintedTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "CLEARED"), 0);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "QUEUED ANEW"), 1);
}

// Nor is an index record that cannot be read for a moment a report that
// is gone: it is printed later, not marked printed unprinted.
TEST_F(PrintQueueTest, AnIndexRecordThatCannotBeReadIsNotMarkedPrinted)
{
    PutAt("10:00:00", {"WAITED"});
    Queue(0);
    ASSERT_FALSE(queue_->CheckPrintQueue());  // the entry is read
    {
        test::NoFreeDescriptors none;
        queue_->CheckPrintQueue();
    }
    EXPECT_EQ(ReadPrintQueueEntry(dataDir_, 0)->State, 0);

    PrintAndHandOver();
    const auto texts = PrintedTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "WAITED"), 1);
    EXPECT_EQ(ReadPrintQueueEntry(dataDir_, 0)->State, 1);
    EXPECT_EQ(ReadIndexRecord(Index(), 0)->PrintState & 1, 0);
}

// Nor is a data file that cannot be opened for a moment a report without
// text: it is printed later, not marked printed with nothing on paper.
TEST_F(PrintQueueTest, AReportThatCannotBeOpenedIsNotPrintedEmpty)
{
    PutAt("10:00:00", {"OPENED"});
    Queue(0);
    ASSERT_FALSE(queue_->CheckPrintQueue());  // the entry
    ASSERT_FALSE(queue_->CheckPrintQueue());  // the index record
    // First calls through the canvas and of the log: the sanitizer's type
    // check of them would need a descriptor of its own later.
    static_cast<PrintCanvas&>(canvas_).PageHeight();
    RecordException("Prime", std::make_exception_ptr(std::runtime_error("prime")));
    ErrorText().Take();
    {
        test::NoFreeDescriptors none;
        queue_->CheckPrintQueue();
    }

    PrintAndHandOver();
    const auto texts = PrintedTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "OPENED"), 1);
    EXPECT_EQ(ReadPrintQueueEntry(dataDir_, 0)->State, 1);
}

// Nor is one whose data fails to read, at once or part way through.
TEST_F(PrintQueueTest, AReportWhoseReadFailsIsNotPrintedEmpty)
{
    PutAt("10:00:00", {"READ AGAIN"});
    const std::string dataFile = "20261214." + WordToText(ReadIndexRecord(Index(), 0)->Group, 2, true);
    int printed = 0;
    for (const std::size_t budget : {std::size_t{0}, std::size_t{10}}) {
        SCOPED_TRACE(budget);
        Queue(0);
        ASSERT_FALSE(queue_->CheckPrintQueue());  // the entry
        ASSERT_FALSE(queue_->CheckPrintQueue());  // the index record
        {
            test::FailingReads failing(dataFile, budget);
            queue_->CheckPrintQueue();
            EXPECT_GT(failing.Failed(), 0);
        }
        PrintAndHandOver();
        const auto texts = PrintedTexts();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "READ AGAIN"), ++printed);
        EXPECT_EQ(ReadPrintQueueEntry(dataDir_, queue_->PrintQueSize() - 1)->State, 1);
    }
}

// A read error that does not clear (a bad sector) does not hold the queue
// for ever: after some passes the report goes out unreadable, as one that
// cannot be read, and the queue goes on.
TEST_F(PrintQueueTest, AReportThatNeverReadsDoesNotHoldTheQueue)
{
    PutAt("10:00:00", {"BAD SECTOR"});
    PutAt("11:00:00", {"QUEUED AFTER"});
    const std::string dataFile = "20261214." + WordToText(ReadIndexRecord(Index(), 0)->Group, 2, true);
    Queue(0);
    Queue(1);
    ErrorText().Take();
    {
        test::FailingReads failing(dataFile);
        for (int pass = 0; pass < 1000 && queue_->PrintQueDone() < queue_->PrintQueSize(); ++pass)
            PrintAndHandOver();
    }
    EXPECT_EQ(queue_->PrintQueDone(), 2);
    EXPECT_EQ(ReadPrintQueueEntry(dataDir_, 0)->State, 1);
    EXPECT_EQ(ReadPrintQueueEntry(dataDir_, 1)->State, 1);
    EXPECT_NE(ErrorText().Take().find("GetReportForCopy"), std::string::npos);
}

// A print-to-file aborted while a report failed to read leaves its passes
// behind: the next queue's report that fails once is tried again, not
// printed as unreadable.
TEST_F(PrintQueueTest, TheNextQueueRetriesAReportAnAbortedOneFailedToRead)
{
    PutAt("10:00:00", {"READ AGAIN"});
    const std::string dataFile = "20261214." + WordToText(ReadIndexRecord(Index(), 0)->Group, 2, true);
    ASSERT_TRUE(queue_->StartPrintToFile(dataDir_ + "print.txt", CopyOutput::Mode::Overwrite));
    Queue(0);
    ASSERT_FALSE(queue_->CheckPrintQueue());  // the entry
    ASSERT_FALSE(queue_->CheckPrintQueue());  // the index record
    {
        test::FailingReads failing(dataFile);
        for (int pass = 0; pass < 99; ++pass)
            queue_->CheckPrintQueue();
    }
    queue_->StopPrintToFile();

    Queue(0);
    ASSERT_FALSE(queue_->CheckPrintQueue());
    ASSERT_FALSE(queue_->CheckPrintQueue());
    {
        test::FailingReads failing(dataFile);
        queue_->CheckPrintQueue();
        EXPECT_GT(failing.Failed(), 0);
    }
    PrintAll();
    const auto texts = PrintedTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "READ AGAIN"), 1);
}

// Stored in multi-port mode under the exchange's name as the table then
// spelt it, the report is printed after the table has changed the name's
// letter case.
TEST_F(PrintQueueTest, AReportInTheExchangeFolderIsPrintedWhateverTheNamesLetterCase)
{
    settings_.UseMulti = true;
    PutAt("10:00:00", {"IN ITS FOLDER"});
    ASSERT_TRUE(test::PathExists(Day() + "NORTH"));
    tables_.ExchangeNames[1] = "North";
    Queue(0);
    PrintAll();
    const auto texts = PrintedTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "IN ITS FOLDER"), 1);
    EXPECT_EQ(ErrorText().Take(), "");
}

TEST_F(PrintQueueTest, PaperLayout)
{
    // 30 short reports (header, alarm, text: 5 canvas lines with the STX and
    // ETX lines), one with a long line, on 72-line pages.
    const std::string longLine = std::string(100, 'L') + std::string(100, 'M');
    for (int i = 0; i < 30; ++i) {
        char t[16];
        std::snprintf(t, sizeof t, "10:%02d:00", i);
        PutAt(t, i == 20 ? Lines{longLine} : Lines{"BODY " + std::to_string(i)});
        Queue(i);
    }
    PrintAll();
    const auto& calls = canvas_.Calls();
    ASSERT_EQ(calls.front().What, Op::Begin);
    EXPECT_EQ(calls.front().Text, "Kestova NORTH");
    EXPECT_EQ(calls.front().Printer, "Office");

    // Walk the calls: lines per page, where each report's header starts,
    // the font each report's first line is in.
    int line = 0, pages = 0;
    int lastStartOnFirstPage = -1;
    std::string font;
    bool docStart = false;  // the empty text a document starts with
    for (const auto& call : calls) {
        if (call.What == Op::Begin) {
            docStart = true;
            ++pages;
        } else if (call.What == Op::NewPage) {
            EXPECT_LE(line, 72);
            line = 0;
            ++pages;
        } else if (call.What == Op::Font) {
            font = call.Text;
        } else if (call.What == Op::Text && docStart) {
            EXPECT_EQ(call.Y, 0);
            EXPECT_EQ(call.Text, "");
            docStart = false;
        } else if (call.What == Op::Text) {
            EXPECT_EQ(call.X, 0);
            EXPECT_EQ(call.Y, line * 100);
            EXPECT_LE(call.Text.size(), 152u);
            EXPECT_EQ(call.Text.find_first_of("\x02\x03\r\n"), std::string::npos);
            if (call.Text.starts_with("    NORTH")) {
                // The STX line went just before: the report began at line - 1.
                EXPECT_LE(line - 1, 72 - 7) << call.Text;
                if (pages == 1)
                    lastStartOnFirstPage = line - 1;
                EXPECT_EQ(font, call.Text.find("10:20:00") != std::string::npos ? settings_.PNameW : settings_.PNameN);
            }
            ++line;
        }
    }
    EXPECT_GE(pages, 3);
    // Seven lines left are room enough for a report to start.
    EXPECT_EQ(lastStartOnFirstPage, 72 - 7);
    const auto texts = PrintedTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), longLine.substr(0, 152)), texts.end());
    EXPECT_EQ(calls.back().What, Op::Text);  // the document stays open

    // 20 ticks after the last report the document ends and the file goes.
    for (int i = 0; i < 19; ++i)
        queue_->PrinterTimerStage();
    EXPECT_TRUE(flags_.jobOpen);
    queue_->PrinterTimerStage();
    EXPECT_FALSE(flags_.jobOpen);
    EXPECT_EQ(canvas_.Calls().back().What, Op::End);
    EXPECT_FALSE(test::PathExists(QueuePath()));
    EXPECT_FALSE(queueState_.PrintQueOpen);
}

// At start-up every printer whose name starts with the setting becomes the
// current one in turn; without a match the default stays and none is ready.
TEST_F(PrintQueueTest, StartUpTakesTheLastPrinterWhoseNameStartsWithTheSetting)
{
    canvas_ = PrintRecordingCanvas({"Default", "Office", "Office 2nd floor", "Lab"});
    settings_.PrinterName = "Office";
    queue_->ChoosePrinterByName();
    EXPECT_EQ(queue_->CurrentPrinter(), "Office 2nd floor");
    EXPECT_TRUE(flags_.ready);
    settings_.PrinterName = "Office 3";
    queue_->ChoosePrinterByName();
    EXPECT_EQ(queue_->CurrentPrinter(), "Default");
    EXPECT_FALSE(flags_.ready);
}

// A report with a line over 80 characters is printed in the wide font, also
// when that is the only flag it carries (stored without substitution).
TEST_F(PrintQueueTest, ALongLinePrintsTheReportInTheWideFont)
{
    // Each report earlier than the one before: the new one is record 0.
    const struct {
        const char* time;
        bool allowExternal;
        std::string line;
        bool wide;
    } cases[] = {
        {"12:00:00", true, std::string(81, 'W'), true},
        {"11:00:00", false, std::string(81, 'W'), true},
        {"10:00:00", true, std::string(80, 'N'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        settings_.AllowExternal = c.allowExternal;
        PutAt(c.time, {c.line});
        Queue(0);
        const std::size_t from = canvas_.Calls().size();
        PrintAll();
        // The font the long line went out in.
        std::string font, printedIn;
        const auto& calls = canvas_.Calls();
        for (std::size_t i = from; i < calls.size(); ++i) {
            if (calls[i].What == Op::Font)
                font = calls[i].Text;
            else if (calls[i].What == Op::Text && calls[i].Text == c.line)
                printedIn = font;
        }
        EXPECT_EQ(printedIn, c.wide ? settings_.PNameW : settings_.PNameN);
        EndDocument();
    }
}

// A page taller than LinesPerPage lines still takes only that many.
TEST_F(PrintQueueTest, APageHoldsLinesPerPageLinesWhateverItsHeight)
{
    canvas_ = PrintRecordingCanvas({"Office"}, 10000, 100);
    PutAt("10:00:00", Lines(80, "BODY"));
    Queue(0);
    PrintAll();
    int lines = 0;
    bool docStart = false;
    for (const auto& call : canvas_.Calls()) {
        if (call.What == Op::NewPage)
            break;
        if (call.What == Op::Begin)
            docStart = true;
        else if (call.What == Op::Text && !std::exchange(docStart, false))
            ++lines;
    }
    EXPECT_EQ(lines, settings_.LinesPerPage);
    EXPECT_EQ(settings_.LinesPerPage, 72);
}

TEST_F(PrintQueueTest, EndRequestEndsTheDocumentSoon)
{
    PutAt("10:00:00");
    Queue(0);
    PrintAll();
    EXPECT_EQ(flags_.timer, 20);
    queue_->PrinterTimerStage();
    EXPECT_TRUE(flags_.jobOpen);
    flags_.endRequested = true;  // the form-feed key
    queue_->PrinterTimerStage();
    EXPECT_FALSE(flags_.jobOpen);
    EXPECT_FALSE(flags_.endRequested);
    // A report that ends while the request stands gets 2 s.
    flags_.endRequested = true;
    Queue(0);
    PrintAll();
    EXPECT_EQ(flags_.timer, 2);
}

// A report queued in the document's last second prints whole: the timer
// does not end the document under it while it prints.
TEST_F(PrintQueueTest, DocumentIsNotEndedUnderAReportBeingPrinted)
{
    PutAt("10:00:00", {"FIRST"});
    PutAt("10:01:00", Lines(30, "LATE LINE"));
    Queue(0);
    PrintAll();
    for (int i = 0; i < 19; ++i)
        queue_->PrinterTimerStage();
    ASSERT_EQ(flags_.timer, 1);
    Queue(1);
    for (int i = 0; i < 200; ++i)
        queue_->CheckPrintQueue();  // the report is part way out
    queue_->PrinterTimerStage();
    PrintAll();
    bool open = false;
    int outside = 0, late = 0;
    for (const auto& call : canvas_.Calls()) {
        if (call.What == Op::Begin)
            open = true;
        else if (call.What == Op::End)
            open = false;
        else if (call.What == Op::Text && open && call.Text == "LATE LINE")
            ++late;
        else if (call.What == Op::Text && !open)
            ++outside;
    }
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(late, 30);
    EXPECT_EQ(flags_.timer, 20);
}

TEST_F(PrintQueueTest, ViewLinesPrintedNow)
{
    queue_->PrintLines({"N7 EXPANDED", std::string(160, 'x')});
    ASSERT_EQ(canvas_.Calls().back().What, Op::End);
    EXPECT_EQ(PrintedTexts(), (std::vector<std::string>{"N7 EXPANDED", std::string(152, 'x')}));
    EXPECT_FALSE(flags_.jobOpen);
    // Not while the queue runs.
    PutAt("10:00:00");
    Queue(0);
    queue_->PrintLines({"NOT NOW"});
    EXPECT_EQ(PrintedTexts().size(), 2u);
}

// What prints now is the view's own lines: events run after each line put
// on paper, and a walk they let run puts another report's lines in place.
TEST_F(PrintQueueTest, ViewLinesPrintWholeWhenTheViewMovesOnMeanwhile)
{
    std::vector<std::string> shown{"N7 EXPANDED", "SECOND LINE", "THIRD LINE"};
    PrintLinks links;
    links.ProcessEvents = [&shown] {
        if (shown.size() == 3) {
            std::vector<std::string> next{"ANOTHER REPORT"};
            shown = std::move(next);  // as the report display fills the view
        }
    };
    const auto owned = QueueWith(std::move(links));
    PrintQueue& queue = *owned;
    queue.PrintLines(shown);
    EXPECT_EQ(PrintedTexts(), (std::vector<std::string>{"N7 EXPANDED", "SECOND LINE", "THIRD LINE"}));
    EXPECT_FALSE(flags_.jobOpen);
}

// The form-feed key while the view's lines print, the timer at rest: the
// timer does not end their document under them.
TEST_F(PrintQueueTest, AnEndRequestWhileTheViewLinesPrintLeavesTheirDocumentWhole)
{
    PrintLinks links;
    links.Caption = [] { return std::string("Kestova NORTH"); };
    PrintQueue* queue = nullptr;
    links.ProcessEvents = [&] {
        flags_.endRequested = true;
        queue->PrinterTimerStage();
        queue->PrinterTimerStage();
    };
    const auto owned = QueueWith(std::move(links));
    queue = owned.get();
    owned->PrintLines({"N7 ONE", "N7 TWO", "N7 THREE"});
    std::vector<std::string> calls;
    for (const auto& call : canvas_.Calls())
        if (call.What == Op::Begin || call.What == Op::End || (call.What == Op::Text && !call.Text.empty()))
            calls.push_back(call.What == Op::Begin ? "<begin>" : call.What == Op::End ? "<end>" : call.Text);
    EXPECT_EQ(calls, (std::vector<std::string>{"<begin>", "N7 ONE", "N7 TWO", "N7 THREE", "<end>"}));
}

// A report queued while the view's lines print (Alt+P on the report the view
// moved to meanwhile) waits for that document to end: its lines do not go
// in among them nor onto the ended document, and it prints whole after.
TEST_F(PrintQueueTest, AReportQueuedWhileTheViewLinesPrintWaitsForThem)
{
    PutAt("10:00:00", {"QUEUED ONE", "QUEUED TWO"});
    PrintLinks links;
    links.Caption = [] { return std::string("Kestova NORTH"); };
    PrintQueue* queue = nullptr;
    bool queued = false;
    links.ProcessEvents = [&] {
        if (std::exchange(queued, true))
            return;
        View(0);
        queue->PutIntoPrintQueue();
        // The idle pass works the queue meanwhile.
        for (int i = 0; i < 1000 && !queue->CheckPrintQueue(); ++i) {
        }
    };
    const auto owned = QueueWith(std::move(links));
    PrintQueue& q = *owned;
    queue = &q;
    q.PrintLines({"N7 ONE", "N7 TWO", "N7 THREE"});
    ASSERT_TRUE(queued);
    for (int i = 0; i < 1000 && !q.CheckPrintQueue(); ++i) {
    }

    std::vector<std::vector<std::string>> documents;
    bool open = false;
    int outside = 0;
    for (const auto& call : canvas_.Calls()) {
        if (call.What == Op::Begin) {
            open = true;
            documents.emplace_back();
        } else if (call.What == Op::End) {
            open = false;
        } else if (call.What == Op::Text && !call.Text.empty()) {
            if (open)
                documents.back().push_back(call.Text);
            else
                ++outside;
        }
    }
    EXPECT_EQ(outside, 0);
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(documents[0], (std::vector<std::string>{"N7 ONE", "N7 TWO", "N7 THREE"}));
    ASSERT_EQ(documents[1].size(), 4u);  // the header and alarm lines first
    EXPECT_EQ(documents[1][2], "QUEUED ONE");
    EXPECT_EQ(documents[1][3], "QUEUED TWO");
    EXPECT_EQ(q.PrintQueDone(), 1);
}

// Print-to-file switched on while a print job is on paper: the job ends on
// the paper it began on, and only what is printed after it goes to the file.
TEST_F(PrintQueueTest, AJobBegunOnPaperEndsThereWhenPrintToFileIsSwitchedOn)
{
    PutAt("10:00:00", Lines(30, "ON PAPER"));
    PutAt("10:01:00", {"INTO THE FILE"});
    const std::string target = dataDir_ + "print.txt";
    PrintLinks links;
    PrintQueue* queue = nullptr;
    bool switched = false;
    links.ProcessEvents = [&] {
        // The copy dialog's "Print To File" confirmed among the events.
        if (!std::exchange(switched, true))
            queue->StartPrintToFile(target, CopyOutput::Mode::Overwrite);
    };
    const auto owned = QueueWith(std::move(links));
    PrintQueue& q = *owned;
    queue = &q;

    q.PrintLines({"N7 ONE", "N7 TWO", "N7 THREE"});
    ASSERT_TRUE(switched);
    EXPECT_EQ(PrintedTexts(), (std::vector<std::string>{"N7 ONE", "N7 TWO", "N7 THREE"}));
    q.StopPrintToFile();
    EXPECT_EQ(ReadBytes(target), "");

    // A queued report part way out on paper.
    switched = false;
    View(0);
    q.PutIntoPrintQueue();
    View(1);
    q.PutIntoPrintQueue();
    for (int i = 0; i < 1000000 && !q.CheckPrintQueue(); ++i) {
    }
    ASSERT_TRUE(switched);
    const auto texts = PrintedTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "ON PAPER"), 30);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "INTO THE FILE"), 0);
    q.CloseOutput();
    const std::string file = ReadBytes(target);
    EXPECT_EQ(file.find("ON PAPER"), std::string::npos);
    EXPECT_EQ(file, "\x02\r\n" + HeaderLine("NORTH", "2026-12-14", "10:01:00") + "\r\n" + AlarmSeq(168, 42)
                        + "\r\nINTO THE FILE\r\n\x03\r\n");
}

TEST_F(PrintQueueTest, PrintToFileThroughTheCopyBuffer)
{
    settings_.ZippedReports = true;
    const std::string longLine = std::string(90, 'A');
    // A line of just CharsPerLine characters stays whole.
    const std::string fullLine = std::string(80, 'C');
    PutAt("10:00:00", {"PACKED", longLine, fullLine});
    settings_.ZippedReports = false;
    PutAt("10:01:00", {"PLAIN"});
    ASSERT_TRUE(ReadIndexRecord(Index(), 0)->Flags & IdxFlagPacked);
    settings_.CutLongLines = true;
    settings_.CharsPerLine = 80;
    const std::string target = dataDir_ + "print.txt";
    ASSERT_TRUE(queue_->StartPrintToFile(target, CopyOutput::Mode::Overwrite));
    Queue(0);
    Queue(1);
    PrintAll();
    EXPECT_TRUE(canvas_.Calls().empty());
    EXPECT_EQ(statuses_.back(), "FilePrinting 00002");
    // The timer leaves the queue file while printing to file.
    for (int i = 0; i < 25; ++i)
        queue_->PrinterTimerStage();
    EXPECT_TRUE(test::PathExists(QueuePath()));
    EXPECT_EQ(ReadBytes(target), "");  // still in the buffer
    queue_->CloseOutput();
    const std::string h0 = HeaderLine("NORTH", "2026-12-14", "10:00:00");
    const std::string h1 = HeaderLine("NORTH", "2026-12-14", "10:01:00");
    EXPECT_EQ(ReadBytes(target), "\x02\r\n" + h0 + "\r\n" + AlarmSeq(168, 42) + "\r\nPACKED\r\n"
                                     + std::string(80, 'A') + "\r\n" + std::string(10, 'A') + "\r\n" + fullLine
                                     + "\r\n\x03\r\n"
                                     + "\x02\r\n" + h1 + "\r\n" + AlarmSeq(168, 42) + "\r\nPLAIN\r\n\x03\r\n");
    EXPECT_FALSE(test::PathExists(QueuePath()));
    EXPECT_FALSE(flags_.toFile);
}

// Printed to a file, a long line comes out whole whatever form the store
// kept it in; only paper has no room past 152 characters.
TEST_F(PrintQueueTest, PrintToFileKeepsLongLinesOfEveryStoredForm)
{
    const std::string longLine = std::string(150, 'A') + std::string(50, 'B');
    struct Case {
        const char* form;
        bool compress, zipped;
        uint8_t flag;
    };
    const Case cases[] = {{"packed", true, true, IdxFlagPacked},
                          {"line codes", true, false, 0},
                          {"no line codes", false, false, IdxFlagNoLineCodes}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.form);
        settings_.Compress = c.compress;
        settings_.ZippedReports = c.zipped;
        PutAt("10:0" + std::to_string(i) + ":00", {longLine});
        const int32_t recNo = static_cast<int32_t>(i);
        ASSERT_EQ(ReadIndexRecord(Index(), recNo)->Flags & (IdxFlagPacked | IdxFlagNoLineCodes), c.flag);
        const std::string target = dataDir_ + "print" + std::to_string(i) + ".txt";
        ASSERT_TRUE(queue_->StartPrintToFile(target, CopyOutput::Mode::Overwrite));
        Queue(recNo);
        PrintAll();
        queue_->CloseOutput();
        EXPECT_NE(ReadBytes(target).find("\r\n" + longLine + "\r\n"), std::string::npos);
    }
    settings_.Compress = true;
    settings_.ZippedReports = false;
    canvas_ = PrintRecordingCanvas({"Office"});
    Queue(2);
    PrintAll();
    const auto texts = PrintedTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), longLine.substr(0, 152)), texts.end());
}

// While printing to a file the queue stays open after its last report; the
// view's lines printed then are not refused for it.
TEST_F(PrintQueueTest, ViewLinesPrintToTheFileAfterTheQueuedReports)
{
    PutAt("10:00:00", {"QUEUED"});
    const std::string target = dataDir_ + "print.txt";
    ASSERT_TRUE(queue_->StartPrintToFile(target, CopyOutput::Mode::Overwrite));
    Queue(0);
    PrintAll();
    for (int i = 0; i < 25; ++i)
        queue_->PrinterTimerStage();
    queue_->PrintLines({"N7 ONE", "N7 TWO"});
    queue_->CloseOutput();
    const std::string file = ReadBytes(target);
    EXPECT_NE(file.find("QUEUED"), std::string::npos);
    EXPECT_TRUE(file.ends_with("\x03\r\nN7 ONE\r\nN7 TWO\r\n")) << file;
}

// Print-to-file started from the copy dialog counts its reports in the copy's
// progress window.
TEST_F(PrintQueueTest, PrintToFileCountsItsReportsInTheProgressWindow)
{
    PutAt("10:00:00", {"FIRST"});
    PutAt("10:01:00", {"SECOND"});
    ViewerSettingsFile file(settings_);
    file.LoadSettings(dataDir_);
    ViewingSubsystem viewing;
    std::vector<std::pair<int32_t, int32_t>> counts;  // total, done
    CopyWindowLinks copy;
    copy.Copy.Progress = [&](int32_t total, int32_t done) { counts.emplace_back(total, done); };
    ASSERT_NO_FATAL_FAILURE(StartPrintingToFile(viewing, file, copy));
    View(0);
    viewing.Print1Click();
    View(1);
    viewing.Print1Click();
    counts.clear();
    for (int i = 0; i < 1000 && !viewing.CheckPrintQueue(); ++i) {
    }
    EXPECT_EQ(ReadPrintQueueEntry(dataDir_, 1)->State, 1);
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.back(), std::make_pair(2, 2));
    viewing.CloseOutputFiles();
}

// A copy counts the reports printed after it from one again.
TEST_F(PrintQueueTest, ACopyCountsThePrintedReportsAnew)
{
    PutAt("10:00:00", {"FIRST"});
    ViewerSettingsFile file(settings_);
    file.LoadSettings(dataDir_);
    settings_.PrinterName = "Office";
    ViewingSubsystem viewing;
    CopyWindowLinks copy;
    copy.CopyDialog = [&](CopyDialogValues& v) {
        v.Name1 = dataDir_ + "copy.txt";
        v.BeginDate = v.EndDate = "20261214";
        v.BeginTime = "000000";
        v.EndTime = "235959";
        return viewing.Copy()->ConfirmCopyDialog(v);
    };
    viewing.SetCopyWindowLinks(copy);
    std::vector<std::string> statuses;
    PrintWindowLinks print;
    print.Canvas = &canvas_;
    print.Print.File.Status = [&](const std::string& t) { statuses.push_back(t); };
    viewing.SetPrintLinks(print);
    viewing.AttachView(view_);
    viewing.StartViewEngine(ViewEngineParts{view_, dataDir_, settings_, tables_, {}, {}, {}, {}, nullptr, &file,
                                            nullptr, {}, {}, &queueState_});
    viewing.StartupInitPrinter();
    ASSERT_TRUE(viewing.PrinterReady());
    const auto printViewed = [&] {
        View(0);
        viewing.Print1Click();
        for (int i = 0; i < 1000 && !viewing.CheckPrintQueue(); ++i) {
        }
    };
    printViewed();
    printViewed();
    EXPECT_EQ(statuses.back(), "FilePrinting 00002");
    viewing.CopyFunction1Click();
    for (int i = 0; i < 1000 && view_.CopyActive && !viewing.CheckCopyQueue(); ++i) {
    }
    ASSERT_FALSE(view_.CopyActive);
    printViewed();
    EXPECT_EQ(statuses.back(), "FilePrinting 00001");
}

// The weekly flat files come round while print-to-file runs: the export
// writes and zips its own files, with no box and no diskette change.
TEST_F(PrintQueueTest, AFlatFileExportWhilePrintingToAFileWritesItsOwnFiles)
{
    PutAt("10:00:00", {"IN THE WEEK"});
    ViewerSettingsFile file(settings_);
    file.LoadSettings(dataDir_);
    settings_.FlatFileFlag = true;
    ViewingSubsystem viewing;
    std::vector<std::string> captions;
    CopyWindowLinks copy;
    copy.Copy.ChangeDiskette = [&](const std::string& caption, const std::string&) {
        captions.push_back(caption);
        return std::optional<std::string>();
    };
    ASSERT_NO_FATAL_FAILURE(StartPrintingToFile(viewing, file, copy));

    clock_.Set(QDateTime(QDate(2026, 12, 15), QTime(2, 0)));
    viewing.StartWeeklyFlatFile();
    for (int pass = 0; pass < 200 && (viewing.FlatFileRunning() || viewing.FlatFileDoNow()); ++pass) {
        viewing.FlatFileExportStep();
        for (int i = 0; i < 100000 && view_.CopyActive && !viewing.CheckCopyQueue(); ++i) {
        }
    }
    EXPECT_TRUE(DefaultMessageBoxes().Boxes().empty());
    EXPECT_TRUE(captions.empty());
    EXPECT_TRUE(test::PathExists(dataDir_ + "FlatFiles/NORTH_20261208_20261214.zip"));
    EXPECT_TRUE(viewing.PrintToFile());
    viewing.CloseOutputFiles();
}

// "Abort Copying" ends print-to-file and the print queue with it: the
// reports still queued do not go on onto paper, half a report included.
TEST_F(PrintQueueTest, AbortedPrintToFileStopsTheQueue)
{
    PutAt("10:00:00", {"FIRST"});
    PutAt("10:01:00", {"SECOND"});
    ASSERT_TRUE(queue_->StartPrintToFile(dataDir_ + "print.txt", CopyOutput::Mode::Overwrite));
    Queue(0);
    Queue(1);
    for (int i = 0; i < 12; ++i)
        queue_->CheckPrintQueue();
    queue_->StopPrintToFile();
    PrintAll();
    EXPECT_TRUE(canvas_.Calls().empty());
    EXPECT_FALSE(queueState_.PrintQueOpen);
    EXPECT_EQ(queue_->PrintQueSize(), 0);
    EXPECT_EQ(queue_->PrintQueDone(), 0);

    // The next print command starts a new queue, on paper.
    Queue(1);
    PrintAll();
    EXPECT_EQ(PrintQueueCount(dataDir_), 1);
    const auto texts = PrintedTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "SECOND"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "FIRST"), 0);
}

// Nor at the next start: what the aborted print-to-file left queued is not
// offered again, and so cannot end up on paper.
TEST_F(PrintQueueTest, AbortedPrintToFileLeavesNothingForTheNextStart)
{
    PutAt("10:00:00", {"FIRST"});
    PutAt("10:01:00", {"SECOND"});
    ASSERT_TRUE(queue_->StartPrintToFile(dataDir_ + "print.txt", CopyOutput::Mode::Overwrite));
    Queue(0);
    Queue(1);
    for (int i = 0; i < 12; ++i)
        queue_->CheckPrintQueue();
    queue_->StopPrintToFile();

    MakeQueue();
    DefaultMessageBoxes().Clear();
    DefaultMessageBoxes().QueueAnswer(MsgResult::No);
    queue_->ClearPrintQueue();
    queue_->InitPrintQueue();
    PrintAll();
    EXPECT_TRUE(DefaultMessageBoxes().Boxes().empty());
    EXPECT_FALSE(queueState_.PrintQueOpen);
    EXPECT_TRUE(canvas_.Calls().empty());
}

TEST_F(PrintQueueTest, PrintToFileChangesTheDisketteWhenTheTargetFills)
{
    for (int i = 0; i < 40; ++i) {
        char t[16];
        std::snprintf(t, sizeof t, "10:%02d:00", i);
        PutAt(t, Lines(8, std::string(70, static_cast<char>('a' + i % 26))));
    }
    freeKB_ = 20;
    const std::string first = dataDir_ + "one.txt", second = dataDir_ + "two.txt";
    nextTargets_ = {second};
    ASSERT_TRUE(queue_->StartPrintToFile(first, CopyOutput::Mode::Overwrite));
    for (int i = 0; i < 40; ++i)
        Queue(i);
    PrintAll();
    queue_->CloseOutput();
    ASSERT_EQ(captions_, std::vector<std::string>{"Change Diskette, and give new filename!"});
    const std::string all = ReadBytes(first) + ReadBytes(second);
    EXPECT_EQ(ReadBytes(first).size(), 16384u);
    EXPECT_EQ(std::count(all.begin(), all.end(), '\x02'), 40);
    EXPECT_TRUE(all.ends_with("\x03\r\n"));
}

TEST_F(PrintQueueTest, PrintToFileCancelledDisketteChangeStopsIt)
{
    for (int i = 0; i < 40; ++i) {
        char t[16];
        std::snprintf(t, sizeof t, "10:%02d:00", i);
        PutAt(t, Lines(8, std::string(70, 'z')));
    }
    freeKB_ = 20;
    ASSERT_TRUE(queue_->StartPrintToFile(dataDir_ + "one.txt", CopyOutput::Mode::Overwrite));
    for (int i = 0; i < 40; ++i)
        Queue(i);
    PrintAll();
    EXPECT_EQ(captions_, (std::vector<std::string>{"Change Diskette, and give new filename!", "Copying Aborted !"}));
    EXPECT_FALSE(flags_.toFile);
    // The reports not yet in the file do not go on onto paper instead.
    EXPECT_TRUE(canvas_.Calls().empty());
    EXPECT_FALSE(queueState_.PrintQueOpen);
    EXPECT_FALSE(test::PathExists(QueuePath()));
}

// The view's lines printing to a file stop there too: the rest neither goes
// onto a document never begun nor ends one.
TEST_F(PrintQueueTest, ViewLinesStopWhenTheirDisketteChangeIsCancelled)
{
    freeKB_ = 20;
    ASSERT_TRUE(queue_->StartPrintToFile(dataDir_ + "one.txt", CopyOutput::Mode::Overwrite));
    queue_->PrintLines(Lines(400, std::string(70, 'n')));
    EXPECT_EQ(captions_, (std::vector<std::string>{"Change Diskette, and give new filename!", "Copying Aborted !"}));
    EXPECT_FALSE(flags_.toFile);
    EXPECT_FALSE(flags_.jobOpen);
    EXPECT_TRUE(canvas_.Calls().empty());
}

// Print-to-file ended by the operator while its last buffer cannot be written:
// that output is not dropped unsaid but goes to a new target.
TEST_F(PrintQueueTest, EndingPrintToFileChangesATargetThatFailsTheLastBuffer)
{
    PutAt("10:00:00", {"LAST"});
    const std::string good = dataDir_ + "good.txt";
    nextTargets_ = {good};
    ASSERT_TRUE(queue_->StartPrintToFile("/dev/full", CopyOutput::Mode::Append));
    Queue(0);
    PrintAll();
    queue_->StopPrintToFile();
    EXPECT_EQ(captions_, std::vector<std::string>{"Change Diskette, and give new filename!"});
    EXPECT_NE(ReadBytes(good).find("LAST"), std::string::npos);
    EXPECT_EQ(queue_->FileOutput().Unwritten(), 0u);
}

// At close no diskette can be asked for: print output the target did not
// take is named in the error log, not dropped unsaid.
TEST_F(PrintQueueTest, PrintToFileOutputLostAtCloseIsLogged)
{
    bool closing = false;
    PrintLinks links;
    links.File.FreeKB = [this](const std::string&) { return freeKB_; };
    links.ProgramClosing = [&closing] { return closing; };
    queue_ = QueueWith(std::move(links));
    PutAt("10:00:00", {"LAST"});
    ASSERT_TRUE(queue_->StartPrintToFile("/dev/full", CopyOutput::Mode::Append));
    Queue(0);
    PrintAll();
    closing = true;
    queue_->CloseOutput();
    const std::string log = ReadBytes(dataDir_ + "Errorlog.txt");
    EXPECT_NE(log.find("/dev/full"), std::string::npos) << log;
    EXPECT_NE(log.find(std::to_string(queue_->FileOutput().Unwritten())), std::string::npos) << log;
}

// A print-to-file target removed part way took the reports before with it:
// the operator is told before the diskette change that goes on with the rest.
TEST_F(PrintQueueTest, PrintToFileTargetRemovedPartWayIsReported)
{
    for (int i = 0; i < 60; ++i) {
        char t[16];
        std::snprintf(t, sizeof t, "10:%02d:00", i);
        PutAt(t, Lines(8, std::string(70, 'r')));
    }
    std::vector<std::string> written;
    PrintLinks links;
    links.File.FreeKB = [this](const std::string&) { return freeKB_; };
    links.File.WriteLine = [&written](const std::string& text) { written.push_back(text); };
    links.File.ChangeDiskette = [this](const std::string& caption, const std::string&) -> std::optional<std::string> {
        captions_.push_back(caption);
        return dataDir_ + "two.txt";
    };
    queue_ = QueueWith(std::move(links));
    const std::string first = dataDir_ + "one.txt";
    ASSERT_TRUE(queue_->StartPrintToFile(first, CopyOutput::Mode::Overwrite));
    for (int i = 0; i < 60; ++i)
        Queue(i);
    // Print until the first buffer is in the file, then remove it.
    while (ReadBytes(first).empty() && !queue_->CheckPrintQueue()) {
    }
    ASSERT_FALSE(ReadBytes(first).empty());
    ASSERT_EQ(::unlink(first.c_str()), 0);
    PrintAll();
    queue_->CloseOutput();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_NE(written[0].find(first), std::string::npos) << written[0];
    EXPECT_NE(ErrorText().Take().find("PrintChar+ "), std::string::npos);
    EXPECT_TRUE(ReadBytes(dataDir_ + "two.txt").ends_with("\x03\r\n"));
}

// Print output that a full target did not take before the operator gave up
// does not open the next print-to-file target.
TEST_F(PrintQueueTest, NextPrintToFileStartsWithoutTheLastOnesLeftOvers)
{
    PutAt("10:00:00", {"OLD"});
    ASSERT_TRUE(queue_->StartPrintToFile("/dev/full", CopyOutput::Mode::Append));
    Queue(0);
    PrintAll();
    queue_->CloseOutput();  // the last buffer fails; no diskette is given
    ASSERT_GT(queue_->FileOutput().Unwritten(), 0u);

    const std::string target = dataDir_ + "print.txt";
    ASSERT_TRUE(queue_->StartPrintToFile(target, CopyOutput::Mode::Overwrite));
    queue_->CloseOutput();
    EXPECT_EQ(ReadBytes(target), "");
}

// "Printer Select" offers the installed printers only; OK stores the choice,
// then the font choice pairs the narrow font, and both write the section.
TEST_F(PrintQueueTest, PrinterSelectAndFontsWriteThePrinterSection)
{
    ViewerSettingsFile file(settings_);
    file.LoadSettings(dataDir_);
    settings_.PrinterName.clear();
    settings_.DirectPrint = true;
    settings_.LinesPerPage = 60;
    canvas_.SetPrinterFonts({"Courier 10cpi", "Courier 15cpi", "Roman 15cpi"});
    std::vector<std::string> listed;
    std::string pending;
    PrintWindowLinks links;
    links.Canvas = &canvas_;
    links.SelectPrinter = [&](const std::vector<std::string>& printers, const std::string& p) {
        listed = printers;
        pending = p;
        return std::optional<std::string>("Lab");
    };
    links.ChoosePrinterFont = [](const FontSpec& current) {
        FontSpec chosen = current;
        chosen.Name = "Courier 10cpi";
        chosen.Size = 11;
        return std::optional<FontSpec>(chosen);
    };
    ViewingSubsystem viewing;
    viewing.SetPrintLinks(links);
    viewing.AttachView(view_);
    viewing.StartViewEngine(ViewEngineParts{view_, dataDir_, settings_, tables_, {}, {}, {}, {}, nullptr, &file, nullptr, {}, {}, &queueState_});
    viewing.StartupInitPrinter();
    EXPECT_FALSE(viewing.PrinterReady());
    viewing.PrinterType1Click();
    // The printer chosen is ready for this run's print commands.
    EXPECT_TRUE(viewing.PrinterReady());
    PutAt("10:00:00");
    View(0);
    viewing.Print1Click();
    EXPECT_EQ(PrintQueueCount(dataDir_), 1);
    EXPECT_EQ(listed, (std::vector<std::string>{"Office", "Lab"}));
    EXPECT_EQ(pending, "Office");
    EXPECT_EQ(settings_.PrinterName, "Lab");
    EXPECT_FALSE(settings_.DirectPrint);
    EXPECT_EQ(settings_.PNameW, "Courier 15cpi");
    EXPECT_EQ(settings_.LinesPerPage, 72);
    const std::string ini = ReadBytes(dataDir_ + "Kestovac.INI");
    for (const char* line : {"PrinterName=Lab", "PNameN=Courier 10cpi", "PNameW=Courier 15cpi", "PSizeN=11",
                             "LinesPerPage=72"})
        EXPECT_NE(ini.find(line), std::string::npos) << line << "\n" << ini;
}

TEST(PrintFonts, NarrowFontPairing)
{
    const std::vector<std::string> fonts{"Courier 10cpi", "Courier 15cpi", "Courier New 15", "Prestige 12cpi",
                                         "Prestige 17cpi", "Presti 17x", "Gothic 15cpi", "Gothic 20cpi"};
    struct Case {
        std::string normal, before, narrow;
    };
    for (const Case& c : {Case{"Courier 10cpi", "x", "Courier New 15"},  // the last match
                          Case{"Prestige 12cpi", "x", "Presti 17x"},
                          Case{"Gothic 15cpi", "x", "Gothic 20cpi"},
                          Case{"Roman 10cpi", "x", "Roman 10cpi"},     // a pitch without a match
                          Case{"Sans Mono", "Sans Narrow", "Sans Narrow"}}) {  // no pitch
        EXPECT_EQ(PairNarrowFont(c.normal, fonts, c.before), c.narrow) << c.normal;
    }
}

} // namespace
} // namespace kestova
