#pragma once
// Sound output through libcanberra: the five system sounds as sound-theme
// events, wave files one at a time. Without a sound server it stays silent,
// and a wave that cannot be played never counts as playing. The first
// failure of the sound backend is reported once; the sound library's own
// complaints never reach stderr.

#include "platform/SoundOutput.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

struct ca_context;

namespace kestova {

class CanberraSoundOutput final : public SoundOutput {
public:
    // report gets the first failure (default: the error text that goes to
    // "Errorlog.txt"); driver, when given, replaces canberra's choice.
    explicit CanberraSoundOutput(std::function<void(const std::string&)> report = {}, const char* driver = nullptr);
    ~CanberraSoundOutput() override;
    CanberraSoundOutput(const CanberraSoundOutput&) = delete;
    CanberraSoundOutput& operator=(const CanberraSoundOutput&) = delete;

    void PlaySystemSound(SystemSound sound) override;
    void PlayWave(const std::string& path) override;
    void StopWave() override;
    bool WavePlaying() const override { return playingId_.load() != 0; }

private:
    static void WaveFinished(ca_context*, uint32_t id, int error, void* self);
    void Failed(const char* what, int error);

    ca_context* context_ = nullptr;
    // Id of the wave that plays, 0 for none. Canberra reports the end on its
    // own thread; a stopped wave's late report must not end the next one.
    std::atomic<uint32_t> playingId_{0};
    uint32_t nextId_ = 1;
    std::function<void(const std::string&)> report_;
    // Canberra reports wave ends on its own thread too.
    std::atomic<bool> reported_{false};
};

} // namespace kestova
