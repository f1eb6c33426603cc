#pragma once
// State of the report intakes that the store reads and changes.

#include <cstdint>

namespace kestova {

struct IntakeState {
    // One-shot duplicate test after a log-in on the main port: the first
    // report with this sequence number is not written again.
    bool SeqArmed = false;
    int16_t SeqNumber = 0;
    // Import of the report file: while it runs or pauses, old headers are
    // expected and not tested against the clock.
    bool ImportActive = false;
    int16_t ImportPause = 0;  // 100-ms ticks left
};

} // namespace kestova
