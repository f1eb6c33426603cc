/*
 * Carries copy-data and raise requests, and DDE-style conversations, between programs of one user
 * over Unix stream sockets in a private folder. Each message is a frame: a four-byte little-endian
 * length that counts the type byte and the payload, then the type byte, then the payload.
 * LocalMessages opens one connection per request and waits for a single answer frame before a
 * deadline. DdeConversation keeps one connection for a series of frames and ends it once an
 * exchange fails. LocalEndpoint is the Qt receiving side: it accepts peers of its own uid only,
 * gathers frames per connection, passes them to the handlers and pushes advised items from
 * ItemChanged.
 */
#include "platform/LocalMessages.h"

#include "platform/Paths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace kestova {

namespace {

// A private folder: made with 0700, and refused when it is not ours.
bool PrivateFolder(const std::string& path)
{
    // EEXIST is accepted so that an existing folder is checked below instead of refused.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    // lstat does not follow a link put in the folder's place. A link, a non-folder or a folder of
    // another uid is refused.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    // A folder of ours open to group or others is narrowed to 0700; if that chmod fails, the
    // folder is refused.
    return (st.st_mode & 0077) == 0 || ::chmod(path.c_str(), 0700) == 0;
}

// Unsent answers and advise data a requester may leave unread before it is
// dropped.
constexpr qint64 MaxAdviseBacklog = 16 * static_cast<qint64>(MaxFrameBody);

// Room for the folder in a socket path (sockaddr_un holds 108 bytes).
constexpr std::size_t MaxEndpointName = 72;

// Builds the prefix, "-", then text with every byte other than letters, digits, "-", "_" and "."
// written as "%" and two upper-case hex digits. For example, prefix 'w' and "My App" give
// "w-My%20App".
std::string EncodedName(char prefix, const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string name(1, prefix);
    name += '-';
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.') {
            name += ch;
        } else {
            name += '%';
            name += hex[c >> 4];
            name += hex[c & 15];
        }
    }
    // A longer name becomes the prefix, "#" and the 64 hex digits of text's SHA-256, which is 66
    // characters. The second character, "-" or "#", keeps the two forms apart.
    if (name.size() <= MaxEndpointName)
        return name;
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray(text.data(), static_cast<qsizetype>(text.size())), QCryptographicHash::Sha256);
    return std::string(1, prefix) + "#" + digest.toHex().toStdString();
}

// Appends the low byte first, so 0x01020304 appends 04 03 02 01.
void PutU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The caller must make sure four bytes exist from at.
uint32_t GetU32(const std::string& in, std::size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return v;
}

std::string Frame(FrameType type, const std::string& payload)
{
    std::string out;
    // The length counts the type byte, so an empty payload gives length 1. ReadFrame refuses 0, so
    // every frame carries a type.
    PutU32(out, static_cast<uint32_t>(payload.size() + 1));
    out += static_cast<char>(type);
    out += payload;
    return out;
}

std::string ShortText(const std::string& s)
{
    // One length byte, then at most 255 bytes: a 300-byte text is sent as its first 255.
    const std::string cut = s.substr(0, 255);
    return std::string(1, static_cast<char>(cut.size())) + cut;
}

// Changes ASCII letters only; service, topic and item names are matched in this form so case does
// not matter.
std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

using Clock = std::chrono::steady_clock;

