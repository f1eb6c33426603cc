/*
 * Names the pending bits of a mask and builds an alarm's report text as the whole 64-byte blocks
 * it is stored in.
 */
#include "callout/CallOutRecord.h"

#include "core/TextRoutines.h"

#include <algorithm>

namespace kestova {

std::string PendingMaskName(uint8_t mask)
{
    static const char* const names[8] = {"",         "Email",          "Voice",          "Email+Voice",
                                         "SendToPc", "Email+SendToPc", "Voice+SendToPc", "Email+Voice+SendToPc"};
    // Only the three low bits index the table: mask 5 gives "Email+SendToPc".
    return names[mask & 7];
}

std::string AlarmTextBlocks(const std::vector<std::string>& lines, std::string_view triggerMessage)
{
    constexpr std::size_t maxLine = 253;
    std::string out("\x02\r\n\r\n");
    for (std::size_t i = 0; i < std::min(lines.size(), MaxAlarmTextLines); ++i) {
        std::string line = TrimRightStr(lines[i]);
        if (i == 1) {
            line += "<>";
            line += triggerMessage;
        }
        // A CR or LF inside a line would end it early when the text is read back.
        line = OneLine(std::move(line));
        if (line.size() > maxLine)
            line.resize(maxLine);
        out += line;
        out += "\r\n";
    }
    out += "\x03\r\n\r\n";
    const std::size_t tail = out.size() % AlarmBlockSize;
    // Pads to a multiple of 64 with blanks and a final CR: a 100-byte stream (tail 36) gets 27
    // blanks and the CR, 128 bytes in all, while a tail of 0 gets a full extra block.
    out.append(AlarmBlockSize - 1 - (tail == 0 ? 0 : tail), ' ');
    out += '\r';
    return out;
}

} // namespace kestova
