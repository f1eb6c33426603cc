// The running viewer's call-out and alarm windows against real partner
// programs on the local message layer: "Vo Lyn", "RAS Dial" and "D44Com"
// written from the README's frames with plain socket calls. What they
// receive is checked byte for byte; what they send arrives at the viewer's
// own endpoint.

#include "tests/viewer/ViewerTestRig.h"

#include "callout/CallOutSubsystem.h"
#include "callout/LocalCompanionLink.h"
#include "callout/SimulatedTelephony.h"
#include "tests/callout/QuietCallOutHost.h"
#include "tests/EventSpin.h"
#include "tests/MessagePeer.h"
#include "tests/StoreTestHelpers.h"
#include "tests/core/store/ReportStoreFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace kestova {
namespace {

using test::LE32;
using test::PeerBlock;
using test::PeerCopyData;
using test::PeerFrame;
using test::PeerServer;

const char* const Caption = "Kestova Kestova";

void Store(ViewerCore& core, const std::vector<std::string>& lines)
{
    TThreadStringList list;
    for (const std::string& line : lines)
        list.Add(line);
    core.Sink().PutReportInFile(list, 0);
}

// A partner that takes every message with result 0.
std::optional<std::string> Takes(const std::string&)
{
    return PeerFrame(0x81, LE32(0));
}

class AlarmPartnersTest : public ::testing::Test {
protected:
    // The viewer with the real call-out; the layer waits 300 ms for a
    // partner's result, so a hung one costs little here.
    ViewerCore& Start(const std::string& ini, const std::string& programIni = "")
    {
        QDir().mkpath(QString::fromStdString(rig_.DataDir));
        test::WriteBytes(rig_.DataDir + "Kestova.Str", "TBOARD 3|Board alarm\r\n");
        if (!programIni.empty())
            test::WriteBytes(rig_.ProgramDir + "Kestovac.INI", programIni);
        rig_.CallOutUsed = &callOut_;
        ViewerCore& core = rig_.Start(ini);
        EXPECT_EQ(core.Outcome(), StartOutcome::Running);
        return core;
    }
    std::string Path(const std::string& title) const { return rig_.LockDir + WindowEndpointName(title); }
    void Alarm(ViewerCore& core)
    {
        Store(core, {test::HeaderLine("NORTH", "2026-12-14", "11:31:00"), "    ALARM =0042.   0168", "  BOARD 3 FAULT",
                     "END"});
        ASSERT_TRUE(callOut_.CallOutPending());
    }
    // Steps the engine until it waits for a partner or has moved past one.
    void StepUntil(const std::function<bool(int32_t)>& done)
    {
        for (int i = 0; i < 20 && !done(callOut_.CallOutState()); ++i)
            callOut_.HandleAlarmCenter();
    }
    // A partner's message to the viewer's caption, sent from its own thread
    // while the viewer serves its event loop; the viewer's result frame.
    std::optional<std::string> PartnerSends(const std::string& sender, uint32_t kind, uint32_t code)
    {
        std::optional<std::string> answer;
        // Set by the partner's thread, polled by this one.
        std::atomic<bool> done{false};
        std::thread partner([&] {
            const int fd = test::PeerConnect(Path(Caption));
            if (fd >= 0) {
                test::PeerWrite(fd, PeerCopyData(kind, sender, PeerBlock("", code)));
                answer = test::PeerReadFrame(fd, 5000);
                ::close(fd);
            }
            done = true;
        });
        test::SpinUntil([&] { return done.load(); }, {}, 8000);
        partner.join();
        return answer;
    }

