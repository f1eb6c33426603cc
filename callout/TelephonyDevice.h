#pragma once
// The call-out modem as the engine uses it: a telephony device that dials
// voice and data calls, plays prompts, reports keys and line events, with the
// serial port under it (carrier detect, output buffer, flush). The V.253
// voice modem implements it on a serial port; tests use the simulator.

#include <cstdint>
#include <string>
#include <vector>

namespace kestova {

// What the device reports; delivered on the window thread.
class TelephonyEvents {
public:
    virtual ~TelephonyEvents() = default;
    // A status event: first/last of its series, message, state, reason and
    // the device's text for them.
    virtual void TapiStatus(bool first, bool last, uint32_t message, uint32_t state, uint32_t reason,
                            const std::string& text) = 0;
    virtual void TapiPortOpen() = 0;
    virtual void TapiPortClose() = 0;
    virtual void TapiConnect() = 0;
    virtual void TapiFail() = 0;
    virtual void TapiDTMF(char key) = 0;
    // 2: the wave output closed after playing or stopping.
    virtual void TapiWaveNotify(int value) = 0;
};

enum class TapiMode { tmAuto, tmOn, tmOff };

// Line call states; Idle when there is no call.
enum class LineCallState : uint8_t { Idle = 1, Offering = 2, Dialing = 4, Proceeding = 8, Connected = 16, Disconnected = 32 };

class TelephonyDevice {
public:
    virtual ~TelephonyDevice() = default;
    virtual void SetEvents(TelephonyEvents* events) = 0;

    virtual void SelectDevice(const std::string& name) = 0;
    virtual std::string SelectedDevice() const = 0;
    virtual void SetEnableVoice(bool on) = 0;
    virtual void SetMaxAttempts(int attempts) = 0;
    virtual void SetRetryWait(int seconds) = 0;

    // The configuration block (at most 1024 bytes) and its dialog.
    virtual std::vector<uint8_t> GetDevConfig() = 0;
    virtual void SetDevConfig(const std::vector<uint8_t>& block) = 0;
    virtual bool ShowConfigDialog(std::vector<uint8_t>& block) = 0;

    // Opens the line for the modem port without dialling.
    virtual void ConfigAndOpen() = 0;
    virtual void Dial(const std::string& text) = 0;
    // Dials a data call: the port carries bytes once the carrier is up.
    virtual void DialData(const std::string& text) = 0;
    // True when the call was cancelled at once; otherwise the port-closed
    // event follows once it is, and a dial asked for meanwhile follows that.
    virtual bool CancelCall() = 0;

    // False when the device refuses the file.
    virtual bool PlayWaveFile(const std::string& path) = 0;
    virtual void StopWaveFile() = 0;

    virtual LineCallState CallState() const = 0;

    // --- The modem port ---
    virtual TapiMode PortTapiMode() const = 0;
    virtual void SetPortTapiMode(TapiMode mode) = 0;
    virtual bool PortOpen() const = 0;
    virtual bool CarrierDetect() const = 0;
    // Bytes the output buffer takes now (its size is at least 4 KB).
    virtual int OutputFree() const = 0;
    virtual int OutputUsed() const = 0;
    virtual void PutString(const std::string& data) = 0;
    virtual void FlushInBuffer() = 0;
    virtual void FlushOutBuffer() = 0;
};

} // namespace kestova
