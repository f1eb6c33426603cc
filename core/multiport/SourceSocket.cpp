#include "core/multiport/SourceSocket.h"

#include "platform/ScopedFlag.h"
#include "platform/SocketErrors.h"

#include <QHostAddress>
#include <QTimer>

#include <utility>

#include <sys/ioctl.h>
#include <sys/socket.h>

namespace kestova {

namespace {
// What the socket layer says of a connect to something that is no address.
constexpr int WinsockInvalidArgument = 10022;
// And of a send it has no room for.
constexpr int WinsockNoBufferSpace = 10055;
} // namespace

SourceSocket::SourceSocket(QObject* parent) : QObject(parent)
{
    // Bytes the owner leaves unread stay in the kernel, not in our memory.
    socket_.setReadBufferSize(static_cast<qint64>(HeldReceivedBytes));
    connect(&socket_, &QTcpSocket::connected, this, [this] {
        ArmKeepAlive();
        if (OnConnect)
            OnConnect();
    });
    connect(&socket_, &QTcpSocket::readyRead, this, [this] {
        if (OnRead)
            OnRead();
    });
    connect(&socket_, &QTcpSocket::disconnected, this, [this] { ReportDisconnect(); });
    connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // A peer that closes is a disconnect, not an error.
        if (error == QAbstractSocket::RemoteHostClosedError)
            return;
        if (OnError)
            OnError(WinsockErrorCode(error));
    });
}

void SourceSocket::SetTarget(std::string host, uint16_t port, bool hostNamesAllowed)
{
    host_ = std::move(host);
    port_ = port;
    hostNamesAllowed_ = hostNamesAllowed;
}

bool SourceSocket::Open()
{
    Close();
    ++attempt_;
    backlogErrorQueued_ = false;
    // Settings files written here are UTF-8, and a host name in one spells
    // its letters that way; older files' 8-bit names are not valid UTF-8.
    const QByteArrayView bytes(host_.data(), static_cast<qsizetype>(host_.size()));
    const QString host = (bytes.isValidUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes)).trimmed();
    const QHostAddress address(host);
    if (address.isNull() && (!hostNamesAllowed_ || host.isEmpty())) {
        if (host.isEmpty())
            return false;
        // A text that is no address fails like an attempt the network
        // refuses, so the operator sees why the source never connects.
        opened_ = true;
        const uint32_t attempt = attempt_;
        QTimer::singleShot(0, this, [this, attempt] {
            if (opened_ && attempt == attempt_ && OnError)
                OnError(WinsockInvalidArgument);
        });
        return true;
    }
    opened_ = true;
    if (address.isNull())
        socket_.connectToHost(host, port_);
    else
        socket_.connectToHost(address, port_);
    return true;
}

void SourceSocket::Close()
{
    if (opened_) {
        SettleConnect();
        TakeKernelBytes();
        DrainUnread();
    }
    if (socket_.state() != QAbstractSocket::UnconnectedState)
        socket_.abort();
    ReportDisconnect();
}

void SourceSocket::CloseSilently()
{
    OnConnect = nullptr;
    OnDisconnect = nullptr;
    OnError = nullptr;
    OnRead = nullptr;
    Close();
}

bool SourceSocket::Connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }

void SourceSocket::Send(std::string_view bytes)
{
    if (!Connected() || bytes.empty())
        return;
    if (socket_.bytesToWrite() + static_cast<qint64>(bytes.size()) > SourceBacklogLimit) {
        // Failed later, not here: the framing that sends goes on with its
        // buffers, which the owner's close would change under it.
        if (!backlogErrorQueued_) {
            backlogErrorQueued_ = true;
            QTimer::singleShot(0, this, [this, attempt = attempt_] {
                if (opened_ && attempt == attempt_ && Connected() && OnError)
                    OnError(WinsockNoBufferSpace);
            });
        }
        return;
    }
    // With nothing of ours still waiting, the bytes go to the kernel at once:
    // through the socket's buffer every ACK would switch its write notifier on
    // and off, waking the event loop twice. What the kernel does not take, or
    // an error, goes the usual way.
    if (socket_.bytesToWrite() == 0) {
        const ssize_t sent = ::send(static_cast<int>(socket_.socketDescriptor()), bytes.data(), bytes.size(),
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0)
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        if (bytes.empty())
            return;
    }
    socket_.write(bytes.data(), static_cast<qint64>(bytes.size()));
    socket_.flush();
}

std::size_t SourceSocket::ReadInto(std::string& buffer, std::size_t chunk)
{
    std::size_t total = 0;
    char piece[8193];
    chunk = std::min(chunk, sizeof piece);
    for (;;) {
        const qint64 got = socket_.read(piece, static_cast<qint64>(chunk));
        if (got <= 0)
            break;
        buffer.append(piece, static_cast<std::size_t>(got));
        total += static_cast<std::size_t>(got);
    }
    return total;
}

void SourceSocket::ReadDry()
{
    if (!opened_)
        return;
    TakeKernelBytes();
    DrainUnread();
}

void SourceSocket::DrainUnread()
{
    if (socket_.bytesAvailable() == 0 || !OnRead)
        return;
    ScopedFlag draining(draining_);
    OnRead();
}

void SourceSocket::SettleConnect()
{
    // An end handled before the event loop saw the kernel complete the
    // connection: the source may already have sent on it. The look takes at
    // most a millisecond, and a connect still unanswered then is simply
    // ended, so nobody hears of its connect or of its failure.
    if (socket_.state() != QAbstractSocket::ConnectingState)
        return;
    auto onConnect = std::exchange(OnConnect, nullptr);
    auto onError = std::exchange(OnError, nullptr);
    socket_.waitForConnected(1);
    OnConnect = std::move(onConnect);
    OnError = std::move(onError);
}

void SourceSocket::TakeKernelBytes()
{
    // A connection we end gives up what the kernel still holds for it: read
    // it first, so what the source has sent is not dropped with the socket.
    if (socket_.state() != QAbstractSocket::ConnectedState || !OnRead || draining_)
        return;
    int waiting = 0;
    if (::ioctl(static_cast<int>(socket_.socketDescriptor()), FIONREAD, &waiting) != 0 || waiting <= 0)
        return;
    socket_.setReadBufferSize(0);
    // Data is there, so this returns at once without a time-out.
    socket_.waitForReadyRead(0);
    socket_.setReadBufferSize(static_cast<qint64>(HeldReceivedBytes));
}

void SourceSocket::ArmKeepAlive()
{
    // A source may be silent for hours: only the probes find one that
    // vanished, so that it is opened again.
    SetKeepAliveProbes(static_cast<int>(socket_.socketDescriptor()), keepAlive_);
}

void SourceSocket::ReportDisconnect()
{
    if (!opened_)
        return;
    // What the peer sent before it closed is still a report.
    DrainUnread();
    opened_ = false;
    if (OnDisconnect)
        OnDisconnect();
}

} // namespace kestova
