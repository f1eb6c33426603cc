#include <gtest/gtest.h>

#include "analysis/AnalysisServices.h"

namespace kestova {
namespace {

// Switching the behaviour indicator off closes every KPI window with its
// text, so no line without a date can follow; start-up clears every slot,
// the last exchange included.
TEST(AnalysisStepsTest, KpiSlotsCloseWithTheirTexts)
{
    NullAnalysisServices analysis;
    auto& shared = analysis.Own();
    for (auto& timer : shared.KpiTimers)
        timer = T_KpiTimer{1, 11, "KPI;"};

    analysis.ClearKpiTexts();
    for (const auto& timer : shared.KpiTimers) {
        EXPECT_TRUE(timer.Text.empty());
        EXPECT_EQ(timer.Active, 0);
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
