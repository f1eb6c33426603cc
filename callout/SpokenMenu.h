#pragma once
// The spoken menu of an answered voice call: prompts from the "wave" folder
// with their fallback, the menu states, the telephone keys and the ends of
// prompts. The engine steps it; the 180 s watchdog is the engine's
// VoiceCallTimer, restarted here by every key.

#include "callout/CallOutPartners.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kestova {

// The fallback when a prompt is missing or cannot be used.
inline constexpr const char* AllExchangesPrompt = "All Exchanges";

// DataDir + the existing "wave" folder's spelling + "/".
std::string WaveDir(const std::string& dataDir);
// A prompt name that stays one file name inside the wave folder: not empty,
// not "." or "..", without "/" or control characters.
bool SafePromptName(const std::string& name);

class SpokenMenu final : public VoiceMenu {
public:
    // The name of an exchange (0..64) as the tables hold it.
    using ExchangeNameOf = std::function<std::string(uint8_t exchange)>;
    explicit SpokenMenu(ExchangeNameOf exchangeName);

    void Step(CallOutEngine& engine, int32_t state) override;
    void Key(CallOutEngine& engine, char key) override;
    void WaveNotify(CallOutEngine& engine, int value) override;

    // The number whose digits are spoken, four digits zero-padded.
    std::string DigitText;

private:
    void PlayWaveFile1(CallOutEngine& engine, const std::string& name, int32_t next);
    void PlayDigit(CallOutEngine& engine, char digit, int32_t next);

    ExchangeNameOf exchangeName_;
};

} // namespace kestova
