#include "core/port/ReportFraming.h"

#include "core/Settings.h"
#include "core/store/ReportSink.h"
#include "platform/ErrorLog.h"

#include <algorithm>
#include <utility>

namespace kestova {

namespace {

// 1-based columns first..last of line, as far as the line reaches.
std::string Columns(const std::string& line, std::size_t first, std::size_t count)
{
    if (line.size() < first)
        return {};
    return line.substr(first - 1, count);
}

bool StartsWith(const std::string& s, std::string_view prefix)
{
    return s.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), s.begin());
}

void AppendCapped(std::string& line, char c)
{
    if (line.size() < MaxReportLineLength)
        line += c;
}

// After a store of lines: a report the store keeps waits in its list to be
// offered again, anything else leaves it, counted when the store dropped it.
bool KeptAfterStore(ReportSink& sink, TThreadStringList& lines, DropTally* drops)
{
    if (sink.ReportKept() && lines.Count() > 0)
        return true;
    if (drops) {
        if (sink.ReportRefused())
            drops->Count(DropCause::CannotHold);
        else if (sink.ReportFailed())
            drops->Count(DropCause::StoreFailed);
        else if (lines.Count() > 0)
            drops->Count(DropCause::ThreeLinesOrFewer);  // the store takes none of two lines or fewer
    }
    lines.Clear();
    return false;
}

// The idle scheduler's store of a report that waited for a busy store or
// that the store kept.
bool StoreWaitingReport(ReportSink& sink, TThreadStringList& lines, bool& pending, DropTally* drops = nullptr)
{
    if (!pending)
        return false;
    if (sink.StoreBlocked())
        return true;
    // Still pending while the store runs: a drain in the events it serves
    // must not add the next report's lines to this one.
    if (lines.Count() > 0) {
        sink.PutReportInFile(lines, FlagsEndedByEtx);
        if (KeptAfterStore(sink, lines, drops))
            return true;
    }
    lines.Clear();
    pending = false;
    return true;
}

} // namespace

bool RemoveLinePrefix(std::string& line)
{
    static const std::string_view prefixes[] = {
        std::string_view("\x1B[s", 3),
        std::string_view("\x1B[1w", 4),
        std::string_view("\x1BP\x12", 3),
    };
    for (std::string_view prefix : prefixes) {
        if (StartsWith(line, prefix)) {
            line = line.substr(prefix.size(), PrefixedLineLength);
            return true;
        }
    }
    return false;
}

std::string MakeAnswerBack(std::string_view ident)
{
    std::string nine(ident.substr(0, 9));
    nine.resize(9, ' ');
    return std::string(1, ctl::STX) + nine + ctl::CR + ctl::EOT;
}

std::string MainPortRoutingCommand(std::string_view ldev, std::string_view field1, std::string_view field2,
                                   std::string_view field3)
{
    auto cut = [](std::string_view s, std::size_t n) { return std::string(s.substr(0, n)); };
    return "397:1=" + cut(ldev, 8) + ",2=-1,3=H'" + cut(field1, 4) + ",4=0,5=" + cut(field2, 4) + ",6=0,7=" +
           cut(field3, 4) + ",8=0,9=2,10,output=1000&xrtio;";
}

// ---------------------------------------------------------------------------

MainPortFramer::MainPortFramer(const ViewerSettings& settings, ReportSink& sink)
    : settings_(settings), sink_(sink)
{
}

void MainPortFramer::Reset()
{
    ReportLines.Clear();
    ClearLine();
    SkipShortLines = false;
    PortStorePending = false;
    LoginInProgress = false;
    LoginEscSent = false;
    SeqArmed = false;
    SeqNumber = 0;
    ReportEndMinutes = 0;
    EtxTicks = 0;
    BannerField1.clear();
    BannerField2.clear();
    BannerField3.clear();
    reportOpen_ = false;
    escLast_ = false;
    lineStartWaits_ = false;
    reportChars_ = 0;
    overLimit_ = false;
}

