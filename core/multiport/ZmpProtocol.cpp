/*
 * Builds the bytes sent to a ZMP source and reads the text it sends back. ZmpFrame builds every
 * frame, and the session-open, data, keep-alive and poll-answer helpers only choose its type byte
 * and payload. The blank expansion, process number, routing command, log-on script parser and
 * column helpers are pure functions of their arguments and share no state.
 */
#include "core/multiport/ZmpProtocol.h"

namespace kestova {

std::string ZmpFrame(uint8_t type, std::string_view payload)
{
    // The length counts the type byte and the zero after it as well as the payload. A session
    // open's 2-byte payload gives 4, written 00 04 with the high byte first.
    const std::size_t length = payload.size() + 2;
    std::string frame;
    // The four bytes before the counted part are the start byte, a zero and the two length bytes.
    frame.reserve(length + 4);
    frame += ZmpFrameStart;
    frame += '\0';
    frame += static_cast<char>((length >> 8) & 0xFF);
    frame += static_cast<char>(length & 0xFF);
    frame += static_cast<char>(type);
    frame += '\0';
    frame.append(payload);
    return frame;
}

std::string ZmpSessionOpen(uint16_t process)
{
    // The process number goes low byte first, unlike the big-endian length. For example, 0x0123 is
    // sent as 23 01.
    const char number[2] = {static_cast<char>(process & 0xFF), static_cast<char>(process >> 8)};
    return ZmpFrame(ZmpTypeSessionOpen, std::string_view(number, 2));
}

std::string ZmpDataFrame(std::string_view text) { return ZmpFrame(ZmpTypeDataOut, text); }
std::string ZmpKeepAlive() { return ZmpFrame(ZmpTypeKeepAlive, {}); }
std::string ZmpPollAnswer() { return ZmpFrame(ZmpTypePollAnswer, {}); }

std::string ExpandBlanks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Only bytes above 80h expand, so 80h itself is kept as it is. 83h becomes three blanks.
        if (b > 0x80)
            out.append(b - 0x80, ' ');
        else
            out += c;
    }
    return out;
}

int16_t ChooseZmpProcess(const QTime& now)
{
    // At 12:34:56 this gives 3456, and 3456 & 0x3FF is 384. The largest input, 5959, still fits in
    // int16_t before the mask.
    return static_cast<int16_t>((now.minute() * 100 + now.second()) & 0x3FF);
}

std::string OutputRoutingCommand(std::string_view ldev, std::string_view field1, std::string_view field2,
                                 std::string_view field3)
{
    std::string command = "397:1=";
    command.append(ldev);
    // The prefix is 6 characters, so at most 8 characters of LDEV are kept.
    command.resize(std::min<std::size_t>(command.size(), 14));
    command += ",2=-1,3=H'";
    command.append(field1);
    command += ",4=0,5=";
    command.append(field2);
    command += ",6=0,7=";
    command.append(field3);
    command += ",8=0,9=2,10,OUTPUT=1000&XRTIO;";
    // The finished command never exceeds 80 characters, so the tail is cut first.
    if (command.size() > 80)
        command.resize(80);
    return command;
}

std::vector<LogOnUnit> ParseLogOnScript(std::string_view script)
{
    std::vector<LogOnUnit> units;
    for (std::size_t i = 0; i < script.size(); ++i) {
        const char c = script[i];
        if (c == '~') {
            units.push_back({true, {}});
            continue;
        }
        if (c == '^' && i + 1 < script.size()) {
            const char next = script[i + 1];
            // A caret before any other letter gives '\0' here and falls through to be sent as a
            // literal caret.
            const char sent = next == 'M' ? '\r' : next == 'J' ? '\n' : next == '[' ? ctl::ESC : '\0';
            if (sent != '\0') {
                units.push_back({false, std::string(1, sent)});
                // The letter after the caret was consumed with it.
                ++i;
                continue;
            }
        }
        units.push_back({false, std::string(1, c)});
    }
    return units;
}

std::string Columns(std::string_view line, std::size_t first, std::size_t last)
{
    // Columns 3 to 5 ask HeaderColumns for 3 characters starting at column 3. A last column before
    // the first gives an empty string.
    return last < first ? std::string() : HeaderColumns(line, first, last - first + 1);
}

bool ColumnIs(std::string_view line, std::size_t column, char c)
{
    // Column 0, or a column past the end of the line, is never a match.
    return column >= 1 && column <= line.size() && line[column - 1] == c;
}

} // namespace kestova
