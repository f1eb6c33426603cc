#include "core/port/MainPort.h"

#include "core/Advars.h"
#include "core/Settings.h"
#include "core/TextRoutines.h"
#include "core/store/ReportSink.h"
#include "platform/ErrorLog.h"
#include "platform/Paths.h"
#include "platform/ScopedFlag.h"
#include "platform/SocketErrors.h"
#include "platform/TickWait.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QSerialPort>
#include <QTcpSocket>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netdb.h>
#include <stdexcept>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace kestova {

namespace {

const CharSet Bar("|");

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// A network open that fails before any connection attempt.
class NetOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Windows code for an address or port the socket layer cannot use.
constexpr int InvalidArgumentCode = 10022;
// How long an exit waits for a connection still being made.
constexpr int ConnectSettleMs = 100;

} // namespace

char EvenParity7(char c)
{
    // Set, not toggled: a character typed with bit 7 already set would
    // otherwise go out with odd parity.
    const unsigned low = static_cast<unsigned char>(c) & 0x7Fu;
    return static_cast<char>(std::popcount(low) % 2 ? low | 0x80u : low);
}

int SerialPortNumber(const std::string& comPortName)
{
    if (comPortName.size() < 4 || comPortName.size() > 5 || comPortName.compare(0, 3, "COM") != 0)
        return -1;
    int n = 0;
    for (std::size_t i = 3; i < comPortName.size(); ++i) {
        if (comPortName[i] < '0' || comPortName[i] > '9')
            return -1;
        n = n * 10 + (comPortName[i] - '0');
    }
    return n;
}

std::string SerialDevicePath(const std::string& dataDir, int n)
{
    if (n < 1)
        return {};
    if (!dataDir.empty()) {
        if (auto link = FindPathNoCase(dataDir, "COM" + std::to_string(n))) {
            // The real device, so the serial layer's lock file names the device itself.
            const QString target = QFileInfo(QString::fromStdString(*link)).canonicalFilePath();
            return target.isEmpty() ? *link : target.toStdString();
        }
    }
    return "/dev/ttyS" + std::to_string(n - 1);
}

std::vector<std::string> AvailableSerialPorts(const std::string& dataDir)
{
    std::vector<std::string> ports;
    for (int n = 1; n <= 50; ++n) {
        const std::string path = SerialDevicePath(dataDir, n);
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        bool present = false;
        if (fd >= 0) {
            termios tio{};
            present = ::tcgetattr(fd, &tio) == 0;  // a UART that is not fitted fails here
            ::close(fd);
        } else {
            present = errno == EACCES || errno == EBUSY;  // in use or not ours: still a port
        }
        if (present)
            ports.push_back("COM" + std::to_string(n));
    }
    return ports;
}

bool FormsAddressList(const std::string& addresses, const std::string& ports)
{
    return WordCount(addresses, Bar) >= 2 || WordCount(ports, Bar) >= 2;
}

std::pair<std::string, std::string> AddressListEntry(const std::string& addresses, const std::string& ports,
                                                     int index)
{
    const int na = WordCount(addresses, Bar);
    const int np = WordCount(ports, Bar);
    const int i = std::max(index, 1) - 1;
    std::string address = na > 0 ? ExtractWord(i % na + 1, addresses, Bar) : "127.0.0.1";
    std::string port = np > 0 ? ExtractWord(i % np + 1, ports, Bar) : "telnet";
    return {address, port};
}

int NextAddressIndex(const std::string& addresses, const std::string& ports, int index)
{
    const int longest = std::max(WordCount(addresses, Bar), WordCount(ports, Bar));
    return index + 1 > longest ? 1 : index + 1;
}

std::optional<uint16_t> ResolveServicePort(const std::string& service)
{
    if (service.empty())
        return std::nullopt;
    if (std::all_of(service.begin(), service.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        if (service.size() > 5)
            return std::nullopt;
        const int n = std::stoi(service);
        if (n < 1 || n > 65535)
            return std::nullopt;
        return static_cast<uint16_t>(n);
    }
    const std::string name = Lower(service);
    if (const servent* entry = ::getservbyname(name.c_str(), "tcp"))
        return static_cast<uint16_t>(ntohs(static_cast<uint16_t>(entry->s_port)));
    if (name == "telnet")  // the default, also without a services file
        return 23;
    return std::nullopt;
}

std::string LocalAddressText()
{
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            return a.toString().toStdString();
    }
    return "Not Assigned";
}

