#pragma once
// The viewer's main port: one link to one report source. "COMn" is a serial
// line, "COMA" a TCP client over a list of alternative addresses and ports,
// "COMB" no port at all (the multi-port intake runs instead), "COMC" the
// link to the collector on this computer. The timer work is done by tick
// methods that the main window's timers call.

#include "core/port/PortHooks.h"
#include "core/port/ReportFraming.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QIODevice;
class QSerialPort;
class QTcpSocket;

namespace kestova {

class ReportSink;
class ViewerSettingsFile;
struct ViewerSettings;

inline constexpr int PortBufferSize = 8192;
// Received characters a held port input may keep unframed before the port
// stops reading the link; the rest waits in the link.
inline constexpr std::size_t HeldInputLimit = 2 * PortBufferSize;
inline constexpr uint16_t ServiceLinkPort = 5757;
// Waits of one tick and 1 ms for the collector's lock grant.
inline constexpr int StoreLockGrantWaits = 50;
// Ticks ClosePort waits for the disconnect event.
inline constexpr int ClosePortTicks = 90;

// The character with bit 7 made the even parity of its low seven bits.
char EvenParity7(char c);

// The number of a serial kind ("COM" and one or two digits); -1 for any other.
int SerialPortNumber(const std::string& comPortName);
// The device of serial port n: a link or device named "COMn" in dataDir
// (any case) when present, else /dev/ttyS(n-1). Empty for n < 1.
std::string SerialDevicePath(const std::string& dataDir, int n);
// "COM1".."COM50" for every port that can be opened or is in use.
std::vector<std::string> AvailableSerialPorts(const std::string& dataDir);

// The "|"-separated alternatives of the address and port settings. They form
// a list when either holds two or more entries.
bool FormsAddressList(const std::string& addresses, const std::string& ports);
// Entry index (1-based) of each list, each wrapped by its own length, with
// "127.0.0.1" / "telnet" for a list without entries.
std::pair<std::string, std::string> AddressListEntry(const std::string& addresses, const std::string& ports,
                                                     int index);
// The index that follows index: back to 1 after the longer list's last entry.
int NextAddressIndex(const std::string& addresses, const std::string& ports, int index);
// A TCP port from a number or a service name ("telnet"); nullopt when neither.
std::optional<uint16_t> ResolveServicePort(const std::string& service);
// This computer's own address for the link messages, or "Not Assigned".
std::string LocalAddressText();

class MainPort : public QObject {
    Q_OBJECT

public:
    MainPort(ViewerSettingsFile& settings, ReportSink& sink, QObject* parent = nullptr);
    ~MainPort() override;

    // Where "COMn" links are looked for.
    void SetDataDir(std::string dataDir) { dataDir_ = std::move(dataDir); }
    void SetDisplay(PortDisplay* display);
    void SetSelector(PortSelector* selector);
    void SetImportPacing(ImportPacing* pacing);
    // The collector's port; tests use a free one.
    void SetServiceLinkPort(uint16_t port) { servicePort_ = port; }
    std::function<bool()> ProgramClosing;
    // Window message hold of the port input: the line drain pauses.
    std::function<bool()> InputHold;

    void OpenComPort();
    void ClosePort();
    // The program's close: what the link still holds is read and every
    // report is framed and stored (each ACK after its report), then the
    // port closes and a report it cut ends.
    void CloseForExit();
    // The first open after start-up: open, then wake a modem on COM1..COM4.
    void OpenPortFirstTime();
    // "AT" CR when the port is COM1..COM4.
    void SendModemWakeUp();
    void Putstring1(std::string_view text);
    // A break signal of ticks 55 ms ticks on a serial line.
    void SendBreak(int ticks);
    // The viewer's side of the store lock with the collector.
    void RequestStoreLock();
    void ReleaseStoreLock();
    // Around a walk of the day index on the collector link (nothing on other
    // kinds): the request waits for the grant at most 50 ticks and 1 ms each,
    // not at all while the link is down, then the walk reads anyway; the
    // release is always sent.
    void LockDayStore(bool request);

    // The 100 ms timer.
    void Timer100MsecTimer();
    // The 1 s timer's stages, in this order: keep-alive, "IpInitCounter",
    // "OpenPortDelayTimer", "IpInitCounterL".
    void KeepAliveSecondTick();
    void IpInitCounterStage();
    void OpenPortDelayTimerStage();
    void IpInitCounterLStage();

