#pragma once
// A call-out window and terminal that show nothing, for tests that watch
// the engine through its files, state and partners instead.

#include "callout/CallOutPartners.h"

namespace kestova::test {

class QuietCallOutHost final : public CallOutHost {
public:
    void SetCallOutWindowVisible(bool) override {}
    void LogListChanged() override {}
    void ShowTerminalText(const std::string&) override {}
    void Beep() override {}
};

} // namespace kestova::test