// ---------------------------------------------------------------------------

MainPort::MainPort(ViewerSettingsFile& settings, ReportSink& sink, QObject* parent)
    : QObject(parent),
      settings_(settings),
      serial_(new QSerialPort(this)),
      socket_(new QTcpSocket(this)),
      sink_(sink),
      framer_(settings.Values(), sink)
{
    framer_.Putstring1 = [this](const std::string& text) {
        // Answers to the prompts of a link that has ended (their framing
        // waited for a held input) would reach the next link unasked.
        if (emptyComListBusy_ && intake_.EndsQueued() > 0)
            return;
        Putstring1(text);
    };
    framer_.RepaintTerminal = [this] { display_->RepaintTerminal(); };
    framer_.ProgramClosing = [this] { return Closing(); };
    framer_.SendAck = [this] { Acknowledge(); };
    intake_.LockGranted = [this] {
        if (TcpConnected)
            StoreLockPending = false;
    };

    serial_->setReadBufferSize(PortBufferSize);
    socket_->setReadBufferSize(PortBufferSize);
    connect(serial_, &QSerialPort::readyRead, this, [this] { ComPort1TriggerAvail1(serial_->bytesAvailable()); });
    // An unplugged adapter or a closed pty fails every read, and the read
    // notifier would keep firing. Not closed inside its own signal.
    connect(serial_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if ((error == QSerialPort::ResourceError || error == QSerialPort::ReadError) && !serialLostQueued_) {
            serialLostQueued_ = true;
            // A close and open that run before it leave the new open alone.
            QMetaObject::invokeMethod(
                this, [this, error, open = serialOpens_] { SerialLost(error, open); }, Qt::QueuedConnection);
        }
    });
    connect(socket_, &QTcpSocket::readyRead, this, [this] { ComPort1TriggerAvail1(socket_->bytesAvailable()); });
    connect(socket_, &QTcpSocket::connected, this, &MainPort::ComPort1WsConnect);
    connect(socket_, &QTcpSocket::disconnected, this, &MainPort::ComPort1WsDisconnect);
    connect(socket_, &QTcpSocket::errorOccurred, this, &MainPort::ComPort1WsError);
}

MainPort::~MainPort()
{
    socket_->disconnect(this);
    serial_->disconnect(this);
    socket_->abort();
    serial_->close();
}

void MainPort::SetDisplay(PortDisplay* display)
{
    display_ = display ? display : &nullDisplay_;
}

void MainPort::SetSelector(PortSelector* selector)
{
    selector_ = selector ? selector : &cancelSelector_;
}

void MainPort::SetImportPacing(ImportPacing* pacing)
{
    pacing_ = pacing ? pacing : &ownPacing_;
}

ViewerSettings& MainPort::Values() const
{
    return settings_.Values();
}

bool MainPort::KindIs(const char* kind) const
{
    return Values().ComPortName == kind;
}

QIODevice* MainPort::Device() const
{
    if (!portOpen_)
        return nullptr;
    if (layer_ == Layer::Serial && serial_->isOpen())
        return serial_;
    if (layer_ == Layer::Socket && socket_->state() == QAbstractSocket::ConnectedState)
        return socket_;
    return nullptr;
}

int MainPort::OutputFree() const
{
    const QIODevice* device = Device();
    if (!device)
        return 0;
    return std::max<int>(0, PortBufferSize - static_cast<int>(device->bytesToWrite()));
}

int MainPort::InputWaiting() const
{
    const QIODevice* device = Device();
    return device ? static_cast<int>(device->bytesAvailable()) : 0;
}

int32_t MainPort::CurrentBaud() const
{
    return layer_ == Layer::Serial ? serial_->baudRate() : Values().BaudRate1;
}

void MainPort::WriteRaw(const QByteArray& bytes)
{
    if (QIODevice* device = Device())
        device->write(bytes);
}

