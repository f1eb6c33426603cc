#pragma once
// A scripted telephony device: each dial takes the next outcome of a script,
// and the events it causes wait in a queue until Deliver() hands them to the
// engine, as the event loop would. Records what was asked of it.

#include "callout/TelephonyDevice.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace kestova {

class SimulatedTelephony final : public TelephonyDevice {
public:
    enum class Outcome { Answer, Fail, NoAnswer };
    static constexpr int OutputBufferSize = 4096;

    // Outcomes of the next dials, in order; an empty script answers nothing.
    std::deque<Outcome> Script;
    // A data call that is answered raises the carrier.
    std::vector<std::string> Dialled;
    std::vector<std::string> DataDialled;
    std::vector<std::string> WavesPlayed;
    std::string Sent;  // what went out on the port
    int Cancels = 0;
    bool CancelSucceeds = true;
    bool WaveFilesPlay = true;
    // Each prompt played ends (wave notification 2) when events are delivered.
    bool PromptsEnd = false;
    bool Carrier = false;
    std::string Device;
    bool VoiceEnabled = false;
    int MaxAttempts = 0;
    int RetryWait = 0;
    std::vector<uint8_t> Config;
    int Opens = 0;
    LineCallState State = LineCallState::Idle;
    TapiMode Mode = TapiMode::tmAuto;
    // Bytes the far end has not taken yet; Drain() empties it.
    int Pending = 0;

    // Runs the queued events; returns how many ran.
    int Deliver();
    // Queues an event as the line would raise it.
    void Queue(std::function<void(TelephonyEvents&)> event) { queue_.push_back(std::move(event)); }
    void KeyPressed(char key);
    // The far end takes everything sent.
    void Drain() { Pending = 0; }
    // The far end hangs up.
    void HangUpFarEnd();

    void SetEvents(TelephonyEvents* events) override { events_ = events; }
    void SelectDevice(const std::string& name) override { Device = name; }
    std::string SelectedDevice() const override { return Device; }
    void SetEnableVoice(bool on) override { VoiceEnabled = on; }
    void SetMaxAttempts(int attempts) override { MaxAttempts = attempts; }
    void SetRetryWait(int seconds) override { RetryWait = seconds; }
    std::vector<uint8_t> GetDevConfig() override { return Config; }
    void SetDevConfig(const std::vector<uint8_t>& block) override { Config = block; }
    bool ShowConfigDialog(std::vector<uint8_t>&) override { return false; }
    void ConfigAndOpen() override;
    void Dial(const std::string& text) override;
    void DialData(const std::string& text) override;
    bool CancelCall() override;
    bool PlayWaveFile(const std::string& path) override;
    void StopWaveFile() override;
    LineCallState CallState() const override { return State; }
    TapiMode PortTapiMode() const override { return Mode; }
    void SetPortTapiMode(TapiMode mode) override { Mode = mode; }
    bool PortOpen() const override { return Opens > 0; }
    bool CarrierDetect() const override { return Carrier; }
    int OutputFree() const override { return OutputBufferSize - Pending; }
    int OutputUsed() const override { return Pending; }
    void PutString(const std::string& data) override;
    void FlushInBuffer() override {}
    void FlushOutBuffer() override { Pending = 0; }

private:
    void Call(bool data);

    TelephonyEvents* events_ = nullptr;
    std::deque<std::function<void(TelephonyEvents&)>> queue_;
};

} // namespace kestova
