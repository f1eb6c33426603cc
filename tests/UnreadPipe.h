#pragma once
// A named pipe that nobody reads, for code that must not wait on one. Should
// the code under test block opening it anyway, a reader shows up after a few
// seconds, so the test fails rather than hangs: Rescued() tells.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace kestova::test {

class UnreadPipe {
public:
    explicit UnreadPipe(std::string path) : path_(std::move(path))
    {
        made_ = ::mkfifo(path_.c_str(), 0600) == 0;
        if (made_)
            rescue_ = std::thread([this] { Watch(); });
    }
    ~UnreadPipe()
    {
        done_ = true;
        if (rescue_.joinable())
            rescue_.join();
        ::unlink(path_.c_str());
    }
    UnreadPipe(const UnreadPipe&) = delete;
    UnreadPipe& operator=(const UnreadPipe&) = delete;

    bool Made() const { return made_; }
    bool Rescued() const { return rescued_; }
    // Call once the code under test returned.
    void Returned() { done_ = true; }

private:
    void Watch()
    {
        for (int i = 0; i < 300 && !done_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done_)
            return;
        rescued_ = true;
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        while (!done_)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (fd >= 0)
            ::close(fd);
    }

    std::string path_;
    bool made_ = false;
    std::atomic<bool> done_{false}, rescued_{false};
    std::thread rescue_;
};

} // namespace kestova::test
