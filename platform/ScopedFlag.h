#pragma once
// Sets a flag for the length of a scope and clears it when the scope is left,
// by return or by exception, so a busy flag that keeps a handler from running
// inside itself can never stay set.

namespace kestova {

class ScopedFlag {
public:
    explicit ScopedFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~ScopedFlag() { flag_ = false; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool& flag_;
};

} // namespace kestova