void MainPort::Putstring1(std::string_view text)
{
    if (Closing() || KindIs("COMB"))
        return;
    try {
        QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
        // The port's output buffer holds PortBufferSize bytes: what does not
        // fit is refused, not held in memory for a link that reads nothing.
        if (const QIODevice* device = Device(); device && device->bytesToWrite() + bytes.size() > PortBufferSize)
            throw std::runtime_error("output buffer full");
        if (SevenBitPort) {
            for (char& c : bytes)
                c = EvenParity7(c);
        }
        WriteRaw(bytes);
    } catch (...) {
        RecordExceptionUnspaced("Putstring1", std::current_exception());
    }
}

void MainPort::SendBreak(int ticks)
{
    if (layer_ != Layer::Serial || !serial_->isOpen())
        return;
    serial_->setBreakEnabled(true);
    WaitTicks(ticks);
    serial_->setBreakEnabled(false);
}

void MainPort::RequestStoreLock()
{
    StoreLockPending = true;
    WriteRaw(QByteArray("\x0E\x02", 2));
}

void MainPort::ReleaseStoreLock()
{
    WriteRaw(QByteArray("\x0E\x03", 2));
}

void MainPort::LockDayStore(bool request)
{
    if (!KindIs("COMC"))
        return;
    if (!request) {
        StoreLockPending = false;
        ReleaseStoreLock();
        return;
    }
    // With the link down no grant can come: each walk would wait for
    // nothing, and the collector holds no lock for a viewer it cannot see.
    if (!TcpConnected)
        return;
    RequestStoreLock();
    // A link lost meanwhile ends the wait too: its grant can no longer come.
    for (int wait = 0; wait < StoreLockGrantWaits && StoreLockPending && TcpConnected; ++wait) {
        ResumeInput();  // the grant follows what a held input left unread
        WaitTicks(1, [this] { return !StoreLockPending || !TcpConnected; });
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QCoreApplication::processEvents();
    }
}

void MainPort::SendModemWakeUp()
{
    const std::string& name = Values().ComPortName;
    if (name == "COM1" || name == "COM2" || name == "COM3" || name == "COM4")
        Putstring1("AT\r");
}

void MainPort::OpenPortFirstTime()
{
    OpenComPort();
    SendModemWakeUp();
}

// ---------------------------------------------------------------------------

void MainPort::OpenComPort()
{
    if (Closing())
        return;
    try {
        ClosePort();
        SevenBitPort = false;
        ViewerSettings& v = Values();
        if (v.ComPortName == "COMB") {
            layer_ = Layer::None;
            display_->SetTerminalActive(false);
            if (v.UseMulti) {
                IpInitCounter = 0;
                IpInitCounterL = 0;
                display_->SetStatusPanel(2, "");
                WaitTicks(40);
            }
        } else if (v.ComPortName == "COMA" || v.ComPortName == "COMC") {
            OpenNetwork();
        } else if (!OpenSerial()) {
            return;  // the operator cancelled the port selection
        }
        ShowOpenedStatus();
    } catch (...) {
        RecordException("OpenComPort", std::current_exception());
    }
}

bool MainPort::OpenSerial()
{
    ViewerSettings& v = Values();
    // The serial layer from here on, also when the open fails: a network
    // link given up for a serial port must not be reconnected.
    layer_ = Layer::Serial;
    for (;;) {
        serial_->setPortName(QString::fromStdString(SerialDevicePath(dataDir_, SerialPortNumber(v.ComPortName))));
        serial_->setBaudRate(v.BaudRate1);
        static const QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                       QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                       QSerialPort::SpaceParity};
        serial_->setParity(parities[v.Parity1 < 5 ? v.Parity1 : 0]);
        serial_->setDataBits(v.DataBits1 == 7 ? QSerialPort::Data7 : QSerialPort::Data8);
        serial_->setStopBits(v.StopBits1 == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
        serial_->setFlowControl(QSerialPort::HardwareControl);
        if (!serial_->portName().isEmpty() && serial_->open(QIODevice::ReadWrite)) {
            // RTS/CTS and XON/XOFF together, which the serial layer cannot
            // set up on its own.
            termios tio{};
            const int fd = static_cast<int>(serial_->handle());
            if (::tcgetattr(fd, &tio) == 0) {
                tio.c_cflag |= CRTSCTS;
                tio.c_iflag |= IXON | IXOFF;
                tio.c_cc[VSTART] = static_cast<cc_t>(v.XonChar1);
                tio.c_cc[VSTOP] = static_cast<cc_t>(v.XoffChar1);
                ::tcsetattr(fd, TCSANOW, &tio);
            }
            portOpen_ = true;
            ++serialOpens_;
            // A TCP link closed before is no reason to keep the ACKs back on
            // the serial line.
            WinsockClosed = false;
            return true;
        }
        const std::optional<std::string> chosen = selector_->SelectPort(AvailableSerialPorts(dataDir_));
        // The viewer may have begun to close while the dialog was open; a
        // port opened now would stay open past the close.
        if (!chosen || Closing())
            return false;
        v.ComPortName = *chosen;
        settings_.WritePortSection();
    }
}