    enum class ParametersOutcome { NotYet, ShowMultiPort, Ok, Cancelled };
    // The menu command "&Parameters". executeDialog shows the port options
    // dialog over the settings and returns true for OK.
    ParametersOutcome ParametersItemClick(bool firstOpenPending, const std::function<bool()>& executeDialog);

    bool IsOpen() const { return portOpen_; }
    bool UsesSocketLayer() const { return layer_ == Layer::Socket; }
    // Free bytes of the output buffer; 0 while nothing can be sent.
    int OutputFree() const;
    int InputWaiting() const;
    int32_t CurrentBaud() const;
    const std::string& CurrentAddress() const { return address_; }
    const std::string& CurrentService() const { return service_; }

    MainPortFramer& Framer() { return framer_; }
    PortIntake& Intake() { return intake_; }

    bool TcpConnected = false;
    bool WinsockClosed = false;
    bool SevenBitPort = false;
    bool StoreLockPending = false;
    int16_t IpInitCounter = 0;
    int16_t IpInitCounterL = 0;
    int16_t OpenPortDelayTimer = 0;
    int32_t IpAddressIndex = 1;
    int16_t ClosePortWait = 0;
    int16_t AckSeconds = 0;
    int16_t InBufferFullTicks = 0;
    int16_t HalvikSilenceTicks = 0;
    int16_t LoginEscTicks = 0;

signals:
    // Every byte as it arrives, for the terminal.
    void DataReceived(const QByteArray& bytes);

private:
    enum class Layer { None, Serial, Socket };

    ViewerSettings& Values() const;
    bool Closing() const { return ProgramClosing && ProgramClosing(); }
    bool KindIs(const char* kind) const;
    QIODevice* Device() const;
    void WriteRaw(const QByteArray& bytes);

    bool OpenSerial();
    void OpenNetwork();
    // Address and port the next network open goes to first.
    std::pair<std::string, std::string> FirstNetworkTarget() const;
    void ConnectSocket();
    void ShowOpenedStatus();
    void FailNetworkOpen();
    void ReportSocketError(int code);
    std::string LinkText() const;

    void ComPort1TriggerAvail1(qint64 count);
    void TakeBytes(const QByteArray& bytes);
    // The input is held and its unframed lines are at their bound: the
    // link is not read meanwhile.
    bool HoldingBackInput() const;
    // Reads what was left unread once the reading may go on.
    void ResumeInput();
    // Reads what the open link still holds into the intake; true when it
    // found anything.
    bool ReadRest();
    // Drains the line list into the store, waiting a while for a busy store.
    // False when something is left.
    bool FrameAll();
    // Reads and frames until the live link holds nothing more (bounded).
    void DrainLink();
    // The serial device went away: its reads fail for good.
    // open: the serial open the failure was seen on.
    void SerialLost(int error, int open);
    void ComPort1WsConnect();
    void ComPort1WsDisconnect();
    void ComPort1WsError(QAbstractSocket::SocketError error);
    void Acknowledge();
    // A received report is not stored or its ACK not sent yet.
    bool ReportUnacknowledged() const;
    // What the framer's rules dropped, to the error log.
    void LogDrops(const std::string& dropped);

    ViewerSettingsFile& settings_;
    NullPortDisplay nullDisplay_;
    CancellingPortSelector cancelSelector_;
    ImportPacingState ownPacing_;
    PortDisplay* display_ = &nullDisplay_;
    PortSelector* selector_ = &cancelSelector_;
    ImportPacing* pacing_ = &ownPacing_;
    std::string dataDir_;
    uint16_t servicePort_ = ServiceLinkPort;

    QSerialPort* serial_;
    QTcpSocket* socket_;
    Layer layer_ = Layer::None;
    bool portOpen_ = false;
    bool timer100Busy_ = false;
    bool emptyComListBusy_ = false;
    // A data event was left unread for a held input.
    bool inputStopped_ = false;
    bool serialLostQueued_ = false;
    int serialOpens_ = 0;
    std::string address_;
    std::string service_ = "telnet";

    ReportSink& sink_;  // the framer's; its passes bracket each tick's stores
    MainPortFramer framer_;
    PortIntake intake_;
};

} // namespace kestova
