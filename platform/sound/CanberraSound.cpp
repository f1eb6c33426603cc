#include "platform/sound/CanberraSound.h"

#include <canberra.h>

namespace kestova {

namespace {

// System sounds have ids of their own, below those of the waves.
constexpr uint32_t kSystemSoundId = 0;
constexpr uint32_t kFirstWaveId = 1;

const char* ThemeEvent(SystemSound sound)
{
    switch (sound) {
    case SystemSound::Asterisk: return "dialog-information";
    case SystemSound::Exclamation: return "dialog-warning";
    case SystemSound::Hand: return "dialog-error";
    case SystemSound::Question: return "dialog-question";
    case SystemSound::Default: break;
    }
    return "bell";
}

} // namespace

CanberraSoundOutput::CanberraSoundOutput()
{
    if (ca_context_create(&context_) != CA_SUCCESS) {
        context_ = nullptr;
        return;
    }
    ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, "Kestova", nullptr);
    if (ca_context_open(context_) != CA_SUCCESS) {
        ca_context_destroy(context_);
        context_ = nullptr;
    }
}

CanberraSoundOutput::~CanberraSoundOutput()
{
    // Destroying the context ends every sound and its callbacks first.
    if (context_)
        ca_context_destroy(context_);
}

void CanberraSoundOutput::PlaySystemSound(SystemSound sound)
{
    if (context_)
        ca_context_play(context_, kSystemSoundId, CA_PROP_EVENT_ID, ThemeEvent(sound), nullptr);
}

void CanberraSoundOutput::PlayWave(const std::string& path)
{
    StopWave();
    if (!context_)
        return;
    ca_proplist* props = nullptr;
    if (ca_proplist_create(&props) != CA_SUCCESS)
        return;
    ca_proplist_sets(props, CA_PROP_MEDIA_FILENAME, path.c_str());
    const uint32_t id = nextId_++;
    if (nextId_ < kFirstWaveId)
        nextId_ = kFirstWaveId;
    playingId_ = id;
    if (ca_context_play_full(context_, id, props, &CanberraSoundOutput::WaveFinished, this) != CA_SUCCESS)
        playingId_ = 0;
    ca_proplist_destroy(props);
}

void CanberraSoundOutput::StopWave()
{
    const uint32_t id = playingId_.exchange(0);
    if (context_ && id != 0)
        ca_context_cancel(context_, id);
}

void CanberraSoundOutput::WaveFinished(ca_context*, uint32_t id, int, void* self)
{
    uint32_t expected = id;
    static_cast<CanberraSoundOutput*>(self)->playingId_.compare_exchange_strong(expected, 0);
}

} // namespace kestova