std::pair<std::string, std::string> MainPort::FirstNetworkTarget() const
{
    const ViewerSettings& v = Values();
    if (v.ComPortName == "COMC")
        return {"127.0.0.1", std::to_string(servicePort_)};
    const std::string addresses = v.IPAddress.empty() ? "127.0.0.1" : v.IPAddress;
    const std::string ports = v.IpPort.empty() ? "Telnet" : v.IpPort;
    if (FormsAddressList(addresses, ports))
        return AddressListEntry(addresses, ports, 1);
    return {addresses, ports};
}

void MainPort::OpenNetwork()
{
    ViewerSettings& v = Values();
    SevenBitPort = v.DataBits1 == 7;
    if (v.IPAddress.empty())
        v.IPAddress = "127.0.0.1";
    if (v.IpPort.empty())
        v.IpPort = "Telnet";
    if (v.ComPortName == "COMC") {
        v.IPAddress = "127.0.0.1";
        v.IpPort = std::to_string(servicePort_);
    }
    if (FormsAddressList(v.IPAddress, v.IpPort))
        IpAddressIndex = 1;
    std::tie(address_, service_) = FirstNetworkTarget();
    IpInitCounter = 0;
    ConnectSocket();
}

void MainPort::ConnectSocket()
{
    layer_ = Layer::Socket;
    portOpen_ = true;
    const std::optional<uint16_t> port = ResolveServicePort(service_);
    if (address_.empty() || !port)
        FailNetworkOpen();
    socket_->connectToHost(QString::fromStdString(address_), *port);
}

// An open that fails at once is reported like a socket error and the next
// attempt is scheduled, so a bad entry in the lists never ends the retries.
void MainPort::FailNetworkOpen()
{
    Advars().NetPortOpenFailed = true;
    ReportSocketError(InvalidArgumentCode);
    throw NetOpenError("network open failed: " + address_ + ":" + service_);
}

void MainPort::ShowOpenedStatus()
{
    if (Closing())
        return;
    const ViewerSettings& v = Values();
    if (v.ComPortName == "COMB") {
        display_->SetStatusPanel(1, v.UseMulti ? "Multi Port" : "No Port");
        display_->SetTerminalActive(false);
    } else if (v.ComPortName == "COMA") {
        display_->SetStatusPanel(1, "TCP/IP");
        display_->SetTerminalActive(true);
    } else if (v.ComPortName == "COMC") {
        display_->SetStatusPanel(1, "Service");
        display_->SetTerminalActive(true);
    } else {
        static const char parityLetters[] = "NOEMS";
        OpenPortDelayTimer = 0;
        display_->SetStatusPanel(2, " F8:Activate Viewer");
        display_->SetStatusPanel(1, v.ComPortName + " " + std::to_string(v.BaudRate1) + " " +
                                        std::to_string(v.DataBits1) + parityLetters[v.Parity1 < 5 ? v.Parity1 : 0] +
                                        std::to_string(v.StopBits1));
        display_->SetTerminalActive(true);
    }
    display_->ShowTerminal();
}

