#include "service/ServiceLink.h"

#include "core/TextRoutines.h"
#include "core/ThreadStringList.h"
#include "core/multiport/ZmpProtocol.h"
#include "platform/ListenerAgain.h"
#include "platform/ScopedFlag.h"
#include "platform/TickWait.h"
#include "service/EventLog.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <thread>

namespace kestova {

bool ReportSummaryLine::Add(int k, const std::string& line)
{
    switch (k) {
    case 1:
        text_ = Columns(line, 5, 22) + " " + Columns(line, 35, 42) + " ";
        break;
    case 2:
        text_ = (text_ + Columns(line, 5, 14) + std::string(12, ' ')).substr(0, 38);
        break;
    case 4:
        text_ = (text_ + " " + Columns(line, 5, 26) + std::string(13, ' ')).substr(0, 62);
        break;
    case 6:
        text_ += TrimStr(Columns(line, 5, 34)) + "\r\n";
        return true;
    case 3:
    case 5:
    case 7:
        break;
    default:
        text_.clear();
        break;
    }
    return false;
}

std::vector<std::string> JoinSummaryBatches(std::vector<std::string>& lines)
{
    std::vector<std::string> batches;
    for (std::size_t i = 0; i < lines.size();) {
        std::string text = std::move(lines[i++]);
        while (i < lines.size() && text.size() < SummaryBatchLimit)
            text += lines[i++];
        batches.push_back(std::move(text));
    }
    return batches;
}

ServiceLink::ServiceLink(QObject* parent) : QObject(parent), server_(new QTcpServer(this))
{
    Watch();
}

void ServiceLink::Watch()
{
    connect(server_, &QTcpServer::newConnection, this, [this] { RunLogged([this] { ServerSocket1ClientConnect(); }); });
    connect(server_, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        // No descriptor was free, not even for the log: viewers are taken
        // again, and the failure told, a little later.
        acceptFailure_ = server_->errorString().toStdString();
        QTimer::singleShot(acceptRetryMs_, this, [this, failed = server_] { ListenAgain(failed); });
    });
}

void ServiceLink::ListenAgain(const QTcpServer* failed)
{
    if (server_ != failed || closing_ || !server_->isListening())
        return;
    std::unique_ptr<QTcpServer> fresh = ListenerAgain(*server_);
    if (!fresh) {
        QTimer::singleShot(acceptRetryMs_, this, [this, failed] { ListenAgain(failed); });
        return;
    }
    EventLog().LogMessage("Viewer connections were not taken for a while: " + acceptFailure_, EventWarning);
    RunLogged([this] { ServerSocket1ClientConnect(); });
    QTcpServer* old = server_;
    server_ = fresh.release();
    server_->setParent(this);
    Watch();
    // Its own descriptor closes; the fresh one's keeps listening.
    delete old;
}

ServiceLink::~ServiceLink()
{
    Close();
}

bool ServiceLink::Listen(uint16_t port)
{
    Close();
    closing_ = false;
    // The viewers run on this computer; nobody else may read the summaries
    // or hold the store.
    return server_->listen(QHostAddress::LocalHost, port);
}

void ServiceLink::Close()
{
    closing_ = true;
    server_->close();
    std::vector<Viewer> viewers;
    {
        std::lock_guard guard(storeLockGuard_);
        viewers.swap(viewers_);
    }
    for (auto& viewer : viewers) {
        viewer.Socket->disconnect(this);
        // What was sent is not dropped with the connection.
        viewer.Socket->flush();
        viewer.Socket->abort();
        viewer.Socket->deleteLater();
    }
}

uint16_t ServiceLink::ServerPort() const { return server_->serverPort(); }

QString ServiceLink::ErrorString() const { return server_->errorString(); }

int ServiceLink::ViewerCount() const
{
    std::lock_guard guard(storeLockGuard_);
    return static_cast<int>(viewers_.size());
}

int ServiceLink::CountInState(LockState state) const
{
    std::lock_guard guard(storeLockGuard_);
    return static_cast<int>(
        std::count_if(viewers_.begin(), viewers_.end(), [state](const Viewer& v) { return v.State == state; }));
}

bool ServiceLink::StoreWriting() const
{
    std::lock_guard guard(storeLockGuard_);
    return storeWriting_;
}

bool ServiceLink::ViewerHoldsLock() const
{
    std::lock_guard guard(storeLockGuard_);
    return AnyHolder();
}

bool ServiceLink::AnyHolder() const
{
    return std::any_of(viewers_.begin(), viewers_.end(), [](const Viewer& v) { return v.State == LockHolder; });
}

bool ServiceLink::AnyGrantedHolder() const
{
    return std::any_of(viewers_.begin(), viewers_.end(),
                       [](const Viewer& v) { return v.State == LockHolder && v.Granted; });
}

void ServiceLink::Grant(Viewer& viewer)
{
    viewer.State = LockHolder;
    viewer.Granted = true;
    viewer.Socket->write(LockGrant.data(), static_cast<qint64>(LockGrant.size()));
}

// ---------------------------------------------------------------- connections

