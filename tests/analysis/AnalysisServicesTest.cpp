#include <gtest/gtest.h>

#include "analysis/AnalysisServices.h"

namespace kestova {
namespace {

// Switching the behaviour indicator off drops only the pending KPI texts;
// start-up clears every slot, the last exchange included.
TEST(AnalysisStepsTest, KpiClearsTextsOnlyOrWholeSlots)
{
    NullAnalysisServices analysis;
    auto& shared = analysis.Own();
    for (auto& timer : shared.KpiTimers)
        timer = T_KpiTimer{1, 11, "KPI;"};

    analysis.ClearKpiTexts();
    for (const auto& timer : shared.KpiTimers) {
        EXPECT_TRUE(timer.Text.empty());
        EXPECT_EQ(timer.Active, 1);
        EXPECT_EQ(timer.Countdown, 11);
    }

    shared.KpiTimers[ExchangeCount - 1].Text = "KPI;";
    analysis.ClearKpiTimers();
    for (const auto& timer : shared.KpiTimers) {
        EXPECT_TRUE(timer.Text.empty());
        EXPECT_EQ(timer.Active, 0);
        EXPECT_EQ(timer.Countdown, 0);
    }
}

} // namespace
} // namespace kestova