// Clamped at 0 so that poll with a passed deadline returns at once; a negative timeout would make
// it wait without limit.
int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// A connected socket to folder/name, or -1 when nothing listens there or
// its listener took no connection within timeoutMs (errno EAGAIN).
int ConnectTo(const std::string& folder, const std::string& name, int timeoutMs)
{
    // No private folder: a name alone would be looked up wherever we run.
    if (folder.empty()) {
        errno = ENOENT;
        return -1;
    }
    const std::string path = IncludeTrailingSlash(folder) + name;
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    // sun_path also needs room for the terminating zero, hence >=.
    if (path.size() >= sizeof(addr.sun_path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // A listening Unix socket accepts or refuses at once, but a full backlog
    // of a partner that stopped accepting blocks the connect: bounded here.
    const int ms = std::max(timeoutMs, 1);
    // For example, 1500 ms becomes 1 s and 500000 µs. The floor of 1 ms keeps a zero timeout from
    // meaning no limit at all.
    const timeval limit{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    // A connect that runs out of time fails with EAGAIN, which callers read as a partner that is
    // there but not accepting.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    // Non-blocking from here on, so WriteAll and ReadExact wait in poll against their deadline
    // instead of blocking in send or recv.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    return fd;
}

bool WriteAll(int fd, const std::string& bytes, Clock::time_point deadline)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL makes a peer that has closed give EPIPE instead of raising SIGPIPE.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        // EAGAIN, EINTR or a zero-byte send lead to waiting for room to write.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd p{fd, POLLOUT, 0};
        // The one deadline covers all waits of the write, so the whole write is bounded, not each
        // wait. A poll that times out (0) or fails ends the write.
        if (::poll(&p, 1, RemainingMs(deadline)) <= 0)
            return false;
    }
    return true;
}

bool ReadExact(int fd, std::string& out, std::size_t count, Clock::time_point deadline)
{
    out.clear();
    char buf[4096];
    while (out.size() < count) {
        // At most the missing count is read, so bytes of the next frame stay in the socket.
        const ssize_t n = ::recv(fd, buf, std::min(sizeof(buf), count - out.size()), 0);
        if (n > 0) {
            out.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        // Zero bytes means the peer closed the connection.
        if (n == 0 || (errno != EAGAIN && errno != EINTR))
            return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, RemainingMs(deadline)) <= 0)
            return false;
    }
    return true;
}

// Reads one frame body; nullopt on a closed connection, a time-out or a
// length out of range.
std::optional<std::string> ReadFrame(int fd, Clock::time_point deadline)
{
    std::string head;
    if (!ReadExact(fd, head, 4, deadline))
        return std::nullopt;
    const uint32_t len = GetU32(head, 0);
    // Length 0 would leave no type byte. A length over MaxFrameBody is refused before anything is
    // read for it.
    if (len == 0 || len > MaxFrameBody)
        return std::nullopt;
    std::string body;
    if (!ReadExact(fd, body, len, deadline))
        return std::nullopt;
    return body;
}

Clock::time_point DeadlineIn(int timeoutMs) { return Clock::now() + std::chrono::milliseconds(timeoutMs); }

// One frame out and its answer of the expected type back.
std::optional<std::string> Exchange(int fd, FrameType type, const std::string& payload, FrameType answer,
                                    Clock::time_point deadline)
{
    if (!WriteAll(fd, Frame(type, payload), deadline))
        return std::nullopt;
    auto body = ReadFrame(fd, deadline);
    // len of at least 1 guarantees the type byte. The answer must be the expected type, and substr
    // drops that byte.
    if (!body || static_cast<FrameType>((*body)[0]) != answer)
        return std::nullopt;
    return body->substr(1);
}

} // namespace

// Uses XDG_RUNTIME_DIR/Kestova when the variable holds an absolute path and that folder passes
// PrivateFolder, and otherwise UserConfigDir() + "run". An empty result, when neither passes,
// makes ConnectTo and Listen refuse.
std::string LocalMessageFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        const std::string dir = IncludeTrailingSlash(runtime) + "Kestova";
        if (PrivateFolder(dir))
            return dir + "/";
    }
    // One that is not ours alone is not used: others could place partners
    // there or read what is sent.
    const std::string dir = UserConfigDir() + "run";
    return PrivateFolder(dir) ? dir + "/" : std::string();
}

std::string WindowEndpointName(const std::string& title) { return EncodedName('w', title); }

// Upper-casing before encoding makes "abc" and "ABC" reach the same endpoint.
std::string DdeEndpointName(const std::string& service) { return EncodedName('d', Upper(service)); }

std::string CopyDataBlockBytes(const CopyDataBlock& block)
{
    // The block's first 256 bytes are sent as they lie in memory, followed by Code as four
    // little-endian bytes.
    std::string out(reinterpret_cast<const char*>(&block), 256);
    PutU32(out, block.Code);
    return out;
}

