#pragma once
// Byte-level pieces of the report-source protocols that the viewer's
// multi-port intake and the collector share: ZMP frames, the blank
// compression of ZMP text, the output-routing command and the log-on script.

#include "core/port/ReportFraming.h"
#include "core/store/ReportHeader.h"

#include <QTime>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestova {

inline constexpr uint16_t ZmpTcpPort = 44299;
inline constexpr char ZmpFrameStart = '\x06';
inline constexpr int ZmpHeaderSize = 6;

// Frame types.
inline constexpr uint8_t ZmpTypeSessionOpen = 0x01;
inline constexpr uint8_t ZmpTypeDataIn = 0x02;
inline constexpr uint8_t ZmpTypeDataOut = 0x04;
inline constexpr uint8_t ZmpTypeDataIn2 = 0x05;
inline constexpr uint8_t ZmpTypeKeepAlive = 0x06;
inline constexpr uint8_t ZmpTypePoll = 0x07;
inline constexpr uint8_t ZmpTypePollAnswer = 0x08;

// 06h 00h, L (payload + 2, big-endian), type, 00h, payload.
std::string ZmpFrame(uint8_t type, std::string_view payload);
// 06 00 00 04 01 00, then the process number low byte, high byte.
std::string ZmpSessionOpen(uint16_t process);
// A text sent during the log-in (type 04h).
std::string ZmpDataFrame(std::string_view text);
std::string ZmpKeepAlive();   // 06 00 00 02 06 00
std::string ZmpPollAnswer();  // 06 00 00 02 08 00

// Every byte 81h..FFh stands for (byte - 80h) blanks.
std::string ExpandBlanks(std::string_view text);

// The process number chosen at the first ZMP connect: the minutes and
// seconds of now as the number "nnss", low 10 bits.
int16_t ChooseZmpProcess(const QTime& now);

// "397:1=" LDEV ",2=-1,3=H'" F1 ",4=0,5=" F2 ",6=0,7=" F3
// ",8=0,9=2,10,OUTPUT=1000&XRTIO;"; without the CR the ZMP log-in adds.
std::string OutputRoutingCommand(std::string_view ldev, std::string_view field1, std::string_view field2,
                                 std::string_view field3);

// One unit of a log-on script: bytes for one send call, or a pause.
struct LogOnUnit {
    bool Pause = false;
    std::string Bytes;
    bool operator==(const LogOnUnit&) const = default;
};
inline constexpr int LogOnPauseTicks = 9;

// "^M" CR, "^J" LF, "^[" ESC, "~" a pause; every other character stands for
// itself, a caret too when nothing of the three follows it.
std::vector<LogOnUnit> ParseLogOnScript(std::string_view script);

// Column helpers of report lines, 1-based; missing columns give what there is.
std::string Columns(std::string_view line, std::size_t first, std::size_t last);
bool ColumnIs(std::string_view line, std::size_t column, char c);

} // namespace kestova
