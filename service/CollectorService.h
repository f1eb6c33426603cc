#pragma once
// The collector's service body: start, the three timers, the source pass,
// stop and the end of the program. Everything runs on the thread of the event
// loop; a stop asked for while a timer or socket handler runs (inside one of
// its event-processing waits) completes once that handler has returned.

#include "platform/FileLock.h"
#include "service/CollectorSettings.h"
#include "service/CollectorStatus.h"
#include "service/CollectorTables.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kestova {

class CollectorParts;

// Where the service finds its program folder and how it judges it.
struct ServiceEnvironment {
    std::string ProgramFolder;  // folder of the program file
    // Arguments other than the program's switches were given.
    bool HasStartParameters = false;
    // False moves the settings to FallbackFolder when there are no start parameters.
    std::function<bool(const std::string&)> IsLocalFolder;
    std::string FallbackFolder;

    // The running program's folder, the platform's local-folder test and fallback.
    static ServiceEnvironment ForThisProgram(bool hasStartParameters);
};

class TKestova_Service : public QObject {
    Q_OBJECT
public:
    static constexpr const char* ServiceName = "Kestova_Service";
    static constexpr const char* DisplayName = "KestovaService";
    static constexpr int16_t FirstApplySeconds = 4;
    // Held in the status folder and in the data folder while the collector runs.
    static constexpr const char* InstanceLockName = "KestovaService.lock";

    TKestova_Service(ServiceEnvironment environment, CollectorParts& parts, QObject* parent = nullptr);
    // Runs ServiceDestroy.
    ~TKestova_Service() override;

    // False when the start failed; the reason is in the event log.
    bool ServiceStart();
    // Stop and shutdown differ only in that a shutdown leaves the sources'
    // last status standing. Stopped() is emitted once the store is freed.
    void ServiceStop();
    void ServiceShutdown();
    // The end of the program: saves the status values once more.
    void ServiceDestroy();

    // The timers' work; tests call these directly.
    void Timer10MsecTimer();
    // How long the pump's timer waits before its next pass.
    int PumpWaitMs() const { return timer10Msec_.interval(); }
    void Timer1SecTimer();
    void Timer60SecTimer();
    // Every second beside Timer1SecTimer: the sources' keep-alives and
    // log-in time-outs (not run again by a source pass).
    void SupervisorTimer();
    // The source pass: the "MultiPort" section is written before and after
    // the 32 sources are applied, then the status is published.
    void Apply();

    // Held by every timer and socket handler while it runs, so the stop
    // frees nothing under it.
    class HandlerScope {
    public:
        explicit HandlerScope(TKestova_Service& service);
        ~HandlerScope();
        HandlerScope(const HandlerScope&) = delete;
        HandlerScope& operator=(const HandlerScope&) = delete;

    private:
        TKestova_Service& service_;
    };

    const std::string& ProgramDir() const { return programDir_; }
    CollectorSettings& Settings() { return settings_; }
    CollectorSettingsFile& SettingsFile() { return settingsFile_; }
    // Exists from the start until the end of the program.
    TParameters* Parameters() { return parameters_.get(); }
    CollectorStoreTables& StoreTables() { return storeTables_; }
    // Queues and locks; null before the start and after the stop.
    CollectorRunState* Run() { return run_.get(); }

    // A timer or socket handler is running (its pass may be half done).
    bool InHandler() const { return handlerDepth_ > 0; }
    // Timers and socket handlers return at once while this is set.
    bool ServiceStopping() const { return serviceStopping_; }
    // Set only once the reports already framed have been stored at a stop;
    // the store writer refuses work from then on.
    bool StoreClosed() const { return storeClosed_; }
    bool IsStopped() const { return stopped_; }
    int16_t ApplyCountdown() const { return applyCountdown_; }

    bool TestLoopActive = false;

signals:
    void Stopped();

private:
    bool TakeInstanceLock(const std::string& folder, FileHandle& held);
    void BeginStop(bool shutdown);
    void FinishStop();
    void CleanupOldDays();
    // False when the status file could not be written.
    bool PublishStatus();
    void WriteMultiPortSection();
    void ReportPendingErrors();
    void StopTimers();
    void LeaveHandler();

    ServiceEnvironment env_;
    CollectorParts& parts_;
    CollectorSettings settings_;
    CollectorSettingsFile settingsFile_{settings_};
    std::unique_ptr<TParameters> parameters_;
    TApplParams applParams_;
    CollectorStoreTables storeTables_;
    std::unique_ptr<CollectorRunState> run_;
    std::string programDir_;
    FileHandle instanceLock_;
    FileHandle dataLock_;

    QTimer timer10Msec_;
    QTimer timer1Sec_;
    QTimer timer60Sec_;

    bool serviceStopping_ = false;
    bool storeClosed_ = false;
    bool stopBegun_ = false;
    bool shutdownStop_ = false;
    bool finishPending_ = false;
    bool stopped_ = false;
    bool destroyed_ = false;
    bool timer1SecBusy_ = false;
    int handlerDepth_ = 0;
    int16_t applyCountdown_ = 0;
    // A failing file is logged once until it works again.
    bool statusWriteFailed_ = false;
    bool settingsWriteFailed_ = false;
};

} // namespace kestova
