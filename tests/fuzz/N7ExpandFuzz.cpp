// libFuzzer entry: the input is the text of an RRN 121 report, expanded in
// both dump layouts with the shipped description files. The same entry runs
// under the plain replay test, so every compiler exercises the corpus.

#include "analysis/n7/N7Decoder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static kestova::N7Decoder decoder;
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\n')
            lines.emplace_back();
        else if (c != '\r')
            lines.back() += c;
    }
    decoder.SetFileCache(true);
    for (bool newType : {true, false}) {
        if (!decoder.ExpandN7Report(kestova::N7Decoder::TraceRrn, lines, KESTOVA_N7_DATA_DIR, newType))
            __builtin_trap();
    }
    return 0;
}
