// A report stored by the viewer's store that matches a trigger starts a
// call-out run, which ends with the record's bits cleared.

#include "viewer/StoreWiring.h"

#include "analysis/AnalysisServices.h"
#include "callout/CallOutSubsystem.h"
#include "callout/SimulatedTelephony.h"
#include "viewing/PrintQueueFile.h"
#include "viewing/ServerState.h"
#include "viewing/ViewState.h"

#include "tests/TestFiles.h"
#include "tests/core/store/ReportStoreFixture.h"

namespace kestova {
namespace {

using test::HeaderLine;

// Keeps only the visibility the subsystem last asked for in Visible; the log, terminal text and
// beeps go nowhere.
class RecordingHost final : public CallOutHost {
public:
    bool Visible = false;
    void SetCallOutWindowVisible(bool visible) override { Visible = visible; }
    void LogListChanged() override {}
    void ShowTerminalText(const std::string&) override {}
    void Beep() override {}
};

// Builds a call-out subsystem over simulated telephony and stub partners, then wires it into the
// store, so each Put takes the same path as a report the viewer stores.
class CallOutStoreTest : public test::ReportStoreFixture {
protected:
    void SetUp() override
    {
        ReportStoreFixture::SetUp();
        // Set before the subsystem is built, since the subsystem and the wiring are both given
        // settings_. Only the alarm centre and e-mail call-out are on; dial-up e-mail, voice
        // call-out and all three modem-sharing flags are off.
        settings_.AlarmCtrActive = true;
        settings_.DoEmails = true;
        settings_.EmailViaDun = false;
        settings_.DoVoiceCallOut = false;
        settings_.ModemSharedEmail = settings_.ModemSharedVoice = settings_.ModemSharedPager = false;
        // Written before ReadTriggerStrings reads it. Its one entry pairs a trigger text with
        // "Board alarm", the text the first test later finds in the alarm file.
        test::WriteBytes(dataDir_ + "Kestova.Str", "TBOARD 3|Board alarm\r\n");
        callOut_ = std::make_unique<CallOutSubsystem>(
            CallOutDeviceParts{clock_, sim_, partners_, host_, email_, menu_}, dataDir_, settings_);
        // The alarm centre is created before the schedule and the trigger strings are read into
        // it.
        callOut_->CreateAlarmctr1();
        callOut_->ReadCallOutSchedule();
        callOut_->ReadTriggerStrings();
        // The subsystem fills two of the wiring's parts.
        wiring_ = std::make_unique<ViewerStoreWiring>(StoreWiringParts{
            dataDir_, settings_, window_, *callOut_, *callOut_, analysis_, server_, view_, printQueue_});
        // The store is made with the wiring's activity object, so it has to come after the wiring
        // and before Attach.
        MakeStore(wiring_->Activity());
        wiring_->Attach(*store_);
    }

