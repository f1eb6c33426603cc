// The report handlers as the viewer's store runs them: its header shift, the
// minimum line counts with an inserted header, and the trunk-group line
// widened for the steps after the chains but not in the stored report.

#include "analysis/AnalysisSubsystem.h"

#include "tests/TestFiles.h"
#include "tests/analysis/ReportTextBuilder.h"
#include "tests/viewer/WiredStoreFixture.h"

#include <filesystem>

namespace kestova {
namespace {

using test::Alarm;
using test::HeaderLine;
using test::Place;
using test::PlacePeriod;

class HandlerChainsTest : public test::WiredStoreFixture {
protected:
    void SetUp() override
    {
        WiredStoreFixture::SetUp();
        wiring_->Availability.StatisticsProgramFlags.fill(true);
    }
    // The real handlers, on the data folder the store fixture made.
    AnalysisNotices& Analysis() override
    {
        handlers_ = std::make_unique<AnalysisSubsystem>(
            ReportHandlerParts{dataDir_, settings_, tables_.ExchangeNames, cmdList_, sender_, clock_});
        return *handlers_;
    }

    NoCommandRequests sender_;
    std::vector<std::string> cmdList_;
    std::unique_ptr<AnalysisSubsystem> handlers_;
};

TEST_F(HandlerChainsTest, AnInsertedHeaderCountsForTheMinimumAndShiftsTheLines)
{
    // Two days off the clock: the store puts its own header on top.
    const auto hourly = [](std::size_t lines) {
        std::vector<std::string> l(lines);
        l[0] = HeaderLine("NORTH", "2026-12-12", "10:00:00");
        l[1] = Alarm(168);
        PlacePeriod(l, 8, "0900", "1000", 25, 30, 38, 43);
        Place(l, 27, 8, "        42");
        return l;
    };
    Put(hourly(36));  // 37 lines with the store's header: too short
    const std::string file = DayFolder(dataDir_, "20261212") + "20261212.H01";
    EXPECT_FALSE(std::filesystem::exists(file));
    Put(hourly(37));
    EXPECT_TRUE(store_->State().DateTimeError);
    const std::string m = "        -1,";
    EXPECT_EQ(test::ReadBytes(file), "0900,1000,01,        42," + m + m + m + m + m + m + m + "        -1\r\n");
}

TEST_F(HandlerChainsTest, TheWidenedTrunkLineReachesTheServerButNotTheStore)
{
    settings_.ServerActive = true;
    server_.ServerSlots[0] = 1;
    std::vector<std::string> l(20);
    l[0] = HeaderLine("NORTH");
    l[1] = Alarm(480);
    Place(l, 9, 1, "   JOBNBR");
    Place(l, 17, 11, "0001");
    Place(l, 17, 21, "BW OG  " + std::string(60, '1'));
    const std::string widened = l[17].substr(0, 27) + " " + l[17].substr(27);
    Put(l);
    std::vector<std::string> sent = server_.ServerSendQueue.LockList();
    server_.ServerSendQueue.UnlockList();
    ASSERT_EQ(sent.size(), 22u);  // STX, the lines, ETX
    EXPECT_EQ(sent[18], widened + "\r\n");
    EXPECT_EQ(ReadBack(0)[17], l[17]);
    EXPECT_TRUE(std::filesystem::exists(DayFolder(dataDir_, "20261214") + "20261214.T01"));
}

} // namespace
} // namespace kestova
