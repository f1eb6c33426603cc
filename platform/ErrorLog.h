#pragma once
// Error conventions shared by both programs: the pending error-location text,
// the result code of the last file operation, and the "Errorlog.txt" line.

#include <QDateTime>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>

namespace kestova {

// Result code of the last file or folder operation on this thread (0 = success).
extern thread_local int16_t LastIoResult;

// The pending error-location text: the last failure wins until it is logged.
class ErrorState {
public:
    void Set(std::string text);
    // Takes the pending text and leaves it empty.
    std::string Take();
    std::string Peek() const;
    bool Empty() const;

private:
    mutable std::mutex mutex_;
    std::string text_;
};

ErrorState& ErrorText();

// Records a caught exception under a routine's name: "Name " for a fault of
// our own (the counterpart of an access violation, a std::logic_error here),
// "Name+ " for anything else. stage, when given, is appended.
void RecordException(const std::string& name, std::exception_ptr error, const std::string& stage = {});
// Records it as "Name" or "Name+", for the routines whose entry carries no
// trailing blank.
void RecordExceptionUnspaced(const std::string& name, std::exception_ptr error);

// "yyyy mm dd hh:nn : " + text
std::string ErrorLogLine(const QDateTime& when, const std::string& text);

// Appends lines (each ended by CR LF) to dataDir + "Errorlog.txt", creating it
// when missing. Returns false when the file cannot be written.
bool AppendErrorLogLines(const std::string& dataDir, const std::string& lines);
// Appends ErrorLogLine(now, text).
bool AppendErrorLog(const std::string& dataDir, const std::string& text);
// Writes the pending error text, if any, as one log line and empties it.
// On a write failure the text stays pending for the next try.
bool FlushErrorText(const std::string& dataDir);

} // namespace kestova
