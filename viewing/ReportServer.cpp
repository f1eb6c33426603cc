#include "viewing/ReportServer.h"

#include "core/TextRoutines.h"
#include "core/multiport/MultiPortChannel.h"
#include "core/port/ReportFraming.h"
#include "platform/Clock.h"
#include "platform/ErrorLog.h"
#include "platform/ListenerAgain.h"
#include "platform/ScopedFlag.h"
#include "viewing/SecurityList.h"
#include "viewing/ServerCommand.h"
#include "viewing/ServerFeed.h"

#include <QHostAddress>
#include <QLocale>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <system_error>

namespace kestova {

namespace {

// Dotted IPv4, also for an IPv4-mapped IPv6 address.
std::string DottedAddress(const QHostAddress& address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return (ok ? QHostAddress(v4).toString() : address.toString()).toStdString();
}

std::string Count3(int n) { return LongToText(n, 3, false); }

} // namespace

ReportServer::ReportServer(ServerState& state, ServerHost& host, Clock& clock, QObject* parent)
    : QObject(parent), state_(state), host_(host), clock_(clock)
{
    state_.ServerSlots.fill(0);
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (host_.ProgramClosing())
            return;
        timer_.stop();
        HandleServerBuffer();
        CheckDrain();
        timer_.start();
    });
}

ReportServer::~ReportServer()
{
    timer_.stop();
    // The clients go with the server, and one started again knows nothing of
    // a report part way out: its rest goes to nobody, or a new client would
    // get the tail without its start.
    while (midReport_ && state_.ServerSendQueue.Count() > 0)
        midReport_ = state_.ServerSendQueue.TakeFront(1).front() != FeedEnd;
    for (auto& [id, c] : clients_) {
        c.Socket->disconnect(this);
        c.Socket->abort();
        delete c.Socket;
    }
    clients_.clear();
    state_.ServerSlots.fill(0);
}

bool ReportServer::Listen(uint16_t port)
{
    port_ = port == 0 ? 23 : port;
    listener_ = std::make_unique<QTcpServer>();
    // Every client of a burst must find room in the queue of the socket.
    listener_->setListenBacklogSize(64);
    listener_->setMaxPendingConnections(64);
    Watch();
    if (listener_->listen(QHostAddress::AnyIPv4, port_))
        return true;
    const std::string text = "Server cannot listen on port " + std::to_string(port_) + ": " +
                             listener_->errorString().toStdString();
    LogText(text);
    host_.LogError(text);
    return false;
}

void ReportServer::Watch()
{
    connect(listener_.get(), &QTcpServer::newConnection, this, &ReportServer::NewConnection);
    connect(listener_.get(), &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        LogText(" Connection Failed!" + Stamp() + "Nbr. Connections : " + Count3(connCount_));
        // No descriptor was free: clients are taken again a little later.
        QTimer::singleShot(acceptRetryMs_, this, [this, failed = listener_.get()] { ListenAgain(failed); });
    });
}

void ReportServer::ListenAgain(const QTcpServer* failed)
{
    if (listener_.get() != failed || !listener_->isListening())
        return;
    std::unique_ptr<QTcpServer> fresh = ListenerAgain(*listener_);
    if (!fresh) {
        QTimer::singleShot(acceptRetryMs_, this, [this, failed] { ListenAgain(failed); });
        return;
    }
    NewConnection();
    listener_ = std::move(fresh);
    Watch();
}

bool ReportServer::ChangePort(uint16_t port)
{
    const uint16_t wanted = port == 0 ? 23 : port;
    if (wanted == port_ && Listening())
        return true;
    if (listener_)
        listener_->close();
    return Listen(wanted);
}

bool ReportServer::Listening() const { return listener_ && listener_->isListening(); }

void ReportServer::StartSending() { timer_.start(); }

void ReportServer::StopSending() { timer_.stop(); }

void ReportServer::LoadIpAddressList(const std::string& path, bool securityActive)
{
    whiteList_.clear();
    refuseAll_ = false;
    try {
        if (!securityActive)
            return;
        int error = 0;
        const std::vector<SecurityEntry> entries = ReadSecurityFile(path, &error);
        whiteList_ = ActiveAddresses(entries);
        // Entries that are all switched off admit nobody; only a list
        // without entries admits everyone.
        refuseAll_ = whiteList_.empty() && !entries.empty();
        // An empty list lets everyone in: one that cannot be read must not.
        if (error != 0) {
            refuseAll_ = true;
            throw std::system_error(error, std::generic_category(), path);
        }
    } catch (...) {
        RecordException("LoadIpAddressList", std::current_exception());
    }
    // A client whose address the list no longer admits is cut off as well.
    std::vector<int16_t> revoked;
    for (const auto& [id, c] : clients_)
        if (c.InSlot && !Admitted(c.Address))
            revoked.push_back(id);
    for (const int16_t id : revoked) {
        QTcpSocket* socket = clients_[id].Socket;
        socket->disconnect(this);
        socket->abort();
        Released(id);
    }
}

