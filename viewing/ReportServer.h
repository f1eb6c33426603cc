#pragma once
// The report server without its window: a TCP server for up to 24 client
// viewers on the event loop, the security list, the log, the 10 ms send of
// ServerSendQueue with an output buffer per client, and the clients' command
// lines. The server window shows the log and changes the port.

#include "platform/SocketErrors.h"
#include "viewing/ServerState.h"

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace kestova {

class Clock;
struct MultiPortChannel;

// The rest of the viewer as the server sees it.
class ServerHost {
public:
    virtual ~ServerHost() = default;
    virtual bool ProgramClosing() const { return false; }
    // Written by the settings: commands are obeyed only in multi-port mode.
    virtual bool UseMulti() const = 0;
    // Channel 33 of the multi-port intake; nullptr while there is none.
    virtual MultiPortChannel* Channel33() = 0;
    virtual const ExchangeNameList& ExchangeNames() const = 0;
    // The behaviour indicator's list, oldest first; empty while it is off.
    virtual std::vector<std::string> BehaviorList() const { return {}; }
    // One line for the error log.
    virtual void LogError(const std::string& /*text*/) {}
    // The main window's status panel after a send.
    virtual void RepaintStatus() {}
};

// What the server window shows; each default does nothing.
class ServerView {
public:
    virtual ~ServerView() = default;
    virtual void LogChanged() {}
    virtual void HostAddressChanged(const std::string& /*text*/) {}
};

inline constexpr int MaxServerClients = 24;
inline constexpr int ServerLogLines = 100;
inline constexpr int ServerSendChunk = 1200;
// Pause before the listener takes clients again after a failed accept.
inline constexpr int ServerAcceptRetryMs = 1000;
inline constexpr std::size_t ServerMaxLine = 2500;
// A client that has taken less than a send's worth of its output in this
// time is closed; its main port connects again.
inline constexpr int64_t ServerDrainMs = 300 * 55;
// Output a client may have waiting; one that falls this far behind is
// closed as one that takes nothing is.
inline constexpr int64_t ServerMaxBacklog = 64 * 1024 * 1024;

class ReportServer : public QObject {
    Q_OBJECT
public:
    ReportServer(ServerState& state, ServerHost& host, Clock& clock, QObject* parent = nullptr);
    ~ReportServer() override;
    ReportServer(const ReportServer&) = delete;
    ReportServer& operator=(const ReportServer&) = delete;

    void SetView(ServerView* view) { view_ = view; }
    // Taken by the clients accepted from now on.
    void SetKeepAlive(KeepAliveTiming timing) { keepAlive_ = timing; }

    // Listens on port (23 for 0) on every IPv4 address; a failure goes to
    // the log and the error log. True while listening.
    bool Listen(uint16_t port);
    // Stops listening and listens on port when it differs from the current one.
    bool ChangePort(uint16_t port);
    bool Listening() const;
    uint16_t Port() const { return port_; }
    void SetAcceptRetryMs(int ms) { acceptRetryMs_ = ms; }
    // Starts and stops the 10 ms send timer.
    void StartSending();
    void StopSending();

    // Rebuilds the list of allowed addresses from file when securityActive.
    void LoadIpAddressList(const std::string& path, bool securityActive);
    const std::vector<std::string>& IpWhiteList() const { return whiteList_; }

    // Disconnects every client and frees its slot.
    void CloseConnections();
    // Sends everything queued, entries joined into sends while shorter than
    // 1200 characters.
    void HandleServerBuffer();

    int ServerConnCount() const { return connCount_; }
    const std::deque<std::string>& ServerBox() const { return log_; }
    std::string HostAddress() const { return hostAddress_; }
    // Bytes a client's connection still has to send.
    int64_t PendingOutput(int16_t id) const;

private:
    struct Client {
        QTcpSocket* Socket = nullptr;
        std::string Address;
        std::string Line;
        bool InSlot = false;
        bool Released = false;
        int64_t PendingSinceMs = -1;  // when it last took a send's worth while more waited
        int64_t TakenSinceMark = 0;   // bytes it took since then
        // Sent from a report's start on; a client that joined in the middle
        // of one waits for the next.
        bool AtReportStart = false;
    };

    void NewConnection();
    // The listener's signals, for the one Listen made and its successors.
    void Watch();
    // After a failed accept: a fresh listener on the same socket.
    void ListenAgain(const QTcpServer* failed);
    void Accept(QTcpSocket* socket);
    // Whether the security list lets a client of this address in.
    bool Admitted(const std::string& address) const;
    void Released(int16_t id);
    void DataIn(int16_t id);
    void CommandLine(const std::string& line);
    // One send: queue entries joined while shorter than 1200 characters.
    bool SendBatch();
    void CheckDrain();
    // Logs and closes a client that does not take its output.
    void CloseNotTaking(int16_t id);
    int16_t NextId();
    void LogText(const std::string& text);
    std::string Stamp() const;

    ServerState& state_;
    ServerHost& host_;
    Clock& clock_;
    ServerView* view_ = nullptr;
    KeepAliveTiming keepAlive_;
    std::unique_ptr<QTcpServer> listener_;
    QTimer timer_;
    uint16_t port_ = 0;
    int acceptRetryMs_ = ServerAcceptRetryMs;
    std::map<int16_t, Client> clients_;
    int16_t lastId_ = 0;
    int connCount_ = 0;
    bool dataInBusy_ = false;
    // The sends so far ended inside a report.
    bool midReport_ = false;
    std::vector<std::string> whiteList_;
    // The active list could not be read: nobody is let in until it can.
    bool refuseAll_ = false;
    std::deque<std::string> log_;
    std::string hostAddress_;
};

} // namespace kestova