void ServiceLink::ServerSocket1ClientConnect()
{
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        if (closing_ || ViewerCount() >= MaxViewerConnections) {
            // Once while the link is full: a peer that keeps trying must not
            // fill the log.
            if (!closing_ && !refusalLogged_) {
                EventLog().LogMessage("Viewer connection refused: " + std::to_string(MaxViewerConnections)
                                          + " viewers are connected already",
                                      EventWarning);
                refusalLogged_ = true;
            }
            socket->abort();
            socket->deleteLater();
            continue;
        }
        refusalLogged_ = false;
        // The viewer outlives a server made again on the same socket.
        socket->setParent(this);
        {
            std::lock_guard guard(storeLockGuard_);
            viewers_.push_back(Viewer{socket});
        }
        connect(socket, &QTcpSocket::readyRead, this,
                [this, socket] { RunLogged([&] { ServerSocket1ClientRead(socket); }); });
        connect(socket, &QTcpSocket::disconnected, this,
                [this, socket] { RunLogged([&] { ServerSocket1ClientDisconnect(socket); }); });
    }
}

void ServiceLink::ServerSocket1ClientDisconnect(QTcpSocket* socket)
{
    {
        std::lock_guard guard(storeLockGuard_);
        auto it = std::find_if(viewers_.begin(), viewers_.end(), [socket](const Viewer& v) { return v.Socket == socket; });
        if (it == viewers_.end())
            return;
        // A holder that goes away frees the lock (unless another holds it too).
        viewers_.erase(it);
    }
    socket->deleteLater();
}

ServiceLink::Viewer* ServiceLink::Find(QTcpSocket* socket)
{
    for (auto& viewer : viewers_)
        if (viewer.Socket == socket)
            return &viewer;
    return nullptr;
}

void ServiceLink::ServerSocket1ClientRead(QTcpSocket* socket)
{
    const QByteArray data = socket->readAll();
    bytesReceived_ += data.size();
    if (closing_)
        return;
    std::lock_guard guard(storeLockGuard_);
    Viewer* viewer = Find(socket);
    if (viewer == nullptr)
        return;
    for (char b : data)
        HandleByte(*viewer, b);
}

// The bytes are a stream: a command split between two reads is still one
// command, so the byte before is kept per connection.
void ServiceLink::HandleByte(Viewer& viewer, char b)
{
    if (viewer.PreviousByte == StoreLockLead) {
        // A viewer that leaves its output unread cannot hear a grant either;
        // answering it would only pile up output for it.
        if (b == LockRequest[1] && viewer.State == LockNone
            && viewer.Socket->bytesToWrite() < ViewerBacklogLimit) {
            if (!AnyHolder()) {
                if (storeWriting_) {
                    // Told by NotifyViewerLock once the write is done.
                    viewer.State = LockHolder;
                    viewer.Granted = false;
                } else {
                    Grant(viewer);
                }
            } else {
                viewer.State = LockWaiting;
            }
        } else if (b == LockRelease[1] && viewer.State != LockNone) {
            // A holder has finished; a waiting viewer gave up waiting and has
            // read already.
            viewer.State = LockNone;
            viewer.Granted = false;
        }
    }
    viewer.PreviousByte = b;
}

// ---------------------------------------------------------------- store writer

void ServiceLink::WaitViewerLock()
{
    {
        std::lock_guard guard(storeLockGuard_);
        storeWriting_ = true;
    }
    // Events run during the waits (a release among them); the guard is not
    // held across them.
    for (int wait = 0; wait < WriterLockWaits; ++wait) {
        {
            std::lock_guard guard(storeLockGuard_);
            if (!AnyGrantedHolder())
                return;
        }
        WaitTicks(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard guard(storeLockGuard_);
    // Revoked without a word; a viewer that asked during this write stays a
    // holder and is granted when the write ends.
    for (auto& viewer : viewers_)
        if (viewer.State == LockHolder && viewer.Granted) {
            viewer.State = LockNone;
            viewer.Granted = false;
        }
}

void ServiceLink::NotifyViewerLock()
{
    std::lock_guard guard(storeLockGuard_);
    for (auto& viewer : viewers_)
        if (viewer.State == LockHolder && !viewer.Granted)
            Grant(viewer);
    storeWriting_ = false;
}

// ---------------------------------------------------------------- pump

void ServiceLink::GrantWaitingViewers()
{
    std::lock_guard guard(storeLockGuard_);
    if (storeWriting_ || AnyHolder())
        return;
    // Every waiting viewer at once: readers go side by side.
    for (auto& viewer : viewers_)
        if (viewer.State == LockWaiting)
            Grant(viewer);
}

void ServiceLink::HandleServerBuffer(TThreadStringList& serverSendQueue)
{
    if (serverBufferBusy_)
        return;
    ScopedFlag busy(serverBufferBusy_);
    // Everything queued leaves in this pass, so the link keeps up with the
    // store whatever its rate. The queue is taken whole by a swap: its lock is
    // held for the same short time however many lines wait, and the emptied
    // list it gets back keeps its room for the next pass.
    sending_.clear();
    {
        auto& lines = serverSendQueue.LockList();
        lines.swap(sending_);
        serverSendQueue.UnlockList();
    }
    for (const std::string& text : JoinSummaryBatches(sending_))
        if (!text.empty())
            SendToAllClients(text);
    sending_.clear();
}

bool ServiceLink::SendToAllClients(const std::string& text)
{
    std::lock_guard guard(storeLockGuard_);
    for (auto& viewer : viewers_)
        if (viewer.Socket->bytesToWrite() < ViewerBacklogLimit)
            viewer.Socket->write(text.data(), static_cast<qint64>(text.size()));
    return !viewers_.empty();
}

} // namespace kestova
