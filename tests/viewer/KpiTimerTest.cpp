// The viewer's one-minute tick: the KPI lines of stored reports, the tick
// held off while it runs, and the wake-up ESC at a quiet exchange on
// loopback. The view's return to on-line is tested with the view commands.

#include "analysis/AnalysisSubsystem.h"
#include "fakeexchange/FakeExchange.h"
#include "tests/StoreTestHelpers.h"
#include "tests/analysis/ReportTextBuilder.h"
#include "tests/core/store/ReportStoreFixture.h"
#include "tests/viewer/ViewerTestRig.h"

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <stdexcept>

namespace kestova {
namespace {

using test::Place;

// An RRN 35 report of a measured period with one KPI counter.
std::vector<std::string> PeriodReport(const std::string& time)
{
    std::vector<std::string> lines(21, "  TEXT");
    lines[0] = test::HeaderLine("NORTH", "2026-12-14", time);
    lines[1] = test::Alarm(35);
    Place(lines, 12, 8, "OUTPERD");
    Place(lines, 12, 27, "15");
    Place(lines, 17, 9, " 902 COUNTER");
    Place(lines, 17, 100, "      4711");
    return lines;
}

void Store(ViewerCore& core, const std::vector<std::string>& lines)
{
    TThreadStringList list;
    list.AddLines(lines);
    core.Sink().PutReportInFile(list, 0);
}

TEST(KpiTimer, StoredReportsBecomeKpiLinesAtTheEleventhTick)
{
    test::ViewerRig rig;
    AnalysisSubsystem analysis;
    rig.AnalysisUsed = &analysis;
    ViewerCore& core = rig.Start();
    ASSERT_EQ(core.Outcome(), StartOutcome::Running);
    core.Settings().BehaviorValues = true;

    Store(core, PeriodReport("12:02:00"));
    ASSERT_EQ(analysis.Own().KpiTimers[1].Active, 1) << rig.ErrorLog();
    const std::string file = rig.DataDir + "BHI/Kpi_20261214.TXT";
    for (int minute = 1; minute <= 10; ++minute)
        core.Timer60SecTimer();
    EXPECT_FALSE(test::PathExists(file));
    core.Timer60SecTimer();
    const std::string m = "9999999999;";
    EXPECT_EQ(test::ReadBytes(file), KpiFileHeader + "NORTH           ;20261214:1200;" + m + m + m + m + m + m +
                                         "      4711;" + m + m + m + m + m + m + m + "\r\n");

    // Switched off with a window open: the window closes with its text, and
    // no line follows.
    Store(core, PeriodReport("12:16:00"));
    ASSERT_EQ(analysis.Own().KpiTimers[1].Active, 1);
    const std::string before = test::ReadBytes(file);
    rig.Viewing.OnPreferences = [&core] { core.Settings().BehaviorValues = false; };
    core.PreferencesClick();
    EXPECT_EQ(analysis.Own().KpiTimers[1].Active, 0);
    for (int minute = 1; minute <= 11; ++minute)
        core.Timer60SecTimer();
    EXPECT_EQ(test::ReadBytes(file), before);
    EXPECT_FALSE(test::PathExists(rig.DataDir + "BHI/Kpi_.TXT"));
}

// Records each tick it gets, ticks the viewer again from inside, and fails
// when asked.
class ReenteringAnalysis final : public NullAnalysisServices {
public:
    void Timer60SecTimer() override
    {
        ++Ticks;
        Steps.push_back("KPI lines");
        EnabledInside = Core->Timer60SecEnabled;
        Core->Timer60SecTimer();
        if (Fail)
            throw std::runtime_error("KPI file");
    }
    ViewerCore* Core = nullptr;
    std::vector<std::string> Steps;
    int Ticks = 0;
    bool EnabledInside = true;
    bool Fail = false;
};

class ScheduleCallOut final : public NullCallOutServices {
public:
    explicit ScheduleCallOut(std::vector<std::string>& steps) : steps_(steps) {}
    void ScheduleMinuteTick() override { steps_.push_back("schedule"); }

private:
    std::vector<std::string>& steps_;
};

TEST(KpiTimer, TheTickIsOffWhileItRunsAndOnAgainAfterAFailure)
{
    test::ViewerRig rig;
    ReenteringAnalysis analysis;
    ScheduleCallOut callOut(analysis.Steps);
    rig.AnalysisUsed = &analysis;
    rig.CallOutUsed = &callOut;
    ViewerCore& core = rig.Start();
    analysis.Core = &core;

    core.Timer60SecTimer();
    EXPECT_EQ(analysis.Steps, (std::vector<std::string>{"KPI lines", "schedule"}));
    EXPECT_EQ(analysis.Ticks, 1);
    EXPECT_FALSE(analysis.EnabledInside);
    EXPECT_TRUE(core.Timer60SecEnabled);

    analysis.Fail = true;
    core.Timer60SecTimer();
    EXPECT_EQ(analysis.Ticks, 2);
    EXPECT_TRUE(core.Timer60SecEnabled);
    EXPECT_EQ(ErrorText().Take(), "Timer60SecTimer+ ");

    // Closing: the body is skipped.
    core.ProgramClosing = true;
    core.Timer60SecTimer();
    EXPECT_EQ(analysis.Ticks, 2);
    core.ProgramClosing = false;
}

TEST(KpiTimer, AQuietExchangeGetsOneEscAfter25Minutes)
{
    // The exchange ends a report as soon as the link is up.
    test::FakeExchange exchange;
    exchange.Send(test::FakeExchange::Report("NORTH", {test::Alarm(1234), "TEXT"})).Silence();
    ASSERT_TRUE(exchange.Listen());

    test::ViewerRig rig;
    ViewerCore& core = rig.Start();
    ASSERT_EQ(core.Outcome(), StartOutcome::Running);
    const auto minutes = [&core](int n) {
        for (int i = 0; i < n; ++i)
            core.Timer60SecTimer();
    };
    const auto escs = [&exchange] {
        const std::string sent = exchange.Received();
        return std::count(sent.begin(), sent.end(), '\x1B');
    };

    minutes(10);
    ASSERT_EQ(core.Port().Framer().ReportEndMinutes, 10);
    core.Settings().ComPortName = "COMA";
    core.Settings().IPAddress = "127.0.0.1";
    core.Settings().IpPort = std::to_string(exchange.Port());
    core.Port().OpenComPort();
    // Its report end starts the count again.
    ASSERT_TRUE(QTest::qWaitFor(
        [&core] {
            core.Timer100MsecTimer();
            return core.Port().Framer().ReportEndMinutes == 0;
        },
        5000));

    minutes(24);
    QTest::qWait(50);
    EXPECT_EQ(escs(), 0);
    minutes(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return escs() == 1; }, 5000));
    EXPECT_TRUE(core.Port().Framer().LoginEscSent);
    minutes(24);
    QTest::qWait(50);
    EXPECT_EQ(escs(), 1);
    minutes(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return escs() == 2; }, 5000));

    // The multi-port intake has no main port to wake.
    core.Settings().ComPortName = "COMB";
    minutes(25);
    QTest::qWait(50);
    EXPECT_EQ(escs(), 2);
}

} // namespace
} // namespace kestova
