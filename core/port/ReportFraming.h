#pragma once
// Report framing of the main port and of imported report files: STX and ETX
// frame a report, CR ends a line; a report past ReportCharLimit is dropped.
// The main-port framer also answers the exchange's log-in dialogue on network
// links. Complete reports go to a ReportSink.

#include "core/ReportDrops.h"
#include "core/ThreadStringList.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace kestova {

class ReportSink;
struct ViewerSettings;

namespace ctl {
inline constexpr char NUL = '\x00';
inline constexpr char STX = '\x02';
inline constexpr char ETX = '\x03';
inline constexpr char EOT = '\x04';
inline constexpr char ENQ = '\x05';
inline constexpr char ACK = '\x06';
inline constexpr char LF = '\x0A';
inline constexpr char CR = '\x0D';
inline constexpr char SO = '\x0E';
inline constexpr char ETB = '\x17';
inline constexpr char CAN = '\x18';
inline constexpr char ESC = '\x1B';
inline constexpr char FF_ = '\xFF';
} // namespace ctl

// Index flags the intake presets for the store.
inline constexpr uint8_t FlagsEndedByEtx = 0x00;
inline constexpr uint8_t FlagsEndedByStx = 0x02;
inline constexpr uint8_t FlagsEndedBySilence = 0x10;

// A stored line holds at most this many characters; a line that runs on
// without CR is cut here rather than growing without bound.
inline constexpr std::size_t MaxReportLineLength = 255;
// The collector's summaries come without report ends: on its link they are
// passed on at this many lines at the latest.
inline constexpr std::size_t MaxPendingSummaryLines = 1000;
// What is left of a line after a terminal-control prefix is cut to this.
inline constexpr std::size_t PrefixedLineLength = 200;
// Lines shorter than this are skipped after a report boundary.
inline constexpr std::size_t ShortLineLength = 16;

// Removes the first of ESC "[s", ESC "[1w", ESC "P" 12h that starts line and
// cuts the rest to PrefixedLineLength. True when a prefix was removed.
bool RemoveLinePrefix(std::string& line);

// Hands lines to the store with flags, or sets pending and leaves them while
// the store is busy or keeps them to be offered again. What the store drops
// is counted in drops, when given.
void StoreOrHold(ReportSink& sink, TThreadStringList& lines, uint8_t flags, bool& pending,
                 DropTally* drops = nullptr);

// STX, the nine characters of ident (blank-padded or cut), CR, EOT.
std::string MakeAnswerBack(std::string_view ident);
inline constexpr std::string_view DefaultTerminalIdent = "KESTOVA01";

// The output-routing command sent at the exchange's ETB after a wake-up ESC.
std::string MainPortRoutingCommand(std::string_view ldev, std::string_view field1, std::string_view field2,
                                   std::string_view field3);

// The per-character framer of the main port.
class MainPortFramer {
public:
    MainPortFramer(const ViewerSettings& settings, ReportSink& sink);

    // Everything the framer sends goes through Putstring1 of the port.
    std::function<void(const std::string&)> Putstring1;
    // Sends the ACK of an ETX, when the port may.
    std::function<void()> SendAck;
    std::function<void()> RepaintTerminal;
    std::function<bool()> ProgramClosing;

    // False when the character was not taken because a report waits for
    // the store; it is to be passed again later.
    bool Communicate(char c);

    // The idle scheduler's store of a report that waited for a busy store.
    // True when a report was waiting (stored now, or still waiting because
    // the store is still busy).
    bool StorePendingReport();

    // The 60-second timer's step: after 25 minutes without an ETX the
    // exchange is woken with ESC.
    void ReportEndMinuteTick();

    // Hands ReportLines to the store, or marks it pending while the store is
    // busy. The list is empty afterwards unless it waits.
    void CloseReport(uint8_t flags);

    // An ETX from the link was framed: its ACK leaves once the report it
    // ended is stored, so no report is acknowledged before it is on disk.
    void AcknowledgeEtx();
    // The link ended: a report left open ends here as the cut report it is
    // (a half line as its last line), what is left of it goes, and nothing
    // of this connection joins the next. False while a report waits for the
    // store; it is to be called again later.
    bool EndConnection();
    // An ETX's ACK waits for its report to be stored.
    bool AckOwed() const { return ackOwed_; }
    // A report past the character limit is being dropped until its end.
    bool DroppingOverLimit() const { return overLimit_; }
    // The dropped report ended where nothing marks it (silence).
    void EndOverLimitDrop() { overLimit_ = false; }
    // The program stops: a report still waiting for the store goes with
    // the run and is counted.
    void DropUnstored();

    // Clears all state at a fresh start of the link.
    void Reset();