void MainPortFramer::Send(const std::string& text)
{
    if (Putstring1)
        Putstring1(text);
}

void StoreOrHold(ReportSink& sink, TThreadStringList& lines, uint8_t flags, bool& pending, DropTally* drops)
{
    if (sink.StoreBlocked()) {
        pending = true;
        return;
    }
    sink.PutReportInFile(lines, flags);
    if (KeptAfterStore(sink, lines, drops))
        pending = true;
}

void MainPortFramer::CloseReport(uint8_t flags)
{
    reportOpen_ = false;
    StoreOrHold(sink_, ReportLines, flags, PortStorePending, &Drops);
}

void MainPortFramer::CountShortReport()
{
    if (reportOpen_ && ReportLines.Count() > 0 && !settings_.Halvik)
        Drops.Count(DropCause::ThreeLinesOrFewer);
    reportOpen_ = false;
}

void MainPortFramer::DropUnstored()
{
    if (PortStorePending && ReportLines.Count() > 0)
        Drops.Count(DropCause::NotStored);
}

bool MainPortFramer::Communicate(char c)
{
    if (Closing())
        return true;
    // A report waiting for the store must not take the next report's text.
    if (PortStorePending)
        return false;
    try {
        EtxTicks = 0;
        if (c == ctl::FF_ || c == ctl::LF || c == ctl::NUL)
            return true;
        const bool viaIp = settings_.D44ReportsViaIp;
        if (c == ctl::STX) {
            if (ReportLines.Count() > 3) {
                CloseReport(FlagsEndedByStx);
                if (!PortStorePending && RepaintTerminal)
                    RepaintTerminal();
            } else {
                CountShortReport();
                ReportLines.Clear();
            }
            reportOpen_ = true;
            overLimit_ = false;
            SkipShortLines = true;
            ClearLine();
        } else if (c == ctl::ETX) {
            ReportEndMinutes = 0;
            overLimit_ = false;
            LoginEscSent = false;
            if (LoginInProgress) {
                // The log-in dialogue is no report; its lines must not open the next one.
                LoginInProgress = false;
                SeqArmed = true;
                ReportLines.Clear();
                reportOpen_ = false;
            } else if (ReportLines.Count() > 3) {
                CloseReport(FlagsEndedByEtx);
            }
            SkipShortLines = true;
            ClearLine();
        } else if (c == ctl::ETB && viaIp) {
            if (LoginEscSent) {
                Send(MainPortRoutingCommand(settings_.IpUserLDEV, BannerField1, BannerField2, BannerField3));
            } else {
                Send(";");
                LoginInProgress = false;
            }
        } else if (c == '<' && viaIp) {
            bool prompt = false;
            const std::string_view asked = std::string_view(CommLine).substr(std::min(answeredTo_, CommLine.size()));
            if (asked.find("USERID ") != std::string::npos) {
                prompt = true;
                LoginInProgress = true;
                Send(settings_.IpUsername + ";");
                SeqNumber = 0;
            }
            // The password answers the exchange's own prompts, never one that
            // turns up in the text of a report, kept or being dropped. Without
            // STX a report's text goes on in lines of 8 leading blanks; any
            // other line would end it.
            const bool inText = reportOpen_ || overLimit_ ||
                                (settings_.Halvik && ReportLines.Count() > 0 && StartsWith(CommLine, "        "));
            if ((LoginInProgress || !inText) && asked.find("PASSWORD ") != std::string::npos) {
                prompt = true;
                Send(settings_.IpUserpassword + ";");
            }
            if (prompt)
                answeredTo_ = CommLine.size();
            // Any other '<' is report text and is stored with it.
            if (!prompt) {
                escLast_ = false;
                AppendCapped(CommLine, c);
            }
        } else if (c == ctl::CR) {
            return EndLine();
        } else {
            // Known apart from the line: one at its length cap keeps no more
            // text, yet the exchange waits for the answer-back.
            const bool afterEsc = escLast_ && !CommLine.empty();
            escLast_ = c == ctl::ESC;
            AppendCapped(CommLine, c);
            if (afterEsc && c == ctl::ENQ) {
                Send(AnswerBack);
                ClearLine();
            }
        }
    } catch (...) {
        RecordException("Communicate", std::current_exception());
    }
    return true;
}

