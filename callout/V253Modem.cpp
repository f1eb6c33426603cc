#include "callout/V253Modem.h"

#include "callout/ModemList.h"
#include "core/port/MainPort.h"
#include "platform/Clock.h"

#include <QFile>
#include <QMetaObject>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace kestova {

namespace {

constexpr char DLE = '\x10';
constexpr char ETX = '\x03';
constexpr char CAN = '\x18';
constexpr int OutputBufferSize = 4096;

uint32_t Le(const QByteArray& b, qsizetype at, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(b[at + i]);
    return v;
}

std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

uint8_t ULawByte(int16_t sample)
{
    constexpr int Bias = 0x84;
    constexpr int Clip = 32635;
    int s = sample;
    const int sign = s < 0 ? 0x80 : 0;
    if (s < 0)
        s = -s;
    s = std::min(s, Clip) + Bias;
    int exponent = 7;
    for (int mask = 0x4000; (s & mask) == 0 && exponent > 0; mask >>= 1)
        --exponent;
    const int mantissa = (s >> (exponent + 3)) & 0x0F;
    return static_cast<uint8_t>(~(sign | (exponent << 4) | mantissa));
}

uint8_t ALawByte(int16_t sample)
{
    int s = sample >> 3;  // 13-bit
    int sign = 0x80;
    if (s < 0) {
        s = -s - 1;
        sign = 0;
    }
    s = std::min(s, 0xFFF);
    int exponent = 0;
    for (int v = s >> 5; v > 0; v >>= 1)
        ++exponent;
    const int mantissa = exponent == 0 ? (s >> 1) & 0x0F : (s >> exponent) & 0x0F;
    return static_cast<uint8_t>((sign | (exponent << 4) | mantissa) ^ 0x55);
}

bool IsResult(const std::string& line, const char* text)
{
    return line.rfind(text, 0) == 0;
}

} // namespace

ModemBlock ModemBlock::Decode(const std::vector<uint8_t>& block)
{
    ModemBlock b;
    if (block.empty())
        return b;
    const std::string text(block.begin(), block.end());
    const std::size_t lf = text.find('\n');
    const std::string speed = text.substr(0, lf);
    if (!speed.empty() && speed.size() <= 7 && std::all_of(speed.begin(), speed.end(), ::isdigit))
        b.Speed = std::stoi(speed);
    if (lf != std::string::npos)
        b.Init = text.substr(lf + 1);
    // The init string is one command line.
    b.Init.erase(std::remove_if(b.Init.begin(), b.Init.end(),
                                [](char c) { return static_cast<unsigned char>(c) < 32; }),
                 b.Init.end());
    return b;
}

std::vector<uint8_t> ModemBlock::Encode() const
{
    const std::string text = std::to_string(Speed) + "\n" + Init;
    return {text.begin(), text.end()};
}

bool ReadWave8k(const std::string& path, std::vector<int16_t>& samples, std::string& why)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        why = file.errorString().toStdString();
        return false;
    }
    const QByteArray b = file.readAll();
    // A read that failed part way would play the message cut short; the
    // file's reads swallow the error of a read that got some bytes.
    if (file.error() != QFileDevice::NoError || b.size() != file.size()) {
        why = file.error() != QFileDevice::NoError ? file.errorString().toStdString() : "read failed";
        return false;
    }
    if (b.size() < 12 || !b.startsWith("RIFF") || b.mid(8, 4) != "WAVE") {
        why = "not a wave file";
        return false;
    }
    int bits = 0;
    bool fmt = false;
    for (qsizetype at = 12; at + 8 <= b.size();) {
        const QByteArray id = b.mid(at, 4);
        const qsizetype size = Le(b, at + 4, 4);
        const qsizetype body = at + 8;
        if (body + size > b.size() && id != "data")
            break;
        if (id == "fmt " && size >= 16) {
            const uint32_t format = Le(b, body, 2), channels = Le(b, body + 2, 2), rate = Le(b, body + 4, 4);
            bits = static_cast<int>(Le(b, body + 14, 2));
            if (format != 1 || channels != 1 || rate != 8000 || (bits != 8 && bits != 16)) {
                why = "not 8 kHz mono PCM of 8 or 16 bits";
                return false;
            }
            fmt = true;
        } else if (id == "data" && fmt) {
            const qsizetype end = std::min(body + size, b.size());
            samples.clear();
            if (bits == 8) {
                for (qsizetype i = body; i < end; ++i)
                    samples.push_back(static_cast<int16_t>((static_cast<uint8_t>(b[i]) - 128) * 256));
            } else {
                for (qsizetype i = body; i + 1 < end; i += 2)
                    samples.push_back(static_cast<int16_t>(Le(b, i, 2)));
            }
            return true;
        }
        at = body + size + (size & 1);
    }
    why = "no wave data";
    return false;
}

