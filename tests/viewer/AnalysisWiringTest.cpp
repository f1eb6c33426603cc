// The report handlers in the running viewer: a report the viewer stores
// reaches its handler's statistics file, and a call-overflow report its
// hand-over file and a command request that the window-message sender takes
// to a command program listening under the title of its "Cmd7703List.txt"
// line; the "Statistics" menu item starts the statistics program.

#include "analysis/AnalysisSubsystem.h"
#include "core/store/DayStore.h"
#include "platform/LocalMessages.h"
#include "tests/MessagePeer.h"
#include "tests/StoreTestHelpers.h"
#include "tests/analysis/ReportTextBuilder.h"
#include "tests/core/store/ReportStoreFixture.h"
#include "tests/viewer/ViewerTestRig.h"

#include <gtest/gtest.h>

#include <QTest>

#include <sys/stat.h>

namespace kestova {
namespace {

using test::Place;

TEST(AnalysisWiring, StoredReportsReachTheHandlersFilesAndTheCommandProgram)
{
    test::ViewerRig rig;
    AnalysisSubsystem analysis;
    rig.AnalysisUsed = &analysis;
    QDir().mkpath(QString::fromStdString(rig.DataDir));
    const std::string flow = rig.DataDir + "flow";
    // A statistics program that records its arguments.
    const std::string record = rig.Root + "plavex-args";
    test::WriteBytes(rig.DataDir + "Plavex.exe", "#!/bin/sh\necho \"$#:$1\" > '" + record + "'\n");
    ::chmod((rig.DataDir + "Plavex.exe").c_str(), 0755);
    test::WriteBytes(rig.DataDir + "Cmd7703List.txt", "NORTH|F2|F3|D44Com|F5|F6\r\n");
    ViewerCore& core = rig.Start("[MultiPort]\r\nCallOverFlowDir=" + flow + "\r\n");
    ASSERT_EQ(core.Outcome(), StartOutcome::Running);
    ASSERT_NE(core.Messaging(), nullptr);

    const auto put = [&core](const std::vector<std::string>& lines) {
        TThreadStringList list;
        list.AddLines(lines);
        core.Sink().PutReportInFile(list, 0);
    };
    // An hourly report of exchange 1 ("NORTH" in the shipped table).
    std::vector<std::string> hourly(38);
    hourly[0] = test::HeaderLine("NORTH", "2026-12-14", "11:30:00");
    hourly[1] = test::Alarm(168);
    test::PlacePeriod(hourly, 8, "0900", "1000", 25, 30, 38, 43);
    Place(hourly, 27, 8, "        42");
    put(hourly);
    const std::string m = "        -1,";
    EXPECT_EQ(test::ReadBytes(DayFolder(rig.DataDir, "20261214") + "20261214.H01"),
              "0900,1000,01,        42," + m + m + m + m + m + m + m + "        -1\r\n")
        << rig.ErrorLog();

    std::vector<std::string> overflow(22, "  LINE");
    overflow[0] = test::HeaderLine("NORTH", "2026-12-14", "11:30:00");
    overflow[1] = test::Alarm(7703);
    Place(overflow, 12, 3, "ORG/INC EN      :");
    Place(overflow, 12, 26, "1-2-3");
    put(overflow);
    const std::string handover = flow + "/NORTH_2026121412000000.flw";
    std::string bytes;
    for (const std::string& line : overflow)
        bytes += line + "\r\n";
    EXPECT_EQ(test::ReadBytes(handover), bytes);
    const std::string payload = "NORTH|" + handover + "|F2|F3|F5|F6|DISPLAY-CONN:EN=1-2-3;";
    ASSERT_EQ(core.Messaging()->Messages().SendMsgList,
              std::deque<std::string>{"D44Com|00002|4323|" + payload});

    // The command program takes it on the next tick of the sender.
    test::PeerServer program(rig.LockDir + WindowEndpointName("D44Com"),
                             [](const std::string&) { return test::PeerFrame(0x81, test::LE32(0)); });
    ASSERT_TRUE(program.Ok());
    core.SendMsgTimerTimer();
    EXPECT_TRUE(core.Messaging()->Messages().SendMsgList.empty());
    const auto frames = program.Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], test::PeerCopyData(4323, "Kestova Kestova", test::PeerBlock(payload, 2)));

    // Its menu item starts the statistics program on the data folder.
    EXPECT_EQ(rig.Window.StatisticsItems, std::vector<std::string>{"Statistics"});
    core.StatisticsClick(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return test::ReadBytes(record) == "1:" + rig.DataDir + "\n"; }, 10000))
        << test::ReadBytes(record);
}

// A command list saved by an editor that starts files with a UTF-8
// byte-order mark still names its first exchange.
TEST(AnalysisWiring, ACommandListWithAByteOrderMarkServesItsFirstExchange)
{
    test::ViewerRig rig;
    AnalysisSubsystem analysis;
    rig.AnalysisUsed = &analysis;
    QDir().mkpath(QString::fromStdString(rig.DataDir));
    const std::string flow = rig.DataDir + "flow";
    test::WriteBytes(rig.DataDir + "Cmd7703List.txt", "\xEF\xBB\xBFNORTH|F2|F3|D44Com|F5|F6\r\n");
    ViewerCore& core = rig.Start("[MultiPort]\r\nCallOverFlowDir=" + flow + "\r\n");
    ASSERT_EQ(core.Outcome(), StartOutcome::Running);
    ASSERT_NE(core.Messaging(), nullptr);

    std::vector<std::string> overflow(22, "  LINE");
    overflow[0] = test::HeaderLine("NORTH", "2026-12-14", "11:30:00");
    overflow[1] = test::Alarm(7703);
    Place(overflow, 12, 3, "ORG/INC EN      :");
    Place(overflow, 12, 26, "1-2-3");
    TThreadStringList list;
    list.AddLines(overflow);
    core.Sink().PutReportInFile(list, 0);
    const std::string handover = flow + "/NORTH_2026121412000000.flw";
    EXPECT_EQ(core.Messaging()->Messages().SendMsgList,
              std::deque<std::string>{"D44Com|00002|4323|NORTH|" + handover + "|F2|F3|F5|F6|DISPLAY-CONN:EN=1-2-3;"});
}

} // namespace
} // namespace kestova