bool MainPortFramer::EndLine()
{
    std::string line = CommLine;
    if (settings_.D44ReportsViaIp && line.size() >= 26 && line[20] == '/' && line[25] == '/') {
        BannerField2 = Columns(line, 27, 4);
        BannerField1 = Columns(line, 22, 4);
        BannerField3 = Columns(line, 17, 4);
    }
    if (SeqArmed && SeqNumber == 0) {
        const std::size_t p = line.find("    SEQ=");
        if (p != std::string::npos) {
            const std::string digits = line.substr(p + 8, 4);
            int16_t value = 0;
            for (char d : digits) {
                if (d < '0' || d > '9')
                    break;
                value = static_cast<int16_t>(value * 10 + (d - '0'));
            }
            SeqNumber = value;
        }
    }
    if (RemoveLinePrefix(line) && line.empty()) {
        ClearLine();
        return true;
    }
    if (SkipShortLines) {
        if (line.size() < ShortLineLength) {
            ClearLine();
            return true;
        }
        SkipShortLines = false;
    }
    const bool lineStart = settings_.Halvik && line.size() > 8 && line.compare(0, 8, "        ") != 0;
    if (overLimit_) {
        // Until the report's end; in the edition without ETX a line start is one.
        if (!lineStart) {
            ClearLine();
            return true;
        }
        overLimit_ = false;
    }
    if (lineStart && (ReportLines.Count() > 0 || lineStartWaits_)) {
        if (!lineStartWaits_)
            CloseReport(FlagsEndedByEtx);
        lineStartWaits_ = PortStorePending;
        if (lineStartWaits_)
            return false;  // the line is framed again once the store took the report
        SkipShortLines = true;
    }
    if (ReportLines.Count() > 0 || line.size() >= 2) {
        if (ReportLines.Count() == 0)
            reportChars_ = 0;
        // An empty line still holds its place: counted as one character, a
        // peer sending nothing but line ends meets the limit too.
        reportChars_ += std::max<std::size_t>(line.size(), 1);
        ReportLines.Add(line);
        if (reportChars_ > ReportCharLimit) {
            // A report without end would hold memory without bound.
            ReportLines.Clear();
            reportChars_ = 0;
            reportOpen_ = false;
            overLimit_ = true;
            Drops.Count(DropCause::OverCharLimit);
        }
    }
    ClearLine();
    // Summaries that keep coming never fall silent for the end-of-text
    // time-out: they are passed on here rather than pile up.
    if (settings_.ComPortName == "COMC" && static_cast<std::size_t>(ReportLines.Count()) >= MaxPendingSummaryLines)
        CloseReport(FlagsEndedByEtx);
    return true;
}

bool MainPortFramer::StorePendingReport()
{
    const bool waited = StoreWaitingReport(sink_, ReportLines, PortStorePending, &Drops);
    if (!PortStorePending && std::exchange(ackOwed_, false) && SendAck)
        SendAck();
    return waited;
}

void MainPortFramer::AcknowledgeEtx()
{
    if (PortStorePending)
        ackOwed_ = true;
    else if (SendAck)
        SendAck();
}

bool MainPortFramer::EndConnection()
{
    if (PortStorePending)
        return false;
    try {
        if (!CommLine.empty() && ReportLines.Count() > 0 && !EndLine())
            return false;
        // Ended as an ETX ends a report; one of three lines or fewer is none.
        // The edition without ETX ends it as its silence does: no more text
        // comes over this link.
        if (settings_.Halvik) {
            if (ReportLines.Count() > 0)
                CloseReport(FlagsEndedBySilence);
        } else if (ReportLines.Count() > 3) {
            CloseReport(FlagsEndedByEtx);
        } else {
            CountShortReport();
        }
        if (!PortStorePending)
            ReportLines.Clear();
    } catch (...) {
        RecordException("Communicate", std::current_exception());
        if (!PortStorePending)
            ReportLines.Clear();
    }
    ClearLine();
    SkipShortLines = true;
    overLimit_ = false;
    LoginInProgress = false;
    LoginEscSent = false;
    // The repeat a log-in waits for comes on its own link: no report of a
    // later link or of another intake is taken for it.
    SeqArmed = false;
    SeqNumber = 0;
    EtxTicks = 0;
    return true;
}

