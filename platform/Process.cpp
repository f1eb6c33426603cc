/*
 * Starts outside programs detached from this process, from an argument list or from a settings
 * line split without a shell. StartProgram forks a child that starts a new session and forks
 * again; the grandchild execs the program while the child exits at once, so the parent reaps only
 * the child. A close-on-exec pipe carries errno back: it closes empty on a successful exec and
 * carries four bytes when chdir or exec fails.
 */
#include "platform/Process.h"

#include "platform/Paths.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestova {

namespace {

// Everything below runs between fork and exec: async-signal-safe calls only.
[[noreturn]] void ReportAndExit(int fd, int error)
{
    // Writes the raw int, resuming after EINTR and partial writes; _exit skips atexit handlers and
    // the stdio buffers copied from the parent.
    const char* p = reinterpret_cast<const char*>(&error);
    size_t left = sizeof error;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        p += n;
        left -= static_cast<size_t>(n);
    }
    ::_exit(127);
}

[[noreturn]] void ExecGrandchild(int reportFd, const char* path, char* const* argv, const char* workingDir)
{
    // Signal settings of ours are no business of the new program.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    // Inherit no descriptors beyond the standard three (the report pipe is
    // already close-on-exec).
    ::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
    // CLOSE_RANGE_CLOEXEC marks the descriptors rather than closing them, so reportFd stays usable
    // until execv succeeds.
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devNull >= 0 && devNull != STDIN_FILENO)
        ::dup2(devNull, STDIN_FILENO);

    if (workingDir && ::chdir(workingDir) != 0)
        ReportAndExit(reportFd, errno);
    ::execv(path, argv);
    ReportAndExit(reportFd, errno);
}

} // namespace

int StartProgram(const std::string& program, const std::vector<std::string>& args, const std::string& workingDir)
{
    if (program.empty())
        return ENOENT;

    // Resolve against our own folder now, since the child may change folder.
    std::string path = program;
    if (path.front() != '/') {
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd))
            return errno;
        // argv[0] stays program as given; only the path execv opens is made absolute.
        path = std::string(cwd) + "/" + path;
    }

    std::vector<std::string> argStore;
    argStore.reserve(args.size() + 1);
    argStore.push_back(program);
    argStore.insert(argStore.end(), args.begin(), args.end());
    // Built before fork, since the code after fork may make only async-signal-safe calls and so
    // must allocate nothing.
    std::vector<char*> argv;
    argv.reserve(argStore.size() + 1);
    for (auto& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const char* pathText = path.c_str();
    const char* dir = workingDir.empty() ? nullptr : workingDir.c_str();

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return errno;

    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return error;
    }
    if (child == 0) {
        ::close(fds[0]);
        ::setsid();
        // _Fork skips the at-fork handlers, which is what keeps it safe here.
        const pid_t grandchild = ::_Fork();
        // When the second fork fails, the child reports it through the pipe itself; otherwise it
        // exits at once and the grandchild is left without this parent.
        if (grandchild < 0)
            ReportAndExit(fds[1], errno);
        if (grandchild == 0)
            ExecGrandchild(fds[1], pathText, argv.data(), dir);
        ::_exit(0);
    }

    ::close(fds[1]);
    int status = 0;
    // Only the short-lived child is waited for, and its exit status is ignored; the pipe alone
    // tells success.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }

    // The pipe closes without data when exec succeeded.
    int error = 0;
    char* p = reinterpret_cast<char*>(&error);
    size_t got = 0;
    // The parent's write end was closed first, so this read ends at EOF once the grandchild execs,
    // and blocks until it does or reports a failure.
    while (got < sizeof error) {
        const ssize_t n = ::read(fds[0], p + got, sizeof error - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fds[0]);
    if (got == sizeof error)
        return error;
    if (got != 0)
        return EIO;
    return 0;
}

std::vector<std::string> SplitCommandLine(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') {
            // A quote toggles quoting and makes a word even when empty: a "b c" "" gives a, then b
            // c, then an empty word; no escape gives a literal quote, and an unclosed quote runs
            // to the end.
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord)
                words.push_back(std::move(word));
            // word was moved from, so clear() puts it in a known empty state.
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

int StartCommandLine(const std::string& line)
{
    std::vector<std::string> words = SplitCommandLine(line);
    if (words.empty())
        return ENOENT;
    const std::string program = words.front();
    words.erase(words.begin());
    return StartProgram(program, words);
}

int StartFolderProgram(const std::string& folder, const std::string& programFile, const std::vector<std::string>& args)
{
    const auto path = FindProgramFile(folder, programFile);
    if (!path)
        return ENOENT;
    return StartProgram(*path, args);
}

} // namespace kestova
