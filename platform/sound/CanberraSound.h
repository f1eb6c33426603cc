#pragma once
// Sound output through libcanberra: the five system sounds as sound-theme
// events, wave files one at a time. Without a sound server it stays silent,
// and a wave that cannot be played never counts as playing.

#include "platform/SoundOutput.h"

#include <atomic>
#include <cstdint>

struct ca_context;

namespace kestova {

class CanberraSoundOutput final : public SoundOutput {
public:
    CanberraSoundOutput();
    ~CanberraSoundOutput() override;
    CanberraSoundOutput(const CanberraSoundOutput&) = delete;
    CanberraSoundOutput& operator=(const CanberraSoundOutput&) = delete;

    void PlaySystemSound(SystemSound sound) override;
    void PlayWave(const std::string& path) override;
    void StopWave() override;
    bool WavePlaying() const override { return playingId_.load() != 0; }

private:
    static void WaveFinished(ca_context*, uint32_t id, int error, void* self);

    ca_context* context_ = nullptr;
    // Id of the wave that plays, 0 for none. Canberra reports the end on its
    // own thread; a stopped wave's late report must not end the next one.
    std::atomic<uint32_t> playingId_{0};
    uint32_t nextId_ = 1;
};

} // namespace kestova