void MainPortFramer::ReportEndMinuteTick()
{
    if (ReportEndMinutes < 25)
        ++ReportEndMinutes;
    if (ReportEndMinutes >= 25) {
        Send(std::string(1, ctl::ESC));
        LoginEscSent = true;
        ReportEndMinutes = 0;
    }
}

// ---------------------------------------------------------------------------

FileReportFramer::FileReportFramer(const ViewerSettings& settings, ReportSink& sink)
    : settings_(settings), sink_(sink)
{
}

void FileReportFramer::HandOver()
{
    if (settings_.UseMulti) {
        // The report ends here whichever character ended it: an STX line
        // would read in channel 33 as a start with no report after it.
        FileReportLines.Add(std::string(1, ctl::ETX));
        if (FromFile33Read)
            FromFile33Read(FileReportLines);
        FileReportLines.Clear();
    } else {
        StoreOrHold(sink_, FileReportLines, FlagsEndedByEtx, StorePending, &Drops);
    }
}

bool FileReportFramer::CommunicateFile(char c)
{
    if (Closing())
        return true;
    if (StorePending)
        return false;
    try {
        if (c == ctl::LF || c == ctl::FF_)
            return true;
        if (c == ctl::STX) {
            if (FileReportLines.Count() > 3) {
                HandOver();
                if (RepaintTerminal)
                    RepaintTerminal();
            } else {
                FileReportLines.Clear();
            }
            overLimit_ = false;
            SkipShortLines = true;
            FileCommLine.clear();
        } else if (c == ctl::ETX) {
            if (FileReportLines.Count() > 3)
                HandOver();
            if (!StorePending)
                FileReportLines.Clear();
            overLimit_ = false;
            SkipShortLines = true;
            FileCommLine.clear();
        } else if (c == ctl::CR) {
            EndLine();
        } else {
            AppendCapped(FileCommLine, c);
        }
    } catch (...) {
        RecordException("CommunicateFile", std::current_exception());
    }
    return true;
}

void FileReportFramer::EndLine()
{
    std::string line = FileCommLine;
    FileCommLine.clear();
    if (RemoveLinePrefix(line) && line.empty())
        return;
    if (SkipShortLines) {
        if (line.size() < ShortLineLength)
            return;
        SkipShortLines = false;
    }
    if (overLimit_)
        return;
    if (FileReportLines.Count() == 0) {
        FileReportLines.Add(std::string(1, ctl::STX));
        reportChars_ = 0;
    }
    if (FileReportLines.Count() > 1 || line.size() >= 2) {
        FileReportLines.Add(line);
        // An empty line counts as one: a file of nothing but line ends
        // meets the limit too.
        reportChars_ += std::max<std::size_t>(line.size(), 1);
        if (reportChars_ > ReportCharLimit) {
            // A file without report ends would hold memory without bound.
            FileReportLines.Clear();
            reportChars_ = 0;
            overLimit_ = true;
            Drops.Count(DropCause::OverCharLimit);
        }
    }
}

void FileReportFramer::DropOpenReport()
{
    overLimit_ = false;
    if (StorePending)
        return;
    FileReportLines.Clear();
    FileCommLine.clear();
}

bool FileReportFramer::StorePendingReport()
{
    return StoreWaitingReport(sink_, FileReportLines, StorePending, &Drops);
}

// ---------------------------------------------------------------------------

void PortIntake::Reset()
{
    ComLineList.clear();
    InLineBuffer.clear();
    LastLinkChar = 0;
    PrevLinkChar = 0;
    endsQueued_ = 0;
    textSinceEnd_ = false;
}

