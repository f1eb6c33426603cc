/*
 * Drives reports through the wired store fixture's Put and checks what the dispatch after storing
 * does: the monitor, the pop-up and Reload lists, the server send queue, the handler chains,
 * call-out triggers and warning sounds. Each of these is seen through counters and lists on the
 * fixture's fake services. Settings, server slots and tables set before a Put choose which steps
 * run, so every test sets them first. When a report is filed before earlier ones of its day, the
 * tests check that every stored record number at or after its place moves up by one.
 */
#include "viewer/StoreWiring.h"

#include "analysis/AnalysisServices.h"
#include "callout/CallOutServices.h"
#include "viewing/PrintQueueFile.h"
#include "viewing/ServerState.h"
#include "viewing/ViewState.h"

#include "tests/TestFiles.h"
#include "tests/viewer/WiredStoreFixture.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestova {
namespace {

using Bytes = std::string;
using Lines = std::vector<std::string>;
using test::HeaderLine;
using test::PathExists;
// B builds the expected print queue bytes from a list of byte values.
constexpr auto* B = &test::ByteString;

using test::Alarm;

class StoreDispatchTest : public test::WiredStoreFixture {
protected:
    // Copies the send queue while it is locked and unlocks it at once, so each check compares a
    // snapshot and holds no lock.
    std::vector<std::string> Queue()
    {
        std::vector<std::string> q = server_.ServerSendQueue.LockList();
        server_.ServerSendQueue.UnlockList();
        return q;
    }
};

TEST_F(StoreDispatchTest, AStoredReportReachesTheMonitorAndThePopUpList)
{
    settings_.RepmonActive = true;
    Put({"\x02", HeaderLine("NORTH"), Alarm(168), "END OF REPORT"});
    // The monitor starts its day, then gets the report.
    EXPECT_EQ(analysis_.Calls.InitOverView, 1);
    EXPECT_EQ(analysis_.Calls.PutReportInMonitor1, 1);
    EXPECT_EQ(analysis_.Own().MonitorDay, "20261214");
    EXPECT_FALSE(analysis_.Own().MonitorUpdating);
    EXPECT_EQ(callOut_.AlarmBox, (std::vector<std::string>{"#11:30:00 2026:12:14 00168      (05 0000000)"}));
    EXPECT_TRUE(callOut_.PopUpBlink());
    EXPECT_EQ(callOut_.PopUpBlinkClass(), 3);
    EXPECT_EQ(callOut_.Calls.ShowPopUpForm, 1);

    // A second report of the same day does not start the monitor again.
    Put({HeaderLine("NORTH", "2026-12-14", "11:45:00"), Alarm(35, "   "), "X"});
    EXPECT_EQ(analysis_.Calls.InitOverView, 1);
    EXPECT_EQ(analysis_.Calls.PutReportInMonitor1, 2);
}

TEST_F(StoreDispatchTest, AFailedDataWriteGetsNoPopUpLineButReachesTheServer)
{
    // A plain file where the month folder should be makes the data write fail.
    test::WriteBytes(dataDir_ + "M202612", "a file where the month folder belongs");
    settings_.ServerActive = true;
    server_.ServerSlots[0] = 1;
    Put({HeaderLine("NORTH"), Alarm(168), "X"});
    EXPECT_TRUE(callOut_.AlarmBox.empty());
    // Five entries: the STX line, the report's three lines and the ETX line, so the server step
    // ran although the write failed.
    EXPECT_EQ(Queue().size(), 5u);
    // Takes the error text the failed write left, so it does not linger in the shared error text.
    ErrorText().Take();
}

// A report the store kept for a while gets its pop-up line when it is
// written at last, with the record it landed on; the rest of its dispatch
// ran when it came and does not run again.
TEST_F(StoreDispatchTest, AKeptReportGetsItsPopUpLineOnceWritten)
{
    test::WriteBytes(dataDir_ + "M202612", "a file where the month folder belongs");
    settings_.ServerActive = true;
    server_.ServerSlots[0] = 1;
    Put({HeaderLine("NORTH"), Alarm(168), "KEPT"});
    // With the data write failing, the store keeps the report instead of dropping it.
    ASSERT_TRUE(store_->ReportKept());
    EXPECT_TRUE(callOut_.AlarmBox.empty());
    const std::size_t queued = Queue().size();
    EXPECT_GT(queued, 0u);

    // Once the blocking file is gone, PutReportInFile writes the kept report; its pop-up line then
    // names record 0, and the queue size stays as it was because the server step does not run a
    // second time.
    ASSERT_EQ(std::remove((dataDir_ + "M202612").c_str()), 0);
    store_->PutReportInFile(list_, 0);
    ASSERT_FALSE(store_->ReportKept());
    EXPECT_EQ(callOut_.AlarmBox, (std::vector<std::string>{"#11:30:00 2026:12:14 00168      (05 0000000)"}));
    EXPECT_EQ(Queue().size(), queued);
    ErrorText().Take();
}

TEST_F(StoreDispatchTest, AFaultInAHandlerEndsTheDispatch)
{
    settings_.ServerActive = true;
    server_.ServerSlots[0] = 1;
    // The status handler throws, so the dispatch stops inside the chains.
    wiring_->ExtractServerStatusData = [](const TThreadStringList&) { throw std::runtime_error("broken"); };
    Put({HeaderLine("KESTOVA STATUS"), Alarm(11), "X"});
    EXPECT_EQ(ErrorText().Take(), "PutReportInFile+ ");
    EXPECT_TRUE(Queue().empty());  // the server step after the chains did not run
    // The three lines put in stay in list_; after a dispatch that runs to its end the list is
    // empty.
    EXPECT_EQ(list_.Count(), 3);
}

TEST_F(StoreDispatchTest, InsertRenumbersPrintQueuePopUpLinesAndView)
{
    // The three reports land on records 0, 1 and 2 of the day.
    for (const char* time : {"10:00:00", "11:00:00", "12:00:00"})
        Put({HeaderLine("NORTH", "2026-12-14", time), Alarm(168), "X"});
    ASSERT_EQ(callOut_.AlarmBox.size(), 3u);

    // Records 1 and 2 wait in the print queue; record 1's entry is stale
    // (the queue was made anew since) and must not be touched.
    auto r1 = *ReadIndexRecord(Index(), 1);
    // Record 1 points at queue entry 2, which names record 5, so the two do not match; record 2
    // points at entry 1, which names record 2 of the same day, so that pair matches.
    r1.PrintState = 1;
    r1.PrintQueueRec = 2;
    ASSERT_TRUE(WriteIndexRecord(Index(), 1, r1));
    auto r2 = *ReadIndexRecord(Index(), 2);
    r2.PrintState = 1;
    r2.PrintQueueRec = 1;
    ASSERT_TRUE(WriteIndexRecord(Index(), 2, r2));
    auto entry = [](const char* date, int recNo) {
        T_PrintQueue_rec q;
        std::memcpy(q.Date, date, 8);
        q.IndexRec = recNo;
        return Bytes(reinterpret_cast<const char*>(&q), sizeof q);
    };
    const Bytes otherDay = entry("20261213", 2);
    const Bytes stale = entry("20261214", 5);
    test::WriteBytes(dataDir_ + "kSprtque.idx", otherDay + entry("20261214", 2) + stale);

    callOut_.AlarmBox.push_back("#09:00:00 2026:12:13 00168      (05 0000005)");
    callOut_.Own().ReloadListDate = "20261214";
    callOut_.ReloadBox = {callOut_.AlarmBox[0], callOut_.AlarmBox[2]};
    view_.Nav.IndexRecView.SetDate("20261214");
    view_.Nav.CurrentRecNo = 2;
    view_.Nav.LastRecNo = 2;
    view_.AtLastReport = true;
    view_.NavDirection = 1;

    // Filed at 10:30 it goes in at record 1, so records 1 and 2 become 2 and 3, and the day now
    // ends at record 3.
    Put({HeaderLine("NORTH", "2026-12-14", "10:30:00"), Alarm(168), "LATE"});
    EXPECT_EQ(store_->State().NewIndexRecNo, 3);
    EXPECT_EQ(store_->State().InsertedRecNo, 1);
    EXPECT_EQ(ReadBack(1).back(), "LATE");

    const Bytes queue = test::ReadBytes(dataDir_ + "kSprtque.idx");
    // Only the matching entry changes, from record 2 to record 3; the other day's entry and the
    // unmatched one keep their bytes.
    EXPECT_EQ(queue, otherDay + B({8, '2', '0', '2', '6', '1', '2', '1', '4', 3, 0, 0, 0, 0, 0, 0}) + stale);
    // The record that moved from 2 to 3 keeps its pointer to queue entry 1.
    EXPECT_EQ(int{ReadIndexRecord(Index(), 3)->PrintQueueRec}, 1);

    // Lines of the 14th at record 1 or above move up by one (1 to 2, 2 to 3), record 0 stays, the
    // 13th's line is left alone, and the late report's own line is appended with record 1.
    EXPECT_EQ(callOut_.AlarmBox, (std::vector<std::string>{
                                     "#10:00:00 2026:12:14 00168      (05 0000000)",
                                     "#11:00:00 2026:12:14 00168      (05 0000002)",
                                     "#12:00:00 2026:12:14 00168      (05 0000003)",
                                     "#09:00:00 2026:12:13 00168      (05 0000005)",
                                     "#10:30:00 2026:12:14 00168      (05 0000001)",
                                 }));
    // The Reload list is for the same day, so its record 2 line moves to 3 as well.
    EXPECT_EQ(callOut_.ReloadBox, (std::vector<std::string>{"#10:00:00 2026:12:14 00168      (05 0000000)",
                                                             "#12:00:00 2026:12:14 00168      (05 0000003)"}));
    EXPECT_TRUE(callOut_.IndexResorted());
    // The view stood on record 2, the last one; both numbers follow it to 3, and the end mark and
    // direction are reset because the day changed under the view.
    EXPECT_EQ(view_.Nav.CurrentRecNo, 3);
    EXPECT_EQ(view_.Nav.LastRecNo, 3);
    EXPECT_FALSE(view_.AtLastReport);
    EXPECT_EQ(view_.NavDirection, 0);
}

TEST_F(StoreDispatchTest, RecordNumbersBeyondSixteenBitsSurviveRenumbering)
{
    // A hand-made line whose record number is above 65535.
    callOut_.AlarmBox = {"#12:00:00 2026:12:14 00168      (05 0070000)"};
    Put({HeaderLine("NORTH", "2026-12-14", "12:00:00"), Alarm(168, "   "), "X"});
    // Filing 11:00 before the 12:00 report shifts every record of the day by one, so 70000 must
    // become 70001 without being cut to sixteen bits; neither report is urgent, so the hand-made
    // line stays first.
    Put({HeaderLine("NORTH", "2026-12-14", "11:00:00"), Alarm(168, "   "), "X"});
    EXPECT_EQ(callOut_.AlarmBox[0], "#12:00:00 2026:12:14 00168      (05 0070001)");
}

TEST_F(StoreDispatchTest, ReportsThatAreNotWrittenAreStillDispatched)
{
    settings_.ServerActive = true;
    // A non-zero slot counts as a connected client, so the queue is filled.
    server_.ServerSlots[4] = 17;
    int statusReports = 0;
    wiring_->ExtractServerStatusData = [&](const TThreadStringList&) { ++statusReports; };

    for (const auto& c : test::WrittenOrNotCases()) {
        settings_.UseMulti = c.multi;
        settings_.ComPortName = c.port;
        server_.ServerSendQueue.Clear();
        callOut_.AlarmBox.clear();
        const int monitorBefore = analysis_.Calls.PutReportInMonitor1;
        const int countBefore = IndexRecordCount(Index());
        settings_.RepmonActive = true;
        Put(c.lines);
        // Whether or not the report is written to the index, the server always gets it and list_
        // is emptied; only the monitor and the pop-up line depend on the write.
        EXPECT_EQ(IndexRecordCount(Index()) - countBefore, c.written ? 1 : 0) << c.what;
        EXPECT_EQ(analysis_.Calls.PutReportInMonitor1 - monitorBefore, c.written ? 1 : 0) << c.what;
        EXPECT_EQ(callOut_.AlarmBox.size(), c.written ? 1u : 0u) << c.what;
        EXPECT_EQ(Queue().size(), 5u) << c.what;  // STX, three lines, ETX
        EXPECT_EQ(list_.Count(), 0) << c.what;
    }
    // Across all cases one status report and two BHI extractions are seen.
    EXPECT_EQ(statusReports, 1);
    EXPECT_EQ(analysis_.Calls.ExtractBHIData, 2);
}

TEST_F(StoreDispatchTest, HandlerChainsRunTheFirstEntryThatApplies)
{
    settings_.BehaviorValues = true;
    settings_.DoublePaging = true;
    settings_.Hourlyrep8362GSM = true;
    settings_.ReleaseSLIFConn = true;
    settings_.CalloutAlarmListActive = true;
    // The call-out alarm list form must exist for report 11 to go to the alarm list.
    callOut_.CreateCalloutAlarmListForm();
    wiring_->Availability.StatisticsProgramFlags[0] = true;
    wiring_->Availability.Cmd7703Active = true;
    int statusReports = 0;
    wiring_->ExtractServerStatusData = [&](const TThreadStringList&) { ++statusReports; };

    // The handlers' calls, in chain order.
    auto calls = [&] {
        const auto& a = analysis_.Calls;
        const auto& c = callOut_.Calls;
        return std::vector<int>{statusReports,         a.ExtractBHIData,     c.StoreNewAlarmReport,
                                a.ExtractHourlyReport, a.GetBehaviorValues,  c.GetDoublePagingStatus,
                                c.GetDoublePagingValues, a.GetVlrOccupancy,  a.ExtractHourlyReportQXR,
                                a.ExtractCallOverFlow, a.ExtractDisplayConn};
    };
    // Each case gives a header name, an RRN, a line count padded with "BODY" lines, and the
    // counter changes expected, in the order calls() lists them.
    struct Case {
        const char* what;
        std::string name;
        int rrn;
        std::size_t count;
        std::vector<int> expected;
        const char* date = "2026-12-14";
    } cases[] = {
        {"status report, not the alarm list", "KESTOVA STATUS", 11, 3, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"status report under a date-time error line", "KESTOVA STATUS", 11, 3, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "2026-12-10"},
        {"report 11 to the alarm list", "NORTH", 11, 3, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"hourly report of 38 lines", "NORTH", 168, 38, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"hourly report of 37 lines", "NORTH", 168, 37, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"35 of 20 lines feeds both chains", "NORTH", 35, 20, {0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0}},
        {"35 of 15 lines: chain 1 only", "NORTH", 35, 15, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
        {"double paging status", "NORTH", 5554, 19, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {"VLR occupancy", "NORTH", 4791, 15, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {"mobile hourly report", "NORTH", 8362, 30, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
        {"call overflow", "NORTH", 7703, 22, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
        {"display connection", "NORTH", 1692, 22, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"display connection too short", "NORTH", 1692, 21, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    // Counters are compared as differences, so the cases do not depend on one another. For
    // example, RRN 168 with 38 lines adds 1 to ExtractHourlyReport, while 37 lines adds nothing;
    // RRN 35 with 20 lines runs both GetBehaviorValues and GetDoublePagingValues, but with 15
    // lines only the first.
    for (const auto& c : cases) {
        const std::vector<int> before = calls();
        Lines lines = {HeaderLine(c.name, c.date), Alarm(c.rrn)};
        lines.resize(c.count, "BODY");
        Put(lines);
        std::vector<int> ran = calls();
        for (std::size_t i = 0; i < ran.size(); ++i)
            ran[i] -= before[i];
        EXPECT_EQ(ran, c.expected) << c.what;
    }
}

TEST_F(StoreDispatchTest, CallOutTriggersAndHotReports)
{
    settings_.AlarmCtrActive = true;
    // With RrnCount set to 1, the numbers added next follow the table's first entry.
    tables_.RrnCount = 1;
    AddRrn(168, 5, 0, 1);  // a call-out report number
    AddRrn(200, 5);
    // As the cases show, a text group calls out with an empty message when its last entry is "F",
    // and with "processor" for the second group.
    callOut_.Own().TriggerStrings = {"LINK", "DOWN", "F", "F", "F", "CPU", "F", "F", "F", "processor"};

    struct Case {
        const char* what;
        Lines lines;
        int alarms;
        const char* message;
    } cases[] = {
        {"both search texts, message F", {HeaderLine("N"), Alarm(200, "   "), "LINK 7 DOWN", "END"}, 1, ""},
        {"second group with its message", {HeaderLine("N"), Alarm(200, "   "), "CPU LOAD", "END"}, 1, "processor"},
        {"a text in the last line only", {HeaderLine("N"), Alarm(200, "   "), "LINK 7", "DOWN"}, 0, ""},
        {"urgent call-out number", {HeaderLine("N"), Alarm(168), "END"}, 1, ""},
        {"not urgent", {HeaderLine("N"), Alarm(168, " **"), "END"}, 0, ""},
        {"hot report", {HeaderLine("N"), Alarm(168), "A HOT LINE", "END"}, 0, ""},
        {"hot in the last line counts not", {HeaderLine("N"), Alarm(168), "A HOTBILL"}, 1, ""},
    };
    for (const auto& c : cases) {
        const int before = callOut_.Calls.StoreAlarmRecord;
        Put(c.lines);
        EXPECT_EQ(callOut_.Calls.StoreAlarmRecord - before, c.alarms) << c.what;
        EXPECT_EQ(callOut_.TriggerMessage(), c.message) << c.what;
        // Whatever the case, no alarm store is left in progress after the Put.
        EXPECT_FALSE(callOut_.StoringAlarm()) << c.what;
    }
    // With this switch even a report that is not urgent calls out on a call-out number.
    settings_.CalloutOnAnyReport = true;
    const int before = callOut_.Calls.StoreAlarmRecord;
    Put({HeaderLine("N"), Alarm(168, "   "), "END"});
    EXPECT_EQ(callOut_.Calls.StoreAlarmRecord - before, 1);

    // The alarm centre switched off calls out on nothing.
    settings_.AlarmCtrActive = false;
    const int off = callOut_.Calls.StoreAlarmRecord;
    Put({HeaderLine("N"), Alarm(200, "   "), "LINK 7 DOWN", "END"});
    Put({HeaderLine("N"), Alarm(168), "END"});
    EXPECT_EQ(callOut_.Calls.StoreAlarmRecord - off, 0);
}

TEST_F(StoreDispatchTest, ServerSendQueue)
{
    settings_.ServerActive = true;
    // The header has trailing spaces and the body line is 260 characters long, to show how the
    // queue trims and cuts lines.
    const Lines report = {HeaderLine("NORTH") + "   ", Alarm(168), std::string(260, 'w')};
    // Nobody connected: every dispatch empties the queue.
    server_.ServerSendQueue.Add("old");
    Put(report);
    EXPECT_TRUE(Queue().empty());

    // Queued, the header loses its trailing spaces, the body is cut to 253 characters, every line
    // ends in CRLF, and STX and ETX lines frame the report.
    server_.ServerSlots[24] = 3;
    Put(report);
    EXPECT_EQ(Queue(), (std::vector<std::string>{"\x02\r\n", HeaderLine("NORTH") + "\r\n", Alarm(168) + "\r\n",
                                                  std::string(253, 'w') + "\r\n", "\x03\r\n"}));

    // A disabled exchange holds the report back, except a CS report 35.
    server_.ServerSendQueue.Clear();
    server_.ServerExchStatus[1] = false;
    Put(report);
    EXPECT_TRUE(Queue().empty());
    Lines cs = {HeaderLine("NORTH"), Alarm(35)};
    cs.resize(19, "LINE");
    cs[18] = "ROUTE 883 CS";
    Put(cs);
    // Nineteen lines plus STX and ETX make 21: the CS report 35 passes the disabled exchange.
    EXPECT_EQ(Queue().size(), 21u);

    // Filtered: only call-out reports go, others leave the queue as it was.
    settings_.ServerFiltered = true;
    server_.ServerExchStatus[1] = true;
    server_.ServerSendQueue.Clear();
    server_.ServerSendQueue.Add("kept");
    Put(report);
    // The non-call-out report adds nothing, and the entry already there stays.
    EXPECT_EQ(Queue(), (std::vector<std::string>{"kept"}));
    // ...while a report that calls out goes.
    settings_.AlarmCtrActive = true;
    callOut_.Own().TriggerStrings = {"LINK", "F", "F", "F", "F"};
    Put({HeaderLine("NORTH"), Alarm(168), "LINK DOWN", "END"});
    EXPECT_EQ(Queue(), (std::vector<std::string>{"kept", "\x02\r\n", HeaderLine("NORTH") + "\r\n",
                                                  Alarm(168) + "\r\n", "LINK DOWN\r\n", "END\r\n", "\x03\r\n"}));
}

TEST_F(StoreDispatchTest, PopUpLevelsAndMnemonicPopUps)
{
    struct Case {
        bool nonUrgent, lowUrgent;
        std::string urgency;
        const char* line;  // empty: no pop-up line
    } cases[] = {
        {false, false, " **", ""},
        {true, false, " **", "_"},
        {true, false, "  *", ""},
        {true, true, "  *", "~"},
        {false, false, "***", "#"},
    };
    // The first character of the line gives the level: '#' urgent with no flags, '_' not urgent
    // only with NonUrgentFlag, and '~' low only with both flags, as the rows show.
    for (const auto& c : cases) {
        settings_.NonUrgentFlag = c.nonUrgent;
        settings_.LowUrgentFlag = c.lowUrgent;
        callOut_.AlarmBox.clear();
        Put({HeaderLine("NORTH"), Alarm(168, c.urgency), "X"});
        const std::string mark = callOut_.AlarmBox.empty() ? "" : callOut_.AlarmBox[0].substr(0, 1);
        EXPECT_EQ(mark, c.line) << c.urgency << c.nonUrgent << c.lowUrgent;
    }
    // A report number listed for pop-ups in the mnemonic file gets one anyway.
    mnemonics_.MnemLast = 0;
    mnemonics_.MnemTable[0] = T_Mnem_rec{168, 1, -1, -1};
    // With MnemPopUp on and 168 in the mnemonic table, the report without urgency marks gets a '_'
    // line although NonUrgentFlag is off.
    mnemonics_.MnemPopUp = true;
    settings_.NonUrgentFlag = false;
    callOut_.AlarmBox.clear();
    Put({HeaderLine("NORTH"), Alarm(168, "   "), "X"});
    ASSERT_EQ(callOut_.AlarmBox.size(), 1u);
    EXPECT_EQ(callOut_.AlarmBox[0][0], '_');
}

TEST_F(StoreDispatchTest, WarningSounds)
{
    tables_.RrnCount = 1;
    AddRrn(100, 1, 7);  // wave file
    AddRrn(101, 1, 8);  // wave file that does not exist
    AddRrn(102, 1, 3);  // system sound "hand"
    tables_.SoundTable[7].WaveFile = "alarm.wav";
    tables_.SoundTable[8].WaveFile = "missing.wav";
    test::WriteBytes(dataDir_ + "alarm.wav", "RIFF");

    Put({HeaderLine("N"), Alarm(100, "   "), "X"});
    // The wave is played from the data folder, joined with the table's file name.
    EXPECT_EQ(sounds_.Waves, (std::vector<std::string>{dataDir_ + "alarm.wav"}));
    EXPECT_EQ(sounds_.Stops, 0);
    Put({HeaderLine("N"), Alarm(100, "   "), "X"});  // still playing: stopped first
    EXPECT_EQ(sounds_.Stops, 1);
    EXPECT_EQ(sounds_.Waves.size(), 2u);
    Put({HeaderLine("N"), Alarm(101, "   "), "X"});
    // The missing wave adds no system sound; only 102 adds Hand.
    Put({HeaderLine("N"), Alarm(102, "   "), "X"});
    EXPECT_EQ(sounds_.SystemSounds, (std::vector<SystemSound>{SystemSound::Hand}));
    // Each of the four reports brought the window to the front.
    EXPECT_EQ(window_.BroughtToFront, 4);

    settings_.WarningSound = false;
    // An urgent report with the warning sound off adds no system sound.
    Put({HeaderLine("N"), Alarm(102), "X"});
    EXPECT_EQ(sounds_.SystemSounds.size(), 1u);
    // Without the sound the pop-up step brings the window up instead.
    EXPECT_EQ(window_.BroughtToFront, 5);
}

} // namespace
} // namespace kestova
