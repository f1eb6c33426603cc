// The look and listing calls of a test program that uses CountFileLooks.

#include "tests/platform/FileLooks.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

namespace {

using StatCall = int (*)(const char*, struct stat*);
using OpendirCall = DIR* (*)(const char*);

// Counts only between a CountFileLooks construction, which sets On, and its destruction, so calls
// made outside a counted scope leave the numbers alone.
void Look()
{
    if (kestova::test::FileLooks().On)
        ++kestova::test::FileLooks().Looks;
}

} // namespace

extern "C" int stat(const char* path, struct stat* st) noexcept
{
    // RTLD_NEXT resolves the next stat after this one, the C library's, and the static local does
    // that lookup once, on the first call.
    static const auto real = reinterpret_cast<StatCall>(::dlsym(RTLD_NEXT, "stat"));
    Look();
    return real(path, st);
}

extern "C" int lstat(const char* path, struct stat* st) noexcept
{
    static const auto real = reinterpret_cast<StatCall>(::dlsym(RTLD_NEXT, "lstat"));
    Look();
    return real(path, st);
}

extern "C" DIR* opendir(const char* path)
{
    static const auto real = reinterpret_cast<OpendirCall>(::dlsym(RTLD_NEXT, "opendir"));
    if (kestova::test::FileLooks().On)
        ++kestova::test::FileLooks().Listings;
    return real(path);
}
