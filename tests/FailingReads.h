#pragma once
// A disk that gives out under one file for the length of a scope: reads of
// a file whose name ends in the given text deliver at most Budget bytes
// (a short read where the budget ends) and then fail with EIO. Other files
// read as ever. A test program that uses it links tests/FailingReads.cpp,
// which replaces the read calls.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

namespace kestova::test {

struct ReadFaultState {
    std::string Suffix;  // empty: no fault
    std::size_t Budget = 0;
    int Failed = 0;
};

inline ReadFaultState& ReadFault()
{
    static ReadFaultState state;
    return state;
}

class FailingReads {
public:
    explicit FailingReads(std::string suffix, std::size_t budget = 0)
    {
        ReadFault().Suffix = std::move(suffix);
        ReadFault().Budget = budget;
        ReadFault().Failed = 0;
    }
    ~FailingReads() { ReadFault().Suffix.clear(); }
    FailingReads(const FailingReads&) = delete;
    FailingReads& operator=(const FailingReads&) = delete;
    int Failed() const { return ReadFault().Failed; }
};

inline bool ReadFaultHits(int fd)
{
    const ReadFaultState& f = ReadFault();
    if (f.Suffix.empty())
        return false;
    char path[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
    return n > 0 && std::string_view(path, static_cast<std::size_t>(n)).ends_with(f.Suffix);
}

template <class Read>
ssize_t FaultyRead(Read real, int fd, std::size_t size)
{
    if (!ReadFaultHits(fd))
        return real(size);
    ReadFaultState& f = ReadFault();
    if (f.Budget == 0 && size > 0) {
        ++f.Failed;
        errno = EIO;
        return -1;
    }
    const ssize_t n = real(std::min(size, f.Budget));
    if (n > 0)
        f.Budget -= static_cast<std::size_t>(n);
    return n;
}

} // namespace kestova::test