VoiceCompression ChooseCompression(const std::vector<std::string>& vsmLines)
{
    VoiceCompression best;
    int bestRank = 99;
    for (const std::string& line : vsmLines) {
        std::size_t n = 0;
        int id = 0;
        while (n < line.size() && std::isdigit(static_cast<unsigned char>(line[n])))
            id = id * 10 + (line[n++] - '0');
        if (n == 0 || id > 9999)
            continue;
        const std::string u = Upper(line);
        const bool eightBits = u.find("\",8,") != std::string::npos;
        int rank = 99;
        VoiceCompression::Kind kind = VoiceCompression::Unsigned8;
        if (eightBits && (u.find("UNSIGNED PCM") != std::string::npos || u.find("8-BIT LINEAR") != std::string::npos)) {
            rank = 0;
        } else if (eightBits && u.find("SIGNED PCM") != std::string::npos) {
            rank = 1, kind = VoiceCompression::Signed8;
        } else if (u.find("ULAW") != std::string::npos || u.find("U-LAW") != std::string::npos ||
                   u.find("G.711U") != std::string::npos || u.find("G711U") != std::string::npos) {
            rank = 2, kind = VoiceCompression::ULaw;
        } else if (u.find("ALAW") != std::string::npos || u.find("A-LAW") != std::string::npos ||
                   u.find("G.711A") != std::string::npos || u.find("G711A") != std::string::npos) {
            rank = 3, kind = VoiceCompression::ALaw;
        }
        if (rank < bestRank) {
            bestRank = rank;
            best.Id = id;
            best.Format = kind;
        }
    }
    return best;
}

std::string EncodeSamples(const std::vector<int16_t>& samples, VoiceCompression::Kind kind)
{
    std::string out;
    out.reserve(samples.size());
    for (int16_t s : samples) {
        switch (kind) {
        case VoiceCompression::Unsigned8: out += static_cast<char>((s >> 8) + 128); break;
        case VoiceCompression::Signed8: out += static_cast<char>(s >> 8); break;
        case VoiceCompression::ULaw: out += static_cast<char>(ULawByte(s)); break;
        case VoiceCompression::ALaw: out += static_cast<char>(ALawByte(s)); break;
        }
    }
    return out;
}

std::string ShieldVoiceData(const std::string& data)
{
    std::string out;
    out.reserve(data.size() + 2);
    for (char c : data) {
        out += c;
        if (c == DLE)
            out += DLE;
    }
    out += DLE;
    out += ETX;
    return out;
}

V253Modem::V253Modem(const Clock& clock, std::function<std::string()> dataDir)
    : clock_(clock), dataDir_(std::move(dataDir))
{
    QObject::connect(&port_, &QSerialPort::readyRead, [this] { ReadAvail(); });
    // The device went away (unplugged, switched off): reads fail for good and
    // the port must be opened anew. Not closed inside its own signal.
    QObject::connect(&port_, &QSerialPort::errorOccurred, [this](QSerialPort::SerialPortError error) {
        if ((error == QSerialPort::ResourceError || error == QSerialPort::ReadError) && !lostQueued_) {
            lostQueued_ = true;
            QMetaObject::invokeMethod(&timer_, [this] { PortLost(); }, Qt::QueuedConnection);
        }
    });
    timer_.setInterval(100);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
}

V253Modem::~V253Modem() = default;

void V253Modem::SelectDevice(const std::string& name)
{
    if (name != device_ && port_.isOpen())
        port_.close();
    device_ = name;
}

void V253Modem::SetDevConfig(const std::vector<uint8_t>& block)
{
    const ModemBlock next = ModemBlock::Decode(block);
    // The line stays open between calls; its speed and the modem's init
    // string are set as it opens.
    if (port_.isOpen() && (next.Speed != block_.Speed || next.Init != block_.Init))
        reopenForBlock_ = true;
    block_ = next;
}

