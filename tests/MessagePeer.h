#pragma once
// A partner program of the local message layer written from the README's
// wire format alone, with plain socket calls: a client that sends frames and
// a server that answers them on its own thread. The tests use it against the
// layer's classes so that both sides are not our own code.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kestova::test {

inline std::string LE32(uint32_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

inline uint32_t ReadLE32(const std::string& s, std::size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
    return v;
}

// A frame: length of the body (type byte + payload), then the body.
inline std::string PeerFrame(uint8_t type, const std::string& payload)
{
    return LE32(static_cast<uint32_t>(payload.size() + 1)) + static_cast<char>(type) + payload;
}

// A 260-byte block: length byte, text padded to 255, code little-endian.
inline std::string PeerBlock(const std::string& text, uint32_t code)
{
    std::string b(1, static_cast<char>(text.size()));
    b += text;
    b.resize(256, '\0');
    return b + LE32(code);
}

inline std::string PeerCopyData(uint32_t kind, const std::string& sender, const std::string& block)
{
    return PeerFrame(0x01, LE32(kind) + static_cast<char>(sender.size()) + sender + LE32(block.size()) + block);
}

inline int PeerConnect(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof(a.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline bool PeerWrite(int fd, const std::string& bytes)
{
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// One whole frame (length + body), or nullopt when the other side closed or
// nothing came within ms.
inline std::optional<std::string> PeerReadFrame(int fd, int ms = 3000)
{
    std::string got;
    while (got.size() < 4 || got.size() < 4 + ReadLE32(got, 0)) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            return std::nullopt;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
        if (n <= 0)
            return std::nullopt;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

// Listens on path and answers each frame with what answer returns (nullopt:
// no answer, the connection is held open until the server stops).
class PeerServer {
public:
    using Answer = std::function<std::optional<std::string>(const std::string& frame)>;

    PeerServer(const std::string& path, Answer answer) : answer_(std::move(answer))
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof(a.sun_path) - 1);
        ::unlink(path.c_str());
        ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 && ::listen(fd_, 8) == 0;
        path_ = path;
        thread_ = std::thread([this] { Run(); });
    }
    ~PeerServer()
    {
        stop_ = true;
        thread_.join();
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    bool Ok() const { return ok_; }
    std::vector<std::string> Frames()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_;
    }

private:
    void Run()
    {
        std::vector<int> held;
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0)
                continue;
            bool keep = false;
            while (const auto frame = PeerReadFrame(c, 500)) {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    frames_.push_back(*frame);
                }
                const auto reply = answer_(*frame);
                if (!reply) {
                    keep = true;
                    break;
                }
                PeerWrite(c, *reply);
            }
            if (keep)
                held.push_back(c);
            else
                ::close(c);
        }
        for (int c : held)
            ::close(c);
    }

    Answer answer_;
    int fd_ = -1;
    bool ok_ = false;
    std::string path_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> frames_;
    std::thread thread_;
};

} // namespace kestova::test
