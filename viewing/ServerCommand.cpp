/*
 * Parses the command lines that clients send to the report server and builds the two pseudo
 * reports it answers with. ServerCmdLine puts the text into one form. ApplyServerCommand changes
 * the forwarding flags in ServerState and reports which pseudo report was asked for.
 * StatusPseudoReport and BehaviorPseudoReport lay out their lines inside a shared frame, and
 * FeedChannel33 queues them on the channel while it is under the waiting-report limit.
 */
#include "viewing/ServerCommand.h"

#include "core/TextRoutines.h"
#include "core/multiport/MultiPortChannel.h"
#include "viewing/ServerState.h"

#include <algorithm>

namespace kestova {

namespace {

constexpr std::size_t MaxCommandLine = 255;
constexpr std::size_t MaxBehaviorLines = 4990;
const std::string Indent(8, ' ');

// The flags start at the second character after the word; fewer than
// flags.size() characters from there leave the flags as they are.
template <std::size_t N>
void SetFlags(const std::string& line, std::string_view word, std::array<bool, N>& flags)
{
    // For N of 3, "SETEXCHSTATUS=101" sets flags 0 and 2 and clears flag 1. The character right
    // after the word is skipped, whatever it is, and any character but '1' clears its flag. Only
    // the word's first occurrence counts.
    const std::size_t at = line.find(word);
    if (at == std::string::npos)
        return;
    const std::size_t first = at + word.size() + 1;
    // Checking first > size before subtracting keeps the unsigned difference from wrapping.
    if (first > line.size() || line.size() - first < N)
        return;
    for (std::size_t i = 0; i < N; ++i)
        flags[i] = line[first + i] == '1';
}

std::string StampText(const QDateTime& now)
{
    // The seconds always show as 00.
    return now.toString("yyyy-MM-dd  hh:mm:00").toStdString() + "  XX";
}

std::vector<std::string> PseudoFrame(const std::string& header, const std::string& title)
{
    // The frame opens with STX and carries report number 00011 and a long dashed line, which
    // ExtractServerStatusData looks for.
    return {"\x02",
            header,
            "",
            std::string(28, ' ') + "00011",
            title,
            "",
            std::string(67, ' ') + "KESTOVA REPORT",
            Indent + std::string(73, '-')};
}

void EndFrame(std::vector<std::string>& lines)
{
    lines.emplace_back();
    lines.emplace_back("         SOLICITED REPORT   NO = 00011");
    lines.emplace_back("\x03");
}

} // namespace

std::string ServerCmdLine(std::string_view line)
{
    // The line is cut to its limit before it is upper-cased.
    std::string s = UpperStr(line.substr(0, MaxCommandLine));
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    return s;
}

ServerCommandRequests ApplyServerCommand(std::string_view line, ServerState& state)
{
    const std::string s = ServerCmdLine(line);
    SetFlags(s, "SETEXCHSTATUS", state.ServerExchStatus);
    SetFlags(s, "SETGROUPSTATUS", state.ServerGroupStatus);
    // RESETSERVER is applied after both SET words, so a line holding all three ends with every
    // flag on.
    if (s.find("RESETSERVER") != std::string::npos) {
        state.ServerExchStatus.fill(true);
        state.ServerGroupStatus.fill(true);
    }
    return {s.find("GIVESTATUS") != std::string::npos, s.find("GIVELATESTBHI") != std::string::npos};
}

std::vector<std::string> StatusPseudoReport(const QDateTime& now, const ServerState& state,
                                            const ExchangeNameList& names)
{
    std::vector<std::string> lines = PseudoFrame("    KESTOVA STATUS    " + StampText(now),
                                                 "    Kestova generated Status Overview");
    for (int i = 0; i < ExchangeCount; ++i) {
        const auto n = static_cast<std::size_t>(i);
        // When the number takes two characters, the 8-blank indent puts the flag at column 15 and
        // the name at column 17, where ExtractServerStatusData reads them.
        lines.push_back(Indent + "EXCH" + LongToText(i, 2, true) + (state.ServerExchStatus[n] ? "=1 " : "=0 ") +
                        names[n].substr(0, 18));
    }
    std::string mask = Indent + "GROUPMASK=";
    // The mask starts at group 1 and index 0 is not sent, so the reader maps character 17 + j to
    // group j.
    for (int g = 1; g < GroupCount; ++g)
        mask += state.ServerGroupStatus[static_cast<std::size_t>(g)] ? '1' : '0';
    lines.push_back(std::move(mask));
    EndFrame(lines);
    return lines;
}

std::vector<std::string> BehaviorPseudoReport(const QDateTime& now, const std::vector<std::string>& behaviorList)
{
    std::vector<std::string> lines = PseudoFrame("    BEHAVIOR OVERVIEW " + StampText(now),
                                                 "    Kestova generated Behavior Overview");
    // Only the newest entries go out: with 5000 in the list, the first 10 are skipped.
    const std::size_t n = std::min(MaxBehaviorLines, behaviorList.size());
    for (auto it = behaviorList.end() - static_cast<std::ptrdiff_t>(n); it != behaviorList.end(); ++it)
        lines.push_back(Indent + *it);
    EndFrame(lines);
    return lines;
}

bool FeedChannel33(MultiPortChannel& channel, const std::vector<std::string>& lines)
{
    // The limit is checked before anything is added, so a report is queued whole or not at all.
    if (channel.ChannelReportCount >= PseudoReportLimit)
        return false;
    for (const std::string& line : lines)
        channel.AddLine(line);
    ++channel.ChannelReportCount;
    return true;
}

} // namespace kestova
