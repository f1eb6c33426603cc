#pragma once
// Thrown where a decoder would read past the collected message text; the
// message's decoding ends there with one error line.

#include <exception>

namespace kestova::n7 {

struct TextEnds : std::exception {
    const char* what() const noexcept override { return "message text ends"; }
};

} // namespace kestova::n7