// Reads Length from byte 0, Text from byte 1 and Code from byte 256; Handle checks the size before
// calling this.
CopyDataBlock CopyDataBlockFromBytes(const std::string& bytes)
{
    CopyDataBlock block;
    block.Length = static_cast<uint8_t>(bytes[0]);
    std::memcpy(block.Text, bytes.data() + 1, sizeof(block.Text));
    block.Code = GetU32(bytes, 256);
    return block;
}

// ---------------------------------------------------------------------------
// Sending side

LocalMessages::LocalMessages(std::string folder, int timeoutMs) : folder_(std::move(folder)), timeoutMs_(timeoutMs) {}

// Only connects and closes. A timed-out connect also counts as no window.
bool LocalMessages::WindowExists(const std::string& title) const
{
    const int fd = ConnectTo(folder_, WindowEndpointName(title), timeoutMs_);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

std::optional<int32_t> LocalMessages::SendCopyData(const std::string& title, const std::string& senderTitle,
                                                   uint32_t kind, const CopyDataBlock& block, bool* noAnswer) const
{
    // A partner slow to take the connection leaves less time for its answer.
    const auto deadline = DeadlineIn(timeoutMs_);
    // noAnswer tells a partner that failed to answer apart from a missing one.
    const int fd = ConnectTo(folder_, WindowEndpointName(title), timeoutMs_);
    if (fd < 0) {
        // A full backlog: the partner is there but has stopped taking connections.
        if (noAnswer)
            *noAnswer = errno == EAGAIN || errno == EWOULDBLOCK || errno == EINPROGRESS;
        return std::nullopt;
    }
    // Kind in four bytes, the sender title as a short text, the block size in four bytes, then the
    // block. Handle parses the same order.
    std::string payload;
    PutU32(payload, kind);
    payload += ShortText(senderTitle);
    PutU32(payload, sizeof(CopyDataBlock));
    payload += CopyDataBlockBytes(block);
    const auto answer = Exchange(fd, FrameType::CopyData, payload, FrameType::Result, deadline);
    ::close(fd);
    // A well-formed Result body is exactly four bytes: the handler's int32 result.
    const bool answered = answer && answer->size() == 4;
    // A connection that was taken but got no well-formed answer before the deadline also counts as
    // no answer.
    if (noAnswer)
        *noAnswer = !answered;
    if (!answered)
        return std::nullopt;
    return static_cast<int32_t>(GetU32(*answer, 0));
}

bool LocalMessages::Raise(const std::string& title) const
{
    const auto deadline = DeadlineIn(timeoutMs_);
    const int fd = ConnectTo(folder_, WindowEndpointName(title), timeoutMs_);
    if (fd < 0)
        return false;
    const auto answer = Exchange(fd, FrameType::Raise, {}, FrameType::Ack, deadline);
    ::close(fd);
    // An Ack carries one byte, 1 for success.
    return answer && answer->size() == 1 && (*answer)[0] == 1;
}

DdeConversation::DdeConversation(std::string folder, int timeoutMs)
    : folder_(std::move(folder)), timeoutMs_(timeoutMs)
{
}

DdeConversation::~DdeConversation() { Disconnect(); }

bool DdeConversation::Connect(const std::string& service, const std::string& topic)
{
    // Any conversation already open is ended first, so one object holds at most one connection.
    Disconnect();
    const auto deadline = DeadlineIn(timeoutMs_);
    fd_ = ConnectTo(folder_, DdeEndpointName(service), timeoutMs_);
    if (fd_ < 0)
        return false;
    // Connecting and the Initiate ack share one deadline.
    const auto ack = Transact(FrameType::Initiate, topic, FrameType::Ack, deadline);
    if (ack && ack->size() == 1 && (*ack)[0] == 1)
        return true;
    Disconnect();
    return false;
}

void DdeConversation::Disconnect()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::optional<std::string> DdeConversation::Transact(FrameType type, const std::string& payload, FrameType answer,
                                                     std::optional<std::chrono::steady_clock::time_point> deadline)
{
    if (fd_ < 0)
        return std::nullopt;
    // Calls that pass no deadline get a fresh timeoutMs_ for each exchange.
    auto result = Exchange(fd_, type, payload, answer, deadline.value_or(DeadlineIn(timeoutMs_)));
    // A conversation that lost a frame is out of step: it ends.
    if (!result)
        Disconnect();
    return result;
}

bool DdeConversation::Execute(const std::string& command)
{
    const auto ack = Transact(FrameType::Execute, command, FrameType::Ack);
    return ack && ack->size() == 1 && (*ack)[0] == 1;
}

bool DdeConversation::ExecuteNoWait(const std::string& command)
{
    if (fd_ < 0)
        return false;
    const bool sent =
        WriteAll(fd_, Frame(FrameType::Execute, command), Clock::now() + std::chrono::milliseconds(timeoutMs_));
    // Without a Qt application there is no event loop to wait for the ack, so the connection
    // closes at once and only the send's result is returned.
    if (!sent || !QCoreApplication::instance()) {
        Disconnect();
        return sent;
    }
    // The descriptor leaves the conversation, so later calls see it disconnected. The notifier
    // keeps it open until the partner answers or timeoutMs_ passes.
    const int fd = std::exchange(fd_, -1);
    auto* linger = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, QCoreApplication::instance());
    const auto end = [linger, fd] {
        // The isEnabled check makes end close the descriptor once, whether the read, the timer or
        // both fire.
        if (!linger->isEnabled())
            return;
        linger->setEnabled(false);
        ::close(fd);
        linger->deleteLater();
    };
    QObject::connect(linger, &QSocketNotifier::activated, linger, end);
    // The timer's context is linger, so once linger is deleted the timer call no longer runs.
    QTimer::singleShot(timeoutMs_, linger, end);
    return true;
}

