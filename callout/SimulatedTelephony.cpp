/*
 * Dial, cancel, prompt and far-end actions change the public fields at once and push lambdas onto
 * queue_; Deliver later runs them against the sink given to SetEvents. The lambdas capture this,
 * so the object must outlive its queued events.
 */
#include "callout/SimulatedTelephony.h"

#include <stdexcept>

namespace kestova {

int SimulatedTelephony::Deliver()
{
    int ran = 0;
    // Re-tested on each pass, so events a handler queues during delivery run in the same call;
    // with no sink nothing runs and the queue is kept.
    while (!queue_.empty() && events_ != nullptr) {
        // Moved out and popped before the call, so a handler that queues more does not disturb the
        // element being run.
        auto event = std::move(queue_.front());
        queue_.pop_front();
        event(*events_);
        ++ran;
    }
    return ran;
}

void SimulatedTelephony::ConfigAndOpen()
{
    ++Opens;
    Queue([](TelephonyEvents& e) { e.TapiPortOpen(); });
}

void SimulatedTelephony::Call(bool data)
{
    const Outcome outcome = Script.empty() ? Outcome::NoAnswer : Script.front();
    if (!Script.empty())
        Script.pop_front();
    State = LineCallState::Dialing;
    switch (outcome) {
    case Outcome::Answer:
        Queue([this, data](TelephonyEvents& e) {
            State = LineCallState::Connected;
            if (data)
                Carrier = true;
            e.TapiConnect();
        });
        break;
    case Outcome::Fail:
        Queue([this](TelephonyEvents& e) {
            State = LineCallState::Idle;
            e.TapiFail();
        });
        break;
    // Nothing is queued: the call stays Dialing until CancelCall or HangUpFarEnd.
    case Outcome::NoAnswer:
        break;
    }
}

void SimulatedTelephony::Dial(const std::string& text)
{
    Dialled.push_back(text);
    Call(false);
}

void SimulatedTelephony::DialData(const std::string& text)
{
    DataDialled.push_back(text);
    Call(true);
}

bool SimulatedTelephony::CancelCall()
{
    ++Cancels;
    Carrier = false;
    State = LineCallState::Idle;
    if (!CancelSucceeds)
        Queue([](TelephonyEvents& e) { e.TapiPortClose(); });
    return CancelSucceeds;
}

bool SimulatedTelephony::PlayWaveFile(const std::string& path)
{
    if (!WaveFilesPlay)
        return false;
    WavesPlayed.push_back(path);
    if (PromptsEnd)
        Queue([](TelephonyEvents& e) { e.TapiWaveNotify(2); });
    return true;
}

void SimulatedTelephony::StopWaveFile()
{
}

void SimulatedTelephony::PutString(const std::string& data)
{
    // With Pending at 4000, 96 bytes are free, so a 100-byte string throws; Pending only falls
    // through Drain or FlushOutBuffer.
    if (static_cast<int>(data.size()) > OutputFree())
        throw std::length_error("modem output buffer overrun");
    Sent += data;
    Pending += static_cast<int>(data.size());
}

void SimulatedTelephony::KeyPressed(char key)
{
    Queue([key](TelephonyEvents& e) { e.TapiDTMF(key); });
}

void SimulatedTelephony::HangUpFarEnd()
{
    Carrier = false;
    Queue([this](TelephonyEvents& e) {
        State = LineCallState::Idle;
        e.TapiStatus(false, false, 2, static_cast<uint32_t>(LineCallState::Idle), 0, "idle");
    });
}

} // namespace kestova