bool ReportServer::Admitted(const std::string& address) const
{
    return !refuseAll_
           && (whiteList_.empty() || std::find(whiteList_.begin(), whiteList_.end(), address) != whiteList_.end());
}

void ReportServer::NewConnection()
{
    while (listener_ && listener_->hasPendingConnections()) {
        QTcpSocket* socket = listener_->nextPendingConnection();
        const bool freeSlot = std::find(state_.ServerSlots.begin() + 1, state_.ServerSlots.end(), 0) !=
                              state_.ServerSlots.end();
        if (connCount_ >= MaxServerClients || !freeSlot) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        Accept(socket);
    }
}

void ReportServer::Accept(QTcpSocket* socket)
{
    const std::string address = DottedAddress(socket->peerAddress());
    if (!Admitted(address)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // The connection outlives a listener made again on another port.
    socket->setParent(this);
    const int16_t id = NextId();
    // Slot 0 is never used: the slots count from 1.
    *std::find(state_.ServerSlots.begin() + 1, state_.ServerSlots.end(), 0) = id;
    ++connCount_;
    // A client machine that vanished without a FIN would hold its slot for
    // the kernel's default two hours.
    SetKeepAliveProbes(static_cast<int>(socket->socketDescriptor()), keepAlive_);
    clients_[id] = Client{socket, address, {}, true, false, -1};
    LogText("(" + Count3(id) + ")" + address + " Connection Successful" + Stamp() + "Nbr. Connections : " +
            Count3(connCount_));
    hostAddress_ = "Host Address : " + DottedAddress(socket->localAddress());
    if (view_)
        view_->HostAddressChanged(hostAddress_);
    connect(socket, &QTcpSocket::readyRead, this, [this, id] { DataIn(id); });
    connect(socket, &QTcpSocket::disconnected, this, [this, id] { Released(id); });
    // A client that takes a send's worth of its output in the time is alive,
    // however far behind a burst has left it; one that trickles is not.
    connect(socket, &QTcpSocket::bytesWritten, this, [this, id](qint64 bytes) {
        auto it = clients_.find(id);
        if (it == clients_.end())
            return;
        Client& c = it->second;
        c.TakenSinceMark += bytes;
        if (c.Socket->bytesToWrite() == 0) {
            c.PendingSinceMs = -1;
            c.TakenSinceMark = 0;
        } else if (c.TakenSinceMark >= ServerSendChunk) {
            c.PendingSinceMs = clock_.ElapsedMs();
            c.TakenSinceMark = 0;
        }
    });
}

int16_t ReportServer::NextId()
{
    do
        lastId_ = static_cast<int16_t>(lastId_ >= 32767 ? 1 : lastId_ + 1);
    while (clients_.contains(lastId_));
    return lastId_;
}

void ReportServer::Released(int16_t id)
{
    auto it = clients_.find(id);
    if (it == clients_.end())
        return;
    QTcpSocket* socket = it->second.Socket;
    const bool inSlot = it->second.InSlot;
    clients_.erase(it);
    socket->disconnect(this);
    socket->deleteLater();
    // Only a client that held a slot counts.
    auto slot = std::find(state_.ServerSlots.begin() + 1, state_.ServerSlots.end(), id);
    if (!inSlot || slot == state_.ServerSlots.end())
        return;
    *slot = 0;
    --connCount_;
    LogText("(" + Count3(id) + ") Connection released" + Stamp() + "Nbr. Connections : " + Count3(connCount_));
}

void ReportServer::CloseConnections()
{
    std::vector<int16_t> ids;
    for (const auto& [id, c] : clients_)
        ids.push_back(id);
    for (int16_t id : ids) {
        QTcpSocket* socket = clients_[id].Socket;
        socket->disconnect(this);
        socket->abort();
        Released(id);
    }
}

void ReportServer::DataIn(int16_t id)
{
    auto it = clients_.find(id);
    if (it == clients_.end())
        return;
    Client& c = it->second;
    const QByteArray bytes = c.Socket->readAll();
    std::vector<std::string> lines;
    for (char ch : bytes) {
        // The client's main port acknowledges every report it is sent: its
        // ACKs are no part of a command line.
        if (ch == ctl::ACK)
            continue;
        if (ch == '\r') {
            lines.push_back(std::exchange(c.Line, {}));
        } else {
            c.Line += ch;
            // A line longer than the limit is handed on as it stands.
            if (c.Line.size() >= ServerMaxLine)
                lines.push_back(std::exchange(c.Line, {}));
        }
    }
    for (const std::string& line : lines)
        CommandLine(line);
}

void ReportServer::CommandLine(const std::string& line)
{
    if (!host_.UseMulti() || dataInBusy_)
        return;
    const ScopedFlag busy(dataInBusy_);
    try {
        const ServerCommandRequests asked = ApplyServerCommand(line, state_);
        MultiPortChannel* channel = host_.Channel33();
        // Nothing is built while the channel is full: a client flooding
        // requests would otherwise hold the viewer building reports for nobody.
        const auto room = [channel] { return channel && channel->ChannelReportCount < PseudoReportLimit; };
        if (asked.GiveStatus && room())
            FeedChannel33(*channel, StatusPseudoReport(clock_.Now(), state_, host_.ExchangeNames()));
        if (asked.GiveBehavior && room()) {
            const std::vector<std::string> list = host_.BehaviorList();
            if (!list.empty())
                FeedChannel33(*channel, BehaviorPseudoReport(clock_.Now(), list));
        }
    } catch (...) {
        RecordException("IPDaemon1DataIn", std::current_exception());
    }
}

void ReportServer::HandleServerBuffer()
{
    // Every queued report leaves in this pass, in sends of about 1200
    // characters: paced to one send a pass, a burst would reach the clients
    // later and later while the queue grew.
    bool sent = false;
    while (state_.ServerSendQueue.Count() > 0)
        sent = SendBatch() || sent;
    if (sent)
        host_.RepaintStatus();
}

bool ReportServer::SendBatch()
{
    std::string t;
    // Where the first report starting in t starts: a client that joined
    // while a report was being sent takes t from there.
    std::size_t reportStart = std::string::npos;
    while (state_.ServerSendQueue.Count() > 0 && t.size() < ServerSendChunk) {
        const std::string entry = state_.ServerSendQueue.TakeFront(1).front();
        const bool starts = entry == FeedStart;
        if (reportStart == std::string::npos && (!midReport_ || starts))
            reportStart = t.size();
        if (starts)
            midReport_ = true;
        else if (entry == FeedEnd)
            midReport_ = false;
        t += entry;
    }
    if (reportStart == std::string::npos && !midReport_)
        reportStart = t.size();
    if (t.empty())
        return false;
    const QByteArray bytes(t.data(), static_cast<qsizetype>(t.size()));
    const int64_t now = clock_.ElapsedMs();
    std::vector<int16_t> behind;
    for (int16_t id : state_.ServerSlots) {
        auto it = clients_.find(id);
        if (id == 0 || it == clients_.end() || it->second.Socket->state() != QAbstractSocket::ConnectedState)
            continue;
        Client& c = it->second;
        qsizetype from = 0;
        if (!c.AtReportStart) {
            if (reportStart == std::string::npos)
                continue;
            c.AtReportStart = true;
            from = static_cast<qsizetype>(reportStart);
            if (from == bytes.size())
                continue;
        }
        // A client that keeps taking less than comes would hold ever more.
        if (c.Socket->bytesToWrite() + (bytes.size() - from) > ServerMaxBacklog) {
            behind.push_back(id);
            continue;
        }
        // Each client's socket keeps what it cannot take yet: nobody waits for a slow reader.
        if (c.Socket->write(bytes.constData() + from, bytes.size() - from) < 0) {
            LogText("Exception: " + c.Socket->errorString().toStdString());
            continue;
        }
        if (c.PendingSinceMs < 0) {
            c.PendingSinceMs = now;
            c.TakenSinceMark = 0;
        }
    }
    for (int16_t id : behind)
        CloseNotTaking(id);
    return true;
}

void ReportServer::CheckDrain()
{
    const int64_t now = clock_.ElapsedMs();
    std::vector<int16_t> stuck;
    for (const auto& [id, c] : clients_)
        if (c.InSlot && c.PendingSinceMs >= 0 && now - c.PendingSinceMs > ServerDrainMs &&
            c.Socket->bytesToWrite() > 0)
            stuck.push_back(id);
    for (int16_t id : stuck)
        CloseNotTaking(id);
}

void ReportServer::CloseNotTaking(int16_t id)
{
    LogText("(" + Count3(id) + ")" + clients_[id].Address + " Output not taken, connection closed" + Stamp());
    QTcpSocket* socket = clients_[id].Socket;
    socket->disconnect(this);
    socket->abort();
    Released(id);
}

int64_t ReportServer::PendingOutput(int16_t id) const
{
    auto it = clients_.find(id);
    return it == clients_.end() ? 0 : it->second.Socket->bytesToWrite();
}

void ReportServer::LogText(const std::string& text)
{
    log_.push_back(text);
    while (log_.size() > ServerLogLines)
        log_.pop_front();
    if (view_)
        view_->LogChanged();
}

std::string ReportServer::Stamp() const
{
    const QDateTime now = clock_.Now();
    const QLocale locale;
    return "[" + locale.toString(now.date(), QLocale::ShortFormat).toStdString() + " " +
           now.time().toString("hh:mm:ss").toStdString() + "]";
}

} // namespace kestova
