#pragma once
// The collector's event log: syslog, plus an optional file that tests and
// administrators can read, plus stderr in the foreground. The collector
// writes no log file of its own.

#include <exception>
#include <mutex>
#include <string>

namespace kestova {

// Event types as the messages carry them.
enum EventType : int {
    EventSuccess = 0,
    EventError = 1,
    EventWarning = 2,
    EventInformation = 4,
};

class EventLogger {
public:
    explicit EventLogger(std::string source);
    ~EventLogger();
    EventLogger(const EventLogger&) = delete;
    EventLogger& operator=(const EventLogger&) = delete;

    // Writes one event, unless the message contains "error 10061" (socket
    // error connection refused, the usual state of a source that is down),
    // which is dropped.
    void LogMessage(const std::string& message, int eventType = EventError, int category = 0, int id = 0);

    // Also appends every event as one line to path ("" stops it):
    // "yyyy-mm-dd hh:nn:ss<TAB>type<TAB>category<TAB>id<TAB>message".
    void SetFileSink(const std::string& path);
    // False turns syslog off (the file sink stays).
    void SetSyslog(bool on);
    // True also writes every event to stderr, as
    // "yyyy-mm-dd hh:nn:ss type: message" (a foreground run has no other
    // place an operator sees at once).
    void SetStderr(bool on);

    // The word a file-sink line shows for an event type.
    static const char* TypeName(int eventType);

private:
    std::mutex mutex_;
    std::string source_;
    std::string filePath_;
    bool syslogOn_ = true;
    bool syslogOpen_ = false;
    bool stderrOn_ = false;
};

// The collector's one event log; its source is the service name.
EventLogger& EventLog();

// What escapes a handler goes to the event log as an error.
void LogException(std::exception_ptr error);

// Runs the work of a socket handler, which must never let an exception into
// the event loop.
template <typename F>
void RunLogged(F&& work)
{
    try {
        work();
    } catch (...) {
        LogException(std::current_exception());
    }
}

} // namespace kestova
