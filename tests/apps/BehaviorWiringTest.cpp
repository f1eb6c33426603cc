// The behaviour reload as the running viewer wires it: each record is shown
// in the real report display and read from there.

#include "apps/BehaviorWiring.h"

#include "analysis/BehaviorReload.h"
#include "core/store/DayStore.h"
#include "core/store/StoreFormat.h"
#include "platform/SoundOutput.h"
#include "tests/analysis/BehaviorReports.h"
#include "tests/viewing/DisplayFixture.h"

#include <gtest/gtest.h>

namespace kestova {
namespace {

class BehaviorWiringTest : public test::DisplayFixture {
protected:
    // An RRN 35 report of the day at hh:mm:ss, its record in the day index;
    // group 2 points at a data file the day does not have.
    void StoreRrn35(const std::string& time, uint8_t group = 1)
    {
        test::Rrn35 r;
        r.Date = "2026-12-14";
        r.Time = time;
        T_ReportIndex_rec rec = Store(test::Rrn35Report(r), test::EntryKind::Packed, 35);
        rec.Group = group;
        rec.SetTime(time.substr(0, 2) + time.substr(3, 2) + time.substr(6, 2));
        ASSERT_TRUE(InsertIndexRecord(ReportIndexFile(DayFolder(dataDir_, kDate), kDate), rec).Ok);
    }

    NullSoundOutput sounds_;
    std::vector<std::string> behaviorBox_;
    int beepCycle_ = 0;
    std::array<T_ExchValue_rec, ExchangeCount> vlr_{};
    bool busy_ = false;
};

// A report whose data file is gone is not on the screen: the view still
// holds the one before, which must not give the day a second line.
TEST_F(BehaviorWiringTest, AReportThatCannotBeShownAddsNoLine)
{
    StoreRrn35("14:01:00");
    StoreRrn35("14:16:00", 2);
    StoreRrn35("14:31:00");
    BehaviorParts parts{dataDir_, settings_, tables_.ExchangeNames, tables_, sounds_, behaviorBox_, beepCycle_, vlr_,
                        [] { return true; }};
    BehaviorIndicator indicator(parts);
    BehaviorReloadLinks links;
    links.ShowReport = [this](const T_ReportIndex_rec& rec) { return ShowReportForReload(Display(), rec); };
    BehaviorReload reload(parts, indicator, busy_, links);
    ASSERT_TRUE(reload.ReloadBtnClick(kDate));

    ASSERT_EQ(reload.ReloadBox().Count(), 2);
    EXPECT_EQ(reload.ReloadBox().Lines()[0].substr(12, 8), "14:01:00");
    EXPECT_EQ(reload.ReloadBox().Lines()[1].substr(12, 8), "14:31:00");
}

} // namespace
} // namespace kestova
