#include "core/multiport/MultiPortIntake.h"

#include "core/TextRoutines.h"
#include "core/multiport/ZmpProtocol.h"
#include "core/store/ReportSink.h"
#include "platform/Clock.h"
#include "platform/ErrorLog.h"
#include "platform/ScopedFlag.h"
#include "platform/SocketErrors.h"
#include "platform/TickWait.h"

#include <QDateTime>

namespace kestova {

namespace {

std::string NN(int n) { return WordToText(static_cast<uint16_t>(n), 2, true); }

std::string Trimmed(const std::string& s)
{
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

// The name as it is stored: trimmed and cut to the table's width, so an
// over-long name compares equal to its stored form.
std::string StoredName(const std::string& edit)
{
    std::string name = Trimmed(edit);
    if (name.size() > ExchangeNameWidth)
        name.resize(ExchangeNameWidth);
    return name;
}

std::string Upper8(const std::string& s) { return UpperStr(s).substr(0, 8); }

// A port outside the range the settings keep is taken as the default 23.
// Ports above 32767 come only from the settings file, held in 16 bits.
int16_t PortFromText(const std::string& text)
{
    const int32_t value = TextToLong(text);
    return value >= 0 && value <= 65535 ? static_cast<int16_t>(value) : int16_t{23};
}

std::string PortText(int16_t port) { return LongToText(static_cast<uint16_t>(port), 5, false); }

template <typename F>
void Guarded(const char* name, F&& work)
{
    try {
        work();
    } catch (...) {
        RecordException(name, std::current_exception());
    }
}

} // namespace

MultiPortIntake::MultiPortIntake(ViewerSettings& settings, ExchangeNameList& names, ReportSink& sink,
                                 TThreadStringList& multiPortQueue, TThreadStringList& reportLines,
                                 std::mutex& multiPortLock, MultiPortHost& host)
    : settings_(settings), names_(names), sink_(sink), reportLines_(reportLines), lock_(multiPortLock), host_(host),
      answerBack_(MakeAnswerBack(DefaultTerminalIdent)), framer_(options_, *this, multiPortLock),
      assembler_(multiPortQueue, multiPortLock, *this)
{
    ScopedFlag busy(connectCycleBusy_);
    for (int n = 1; n <= Channel33; ++n)
        channels_[static_cast<std::size_t>(n)] = std::make_unique<MultiPortChannel>(n);
    edits_.Userid = settings_.ZmpLogin.Userid;
    edits_.Password = settings_.ZmpLogin.Password.empty() ? std::string() : PasswordMask;
    edits_.Ldev = settings_.ZmpLogin.Ldev;
    edits_.CreateDebugWindows = settings_.CreateDebugWindows;
    for (int n = 1; n <= MultiPortSourceCount; ++n) {
        portState_[static_cast<std::size_t>(n)] = 2;
        const TMultiPortSource& s = Source(n);
        SourceRow& row = Row(n);
        row.Act = s.Active;
        row.Host = s.Address;
        row.PortText = PortText(s.Port);
        row.LogOnText = s.LogOn;
        row.ZmpBox = s.Zmp;
        row.MmcBox = s.MMC;
        auto socket = std::make_unique<SourceSocket>();
        socket->SetTarget(s.Address, static_cast<uint16_t>(s.Port));
        socket->OnConnect = [this, n] { ClientSocketConnect(n); };
        socket->OnDisconnect = [this, n] { ClientSocketDisconnect(n); };
        socket->OnError = [this, n](int code) { ClientSocketError(n, code); };
        socket->OnRead = [this, n] { ClientSocketRead(n); };
        sockets_[static_cast<std::size_t>(n)] = std::move(socket);
        Channel(n).Mode = Mode(n);
    }
    UpdateExchangeName();
    SyncOptions();
}

MultiPortIntake::~MultiPortIntake()
{
    multiPortClosing_ = true;
    for (auto& socket : sockets_)
        if (socket)
            socket->CloseSilently();
}

void MultiPortIntake::FormDestroy()
{
    host_.WriteMultiPortSection();
    StoreReceived();
    multiPortClosing_ = true;
    ApplyClick();
}

std::string MultiPortIntake::DateTime()
{
    return CurrentClock().Now().toString(QStringLiteral("yy/MM/dd-hh:mm:ss")).toStdString();
}

SourceMode MultiPortIntake::Mode(int n)
{
    if (n == Channel33)
        return SourceMode::Plain;
    return ModeOf(Source(n).Zmp, Source(n).MMC);
}

void MultiPortIntake::SyncOptions()
{
    options_.AllowAckn = settings_.AllowAckn;
    options_.AnswerBack = answerBack_;
    options_.ZmpLogin = settings_.ZmpLogin;
}

void MultiPortIntake::Log(const std::string& text)
{
    eventLog_.push_back(DateTime() + text);
    if (view_)
        view_->EventLogChanged();
}

void MultiPortIntake::RowChanged(int n)
{
    if (view_)
        view_->RowChanged(n);
}

void MultiPortIntake::UpdateExchangeName()
{
    for (int n = 1; n <= MultiPortSourceCount; ++n) {
        Row(n).Name = Name(n);
        RowChanged(n);
    }
}

// ---------------------------------------------------------------- Apply

void MultiPortIntake::ApplyClick()
{
    Guarded("ApplyClick", [this] {
        connectPauseBase_ = 1;
        settings_.ZmpLogin.Userid = Upper8(edits_.Userid);
        edits_.Userid = settings_.ZmpLogin.Userid;
        if (edits_.Password != PasswordMask) {
            settings_.ZmpLogin.Password = Upper8(edits_.Password);
            if (!settings_.ZmpLogin.Password.empty())
                edits_.Password = PasswordMask;
        }
        settings_.CreateDebugWindows = edits_.CreateDebugWindows;
        settings_.ZmpLogin.Ldev = Upper8(edits_.Ldev);
        edits_.Ldev = settings_.ZmpLogin.Ldev;
        SyncOptions();
        if (view_)
            view_->EditsChanged();
        host_.WriteMultiPortSection();
        const ExchangeNameList before = names_;
        for (int n = 1; n <= MultiPortSourceCount; ++n)
            ApplySource(n);
        host_.WriteMultiPortSection();
        // An applied name is in use at once; the file is read back by the
        // filter dialog's Cancel, which would take it away again.
        if (names_ != before)
            host_.SaveExchangeNames();
    });
    connectCycleIndex_ = 0;
    if (!multiPortClosing_)
        Timer01secTimer();
}

void MultiPortIntake::ApplySource(int n)
{
    SourceRow& row = Row(n);
    TMultiPortSource& source = Source(n);
    SourceSocket& socket = Socket(n);
    MultiPortChannel& ch = Channel(n);

    if (Trimmed(row.PortText).empty())
        row.PortText = "23";
    const bool scriptStored = row.LogOnText.find('/') == std::string::npos;
    const std::string name = StoredName(row.Name);
    const bool changed = row.Host != source.Address || Name(n) != name || (scriptStored && row.LogOnText != source.LogOn);
    // A script with "/" in it is typed but not kept in the settings.
    if (scriptStored)
        source.LogOn = row.LogOnText;
    if (changed)
        deferredApply_ = true;
    source.Address = row.Host;
    Name(n) = name;
    row.Name = name;
    source.Port = PortFromText(row.PortText);
    if (TextToLong(row.PortText) != static_cast<uint16_t>(source.Port))
        row.PortText = PortText(source.Port);

    if (multiPortClosing_) {
        socket.Close();
        RowChanged(n);
        return;
    }
    uint8_t& state = portState_[static_cast<std::size_t>(n)];
    if (!source.Active && row.Act) {
        // A connection this Apply just ended keeps the line it had begun:
        // its cut report ends with it at the next framing, and the next
        // connection starts afresh all the same.
        if (!ch.ConnectionEnded) {
            ch.LineBuffer.clear();
            ch.Mode = Mode(n);
        }
        if (socket.Connected()) {
            // An attempt that completed after the source was switched off.
            socket.Close();
        } else {
            socket.SetTarget(row.Host, source.Zmp ? zmpPort_ : static_cast<uint16_t>(source.Port));
            if (state != 0)
                Log(" Opening Port " + NN(n) + " " + Name(n));
            state = 0;
            source.Active = true;
        }
    } else if (!row.Act || (changed && row.Act)) {
        socket.Close();
        source.Active = false;
        if (state == 0)
            Log(" Closing Port " + NN(n) + " " + Name(n));
        state = 2;
        row.HostColour = row.PortColour = row.NameColour = row.LogOnColour = EditColour::Normal;
        row.NameTextWhite = false;
    }
    RowChanged(n);
}

void MultiPortIntake::ActClicked(int n, bool checked)
{
    Row(n).Act = checked;
    ApplyClick();
}

void MultiPortIntake::ToggleZmp(int n, bool checked) { ToggleMode(n, true, checked); }
void MultiPortIntake::ToggleMmc(int n, bool checked) { ToggleMode(n, false, checked); }

void MultiPortIntake::ToggleMode(int n, bool zmpBox, bool checked)
{
    SourceRow& row = Row(n);
    TMultiPortSource& source = Source(n);
    deferredApply_ = true;
    (zmpBox ? row.ZmpBox : row.MmcBox) = checked;
    (zmpBox ? source.Zmp : source.MMC) = checked;
    // The two modes exclude each other; a change of mode switches the source off.
    if (checked) {
        (zmpBox ? row.MmcBox : row.ZmpBox) = false;
        (zmpBox ? source.MMC : source.Zmp) = false;
    }
    const bool wasActive = row.Act;
    row.Act = false;
    RowChanged(n);
    if (wasActive)
        ApplyClick();
}

// ---------------------------------------------------------------- connection cycle

void MultiPortIntake::Timer01secTimer()
{
    if (Closing())
        return;
    if (!connectCycleBusy_) {
        ScopedFlag busy(connectCycleBusy_);
        if (view_)
            view_->CycleTick(connectCycleIndex_);
        Guarded("Timer01secTimer", [this] {
            if (connectPause_ > 0) {
                --connectPause_;
            } else {
                connectAttemptMade_ = false;
                while (!connectAttemptMade_) {
                    ++connectCycleIndex_;
                    if (connectCycleIndex_ >= 1 && connectCycleIndex_ <= MultiPortSourceCount) {
                        if (Source(connectCycleIndex_).Active)
                            OpenSource(connectCycleIndex_);
                    } else {
                        connectAttemptMade_ = true;
                    }
                }
            }
        });
        bool trimmed = false;
        while (eventLog_.size() > EventLogLines) {
            eventLog_.pop_front();
            trimmed = true;
        }
        if (trimmed && view_)
            view_->EventLogChanged();
        if (connectCycleIndex_ > MultiPortSourceCount)
            connectCycleIndex_ = 0;
    }
    if (deferredApply_) {
        deferredApply_ = false;
        ApplyClick();
        connectCycleIndex_ = 0;
    }
}

void MultiPortIntake::OpenSource(int n)
{
    SourceSocket& socket = Socket(n);
    const TMultiPortSource& source = Source(n);
    if (socket.Connected()) {
        // Not while report ends wait for theirs, nor while received bytes
        // not framed yet may hold one: the source would take it for the ACK
        // of a report not stored yet.
        const MultiPortChannel& ch = Channel(n);
        // A CR the MMC cut holds for its LF ends no report.
        const bool endsMayWait = ch.Acks.Waiting() || !ch.ReceiveBuffer.empty()
                                 || !(ch.WorkBuffer.empty() || ch.WorkBuffer == "\r") || socket.HasUnread();
        if (settings_.AllowAckn && !source.Zmp && !endsMayWait)
            socket.Send(std::string_view(&ctl::ACK, 1));
        return;
    }
    connectAttemptMade_ = true;
    if (source.Zmp)
        socket.SetTarget(socket.Host(), zmpPort_);
    Row(n).HostColour = EditColour::Normal;
    RowChanged(n);
    uint8_t& state = portState_[static_cast<std::size_t>(n)];
    if (state == 2) {
        Log(" Opening Port " + NN(n) + " " + Name(n));
        state = 0;
    }
    socket.Close();
    WaitTicks(3);
    // The wait serves clicks: a source switched off meanwhile is not opened,
    // or it would deliver while its row shows it off.
    if (source.Active)
        socket.Open();  // an address that cannot be used ends in an error event; the pause runs all the same
    connectPause_ = source.Zmp ? 10 * connectPauseBase_ : source.MMC ? 5 * connectPauseBase_ : connectPauseBase_;
}

void MultiPortIntake::ClientSocketConnect(int n)
{
    if (Closing())
        return;
    Guarded("ClientSocketConnect", [this, n] {
        MultiPortChannel& ch = Channel(n);
        framer_.BeginConnection(ch, Mode(n));
        ch.IdleMinutes = 0;
        SourceRow& row = Row(n);
        row.HostColour = row.PortColour = row.NameColour = EditColour::Yellow;
        row.NameTextWhite = false;
        uint8_t& state = portState_[static_cast<std::size_t>(n)];
        if (state == 1) {
            RowChanged(n);
            return;
        }
        connectPauseBase_ = 1;
        Log(" Port " + NN(n) + " Opened " + row.Name);
        row.LogOnColour = EditColour::Yellow;
        state = 1;
        RowChanged(n);
        StartSourceDialogue(ch, Mode(n), row.LogOnText, Socket(n), settings_.ZMP_Process, scriptPause_);
    });
}

void MultiPortIntake::ClientSocketDisconnect(int n)
{
    Channel(n).ConnectionEnded = true;
    if (Closing() || !Source(n).Active)
        return;
    Guarded("ClientSocketDisconnect", [this, n] { ShowDisConnect(n); });
}

void MultiPortIntake::ShowDisConnect(int n)
{
    if (connectPauseBase_ < 20)
        connectPauseBase_ += 2;
    host_.SetStatusLine2(" Remote Disconnect MultiPort=" + NN(n));
    host_.WriteTerminal("\r\n" + NN(n) + ": Remote Disconnect");
    SourceRow& row = Row(n);
    row.NameColour = EditColour::Red;
    row.NameTextWhite = true;
    row.HostColour = row.PortColour = EditColour::Red;
    RowChanged(n);
    if (view_)
        view_->RestoreWindow();
    host_.RepaintTerminal();
    Log(" Port " + NN(n) + " Remote Disconnect " + row.Name);
    portState_[static_cast<std::size_t>(n)] = 3;
}

void MultiPortIntake::ClientSocketError(int n, int code)
{
    if (Closing() || !Source(n).Active)
        return;
    Guarded("ClientSocketError", [this, n, code] {
        Socket(n).Close();
        ShowError(code, n);
        SourceRow& row = Row(n);
        row.HostColour = row.PortColour = row.LogOnColour = EditColour::Red;
        RowChanged(n);
    });
}

void MultiPortIntake::ShowError(int code, int n)
{
    const std::string code5 = WinsockCode5(code % 100000);
    host_.SetStatusLine2(" Error " + code5 + " MultiPort=" + NN(n));
    host_.WriteTerminal("\r\n" + NN(n) + ": Winsock Error : (" + code5 + ") " + WinsockErrorText(code));
    SourceRow& row = Row(n);
    row.NameColour = EditColour::Red;
    row.NameTextWhite = true;
    RowChanged(n);
    if (view_)
        view_->RestoreWindow();
    host_.RepaintTerminal();
    uint8_t& state = portState_[static_cast<std::size_t>(n)];
    if (state == 0 || state == 1) {
        Log(" Port " + NN(n) + " Error " + row.Name);
        state = 2;
    }
}

void MultiPortIntake::Timer1Minute1Timer()
{
    for (int n = 1; n <= MultiPortSourceCount; ++n)
        if (Source(n).MMC && Socket(n).Connected() && MmcKeepAliveTick(Channel(n)))
            Socket(n).Send(std::string_view(&ctl::ESC, 1));
}

void MultiPortIntake::SupervisorTime1Timer()
{
    for (int n = 1; n <= MultiPortSourceCount; ++n) {
        MultiPortChannel& ch = Channel(n);
        if (ZmpCountdownTick(ch))
            Socket(n).Send(ZmpKeepAlive());
        if (LoginTimeoutTick(ch, Socket(n).Connected()) && !Closing()) {
            // A log-in that stalls is made again on a new connection.
            Log(" Port " + NN(n) + " Login Timeout " + Row(n).Name);
            Socket(n).Close();
        }
    }
}

// ---------------------------------------------------------------- data path

// While closing only what a socket gives up as it ends or as the stop reads
// it dry: the stop stores that.
void MultiPortIntake::ClientSocketRead(int n)
{
    if (Closing() && !Socket(n).Draining())
        return;
    MultiPortChannel& ch = Channel(n);
    ch.IdleMinutes = 0;
    std::lock_guard lock(lock_);
    if (assembler_.SourceHeld(ch) && !Socket(n).Draining())
        return;
    Socket(n).ReadInto(ch.ReceiveBuffer, ReadChunk);
}

void MultiPortIntake::FromFile33Read(const TThreadStringList& list)
{
    if (Closing())
        return;
    MultiPortChannel& ch = Channel(Channel33);
    ch.IdleMinutes = 0;
    std::lock_guard lock(lock_);
    for (int i = 0; i < list.Count(); ++i) {
        ch.ReceiveBuffer += list.Get(i);
        ch.ReceiveBuffer += '\n';
    }
}

void MultiPortIntake::Timer10MsecTimer()
{
    if (Closing())
        return;
    Guarded("Timer10MsecTimer", [this] {
        FrameReceived();
        for (int n = 1; n <= Channel33; ++n)
            if (Channel(n).ChannelReportCount > 0)
                assembler_.PutRep(Channel(n), Closing());
        host_.RepaintBehavior();
        {
            const StorePass pass(sink_);
            assembler_.HandOver(reportLines_, sink_);
        }
        // Sources left unread while their channel was held.
        for (int n = 1; n <= MultiPortSourceCount; ++n)
            if (Socket(n).HasUnread())
                ClientSocketRead(n);
        SendAcksAndLogDrops();
    });
}

void MultiPortIntake::FrameReceived()
{
    SyncOptions();
    for (int n = 1; n <= Channel33; ++n)
        framer_.TreatQueue(Channel(n), Channel(n).Mode, n == Channel33 ? nullptr : &Socket(n));
}

// Last in a pass, when its reports are in the day store: their ACKs, and
// what the rules dropped.
void MultiPortIntake::SendAcksAndLogDrops()
{
    for (int n = 1; n <= Channel33; ++n) {
        SendDueAcks(Channel(n), n == Channel33 ? nullptr : &Socket(n));
        if (const std::string dropped = Channel(n).Drops.Due(); !dropped.empty())
            host_.LogError("MultiPort " + NN(n) + ": " + dropped);
    }
}

// The stop stores what the sources sent and sends its ACKs while the sockets
// are still open: a ZMP source, or one that waits for no ACK, never sends it
// again. Each step ends once it gains nothing, so none can hold the close.
void MultiPortIntake::StoreReceived()
{
    ScopedFlag stopping(stopping_);
    Guarded("StoreReceived", [this] {
        // The sources are about to close: reports they left unfinished end
        // here.
        for (int n = 1; n <= MultiPortSourceCount; ++n) {
            Socket(n).ReadDry();
            Channel(n).ConnectionEnded = true;
        }
        FrameReceived();
        for (int n = 1; n <= Channel33; ++n)
            assembler_.PutAllReps(Channel(n));
        {
            const StorePass pass(sink_);
            assembler_.HandOverAll(reportLines_, sink_);
        }
        SendAcksAndLogDrops();
        // What the store could not take goes with the run, and what was
        // dropped is told now, whether or not a minute has passed.
        if (host_.RunEnding()) {
            DropTally unowned;
            unowned.Count(DropCause::NotStored, assembler_.DropUnstored());
            if (const std::string dropped = unowned.Take(); !dropped.empty())
                host_.LogError("MultiPort: " + dropped);
        }
        for (int n = 1; n <= Channel33; ++n)
            if (const std::string dropped = Channel(n).Drops.Take(); !dropped.empty())
                host_.LogError("MultiPort " + NN(n) + ": " + dropped);
    });
}

void MultiPortIntake::BannerTaken(MultiPortChannel& ch, const std::string& shown)
{
    if (ch.Number < 1 || ch.Number > MultiPortSourceCount)
        return;
    Row(ch.Number).LogOnText = shown;
    RowChanged(ch.Number);
}

void MultiPortIntake::BeforeZmpAnswer(const MultiPortChannel& ch)
{
    // The stop frames what is left without serving events meanwhile: what
    // they read could no longer be stored.
    if (!Closing() && !stopping_)
        WaitTicks(2, [&ch] { return AnswerWaitOver(ch); });
}

void MultiPortIntake::LineMoved(MultiPortChannel&, int k, const std::string& line)
{
    if (!settings_.ShortDisplayInOnline) {
        host_.WriteTerminal(line + "\r\n");
    } else {
        switch (k) {
        case 1:
            shortEcho_ = Columns(line, 5, 22) + " " + Columns(line, 35, 42) + " ";
            break;
        case 2:
            host_.WriteTerminal(shortEcho_ + Columns(line, 5, 14) + "\r\n");
            break;
        case 4:
            shortEcho_ = "  " + Columns(line, 5, 22) + " ";
            break;
        case 6:
            host_.WriteTerminal(shortEcho_ + Trimmed(Columns(line, 5, 34)) + "\r\n");
            break;
        case 7:
            host_.WriteTerminal(std::string(44, '-') + "\r\n");
            break;
        default:
            break;
        }
    }
    if (k % 6 == 0)
        host_.RepaintTerminal();
}

void MultiPortIntake::ReportMoved(MultiPortChannel&) { host_.RepaintTerminal(); }

} // namespace kestova