    test::ViewerRig rig_;
    SimulatedTelephony sim_;
    test::QuietCallOutHost host_;
    NoCallOutEmail email_;
    NoVoiceMenu menu_;
    LocalCompanionLink partners_{LocalMessages(rig_.LockDir, 300), [this] {
                                     ViewerMessaging* m = rig_.Core ? rig_.Core->Messaging() : nullptr;
                                     return m ? m->Caption() : std::string();
                                 }};
    CallOutSubsystem callOut_{CallOutDeviceParts{rig_.Clock, sim_, partners_, host_, email_, menu_}};
};

const char* const ModemSharedIni = "[Preferences]\r\nAlarmCtrActive=TRUE\r\n"
                                   "[CallOut]\r\nDoVoiceCallOut=TRUE\r\nDoEmails=FALSE\r\nModemSharedVoice=TRUE\r\n";

TEST_F(AlarmPartnersTest, ModemSharingPartnerGetsTheReleaseAndTheReportsByteForByte)
{
    PeerServer voLyn(Path("Vo Lyn"), Takes);
    ASSERT_TRUE(voLyn.Ok());
    ViewerCore& core = Start(ModemSharedIni);
    // The start-up's reset hands the modem back.
    const std::string returned = PeerCopyData(4321, Caption, PeerBlock("", 9));
    ASSERT_EQ(voLyn.Frames(), std::vector<std::string>{returned});
    Alarm(core);
    StepUntil([](int32_t s) { return s == 6100; });
    ASSERT_EQ(callOut_.CallOutState(), 6100);
    const std::string release = PeerCopyData(4321, Caption, PeerBlock("From Kestova : Release Modem", 1));
    ASSERT_EQ(voLyn.Frames(), (std::vector<std::string>{returned, release}));

    // The partner asks for the reports: every line comes as code 100 while
    // its own message waits, and the run ends with the voice bits cleared.
    const auto result = PartnerSends("Vo Lyn", 4321, 4);
    EXPECT_EQ(result, PeerFrame(0x81, LE32(0)));
    EXPECT_EQ(callOut_.CallOutState(), 0);
    EXPECT_FALSE(callOut_.CallOutPending());
    const std::vector<std::string>& text = callOut_.Engine()->Player().ReportText;
    ASSERT_FALSE(text.empty());
    EXPECT_NE(std::find(text.begin(), text.end(), "  BOARD 3 FAULT"), text.end());
    std::vector<std::string> expected{returned, release};
    for (const std::string& line : text)
        expected.push_back(PeerCopyData(4321, Caption, PeerBlock(line, 100)));
    EXPECT_EQ(voLyn.Frames(), expected);
    TCallOutRecord r;
    ASSERT_TRUE(callOut_.Engine()->Files().ReadRecord("20261214", 0, r));
    EXPECT_EQ(r.Pending & 2, 0);

    // A code the partner may not send: the terminal says so, nothing moves.
    EXPECT_TRUE(PartnerSends("Vo Lyn", 4321, 300));
    EXPECT_EQ(callOut_.CallOutState(), 0);
}

TEST_F(AlarmPartnersTest, AbsentOrHungModemSharingPartnerLetsTheRunGoOn)
{
    for (const bool hung : {false, true}) {
        SCOPED_TRACE(hung ? "hung" : "absent");
        test::ViewerRig& rig = rig_;
        std::unique_ptr<PeerServer> voLyn;
        if (hung)
            voLyn = std::make_unique<PeerServer>(Path("Vo Lyn"), [](const std::string&) { return std::nullopt; });
        ViewerCore& core = rig.Core ? *rig.Core : Start(ModemSharedIni);
        Alarm(core);
        StepUntil([](int32_t s) { return s == 6100 || s == 200; });
        // Not waiting for a release that cannot come: on to the next way.
        EXPECT_EQ(callOut_.CallOutState(), 200);
        if (hung) {
            ASSERT_FALSE(voLyn->Frames().empty());
            EXPECT_EQ(voLyn->Frames().back(),
                      PeerCopyData(4321, Caption, PeerBlock("From Kestova : Release Modem", 1)));
        }
        callOut_.ResetCallFromButton();
    }
}

TEST_F(AlarmPartnersTest, ReportsNotTakenByAHungPartnerStayForTheVoiceCalls)
{
    PeerServer voLyn(Path("Vo Lyn"), [](const std::string& frame) -> std::optional<std::string> {
        // The release is taken; the partner hangs on the first report line.
        if (test::ReadLE32(frame, frame.size() - 4) == 100)
            return std::nullopt;
        return PeerFrame(0x81, LE32(0));
    });
    ViewerCore& core = Start(ModemSharedIni);
    Alarm(core);
    StepUntil([](int32_t s) { return s == 6100; });
    ASSERT_EQ(callOut_.CallOutState(), 6100);
    PartnerSends("Vo Lyn", 4321, 4);
    EXPECT_EQ(callOut_.CallOutState(), 200);
    EXPECT_TRUE(callOut_.CallOutPending());
    TCallOutRecord r;
    ASSERT_TRUE(callOut_.Engine()->Files().ReadRecord("20261214", 0, r));
    EXPECT_EQ(r.Pending & 2, 2);
}

TEST_F(AlarmPartnersTest, DialUpPartnerConnectsDisconnectsAndEndsTheRun)
{
    PeerServer rasDial(Path("RAS Dial"), Takes);
    PeerServer voLyn(Path("Vo Lyn"), Takes);
    ViewerCore& core = Start("[Preferences]\r\nAlarmCtrActive=TRUE\r\n"
                             "[CallOut]\r\nDoVoiceCallOut=FALSE\r\nDoEmails=TRUE\r\nEmailViaDun=TRUE\r\n"
                             "ModemSharedEmail=FALSE\r\nModemSharedVoice=FALSE\r\nModemSharedPager=FALSE\r\n");
    Alarm(core);
    StepUntil([](int32_t s) { return s == 6201; });
    ASSERT_EQ(callOut_.CallOutState(), 6201);
    EXPECT_EQ(rasDial.Frames(),
              (std::vector<std::string>{PeerCopyData(4322, Caption, PeerBlock("From Kestova : Connect RAS", 1))}));

    PartnerSends("RAS Dial", 4322, 1);
    EXPECT_EQ(callOut_.CallOutState(), 210);
    EXPECT_NE(test::ReadBytes(rig_.DataDir + "CallOut/20261214.log").find(">Ras Dial Connected\r\n"),
              std::string::npos);

    StepUntil([](int32_t s) { return s == 6221; });
    ASSERT_EQ(callOut_.CallOutState(), 6221);
    ASSERT_EQ(rasDial.Frames().size(), 2u);
    EXPECT_EQ(rasDial.Frames()[1], PeerCopyData(4322, Caption, PeerBlock("From Kestova : Disconnect RAS", 2)));
    PartnerSends("RAS Dial", 4322, 2);
    EXPECT_EQ(callOut_.CallOutState(), 230);

    // Its code 3 ends any run and hands the modem back on its behalf.
    PartnerSends("RAS Dial", 4322, 3);
    EXPECT_EQ(callOut_.CallOutState(), 0);
    EXPECT_FALSE(callOut_.CallOutPending());
    EXPECT_EQ(voLyn.Frames().back(),
              PeerCopyData(4321, Caption, PeerBlock("From Ras-Dail(through Kestova): Start using Modem again", 9)));
}

std::string Counter(const char* number, const char* value)
{
    std::string l(110, ' ');
    l.replace(8, 4, number);
    l.replace(99, 10, value);
    return l;
}

TEST_F(AlarmPartnersTest, DoublePagingRequestsReachTheCommandProgramOverTheMessageQueue)
{
    PeerServer d44com(Path("D44Com"), Takes);
    const std::string ini = "[Preferences]\r\nDoublePaging=TRUE\r\nDeactivateValue=1000\r\nMMCUserid=opr\r\n"
                            "MMCPassword=secret\r\n";
    ViewerCore& core = Start(ini, ini);
    ASSERT_NE(callOut_.DoublePaging(), nullptr);

    std::vector<std::string> report{test::HeaderLine("NORTH", "2026-12-14", "11:40:00"), test::Alarm(35, "   ")};
    while (report.size() < 17)
        report.push_back("TRAFFIC");
    report.push_back(Counter("0654", "      1001"));
    report.push_back(Counter("0655", "         1"));
    report.push_back("END");
    Store(core, report);
    EXPECT_EQ(callOut_.DoublePaging()->StatusText(), "Kestova assumes Double Paging is OFF");
    EXPECT_TRUE(d44com.Frames().empty());  // queued, sent by the message tick
    core.SendMsgTimerTimer();
    // One status request 20 s after the window was made.
    for (int s = 0; s < 20; ++s)
        callOut_.DoublePagingSecondTick();
    core.SendMsgTimerTimer();
    core.SendMsgTimerTimer();
    EXPECT_EQ(d44com.Frames(),
              (std::vector<std::string>{
                  PeerCopyData(4323, Caption, PeerBlock("opr|secret|MODIFY-MSC-DATA:PAGRETRY=0;", 1)),
                  PeerCopyData(4323, Caption, PeerBlock("opr|secret|DISPLAY-MSC-DATA;", 1))}));
    // The password travels only in the request.
    EXPECT_EQ(rig_.ErrorLog().find("secret"), std::string::npos);
    EXPECT_EQ(rig_.TerminalText().find("secret"), std::string::npos);
}

// A request may name the viewer's own caption (a command list line, say). Its
// endpoint is served by the thread that sends: the viewer takes the message
// itself rather than wait for an answer from itself that cannot come.
TEST_F(AlarmPartnersTest, ARequestForTheViewersOwnCaptionIsTakenByTheViewer)
{
    ViewerCore& core = Start("");
    ASSERT_NE(core.Messaging(), nullptr);
    ASSERT_EQ(core.Messaging()->Caption(), Caption);
    WindowMessages& messages = core.Messaging()->Messages();
    messages.QueueRequest(std::string(Caption) + "|00200|4321|hold");
    core.SendMsgTimerTimer();
    EXPECT_TRUE(rig_.Viewing.InputHold());
    EXPECT_TRUE(messages.SendRequestToD44com(std::string(Caption) + "|00201|4321|"));
    EXPECT_FALSE(rig_.Viewing.InputHold());
}

TEST_F(AlarmPartnersTest, AnAlarmOfThePopUpListOpensInTheRunningView)
{
    ViewerCore& core = Start("");
    ASSERT_NE(callOut_.PopUp(), nullptr);
    Store(core, {test::HeaderLine("NORTH", "2026-12-14", "11:00:00"), test::Alarm(168), "  FIRST", "END"});
    Store(core, {test::HeaderLine("NORTH", "2026-12-14", "10:00:00"), test::Alarm(168), "  SECOND", "END"});
    ASSERT_EQ(callOut_.AlarmBox.size(), 2u);
    PopUpControl& popUp = *callOut_.PopUp();
    popUp.AlarmBoxSelected = 0;
    popUp.OpenSelected(false);
    EXPECT_TRUE(core.View().ViewMode);
    EXPECT_EQ(core.View().Nav.CurrentRecNo, 1);
    const ReportViewModel* model = rig_.Viewing.ViewModel();
    ASSERT_NE(model, nullptr);
    EXPECT_NE(std::find(model->Lines.begin(), model->Lines.end(), "  FIRST"), model->Lines.end());
}

} // namespace
} // namespace kestova
