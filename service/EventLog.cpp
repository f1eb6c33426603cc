#include "service/EventLog.h"

#include "core/TextRoutines.h"
#include "platform/Clock.h"
#include "platform/FileIo.h"
#include "service/CollectorService.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace kestova {

namespace {

int SyslogPriority(int eventType)
{
    switch (eventType) {
    case EventError:
        return LOG_ERR;
    case EventWarning:
        return LOG_WARNING;
    case EventSuccess:
        return LOG_NOTICE;
    default:
        return LOG_INFO;
    }
}

} // namespace

EventLogger::EventLogger(std::string source) : source_(std::move(source)) {}

EventLogger::~EventLogger()
{
    if (syslogOpen_)
        ::closelog();
}

const char* EventLogger::TypeName(int eventType)
{
    switch (eventType) {
    case EventSuccess:
        return "Success";
    case EventError:
        return "Error";
    case EventWarning:
        return "Warning";
    case EventInformation:
        return "Information";
    default:
        return "Other";
    }
}

void EventLogger::LogMessage(const std::string& message, int eventType, int category, int id)
{
    // Only the refused connection's socket error: a drop count or a path may
    // hold the same number after a blank.
    if (message.find("error 10061") != std::string::npos)
        return;
    const std::string text = OneLine(message);
    std::lock_guard<std::mutex> lock(mutex_);
    if (syslogOn_) {
        // The source is registered with the first event really written.
        if (!syslogOpen_) {
            ::openlog(source_.c_str(), LOG_PID, LOG_DAEMON);
            syslogOpen_ = true;
        }
        ::syslog(SyslogPriority(eventType), "%s", text.c_str());
    }
    if (filePath_.empty() && !stderrOn_)
        return;
    const std::string stamp = CurrentClock().Now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString();
    if (!filePath_.empty()) {
        std::string line = stamp + "\t" + TypeName(eventType) + "\t" + std::to_string(category) + "\t"
            + std::to_string(id) + "\t" + text + "\n";
        // A pipe there is refused: its open or its write would hold every
        // thread that logs until someone reads it.
        int fd = OpenFileForWrite(filePath_, O_RDWR | O_CREAT | O_APPEND);
        if (fd < 0 && errno == EACCES)  // a log we may append to but not read
            fd = OpenFileForWrite(filePath_, O_WRONLY | O_APPEND);
        if (fd >= 0) {
            // A line a full disk cut short (ours or the other process's)
            // stays as it is; the event after it starts a line of its own.
            struct stat st {};
            char last = '\n';
            if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n')
                line.insert(line.begin(), '\n');
            // One write per line, so lines of two processes never interleave.
            [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
            ::close(fd);
        }
    }
    if (stderrOn_) {
        const std::string line = stamp + " " + TypeName(eventType) + ": " + text + "\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    }
}

void EventLogger::SetFileSink(const std::string& path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    filePath_ = path;
}

void EventLogger::SetSyslog(bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    syslogOn_ = on;
}

void EventLogger::SetStderr(bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    stderrOn_ = on;
}

EventLogger& EventLog()
{
    static EventLogger logger(TKestova_Service::ServiceName);
    return logger;
}

void LogException(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        EventLog().LogMessage(e.what(), EventError);
    } catch (...) {
        EventLog().LogMessage("Unknown exception", EventError);
    }
}

} // namespace kestova
