#pragma once
// Accounts of one group sharing a folder, as the installed collector and the
// operators' viewers do. Tests that need them run as root and take on an
// account in a forked child.

#include <functional>

#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestova::test {

// Made-up ids that no account of the machine should have.
inline constexpr uid_t kServiceAccount = 54320;
inline constexpr gid_t kSharedGroup = 54321;
inline constexpr uid_t kFirstOperator = 54322;
inline constexpr uid_t kSecondOperator = 54323;

// The umask of accounts whose group writes what they make, for one scope.
struct GroupUmask {
    mode_t before = ::umask(0002);
    ~GroupUmask() { ::umask(before); }
};

// body in a child that has taken on account user, with kSharedGroup as its
// only group: 0 when body gave true, 1 when false, 3 when the account could
// not be taken, -1 when the child did not end normally.
inline int RunAsGroupAccount(uid_t user, const std::function<bool()>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const gid_t groups[] = {kSharedGroup};
        if (::setgroups(1, groups) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0)
            ::_exit(3);
        ::_exit(body() ? 0 : 1);
    }
    int status = -1;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace kestova::test