void MainPort::ClosePort()
{
    if (Closing() || !portOpen_)
        return;
    // What the link still holds belongs to this connection: its reports are
    // stored while it is up, so each ACK reaches the exchange before the end
    // mark holds the ACKs back. A held port input is not framed: the close
    // waits a while for the partner to end the hold, and a hold that
    // outlasts the wait leaves the input for later, unacknowledged.
    if (InputHold && InputHold()) {
        ReadRest();
        if (ReportUnacknowledged())
            WaitTicks(ClosePortTicks, [this] { return !InputHold() || !Device(); });
    }
    if (InputHold && InputHold())
        ReadRest();
    else
        DrainLink();
    display_->SetTerminalActive(false);
    WinsockClosed = false;
    portOpen_ = false;
    if (layer_ == Layer::Serial) {
        serial_->flush();  // the last ACKs
        serial_->close();
        intake_.EndConnection();
        return;
    }
    if (layer_ != Layer::Socket)
        return;
    ClosePortWait = ClosePortTicks;
    if (socket_->state() == QAbstractSocket::ConnectedState) {
        socket_->disconnectFromHost();
        while (!WinsockClosed && ClosePortWait > 0) {
            WaitTicks(1, [this] { return WinsockClosed; });
            --ClosePortWait;
        }
    }
    if (socket_->state() != QAbstractSocket::UnconnectedState)
        socket_->abort();
    // A link that never connected sends no disconnect event.
    WinsockClosed = true;
    intake_.EndConnection();
}

bool MainPort::ReadRest()
{
    // A stop handled before the event loop saw the kernel complete the
    // connection: the exchange may already have sent on it. A connection
    // still waiting for its answer costs the exit this short wait.
    if (portOpen_ && layer_ == Layer::Socket && socket_->state() == QAbstractSocket::ConnectingState)
        socket_->waitForConnected(ConnectSettleMs);
    bool read = false;
    // Bounded, for a source that never stops sending.
    for (int pass = 0; pass < 1024; ++pass) {
        QIODevice* device = Device();
        if (!device)
            return read;
        const QByteArray bytes = device->readAll();
        read = read || !bytes.isEmpty();
        TakeBytes(bytes);
        // A read that finds more hands it to the data event, which takes it.
        if (!device->waitForReadyRead(0))
            return read;
        read = true;
    }
    return read;
}

bool MainPort::FrameAll()
{
    // Not inside a drain further up: it holds a line half framed.
    if (emptyComListBusy_)
        return false;
    ScopedFlag listBusy(emptyComListBusy_);
    for (int wait = 0; wait < ClosePortTicks; ++wait) {
        framer_.StorePendingReport();
        intake_.EmptyComList(framer_);
        // A report waits for a busy store; the start-up's hold has no lines.
        const bool waiting = framer_.PortStorePending && framer_.ReportLines.Count() > 0;
        if (!waiting && intake_.ComLineList.empty())
            return true;
        // A busy store is done soon; a report it kept (its write failed)
        // waits for the idle pass, not for this loop.
        if (waiting && !sink_.StoreBlocked())
            return false;
        if (waiting)
            WaitTicks(1);
    }
    return false;
}

void MainPort::DrainLink()
{
    // A store may take long enough for the exchange to send the next report.
    for (int pass = 0; pass < 16; ++pass) {
        const bool read = ReadRest();
        if (!Device() || !FrameAll() || !read)
            return;
    }
}

void MainPort::CloseForExit()
{
    if (Closing())
        return;
    try {
        DrainLink();
        ClosePort();
        FrameAll();
        // What the store could not take goes with the run; what the rules
        // dropped is told now, whether or not a minute has passed.
        framer_.DropUnstored();
        // So do the reports received behind it, not framed yet.
        framer_.Drops.Count(DropCause::NotStored, intake_.EtxWaiting());
        LogDrops(framer_.Drops.Take());
    } catch (...) {
        RecordException("ClosePort", std::current_exception());
    }
}

void MainPort::LogDrops(const std::string& dropped)
{
    if (!dropped.empty() && !dataDir_.empty())
        AppendErrorLog(dataDir_, "MainPort: " + dropped);
}

// ---------------------------------------------------------------------------

std::string MainPort::LinkText() const
{
    return "(Own IP=" + LocalAddressText() + ")->(" + address_ + ":" + service_ + ")";
}

void MainPort::ComPort1TriggerAvail1(qint64 count)
{
    if (Closing())
        return;
    try {
        framer_.EtxTicks = 0;
        AckSeconds = 0;
        QIODevice* device = Device();
        if (!device || count <= 0)
            return;
        if (HoldingBackInput()) {
            inputStopped_ = true;  // the tick that sees the hold end reads on
            return;
        }
        TakeBytes(device->read(count));
    } catch (...) {
        RecordException("ComPort1TriggerAvail1", std::current_exception());
    }
}

