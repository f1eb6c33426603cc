// The read calls of a test program that uses FailingReads.

#include "tests/FailingReads.h"

#include <dlfcn.h>

namespace {

using PReadCall = ssize_t (*)(int, void*, size_t, off_t);
using ReadCall = ssize_t (*)(int, void*, size_t);

} // namespace

// Defined in the test program itself, these take the place of the C library's read calls for every
// caller in the process, so each read first passes through FaultyRead.
extern "C" ssize_t pread(int fd, void* data, size_t size, off_t at)
{
    // RTLD_NEXT finds the next definition after this one, the library's own; the static looks it
    // up only on the first call.
    static const auto real = reinterpret_cast<PReadCall>(::dlsym(RTLD_NEXT, "pread"));
    // FaultyRead hands the lambda the byte count it allows, which is at most size.
    return kestova::test::FaultyRead([&](std::size_t n) { return real(fd, data, n, at); }, fd, size);
}

extern "C" ssize_t pread64(int fd, void* data, size_t size, off_t at)
{
    static const auto real = reinterpret_cast<PReadCall>(::dlsym(RTLD_NEXT, "pread64"));
    return kestova::test::FaultyRead([&](std::size_t n) { return real(fd, data, n, at); }, fd, size);
}

extern "C" ssize_t read(int fd, void* data, size_t size)
{
    static const auto real = reinterpret_cast<ReadCall>(::dlsym(RTLD_NEXT, "read"));
    return kestova::test::FaultyRead([&](std::size_t n) { return real(fd, data, n); }, fd, size);
}
