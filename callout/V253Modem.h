#pragma once
// The telephony device on an ITU-T V.253 voice modem over a serial port:
// voice mode, dialling with the device's own redials, call progress and
// keys from the modem's DLE-shielded codes, prompts sent with +VTX from
// 8 kHz PCM wave files converted to a compression the modem offers, data
// calls with their carrier, hang-up. Events arrive from the event loop.

#include "callout/TelephonyDevice.h"

#include <QSerialPort>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestova {

class Clock;

// The configuration block: the speed, a line feed, the init string.
struct ModemBlock {
    int Speed = 115200;
    std::string Init = "ATZ";
    static ModemBlock Decode(const std::vector<uint8_t>& block);
    std::vector<uint8_t> Encode() const;
};

// Samples of an 8 kHz mono PCM wave file (8- or 16-bit) as 16-bit values;
// false with why set when the file is not one.
bool ReadWave8k(const std::string& path, std::vector<int16_t>& samples, std::string& why);
// The compression of +VSM a modem offers that we can send: 8-bit linear,
// then G.711 mu-law, then A-law; -1 when none. Lines as "+VSM=?" lists them.
struct VoiceCompression {
    int Id = -1;
    enum Kind { Unsigned8, Signed8, ULaw, ALaw } Format = Unsigned8;
};
VoiceCompression ChooseCompression(const std::vector<std::string>& vsmLines);
std::string EncodeSamples(const std::vector<int16_t>& samples, VoiceCompression::Kind kind);
// DLE doubled, then DLE ETX.
std::string ShieldVoiceData(const std::string& data);

// Leaving a data call: this much silence on each side of "+++" (a modem's
// default guard time), and how long the modem may take over each reply.
inline constexpr int64_t EscapeGuardMs = 1000;
inline constexpr int64_t HangUpReplyMs = 3000;
// Output still not gone this long after the hang-up began: the modem takes
// no more and the line is dropped.
inline constexpr int64_t HangUpDrainMs = 10000;
// A dial the modem has not answered within this long after its number and
// pauses (each "," a modem's default two seconds) has failed.
inline constexpr int64_t DialAnswerMs = 60000;
inline constexpr int64_t DialPauseMs = 2000;

class V253Modem final : public TelephonyDevice {
public:
    // dataDir tells where "COMn" links are looked for.
    V253Modem(const Clock& clock, std::function<std::string()> dataDir);
    ~V253Modem() override;

    void SetEvents(TelephonyEvents* events) override { events_ = events; }
    void SelectDevice(const std::string& name) override;
    std::string SelectedDevice() const override { return device_; }
    void SetEnableVoice(bool on) override { voice_ = on; }
    void SetMaxAttempts(int attempts) override { maxAttempts_ = attempts < 1 ? 1 : attempts; }
    void SetRetryWait(int seconds) override { retryWaitS_ = seconds; }
    std::vector<uint8_t> GetDevConfig() override { return block_.Encode(); }
    void SetDevConfig(const std::vector<uint8_t>& block) override;
    // The dialog lives in the widgets library; it is handed in here.
    bool ShowConfigDialog(std::vector<uint8_t>& block) override { return dialog_ && dialog_(block); }
    void SetConfigDialog(std::function<bool(std::vector<uint8_t>&)> dialog) { dialog_ = std::move(dialog); }

    void ConfigAndOpen() override;
    void Dial(const std::string& text) override;
    void DialData(const std::string& text) override;
    // A call in data mode is left with the escape before "ATH0": false then,
    // and the port-closed event tells when the line is on hook. A dial asked
    // for meanwhile follows it.
    bool CancelCall() override;
    bool PlayWaveFile(const std::string& path) override;
    void StopWaveFile() override;
    LineCallState CallState() const override { return callState_; }

    TapiMode PortTapiMode() const override { return mode_; }
    void SetPortTapiMode(TapiMode mode) override { mode_ = mode; }
    bool PortOpen() const override { return port_.isOpen(); }
    bool CarrierDetect() const override { return carrier_; }
    int OutputFree() const override;
    int OutputUsed() const override { return static_cast<int>(port_.bytesToWrite()); }
    void PutString(const std::string& data) override;
    void FlushInBuffer() override { port_.clear(QSerialPort::Input); }
    void FlushOutBuffer() override;

    // The modem has told which compressions it offers and one of them fits.
    bool PromptsReady() const { return compression_.Id >= 0; }
    // Checks the redial time and the hang-up's waits; the device's own timer
    // calls it.
    void Tick();

private:
    enum class Phase { Idle, Dialling, Call, Sending, DataCall, HangingUp };
    enum class HangUpStep { Guard, Escaped, OnHook };
    bool OpenPort();
    // A status event that tells why the port did not open.
    void CannotOpen(const std::string& why);
    void Write(const std::string& text);
    void ReadAvail();
    void Line(const std::string& line);
    void Dle(char code);
    void BeginDial(const std::string& text, bool data);
    void StartDial();
    void CallFailed();
    // The dial ends unanswered: the line on hook, the attempt failed.
    void AbandonDial();
    void SetCallState(LineCallState state, const std::string& text);
    void PromptEnded();
    // The far end went: the call is over and the line idle.
    void LineDropped();
    void StartPrompt(const std::string& data);
    void HangUpTick();
    void EndHangUp(bool dropLine);
    // Starts the escape from data mode, then the hang-up.
    void LeaveDataCall();
    // The port failed under us: closed, the call gone, the port-closed event.
    void PortLost();

    const Clock& clock_;
    std::function<std::string()> dataDir_;
    TelephonyEvents* events_ = nullptr;
    QSerialPort port_;
    QTimer timer_;
    std::string device_;
    bool voice_ = true;
    int maxAttempts_ = 3;
    int retryWaitS_ = 60;
    ModemBlock block_;
    std::function<bool(std::vector<uint8_t>&)> dialog_;
    TapiMode mode_ = TapiMode::tmAuto;
    LineCallState callState_ = LineCallState::Idle;
    bool carrier_ = false;

    Phase phase_ = Phase::Idle;
    std::string dialText_;
    bool dataCall_ = false;
    bool dataClass_ = false;  // the last dial went out in data class
    bool dataMode_ = false;   // the modem is online in data mode
    bool setupReplyDue_ = false;  // the commands written ahead of the dial are not yet answered
    int attempt_ = 0;
    int64_t redialAtMs_ = -1;
    int64_t dialGiveUpAtMs_ = -1;
    std::string line_;
    bool dle_ = false;
    std::vector<std::string> vsm_;
    bool readingVsm_ = false;
    int vsmRepliesToSkip_ = 0;
    int64_t vsmAskedAtMs_ = 0;
    VoiceCompression compression_;
    std::string pendingVoice_;  // sent once the modem says CONNECT to +VTX
    bool awaitingVtxConnect_ = false;
    bool vsmReplyDue_ = false;  // the +VSM before +VTX not yet answered
    bool awaitingVtxOk_ = false;
    bool stopping_ = false;
    std::string nextPrompt_;
    // A hang-up is the last thing written: a flush of the output must not lose it.
    bool hangUpLast_ = false;
    HangUpStep hangUp_ = HangUpStep::Guard;
    int64_t hangUpSinceMs_ = 0;
    int64_t hangUpBeganMs_ = 0;
    bool dialAfterHangUp_ = false;
    bool cancelledDataDial_ = false;  // no result yet says the modem took the cancel
    bool lostQueued_ = false;
    bool reopenForBlock_ = false;  // the open line runs on a block since replaced
};

} // namespace kestova
