#pragma once
// Counts the looks at the file system (stat, lstat) and the folder listings
// (opendir) made for the length of a scope. A test program that uses it
// links tests/platform/FileLooks.cpp, which replaces those calls.

namespace kestova::test {

struct FileLookCounts {
    bool On = false;
    int Looks = 0;
    int Listings = 0;
};

inline FileLookCounts& FileLooks()
{
    static FileLookCounts counts;
    return counts;
}

class CountFileLooks {
public:
    CountFileLooks() { FileLooks() = FileLookCounts{true, 0, 0}; }
    ~CountFileLooks() { FileLooks().On = false; }
    CountFileLooks(const CountFileLooks&) = delete;
    CountFileLooks& operator=(const CountFileLooks&) = delete;
    int Looks() const { return FileLooks().Looks; }
    int Listings() const { return FileLooks().Listings; }
};

} // namespace kestova::test