    SimulatedTelephony sim_;
    NoCompanions partners_;
    RecordingHost host_;
    NoCallOutEmail email_;
    NoVoiceMenu menu_;
    std::unique_ptr<CallOutSubsystem> callOut_;
    NullAnalysisServices analysis_;
    ServerState server_;
    ViewState view_;
    PrintQueueState printQueue_;
    std::unique_ptr<ViewerStoreWiring> wiring_;
};

TEST_F(CallOutStoreTest, TriggeredReportRunsToTheEnd)
{
    // "BOARD 3 FAULT" holds the trigger text written in SetUp, so storing this report marks a
    // call-out as pending.
    Put({HeaderLine("NORTH"), test::Alarm(35, "   "), "  BOARD 3 FAULT", "END"});
    ASSERT_TRUE(callOut_->CallOutPending());
    // Storing is finished once Put returns; only the call-out itself is still to run.
    EXPECT_FALSE(callOut_->StoringAlarm());
    // The day's alarm file, named from the clock's date, holds the trigger's text behind "<>".
    const std::string alm = test::ReadBytes(dataDir_ + "CallOut/20261214.Alm");
    EXPECT_NE(alm.find("<>Board alarm\r\n"), std::string::npos);

    // Steps the alarm centre until no step is due. The cap of 50 passes makes a run that never
    // ends fail the checks below instead of hanging.
    for (int pass = 0; pass < 50 && callOut_->AlarmCenterStepDue(); ++pass)
        callOut_->HandleAlarmCenter();
    EXPECT_FALSE(callOut_->CallOutPending());
    EXPECT_EQ(callOut_->CallOutState(), 0);
    TCallOutRecord r;
    // Record 0 of the day's file belongs to this report: its Pending bits are cleared and its Rrn
    // is the 35 given to test::Alarm.
    ASSERT_TRUE(callOut_->Engine()->Files().ReadRecord("20261214", 0, r));
    EXPECT_EQ(r.Pending, 0);
    EXPECT_EQ(r.Rrn, 35);
    EXPECT_EQ(r.Lines, 6);

    // A report no trigger matches starts nothing.
    Put({HeaderLine("NORTH", "2026-12-14", "12:01:00"), test::Alarm(35, "   "), "QUIET", "END"});
    // The second report has no line holding the trigger text.
    EXPECT_FALSE(callOut_->CallOutPending());
}

TEST_F(CallOutStoreTest, OneMinuteTimerReadsTheScheduleAtItsSwitchTime)
{
    // Two schedule lines: the first names the persons, the second switches to attended at 12:05.
    test::WriteBytes(dataDir_ + "Kestova.sch",
                     "2026, 12, 14, 08:00 Dec,Mon 1) Anna 2) Bert 3) 111 4)  5) 221 6)  7)  8)  9)  10) \r\n"
                     "2026, 12, 14, 12:05 Dec,Mon 1) Attended 2) Attended 3) \r\n");
    // Read before the switch time, so the first line decides.
    callOut_->ReadCallOutSchedule();
    EXPECT_EQ(callOut_->Engine()->NewCallOutRecord.Person1.Get(), "Anna");
    // One minute short of the switch time, the tick changes nothing.
    clock_.Set(QDateTime(QDate(2026, 12, 14), QTime(12, 4)));
    callOut_->ScheduleMinuteTick();
    EXPECT_EQ(callOut_->Engine()->NewCallOutRecord.Person1.Get(), "Anna");
    clock_.Set(QDateTime(QDate(2026, 12, 14), QTime(12, 5)));
    // At the switch time, but with the alarm centre off, the tick reads nothing.
    settings_.AlarmCtrActive = false;
    callOut_->ScheduleMinuteTick();
    EXPECT_EQ(callOut_->Engine()->NewCallOutRecord.Person1.Get(), "Anna");
    settings_.AlarmCtrActive = true;
    // Switched on again within the same minute, the next tick reads the line that is now due.
    callOut_->ScheduleMinuteTick();
    EXPECT_TRUE(callOut_->Engine()->NewCallOutRecord.Attended());
}

TEST_F(CallOutStoreTest, AlarmListReportsReachTheListWhileItsWindowExists)
{
    const std::string heading = "       SBL ALARMS";
    const std::string alarm = "       A1     BOARD 3 SLOT 12  C4C4     D1    F5F5F              G1    HHHH";
    // The SEQ line makes the report a final part, so its rows go straight to the table.
    const std::vector<std::string> body{test::Alarm(11, "   "), "", "    SEQ=0001.", "", "", heading, alarm};
    settings_.CalloutAlarmListActive = true;
    std::vector<std::string> report{HeaderLine("NORTH")};
    report.insert(report.end(), body.begin(), body.end());
    Put(report);
    // The setting is on, but while no list window exists the report is not kept anywhere.
    EXPECT_EQ(callOut_->AlarmList(), nullptr);

    callOut_->CreateCalloutAlarmListForm();
    Put(report);
    ASSERT_NE(callOut_->AlarmList(), nullptr);
    ASSERT_EQ(callOut_->AlarmList()->Grid().size(), 1u);
    // Column 2 holds the alarm's A field; column 0 is the section number and column 1 the
    // exchange.
    EXPECT_EQ(callOut_->AlarmList()->Grid()[0][2], "A1");
    // A final part leaves exchange 1 with a countdown of 2 seconds.
    EXPECT_EQ(callOut_->AlarmList()->AlarmListCountdown(1), 2);
    // Two ticks run the countdown out, and the exchange's collected lines are dropped.
    callOut_->AlarmListSecondTick();
    callOut_->AlarmListSecondTick();
    EXPECT_TRUE(callOut_->AlarmList()->List(1).empty());
    callOut_->FreeCalloutAlarmListForm();
    EXPECT_EQ(callOut_->AlarmList(), nullptr);
}

TEST_F(CallOutStoreTest, AlarmListReadsTheReportUnderTheStoresOwnHeader)
{
    settings_.CalloutAlarmListActive = true;
    callOut_->CreateCalloutAlarmListForm();
    // Two days off the clock: the store puts its own header on top. The
    // report's sixth line ends the list, so only the report's own count
    // finds it.
    Put({HeaderLine("NORTH", "2026-12-12", "10:00:00"), test::Alarm(11, "   "), "", "", "", "    SEQ=0001.",
         "       SBL ALARMS",
         "       A1     BOARD 3 SLOT 12  C4C4     D1    F5F5F              G1    HHHH"});
    // The report's date is off the clock, so the store puts its own header on top.
    ASSERT_TRUE(store_->State().DateTimeError);
    const auto& grid = callOut_->AlarmList()->Grid();
    ASSERT_EQ(grid.size(), 1u);
    // The exchange name still comes from the report's own header line.
    EXPECT_EQ(grid[0][1], "NORTH");
    EXPECT_EQ(grid[0][2], "A1");
}

class RecordingRequests final : public CommandRequestQueue {
public:
    std::vector<std::string> Queued;
    // Keeps each request in the order it was queued.
    void QueueRequest(const std::string& request) override { Queued.push_back(request); }
};

TEST_F(CallOutStoreTest, TrafficReportSwitchesDoublePagingOffThroughTheRequestQueue)
{
    RecordingRequests requests;
    callOut_->ResetForStart();  // double paging is assumed on at start-up
    callOut_->SetCommandRequests(&requests);
    settings_.DoublePaging = true;
    settings_.DeactivateValue = 1000;
    settings_.MMCUserid = "opr";
    settings_.MMCPassword = "pw";
    // The double-paging window exists, so its status text can be checked below.
    callOut_->CreateDoublePaging1();
    // Builds a counter line: the counter's number in columns 9 to 12 and its value right-aligned
    // in columns 100 to 109.
    auto counter = [](const char* number, const char* value) {
        std::string l(110, ' ');
        l.replace(8, 4, number);
        l.replace(99, 10, value);
        return l;
    };
    std::vector<std::string> report{HeaderLine("NORTH"), test::Alarm(35, "   ")};
    // Filling up to 17 lines puts the counter lines where the control starts reading them.
    while (report.size() < 17)
        report.push_back("TRAFFIC");
    report.push_back(counter("0654", "      1001"));
    report.push_back(counter("0655", "         1"));
    report.push_back("END");
    Put(report);
    // Counter 654 at 1001 is above the deactivate value of 1000, so one switch-off request is
    // queued, carrying the user id and the password.
    EXPECT_EQ(requests.Queued, (std::vector<std::string>{"D44Com|00001|4323|opr|pw|MODIFY-MSC-DATA:PAGRETRY=0;"}));
    EXPECT_EQ(callOut_->DoublePaging()->StatusText(), "Kestova assumes Double Paging is OFF");
    // Nothing was written to the error text.
    EXPECT_TRUE(ErrorText().Empty());
}

// The setting read again after the start-up (a data folder's own settings,
// a re-read): no window was made, but the reports are still followed.
TEST_F(CallOutStoreTest, DoublePagingTurnedOnAfterTheStartUpFollowsTheReportsWithoutItsWindow)
{
    RecordingRequests requests;
    callOut_->ResetForStart();
    callOut_->SetCommandRequests(&requests);
    settings_.DoublePaging = true;
    settings_.DeactivateValue = 1000;
    // No window exists, yet the traffic and status reports below are still followed.
    ASSERT_FALSE(callOut_->DoublePaging1Exists());
    std::string high(110, ' ');
    high.replace(8, 4, "0654");
    high.replace(99, 10, "      1001");
    std::string low = high;
    low.replace(8, 4, "0655");
    std::vector<std::string> traffic{HeaderLine("NORTH"), test::Alarm(35, "   ")};
    while (traffic.size() < 17)
        traffic.push_back("TRAFFIC");
    traffic.insert(traffic.end(), {high, low, "END"});
    // A status report: its PAGRETRY line sits behind 18 lines, inside the block that is read.
    std::vector<std::string> status{HeaderLine("NORTH"), test::Alarm(5554, "   ")};
    while (status.size() < 18)
        status.push_back("STATUS");
    status.insert(status.end(), {"  PAGRETRY : 1", "END"});

    // User id and password were never set here, so their two fields stay empty.
    const std::string off = "D44Com|00001|4323|||MODIFY-MSC-DATA:PAGRETRY=0;";
    Put(traffic);
    EXPECT_EQ(requests.Queued, std::vector<std::string>{off});
    // Assumed off now: the same counters ask for nothing more.
    Put(traffic);
    EXPECT_EQ(requests.Queued.size(), 1u);
    // The exchange says it is on again: the next high count switches it off.
    Put(status);
    Put(traffic);
    EXPECT_EQ(requests.Queued, (std::vector<std::string>{off, off}));
    EXPECT_TRUE(ErrorText().Empty());
}

TEST_F(CallOutStoreTest, TrafficCountersAreCountedFromTheReportsOwnLines)
{
    RecordingRequests requests;
    callOut_->ResetForStart();
    callOut_->SetCommandRequests(&requests);
    settings_.DoublePaging = true;
    settings_.DeactivateValue = 1000;
    callOut_->CreateDoublePaging1();
    auto counter = [](const char* number, const char* value) {
        std::string l(110, ' ');
        l.replace(8, 4, number);
        l.replace(99, 10, value);
        return l;
    };
    // A 654 line above the counters' block (the report's line 16) is not one
    // of them, whatever header the store puts on top.
    for (const char* date : {"2026-12-14", "2026-12-12"}) {
        std::vector<std::string> report{HeaderLine("NORTH", date, "11:00:00"), test::Alarm(35, "   ")};
        // Filling up to only 16 lines puts the 654 line one line before the counters' block, so
        // its 5000 is not read.
        while (report.size() < 16)
            report.push_back("TRAFFIC");
        report.push_back(counter("0654", "      5000"));
        report.push_back(counter("0655", "         1"));
        report.push_back("END");
        Put(report);
        EXPECT_TRUE(requests.Queued.empty()) << date;
        // Still on, and with the status text's wording, which differs from the text the automatic
        // switch-off shows.
        EXPECT_EQ(callOut_->DoublePaging()->StatusText(), "Kestova assumes DoublePaging is ON") << date;
    }
    ASSERT_TRUE(store_->State().DateTimeError);
}

// A "PAGRETRY :" line above the status block (the report's line 5) is not
// read, whatever header the store puts on top.
TEST_F(CallOutStoreTest, StatusIsReadFromTheReportsOwnLines)
{
    settings_.DoublePaging = true;
    callOut_->ResetForStart();
    callOut_->CreateDoublePaging1();
    for (const char* date : {"2026-12-14", "2026-12-12"}) {
        // PAGRETRY 0 sits on the report's fifth line, before the status block, so it must not
        // switch the assumption off.
        std::vector<std::string> status{HeaderLine("NORTH", date, "11:00:00"), test::Alarm(5554, "   "), "", "", "",
                                        "  PAGRETRY : 0"};
        while (status.size() < 20)
            status.push_back("STATUS");
        status.push_back("END");
        Put(status);
        EXPECT_EQ(callOut_->DoublePaging()->StatusText(), "Kestova assumes DoublePaging is ON") << date;
    }
    // Checked after the loop: the last pass stored the report under the store's own header.
    ASSERT_TRUE(store_->State().DateTimeError);
}

} // namespace
} // namespace kestova
