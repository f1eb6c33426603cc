#pragma once
// The viewer's multi-port intake without its window: 32 TCP report sources
// and channel 33, the connection cycle with its pauses and event log, the
// keep-alives, the Apply of edited rows, and the 10 ms pump that frames
// received text and hands complete reports to the store. The owner's timers
// call the tick methods; the window shows and edits the rows.

#include "core/MultiPortSource.h"
#include "core/Settings.h"
#include "core/Tables.h"
#include "core/multiport/ChannelFramer.h"
#include "core/multiport/ReportAssembly.h"
#include "core/multiport/SourceSocket.h"
#include "core/multiport/ZmpProtocol.h"

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace kestova {

class ReportSink;

// The rest of the viewer as the intake sees it; each default does nothing.
class MultiPortHost {
public:
    virtual ~MultiPortHost() = default;
    virtual bool ProgramClosing() const { return false; }
    virtual void WriteTerminal(const std::string& /*text*/) {}
    virtual void RepaintTerminal() {}
    virtual void SetStatusLine2(const std::string& /*text*/) {}
    // The behaviour window, when it exists, is repainted after each pass.
    virtual void RepaintBehavior() {}
    // Writes the [MultiPort] section from the settings in memory.
    virtual bool WriteMultiPortSection() { return true; }
    // Writes the exchange names in memory to their file.
    virtual void SaveExchangeNames() {}
    // One line for the error log.
    virtual void LogError(const std::string& /*text*/) {}
    // False while the intake stops for a switch of mode: the reports the
    // store could not take stay in the lists for the next intake.
    virtual bool RunEnding() const { return true; }
};

// What the window shows; each default does nothing.
class MultiPortView {
public:
    virtual ~MultiPortView() = default;
    virtual void RowChanged(int /*source*/) {}
    virtual void EditsChanged() {}
    virtual void EventLogChanged() {}
    // A tick of the connection cycle that is not skipped as busy.
    virtual void CycleTick(int /*cycleIndex*/) {}
    virtual void RestoreWindow() {}
};

enum class EditColour : uint8_t { Normal, Yellow, Red };

// One source row as the operator edits it.
struct SourceRow {
    bool Act = false;
    bool ZmpBox = false;
    bool MmcBox = false;
    std::string Host;
    std::string PortText;
    std::string Name;
    std::string LogOnText;
    EditColour HostColour = EditColour::Normal;
    EditColour PortColour = EditColour::Normal;
    EditColour NameColour = EditColour::Normal;
    EditColour LogOnColour = EditColour::Normal;
    bool NameTextWhite = false;
};

// The window-wide edits of the log-in values.
struct MultiPortEdits {
    std::string Userid;
    std::string Password;  // "********" while the stored one is kept
    std::string Ldev;
    bool CreateDebugWindows = false;
};

inline constexpr int Channel33 = 33;
inline constexpr int EventLogLines = 100;
inline constexpr int ReadChunk = 1501;
inline const std::string PasswordMask = "********";

// The exchange names of the rows hold at most this many characters.
inline constexpr std::size_t ExchangeNameWidth = 18;

class MultiPortIntake : private FramingEvents, private AssemblyEvents {
public:
    // Creates the queues, the sockets and the rows from the settings; no
    // socket is opened: the connection cycle does that at its next tick.
    MultiPortIntake(ViewerSettings& settings, ExchangeNameList& names, ReportSink& sink,
                    TThreadStringList& multiPortQueue, TThreadStringList& reportLines, std::mutex& multiPortLock,
                    MultiPortHost& host);
    ~MultiPortIntake() override;
    MultiPortIntake(const MultiPortIntake&) = delete;
    MultiPortIntake& operator=(const MultiPortIntake&) = delete;

    void SetView(MultiPortView* view) { view_ = view; }
    // The text sent on ESC ENQ.
    void SetAnswerBack(std::string text) { answerBack_ = std::move(text); }
    // The "~" pause of log-on scripts; blocks without serving events.
    void SetScriptPause(std::function<void(int ticks)> pause) { scriptPause_ = std::move(pause); }
    // ZMP sources connect to this port (44299; tests run their exchange elsewhere).
    void SetZmpPort(uint16_t port) { zmpPort_ = port; }

    // Writes the section, stores and acknowledges what the sources sent,
    // then closes every socket through a last Apply.
    void FormDestroy();

    // --- rows and Apply ---
    SourceRow& Row(int n) { return rows_.at(static_cast<std::size_t>(n)); }
    MultiPortEdits& Edits() { return edits_; }
    void ApplyClick();
    // The Act box of row n was clicked.
    void ActClicked(int n, bool checked);
    void ToggleZmp(int n, bool checked);
    void ToggleMmc(int n, bool checked);
    // Every row's name edit shows its ExchangeNames entry.
    void UpdateExchangeName();

    // --- timers ---
    void Timer01secTimer();      // the connection cycle, every second
    void Timer1Minute1Timer();   // MMC keep-alive, every minute
    void SupervisorTime1Timer(); // ZMP keep-alive and log-in time-outs, every second
    void Timer10MsecTimer();     // the pump, every 10 ms

    // Lines of an imported report for channel 33, each followed by LF.
    void FromFile33Read(const TThreadStringList& list);

    // --- state for the window and tests ---
    MultiPortChannel& Channel(int n) { return *channels_.at(static_cast<std::size_t>(n)); }
    SourceSocket& Socket(int n) { return *sockets_.at(static_cast<std::size_t>(n)); }
    const std::deque<std::string>& EventLog() const { return eventLog_; }
    uint8_t PortState(int n) const { return portState_.at(static_cast<std::size_t>(n)); }
    int ConnectPauseBase() const { return connectPauseBase_; }
    bool DeferredApply() const { return deferredApply_; }
    ViewerSettings& Settings() { return settings_; }

    // "yy/mm/dd-hh:nn:ss" of now.
    static std::string DateTime();

private:
    bool Closing() const { return multiPortClosing_ || host_.ProgramClosing(); }
    TMultiPortSource& Source(int n) { return settings_.MultiPortSources.at(static_cast<std::size_t>(n)); }
    std::string& Name(int n) { return names_.at(static_cast<std::size_t>(n)); }
    SourceMode Mode(int n);
    void ApplySource(int n);
    void ToggleMode(int n, bool zmpBox, bool checked);
    void OpenSource(int n);
    void ClientSocketConnect(int n);
    void ClientSocketDisconnect(int n);
    void ClientSocketError(int n, int code);
    void ClientSocketRead(int n);
    void ShowDisConnect(int n);
    void ShowError(int code, int n);
    void Log(const std::string& text);
    void RowChanged(int n);
    void SyncOptions();
    // Pump steps, shared by the pass and the stop.
    void FrameReceived();
    void SendAcksAndLogDrops();
    void StoreReceived();

    // FramingEvents
    void BannerTaken(MultiPortChannel& ch, const std::string& shown) override;
    void BeforeZmpAnswer(const MultiPortChannel& ch) override;
    // AssemblyEvents
    void LineMoved(MultiPortChannel& ch, int k, const std::string& line) override;
    void ReportMoved(MultiPortChannel& ch) override;

    ViewerSettings& settings_;
    ExchangeNameList& names_;
    ReportSink& sink_;
    TThreadStringList& reportLines_;
    std::mutex& lock_;
    MultiPortHost& host_;
    MultiPortView* view_ = nullptr;

    FramingOptions options_;
    std::string answerBack_;
    ChannelFramer framer_;
    ReportAssembler assembler_;
    std::function<void(int)> scriptPause_ = BlockingTickPause;
    uint16_t zmpPort_ = ZmpTcpPort;

    std::array<std::unique_ptr<MultiPortChannel>, Channel33 + 1> channels_;
    std::array<std::unique_ptr<SourceSocket>, MultiPortSourceCount + 1> sockets_;
    std::array<SourceRow, MultiPortSourceCount + 1> rows_;
    std::array<uint8_t, MultiPortSourceCount + 1> portState_{};
    MultiPortEdits edits_;
    std::deque<std::string> eventLog_;

    int connectCycleIndex_ = 0;
    int connectPause_ = 0;
    int connectPauseBase_ = 1;
    bool connectCycleBusy_ = false;
    bool connectAttemptMade_ = false;
    bool deferredApply_ = false;
    bool multiPortClosing_ = false;
    bool stopping_ = false;  // the stop stores what the sources sent
    std::string shortEcho_;
};

} // namespace kestova
