#pragma once
// The viewer program without its windows: it owns the program-wide state
// (settings, tables, mnemonics, report store, main port and framers, import,
// terminal, countdowns and busy flags), runs the start-up and close
// sequences, the idle pass and the timer ticks. The main window calls the
// tick methods from its timers and its event loop; tests call them directly
// with a manual clock and tick waiter.

#include "core/MainWindowLink.h"
#include "core/Mnemonics.h"
#include "core/Settings.h"
#include "core/Tables.h"
#include "core/ThreadStringList.h"
#include "core/import/ReportImport.h"
#include "core/multiport/MultiPortIntake.h"
#include "core/port/MainPort.h"
#include "core/port/ReportFraming.h"
#include "core/store/Housekeeping.h"
#include "core/store/ReportStore.h"
#include "core/terminal/TerminalEngine.h"
#include "core/terminal/TerminalKeys.h"
#include "viewer/AlarmViewLink.h"
#include "viewer/CommandRequestQueue.h"
#include "viewer/InstanceLock.h"
#include "viewer/ViewerMessaging.h"
#include "viewer/StoreWiring.h"
#include "viewer/ViewerWindow.h"
#include "core/StatusLine.h"
#include "viewing/PrintQueueFile.h"
#include "viewing/ServerState.h"
#include "viewing/ViewState.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kestova {

class AnalysisCommands;
class AnalysisNotices;
class AnalysisSteps;
class AnalysisWindows;
class CallOutCommands;
class CallOutNotices;
class CallOutSteps;
class CallOutWindows;
class MessageBoxService;
class SoundOutput;
class ViewingCommands;
class ViewingSteps;
class ViewingWindows;

// What the multi-port window is built from; all of it is owned by the core.
struct MultiPortParts {
    ViewerSettings& Settings;
    ExchangeNameList& Names;
    ReportSink& Sink;
    TThreadStringList& MultiPortQueue;
    TThreadStringList& ReportLines;
    std::mutex& MultiPortLock;
    MultiPortHost& Host;
};

// The subsystems as the viewer reaches them, each by what its caller needs;
// one object may stand behind several of them.
struct ViewerSubsystems {
    ViewingSteps& Viewing;
    ViewingCommands& ViewingMenu;
    ViewingWindows& ViewingWindow;
    CallOutSteps& CallOut;
    CallOutCommands& CallOutMenu;
    CallOutWindows& CallOutWindow;
    CallOutNotices& CallOutNotice;
    AnalysisSteps& Analysis;
    AnalysisCommands& AnalysisMenu;
    AnalysisWindows& AnalysisWindow;
    AnalysisNotices& AnalysisNotice;
};

// The neighbours the core talks to; each must outlive the core.
struct ViewerNeighbours : ViewerSubsystems {
    ViewerWindow& Window;
    SoundOutput& Sounds;
    MessageBoxService& Messages;
};

// Where the program runs from and what it was given.
struct ViewerStartInfo {
    std::string ProgramDir;              // ends in "/"
    std::vector<std::string> Arguments;  // without the program name
    // Folder of the single-instance locks; empty: InstanceLockFolder().
    std::string LockFolder;
};

enum class StartOutcome {
    Running,        // start-up completed
    BadDataFolder,  // the data folder could not be made
    ClockNotSet,    // the date is before 1999-01-17
    TableMissing,   // one of the three required tables is missing
    SecondInstance, // another viewer runs on this data folder
    LockFailed,     // the single-viewer lock could not be made
    SettingsUnreadable, // a settings file is there but cannot be read
    Failed,         // an unexpected error ended the start-up
};

