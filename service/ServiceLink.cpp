#include "service/ServiceLink.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

namespace kestova {

std::vector<std::string> SummaryBatches(const std::vector<std::string>& lines)
{
    std::vector<std::string> batches;
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
        if (text.size() >= SummaryBatchLimit) {
            batches.push_back(std::move(text));
            text.clear();
        }
    }
    if (!text.empty())
        batches.push_back(std::move(text));
    return batches;
}

ServiceLinkStandIn::ServiceLinkStandIn(QObject* parent)
    : QObject(parent), server_(new QTcpServer(this)), pump_(new QTimer(this))
{
    pump_->setInterval(StoreLockPumpMs);
    connect(pump_, &QTimer::timeout, this, &ServiceLinkStandIn::Pump);
    connect(server_, &QTcpServer::newConnection, this, &ServiceLinkStandIn::OnNewConnection);
}

ServiceLinkStandIn::~ServiceLinkStandIn()
{
    Stop();
}

bool ServiceLinkStandIn::Listen(uint16_t port)
{
    Stop();
    stopping_ = false;
    // Only programs on this computer may take the store lock.
    if (!server_->listen(QHostAddress::LocalHost, port))
        return false;
    if (autoPump_)
        pump_->start();
    return true;
}

void ServiceLinkStandIn::Stop()
{
    stopping_ = true;
    pump_->stop();
    server_->close();
    std::vector<Viewer> viewers;
    viewers.swap(viewers_);
    for (auto& viewer : viewers) {
        viewer.Socket->disconnect(this);
        viewer.Socket->abort();
        viewer.Socket->deleteLater();
    }
}

bool ServiceLinkStandIn::isListening() const
{
    return server_->isListening();
}

uint16_t ServiceLinkStandIn::serverPort() const
{
    return server_->serverPort();
}

QString ServiceLinkStandIn::errorString() const
{
    return server_->errorString();
}

void ServiceLinkStandIn::SetStoreWriteRunning(bool running)
{
    storeWriting_ = running;
}

void ServiceLinkStandIn::RevokeLocks()
{
    bool changed = false;
    for (auto& viewer : viewers_) {
        if (viewer.State == LockHolder) {
            viewer.State = LockNone;
            changed = true;
        }
    }
    if (changed)
        emit LockStateChanged();
}

void ServiceLinkStandIn::Pump()
{
    if (storeWriting_ || StoreLockHeld())
        return;
    bool changed = false;
    for (auto& viewer : viewers_) {
        if (viewer.State == LockWaiting) {
            viewer.State = LockHolder;
            SendGrant(viewer);
            changed = true;
        }
    }
    if (changed)
        emit LockStateChanged();
}

void ServiceLinkStandIn::SetAutoPump(bool on)
{
    autoPump_ = on;
    if (on && server_->isListening())
        pump_->start();
    else
        pump_->stop();
}

bool ServiceLinkStandIn::SendSummaryLines(const std::vector<std::string>& lines)
{
    const auto batches = SummaryBatches(lines);
    for (const auto& batch : batches) {
        for (auto& viewer : viewers_)
            viewer.Socket->write(batch.data(), static_cast<qint64>(batch.size()));
    }
    return !viewers_.empty();
}

int ServiceLinkStandIn::CountInState(LockState state) const
{
    return static_cast<int>(
        std::count_if(viewers_.begin(), viewers_.end(), [state](const Viewer& v) { return v.State == state; }));
}

void ServiceLinkStandIn::OnNewConnection()
{
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        if (stopping_) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        viewers_.push_back(Viewer{socket, LockNone, 0});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { OnDisconnected(socket); });
        emit ViewerConnected();
    }
}

void ServiceLinkStandIn::OnReadyRead(QTcpSocket* socket)
{
    const QByteArray data = socket->readAll();
    bytesReceived_ += data.size();
    if (stopping_)
        return;
    Viewer* viewer = Find(socket);
    if (viewer == nullptr)
        return;
    bool changed = false;
    for (char b : data)
        changed = HandleByte(*viewer, b) || changed;
    if (changed)
        emit LockStateChanged();
}

void ServiceLinkStandIn::OnDisconnected(QTcpSocket* socket)
{
    auto it = std::find_if(viewers_.begin(), viewers_.end(), [socket](const Viewer& v) { return v.Socket == socket; });
    if (it == viewers_.end())
        return;
    // A holder that goes away frees the lock; the pump then grants the waiting.
    const bool hadLockState = it->State != LockNone;
    viewers_.erase(it);
    socket->deleteLater();
    emit ViewerDisconnected();
    if (hadLockState)
        emit LockStateChanged();
}

ServiceLinkStandIn::Viewer* ServiceLinkStandIn::Find(QTcpSocket* socket)
{
    for (auto& viewer : viewers_) {
        if (viewer.Socket == socket)
            return &viewer;
    }
    return nullptr;
}

// Bytes are a stream: a command may be split between two reads, so the lead
// byte is remembered per connection.
bool ServiceLinkStandIn::HandleByte(Viewer& viewer, char b)
{
    bool changed = false;
    if (viewer.PreviousByte == StoreLockLead) {
        if (b == LockRequest[1]) {
            if (!StoreLockHeld() && !storeWriting_) {
                viewer.State = LockHolder;
                SendGrant(viewer);
                changed = true;
            } else if (viewer.State == LockNone) {
                // Granted by the pump once the holder is gone and no write runs.
                viewer.State = LockWaiting;
                changed = true;
            }
        } else if (b == LockRelease[1] && viewer.State == LockHolder) {
            viewer.State = LockNone;
            changed = true;
        }
    }
    viewer.PreviousByte = b;
    return changed;
}

void ServiceLinkStandIn::SendGrant(Viewer& viewer)
{
    viewer.Socket->write(LockGrant.data(), static_cast<qint64>(LockGrant.size()));
}

} // namespace kestova