bool V253Modem::OpenPort()
{
    if (port_.isOpen())
        return true;
    const int n = DevicePortNumber(device_);
    if (n < 1) {
        CannotOpen("no serial port in the name");
        return false;
    }
    port_.setPortName(QString::fromStdString(SerialDevicePath(dataDir_ ? dataDir_() : std::string(), n)));
    port_.setBaudRate(block_.Speed);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    // The port runs faster than the modem plays a prompt or sends on a data
    // call; it holds the rest back with CTS.
    port_.setFlowControl(QSerialPort::HardwareControl);
    if (!port_.open(QIODevice::ReadWrite)) {
        CannotOpen(port_.errorString().toStdString());
        return false;
    }
    timer_.start();
    if (!block_.Init.empty())
        Write(block_.Init + "\r");
    if (voice_) {
        readingVsm_ = true;
        // The replies to the init string and to +FCLASS come first.
        vsmRepliesToSkip_ = block_.Init.empty() ? 1 : 2;
        vsm_.clear();
        vsmAskedAtMs_ = clock_.ElapsedMs();
        Write("AT+FCLASS=8\rAT+VSM=?\r");
    }
    return true;
}

void V253Modem::CannotOpen(const std::string& why)
{
    // Otherwise each dial would just fail, with nothing to tell the operator why.
    const std::string text = "Modem " + device_ + " cannot be opened: " + why;
    QMetaObject::invokeMethod(
        &timer_, [this, text] {
            if (events_)
                events_->TapiStatus(false, false, 2, static_cast<uint32_t>(callState_), 0, text);
        },
        Qt::QueuedConnection);
}

void V253Modem::ConfigAndOpen()
{
    if (device_.empty() || !OpenPort())
        return;
    QMetaObject::invokeMethod(
        &timer_, [this] {
            if (events_)
                events_->TapiPortOpen();
        },
        Qt::QueuedConnection);
}

void V253Modem::Write(const std::string& text)
{
    hangUpLast_ = false;
    port_.write(text.data(), static_cast<qint64>(text.size()));
}

void V253Modem::FlushOutBuffer()
{
    // Clearing the output also drops what the driver still holds, which can
    // be the hang-up just written; it goes out again (a second ATH0 on an
    // idle line only answers OK).
    const bool hangUp = hangUpLast_;
    port_.clear(QSerialPort::Output);
    if (hangUp)
        Write("ATH0\r");
}

int V253Modem::OutputFree() const
{
    return std::max(0, OutputBufferSize - static_cast<int>(port_.bytesToWrite()));
}

void V253Modem::PutString(const std::string& data)
{
    // Nothing may break the silence around the escape.
    if (port_.isOpen() && phase_ != Phase::HangingUp)
        Write(data);
}

void V253Modem::Dial(const std::string& text) { BeginDial(text, false); }

void V253Modem::DialData(const std::string& text) { BeginDial(text, true); }

// A dial asked for while the line hangs up waits for the hang-up to end.
void V253Modem::BeginDial(const std::string& text, bool data)
{
    dialText_ = text;
    dataCall_ = data;
    attempt_ = 1;
    dialAfterHangUp_ = phase_ == Phase::HangingUp;
    if (!dialAfterHangUp_)
        StartDial();
}

void V253Modem::StartDial()
{
    redialAtMs_ = -1;
    if (reopenForBlock_ && port_.isOpen())
        port_.close();
    reopenForBlock_ = false;
    if (!OpenPort()) {
        attempt_ = maxAttempts_;
        QMetaObject::invokeMethod(&timer_, [this] { CallFailed(); }, Qt::QueuedConnection);
        return;
    }
    phase_ = Phase::Dialling;
    line_.clear();
    dataClass_ = dataCall_ || !voice_;
    dataMode_ = false;
    std::string commands = dataClass_ ? "AT+FCLASS=0\r" : "AT+FCLASS=8\r";
    if (!dataClass_ && compression_.Id < 0 &&
        (!readingVsm_ || clock_.ElapsedMs() - vsmAskedAtMs_ >= HangUpReplyMs)) {
        // The modem has not told its compressions (it may have been off when
        // the line opened): asked again, its answer comes before the dial's.
        readingVsm_ = true;
        vsmAskedAtMs_ = clock_.ElapsedMs();
        vsmRepliesToSkip_ = 1;
        vsm_.clear();
        commands += "AT+VSM=?\r";
    }
    Write(commands + "ATD" + dialText_ + "\r");
    setupReplyDue_ = true;
    dialGiveUpAtMs_ = clock_.ElapsedMs() + DialAnswerMs +
                      DialPauseMs * static_cast<int64_t>(std::count(dialText_.begin(), dialText_.end(), ','));
    SetCallState(LineCallState::Dialing, "dialing");
}

