#pragma once
// The local message layer: how the viewer and the programs beside it on the
// same computer reach each other's windows by title and DDE services by
// name. Each endpoint is a Unix-domain socket in one private per-user folder
// (mode 0700); only peers of our own user are served. The wire format is in
// the README ("Local message layer"), so other programs can speak it.
//
// Sending is synchronous with a bounded time-out and never runs the event
// loop, so a hung partner costs at most the time-out and nothing re-enters
// the caller; the receiving side runs on the Qt event loop.

#include "platform/CopyDataBlock.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace kestova {

// $XDG_RUNTIME_DIR/Kestova/ when that folder is usable, else the per-user
// config folder's "run/"; created with mode 0700. With a trailing "/". Empty
// when neither is a folder of this user alone: nothing is sent or served.
std::string LocalMessageFolder();

// Socket file names: window titles match exactly, DDE service names
// regardless of case. Bytes other than letters, digits, "-", "_" and "." are
// written as "%XX", so no name reaches outside the folder; a name that would
// be too long for a socket path is replaced by the SHA-256 of the title.
std::string WindowEndpointName(const std::string& title);
std::string DdeEndpointName(const std::string& service);

// The 260 bytes of a block as they travel: code little-endian at offset 256.
std::string CopyDataBlockBytes(const CopyDataBlock& block);
CopyDataBlock CopyDataBlockFromBytes(const std::string& bytes);  // bytes.size() == 260

// Frame types of the wire format.
enum class FrameType : uint8_t {
    CopyData = 0x01,
    Initiate = 0x02,
    Execute = 0x03,
    Poke = 0x04,
    Request = 0x05,
    Advise = 0x06,
    Raise = 0x07,
    Result = 0x81,
    Ack = 0x82,
    Data = 0x83,
};

// Largest frame body either side accepts.
constexpr uint32_t MaxFrameBody = 65536;

// A received copy-data message; Sender is the sending window's title, in
// place of its window handle.
struct CopyDataMessage {
    std::string Sender;
    uint32_t Kind = 0;
    CopyDataBlock Block;
};

// The sending side. Every call opens its own connection.
class LocalMessages {
public:
    explicit LocalMessages(std::string folder = LocalMessageFolder(), int timeoutMs = 5000);

    // A live endpoint of that title; a stale socket file counts as absent.
    bool WindowExists(const std::string& title) const;
    // Sends the block and waits for the partner's result. Nullopt when no
    // window of that title exists, the partner refused the message or gave
    // no result within the time-out. noAnswer, when given, tells the last
    // two from the first: a window is there but answered nothing.
    std::optional<int32_t> SendCopyData(const std::string& title, const std::string& senderTitle, uint32_t kind,
                                        const CopyDataBlock& block, bool* noAnswer = nullptr) const;
    // Asks the window of that title to restore itself when minimised, else
    // to come to the top. False when it is absent or did not answer.
    bool Raise(const std::string& title) const;

private:
    std::string folder_;
    int timeoutMs_;
};

// A client conversation with a DDE service and topic.
class DdeConversation {
public:
    explicit DdeConversation(std::string folder = LocalMessageFolder(), int timeoutMs = 5000);
    ~DdeConversation();
    DdeConversation(const DdeConversation&) = delete;
    DdeConversation& operator=(const DdeConversation&) = delete;

    // True when the service runs and accepted the topic.
    bool Connect(const std::string& service, const std::string& topic);
    void Disconnect();
    bool Connected() const { return fd_ >= 0; }
    bool Execute(const std::string& command);
    // Sends the command without waiting for its completion and ends the
    // conversation; false when it could not be sent. The connection itself
    // stays, served by the event loop, until the partner answers or the
    // time-out passes, so the partner's answer never meets a closed socket.
    bool ExecuteNoWait(const std::string& command);
    bool Poke(const std::string& item, const std::string& data);
    std::optional<std::string> Request(const std::string& item);

private:
    // Waits until deadline, or the time-out from now.
    std::optional<std::string> Transact(FrameType type, const std::string& payload, FrameType answer,
                                        std::optional<std::chrono::steady_clock::time_point> deadline = {});

    std::string folder_;
    int timeoutMs_;
    int fd_ = -1;
};

// What an endpoint does with what it receives; a handler left empty refuses
// that kind of frame.
struct EndpointHandlers {
    std::function<int32_t(const CopyDataMessage&)> CopyData;
    std::function<void()> Raise;
    // DDE: whether the topic is served, then the transactions on it.
    std::function<bool(const std::string& topic)> Initiate;
    std::function<bool(const std::string& topic, const std::string& command)> Execute;
    std::function<bool(const std::string& topic, const std::string& item, const std::string& data)> Poke;
    std::function<std::optional<std::string>(const std::string& topic, const std::string& item)> Request;
};

// The receiving side of one window title or DDE service.
class LocalEndpoint : public QObject {
public:
    explicit LocalEndpoint(EndpointHandlers handlers, QObject* parent = nullptr);
    ~LocalEndpoint() override;

    // Listens under name (WindowEndpointName or DdeEndpointName) in folder.
    // A stale socket of a crashed program is replaced; false with *error
    // when a live program holds the name or the socket cannot be made.
    bool Listen(const std::string& folder, const std::string& name, std::string* error = nullptr);
    void Close();
    bool Listening() const;
    // Every advise link on topic and item gets the item's new data.
    void ItemChanged(const std::string& topic, const std::string& item, const std::string& data);
    // Refused connections and frames, for the tests and the error log.
    int Refused() const { return refused_; }

private:
    struct Conn {
        QLocalSocket* Socket = nullptr;
        std::string Buffer;
        std::string Topic;  // set once a DDE conversation was initiated
        std::vector<std::string> Advised;
    };
    void Accept();
    void Read(QLocalSocket* socket);
    bool Handle(Conn& conn, const std::string& body);
    void Refuse(QLocalSocket* socket);

    EndpointHandlers handlers_;
    std::unique_ptr<QLocalServer> server_;
    std::map<QLocalSocket*, Conn> conns_;
    std::string path_;
    uint32_t allowedUid_;
    int refused_ = 0;
};

} // namespace kestova
