#pragma once
// Sounds of the viewer: the five system sounds and wave files played one at
// a time. The real output sits on the desktop's sound theme; tests and
// headless runs use the recording one.

#include <string>
#include <vector>

#include <sys/stat.h>

namespace kestova {

enum class SystemSound { Asterisk = 1, Exclamation = 2, Hand = 3, Question = 4, Default = 5 };

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    virtual void PlaySystemSound(SystemSound sound) = 0;
    // Starts the wave file; WavePlaying() is true until it ends or is stopped.
    virtual void PlayWave(const std::string& path) = 0;
    virtual void StopWave() = 0;
    virtual bool WavePlaying() const = 0;
};

// Stops a wave that still plays and starts the file at path; false, with
// nothing changed, when path is no regular file.
inline bool PlayWaveFile(SoundOutput& sounds, const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (sounds.WavePlaying())
        sounds.StopWave();
    sounds.PlayWave(path);
    return true;
}

class NullSoundOutput final : public SoundOutput {
public:
    std::vector<SystemSound> SystemSounds;
    std::vector<std::string> Waves;
    int Stops = 0;

    void PlaySystemSound(SystemSound sound) override { SystemSounds.push_back(sound); }
    void PlayWave(const std::string& path) override
    {
        Waves.push_back(path);
        playing_ = true;
    }
    void StopWave() override
    {
        ++Stops;
        playing_ = false;
    }
    bool WavePlaying() const override { return playing_; }

private:
    bool playing_ = false;
};

} // namespace kestova
