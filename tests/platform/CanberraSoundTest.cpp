// The desktop sound output must never hang or claim a wave plays that cannot
// play; there is no sound server on the test machines, so this is what can
// be checked.
#include "platform/sound/CanberraSound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace kestova {
namespace {

bool EndsWithin(const SoundOutput& out, std::chrono::seconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (out.WavePlaying() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !out.WavePlaying();
}

TEST(CanberraSound, AWaveThatCannotPlayDoesNotCountAsPlaying)
{
    CanberraSoundOutput out;
    for (int s = 1; s <= 5; ++s)
        out.PlaySystemSound(static_cast<SystemSound>(s));
    out.PlayWave("/nonexistent/ring.wav");
    EXPECT_TRUE(EndsWithin(out, std::chrono::seconds(5)));
    out.PlayWave("/nonexistent/other.wav");
    out.StopWave();
    EXPECT_FALSE(out.WavePlaying());
}

// Missing wave files fail on any machine, and without a sound card every
// sound does: one report in all, and not a line of the sound library's own.
TEST(CanberraSound, ABackendFailureIsReportedOnceAndNothingReachesStderr)
{
    std::vector<std::string> reports;
    {
        testing::internal::CaptureStderr();
        CanberraSoundOutput out([&](const std::string& text) { reports.push_back(text); });
        for (int round = 0; round < 3; ++round) {
            for (int s = 1; s <= 5; ++s)
                out.PlaySystemSound(static_cast<SystemSound>(s));
            out.PlayWave("/nonexistent/ring.wav");
            EXPECT_TRUE(EndsWithin(out, std::chrono::seconds(5)));
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind("Sound output failed: ", 0), 0u) << reports[0];

    reports.clear();
    {
        CanberraSoundOutput out([&](const std::string& text) { reports.push_back(text); }, "no-such-driver");
        out.PlaySystemSound(SystemSound::Hand);
        out.PlayWave("/nonexistent/ring.wav");
        EXPECT_FALSE(out.WavePlaying());
    }
    EXPECT_EQ(reports, std::vector<std::string>{"Sound output failed: no sound driver: No such driver"});
}

} // namespace
} // namespace kestova
