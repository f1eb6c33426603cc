/*
 * Plays sound-theme events and wave files through one canberra context and reports only the first
 * failure. The constructor creates and opens the context, leaving it null on failure, and every
 * play call is then a no-op. PlayWave stops the previous wave, gives the new one a fresh id and
 * records it before starting. WaveFinished runs on canberra's thread and clears playingId_ only
 * when the id still matches. Failed uses an atomic exchange so that a single report goes out.
 */
#include "platform/sound/CanberraSound.h"

#include "platform/ErrorLog.h"

#include <canberra.h>
#include <dlfcn.h>

namespace kestova {

namespace {

// System sounds have ids of their own, below those of the waves.
constexpr uint32_t kSystemSoundId = 0;
// Wave ids start at 1, so 0 in playingId_ can mean that nothing plays.
constexpr uint32_t kFirstWaveId = 1;

// Default, and any value outside the enum, plays "bell".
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

void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// Canberra's ALSA driver brings libasound along, whose default handler
// prints every failed device lookup on stderr (eight lines a sound without
// a sound card). The failure itself reaches us as canberra's result.
void SilenceAlsa()
{
    // RTLD_NOLOAD only returns a handle when libasound is already loaded; dlclose then drops that
    // extra reference.
    void* alsa = ::dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (!alsa)
        return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler")))
        set(&IgnoreAlsaMessage);
    ::dlclose(alsa);
}

} // namespace

CanberraSoundOutput::CanberraSoundOutput(std::function<void(const std::string&)> report, const char* driver)
    : report_(std::move(report))
{
    if (!report_)
        report_ = [](const std::string& text) { ErrorText().Set(text); };
    if (const int error = ca_context_create(&context_); error != CA_SUCCESS) {
        context_ = nullptr;
        Failed("no sound context", error);
        return;
    }
    ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, "Kestova", nullptr);
    if (driver)
        ca_context_set_driver(context_, driver);
    const int error = ca_context_open(context_);
    // Called after the open has tried loading the driver, whether or not the open succeeded.
    SilenceAlsa();
    if (error != CA_SUCCESS) {
        ca_context_destroy(context_);
        context_ = nullptr;
        Failed("no sound driver", error);
    }
}

void CanberraSoundOutput::Failed(const char* what, int error)
{
    // exchange returns the previous value, so only the first caller, on any thread, sees false.
    if (!reported_.exchange(true))
        report_(std::string("Sound output failed: ") + what + ": " + ca_strerror(error));
}

CanberraSoundOutput::~CanberraSoundOutput()
{
    // Destroying the context ends every sound and its callbacks first.
    if (context_)
        ca_context_destroy(context_);
}

void CanberraSoundOutput::PlaySystemSound(SystemSound sound)
{
    if (!context_)
        return;
    if (const int error = ca_context_play(context_, kSystemSoundId, CA_PROP_EVENT_ID, ThemeEvent(sound), nullptr);
        error != CA_SUCCESS)
        Failed(ThemeEvent(sound), error);
}

void CanberraSoundOutput::PlayWave(const std::string& path)
{
    // Stops first, so the earlier wave ends even when the new one fails to start.
    StopWave();
    if (!context_)
        return;
    ca_proplist* props = nullptr;
    if (ca_proplist_create(&props) != CA_SUCCESS)
        return;
    ca_proplist_sets(props, CA_PROP_MEDIA_FILENAME, path.c_str());
    // After the largest id, nextId_ wraps to 0 and is reset to 1, so id 0 is never handed out.
    const uint32_t id = nextId_++;
    if (nextId_ < kFirstWaveId)
        nextId_ = kFirstWaveId;
    // Set before playing because the end callback may run on canberra's thread before play_full
    // returns.
    playingId_ = id;
    if (const int error = ca_context_play_full(context_, id, props, &CanberraSoundOutput::WaveFinished, this);
        error != CA_SUCCESS) {
        // A wave that failed to start never counts as playing.
        playingId_ = 0;
        Failed(path.c_str(), error);
    }
    ca_proplist_destroy(props);
}

void CanberraSoundOutput::StopWave()
{
    // Clearing first makes WavePlaying false at once, and the later canceled callback then finds
    // no match.
    const uint32_t id = playingId_.exchange(0);
    if (context_ && id != 0)
        ca_context_cancel(context_, id);
}

void CanberraSoundOutput::WaveFinished(ca_context*, uint32_t id, int error, void* self)
{
    auto* out = static_cast<CanberraSoundOutput*>(self);
    uint32_t expected = id;
    // If wave 3 is stopped and wave 4 started, wave 3's late report fails the compare and leaves 4
    // playing.
    out->playingId_.compare_exchange_strong(expected, 0);
    // A stopped wave ends as canceled: no failure.
    if (error != CA_SUCCESS && error != CA_ERROR_CANCELED)
        out->Failed("wave", error);
}

} // namespace kestova