void MainPort::ResumeInput()
{
    if (inputStopped_ && !HoldingBackInput()) {
        // No further data event comes for what the link already holds.
        inputStopped_ = false;
        if (const int waiting = InputWaiting(); waiting > 0)
            ComPort1TriggerAvail1(waiting);
    }
}

bool MainPort::HoldingBackInput() const
{
    // What we leave unread waits in the link: TCP keeps it, and a serial
    // line's buffers fill until flow control holds the exchange back. A lock
    // grant awaited from the collector must be read, so the link is read
    // while one is due. A report waiting for the store (kept while the disk
    // is full, say) holds the framing as a held input does.
    const bool held = (InputHold && InputHold()) || framer_.PortStorePending;
    return layer_ != Layer::None && !StoreLockPending && held && intake_.HeldCharacters() >= HeldInputLimit;
}

void MainPort::TakeBytes(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    HalvikSilenceTicks = 5;
    emit DataReceived(bytes);
    intake_.Take(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), KindIs("COMC"));
}

void MainPort::Acknowledge()
{
    // An ETX of a connection that has ended is not answered on the next one.
    if (intake_.EndsQueued() == 0 && !KindIs("COMC") && !WinsockClosed && OutputFree() > 1)
        WriteRaw(QByteArray(1, ctl::ACK));
}

bool MainPort::ReportUnacknowledged() const
{
    // A lone ACK now would be taken for that report's.
    return intake_.HoldsText() || framer_.PortStorePending || framer_.AckOwed();
}

void MainPort::SerialLost(int error, int open)
{
    serialLostQueued_ = false;
    if (open != serialOpens_ || layer_ != Layer::Serial || !serial_->isOpen())
        return;
    if (Closing()) {
        serial_->close();
        return;
    }
    try {
        // As a link that ends: what was read is framed, the report it cut
        // ends there, and no ACK goes out on a line that is gone. The port
        // stays closed until the operator opens it again.
        // The system's own text is of little use here: a read that finds
        // the line hung up leaves an unrelated errno behind.
        const std::string why =
            error == QSerialPort::ResourceError ? "device no longer available" : "read from the device failed";
        TakeBytes(serial_->readAll());
        serial_->close();
        portOpen_ = false;
        intake_.EndConnection();
        const std::string& name = Values().ComPortName;
        display_->SetTerminalActive(false);
        display_->SetStatusPanel(2, " Error " + name + " closed: " + why);
        display_->WriteTerminal("\r\nSerial Error : (" + name + ") " + why + "\r\n");
        if (!dataDir_.empty())
            AppendErrorLog(dataDir_, "MainPort: " + name + " closed: " + why);
    } catch (...) {
        RecordException("SerialLost", std::current_exception());
    }
}

void MainPort::ComPort1WsConnect()
{
    if (Closing() || layer_ != Layer::Socket)
        return;
    try {
        // Nothing of an earlier connection joins this one.
        intake_.EndConnection();
        TcpConnected = true;
        // An open that failed before is no reason any more for the port
        // options to start again from COM1, closing this link.
        Advars().NetPortOpenFailed = false;
        display_->SetStatusPanel(2, " IP Connected " + LinkText());
        display_->SetStatusPanel(0, "");
        IpInitCounter = 0;
        display_->RepaintTerminal();
        WinsockClosed = false;
        LoginEscTicks = Values().D44ReportsViaIp ? 10 : 0;
    } catch (...) {
        RecordException("ComPort1WsConnect", std::current_exception());
    }
}

void MainPort::ComPort1WsDisconnect()
{
    TcpConnected = false;
    WinsockClosed = true;
    if (Closing() || layer_ != Layer::Socket)
        return;
    try {
        // The last bytes the exchange sent, then the end of its connection.
        TakeBytes(socket_->readAll());
        intake_.EndConnection();
        display_->SetStatusPanel(2, " IP DisConnect received " + LinkText());
        if (IpInitCounter == 0)
            IpInitCounter = 1;
        if (IpInitCounterL == 0)
            IpInitCounterL = 30;
    } catch (...) {
        RecordException("ComPort1WsDisconnect", std::current_exception());
    }
}