void V253Modem::AbandonDial()
{
    // A CR ends the dial; the modem holds the line until it is put on hook.
    Write("\rATH0\r");
    CallFailed();
}

void V253Modem::CallFailed()
{
    phase_ = Phase::Idle;
    if (attempt_ < maxAttempts_) {
        // The device's own redial, after its wait.
        redialAtMs_ = clock_.ElapsedMs() + int64_t{retryWaitS_} * 1000;
        return;
    }
    attempt_ = 0;
    callState_ = LineCallState::Idle;
    if (events_)
        events_->TapiFail();
}

void V253Modem::Tick()
{
    if (phase_ == Phase::HangingUp) {
        HangUpTick();
        return;
    }
    if (phase_ == Phase::Dialling && clock_.ElapsedMs() >= dialGiveUpAtMs_) {
        // A modem that never answers the dial.
        AbandonDial();
        return;
    }
    if (redialAtMs_ >= 0 && clock_.ElapsedMs() >= redialAtMs_) {
        ++attempt_;
        StartDial();
    }
}

void V253Modem::HangUpTick()
{
    const int64_t now = clock_.ElapsedMs();
    switch (hangUp_) {
    case HangUpStep::Guard:
        // The silence counts once our last byte has left.
        if (port_.bytesToWrite() > 0 && now - hangUpBeganMs_ >= HangUpDrainMs) {
            EndHangUp(true);
        } else if (port_.bytesToWrite() > 0) {
            hangUpSinceMs_ = now;
        } else if (now - hangUpSinceMs_ >= EscapeGuardMs) {
            Write("+++");
            port_.flush();
            hangUp_ = HangUpStep::Escaped;
            hangUpSinceMs_ = now;
        }
        break;
    case HangUpStep::Escaped:
        // The modem answers after its own guard time.
        if (now - hangUpSinceMs_ >= EscapeGuardMs + HangUpReplyMs)
            EndHangUp(true);
        break;
    case HangUpStep::OnHook:
        if (now - hangUpSinceMs_ >= HangUpReplyMs)
            EndHangUp(true);
        break;
    }
}

void V253Modem::EndHangUp(bool dropLine)
{
    // A modem that did not answer may still hold the call: closing the port
    // drops DTR, which hangs up a modem set to do so.
    if (dropLine)
        port_.close();
    phase_ = Phase::Idle;
    callState_ = LineCallState::Idle;
    if (events_)
        events_->TapiPortClose();
    // Unless the event cancelled it, a dial asked for meanwhile goes out now.
    if (dialAfterHangUp_) {
        dialAfterHangUp_ = false;
        StartDial();
    }
}

void V253Modem::PortLost()
{
    lostQueued_ = false;
    if (!port_.isOpen())
        return;
    if (phase_ == Phase::HangingUp) {
        EndHangUp(true);
        return;
    }
    const bool dialling = phase_ == Phase::Dialling;
    port_.close();
    cancelledDataDial_ = false;
    phase_ = Phase::Idle;
    awaitingVtxConnect_ = awaitingVtxOk_ = stopping_ = false;
    nextPrompt_.clear();
    pendingVoice_.clear();
    readingVsm_ = false;
    line_.clear();
    dle_ = false;
    carrier_ = dataMode_ = false;
    callState_ = LineCallState::Idle;
    // The dial that was under way has failed; a redial opens the port again.
    if (dialling)
        CallFailed();
    if (events_)
        events_->TapiPortClose();
}

bool V253Modem::CancelCall()
{
    redialAtMs_ = -1;
    attempt_ = 0;
    dialAfterHangUp_ = false;
    if (phase_ == Phase::HangingUp)
        return false;
    if (port_.isOpen() && dataMode_ && (phase_ == Phase::DataCall || phase_ == Phase::Call)) {
        LeaveDataCall();
        return false;
    }
    if (port_.isOpen() && phase_ != Phase::Idle) {
        // A data dial the modem answers before it reads this goes online and
        // takes the hang-up as data: its CONNECT is still to be watched for.
        cancelledDataDial_ = phase_ == Phase::Dialling && dataClass_;
        if (phase_ == Phase::Sending)
            Write(std::string{DLE, CAN, DLE, ETX});
        Write("ATH0\r");
        hangUpLast_ = true;
        // Out to the modem now: a flush of the output buffer may follow.
        port_.flush();
    }
    phase_ = Phase::Idle;
    awaitingVtxConnect_ = awaitingVtxOk_ = stopping_ = false;
    nextPrompt_.clear();
    carrier_ = false;
    callState_ = LineCallState::Idle;
    return true;
}

