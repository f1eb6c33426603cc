#pragma once
// The collector's end of the link over which local viewers get report
// summaries and ask for the day store before they walk its index. This is a
// stand-in with the real wire behaviour but no store writer behind it: a
// store write is simulated with SetStoreWriteRunning.

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace kestova {

// Two-byte lock commands. The same bytes 0E 03 mean "release" from a viewer
// and "grant" from the collector.
inline constexpr char StoreLockLead = '\x0E';
inline constexpr std::array<char, 2> LockRequest = {'\x0E', '\x02'};
inline constexpr std::array<char, 2> LockRelease = {'\x0E', '\x03'};
inline constexpr std::array<char, 2> LockGrant = {'\x0E', '\x03'};

inline constexpr uint16_t DefaultServicePort = 5757;
// A batch is closed by the line that brings it to this many characters or more.
inline constexpr std::size_t SummaryBatchLimit = 1200;
// Grant pass of the pump.
inline constexpr int StoreLockPumpMs = 10;

// Joins summary lines (given without line end) into send batches: every line
// gets CR LF, and lines are added while the batch is shorter than
// SummaryBatchLimit, so a batch may end past the limit by its last line.
std::vector<std::string> SummaryBatches(const std::vector<std::string>& lines);

class ServiceLinkStandIn : public QObject {
    Q_OBJECT
public:
    enum LockState : uint8_t { LockNone = 0, LockHolder = 1, LockWaiting = 2 };

    explicit ServiceLinkStandIn(QObject* parent = nullptr);
    ~ServiceLinkStandIn() override;

    // Listens on 127.0.0.1 only; port 0 takes any free port. False when the
    // port cannot be bound (errorString() says why).
    bool Listen(uint16_t port = DefaultServicePort);
    // Closes the server and every viewer connection; bytes that arrive from
    // now on are ignored.
    void Stop();
    bool isListening() const;
    uint16_t serverPort() const;
    QString errorString() const;

    // Simulates the store writer: while set, no grant is sent.
    void SetStoreWriteRunning(bool running);
    bool StoreWriteRunning() const { return storeWriting_; }
    // Revokes every holder without telling it, as a writer does after waiting
    // too long for a viewer.
    void RevokeLocks();
    // Grants every waiting viewer together once no one holds the lock and no
    // write runs. Runs every StoreLockPumpMs while automatic pumping is on.
    void Pump();
    // Tests turn the timer off to decide themselves when the pump runs.
    void SetAutoPump(bool on);

    // Sends the batches of SummaryBatches(lines) to every viewer. True when at
    // least one viewer is connected; the lines are gone either way.
    bool SendSummaryLines(const std::vector<std::string>& lines);

    int ViewerCount() const { return static_cast<int>(viewers_.size()); }
    int CountInState(LockState state) const;
    bool StoreLockHeld() const { return CountInState(LockHolder) > 0; }
    // Bytes read from viewers since the start, ignored ones included.
    int64_t BytesReceived() const { return bytesReceived_; }

signals:
    void ViewerConnected();
    void ViewerDisconnected();
    // After the lock state of any connection changed.
    void LockStateChanged();

private:
    struct Viewer {
        QTcpSocket* Socket = nullptr;
        LockState State = LockNone;
        char PreviousByte = 0;
    };

    void OnNewConnection();
    void OnReadyRead(QTcpSocket* socket);
    void OnDisconnected(QTcpSocket* socket);
    Viewer* Find(QTcpSocket* socket);
    bool HandleByte(Viewer& viewer, char b);
    static void SendGrant(Viewer& viewer);

    QTcpServer* server_;
    QTimer* pump_;
    std::vector<Viewer> viewers_;
    bool storeWriting_ = false;
    bool stopping_ = false;
    bool autoPump_ = true;
    int64_t bytesReceived_ = 0;
};

} // namespace kestova
