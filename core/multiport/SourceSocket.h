#pragma once
// One report-source connection on the event loop: a non-blocking TCP client
// whose connect, disconnect, error and read events go to callbacks. Errors
// arrive as the Windows socket numbers. Every opened attempt or connection
// reports exactly one disconnect when it ends, whoever ends it.

#include "core/multiport/ChannelFramer.h"
#include "platform/SocketErrors.h"

#include <QObject>
#include <QTcpSocket>
#include <functional>
#include <string>

namespace kestova {

// Our output a source may leave unread. ACKs and poll answers are a few
// bytes each: a source this far behind has stopped reading, and what we send
// it would otherwise wait in memory without end.
inline constexpr qint64 SourceBacklogLimit = 256 * 1024;

class SourceSocket : public QObject, public SourceLink {
    Q_OBJECT
public:
    explicit SourceSocket(QObject* parent = nullptr);

    // The viewer takes only a dotted address; the collector also a host name.
    void SetTarget(std::string host, uint16_t port, bool hostNamesAllowed = false);
    const std::string& Host() const { return host_; }
    uint16_t Port() const { return port_; }
    // Taken by the next connection.
    void SetKeepAlive(KeepAliveTiming timing) { keepAlive_ = timing; }

    // Starts a connect. False when there is no address (nothing opened); an
    // address that cannot be used ends the attempt with an error event.
    bool Open();
    // Ends an attempt or a connection; the disconnect callback runs once.
    void Close();
    // Ends it without calling anyone back: the owner is going away.
    void CloseSilently();
    bool Connected() const;
    // True from Open to the end of the attempt or connection.
    bool Opened() const { return opened_; }
    // True while the connection ends: what it still holds is read whatever
    // the channel's state.
    bool Draining() const { return draining_; }
    // Received bytes the owner has not read yet.
    bool HasUnread() const { return socket_.bytesAvailable() > 0; }
    // Has the owner read all the connection holds now, the kernel's part too,
    // as when it ends; the connection stays open.
    void ReadDry();

    // One write, pushed out at once; dropped unless connected. One that
    // would pass SourceBacklogLimit is dropped too, and the connection then
    // fails with an error event (10055).
    void Send(std::string_view bytes) override;

    // Appends what can be read, in receives of at most chunk bytes, until a
    // receive gives nothing. Returns the number of bytes read.
    std::size_t ReadInto(std::string& buffer, std::size_t chunk);

    std::function<void()> OnConnect;
    std::function<void()> OnDisconnect;
    std::function<void(int winsockCode)> OnError;
    std::function<void()> OnRead;

    QTcpSocket& Socket() { return socket_; }

private:
    void ReportDisconnect();
    void ArmKeepAlive();
    void DrainUnread();
    void SettleConnect();
    void TakeKernelBytes();

    QTcpSocket socket_;
    std::string host_;
    uint16_t port_ = 0;
    bool hostNamesAllowed_ = false;
    bool opened_ = false;
    bool draining_ = false;
    uint32_t attempt_ = 0;
    KeepAliveTiming keepAlive_;
    bool backlogErrorQueued_ = false;
};

} // namespace kestova
