#pragma once
// The command lines a client viewer sends to the report server, and the two
// pseudo reports the server builds for it; no sockets here.

#include "core/Tables.h"

#include <QDateTime>
#include <string>
#include <string_view>
#include <vector>

namespace kestova {

struct MultiPortChannel;
struct ServerState;

// Which pseudo reports a command line asked for.
struct ServerCommandRequests {
    bool GiveStatus = false;
    bool GiveBehavior = false;
};

// The line as the server reads it: at most 255 characters, upper-cased,
// every control character a blank.
std::string ServerCmdLine(std::string_view line);

// Obeys every command word found in the line, in the fixed order
// SETEXCHSTATUS, SETGROUPSTATUS, RESETSERVER, GIVESTATUS, GIVELATESTBHI.
ServerCommandRequests ApplyServerCommand(std::string_view line, ServerState& state);

// Report number 11 with the forwarding flags and exchange names.
std::vector<std::string> StatusPseudoReport(const QDateTime& now, const ServerState& state,
                                            const ExchangeNameList& names);
// Report number 11 with the last (at most 4990) lines of the behaviour list.
std::vector<std::string> BehaviorPseudoReport(const QDateTime& now, const std::vector<std::string>& behaviorList);

// Channel 33 takes no further pseudo report while this many reports wait.
inline constexpr int16_t PseudoReportLimit = 126;

// Appends a pseudo report's lines to channel 33 and counts it; false (and
// nothing added) while PseudoReportLimit reports wait there.
bool FeedChannel33(MultiPortChannel& channel, const std::vector<std::string>& lines);

} // namespace kestova
