/*
 * Builds an in-memory 16-bit mono PCM WAVE file: a RIFF header, one 16-byte fmt chunk and a data
 * chunk holding the samples in little-endian order.
 */
#pragma once
// Wave files for the prompt tests: mono PCM of 16-bit samples.

#include <cstdint>
#include <string>
#include <vector>

namespace kestova::test {

inline std::string MonoWave(const std::vector<int16_t>& samples, uint32_t rate = 8000)
{
    const auto le = [](uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    };
    std::string data;
    for (int16_t s : samples)
        data += le(static_cast<uint16_t>(s), 2);
    // The RIFF size counts every byte after its own field, 36 plus the data; one 16-bit channel
    // gives block align 2 and, at 8000 Hz, a byte rate of 16000.
    return "RIFF" + le(static_cast<uint32_t>(36 + data.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) +
           le(rate, 4) + le(rate * 2, 4) + le(2, 2) + le(16, 2) + "data" + le(static_cast<uint32_t>(data.size()), 4) +
           data;
}

} // namespace kestova::test