void PortIntake::Take(std::string_view bytes, bool serviceLink)
{
    if (!bytes.empty())
        textSinceEnd_ = true;
    for (char c : bytes) {
        LastLinkChar = c;
        const bool withheld = c == ctl::SO || (PrevLinkChar == ctl::SO && c != ctl::STX && c != ctl::ETX);
        if (!withheld) {
            if (c == ctl::CR) {
                InLineBuffer += "\r\n";
            } else if (c != ctl::LF) {
                InLineBuffer += c;
            }
            // A line that never ends is handed on in pieces so the list stays
            // bounded. An ENQ goes on at once: the exchange waits for the
            // answer-back before it sends the rest of the line.
            if (c == ctl::CR || c == ctl::ETX || c == '<' || c == ctl::ETB || c == ctl::ENQ ||
                InLineBuffer.size() >= MaxReportLineLength) {
                ComLineList.push_back({std::move(InLineBuffer)});
                InLineBuffer.clear();
            }
        }
        if (PrevLinkChar == ctl::SO && c == ctl::ETX && serviceLink && LockGranted)
            LockGranted();
        if (c == ctl::SO && PrevLinkChar == ctl::SO)
            PrevLinkChar = 0;
        else if (serviceLink || (c != ctl::STX && c != ctl::ETX))
            PrevLinkChar = c;
    }
}

void PortIntake::InjectEtx()
{
    // Lines not framed yet (a held input, a busy store) keep the time-out
    // running; one ETX behind them ends the report.
    if (!ComLineList.empty() && ComLineList.back().Kind == ComLine::Mark::EtxTimeOut)
        return;
    ComLineList.push_back({std::string(1, ctl::ETX), ComLine::Mark::EtxTimeOut});
}

void PortIntake::EndConnection()
{
    // A connection that sent nothing since the last end has nothing to end.
    if (!textSinceEnd_)
        return;
    if (!InLineBuffer.empty())
        ComLineList.push_back({std::exchange(InLineBuffer, {})});
    ComLineList.push_back({{}, ComLine::Mark::ConnectionEnd});
    ++endsQueued_;
    textSinceEnd_ = false;
    PrevLinkChar = 0;
}

bool PortIntake::HoldsText() const
{
    return std::any_of(ComLineList.begin(), ComLineList.end(),
                       [](const ComLine& line) { return line.Kind == ComLine::Mark::Text; });
}

std::size_t PortIntake::HeldCharacters() const
{
    std::size_t count = InLineBuffer.size();
    for (const ComLine& line : ComLineList)
        count += line.Text.size();
    return count;
}

int PortIntake::EtxWaiting() const
{
    int count = 0;
    for (const ComLine& line : ComLineList) {
        if (line.Kind == ComLine::Mark::Text)
            count += static_cast<int>(std::count(line.Text.begin(), line.Text.end(), ctl::ETX));
    }
    return count;
}

void PortIntake::EmptyComList(MainPortFramer& framer)
{
    try {
        const std::size_t count = ComLineList.size();
        for (std::size_t i = 0; i < count && !ComLineList.empty(); ++i) {
            if (framer.PortStorePending)
                return;
            ComLine entry = std::move(ComLineList.front());
            ComLineList.pop_front();
            if (entry.Kind == ComLine::Mark::ConnectionEnd) {
                if (!framer.EndConnection()) {
                    ComLineList.push_front(std::move(entry));
                    return;
                }
                --endsQueued_;
                continue;
            }
            const bool received = entry.Kind == ComLine::Mark::Text;
            for (std::size_t k = 0; k < entry.Text.size(); ++k) {
                const char c = entry.Text[k];
                if (!framer.Communicate(c)) {
                    ComLineList.push_front({entry.Text.substr(k), entry.Kind});
                    return;
                }
                if (c == ctl::ETX && received)
                    framer.AcknowledgeEtx();
            }
        }
    } catch (...) {
        RecordExceptionUnspaced("EmptyComList", std::current_exception());
    }
}

} // namespace kestova