class ViewerCore : private PortDisplay,
                   private TerminalHost,
                   private ImportHost,
                   private MainWindowLink {
public:
    ViewerCore(ViewerStartInfo start, ViewerNeighbours neighbours);
    ~ViewerCore() override;
    ViewerCore(const ViewerCore&) = delete;
    ViewerCore& operator=(const ViewerCore&) = delete;

    // --- Life cycle ---
    StartOutcome FormCreate();
    StartOutcome Outcome() const { return outcome_; }
    // The close request. askConfirm false: a stop signal closes without the
    // question. True when the window may close.
    bool FormCloseQuery(bool askConfirm = true);
    void FormDestroy();
    // The menu's Exit: leaves the view and posts a close request.
    void ExitF41Click();
    // Leaves the view for a close that skips the return to on-line.
    void LeaveViewForClose();

    // --- Idle pass and timers ---
    void AppIdle();
    // The idle pass has more to do at once (a search still walking): the
    // event loop is not to wait for the next event before the next pass.
    bool IdleWorkPending() const;
    void Timer100MsecTimer();
    void SendMsgTimerTimer();
    void Timer500msecTimer();
    void Timer1SecTimer();
    void Timer60SecTimer();
    void Timer5MinutesTimer();
    void Defrag1Click();
    // The window was resized or moved: its rectangle goes into the settings.
    void StoreWindowRect() { GetWindowRectStage(); }

    // --- Menu ---
    void PreferencesClick();
    void FiltersClick();
    void CallOut11Click();
    void ResetCallout1Click();
    void Server11Click();
    void Behavior1Click();
    void ReportMonitor1Click();
    void StatisticsClick(int index);
    // The "&Parameters" item: the port dialog, or (ShowMultiPort) the
    // multi-port window, made first when it does not exist yet.
    MainPort::ParametersOutcome ParametersItemClick(const std::function<bool()>& executeDialog);
    // A menu handler that catches its own failures under its name.
    void Guarded(const char* name, const std::function<void()>& body);

    // The status routine: mode text and the free space of the data folder.
    void Status(const std::string& text) override;
    // Paints a status panel now (the report server after a send).
    void RepaintStatusPanel(int panel);

    // --- State ---
    std::string ProgramDir;
    std::string DataDir;
    std::string DataFolderName;
    bool ProgramClosing = false;
    // A stop signal came during the start-up: its waits end early.
    bool StopRequested = false;
    bool MainWindowReady = false;
    bool BuffersReady = false;
    bool Timer1SecEnabled = false;
    // Cleared while the one-minute tick runs.
    bool Timer60SecEnabled = true;
    bool TablesLoaded = false;  // a complete start-up read the tables
    bool OutOfDiskSpace = false;
    int32_t DiskFreeKB = -1;
    bool Cmd7703Active = false;
    std::vector<std::string> Cmd7703List;
    bool MultiPortFormOpen = false;
    // Free kilobytes of a folder; replaceable so tests can fill the disk.
    std::function<int32_t(const std::string&)> MeasureFreeKB;

    // Countdowns of the 1-s timer.
    int16_t LoadMnemTranslator = 6;
    int16_t MultiPortStartup = 0;
    int16_t OpenPortFirstTime = 0;
    int16_t SizeToFontTimer = 0;
    bool StartupInitPrinter = false;

    // Busy flags of the idle stages and timers.
    bool CopyStepBusy = false;
    bool PrintStepBusy = false;
    bool DefragRunning = false;
    bool DefragDoneToday = false;

    ViewerSettings& Settings() { return settings_; }
    ViewerSettingsFile& SettingsFile() { return settingsFile_; }
    ClassificationTables& Tables() { return tables_; }
    ViewState& View() { return view_; }
    StatusLineState& StatusLine() { return statusLine_; }
    ServerState& Server() { return server_; }
    HousekeepingState& Housekeeping() { return housekeeping_; }
    PrintQueueState& PrintQueue() { return printQueue_; }
    MainPort& Port() { return port_; }
    FileReportFramer& FileFramer() { return fileFramer_; }
    TerminalEngine& Terminal() { return terminal_; }
    TerminalKeys& Keys() { return keys_; }
    ReportSink& Sink() { return gate_; }
    ReportStore* Store() { return store_.get(); }
    TReportImport* Import() { return import_.get(); }
    // Ctrl+F6 in the pop-up and behaviour windows: the replay of the import
    // file on or off.
    void ReplayToggle();
    MultiPortIntake* MultiPort() { return multiPort_; }
    TThreadStringList& MultiPortQueue() { return multiPortQueue_; }
    std::mutex& MultiPortLock() { return multiPortLock_; }
    InstanceLock& Instance() { return instance_; }
    // The local message endpoints; nullptr until this instance holds its lock.
    ViewerMessaging* Messaging() { return messaging_.get(); }
    // Written by the DDE COPY macro while it runs; the view keys refuse to
    // act meanwhile.
    bool DdeBusy() const { return messaging_ && messaging_->Dde().DdeBusy(); }

private:
    // Forwards to the store once it exists; reports wait until then.
    class StoreGate final : public ReportSink {
    public:
        ReportStore* Store = nullptr;
        bool StoreBlocked() const override { return !Store || Store->StoreBlocked(); }
        void PutReportInFile(TThreadStringList& lines, uint8_t flags) override
        {
            if (Store)
                Store->PutReportInFile(lines, flags);
        }
        bool ReportKept() const override { return Store && Store->ReportKept(); }
        bool ReportRefused() const override { return Store && Store->ReportRefused(); }
        bool ReportFailed() const override { return Store && Store->ReportFailed(); }
    };

    // Start-up pieces.
    bool VerifyKestovaPath();
    void CopyMissingFiles();
    bool FileCopy1(const std::string& source, const std::string& dest);
    bool CheckSingleInstance();
    bool SettingsReadable();
    bool TablesPresent();
    void LoadTablesAndLists();
    void FinishStartup();
    void ShowTerminalText(const std::string& text);
    void ApplyOptionalWindowMenus();
    void StartupFailed(StartOutcome outcome);

    // Idle and timer pieces.
    void DiskFullStage();
    void StoreAndImportStage();
    void CopyStage();
    void PrintStage();
    void GetWindowRectStage();
    void CreateMultiPort(bool show);
    void FreeMultiPort();
    void RunDefrag();
    void AlignmentPass();
    void WaitForStore();
    void StoreWaitingImport();
    // What the import dropped, told at most once a minute while it feeds and
    // whole once it has ended (now).
    void LogImportDrops(bool now);
    void LogUnstoredMultiPortReports();
    void SetStoreBlocked(bool blocked);
    std::string AppTitle() const;
    std::string MessageFolder() const;
    std::string InstanceTitle() const { return DataFolderName + "_" + AppTitle(); }

    // PortDisplay
    void SetStatusPanel(int panel, const std::string& text) override;
    void WriteTerminal(const std::string& text) override;
    void SetTerminalActive(bool active) override;
    void ShowTerminal() override;
    void RepaintTerminal() override;
    void RefreshStatus() override;
    // TerminalHost
    void Putstring1(const std::string& text) override;
    std::string ComPortName() const override;
    bool SevenBitPort() const override { return port_.SevenBitPort; }
    void SendBreak(int ticks) override;
    void SetStatusPanel2(const std::string& text) override;
    void MessageBeep(uint32_t sound) override;
    void StopAlarmSounds() override;
    bool Viewing() const override;
    void HelpContents() override;
    void F3filterClick() override;
    void F4Exchange1Click() override;
    void DateTime1Click() override;
    void F7Search1Click() override;
    void F8prior2Click() override;
    void EnterSavedView() override;
    bool SupportServer() const override;
    bool UseMulti() const override;
    void ShowServerFilter() override;
    bool DirectPrint() const override;
    bool PrintToFile() const override;
    bool PrintJobOpen() const override;
    void SetAdvancePaperLines(int16_t lines) override;
    void RequestEndPrintJob() override;
    void ImportControl() override;
    void ClipboardImport() override;
    // ImportHost
    bool CommunicateFile(char c) override;
    bool FileReportWaiting() const override;
    void DropOpenReport() override;
    int PortLinesWaiting() const override;
    void NoteLinkChar(unsigned char c) override;
    void ReportFed(uint32_t count) override;
    bool Halvik() const override;
    void ArmHalvikSilence() override;
    void ClearStatusLine1() override;
    void OpenImportWindow() override;
    // The multi-port intake's view of the program.
    class MultiPortLink final : public MultiPortHost {
    public:
        explicit MultiPortLink(ViewerCore& core) : core_(core) {}
        bool ProgramClosing() const override { return core_.ProgramClosing; }
        void WriteTerminal(const std::string& text) override { core_.WriteTerminal(text); }
        void RepaintTerminal() override { core_.RepaintTerminal(); }
        void SetStatusLine2(const std::string& text) override { core_.SetStatusPanel(2, text); }
        void RepaintBehavior() override;
        bool WriteMultiPortSection() override { return core_.settingsFile_.WriteMultiPortSection(); }
        void SaveExchangeNames() override;
        void LogError(const std::string& text) override;
        bool RunEnding() const override { return core_.ProgramClosing || core_.closeRunning_; }

    private:
        ViewerCore& core_;
    };
    // MainWindowLink
    void BringKestovaToFront() override;

    ViewerStartInfo start_;
    ViewerNeighbours n_;
    StartOutcome outcome_ = StartOutcome::Running;

    ViewerSettings settings_;
    ViewerSettingsFile settingsFile_{settings_};
    ClassificationTables tables_;
    MnemonicTable mnemonics_;
    ViewState view_;
    StatusLineState statusLine_;
    ServerState server_;
    PrintQueueState printQueue_;
    HousekeepingState housekeeping_;
    StoreGate gate_;
    MainPort port_;
    FileReportFramer fileFramer_;
    TerminalEngine terminal_;
    TerminalKeys keys_;
    TThreadStringList multiPortQueue_;
    // Not the port's list: a report either intake holds for the store
    // across a switch of mode must not take in the other's lines.
    TThreadStringList multiPortReportLines_;
    std::mutex multiPortLock_;
    MultiPortLink multiPortLink_{*this};
    MultiPortParts multiPortParts_;
    std::unique_ptr<ViewerStoreWiring> wiring_;
    std::unique_ptr<ReportStore> store_;
    std::unique_ptr<TReportImport> import_;
    std::unique_ptr<ImportPacing> pacing_;
    std::unique_ptr<MultiPortIntake> ownMultiPort_;
    MultiPortIntake* multiPort_ = nullptr;
    InstanceLock instance_;
    std::unique_ptr<ViewerMessaging> messaging_;
    std::unique_ptr<AlarmViewLink> alarmView_;
    QueuedCommandRequests commandRequests_{[this]() -> CopyDataRequestQueue* {
        return messaging_ ? &messaging_->Messages() : nullptr;
    }};

    bool idleInstalled_ = false;
    bool callOutStepBusy_ = false;
    bool deleteOldBusy_ = false;
    bool timer500Busy_ = false;
    bool timer5MinBusy_ = false;
    // A run in progress; unlike DefragRunning the hour-00 re-arm never clears
    // it, so two runs never rewrite one day through the same copies.
    bool defragInProgress_ = false;
    // The day the last run started on: a day later the rule is armed again,
    // also when a long run kept the timer busy through the whole 00 hour.
    std::string defragRunDay_;
    // The close sequence is under way; its waits let a second close request in.
    bool closeRunning_ = false;
    // The close question is open; its event loop runs idle passes.
    bool closeAsking_ = false;
    // Exit was chosen while viewing: a refused close goes on viewing, and
    // until then the window stands at the view's place.
    bool exitLeftView_ = false;
    bool storingImport_ = false;  // the import framing is storing
    std::string stage_;
};

} // namespace kestova
