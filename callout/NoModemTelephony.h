#pragma once
// The telephony device of a viewer without a voice modem backend: the line
// opens, every call fails at once (from the event loop, as a device would
// report it), and no port carries data. The call-out then takes its failure
// paths instead of waiting on a call that can never connect.

#include "callout/TelephonyDevice.h"

#include <QObject>

namespace kestova {

class NoModemTelephony final : public TelephonyDevice {
public:
    void SetEvents(TelephonyEvents* events) override { events_ = events; }
    void SelectDevice(const std::string& name) override { device_ = name; }
    std::string SelectedDevice() const override { return device_; }
    void SetEnableVoice(bool) override {}
    void SetMaxAttempts(int) override {}
    void SetRetryWait(int) override {}
    std::vector<uint8_t> GetDevConfig() override { return config_; }
    void SetDevConfig(const std::vector<uint8_t>& block) override { config_ = block; }
    bool ShowConfigDialog(std::vector<uint8_t>&) override { return false; }
    void ConfigAndOpen() override;
    void Dial(const std::string&) override { FailLater(); }
    void DialData(const std::string&) override { FailLater(); }
    bool CancelCall() override { return true; }
    bool PlayWaveFile(const std::string&) override { return false; }
    void StopWaveFile() override {}
    LineCallState CallState() const override { return LineCallState::Idle; }
    TapiMode PortTapiMode() const override { return mode_; }
    void SetPortTapiMode(TapiMode mode) override { mode_ = mode; }
    bool PortOpen() const override { return false; }
    bool CarrierDetect() const override { return false; }
    int OutputFree() const override { return 0; }
    int OutputUsed() const override { return 0; }
    void PutString(const std::string&) override {}
    void FlushInBuffer() override {}
    void FlushOutBuffer() override {}

private:
    void FailLater();

    TelephonyEvents* events_ = nullptr;
    std::string device_;
    std::vector<uint8_t> config_;
    TapiMode mode_ = TapiMode::tmAuto;
    // Queued events die with the device.
    QObject context_;
};

} // namespace kestova