bool DdeConversation::Poke(const std::string& item, const std::string& data)
{
    // The Poke payload is the item as a short text, then the data.
    const auto ack = Transact(FrameType::Poke, ShortText(item) + data, FrameType::Ack);
    return ack && ack->size() == 1 && (*ack)[0] == 1;
}

std::optional<std::string> DdeConversation::Request(const std::string& item)
{
    const auto data = Transact(FrameType::Request, item, FrameType::Data);
    if (!data || data->empty())
        return std::nullopt;
    // A Data body starts with the item as a short text: length byte 3, "ABC" and then "xyz" gives
    // "xyz". A length byte larger than what follows gives nullopt.
    const std::size_t n = static_cast<unsigned char>((*data)[0]);
    if (data->size() < 1 + n)
        return std::nullopt;
    return data->substr(1 + n);
}

// ---------------------------------------------------------------------------
// Receiving side

LocalEndpoint::LocalEndpoint(EndpointHandlers handlers, QObject* parent)
    : QObject(parent), handlers_(std::move(handlers)), allowedUid_(::getuid())
{
}

LocalEndpoint::~LocalEndpoint() { Close(); }

bool LocalEndpoint::Listen(const std::string& folder, const std::string& name, std::string* error)
{
    // Listening again first closes the earlier server and all its connections.
    Close();
    const std::string path = IncludeTrailingSlash(folder) + name;
    const auto fail = [error](const std::string& text) {
        if (error)
            *error = text;
        return false;
    };
    if (folder.empty())
        return fail("no folder of this user alone for " + name);
    if (path.size() >= sizeof(sockaddr_un::sun_path))
        return fail("endpoint path too long: " + path);
    // A program that takes no connection within a second still holds it.
    if (const int fd = ConnectTo(folder, name, 1000); fd >= 0 || errno == EAGAIN) {
        if (fd >= 0)
            ::close(fd);
        return fail("another program holds " + path);
    }
    // Nothing answers there: a crashed program's socket.
    QLocalServer::removeServer(QString::fromStdString(path));
    server_ = std::make_unique<QLocalServer>();
    // UserAccessOption limits the socket file to this user; Accept checks each peer's uid on top
    // of that.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(QString::fromStdString(path))) {
        const std::string text = server_->errorString().toStdString();
        server_.reset();
        return fail("cannot listen on " + path + ": " + text);
    }
    path_ = path;
    QObject::connect(server_.get(), &QLocalServer::newConnection, this, [this] { Accept(); });
    return true;
}

