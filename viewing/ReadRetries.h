#pragma once
// A report whose data failed to read is tried again at later passes rather
// than printed or copied as missing; a read error that lasts does not clear
// (a bad sector), and the report then goes on as one that cannot be read,
// or the queue would stand behind it for ever.

#include <cstdint>
#include <utility>

namespace kestova {

class ReadRetries {
public:
    // True while the report at entry (a queue position) is worth another pass.
    bool Again(int32_t entry)
    {
        if (std::exchange(entry_, entry) != entry)
            passes_ = 0;
        return ++passes_ < kPasses;
    }
    // The entry read, or was given up: the next failure counts afresh.
    void Done() { entry_ = -1; }

private:
    static constexpr int kPasses = 100;
    int32_t entry_ = -1;
    int passes_ = 0;
};

} // namespace kestova
