// Replays the fuzz corpus (seeds and every crash found) through the fuzz
// entry with the normal compiler and sanitizers.

#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace kestova {
namespace {

TEST(N7FuzzReplayTest, EveryCorpusInputExpands)
{
    const std::filesystem::path corpus = KESTOVA_SOURCE_DIR "/tests/fuzz/n7-corpus";
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        SCOPED_TRACE(entry.path().string());
        const std::string bytes = test::ReadBytes(entry.path().string());
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
}

} // namespace
} // namespace kestova
