#pragma once
// The SMS test's GSM phone on a serial port: the AT dialogue in PDU mode in
// stages, each command waiting for its reply (3 s for the set-up, 40 s for
// the message, counted on the clock) while the event loop runs. The line
// stays open from one test to the next.

#include "callout/SmsTest.h"

#include <QSerialPort>

#include <cstdint>
#include <functional>
#include <string>

namespace kestova {

class Clock;

class SmsSender final : public SmsTestService {
public:
    explicit SmsSender(const Clock& clock);
    ~SmsSender() override;

    // Where "COMn" links are looked for.
    void SetDataDir(const std::string& dataDir) { dataDir_ = dataDir; }
    // The call-out log (every line the phone sends).
    void SetLog(std::function<void(const std::string&)> log) { log_ = std::move(log); }
    void SetProgramClosing(std::function<bool()> closing) { closing_ = std::move(closing); }

    std::string TestSms(const std::string& deviceName, const std::string& number, const std::string& text,
                        const SmsProgress& progress) override;

    // A newly chosen device: the open line is closed and, after a pause of
    // 20 ticks, the next message opens the new one.
    void ChooseDevice(const std::string& deviceName);

    // Sends text to SmsDestination through SMSDeviceName; the outcome line,
    // empty while the program closes or another message is being sent.
    std::string SendSMS(const std::string& text);

    std::string SMSDeviceName;
    std::string SmsDestination;
    bool SmsTapiOpen() const { return port_.isOpen(); }
    // How often the line was opened.
    int Opens() const { return opens_; }

private:
    bool CommandAndWait(const std::string& command, const std::string& expected);
    void TriggerAvail();
    bool Closing() const { return closing_ && closing_(); }
    void Show(const std::string& line);

    const Clock& clock_;
    std::string dataDir_;
    std::function<void(const std::string&)> log_;
    std::function<bool()> closing_;
    SmsProgress progress_;
    QSerialPort port_;
    std::string openDevice_;
    int portNumber_ = -1;  // the serial port last chosen by a device name
    int opens_ = 0;
    bool busy_ = false;
    bool lostQueued_ = false;
    std::string SmsExpected;
    bool SmsReplySeen = false;
    int SmsTimeout = 30;  // tenths of a second
    std::string SmsLine;
};

} // namespace kestova
