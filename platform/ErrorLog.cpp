#include "platform/ErrorLog.h"

#include "platform/Clock.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>

#include <unistd.h>

namespace kestova {

thread_local int16_t LastIoResult = 0;

void ErrorState::Set(std::string text)
{
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
}

std::string ErrorState::Take()
{
    std::lock_guard lock(mutex_);
    std::string out;
    out.swap(text_);
    return out;
}

std::string ErrorState::Peek() const
{
    std::lock_guard lock(mutex_);
    return text_;
}

bool ErrorState::Empty() const
{
    std::lock_guard lock(mutex_);
    return text_.empty();
}

ErrorState& ErrorText()
{
    static ErrorState state;
    return state;
}

void RecordException(const std::string& name, std::exception_ptr error, const std::string& stage)
{
    bool ownFault = false;
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::logic_error&) {
        ownFault = true;
    } catch (...) {
    }
    ErrorText().Set(name + (ownFault ? " " : "+ ") + stage);
}

void RecordExceptionUnspaced(const std::string& name, std::exception_ptr error)
{
    RecordException(name, error);
    std::string text = ErrorText().Take();
    if (!text.empty() && text.back() == ' ')
        text.pop_back();
    ErrorText().Set(text);
}

std::string ErrorLogLine(const QDateTime& when, const std::string& text)
{
    return when.toString(QStringLiteral("yyyy MM dd hh:mm")).toStdString() + " : " + text;
}

bool AppendErrorLogLines(const std::string& dataDir, const std::string& lines)
{
    // A log carried over under another spelling is continued, not forked.
    const std::string path = FindPathNoCase(dataDir, "Errorlog.txt").value_or(dataDir + "Errorlog.txt");
    // The umask decides whether the other operators of the group log too.
    const int fd = OpenFileForWrite(path, O_WRONLY | O_CREAT | O_APPEND, 0666);
    std::FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "ab");
    if (!f) {
        if (fd >= 0)
            ::close(fd);
        LastIoResult = static_cast<int16_t>(errno ? errno : EIO);
        return false;
    }
    const long before = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
    bool ok = std::fwrite(lines.data(), 1, lines.size(), f) == lines.size();
    ok = (std::fclose(f) == 0) && ok;
    // The lines stay pending and are written again: a part that got in
    // would run into them as one broken line.
    if (!ok && before >= 0 && ::truncate(path.c_str(), before) != 0) {
        // Not even that: the retry follows the part as it is.
    }
    LastIoResult = ok ? 0 : EIO;
    return ok;
}

bool AppendErrorLog(const std::string& dataDir, const std::string& text)
{
    return AppendErrorLogLines(dataDir, ErrorLogLine(CurrentClock().Now(), text) + "\r\n");
}

bool FlushErrorText(const std::string& dataDir)
{
    std::string text = ErrorText().Take();
    if (text.empty())
        return true;
    if (AppendErrorLog(dataDir, text))
        return true;
    // Keep it unless a newer failure replaced it meanwhile.
    if (ErrorText().Empty())
        ErrorText().Set(std::move(text));
    return false;
}

} // namespace kestova
