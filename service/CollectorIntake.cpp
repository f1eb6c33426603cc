#include "service/CollectorIntake.h"

#include "core/TextRoutines.h"
#include "core/port/ReportFraming.h"
#include "core/store/ReportSink.h"
#include "platform/SocketErrors.h"
#include "platform/TickWait.h"
#include "service/CollectorService.h"
#include "service/EventLog.h"

namespace kestova {

namespace {

// Report ends counted per source before the count starts again at 1.
constexpr uint32_t kReceivedWrap = 99999999;
// Bytes taken from a source per receive.
constexpr std::size_t kReceiveChunk = 8193;
// Empty lines the store writer gets after each report.
constexpr int kTrailingEmptyLines = 2;

std::string NN(int n) { return WordToText(static_cast<uint16_t>(n), 2, true); }

std::string Target(const SourceSocket& socket) { return socket.Host() + ":" + std::to_string(socket.Port()); }

} // namespace

CollectorIntake::CollectorIntake(TKestova_Service& service, ReportSink& store, ServiceLink& link)
    : service_(service), store_(store), link_(link)
{
    for (int n = 1; n <= MultiPortSourceCount; ++n) {
        auto socket = std::make_unique<SourceSocket>();
        socket->OnConnect = [this, n] { RunLogged([&] { ClientSocketConnect(n); }); };
        socket->OnDisconnect = [this, n] { RunLogged([&] { ClientSocketDisconnect(n); }); };
        socket->OnError = [this, n](int code) { RunLogged([&] { ClientSocketError(n, code); }); };
        socket->OnRead = [this, n] { RunLogged([&] { ClientSocketRead(n); }); };
        sockets_[static_cast<std::size_t>(n)] = std::move(socket);
    }
    connectState_.fill(ConnectIdle);
    options_.AnswerBack = MakeAnswerBack(DefaultTerminalIdent);
}

CollectorIntake::~CollectorIntake()
{
    for (auto& socket : sockets_)
        if (socket)
            socket->CloseSilently();
}

MultiPortChannel* CollectorIntake::Channel(int n)
{
    CollectorRunState* run = service_.Run();
    return run ? run->Channels.at(static_cast<std::size_t>(n)).get() : nullptr;
}

const TMultiPortSource& CollectorIntake::Source(int n) const
{
    return service_.Settings().MultiPortSources.at(static_cast<std::size_t>(n));
}

SourceMode CollectorIntake::Mode(int n) const { return ModeOf(Source(n).Zmp, Source(n).MMC); }

uint16_t CollectorIntake::TargetPort(int n) const
{
    return Source(n).Zmp ? zmpPort_ : static_cast<uint16_t>(Source(n).Port);
}

void CollectorIntake::SyncOptions()
{
    const CollectorSettings& s = service_.Settings();
    options_.AllowAckn = s.AllowAckn;
    options_.ZmpLogin = s.ZmpLogin;
}

// ---------------------------------------------------------------- connections

void CollectorIntake::ResetSources()
{
    CollectorRunState* run = service_.Run();
    if (!run)
        return;
    SyncOptions();
    framer_ = std::make_unique<ChannelFramer>(options_, static_cast<FramingEvents&>(*this), run->IntakeLock);
    assembler_ =
        std::make_unique<ReportAssembler>(run->MultiPortQueue, run->IntakeLock, static_cast<AssemblyEvents&>(*this));
    connectState_.fill(ConnectIdle);
    receivedCount_.fill(0);
    lost_.fill(false);
    movedSummary_.clear();
    unstoredSummaries_.clear();
}

void CollectorIntake::ApplySocket(int n)
{
    CollectorRunState* run = service_.Run();
    const TMultiPortSource& source = Source(n);
    if (!run || !source.Active)
        return;
    auto& ch = run->Channels.at(static_cast<std::size_t>(n));
    if (!ch) {
        ch = std::make_unique<MultiPortChannel>(n);
        ch->Mode = Mode(n);
    }
    SourceSocket& socket = Socket(n);
    if (socket.Connected() && socket.Host() == source.Address && socket.Port() == TargetPort(n))
        return;
    // A connection that ended since the last pump pass keeps the line it
    // had begun: its cut report ends with it at the next framing, and the
    // next connection starts afresh all the same.
    const bool ended = ch->ConnectionEnded;
    socket.Close();
    if (!ended)
        ch->LineBuffer.clear();
    socket.SetTarget(source.Address, TargetPort(n), true);
    service_.Parameters()->SetSourceState(n, '1');
    connectState_[static_cast<std::size_t>(n)] = ConnectOpening;
    if (!socket.Open())
        EventLog().LogMessage("Source " + NN(n) + " has no address to connect to", EventError);
}

void CollectorIntake::CloseSources()
{
    // What the sources sent is stored and acknowledged while they can still
    // hear it: a source waiting for its ACK would send it again. Not inside
    // a handler, whose pass may be half done; the stop stores it then.
    if (service_.Run() && framer_ && !service_.InHandler()) {
        for (int n = 1; n <= MultiPortSourceCount; ++n)
            Socket(n).ReadDry();
        StoreAllReceived(*service_.Run());
        SendAcksAndLogDrops();
        // The viewers are still there to hear of these reports.
        link_.HandleServerBuffer(service_.Run()->ServerSendQueue);
    }
    for (int n = 1; n <= MultiPortSourceCount; ++n)
        Socket(n).Close();
}

void CollectorIntake::ClientSocketConnect(int n)
{
    MultiPortChannel* ch = Channel(n);
    if (service_.ServiceStopping() || !ch)
        return;
    TKestova_Service::HandlerScope scope(service_);
    if (framer_)
        framer_->BeginConnection(*ch, Mode(n));
    else
        ch->ResetForNewConnection();
    uint8_t& state = connectState_[static_cast<std::size_t>(n)];
    if (state == ConnectConnected)
        return;
    state = ConnectConnected;
    service_.Parameters()->SetSourceState(n, '2');
    if (lost_[static_cast<std::size_t>(n)]) {
        lost_[static_cast<std::size_t>(n)] = false;
        EventLog().LogMessage("Source " + NN(n) + ": connection to " + Target(Socket(n)) + " regained",
                              EventInformation);
    }
    SyncOptions();
    StartSourceDialogue(*ch, Mode(n), Source(n).LogOn, Socket(n), service_.Settings().ZMP_Process, scriptPause_);
}

void CollectorIntake::ClientSocketDisconnect(int n)
{
    if (MultiPortChannel* ch = Channel(n))
        ch->ConnectionEnded = true;
    if (service_.ServiceStopping() || !Source(n).Active)
        return;
    TKestova_Service::HandlerScope scope(service_);
    ShowDisConnect(n);
}

// A lost connection is logged once and its return once; the failed
// attempts in between are not.
void CollectorIntake::ShowDisConnect(int n)
{
    if (connectState_[static_cast<std::size_t>(n)] == ConnectConnected) {
        lost_[static_cast<std::size_t>(n)] = true;
        EventLog().LogMessage("Source " + NN(n) + ": connection to " + Target(Socket(n)) + " lost", EventWarning);
    }
    receivedCount_[static_cast<std::size_t>(n)] = 0;
    service_.Parameters()->SetReceivedCount(n, 0);
    service_.Parameters()->SetSourceState(n, '3');
    connectState_[static_cast<std::size_t>(n)] = ConnectClosed;
}

// Refused connections (10061) are the usual state of a source that is down;
// the event log drops them.
void CollectorIntake::ClientSocketError(int n, int code)
{
    if (service_.ServiceStopping())
        return;
    TKestova_Service::HandlerScope scope(service_);
    const SourceSocket& socket = Socket(n);
    EventLog().LogMessage("Asynchronous socket error " + std::to_string(code) + " on source " + NN(n) + " ("
                              + socket.Host() + ":" + std::to_string(socket.Port()) + "): " + WinsockErrorText(code),
                          EventError);
    // An error on an established connection ends it.
    if (Source(n).Active && connectState_[static_cast<std::size_t>(n)] == ConnectConnected)
        Socket(n).Close();
}

// Also while the service stops: what the sockets still hold when they close
// is kept, and the stop stores it.
void CollectorIntake::ClientSocketRead(int n)
{
    CollectorRunState* run = service_.Run();
    MultiPortChannel* ch = Channel(n);
    if (!ch || !assembler_)
        return;
    std::lock_guard lock(run->IntakeLock);
    if (assembler_->SourceHeld(*ch) && !Socket(n).Draining())
        return;
    Socket(n).ReadInto(ch->ReceiveBuffer, kReceiveChunk);
}

// Sources left unread while their channel was held, once it is no longer.
void CollectorIntake::ReadHeldSources()
{
    for (int n = 1; n <= MultiPortSourceCount; ++n)
        if (Socket(n).HasUnread())
            ClientSocketRead(n);
}

void CollectorIntake::SupervisorTime1Timer()
{
    for (int n = 1; n <= MultiPortSourceCount; ++n) {
        MultiPortChannel* ch = Channel(n);
        if (!ch)
            continue;
        if (ZmpCountdownTick(*ch))
            Socket(n).Send(ZmpKeepAlive());
        if (LoginTimeoutTick(*ch, Socket(n).Connected())) {
            EventLog().LogMessage("Source " + NN(n) + ": the log-in did not complete; the connection is closed",
                                  EventWarning);
            Socket(n).Close();
        }
    }
}

// ---------------------------------------------------------------- framing and pump

void CollectorIntake::ReportEnded(MultiPortChannel& ch)
{
    uint32_t& count = receivedCount_.at(static_cast<std::size_t>(ch.Number));
    count = count >= kReceivedWrap ? 1 : count + 1;
    service_.Parameters()->SetReceivedCount(ch.Number, count);
}

void CollectorIntake::BeforeZmpAnswer(const MultiPortChannel& ch)
{
    if (!service_.ServiceStopping())
        WaitTicks(2, [&ch] { return AnswerWaitOver(ch); });
}

void CollectorIntake::LineMoved(MultiPortChannel&, int k, const std::string& line)
{
    if (k == 1)
        movedSummary_.clear();
    if (summary_.Add(k, line))
        movedSummary_ = summary_.Text();
}

// Viewers hear of a report once it is in the day store; a report the store
// keeps for a later try is announced then, one it drops never.
void CollectorIntake::ReportMoved(MultiPortChannel&)
{
    unstoredSummaries_.push_back(std::move(movedSummary_));
    movedSummary_.clear();
}

void CollectorIntake::ReportDone(MultiPortChannel&, bool stored)
{
    if (unstoredSummaries_.empty())
        return;
    std::string text = std::move(unstoredSummaries_.front());
    unstoredSummaries_.pop_front();
    if (stored && !text.empty())
        if (CollectorRunState* run = service_.Run())
            run->ServerSendQueue.Add(text);
}

void CollectorIntake::TreatQueues()
{
    SyncOptions();
    for (int n = 1; n <= MultiPortSourceCount; ++n)
        if (MultiPortChannel* ch = Channel(n))
            framer_->TreatQueue(*ch, Mode(n), &Socket(n));
}

// The stop: everything received is framed, and every complete report stored.
void CollectorIntake::StoreAllReceived(CollectorRunState& run)
{
    TreatQueues();
    PutReps(true);
    const StorePass pass(store_);
    assembler_->HandOverAll(run.ReportLines, store_, kTrailingEmptyLines);
}

// A pump pass takes one report per source (more from a long backlog); the
// stop drains every source.
void CollectorIntake::PutReps(bool drain)
{
    for (int n = 1; n <= MultiPortSourceCount; ++n) {
        MultiPortChannel* ch = Channel(n);
        if (!ch || ch->ChannelReportCount <= 0)
            continue;
        if (drain)
            assembler_->PutAllReps(*ch);
        else
            assembler_->PutRep(*ch, service_.ServiceStopping());
    }
}

void CollectorIntake::Timer10MsecTimer()
{
    CollectorRunState* run = service_.Run();
    if (!run || !framer_)
        return;
    TreatQueues();
    PutReps(false);
    {
        const StorePass pass(store_);
        assembler_->HandOver(run->ReportLines, store_, kTrailingEmptyLines, HandOverLinesPerPass);
    }
    ReadHeldSources();
    link_.HandleServerBuffer(run->ServerSendQueue);
    link_.GrantWaitingViewers();
    SendAcksAndLogDrops();
}

// Last in a pass, when its reports are in the day store: their ACKs, and
// what the rules dropped.
void CollectorIntake::SendAcksAndLogDrops()
{
    for (int n = 1; n <= MultiPortSourceCount; ++n) {
        MultiPortChannel* ch = Channel(n);
        if (!ch)
            continue;
        SendDueAcks(*ch, &Socket(n));
        LogDrops(n, ch->Drops.Due());
    }
}

void CollectorIntake::LogDrops(int n, const std::string& dropped)
{
    if (!dropped.empty())
        EventLog().LogMessage("Source " + NN(n) + ": " + dropped, EventWarning);
}

void CollectorIntake::StoreFramedReports()
{
    CollectorRunState* run = service_.Run();
    if (!run || !framer_)
        return;
    // The sources are closed: reports they left unfinished end here.
    for (int n = 1; n <= MultiPortSourceCount; ++n)
        if (MultiPortChannel* ch = Channel(n))
            ch->ConnectionEnded = true;
    StoreAllReceived(*run);
    assembler_->DropUnstored();
    unstoredSummaries_.clear();
    // What was dropped, whether or not a minute has passed.
    for (int n = 1; n <= MultiPortSourceCount; ++n)
        if (MultiPortChannel* ch = Channel(n))
            LogDrops(n, ch->Drops.Take());
}

} // namespace kestova