void MainPort::ComPort1WsError(QAbstractSocket::SocketError error)
{
    // A remote close also arrives as the disconnect event, which handles it.
    if (Closing() || layer_ != Layer::Socket || error == QAbstractSocket::RemoteHostClosedError)
        return;
    try {
        ReportSocketError(WinsockErrorCode(error));
    } catch (...) {
        RecordException("ComPort1WsError", std::current_exception());
    }
}

void MainPort::ReportSocketError(int code)
{
    const std::string code5 = WinsockCode5(code);
    display_->SetStatusPanel(2, " Error " + code5 + " " + LinkText());
    display_->WriteTerminal("\r\nWinsock Error : (" + code5 + ") " + WinsockErrorText(code) + "\r\n");
    if (IpInitCounter == 0)
        IpInitCounter = 1;
    if (IpInitCounterL == 0)
        IpInitCounterL = 30;
}

// ---------------------------------------------------------------------------

void MainPort::Timer100MsecTimer()
{
    if (Closing() || timer100Busy_)
        return;
    ScopedFlag busy(timer100Busy_);
    try {
        const ViewerSettings& v = Values();
        if (v.D44ReportsViaIp && LoginEscTicks > 0 && --LoginEscTicks == 0) {
            Putstring1(std::string(1, ctl::ESC));
            framer_.LoginEscSent = true;
        }

        int16_t pause = pacing_->ImportPause();
        if (pause > 0) {
            --pause;
            const int waiting = pacing_->Channel33Count();
            if (v.UseMulti && waiting > 0) {
                ++pause;  // the pause holds while channel 33 is worked off
                if (waiting < 10) {
                    pacing_->ClearChannel33();
                    pause = 2;
                }
            }
            pacing_->SetImportPause(pause);
            if (pause == 0)
                pacing_->SetImportActive(false);
        }

        ResumeInput();

        if (!emptyComListBusy_ && !(InputHold && InputHold())) {
            ScopedFlag listBusy(emptyComListBusy_);
            const StorePass pass(sink_);
            intake_.EmptyComList(framer_);
        }
        LogDrops(framer_.Drops.Due());

        if (!v.UseMulti) {
            // Text left unread in the link by a held input is no silence:
            // the report goes on there.
            if (InputWaiting() > 0) {
                framer_.EtxTicks = 0;
            } else if ((framer_.ReportLines.Count() > 4 || framer_.DroppingOverLimit()) &&
                       !framer_.PortStorePending) {
                // A report waiting for the store is complete: its wait is no
                // silence of the report that comes after it. A report being
                // dropped ends at its silence as one being kept would.
                ++framer_.EtxTicks;
                if (framer_.EtxTicks > 50)
                    intake_.InjectEtx();
            }
            if (InputWaiting() >= PortBufferSize) {
                if (++InBufferFullTicks >= 3) {
                    InBufferFullTicks = 0;
                    ComPort1TriggerAvail1(1);
                }
            } else {
                InBufferFullTicks = 0;
            }
        }

        // Lines still in the list (a held input) belong to the report: the
        // silence counts once the framer has seen them.
        // A report being dropped over the limit ends at the silence too.
        if (v.Halvik && !intake_.HoldsText() && HalvikSilenceTicks > 0 && --HalvikSilenceTicks == 0 &&
            (framer_.ReportLines.Count() > 0 || framer_.DroppingOverLimit()) && !framer_.PortStorePending) {
            if (framer_.ReportLines.Count() > 0)
                framer_.CloseReport(FlagsEndedBySilence);
            framer_.EndOverLimitDrop();
            framer_.SkipShortLines = true;
        }
    } catch (...) {
        RecordException("Timer100MsecTimer", std::current_exception());
    }
}

void MainPort::KeepAliveSecondTick()
{
    if (++AckSeconds > 59) {
        AckSeconds = 0;
        if (!WinsockClosed && !KindIs("COMB") && !ReportUnacknowledged() && OutputFree() > 5)
            Putstring1(std::string(1, ctl::ACK));
    }
}

void MainPort::IpInitCounterStage()
{
    if (IpInitCounter > 0 && OpenPortDelayTimer == 0 && --IpInitCounter == 0 && UsesSocketLayer()) {
        IpInitCounter = 99;
        ClosePort();
        OpenPortDelayTimer = 6;
    }
}

