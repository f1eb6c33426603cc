#pragma once
// What the call-out engine reaches outside itself: the companion programs'
// windows over the local message layer, its own window and the main
// window's terminal, the e-mail and the spoken menu of an answered call.

#include "platform/CopyDataBlock.h"

#include <string>

namespace kestova {

class CallOutEngine;

// Windows of other programs, found by their title. Send hands the block to
// the window and returns once it has been handled; false when no window of
// that title exists.
class CompanionLink {
public:
    virtual ~CompanionLink() = default;
    virtual bool WindowExists(const std::string& title) const = 0;
    virtual bool Send(const std::string& title, uint32_t kind, const CopyDataBlock& block) = 0;
};

// The "Call-Out" window and the main window's terminal.
class CallOutHost {
public:
    virtual ~CallOutHost() = default;
    // The engine whose log the window shows; nullptr once it is gone.
    virtual void AttachEngine(CallOutEngine* /*engine*/) {}
    virtual void SetCallOutWindowVisible(bool visible) = 0;
    // The log list changed (a line added or the oldest ones dropped).
    virtual void LogListChanged() = 0;
    virtual void ShowTerminalText(const std::string& text) = 0;
    // The system's default sound.
    virtual void Beep() = 0;
};

// The e-mail of a run; the engine is told when the session has closed.
class CallOutEmail {
public:
    virtual ~CallOutEmail() = default;
    virtual void SendEmail(CallOutEngine& engine, bool helpDeskOnly) = 0;
    virtual void SendCompressedEmail(CallOutEngine& engine) = 0;
    // The engine is freed: a session still running tells it nothing more.
    virtual void EngineGone() {}
};

// The spoken menu of an answered voice call: its steps (states 400-530),
// the keys and the ends of prompts.
class VoiceMenu {
public:
    virtual ~VoiceMenu() = default;
    virtual void Step(CallOutEngine& engine, int32_t state) = 0;
    virtual void Key(CallOutEngine& engine, char key) = 0;
    virtual void WaveNotify(CallOutEngine& engine, int value) = 0;
};

} // namespace kestova
