#pragma once
// The viewer's copy-data messages to and from companion programs: queued
// requests ("title|code|kind|payload") sent one per 100-ms tick to the
// window of their title, and received messages handed to the call-out and
// holding or releasing the main port's input for the modem-sharing program.

#include "platform/CopyDataBlock.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>

namespace kestova {

class LocalMessages;
struct CopyDataMessage;

// One parsed CopyDataRequest text.
struct CopyDataRequest {
    std::string Title;
    uint16_t Code = 0;
    uint16_t Kind = 0;
    std::string Payload;
};
CopyDataRequest ParseCopyDataRequest(const std::string& text);

// Where callers append requests (the double-paging control, the command
// files).
class CopyDataRequestQueue {
public:
    virtual ~CopyDataRequestQueue() = default;
    virtual void QueueRequest(const std::string& copyDataRequest) = 0;
};

struct WindowMessageLinks {
    LocalMessages& Layer;
    // This viewer's window title, given to partners as the sender.
    std::function<std::string()> OwnTitle;
    std::function<bool()> ProgramClosing;
    // Read at every message: the call-out is on.
    std::function<bool()> AlarmCtrActive;
    std::function<void(uint32_t kind, const CopyDataBlock& block)> HandleCopyDataMessage;
    // Holds the main port's input for that many seconds; 0 releases it.
    std::function<void(int16_t seconds)> SetInputHold;
    // Whether the window of that title is this viewer's own.
    std::function<bool(const std::string& title)> IsOwnWindow = nullptr;
};

class WindowMessages final : public CopyDataRequestQueue {
public:
    explicit WindowMessages(WindowMessageLinks links) : l_(std::move(links)) {}

    void QueueRequest(const std::string& copyDataRequest) override { SendMsgList.push_back(copyDataRequest); }
    // The 100-ms tick: sends the first queued request, if any.
    void SendMsgTimerTimer();
    // True when the window of the request's title took the message.
    bool SendRequestToD44com(const std::string& request);
    // A received message; its result is 0.
    int32_t WMCopyData(const CopyDataMessage& message);

    // Set while a request is being sent; the tick does nothing meanwhile.
    bool SendMsgHold() const { return sendMsgHold_; }

    std::deque<std::string> SendMsgList;

private:
    bool Send(const std::string& request, bool* noAnswer);

    WindowMessageLinks l_;
    bool sendMsgHold_ = false;
    // Partners that answered nothing, and the ticks before their requests
    // are sent again.
    std::map<std::string, int> quiet_;
};

} // namespace kestova