void V253Modem::LeaveDataCall()
{
    // In a data call the modem passes "ATH0" on as data: the escape comes
    // first, guarded by silence on both sides.
    phase_ = Phase::HangingUp;
    dataMode_ = false;
    hangUp_ = HangUpStep::Guard;
    hangUpSinceMs_ = hangUpBeganMs_ = clock_.ElapsedMs();
    carrier_ = false;
}

bool V253Modem::PlayWaveFile(const std::string& path)
{
    if (phase_ != Phase::Call && phase_ != Phase::Sending)
        return false;
    std::vector<int16_t> samples;
    std::string why;
    if (compression_.Id < 0 || !ReadWave8k(path, samples, why))
        return false;
    const std::string data = ShieldVoiceData(EncodeSamples(samples, compression_.Format));
    if (phase_ == Phase::Sending) {
        // A new prompt stops the one still playing and follows it.
        StopWaveFile();
        nextPrompt_ = data;
        return true;
    }
    StartPrompt(data);
    return true;
}

void V253Modem::StartPrompt(const std::string& data)
{
    phase_ = Phase::Sending;
    pendingVoice_ = data;
    awaitingVtxConnect_ = true;
    vsmReplyDue_ = true;
    Write("AT+VSM=" + std::to_string(compression_.Id) + ",8000\rAT+VTX\r");
}

void V253Modem::StopWaveFile()
{
    if (phase_ != Phase::Sending || stopping_)
        return;
    stopping_ = true;
    if (awaitingVtxConnect_)
        pendingVoice_ = std::string{DLE, ETX};
    else
        Write(std::string{DLE, CAN, DLE, ETX});
}

void V253Modem::SetCallState(LineCallState state, const std::string& text)
{
    callState_ = state;
    if (events_)
        events_->TapiStatus(false, false, 2, static_cast<uint32_t>(state), 0, text);
}

void V253Modem::ReadAvail()
{
    const QByteArray bytes = port_.readAll();
    for (char c : bytes) {
        if (dle_) {
            dle_ = false;
            Dle(c);
            continue;
        }
        if (c == DLE && (phase_ == Phase::Call || phase_ == Phase::Sending || phase_ == Phase::Dialling) &&
            !dataCall_) {
            dle_ = true;
            continue;
        }
        if (c == '\r' || c == '\n') {
            if (!line_.empty())
                Line(line_);
            line_.clear();
            continue;
        }
        if (line_.size() < 256)
            line_ += c;
    }
}

