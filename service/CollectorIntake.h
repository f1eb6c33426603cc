#pragma once
// The collector's 32 report sources and its 10 ms report pump: the source
// pass opens and re-opens connections, the socket events keep what each
// source sends and publish its status, the shared framing and report
// assembly turn it into complete reports, which go to the store writer,
// and each report's summary line goes to the viewers.

#include "core/MultiPortSource.h"
#include "core/multiport/ChannelFramer.h"
#include "core/multiport/ReportAssembly.h"
#include "core/multiport/SourceSocket.h"
#include "core/multiport/ZmpProtocol.h"
#include "service/ServiceLink.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace kestova {

struct CollectorRunState;
class ReportSink;
class TKestova_Service;

// ConnectState of a source.
enum : uint8_t { ConnectOpening = 0, ConnectConnected = 1, ConnectIdle = 2, ConnectClosed = 3 };

class CollectorIntake : private FramingEvents, private AssemblyEvents {
public:
    // The service gives the settings, the status values and, from its start
    // to its stop, the queues and channels.
    CollectorIntake(TKestova_Service& service, ReportSink& store, ServiceLink& link);
    ~CollectorIntake() override;
    CollectorIntake(const CollectorIntake&) = delete;
    CollectorIntake& operator=(const CollectorIntake&) = delete;

    // ZMP sources connect here (44299; tests run their exchange elsewhere).
    void SetZmpPort(uint16_t port) { zmpPort_ = port; }
    // The "~" pause of log-on scripts; blocks without serving events.
    void SetScriptPause(std::function<void(int ticks)> pause) { scriptPause_ = std::move(pause); }

    // Service start: every source idle, nothing received.
    void ResetSources();
    // One active source of a source pass: a working connection is left
    // alone, anything else is closed and opened again.
    void ApplySocket(int n);
    // Service stop: every connection ends; what was received stays.
    void CloseSources();
    // Once a second: the one ZMP keep-alive, and a log-in that has stalled
    // is closed so that the next pass connects afresh.
    void SupervisorTime1Timer();
    // One pass of the 10 ms pump: framing, report assembly, at most 1001
    // lines to the store, one batch of summaries, the lock grant, then the
    // ACKs of the reports now stored and the drops due to be logged.
    void Timer10MsecTimer();
    // Service stop, once the sources are closed: every complete report that
    // was received is framed and stored.
    void StoreFramedReports();

    SourceSocket& Socket(int n) { return *sockets_.at(static_cast<std::size_t>(n)); }
    // Null until the first pass applies the source, and after the stop.
    MultiPortChannel* Channel(int n);
    uint8_t ConnectState(int n) const { return connectState_.at(static_cast<std::size_t>(n)); }
    uint32_t ReceivedCount(int n) const { return receivedCount_.at(static_cast<std::size_t>(n)); }

private:
    const TMultiPortSource& Source(int n) const;
    SourceMode Mode(int n) const;
    uint16_t TargetPort(int n) const;
    void SyncOptions();
    void TreatQueues();
    void PutReps(bool drain);
    void StoreAllReceived(CollectorRunState& run);
    void SendAcksAndLogDrops();
    void LogDrops(int n, const std::string& dropped);

    void ClientSocketConnect(int n);
    void ClientSocketDisconnect(int n);
    void ClientSocketError(int n, int code);
    void ClientSocketRead(int n);
    void ReadHeldSources();
    void ShowDisConnect(int n);

    // FramingEvents
    void ReportEnded(MultiPortChannel& ch) override;
    void BeforeZmpAnswer(const MultiPortChannel& ch) override;
    // AssemblyEvents
    void LineMoved(MultiPortChannel& ch, int k, const std::string& line) override;
    void ReportMoved(MultiPortChannel& ch) override;
    void ReportDone(MultiPortChannel& ch, bool stored) override;

    TKestova_Service& service_;
    ReportSink& store_;
    ServiceLink& link_;

    FramingOptions options_;
    // Bound to the queues and intake lock of the run; made at the start.
    std::unique_ptr<ChannelFramer> framer_;
    std::unique_ptr<ReportAssembler> assembler_;
    ReportSummaryLine summary_;
    // The summary of the report being moved (empty when it has none), then
    // one per moved report until the store has it.
    std::string movedSummary_;
    std::deque<std::string> unstoredSummaries_;

    std::array<std::unique_ptr<SourceSocket>, MultiPortSourceCount + 1> sockets_;
    std::array<uint8_t, MultiPortSourceCount + 1> connectState_{};
    std::array<uint32_t, MultiPortSourceCount + 1> receivedCount_{};
    // A connection was lost and has not come back yet.
    std::array<bool, MultiPortSourceCount + 1> lost_{};
    uint16_t zmpPort_ = ZmpTcpPort;
    std::function<void(int)> scriptPause_ = BlockingTickPause;
};

} // namespace kestova