void LocalEndpoint::Close()
{
    for (auto& [socket, conn] : conns_) {
        // Removing this endpoint's connections first keeps abort from calling the lambdas that
        // erase from conns_ while this loop walks it.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    conns_.clear();
    if (server_) {
        server_->close();
        server_.reset();
    }
    path_.clear();
}

bool LocalEndpoint::Listening() const { return server_ && server_->isListening(); }

void LocalEndpoint::Refuse(QLocalSocket* socket)
{
    // Counts every connection dropped: wrong uid, bad length, failed handling or too much unread
    // output.
    ++refused_;
    conns_.erase(socket);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void LocalEndpoint::Accept()
{
    // Read below runs handlers that may close the endpoint, so server_ is checked on each pass.
    while (QLocalSocket* socket = server_ ? server_->nextPendingConnection() : nullptr) {
        ucred cred {};
        socklen_t len = sizeof(cred);
        const auto fd = static_cast<int>(socket->socketDescriptor());
        // SO_PEERCRED gives the connecting process's uid. A peer of another user, or one whose
        // credentials cannot be read, is refused.
        if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != allowedUid_) {
            conns_[socket].Socket = socket;
            Refuse(socket);
            continue;
        }
        conns_[socket].Socket = socket;
        QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
        QObject::connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            if (conns_.erase(socket))
                socket->deleteLater();
        });
        // Bytes that arrived before readyRead was connected would otherwise wait for the next
        // readyRead.
        if (socket->bytesAvailable() > 0)
            Read(socket);
    }
}

void LocalEndpoint::Read(QLocalSocket* socket)
{
    auto it = conns_.find(socket);
    if (it == conns_.end())
        return;
    const QByteArray bytes = socket->readAll();
    it->second.Buffer.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    while (true) {
        // Looked up again on each pass, because a handler may have ended the connection and erased
        // it.
        it = conns_.find(socket);
        if (it == conns_.end())
            return;
        std::string& buffer = it->second.Buffer;
        if (buffer.size() < 4)
            return;
        const uint32_t len = GetU32(buffer, 0);
        // A zero or oversized length cannot start a frame, and the stream cannot be brought back
        // in step, so the connection is dropped.
        if (len == 0 || len > MaxFrameBody) {
            Refuse(socket);
            return;
        }
        // Waits for the whole frame: length 10 needs 14 buffered bytes.
        if (buffer.size() < 4 + static_cast<std::size_t>(len))
            return;
        // A peer that asks without reading the answers would have them held
        // for it without end.
        if (socket->bytesToWrite() > MaxAdviseBacklog) {
            Refuse(socket);
            return;
        }
        const std::string body = buffer.substr(4, len);
        // The frame is removed before Handle runs, so a Read entered again from a handler does not
        // handle it twice.
        buffer.erase(0, 4 + static_cast<std::size_t>(len));
        // The handler may run for a while; the connection can go meanwhile.
        if (!Handle(it->second, body)) {
            if (conns_.count(socket))
                Refuse(socket);
            return;
        }
    }
}

