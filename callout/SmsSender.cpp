/*
 * Runs the SMS dialogue over a QSerialPort. SendSMS opens the line when needed and sends each AT
 * command through CommandAndWait, which waits in short steps while events run. It stops when
 * TriggerAvail, fed by readyRead, has seen the expected reply, on the timeout or when the program
 * closes. SmsExpected, SmsReplySeen and SmsLine are the state the two share, and busy_ keeps a
 * second message out during the waits. The stage reached names a failure.
 */
#include "callout/SmsSender.h"

#include "callout/ModemList.h"
#include "callout/SmsPdu.h"
#include "core/TextRoutines.h"
#include "core/port/MainPort.h"
#include "platform/Clock.h"
#include "platform/ScopedFlag.h"
#include "platform/TickWait.h"

#include <QMetaObject>

namespace kestova {

namespace {

constexpr char CtrlZ = '\x1A';
constexpr int SetupTimeout = 30;     // 3 s
constexpr int MessageTimeout = 400;  // 40 s
// A reply line longer than this is logged in pieces: a phone that never ends
// its line must not grow it without bound, nor make each byte's search for the
// awaited reply ever slower.
constexpr std::size_t MaxReplyLine = 1024;

} // namespace

SmsSender::SmsSender(const Clock& clock) : clock_(clock)
{
    QObject::connect(&port_, &QSerialPort::readyRead, [this] { TriggerAvail(); });
    // A phone that went away (unplugged, switched off) fails every read: the
    // line is closed, so the next message opens it anew. Not inside its signal.
    QObject::connect(&port_, &QSerialPort::errorOccurred, [this](QSerialPort::SerialPortError error) {
        // lostQueued_ lets a burst of errors queue only one close; clearing openDevice_ makes the
        // next SendSMS open the line again.
        if ((error == QSerialPort::ResourceError || error == QSerialPort::ReadError) && !lostQueued_) {
            lostQueued_ = true;
            QMetaObject::invokeMethod(
                &port_,
                [this] {
                    lostQueued_ = false;
                    port_.close();
                    openDevice_.clear();
                },
                Qt::QueuedConnection);
        }
    });
}

SmsSender::~SmsSender() = default;

std::string SmsSender::TestSms(const std::string& deviceName, const std::string& number, const std::string& text,
                               const SmsProgress& progress)
{
    // Pressed again while a test waits for the phone: the running test keeps
    // the line, its device, number and listener.
    if (busy_)
        return {};
    SMSDeviceName = deviceName;
    SmsDestination = number;
    progress_ = progress;
    std::string outcome = SendSMS(text);
    // Cleared so lines arriving after the test still reach the log but no longer reach this
    // caller.
    progress_ = nullptr;
    return outcome;
}

void SmsSender::ChooseDevice(const std::string& deviceName)
{
    port_.close();
    openDevice_.clear();
    WaitTicks(20, [this] { return Closing(); });
    SMSDeviceName = deviceName;
}

void SmsSender::Show(const std::string& line)
{
    if (progress_)
        progress_(line);
}

std::string SmsSender::SendSMS(const std::string& text)
{
    if (Closing() || busy_)
        return {};
    ScopedFlag busy(busy_);
    if (!port_.isOpen() || openDevice_ != SMSDeviceName) {
        port_.close();
        // A "COM" name without its number leaves the port as it was.
        portNumber_ = SmsPortNumber(SMSDeviceName, portNumber_);
        // A port number of 0 or below gives no path, which fails as "no serial port in the name".
        const std::string path = portNumber_ > 0 ? SerialDevicePath(dataDir_, portNumber_) : std::string();
        port_.setPortName(QString::fromStdString(path));
        port_.setBaudRate(QSerialPort::Baud9600);
        port_.setDataBits(QSerialPort::Data8);
        port_.setParity(QSerialPort::NoParity);
        port_.setStopBits(QSerialPort::OneStop);
        port_.setFlowControl(QSerialPort::NoFlowControl);
        if (path.empty() || !port_.open(QIODevice::ReadWrite)) {
            const std::string why = path.empty() ? std::string("no serial port in the name")
                                                 : port_.errorString().toStdString();
            if (log_)
                log_("SMS device " + SMSDeviceName + " cannot be opened: " + why);
            Show("SMS device " + SMSDeviceName + " cannot be opened: " + why);
            // Stage 0: the line never opened.
            const std::string outcome = "Failed at 00";
            Show(outcome);
            return outcome;
        }
        openDevice_ = SMSDeviceName;
        ++opens_;
    }

    if (text.size() > SmsMaxChars) {
        const std::string cut = "SMS text cut to " + std::to_string(SmsMaxChars) + " characters, " +
                                std::to_string(text.size() - SmsMaxChars) + " left out";
        if (log_)
            log_(cut);
        Show(cut);
    }
    int stage = 0;
    SmsTimeout = SetupTimeout;
    bool ok = CommandAndWait("AT\r", "OK");
    if (!ok) {
        // When AT gets no OK, a Ctrl-Z ends any message text the phone may still be waiting for.
        // The result of the ERROR wait is ignored, and only the second AT decides, as stage 2.
        port_.write(std::string(1, CtrlZ).c_str(), 1);
        stage = 2;
        CommandAndWait(std::string(1, CtrlZ) + "\r", "ERROR");
        ok = CommandAndWait("AT\r", "OK");
    }
    if (ok) {
        stage = 3;
        ok = CommandAndWait("AT&K3E1\r", "OK");
    }
    if (ok) {
        stage = 4;
        ok = CommandAndWait("AT E1 H0 Q0 V1 S0=0 +FCLASS=1\r", "OK");
    }
    // This pause runs whether or not the set-up succeeded; the two message commands then get the
    // 40 s timeout.
    WaitTicks(20, [this] { return Closing(); });
    SmsTimeout = MessageTimeout;
    const std::string pdu = SmsSubmitPdu(SmsDestination, text);
    if (ok) {
        stage = 6;
        // The count leaves out the SMSC octet; the phone answers with its ">" prompt.
        ok = CommandAndWait("AT+CMGS=" + WordToText(static_cast<uint16_t>(PduOctetCount(pdu)), 3, true) + "\r", ">");
    }
    if (ok) {
        stage = 7;
        ok = CommandAndWait(pdu + CtrlZ, "+CMGS:");
    }
    const std::string outcome = ok ? "SMS sent!" : "Failed at " + WordToText(static_cast<uint16_t>(stage), 2, true);
    Show(outcome);
    return outcome;
}

bool SmsSender::CommandAndWait(const std::string& command, const std::string& expected)
{
    SmsExpected = expected;
    // Reset before the write, so a reply to an earlier command cannot end this wait.
    SmsReplySeen = false;
    // SmsTimeout is in tenths: 30 gives 3000 ms.
    const int64_t deadline = clock_.ElapsedMs() + int64_t{SmsTimeout} * 100;
    const std::string line = command + "\r";
    port_.write(line.data(), static_cast<qint64>(line.size()));
    const auto over = [&] { return SmsReplySeen || clock_.ElapsedMs() >= deadline || Closing(); };
    while (!over())
        WaitTicks(2, over);
    // Cleared on success so later lines cannot set the flag; after a timeout it stays until the
    // next command resets both.
    if (SmsReplySeen)
        SmsExpected.clear();
    return SmsReplySeen;
}

void SmsSender::TriggerAvail()
{
    const QByteArray bytes = port_.readAll();
    for (char c : bytes) {
        // Closing stops at once; the rest of the bytes, already taken from the port, are dropped.
        if (Closing())
            return;
        // A line ends at a newline or on reaching MaxReplyLine; in the second case the current
        // character starts the next piece rather than being lost.
        if (c == '\n' || SmsLine.size() >= MaxReplyLine) {
            if (!SmsLine.empty()) {
                if (log_)
                    log_(SmsLine);
                Show(SmsLine);
            }
            SmsLine.clear();
            if (c == '\n')
                continue;
        }
        if (c == '\r')
            continue;
        SmsLine += c;
        // Tested on the unfinished line, because the ">" prompt arrives without a line end.
        if (!SmsExpected.empty() && SmsLine.find(SmsExpected) != std::string::npos)
            SmsReplySeen = true;
    }
}

} // namespace kestova
