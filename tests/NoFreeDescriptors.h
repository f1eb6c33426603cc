#pragma once
// Every descriptor of the process taken for the length of a scope: opens
// fail with EMFILE, as when a busy machine has none left for a moment.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

namespace kestova::test {

class NoFreeDescriptors {
public:
    NoFreeDescriptors()
    {
        EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &old_), 0);
        rlimit low = old_;
        low.rlim_cur = 256;
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;)
            taken_.push_back(fd);
    }
    ~NoFreeDescriptors()
    {
        for (int fd : taken_)
            ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &old_);
    }
    NoFreeDescriptors(const NoFreeDescriptors&) = delete;
    NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;

private:
    rlimit old_{};
    std::vector<int> taken_;
};

} // namespace kestova::test