bool LocalEndpoint::Handle(Conn& conn, const std::string& body)
{
    QLocalSocket* socket = conn.Socket;
    // A handler may serve events; the connection can end meanwhile.
    const QPointer<QLocalSocket> guard(socket);
    // Alive only while the socket object still exists and is still in conns_.
    const auto alive = [this, guard, socket] { return guard && conns_.count(socket) > 0; };
    const auto type = static_cast<FrameType>(body[0]);
    const std::string payload = body.substr(1);
    const auto reply = [alive, socket](FrameType t, const std::string& p) {
        if (!alive())
            return;
        const std::string frame = Frame(t, p);
        socket->write(frame.data(), static_cast<qint64>(frame.size()));
        socket->flush();
    };
    const auto ack = [&reply](bool ok) { reply(FrameType::Ack, std::string(1, ok ? '\1' : '\0')); };
    const auto item = [](const std::string& p) -> std::optional<std::pair<std::string, std::string>> {
        // Splits a short-text prefix from the rest: length byte 2, "ab" and then "xyz" gives
        // ("ab", "xyz"). nullopt when fewer bytes follow than the length byte says.
        if (p.empty() || p.size() < 1u + static_cast<unsigned char>(p[0]))
            return std::nullopt;
        const std::size_t n = static_cast<unsigned char>(p[0]);
        return std::make_pair(p.substr(1, n), p.substr(1 + n));
    };

    switch (type) {
    case FrameType::CopyData: {
        // Five bytes at least: the four of kind and the sender's length byte.
        if (!handlers_.CopyData || payload.size() < 5)
            return false;
        CopyDataMessage msg;
        msg.Kind = GetU32(payload, 0);
        const std::size_t senderLen = static_cast<unsigned char>(payload[4]);
        if (payload.size() < 5 + senderLen + 4)
            return false;
        msg.Sender = payload.substr(5, senderLen);
        const uint32_t cbData = GetU32(payload, 5 + senderLen);
        const std::string data = payload.substr(9 + senderLen);
        // A wrong size returns false, and Read then refuses the connection.
        if (cbData != sizeof(CopyDataBlock) || data.size() != cbData)
            return false;
        msg.Block = CopyDataBlockFromBytes(data);
        const int32_t result = handlers_.CopyData(msg);
        std::string p;
        PutU32(p, static_cast<uint32_t>(result));
        reply(FrameType::Result, p);
        return true;
    }
    case FrameType::Raise:
        if (!handlers_.Raise)
            return false;
        handlers_.Raise();
        ack(true);
        return true;
    case FrameType::Initiate:
        // A connection initiates once. A second Initiate, an empty topic or one over 255 bytes
        // drops it.
        if (!conn.Topic.empty() || !handlers_.Initiate || payload.empty() || payload.size() > 255)
            return false;
        if (!handlers_.Initiate(payload)) {
            ack(false);
            // A declined topic is still acked with 0 before Read drops the connection.
            return false;
        }
        // If the handler's events ended the connection, nothing is stored or sent.
        if (!alive())
            return true;
        conn.Topic = payload;
        ack(true);
        return true;
    default:
        break;
    }
    // The DDE transactions need an initiated conversation.
    if (conn.Topic.empty())
        return false;
    // A copy, since a handler may end the connection and destroy conn.
    const std::string topic = conn.Topic;
    switch (type) {
    case FrameType::Execute: {
        // A missing handler acks 0 instead of dropping the connection.
        ack(handlers_.Execute && handlers_.Execute(topic, payload));
        return true;
    }
    case FrameType::Poke: {
        const auto parts = item(payload);
        if (!parts)
            return false;
        ack(handlers_.Poke && handlers_.Poke(topic, parts->first, parts->second));
        return true;
    }
    case FrameType::Request:
    case FrameType::Advise: {
        // The item is echoed back as a short text, so it is kept to 255 bytes.
        if (payload.empty() || payload.size() > 255)
            return false;
        // Request and Advise both answer with the current value; Advise also records the item.
        const auto data = handlers_.Request ? handlers_.Request(topic, payload) : std::nullopt;
        if (!alive())
            return true;
        if (!data) {
            ack(false);
            return true;
        }
        if (type == FrameType::Advise) {
            // An item advised again keeps its one link.
            auto& advised = conns_[socket].Advised;
            // Stored upper-cased so that ItemChanged matches it regardless of case.
            if (std::find(advised.begin(), advised.end(), Upper(payload)) == advised.end())
                advised.push_back(Upper(payload));
        }
        reply(FrameType::Data, ShortText(payload) + *data);
        return true;
    }
    default:
        return false;
    }
}

void LocalEndpoint::ItemChanged(const std::string& topic, const std::string& item, const std::string& data)
{
    // Topic and item are compared upper-cased on both sides.
    const std::string t = Upper(topic), i = Upper(item);
    // Refuse erases from conns_, so stalled connections are gathered here and refused only after
    // the loop.
    std::vector<QLocalSocket*> stalled;
    for (auto& [socket, conn] : conns_) {
        if (Upper(conn.Topic) != t || std::find(conn.Advised.begin(), conn.Advised.end(), i) == conn.Advised.end())
            continue;
        // A requester that stopped reading is dropped rather than buffered
        // for without end.
        if (socket->bytesToWrite() > MaxAdviseBacklog) {
            stalled.push_back(socket);
            continue;
        }
        // The frame echoes the item as given here, not as it was advised.
        const std::string frame = Frame(FrameType::Data, ShortText(item) + data);
        socket->write(frame.data(), static_cast<qint64>(frame.size()));
        socket->flush();
    }
    for (QLocalSocket* socket : stalled)
        Refuse(socket);
}

} // namespace kestova
