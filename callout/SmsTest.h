#pragma once
// The SMS test of the call-out settings ("Test SMS "): one text sent through
// the GSM phone to a number, the phone's reply lines and the outcome told to
// the caller as they come. The call-out subsystem implements it over its own
// SMS line, which stays open from one test to the next.

#include <functional>
#include <string>

namespace kestova {

// Every line the phone sends, then the outcome ("SMS sent!" or "Failed at NN").
using SmsProgress = std::function<void(const std::string& line)>;

class SmsTestService {
public:
    virtual ~SmsTestService() = default;
    // deviceName: "COMn", a serial port by the COMn rule, or a telephony
    // device on its port;
    // number: the international number's digits without "+". Returns the
    // outcome line; waits (keeping the event loop running) until it is known.
    virtual std::string TestSms(const std::string& deviceName, const std::string& number, const std::string& text,
                                const SmsProgress& progress) = 0;
};

} // namespace kestova