void MainPort::OpenPortDelayTimerStage()
{
    if (OpenPortDelayTimer <= 0)
        return;
    --OpenPortDelayTimer;
    const ViewerSettings& v0 = Values();
    if (!v0.UseMulti && !KindIs("COMB"))
        display_->SetStatusPanel(2, " Opening of TCP/IP delayed by " +
                                        WordToText(static_cast<uint16_t>(OpenPortDelayTimer), 1, true) +
                                        " Seconds->(" + address_ + ":" + service_ + ")");
    if (OpenPortDelayTimer != 0 || !UsesSocketLayer())
        return;
    try {
        display_->RefreshStatus();
        ClosePort();
        ViewerSettings& v = Values();
        if (KindIs("COMC")) {
            // The collector link has one place; the settings read again
            // may have brought back the address list of an earlier link.
            v.IPAddress = "127.0.0.1";
            v.IpPort = std::to_string(servicePort_);
            address_ = v.IPAddress;
            service_ = v.IpPort;
        } else if (FormsAddressList(v.IPAddress, v.IpPort)) {
            IpAddressIndex = NextAddressIndex(v.IPAddress, v.IpPort, IpAddressIndex);
            std::tie(address_, service_) = AddressListEntry(v.IPAddress, v.IpPort, IpAddressIndex);
        }
        if (v.IPAddress.empty())
            v.IPAddress = "127.0.0.1";
        if (v.IpPort.empty())
            v.IpPort = "Telnet";
        IpInitCounter = 0;
        ConnectSocket();
        display_->SetTerminalActive(true);
    } catch (...) {
        RecordException("Timer1SecTimer", std::current_exception(), "OpenPortDelayTimer");
    }
}

void MainPort::IpInitCounterLStage()
{
    if (!portOpen_ || IpInitCounterL <= 0)
        return;
    if (--IpInitCounterL == 0 && UsesSocketLayer() && !WinsockClosed && !KindIs("COMB") &&
        !ReportUnacknowledged() && OutputFree() > 1)
        Putstring1(std::string(1, ctl::ACK));
}

// ---------------------------------------------------------------------------

MainPort::ParametersOutcome MainPort::ParametersItemClick(bool firstOpenPending,
                                                          const std::function<bool()>& executeDialog)
{
    if (firstOpenPending)
        return ParametersOutcome::NotYet;
    ViewerSettings& v = Values();
    if (v.UseMulti)
        return ParametersOutcome::ShowMultiPort;
    ParametersOutcome outcome = ParametersOutcome::Cancelled;
    try {
        if (Advars().NetPortOpenFailed) {
            IpInitCounter = 0;
            ClosePort();
            // Given up for COM1: no retry of the failed link may follow,
            // neither while the dialog is open nor after Cancel.
            layer_ = Layer::Serial;
            OpenPortDelayTimer = 0;
            v.ComPortName = "COM1";
            Advars().NetPortOpenFailed = false;
        }
        const int16_t savedInit = IpInitCounter;
        const int16_t savedDelay = OpenPortDelayTimer;
        IpInitCounter = 0;
        OpenPortDelayTimer = 0;
        const bool wasTcp = v.ComPortName == "COMA";
        if (executeDialog && executeDialog()) {
            outcome = ParametersOutcome::Ok;
            settings_.WritePortSection();
            ClosePort();
            // The disconnect of this close must not start a reconnection of
            // its own beside the open below.
            IpInitCounter = 0;
            OpenPortDelayTimer = 0;
            if (wasTcp && (v.ComPortName == "COMA" || v.ComPortName == "COMC")) {
                // The link the open below goes to, not the one just closed.
                const auto [address, service] = FirstNetworkTarget();
                for (int n = 5; n >= 0; --n) {
                    display_->SetStatusPanel(2, " Opening of TCP/IP delayed by " + std::to_string(n) +
                                                    " Seconds->(" + address + ":" + service + ")");
                    WaitTicks(18);
                }
            }
            OpenComPort();
        } else if (IpInitCounter == 0 && OpenPortDelayTimer == 0) {
            // A link lost while the dialog was open is being reconnected:
            // stopped now, it could stay closed for good.
            IpInitCounter = savedInit;
            OpenPortDelayTimer = savedDelay;
        }
        SendModemWakeUp();
    } catch (...) {
        RecordExceptionUnspaced("ParametersItemClick", std::current_exception());
    }
    return outcome;
}

} // namespace kestova
