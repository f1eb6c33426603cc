#include "viewing/WindowMessages.h"

#include "core/TextRoutines.h"
#include "platform/ErrorLog.h"
#include "platform/LocalMessages.h"
#include "platform/ScopedFlag.h"

#include <algorithm>

namespace kestova {

CopyDataRequest ParseCopyDataRequest(const std::string& text)
{
    // Missing separators leave the later fields empty; the payload is
    // everything after the third "|", further ones included.
    CopyDataRequest r;
    std::string rest = text;
    const auto field = [&rest] {
        const std::size_t bar = rest.find('|');
        std::string f = rest.substr(0, bar);
        rest = bar == std::string::npos ? std::string() : rest.substr(bar + 1);
        return f;
    };
    r.Title = field();
    r.Code = static_cast<uint16_t>(TextToWord(field()));
    r.Kind = static_cast<uint16_t>(TextToWord(field()));
    r.Payload = rest;
    return r;
}

namespace {

// Each request to a partner that answers nothing holds the viewer for the
// whole time-out: its further requests wait this many ticks instead.
constexpr int kQuietTicks = 300;

} // namespace

void WindowMessages::SendMsgTimerTimer()
{
    if (sendMsgHold_ || (l_.ProgramClosing && l_.ProgramClosing()))
        return;
    for (auto it = quiet_.begin(); it != quiet_.end();)
        it = --it->second <= 0 ? quiet_.erase(it) : std::next(it);
    if (SendMsgList.empty())
        return;
    try {
        ScopedFlag hold(sendMsgHold_);
        const auto next = std::find_if(SendMsgList.begin(), SendMsgList.end(), [this](const std::string& r) {
            return !quiet_.contains(ParseCopyDataRequest(r).Title);
        });
        if (next == SendMsgList.end())
            return;
        const std::string request = *next;
        SendMsgList.erase(next);
        // One that got no answer is not sent again: the partner may have
        // taken it, and a command must not reach the exchange twice.
        bool noAnswer = false;
        if (!Send(request, &noAnswer) && noAnswer)
            quiet_[ParseCopyDataRequest(request).Title] = kQuietTicks;
    } catch (...) {
        RecordException("SendMsgTimerTimer", std::current_exception());
    }
}

bool WindowMessages::SendRequestToD44com(const std::string& request)
{
    return Send(request, nullptr);
}

bool WindowMessages::Send(const std::string& request, bool* noAnswer)
{
    try {
        const CopyDataRequest r = ParseCopyDataRequest(request);
        CopyDataBlock block;
        block.SetText(r.Payload);
        block.Code = r.Code;
        const std::string own = l_.OwnTitle ? l_.OwnTitle() : std::string();
        // Our own window is served by this thread: a message sent to it
        // would wait for an answer that cannot come until the time-out.
        if (l_.IsOwnWindow && l_.IsOwnWindow(r.Title)) {
            WMCopyData(CopyDataMessage{own, r.Kind, block});
            return true;
        }
        return l_.Layer.SendCopyData(r.Title, own, r.Kind, block, noAnswer).has_value();
    } catch (...) {
        RecordException("SendRequestToD44com", std::current_exception());
    }
    return false;
}

int32_t WindowMessages::WMCopyData(const CopyDataMessage& message)
{
    try {
        // A partner that speaks is there again: its requests need not wait.
        quiet_.erase(message.Sender);
        if (l_.AlarmCtrActive && l_.AlarmCtrActive() && l_.HandleCopyDataMessage)
            l_.HandleCopyDataMessage(message.Kind, message.Block);
        if (message.Kind != ModemShareMessage)
            return 0;
        const uint32_t code = message.Block.Code;
        if (code >= 256) {
            ErrorText().Set("WMCopyData+ ");
            return 0;
        }
        if (code == 200)
            l_.SetInputHold(120);
        else if (code == 201)
            l_.SetInputHold(0);
    } catch (...) {
        RecordException("WMCopyData", std::current_exception());
    }
    return 0;
}

} // namespace kestova