    TThreadStringList ReportLines;
    std::string CommLine;
    bool SkipShortLines = false;
    bool PortStorePending = false;
    bool LoginInProgress = false;
    bool LoginEscSent = false;
    bool SeqArmed = false;
    int16_t SeqNumber = 0;
    int16_t ReportEndMinutes = 0;
    int16_t EtxTicks = 0;
    std::string BannerField1, BannerField2, BannerField3;
    std::string AnswerBack = MakeAnswerBack(DefaultTerminalIdent);
    // Reports the rules threw away, for the log.
    DropTally Drops;

private:
    bool Closing() const { return ProgramClosing && ProgramClosing(); }
    void Send(const std::string& text);
    bool EndLine();
    void ClearLine()
    {
        CommLine.clear();
        answeredTo_ = 0;
    }
    // The lines an STX began are too few to be a report and go.
    void CountShortReport();

    const ViewerSettings& settings_;
    ReportSink& sink_;
    // The report that waits for the store was ended by a received ETX.
    bool ackOwed_ = false;
    // ReportLines were begun by an STX (text between reports is none).
    bool reportOpen_ = false;
    // The last character CommLine took, or would have taken past its cap,
    // was ESC.
    bool escLast_ = false;
    // CommLine up to here held prompts already answered: an exchange that
    // echoes the answer and asks on the same line gets each answer once.
    std::size_t answeredTo_ = 0;
    // A line start closed a report that waits for the store; the line is
    // framed again once it is stored.
    bool lineStartWaits_ = false;
    // Characters in ReportLines, so the limit costs nothing per line.
    std::size_t reportChars_ = 0;
    // The report passed the character limit: its lines go until its end,
    // so no tail of it is stored as a report of its own.
    bool overLimit_ = false;
};

// The framer of imported report files. It keeps its own short-line state:
// an import running beside live port output must not change what the port
// framer skips.
class FileReportFramer {
public:
    FileReportFramer(const ViewerSettings& settings, ReportSink& sink);

    // Channel 33 of the multi-port intake takes imported reports in
    // multi-port mode.
    std::function<void(TThreadStringList&)> FromFile33Read;
    std::function<void()> RepaintTerminal;
    std::function<bool()> ProgramClosing;

    // False while an imported report waits for the store: the character
    // was not taken.
    bool CommunicateFile(char c);
    // As MainPortFramer::StorePendingReport, for StorePending.
    bool StorePendingReport();
    // An import stopped inside a report: the part framed so far goes. A
    // report complete and waiting for the store stays.
    void DropOpenReport();

    TThreadStringList FileReportLines;
    std::string FileCommLine;
    bool SkipShortLines = false;
    bool StorePending = false;
    // Imported reports the rules or the store threw away, for the log.
    DropTally Drops;

private:
    bool Closing() const { return ProgramClosing && ProgramClosing(); }
    void HandOver();
    void EndLine();

    const ViewerSettings& settings_;
    ReportSink& sink_;
    // Characters in FileReportLines, so the limit costs nothing per line.
    std::size_t reportChars_ = 0;
    // The report passed the character limit: its lines go until its end.
    bool overLimit_ = false;
};

// An entry of the main port's line list: received text, or a mark the port
// puts between the lines so that it is framed in order with them.
struct ComLine {
    enum class Mark : uint8_t {
        Text,           // received characters
        EtxTimeOut,     // the ETX of the time-out: no ACK, nothing was received
        ConnectionEnd,  // the link ended here
    };
    std::string Text;
    Mark Kind = Mark::Text;
};

// The main port's intake in line mode: it only copies characters into
// complete lines; framing happens later, from the 100 ms timer.
class PortIntake {
public:
    // SO ETX on the collector link: the store lock was granted.
    std::function<void()> LockGranted;

    // serviceLink: the port is the link to the collector (SO codes pass STX
    // and ETX through and SO tracking follows every character).
    void Take(std::string_view bytes, bool serviceLink);
    // The time-out's ETX, framed after the lines already received; not
    // again while the last one still waits at the end of the list.
    void InjectEtx();
    // The connection ended: its half line and then the end mark go to the
    // list, so the framer ends its report after the lines it sent.
    void EndConnection();
    // End marks not framed yet: an ETX framed meanwhile came over a link
    // that is gone, and its ACK must not reach the next one.
    int EndsQueued() const { return endsQueued_; }
    // Received lines not framed yet.
    bool HoldsText() const;
    // Characters received and not framed yet.
    std::size_t HeldCharacters() const;
    // Received ETXs not framed yet: the ends of reports not stored.
    int EtxWaiting() const;

    // Drains ComLineList into the framer; stops as soon as a report waits
    // for the store, keeping the rest for a later tick. A received ETX is
    // acknowledged through the framer.
    void EmptyComList(MainPortFramer& framer);

    void Reset();

    std::deque<ComLine> ComLineList;
    std::string InLineBuffer;
    char LastLinkChar = 0;
    char PrevLinkChar = 0;

private:
    int endsQueued_ = 0;
    // Text arrived since the last end mark.
    bool textSinceEnd_ = false;
};

} // namespace kestova