void V253Modem::Line(const std::string& line)
{
    if (readingVsm_) {
        if (line == "OK" || line == "ERROR") {
            if (phase_ == Phase::Dialling)
                setupReplyDue_ = false;
            if (vsmRepliesToSkip_ > 0) {
                --vsmRepliesToSkip_;
            } else {
                readingVsm_ = false;
                compression_ = ChooseCompression(vsm_);
            }
            return;
        }
        if (std::isdigit(static_cast<unsigned char>(line[0]))) {
            vsm_.push_back(line);
            return;
        }
        // Anything else, a dial's result above all, is not part of the answer.
    }
    if (cancelledDataDial_ && (phase_ == Phase::Idle || (phase_ == Phase::Dialling && setupReplyDue_))) {
        if (IsResult(line, "CONNECT")) {
            // The cancelled dial was answered first: the modem is online with
            // it. It is left and hung up; a dial asked for since follows.
            cancelledDataDial_ = false;
            dialAfterHangUp_ = phase_ == Phase::Dialling;
            LeaveDataCall();
            return;
        }
        // Replies to commands written before may come first; the dial's own
        // result tells.
        if (IsResult(line, "NO CARRIER") || IsResult(line, "BUSY") || IsResult(line, "NO ANSWER") ||
            IsResult(line, "NO DIAL"))
            cancelledDataDial_ = false;
    }
    switch (phase_) {
    case Phase::Dialling:
        if (setupReplyDue_) {
            // Before the modem has answered the commands ahead of the dial, a
            // result is still that of a call cancelled just before; the
            // answer comes after that result.
            if (line == "OK" || line == "ERROR")
                setupReplyDue_ = cancelledDataDial_ = false;
            break;
        }
        if (IsResult(line, "VCON") || IsResult(line, "CONNECT")) {
            phase_ = dataCall_ ? Phase::DataCall : Phase::Call;
            carrier_ = dataCall_;
            // Dialled in data class, the modem is now online: it passes on
            // all we write, until the escape.
            dataMode_ = dataClass_ && IsResult(line, "CONNECT");
            attempt_ = 0;
            SetCallState(LineCallState::Connected, "connected");
            if (events_)
                events_->TapiConnect();
        } else if (IsResult(line, "BUSY") || IsResult(line, "NO CARRIER") || IsResult(line, "NO ANSWER") ||
                   IsResult(line, "NO DIAL") || IsResult(line, "ERROR")) {
            CallFailed();
        }
        break;
    case Phase::Sending:
        if (IsResult(line, "NO CARRIER")) {
            // The far end went during the prompt; the samples not yet sent
            // would reach the modem as commands.
            port_.clear(QSerialPort::Output);
            LineDropped();
        } else if (vsmReplyDue_ && awaitingVtxConnect_ && (line == "OK" || line == "ERROR")) {
            // The first reply is that of +VSM. Refused, the modem may still
            // start the transmit: it is ended at once, for the samples are
            // in a compression it did not take.
            vsmReplyDue_ = false;
            if (line == "ERROR")
                pendingVoice_ = std::string{DLE, ETX};
        } else if (awaitingVtxConnect_ && IsResult(line, "CONNECT")) {
            awaitingVtxConnect_ = false;
            awaitingVtxOk_ = true;
            Write(pendingVoice_);
            pendingVoice_.clear();
        } else if (awaitingVtxOk_ && (line == "OK" || line == "ERROR")) {
            PromptEnded();
        } else if (awaitingVtxConnect_ && line == "ERROR") {
            awaitingVtxConnect_ = false;
            PromptEnded();
        }
        break;
    case Phase::Call:
        // The far end went (in data mode, its carrier): the modem is on hook
        // and takes commands again.
        if (IsResult(line, "NO CARRIER")) {
            dataMode_ = false;
            LineDropped();
        }
        break;
    case Phase::DataCall:
        if (IsResult(line, "NO CARRIER")) {
            carrier_ = false;
            dataMode_ = false;
            phase_ = Phase::Idle;
            SetCallState(LineCallState::Idle, "idle");
        }
        break;
    case Phase::HangingUp:
        if (hangUp_ != HangUpStep::OnHook && IsResult(line, "NO CARRIER")) {
            // The far end went first: the modem is on hook and takes commands.
            EndHangUp(false);
        } else if (hangUp_ == HangUpStep::Escaped && line == "OK") {
            Write("ATH0\r");
            hangUp_ = HangUpStep::OnHook;
            hangUpSinceMs_ = clock_.ElapsedMs();
        } else if (hangUp_ == HangUpStep::OnHook &&
                   (line == "OK" || line == "ERROR" || IsResult(line, "NO CARRIER"))) {
            EndHangUp(false);
        }
        break;
    default:
        break;
    }
}

void V253Modem::LineDropped()
{
    phase_ = Phase::Idle;
    awaitingVtxConnect_ = awaitingVtxOk_ = stopping_ = false;
    nextPrompt_.clear();
    pendingVoice_.clear();
    carrier_ = false;
    SetCallState(LineCallState::Idle, "idle");
}

void V253Modem::PromptEnded()
{
    awaitingVtxOk_ = false;
    phase_ = Phase::Call;
    const bool stopped = stopping_;
    stopping_ = false;
    if (!nextPrompt_.empty()) {
        const std::string next = std::move(nextPrompt_);
        nextPrompt_.clear();
        StartPrompt(next);
        return;
    }
    // A stopped prompt is not reported: a key or a new prompt moved on.
    if (!stopped && events_)
        events_->TapiWaveNotify(2);
}

void V253Modem::Dle(char code)
{
    const bool key = (code >= '0' && code <= '9') || code == '*' || code == '#' || (code >= 'A' && code <= 'D');
    if (key && (phase_ == Phase::Call || phase_ == Phase::Sending)) {
        StopWaveFile();
        if (events_)
            events_->TapiDTMF(code);
        return;
    }
    if ((code == 'b' || code == 'd') && (phase_ == Phase::Call || phase_ == Phase::Sending)) {
        // Busy or dial tone on an answered line: the far end hung up. The
        // modem itself stays off hook, holding the line, until told.
        if (phase_ == Phase::Sending)
            Write(std::string{DLE, CAN, DLE, ETX});
        Write("ATH0\r");
        hangUpLast_ = true;
        LineDropped();
        return;
    }
    if (code == 'b' && phase_ == Phase::Dialling)
        AbandonDial();
}

} // namespace kestova
