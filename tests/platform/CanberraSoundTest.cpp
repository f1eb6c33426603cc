// The desktop sound output must never hang or claim a wave plays that cannot
// play; there is no sound server on the test machines, so this is what can
// be checked.
#include "platform/sound/CanberraSound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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

} // namespace
} // namespace kestova
