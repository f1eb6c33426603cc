#pragma once
// The collector's end of the link over which viewers on this computer get a
// summary line of every stored report and ask for the day store before they
// walk its index. The store writer waits for viewers that hold the store
// lock (revoking them after about 1.7 s) and grants the lock to those that
// asked meanwhile once it is done.

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace kestova {

class TThreadStringList;

// Two-byte lock commands. The same bytes 0E 03 mean "release" from a viewer
// and "grant" from the collector.
inline constexpr char StoreLockLead = '\x0E';
inline constexpr std::array<char, 2> LockRequest = {'\x0E', '\x02'};
inline constexpr std::array<char, 2> LockRelease = {'\x0E', '\x03'};
inline constexpr std::array<char, 2> LockGrant = {'\x0E', '\x03'};

inline constexpr uint16_t DefaultServicePort = 5757;
// A batch is closed by the line that brings it to this many characters or more.
inline constexpr std::size_t SummaryBatchLimit = 1200;
// The summary lines joined into batches in order, each taking lines while it
// is shorter than SummaryBatchLimit. The lines are moved from.
std::vector<std::string> JoinSummaryBatches(std::vector<std::string>& lines);
// Waits of one 55 ms tick and 1 ms the writer gives a holder before it revokes.
inline constexpr int WriterLockWaits = 31;
// Viewers run on this computer, a handful at most; more connections are
// refused so that nobody can exhaust the collector.
inline constexpr int MaxViewerConnections = 16;
// Pause before the link takes viewers again after a failed accept.
inline constexpr int ViewerAcceptRetryMs = 1000;
// A viewer that leaves this much summary text unread gets no more until it
// reads: summaries that cannot be sent are lost, never piled up.
inline constexpr int64_t ViewerBacklogLimit = 1 << 20;

// The summary line of one report as its lines are taken from its channel
// queue: line 1 is the header; lines 2, 4 and 6 add their fields, and the
// sixth completes it.
class ReportSummaryLine {
public:
    // Line k of the report; true when the summary is complete (k = 6).
    bool Add(int k, const std::string& line);
    // The summary with CR LF, valid once Add returned true.
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

class ServiceLink : public QObject {
    Q_OBJECT
public:
    enum LockState : uint8_t { LockNone = 0, LockHolder = 1, LockWaiting = 2 };

    explicit ServiceLink(QObject* parent = nullptr);
    ~ServiceLink() override;

    // Listens on 127.0.0.1 only; port 0 takes any free port. False when the
    // port cannot be had (ErrorString() says why).
    bool Listen(uint16_t port = DefaultServicePort);
    // Closes the listener and every viewer connection; bytes that arrive
    // from now on are ignored.
    void Close();
    uint16_t ServerPort() const;
    QString ErrorString() const;
    void SetAcceptRetryMs(int ms) { acceptRetryMs_ = ms; }

    // The store writer's steps around every store. While the writer runs no
    // grant is sent; it waits only for viewers that were granted the lock.
    void WaitViewerLock();
    void NotifyViewerLock();
    // The pump's steps: every queued summary line, in batches, then the grant
    // to every waiting viewer once no one holds the lock and no write runs.
    void HandleServerBuffer(TThreadStringList& serverSendQueue);
    void GrantWaitingViewers();
    // Sends text to every viewer; true when at least one is connected.
    bool SendToAllClients(const std::string& text);
    // Some connection holds the lock (or was made a holder during a write).
    bool ViewerHoldsLock() const;

    int ViewerCount() const;
    int CountInState(LockState state) const;
    bool StoreWriting() const;
    // Bytes read from viewers since the start, ignored ones included.
    int64_t BytesReceived() const { return bytesReceived_; }

private:
    struct Viewer {
        QTcpSocket* Socket = nullptr;
        LockState State = LockNone;
        // A holder made during a write is told only when the write ends;
        // the writer does not wait for it before that.
        bool Granted = false;
        char PreviousByte = 0;
    };

    // The server's signals, for the first server and its successors.
    void Watch();
    // After a failed accept: a fresh server on the same socket.
    void ListenAgain(const QTcpServer* failed);
    void ServerSocket1ClientConnect();
    void ServerSocket1ClientRead(QTcpSocket* socket);
    void ServerSocket1ClientDisconnect(QTcpSocket* socket);
    Viewer* Find(QTcpSocket* socket);
    // Under the guard.
    void HandleByte(Viewer& viewer, char b);
    void Grant(Viewer& viewer);
    bool AnyHolder() const;
    bool AnyGrantedHolder() const;

    QTcpServer* server_;
    // StoreLockGuard: the lock state of every connection and the two flags.
    mutable std::recursive_mutex storeLockGuard_;
    std::vector<Viewer> viewers_;
    bool storeWriting_ = false;
    bool closing_ = false;
    bool serverBufferBusy_ = false;
    // A refused viewer was logged since the last one was let in.
    bool refusalLogged_ = false;
    // Why the last accept failed.
    std::string acceptFailure_;
    int acceptRetryMs_ = ViewerAcceptRetryMs;
    // The lines of the pass being sent; kept for its room between passes.
    std::vector<std::string> sending_;
    int64_t bytesReceived_ = 0;
};

} // namespace kestova
