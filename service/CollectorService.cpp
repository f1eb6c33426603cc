#include "service/CollectorService.h"

#include "core/TextRoutines.h"
#include "platform/Clock.h"
#include "platform/ErrorLog.h"
#include "platform/FileLock.h"
#include "platform/FolderPath.h"
#include "platform/Paths.h"
#include "platform/ScopedFlag.h"
#include "platform/TickWait.h"
#include "service/CollectorParts.h"
#include "service/EventLog.h"
#include "service/ServiceLink.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <thread>

namespace kestova {

namespace {

constexpr int kTimer10Ms = 10;
constexpr int kTimer1Ms = 1000;
constexpr int kTimer60Ms = 60000;

std::string IoErrorText()
{
    return LastIoResult ? std::strerror(LastIoResult) : "unknown error";
}

// The port the text names; none for text that is no port number.
std::optional<uint16_t> PortNumber(const std::string& text)
{
    int32_t port = 0;
    if (!StrictTextToLong(text, port) || port < 0 || port > 65535)
        return std::nullopt;
    return static_cast<uint16_t>(port);
}

// Text that is no port number converts to 0, and 0 listens on any free port,
// where no viewer looks: like a number that does not convert, it takes the
// default.
uint16_t ViewerPort(const std::string& text)
{
    return PortNumber(text).value_or(DefaultServicePort);
}

} // namespace

ServiceEnvironment ServiceEnvironment::ForThisProgram(bool hasStartParameters)
{
    ServiceEnvironment env;
    env.ProgramFolder = kestova::ProgramDir();
    env.HasStartParameters = hasStartParameters;
    // The installed service runs as a user who may read the program's folder
    // but not write it: the settings put there still serve.
    env.IsLocalFolder = [](const std::string& folder) {
        return kestova::IsLocalFolder(folder)
               || (IsLocalFileSystem(folder) && FindPathNoCase(folder, CollectorSettingsFile::FileName));
    };
    env.FallbackFolder = FallbackDataDir();
    return env;
}

TKestova_Service::HandlerScope::HandlerScope(TKestova_Service& service) : service_(service)
{
    ++service_.handlerDepth_;
}

TKestova_Service::HandlerScope::~HandlerScope()
{
    service_.LeaveHandler();
}

TKestova_Service::TKestova_Service(ServiceEnvironment environment, CollectorParts& parts, QObject* parent)
    : QObject(parent), env_(std::move(environment)), parts_(parts)
{
    timer10Msec_.setInterval(kTimer10Ms);
    // A coarse timer may fire a millisecond late, on every pass.
    timer10Msec_.setTimerType(Qt::PreciseTimer);
    timer1Sec_.setInterval(kTimer1Ms);
    timer60Sec_.setInterval(kTimer60Ms);
    connect(&timer10Msec_, &QTimer::timeout, this, &TKestova_Service::Timer10MsecTimer);
    connect(&timer1Sec_, &QTimer::timeout, this, &TKestova_Service::Timer1SecTimer);
    connect(&timer1Sec_, &QTimer::timeout, this, &TKestova_Service::SupervisorTimer);
    connect(&timer60Sec_, &QTimer::timeout, this, &TKestova_Service::Timer60SecTimer);
}

TKestova_Service::~TKestova_Service()
{
    ServiceDestroy();
}

bool TKestova_Service::ServiceStart()
{
    try {
        run_ = std::make_unique<CollectorRunState>();
        serviceStopping_ = false;
        storeTables_.InitStoreBuffers();
        StopTimers();
        applyCountdown_ = 0;

        programDir_ = IncludeTrailingSlash(env_.ProgramFolder);
        settingsFile_.ReadPreferences(programDir_);
        if (!settingsFile_.WritePreferences())
            EventLog().LogMessage("Cannot write the settings file " + settingsFile_.SettingsIni.GetFileName() + ": "
                                      + IoErrorText(),
                                  EventWarning);

        // A program folder that cannot serve (network share, not writable)
        // hands the settings over to the fallback folder.
        if (!env_.HasStartParameters && env_.IsLocalFolder && !env_.IsLocalFolder(programDir_))
            programDir_ = IncludeTrailingSlash(env_.FallbackFolder);
        CreateKestovaPath(programDir_);
        CreateKestovaPath(settings_.DataDir);

        settingsFile_.LoadSettings(programDir_);
        // Defaults in place of the settings in force would run the collector
        // without its sources, perhaps on another store.
        if (std::string error = settingsFile_.SettingsIni.ReadErrorText(); !error.empty())
            throw std::runtime_error(error);
        // Protected with another user's key (a foreground run as another
        // user, say): the log-ins would go without it and fail unexplained.
        for (const std::string& key : settingsFile_.UnreadableSecrets())
            EventLog().LogMessage(key + " in " + settingsFile_.SettingsIni.GetFileName()
                                      + " cannot be read with this user's key: enter it again",
                                  EventWarning);
        if (!TakeInstanceLock(settings_.StatusDir, instanceLock_))
            throw std::runtime_error("Another collector is running with the status folder " + settings_.StatusDir);
        if (!TakeInstanceLock(settings_.DataDir, dataLock_))
            throw std::runtime_error("Another collector is running with the data folder " + settings_.DataDir);
        parameters_ = std::make_unique<TParameters>();
        applParams_ = TApplParams::ForCollector(settings_.StatusDir);
        if (applParams_.LoadOnCreate)
            applParams_.Load(*parameters_);

        storeTables_.ResetRetention();
        parts_.ResetStore(TodayYYYYMMDD());
        storeTables_.LoadRrnTable(settings_.DataDir);
        storeTables_.ResetExchangesAndFilters();
        storeTables_.LoadExchangesAndFilters(settings_.DataDir);
        applyCountdown_ = FirstApplySeconds;
        parts_.ResetSources();

        parameters_->ResetSources(storeTables_.Tables().ExchangeNames);
        parameters_->Stamp();
        if (!PublishStatus())
            parameters_->MarkChanged();

        const uint16_t port = ViewerPort(settings_.ServerPort);
        // Viewers set to the value given would look in vain without a word.
        if (!settings_.ServerPort.empty() && !PortNumber(settings_.ServerPort))
            EventLog().LogMessage("ServerPort " + settings_.ServerPort + " in "
                                      + settingsFile_.SettingsIni.GetFileName() + " is no port number: listening on "
                                      + std::to_string(port),
                                  EventWarning);
        std::string error;
        if (!parts_.OpenViewerLink(port, error))
            // Address and port in one word, as the source texts write them.
            throw std::runtime_error("Cannot listen for viewers on 127.0.0.1:" + std::to_string(port) + ": " + error);

        timer10Msec_.start(kTimer10Ms);
        timer1Sec_.start();
        timer60Sec_.start();
        ReportPendingErrors();
        EventLog().LogMessage("Kestova Service started", EventInformation);
        return true;
    } catch (...) {
        StopTimers();
        LogException(std::current_exception());
        return false;
    }
}

// Two collectors on one status file would overwrite each other's status,
// and two on one data folder each other's day files and indexes: the one
// that comes second stops before it writes anything there. A folder where no
// lock can be made cannot take the status or the store either; their writes
// say so.
bool TKestova_Service::TakeInstanceLock(const std::string& where, FileHandle& held)
{
    const std::string folder = IncludeTrailingSlash(where);
    if (!FolderPathExists(folder))
        CreateKestovaPath(folder);
    // One folder for both: the lock this run holds already is its own.
    struct stat mine {}, there {};
    if (instanceLock_.ok() && ::fstat(instanceLock_.get(), &mine) == 0
        && ::stat((folder + InstanceLockName).c_str(), &there) == 0 && mine.st_dev == there.st_dev
        && mine.st_ino == there.st_ino)
        return true;
    // Read-only: a lock file left by a run as another user locks all the same.
    // One a run as root makes is the folder owner's, as the store's files are.
    FileHandle lock(OpenGivenToFolderOwner(folder + InstanceLockName, O_RDONLY | O_CREAT | O_NOFOLLOW, 0644));
    if (!lock.ok())
        return true;
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
        return errno != EWOULDBLOCK;
    held = std::move(lock);
    return true;
}

void TKestova_Service::StopTimers()
{
    timer10Msec_.stop();
    timer1Sec_.stop();
    timer60Sec_.stop();
}

void TKestova_Service::Timer10MsecTimer()
{
    if (serviceStopping_ || !run_)
        return;
    HandlerScope scope(*this);
    timer10Msec_.stop();
    const int64_t began = CurrentClock().ElapsedMs();
    try {
        parts_.PumpTick();
    } catch (...) {
        LogException(std::current_exception());
    }
    if (!serviceStopping_)
        timer10Msec_.start(RestOfIntervalMs(began, kTimer10Ms));
}

void TKestova_Service::Timer1SecTimer()
{
    if (serviceStopping_ || timer1SecBusy_ || !run_)
        return;
    HandlerScope scope(*this);
    ScopedFlag busy(timer1SecBusy_);
    timer1Sec_.stop();
    try {
        if (parameters_->TakeChanged()) {
            parameters_->SetExchangeNames(storeTables_.Tables().ExchangeNames);
            // A source that stays down is set back to what it showed at
            // every pass: StateSince tells monitors of real changes only.
            if (!parameters_->SameAsPublished()) {
                parameters_->Stamp();
                // Tried again every second until monitors can read it.
                if (!PublishStatus())
                    parameters_->MarkChanged();
            }
        }
        if (applyCountdown_ > 0) {
            --applyCountdown_;
            if (applyCountdown_ == 0)
                Apply();
        }
    } catch (...) {
        LogException(std::current_exception());
    }
    ReportPendingErrors();
    if (!serviceStopping_)
        timer1Sec_.start();
}

void TKestova_Service::SupervisorTimer()
{
    if (serviceStopping_ || !run_)
        return;
    HandlerScope scope(*this);
    try {
        parts_.SecondTick();
    } catch (...) {
        LogException(std::current_exception());
    }
}

void TKestova_Service::Timer60SecTimer()
{
    if (serviceStopping_ || !run_)
        return;
    HandlerScope scope(*this);
    timer60Sec_.stop();
    try {
        Apply();
        if (!serviceStopping_ && parts_.CleanupDue())
            CleanupOldDays();
    } catch (...) {
        LogException(std::current_exception());
    }
    if (!serviceStopping_)
        timer60Sec_.start();
}

void TKestova_Service::Apply()
{
    settings_.ZmpLogin.Userid = UpperStr(settings_.ZmpLogin.Userid);
    settings_.ZmpLogin.Ldev = UpperStr(settings_.ZmpLogin.Ldev);
    WriteMultiPortSection();
    for (int n = 1; n <= MultiPortSourceCount; ++n) {
        TMultiPortSource& source = settings_.MultiPortSources[static_cast<std::size_t>(n)];
        if (source.Port == 0)
            source.Port = 23;
        if (source.Active)
            parts_.ApplySocket(n);
    }
    WriteMultiPortSection();
    if (!serviceStopping_)
        Timer1SecTimer();
}

void TKestova_Service::WriteMultiPortSection()
{
    if (settingsFile_.WriteMultiPortSection()) {
        settingsWriteFailed_ = false;
        return;
    }
    if (!settingsWriteFailed_)
        EventLog().LogMessage("Cannot write the settings file " + settingsFile_.SettingsIni.GetFileName() + ": "
                                  + IoErrorText(),
                              EventWarning);
    settingsWriteFailed_ = true;
}

// Other work goes on between the folders, and a report stored meanwhile may
// begin a new day: the walk that day asks for is due after this one, so the
// request is taken before the walk. A stop ends the walk.
void TKestova_Service::CleanupOldDays()
{
    parts_.ClearCleanupDue();
    storeTables_.CleanupOldDays(settings_.DataDir, [this] {
        QCoreApplication::processEvents();
        return serviceStopping_;
    });
}

// A status file that cannot be written never stops collection: it is logged
// once, and again only after it has worked in between.
bool TKestova_Service::PublishStatus()
{
    if (!parameters_)
        return false;
    // Taken first: a change made during the save is then published next.
    std::string values = parameters_->StatusValues();
    if (applParams_.Save(*parameters_)) {
        parameters_->SetPublished(std::move(values));
        statusWriteFailed_ = false;
        return true;
    }
    if (!statusWriteFailed_)
        EventLog().LogMessage("Cannot write the status file " + applParams_.FileName() + ": " + IoErrorText(),
                              EventError);
    statusWriteFailed_ = true;
    return false;
}

// Shared routines leave their failures in the error text; the collector's
// place for them is the event log.
void TKestova_Service::ReportPendingErrors()
{
    const std::string text = ErrorText().Take();
    if (!text.empty())
        EventLog().LogMessage(text, EventError);
}

void TKestova_Service::ServiceStop()
{
    BeginStop(false);
}

void TKestova_Service::ServiceShutdown()
{
    BeginStop(true);
}

void TKestova_Service::BeginStop(bool shutdown)
{
    if (stopBegun_)
        return;
    stopBegun_ = true;
    shutdownStop_ = shutdown;
    serviceStopping_ = true;
    StopTimers();
    if (!shutdown)
        TestLoopActive = false;
    // A handler part way through its pass (waiting inside a store) still
    // acknowledges what it stores, and the sources close with the rest
    // stored and acknowledged, once it has returned: a report stored but
    // not acknowledged would come again.
    if (handlerDepth_ > 0) {
        finishPending_ = true;
        return;
    }
    FinishStop();
}

void TKestova_Service::LeaveHandler()
{
    if (--handlerDepth_ > 0 || !finishPending_)
        return;
    // Not from inside the handler's own unwinding: once it is really gone.
    QTimer::singleShot(0, this, [this] {
        if (finishPending_ && handlerDepth_ == 0)
            FinishStop();
    });
}

void TKestova_Service::FinishStop()
{
    finishPending_ = false;
    parts_.CloseSources();
    parts_.CloseViewerLink();
    WaitTicks(1);
    // The stopped sources are a change of status like any other: monitors
    // read when it happened.
    if (!shutdownStop_ && parameters_) {
        parameters_->SetAllSourceStates('0');
        parameters_->Stamp();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (run_) {
        try {
            parts_.StoreFramedReports();
        } catch (...) {
            LogException(std::current_exception());
        }
        // Why a report could not be stored, before the run is gone.
        ReportPendingErrors();
    }
    storeClosed_ = true;
    storeTables_.ShutdownStore(run_);
    run_.reset();
    stopped_ = true;
    EventLog().LogMessage("Kestova Service stopped", EventInformation);
    emit Stopped();
}

void TKestova_Service::ServiceDestroy()
{
    if (destroyed_)
        return;
    destroyed_ = true;
    TestLoopActive = false;
    StopTimers();
    parts_.CloseViewerLink();
    if (parameters_ && applParams_.SaveOnExit)
        PublishStatus();
    parameters_.reset();
    storeClosed_ = true;
    storeTables_.ShutdownStore(run_);
    run_.reset();
}

} // namespace kestova
