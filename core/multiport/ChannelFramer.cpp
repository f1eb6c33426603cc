#include "core/multiport/ChannelFramer.h"

#include "core/multiport/ZmpProtocol.h"
#include "platform/Clock.h"
#include "platform/TickWait.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <utility>

namespace kestova {

namespace {

constexpr std::string_view SeqMark = "    SEQ=";

bool Has(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }
bool Has(std::string_view text, char c) { return text.find(c) != std::string_view::npos; }

// The length of the first line of text: through its CR and an LF right
// after it, or the whole text when it holds no CR.
std::size_t FirstLineLength(std::string_view text)
{
    const std::size_t cr = text.find('\r');
    if (cr == std::string_view::npos)
        return text.size();
    return cr + 1 < text.size() && text[cr + 1] == '\n' ? cr + 2 : cr + 1;
}

// A CR at the end of one read or frame and its LF at the start of the next
// make one line end, as they do in one piece.
void SkipAddedLf(MultiPortChannel& ch, std::string_view& text)
{
    if (std::exchange(ch.LfAdded, false) && text.starts_with('\n'))
        text.remove_prefix(1);
}

// Whether text begins with the header of a frame that carries report text.
bool IsDataFrameStart(std::string_view text)
{
    if (text.size() < static_cast<std::size_t>(ZmpHeaderSize) || text[0] != ZmpFrameStart)
        return false;
    const auto type = static_cast<uint8_t>(text[4]);
    return type == ZmpTypeDataIn || type == ZmpTypeDataIn2;
}

bool QueueHasReportStart(TThreadStringList& queue)
{
    const std::span<std::string> lines = queue.LockLines();
    bool found = false;
    for (const auto& l : lines)
        if (Has(l, ctl::STX)) {
            found = true;
            break;
        }
    queue.UnlockList();
    return found;
}

// Empties the queue by a rule: a report started in it is counted as dropped,
// and the report ends in it may have their ACKs.
void DropQueue(MultiPortChannel& ch)
{
    if (QueueHasReportStart(ch.Queue))
        ch.Drops.Count(DropCause::ThreeLinesOrFewer);
    ch.Acks.DropAllQueued();
    ch.ClearQueue();
}

// The text of a ZMP line outside reports, the log-in's only text; a
// prompt's ETX, outside any report, is kept. open: inside a report at the
// line's start, and at its end on return.
std::string ZmpDialogue(std::string_view line, bool& open)
{
    std::string dialogue;
    for (const char c : line) {
        if (c == ctl::STX)
            open = true;
        else if (c == ctl::ETX && open)
            open = false;
        else if (!open)
            dialogue += c;
    }
    return dialogue;
}

// The longest line begun in one ZMP frame that the log-in joins with the
// next: prompts and the banner are far shorter.
constexpr std::size_t ZmpLineBegunLimit = 256;

// The characters TreatChars handles one by one; a run of any others is
// text of the line.
constexpr auto kFramingChars = [] {
    std::array<bool, 256> special{};
    for (const unsigned char c : {0x00, 0x02, 0x03, 0x0A, 0x0D, 0x17, 0xFF})
        special[c] = true;
    return special;
}();

} // namespace

std::string ChannelFramer::TakeReceived(MultiPortChannel& ch)
{
    std::string text;
    std::lock_guard lock(intakeLock_);
    text.swap(ch.ReceiveBuffer);
    return text;
}

void ChannelFramer::TreatQueue(MultiPortChannel& ch, SourceMode mode, SourceLink* link)
{
    if (!ch.ZmpFrameRest.empty()) {
        const std::string_view rest = std::exchange(ch.ZmpFrameRest, {});
        ch.LfAdded = false;
        SplitZmpPayload(ch, rest, link, false);
    }
    if (!ch.ReceiveBuffer.empty())
        FrameReceived(ch, mode, link);
    if (ch.ConnectionEnded) {
        ch.ConnectionEnded = false;
        // Ended while a log-in wait inside the deframer let events run.
        ch.DropTakenWork();
        // What waits for more is cut with the report, as none comes now:
        // plain text shorter than a ZMP frame header, the text of a ZMP data
        // frame that came (without the log-in: its connection is gone), a
        // report the MMC dialogue held back. Other half ZMP frames and a
        // repeat being dropped go.
        const bool zmpText = mode == SourceMode::Zmp && !ch.WorkBuffer.starts_with(ZmpFrameStart);
        const bool mmcHeld = mode == SourceMode::Mmc && !ch.MmcSkipping;
        if (mode == SourceMode::Zmp && IsDataFrameStart(ch.WorkBuffer)) {
            const std::string work = std::exchange(ch.WorkBuffer, {});
            SplitZmpPayload(ch, std::string_view(work).substr(ZmpHeaderSize), link, false);
        } else if (!ch.WorkBuffer.empty() && (zmpText || mmcHeld)) {
            std::string text;
            text.swap(ch.WorkBuffer);
            if (zmpText) {
                // A frame's header begun behind the text is no report text.
                std::size_t frame = text.find(std::string_view("\x06\x00", 2));
                if (frame == std::string::npos && text.back() == ZmpFrameStart)
                    frame = text.size() - 1;
                if (frame != std::string::npos)
                    text.resize(frame);
                ch.LfAdded = false;
                TreatChars(ch, text, mode, link);
            } else {
                MmcLines(ch, text, link);
            }
        }
        ch.EndOpenReport();
    }
}

void ChannelFramer::BeginConnection(MultiPortChannel& ch, SourceMode mode)
{
    if (ch.ConnectionEnded || !ch.ZmpFrameRest.empty())
        TreatQueue(ch, ch.Mode, nullptr);
    ch.ResetForNewConnection();
    ch.Mode = mode;
}

void ChannelFramer::FrameReceived(MultiPortChannel& ch, SourceMode mode, SourceLink* link)
{
    std::string text = TakeReceived(ch);
    switch (mode) {
    case SourceMode::Zmp:
        ch.WorkBuffer += text;
        Deframe(ch, link);
        break;
    case SourceMode::Mmc:
        ch.WorkBuffer += text;
        MmcCut(ch, link);
        break;
    case SourceMode::Plain:
        TreatChars(ch, text, mode, link);
        break;
    }
    // The next read fills the same room instead of growing a new buffer.
    text.clear();
    std::lock_guard lock(intakeLock_);
    if (ch.ReceiveBuffer.empty() && ch.ReceiveBuffer.capacity() < text.capacity())
        ch.ReceiveBuffer.swap(text);
}

void ChannelFramer::Deframe(MultiPortChannel& ch, SourceLink* link)
{
    // Handled bytes are passed by ch.WorkTaken and cut off once at the end:
    // erased frame by frame, a read of many small frames would cost time
    // quadratic in its size. The offset lives in the channel because the
    // log-in waits handle events: a nested framing goes on from it, and a
    // reconnect empties the buffer and resets it meanwhile.
    while (ch.WorkBuffer.size() - ch.WorkTaken >= static_cast<std::size_t>(ZmpHeaderSize)) {
        const std::string& work = ch.WorkBuffer;
        const std::size_t at = ch.WorkTaken;
        if (work[at] != ZmpFrameStart) {
            // Text up to a frame that follows it in the same read: framed
            // as text, the frame's header would start a report and its
            // prompt go unanswered.
            std::size_t frame = work.find(std::string_view("\x06\x00", 2), at);
            // A read cut right after a frame's 06h: that byte waits for the
            // rest of its header.
            if (frame == std::string::npos)
                frame = work.back() == ZmpFrameStart ? work.size() - 1 : work.size();
            std::string text = work.substr(at, frame - at);
            ch.WorkTaken = frame;
            ch.LfAdded = false;
            TreatChars(ch, text, SourceMode::Zmp, link);
        } else {
            const std::size_t length = static_cast<std::size_t>(static_cast<unsigned char>(work[at + 2])) * 256
                                       + static_cast<unsigned char>(work[at + 3]);
            const auto type = static_cast<uint8_t>(work[at + 4]);
            if (length < 2) {
                // Shorter than its own type field: drop the header and go on.
                ch.WorkTaken += ZmpHeaderSize;
            } else if (length + 4 > work.size() - at) {
                break;
            } else {
                std::string payload = work.substr(at + ZmpHeaderSize, length - 2);
                // Passed before it is handled: the log-in waits handle events,
                // and a framing nested in them must not handle it again.
                ch.WorkTaken += length + 4;
                if (type == ZmpTypeDataIn || type == ZmpTypeDataIn2)
                    SplitZmpPayload(ch, payload, link, true);
                else if (type == ZmpTypePoll && link)
                    link->Send(ZmpPollAnswer());
                // Every other type, undefined ones included, is skipped by its length.
            }
        }
        std::string more = TakeReceived(ch);
        ch.WorkBuffer += more;
    }
    ch.DropTakenWork();
}

void ChannelFramer::SplitZmpPayload(MultiPortChannel& ch, std::string_view rest, SourceLink* link, bool login)
{
    // A frame without text leaves the line begun, and a CR's LF, to the next.
    if (rest.empty())
        return;
    const uint32_t connection = ch.Connection;
    std::string begun = std::exchange(ch.ZmpLineBegun, {});
    SkipAddedLf(ch, rest);
    while (!rest.empty()) {
        const std::size_t end = FirstLineLength(rest);
        const std::string_view unframed = rest;
        // Never empty: every byte expands to one character or more.
        std::string piece = ExpandBlanks(rest.substr(0, end));
        rest.remove_prefix(end);
        ch.LfAdded = piece.back() == '\r';
        if (ch.LfAdded)
            piece += '\n';
        if (login) {
            // A line the last frame began is read whole; the character
            // framing has had its start already.
            const std::string line = std::exchange(begun, {}) + piece;
            const uint8_t state = ch.LoginState;
            ch.ZmpFrameRest = unframed;
            try {
                ZmpHandleData(ch, line, link);
            } catch (...) {
                ch.ZmpFrameRest = {};  // it points into a frame that goes with this call
                throw;
            }
            // Framed already by a framing nested in the answer's wait.
            if (std::exchange(ch.ZmpFrameRest, {}).empty())
                return;
            // An answered line is not read again with the next frame.
            if (rest.empty() && ch.Connection == connection && ch.LoginState == state && !Has(line, '\r')
                && !Has(line, ctl::ETX) && line.size() <= ZmpLineBegunLimit)
                ch.ZmpLineBegun = line;
            else if (ch.Connection == connection)
                ZmpDialogue(line, ch.ZmpReportOpen);
        }
        // A new connection opened while the log-in waited to answer: the
        // rest of this frame was the last one's dialogue.
        if (ch.Connection != connection)
            return;
        TreatChars(ch, piece, SourceMode::Zmp, link);
    }
}

std::string ChannelFramer::RoutingCommand(const MultiPortChannel& ch) const
{
    return OutputRoutingCommand(options_.ZmpLogin.Ldev, ch.BannerField1, ch.BannerField2, ch.BannerField3);
}

void ChannelFramer::ZmpAnswer(MultiPortChannel& ch, SourceLink* link, const std::string& frame, uint8_t newState,
                              uint32_t connection)
{
    // The wait handles events: a new connection may open meanwhile, and this
    // line's answers were for the one that has gone.
    if (ch.Connection != connection)
        return;
    events_.BeforeZmpAnswer(ch);
    if (ch.Connection != connection)
        return;
    ch.LoginState = newState;
    if (newState == 7)
        ch.LoginTimeout = 0;
    if (link)
        link->Send(frame);
}

void ChannelFramer::ZmpBannerFields(MultiPortChannel& ch, const std::string& line)
{
    if (!ColumnIs(line, 19, '/') || !ColumnIs(line, 24, '/') || options_.ZmpLogin.Userid.empty()
        || !Has(line, options_.ZmpLogin.Userid))
        return;
    ch.BannerField3 = Columns(line, 15, 18);
    ch.BannerField1 = Columns(line, 20, 23);
    ch.BannerField2 = Columns(line, 25, 28);
    events_.BannerTaken(ch, Columns(line, 15, 28));
    ch.LoginState = 5;
}

void ChannelFramer::ZmpHandleData(MultiPortChannel& ch, const std::string& whole, SourceLink* link)
{
    // A report that comes while the log-in runs is no dialogue: it may hold
    // "PASSWORD", and a password must never answer it.
    bool open = ch.ZmpReportOpen;
    const std::string line = ZmpDialogue(whole, open);
    if (Has(line, "MULTI PROCESSOR TEST MONITOR"))
        ch.LoginState = 1;
    const std::string etx(1, ctl::ETX);
    const uint32_t connection = ch.Connection;
    const auto answer = [&](const std::string& frame, uint8_t newState) {
        ZmpAnswer(ch, link, frame, newState, connection);
    };
    const auto banner = [&] {
        if (ch.Connection == connection)
            ZmpBannerFields(ch, line);
    };
    const bool hasEtx = Has(line, ctl::ETX);
    switch (ch.LoginState) {
    case 1:
        if (Has(line, "PASSWORD"))
            answer(ZmpDataFrame(options_.ZmpLogin.MonitorPassword + "\r"), 2);
        if (Has(line, "<" + etx) || Has(line, ">" + etx))
            answer(ZmpKeepAlive(), 2);
        if (Has(line, "USERID:" + etx))
            answer(ZmpDataFrame(options_.ZmpLogin.Userid + "\r"), 6);
        break;
    case 2:
        if (hasEtx)
            answer(ZmpDataFrame("MM\r"), 3);
        banner();
        break;
    case 3:
        if (Has(line, "USERID:" + etx))
            answer(ZmpDataFrame(options_.ZmpLogin.Userid + "\r"), 4);
        else if (Has(line, '<'))
            ch.LoginState = 5;
        else if (hasEtx)
            answer(ZmpDataFrame(RoutingCommand(ch) + "\r"), 7);
        banner();
        break;
    case 4:
        if (hasEtx)
            answer(ZmpDataFrame(options_.ZmpLogin.Password + "\r"), 5);
        banner();
        break;
    case 5:
        banner();
        if (hasEtx)
            answer(ZmpDataFrame(RoutingCommand(ch) + "\r"), 7);
        break;
    case 6:
        if (hasEtx)
            answer(ZmpDataFrame(options_.ZmpLogin.Password + "\r"), 2);
        banner();
        break;
    default:
        break;
    }
}

void ChannelFramer::MmcCut(MultiPortChannel& ch, SourceLink* link)
{
    for (;;) {
        ch.MmcSkipping = false;
        if (ch.LoginState == 3) {
            std::string& work = ch.WorkBuffer;
            const std::size_t seq = work.find(std::string(SeqMark) + ch.MmcFirstSeq);
            if (seq != std::string::npos) {
                // The repeated report starts at its STX, or at its line start
                // when the STX went by in an earlier piece; whatever precedes
                // it (the end of the report before) is framed as usual.
                // An STX with an ETX after it is an earlier report's: a
                // repeat without its own starts after that report's end.
                std::size_t start = work.rfind(ctl::STX, seq);
                const std::size_t etx = work.rfind(ctl::ETX, seq);
                if (etx != std::string::npos && (start == std::string::npos || etx > start)) {
                    // The line end after that ETX stays with its report.
                    start = work.find_first_not_of("\r\n", etx + 1);
                } else if (start == std::string::npos) {
                    const std::size_t lineEnd = work.find_last_of("\r\n", seq);
                    start = lineEnd == std::string::npos ? 0 : lineEnd + 1;
                }
                if (start > 0) {
                    std::string before = work.substr(0, start);
                    work.erase(0, start);
                    MmcLines(ch, before, link);
                }
                ch.MmcSkipping = true;
            }
            if (ch.MmcSkipping) {
                const std::size_t etx = ch.WorkBuffer.find(ctl::ETX);
                if (etx != std::string::npos) {
                    ch.LoginState = 0;
                    ch.MmcSkipping = false;
                    ch.LfAdded = false;
                    ch.MmcLineCut = false;
                    ch.WorkBuffer.erase(0, etx + 1);
                } else if (ch.WorkBuffer.size() > MmcHoldLimit) {
                    // The repeat never ends: stop waiting for it and keep the text.
                    ch.LoginState = 0;
                    ch.MmcSkipping = false;
                }
            }
        }
        if (ch.MmcSkipping)
            return;
        std::string text;
        text.swap(ch.WorkBuffer);
        // While the repeat is awaited, a report that has begun but not ended
        // is held back whole: its number line may come in a later piece, and
        // once framed it could no longer be dropped.
        std::string held;
        if (ch.LoginState == 3) {
            const std::size_t start = text.rfind(ctl::STX);
            if (start != std::string::npos && text.find(ctl::ETX, start) == std::string::npos
                && text.size() - start <= MmcHoldLimit) {
                held = text.substr(start);
                text.resize(start);
            }
        }
        // In the log-in and in the answer report a line the read cut off
        // waits for its rest: cut, its prompt would go unanswered and its
        // number be noted short, which drops the wrong report as the repeat.
        std::string partial;
        if (ch.LoginState == 1 || ch.LoginState == 2) {
            const std::size_t cr = text.rfind('\r');
            std::size_t tail = cr == std::string::npos ? 0 : cr + 1;
            if (tail < text.size() && text[tail] == '\n')
                ++tail;
            const std::string_view last = std::string_view(text).substr(tail);
            const bool lineDone = Has(last, ctl::ETX) || Has(last, '<') || (ch.LoginState == 1 && Has(last, ctl::ETB));
            if (!last.empty() && !lineDone && last.size() <= MmcHoldLimit) {
                partial = last;
                text.resize(tail);
            }
        }
        // A lone CR that ends the text waits for the next: an LF that opens
        // it ends the same line, as in one piece, and must not be taken into
        // the line after it. A CR ending a line a read cut off is not lone.
        std::string loneCr;
        if (held.empty() && partial.empty() && text.ends_with('\r')
            && (text.size() == 1 ? !ch.MmcLineCut : (text[text.size() - 2] == '\r' || text[text.size() - 2] == '\n'))) {
            loneCr = "\r";
            text.pop_back();
        }
        // When the answer report ends within the text, the rest is looked at
        // for the repeat like text that comes later.
        std::string rest = MmcLines(ch, text, link);
        const bool again = !rest.empty();
        ch.WorkBuffer = std::move(rest) + held + partial + loneCr;
        if (!again)
            return;
    }
}

std::string ChannelFramer::MmcLines(MultiPortChannel& ch, std::string_view rest, SourceLink* link)
{
    SkipAddedLf(ch, rest);
    while (!rest.empty()) {
        const std::size_t end = FirstLineLength(rest);
        std::string line(rest.substr(0, end));
        rest.remove_prefix(end);
        // A lone CR is no line end, unless a read cut off the line it ends:
        // in one piece with it, that line would end here.
        ch.LfAdded = line.back() == '\r' && (line.size() > 1 || ch.MmcLineCut);
        ch.MmcLineCut = !Has(line, '\r');
        if (ch.LfAdded)
            line += '\n';
        const uint8_t before = ch.LoginState;
        MmcHandleData(ch, line, link);
        if (before == 2 && ch.LoginState == 3)
            return std::string(rest);
    }
    return {};
}

void ChannelFramer::MmcHandleData(MultiPortChannel& ch, const std::string& line, SourceLink* link)
{
    // A report the exchange sends while the dialogue runs (the keep-alive
    // starts it on a session whose output is routed here) is framed too.
    const bool inReport = ch.MmcReportOpen || Has(line, ctl::STX);
    // Only text outside a report is dialogue: a report may well hold
    // "PASSWORD <", and the password must never answer it.
    std::string dialogue;
    for (const char c : line) {
        if (c == ctl::STX || c == ctl::ETX)
            ch.MmcReportOpen = c == ctl::STX;
        else if (!ch.MmcReportOpen)
            dialogue += c;
    }
    if (ch.LoginState == 1) {
        // Nor may a report's text change the routing command or end the dialogue.
        if (ColumnIs(dialogue, 21, '/') && ColumnIs(dialogue, 26, '/')) {
            ch.BannerField3 = Columns(dialogue, 17, 20);
            ch.BannerField1 = Columns(dialogue, 22, 25);
            ch.BannerField2 = Columns(dialogue, 27, 30);
            events_.BannerTaken(ch, Columns(dialogue, 17, 30));
        }
        if (Has(dialogue, ctl::ETB)) {
            ch.LoginState = 2;
            ch.LoginTimeout = 0;
            // The number noted is that of this command's answer: a dialogue
            // the keep-alive starts again asks for no user id.
            ch.MmcFirstSeq.clear();
            if (link)
                link->Send(RoutingCommand(ch));
        }
        if (Has(dialogue, '<')) {
            if (Has(dialogue, "USERID ")) {
                if (link)
                    link->Send(options_.ZmpLogin.Userid + ";");
                ch.MmcFirstSeq.clear();
            }
            if (Has(dialogue, "PASSWORD ") && link)
                link->Send(options_.ZmpLogin.Password + ";");
        }
        if (inReport)
            TreatChars(ch, line, SourceMode::Mmc, link);
    } else if (ch.LoginState == 2) {
        const std::size_t p = line.find(SeqMark);
        if (p != std::string::npos && ch.MmcFirstSeq.empty())
            ch.MmcFirstSeq = line.substr(p + SeqMark.size(), 4);
        // Without a number noted there is no repeat to wait for: any report
        // with a number would be dropped in its place.
        if (Has(line, ctl::ETX))
            ch.LoginState = ch.MmcFirstSeq.empty() ? 0 : 3;
        // A new prompt outside a report: the command was refused and no
        // answer report comes; the next report is one to store.
        else if (Has(dialogue, '<') && ch.MmcFirstSeq.empty()) {
            ch.LoginState = 0;
            // A report begun on the prompt's line is framed from its STX.
            if (const std::size_t stx = line.find(ctl::STX); stx != std::string::npos)
                TreatChars(ch, std::string_view(line).substr(stx), SourceMode::Mmc, link);
        }
    } else {
        TreatChars(ch, line, SourceMode::Mmc, link);
    }
    // Dialogue text piling up outside any report is dropped; a long report
    // is kept (the character limit of the queue still bounds it).
    if (ch.Queue.Count() > MmcQueueLineCap && !QueueHasReportStart(ch.Queue)) {
        DropQueue(ch);
        ch.HeaderPending = false;
        ch.EtxSeen = false;
    }
}

void ChannelFramer::TreatChars(MultiPortChannel& ch, std::string_view text, SourceMode mode, SourceLink* link)
{
    // The rarer text first: report text is full of capital T's.
    if (Has(text, "not connected :") && Has(text, "Terminal ")) {
        ch.Drops.Count(DropCause::TerminalNotice, static_cast<int>(std::count(text.begin(), text.end(), ctl::ETX)));
        return;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (static_cast<unsigned char>(c)) {
        case 0x00:
        case 0x0D:
        case 0x17:
        case 0xFF:
            break;
        case 0x02:
            // Reports flow: the connection needs no log-in to be kept.
            ch.LoginTimeout = 0;
            if (ch.LoginState == 7) {
                ch.LoginState = 0;
                if (ch.Queue.Count() < 20)
                    DropQueue(ch);
            } else if (ch.Queue.Count() < 4) {
                DropQueue(ch);
            }
            ch.EtxSeen = false;
            ch.HeaderPending = true;
            ch.LineBuffer += ctl::STX;
            ch.AddLine(std::move(ch.LineBuffer));
            ch.LineBuffer.clear();
            break;
        case 0x03:
            if ((i > 0 ? text[i - 1] : ch.LastFramedChar) == '>')
                break;  // the end of a prompt, not of a report
            ch.EtxSeen = true;
            ch.LineBuffer += ctl::ETX;
            ch.AddLine(std::move(ch.LineBuffer));
            // The ACK waits until the report is stored (SendDueAcks).
            ch.Acks.Framed(mode != SourceMode::Zmp && options_.AllowAckn && link ? ch.Connection : 0);
            ch.LineBuffer.clear();
            if (ch.ChannelReportCount < MaxChannelReportCount)
                ++ch.ChannelReportCount;
            events_.ReportEnded(ch);
            break;
        case 0x0A:
            EndOfLine(ch);
            break;
        default:
            // Past the two characters of an answer-back request, the rest of
            // the run goes in at once.
            if (ch.LineBuffer.size() >= 2) {
                std::size_t end = i + 1;
                while (end < text.size() && !kFramingChars[static_cast<unsigned char>(text[end])])
                    ++end;
                const std::size_t room = QueueCharLimit - std::min(ch.LineBuffer.size(), QueueCharLimit);
                ch.LineBuffer.append(text.substr(i, std::min(end - i, room)));
                i = end - 1;
                break;
            }
            // A source that never ends its line must not grow the buffer
            // without bound; a longer line could not stay queued anyway.
            if (ch.LineBuffer.size() < QueueCharLimit)
                ch.LineBuffer += c;
            if (ch.LineBuffer.size() == 2 && ch.LineBuffer[0] == ctl::ESC && ch.LineBuffer[1] == '\x05') {
                if (mode != SourceMode::Zmp && link)
                    link->Send(options_.AnswerBack);
                ch.LineBuffer.clear();
            }
            break;
        }
    }
    if (!text.empty())
        ch.LastFramedChar = text.back();
}

void ChannelFramer::EndOfLine(MultiPortChannel& ch)
{
    std::string line;
    line.swap(ch.LineBuffer);
    bool drop = false;
    if (!line.empty() && line[0] == ctl::ESC && !ch.EtxSeen) {
        bool removed = false;
        for (std::string_view prefix : {std::string_view("\x1B[s"), std::string_view("\x1B[1w"), std::string_view("\x1BP\x12")}) {
            if (line.starts_with(prefix)) {
                line.erase(0, prefix.size());
                removed = true;
            }
        }
        if (removed && line.empty())
            drop = true;
        else if (ch.HeaderPending) {
            if (line.size() < 16)
                drop = true;
            else
                ch.HeaderPending = false;
        }
    }
    if (drop)
        return;
    if (ch.Queue.Count() > 0 || line.size() >= 2) {
        ch.AddLine(std::move(line));
        if (ch.QueuedChars > QueueCharLimit) {
            // Complete reports were framed (and owe their ACKs): only what
            // follows the last of them goes.
            ch.DropAfterLastEnd();
            ch.Drops.Count(DropCause::OverCharLimit);
            ch.HeaderPending = false;
            ch.EtxSeen = false;
        }
    }
}

bool ZmpCountdownTick(MultiPortChannel& ch)
{
    if (ch.ZmpCountdown <= 0)
        return false;
    if (--ch.ZmpCountdown > 0 || ch.LoginState == 0)
        return false;
    ch.LoginState = 0;
    ch.MmcSkipping = false;
    return true;
}

bool MmcKeepAliveTick(MultiPortChannel& ch)
{
    if (++ch.IdleMinutes < MmcKeepAliveMinutes)
        return false;
    ch.IdleMinutes = 0;
    // A source set to both modes speaks ZMP: no MMC dialogue answers the
    // ESC, so neither is its log-in made again (report text would be taken
    // for prompts and answered with passwords) nor a working connection
    // taken for a stalled log-in.
    if (ch.Mode == SourceMode::Zmp)
        return true;
    ch.LoginState = 1;
    if (ch.Mode == SourceMode::Mmc)
        ch.LoginTimeout = LoginTimeoutSeconds;
    return true;
}

bool LoginTimeoutTick(MultiPortChannel& ch, bool connected)
{
    if (!connected)
        ch.LoginTimeout = 0;
    if (ch.LoginTimeout <= 0)
        return false;
    return --ch.LoginTimeout == 0;
}

void StartSourceDialogue(MultiPortChannel& ch, SourceMode mode, const std::string& logOnScript, SourceLink& link,
                         int16_t& zmpProcess, const std::function<void(int)>& pause)
{
    switch (mode) {
    case SourceMode::Zmp:
        if (zmpProcess == 0)
            zmpProcess = ChooseZmpProcess(CurrentClock().Now().time());
        link.Send(ZmpSessionOpen(static_cast<uint16_t>(zmpProcess)));
        ch.LoginState = 1;
        ch.ZmpCountdown = ZmpKeepAliveSeconds;
        ch.LoginTimeout = LoginTimeoutSeconds;
        break;
    case SourceMode::Mmc: {
        // Not on a connection that ended meanwhile: what it sent is report
        // text, not dialogue. Nor on one that opened meanwhile: it started
        // its own dialogue.
        const uint32_t connection = ch.Connection;
        const auto gone = [&ch, connection] { return ch.ConnectionEnded || ch.Connection != connection; };
        WaitTicks(9, gone);
        if (gone())
            break;
        ch.LoginState = 1;
        ch.LoginTimeout = LoginTimeoutSeconds;
        link.Send(std::string_view(&ctl::ESC, 1));
        break;
    }
    case SourceMode::Plain:
        if (logOnScript.empty())
            break;
        for (const LogOnUnit& unit : ParseLogOnScript(logOnScript)) {
            if (unit.Pause)
                pause(LogOnPauseTicks);
            else
                link.Send(unit.Bytes);
        }
        // What came in while the script was typed is its echo; the reports
        // the last connection left, its cut one among them, are kept.
        ch.DropAfterLastEnd();
        break;
    }
}

void SendDueAcks(MultiPortChannel& ch, SourceLink* link)
{
    const int due = ch.Acks.TakeDue(ch.Connection);
    if (due > 0 && link)
        link->Send(std::string(static_cast<std::size_t>(due), ctl::ACK));
}

void BlockingTickPause(int ticks) { std::this_thread::sleep_for(std::chrono::milliseconds(ticks * kTickMs)); }

} // namespace kestova
