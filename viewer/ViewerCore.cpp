// The viewer's start-up and close sequences.

#include "viewer/ViewerCore.h"

#include "analysis/AnalysisServices.h"
#include "analysis/ReportHandlers.h"
#include "callout/CallOutServices.h"
#include "core/Advars.h"
#include "core/ReportDrops.h"
#include "core/TextRoutines.h"
#include "core/store/DayStore.h"
#include "core/store/StoreFormat.h"
#include "platform/Clock.h"
#include "platform/DiskSpace.h"
#include "platform/ErrorLog.h"
#include "platform/FileIo.h"
#include "platform/FolderList.h"
#include "platform/FolderPath.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/ScopedFlag.h"
#include "platform/SoundOutput.h"
#include "platform/TickWait.h"
#include "viewing/ViewingServices.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

#include <sys/stat.h>

namespace kestova {

namespace {

// FinishStartup indexes these captions by a program's position in StatisticsProgramFiles, so both
// lists must keep the same order.
constexpr const char* kStatisticsCaptions[6] = {
    "Statistics", "Statistics {G}", "Statistics {CH}", "Statistics {Tkg}", "Statistics {Bsc}", "Statistics {QXR}",
};

// Lowers ASCII A–Z only; every other byte is kept, so "/SKIP" becomes "/skip" while letters
// outside ASCII stay unchanged.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// stat follows symbolic links, so a link to a file counts; a missing path or a folder gives false.
bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Stores 0 on success and otherwise errno narrowed to 16 bits in LastIoResult. An existing folder
// also leaves a nonzero code, which is why the data folder is judged afterwards by
// VerifyKestovaPath and not here.
void MakeFolder(const std::string& path)
{
    LastIoResult = (::mkdir(path.c_str(), 0777) == 0) ? 0 : static_cast<int16_t>(errno);
}

// An empty string is not counted as digits, so names such as "M" or "Day" with nothing after them
// are rejected.
bool AllDigits(std::string_view s)
{
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// True when the day store holds a day folder of a day before today.
bool StoreHoldsDayBefore(const std::string& dataDir, const std::string& today)
{
    // today is YYYYMMDD, so its first six characters are the month and characters from the seventh
    // on are the day of the month.
    const std::string month = today.substr(0, 6);
    for (const std::string& entry : ListFolder(dataDir, EntryKind::Folders)) {
        // Only folders named "M" plus six digits are month folders. Their digit strings all have
        // the same width, so comparing them as strings gives the same order as comparing them as
        // numbers.
        if (entry.size() != 7 || entry[0] != 'M' || !AllDigits(entry.substr(1)))
            continue;
        // Any earlier month folder is enough, whatever it holds; it is not opened.
        if (entry.substr(1) < month)
            return true;
        // A later month folder, which a clock set back could leave behind, is not an older day and
        // is skipped.
        if (entry.substr(1) != month)
            continue;
        // Inside the current month, a folder "Day" plus two digits counts when its day is before
        // today's, e.g. "Day03" against a today ending in "07".
        for (const std::string& day : ListFolder(dataDir + entry, EntryKind::Folders)) {
            if (day.size() == 5 && day.starts_with("Day") && AllDigits(day.substr(3)) && day.substr(3) < today.substr(6))
                return true;
        }
    }
    return false;
}

// True when today's index holds a report from two o'clock, the earliest that
// arms the day's clean-up; reports before then (a viewer closed over two
// o'clock) armed nothing. The index is in time order: its last record is the
// latest. Its time is the exchange's, which may run ahead; the index written
// last before two o'clock by our clock armed nothing either.
bool StoredTodayFromTwo(const std::string& indexFile)
{
    const int32_t count = IndexRecordCount(indexFile);
    // A missing or empty index means nothing was stored today, so the day's clean-up is not armed.
    if (count <= 0)
        return false;
    const std::optional<T_ReportIndex_rec> last = ReadIndexRecord(indexFile, count - 1);
    // The time text is hhmmss, so a string comparison with "020000" orders it correctly; a last
    // record at "015959" armed nothing.
    if (!last || last->TimeText() < "020000")
        return false;
    struct stat st {};
    // When the file's age cannot be read, the record's time alone decides.
    if (::stat(indexFile.c_str(), &st) != 0)
        return true;
    const QDateTime twoOClock(CurrentClock().Now().date(), QTime(2, 0));
    // Uses the file's modification time on our own clock, so an exchange clock running ahead
    // cannot make a pre-two-o'clock index count.
    return QDateTime::fromSecsSinceEpoch(st.st_mtime) >= twoOClock;
}

} // namespace

ViewerCore::ViewerCore(ViewerStartInfo start, ViewerNeighbours neighbours)
    : start_(std::move(start)),
      n_(neighbours),
      port_(settingsFile_, gate_),
      fileFramer_(settings_, gate_),
      keys_(*this, terminal_),
      multiPortParts_{settings_, tables_.ExchangeNames, gate_, multiPortQueue_, multiPortReportLines_,
                      multiPortLock_, multiPortLink_}
{
    // Each hook below captures this and reads the member each time it is called, so a later change
    // to ProgramClosing is seen without rewiring.
    MeasureFreeKB = [](const std::string& dir) { return FreeDiskKB(dir); };
    port_.ProgramClosing = [this] { return ProgramClosing; };
    port_.InputHold = [this] { return n_.Viewing.InputHold(); };
    n_.Viewing.AttachView(view_);
    port_.SetDisplay(static_cast<PortDisplay*>(this));
    // The connection's context object is port_, so the connection ends with the port; received
    // bytes go to the terminal unchanged.
    QObject::connect(&port_, &MainPort::DataReceived, &port_,
                     [this](const QByteArray& bytes) { terminal_.Receive(std::string_view(bytes.data(), bytes.size())); });
    fileFramer_.ProgramClosing = [this] { return ProgramClosing; };
    fileFramer_.RepaintTerminal = [this] { RepaintTerminal(); };
    // Lines framed from the file reach the multi-port intake only while one exists; otherwise this
    // hook leaves the list as it is.
    fileFramer_.FromFile33Read = [this](TThreadStringList& list) {
        if (multiPort_)
            multiPort_->FromFile33Read(list);
    };
    terminal_.OnChanged = [this] { n_.Window.RepaintTerminal(); };
    terminal_.OnBeep = [this] { n_.Window.Beep(); };
}

ViewerCore::~ViewerCore()
{
    // The window owning the intake goes first; a bare one is ours.
    multiPort_ = nullptr;
    // Releases the intake this core owns itself, after the pointer used by callers has been
    // cleared.
    ownMultiPort_.reset();
}

std::string ViewerCore::AppTitle() const
{
    // Used both as the window's name and, cut to 20 characters, in the single-viewer lock text.
    return settings_.KestovaName.empty() ? std::string("Kestova") : settings_.KestovaName;
}

void ViewerCore::StartupFailed(StartOutcome outcome)
{
    // FormCreate returns outcome_, so recording it here and stopping the one-second timer keeps
    // timer-driven work from running on a failed start.
    outcome_ = outcome;
    Timer1SecEnabled = false;
}

StartOutcome ViewerCore::FormCreate()
{
    // Stays Running unless a later step calls StartupFailed; the caller reads the returned value.
    outcome_ = StartOutcome::Running;
    try {

        // The one-second timer stays off until FinishStartup turns it on as its last step.
        Timer1SecEnabled = false;
        n_.Viewing.ResetForStart();  // the weekly export waits for the end of the start-up
        n_.CallOut.ResetForStart();
        OpenPortFirstTime = 0;
        port_.Framer().EtxTicks = 0;
        port_.AckSeconds = 0;
        n_.Analysis.ResetForStart();
        LoadMnemTranslator = 6;
        mnemonics_.MnemSubstitute = mnemonics_.MnemLoaded = mnemonics_.MnemPopUp = false;
        BuffersReady = false;

        n_.CallOutWindow.CreatePopUpForm();

        // ProgramDir becomes absolute with a trailing slash; DataDir starts as the same folder and
        // is only replaced by the steps below.
        ProgramDir = IncludeTrailingSlash(AbsoluteCleanPath(start_.ProgramDir));
        DataDir = ProgramDir;

        // The program folder's preferences name this viewer and its windows
        // before the data folder is known.
        settingsFile_.ReadPreferences(ProgramDir);
        // Preferences that cannot be read stop the start before anything is written back over
        // them.
        if (!SettingsReadable())
            return outcome_;
        settingsFile_.WritePreferences();
        const bool local = IsLocalFolder(ProgramDir);

        if (settings_.DoublePaging) {
            n_.CallOutWindow.CreateDoublePaging1();
            n_.Window.SetMenuVisible(MenuItem::DoublePaging2, true);
            n_.CallOutWindow.ShowDoublePaging1();
        }
        // With a program folder that is not local and no arguments, the data goes to a fallback
        // folder; the trailing slash is cut off only for mkdir.
        if (!local && start_.Arguments.empty()) {
            DataDir = FallbackDataDir();
            MakeFolder(DataDir.substr(0, DataDir.size() - 1));
        }
        if (settings_.BehaviorValues)
            n_.AnalysisWindow.CreateBehaviorForm();
        // Every non-empty argument other than "/skip" replaces DataDir, so the last one wins;
        // "/skip" "/srv/data" gives "/srv/data/".
        for (const std::string& arg : start_.Arguments) {
            if (Lower(arg) == "/skip" || arg.empty())
                continue;
            DataDir = IncludeTrailingSlash(arg);
            MakeFolder(DataDir.substr(0, DataDir.size() - 1));
        }
        // VerifyKestovaPath creates the folder chain; a chain it cannot make ends the start.
        if (!VerifyKestovaPath()) {
            n_.Messages.Show(MsgKind::Error, "Kestova",
                             "Bad data storage directory! " + DataDir + "\n\r Fatal Error, Exit Program!!!!",
                             MsgButtons::Ok);
            StartupFailed(StartOutcome::BadDataFolder);
            return outcome_;
        }
        // Tables and programs are copied into the data folder only when it may differ from the
        // program folder.
        if (!local || !start_.Arguments.empty())
            CopyMissingFiles();

        Advars().NetPortOpenFailed = false;
        port_.IpInitCounter = port_.IpInitCounterL = 0;
        port_.SevenBitPort = false;
        ProgramClosing = false;
        MainWindowReady = false;

        // Holds: nothing is framed, fed or stored until the lists exist.
        port_.Framer().PortStorePending = true;
        fileFramer_.StorePending = true;
        idleInstalled_ = true;

        settingsFile_.LoadSettings(DataDir);
        // The data folder's settings get the same check as the preferences did.
        if (!SettingsReadable())
            return outcome_;
        alarmView_ = std::make_unique<AlarmViewLink>(AlarmViewParts{
            .View = view_,
            .Display = [this] { return n_.Viewing.Display(); },
            .OpenView =
                [this] {
                    n_.Viewing.RestartViewIdleTime();
                    Status("Viewing");
                },
            .StopSound =
                [this] {
                    if (n_.Sounds.WavePlaying())
                        n_.Sounds.StopWave();
                },
            .ReplayToggle = [this] { ReplayToggle(); },
            .Keys = &keys_,
            .Beep = [this] { MessageBeep(ssDefault); },
            .HideSearchWindow = [this] { n_.Viewing.HideSearchWindow(); }});
        // QueueRequest drops requests until messaging_ is created below, after the single-instance
        // check.
        n_.CallOut.AttachViewer({.DataDir = DataDir,
                                 .Settings = settings_,
                                 .ProgramClosing = [this] { return ProgramClosing; },
                                 .QueueRequest =
                                     [this](const std::string& r) {
                                         if (messaging_)
                                             messaging_->Messages().QueueRequest(r);
                                     },
                                 .PopUp = alarmView_.get(),
                                 .WritePreferences = [this] { return settingsFile_.WritePreferences(); },
                                 .SettingsFile = &settingsFile_,
                                 .Tables = &tables_});
        const WindowRect screen = n_.Window.ScreenRect();
        // A saved position off the current screen, e.g. left 1900 on a screen 1920 wide (more than
        // 1870), is reset to 0 so the window stays reachable.
        if (settings_.ScreenLeft < 0 || settings_.ScreenLeft > screen.Width - 50)
            settings_.ScreenLeft = 0;
        if (settings_.ScreenTop < 0 || settings_.ScreenTop > screen.Height - 50)
            settings_.ScreenTop = 0;

        {
            // "data/." is "data": the folder's name guards it against a
            // second viewer however the folder was spelt.
            const std::string folder = AbsoluteCleanPath(DataDir);
            // The name is the last path component; a path with no slash is used whole.
            const std::size_t slash = folder.rfind('/');
            DataFolderName = slash == std::string::npos ? folder : folder.substr(slash + 1);
        }
        if (settings_.KestovaName.empty())
            settings_.KestovaName = "Kestova";
        n_.Window.SetApplicationTitle(settings_.KestovaName);
        // A refused lock ends the start before any program, table or log is touched.
        if (!CheckSingleInstance()) {
            // Nothing more of this instance may run: no programs started,
            // no tables or logs written.
            ProgramClosing = true;
            if (const int error = instance_.LastError(); error != 0) {
                // No lock, so no knowing whether another viewer runs: the
                // start stops on what kept the lock from being made.
                n_.Messages.Show(MsgKind::Error, "Kestova",
                                 "Cannot make the single-viewer lock " + instance_.Path() + ": "
                                     + std::strerror(error) + "\n\r Start with /skip to run without it.",
                                 MsgButtons::Ok);
                StartupFailed(StartOutcome::LockFailed);
            } else {
                // The running viewer comes forward; it may be gone meanwhile.
                LocalMessages(MessageFolder(), 2000).Raise(InstanceTitle());
                StartupFailed(StartOutcome::SecondInstance);
            }
            n_.Window.Quit();
            return outcome_;
        }
        // Created only after the lock is held, so a second instance never listens for messages.
        messaging_ = std::make_unique<ViewerMessaging>(ViewerMessagingLinks{
            MessageFolder(), DataDir, n_.Viewing, n_.CallOut, settings_, view_, tables_,
            [this] { return ProgramClosing; }, [this] { BringKestovaToFront(); }});
        messaging_->Listen("Kestova " + settings_.KestovaName, InstanceTitle());
        n_.Analysis.AttachViewer(
            ReportHandlerParts{.DataDir = DataDir,
                               .Settings = settings_,
                               .ExchangeNames = tables_.ExchangeNames,
                               .Cmd7703List = Cmd7703List,
                               .Sender = commandRequests_,
                               .ClockSource = CurrentClock(),
                               .Tables = &tables_,
                               .ProgramClosing = [this] { return ProgramClosing; },
                               .Beep = [this] { n_.Window.Beep(); },
                               .Sounds = &n_.Sounds,
                               .MonitorLinks = MonitorWindowLinks{.ReportView = alarmView_.get(),
                                                  .ViewMode = [this] { return view_.ViewMode; },
                                                  .F8prior2Click = [this] { n_.ViewingMenu.F8prior2Click(); },
                                                  .Esc1Click = [this] { n_.ViewingMenu.Esc1Click(); },
                                                  .SaveGeometry =
                                                      [this](int top, int left, int height, int width) {
                                                          // The geometry is narrowed to 16 bits and the
                                                          // terminal section is written at once.
                                                          settings_.RepMonTop = static_cast<int16_t>(top);
                                                          settings_.RepMonLeft = static_cast<int16_t>(left);
                                                          settings_.RepMonHeight = static_cast<int16_t>(height);
                                                          settings_.RepMonWidth = static_cast<int16_t>(width);
                                                          settingsFile_.WriteTerminalSection();
                                                      }}});

        // With multi-port on, the port name is forced to "COMB" whatever the settings hold.
        if (settings_.UseMulti) {
            MultiPortStartup = 5;
            settings_.ComPortName = "COMB";
        } else {
            MultiPortStartup = 0;
        }
        MultiPortFormOpen = false;

        n_.CallOutWindow.ApplyPopUpGeometry(PopUpRect{settings_.PopUpScreenLeft, settings_.PopUpScreenTop,
                                                settings_.PopUpScreenWidth, settings_.PopUpScreenHeight});
        n_.CallOutWindow.SetPopupBringToFront1(settings_.PopUpBringToFront);

        // The call-out schedule and trigger strings are read only when the alarm centre is active.
        if (settings_.AlarmCtrActive) {
            n_.CallOutWindow.CreateAlarmctr1();
            n_.CallOut.ReadCallOutSchedule();
            n_.CallOut.ReadTriggerStrings();
            if (settings_.CalloutAlarmListActive)
                n_.CallOutWindow.CreateCalloutAlarmListForm();
        }
        if (settings_.ServerActive)
            n_.ViewingWindow.CreateServer1();
        if (settings_.RepmonActive) {
            n_.AnalysisWindow.CreateOverView1("Report Monitor " + settings_.KestovaName, false);
            n_.Window.SetMenuVisible(MenuItem::ReportMonitor1, true);
        }
        // Menus follow the current flags; FinishStartup applies them again at its end.
        ApplyOptionalWindowMenus();

        SetStatusPanel(2, "");

        // Dates are compared as fixed-width YYYYMMDD strings, so a clock before the threshold
        // stops the start.
        if (TodayYYYYMMDD() < "19990117") {
            ShowTerminalText("Set first Date and Time, then restart program!!!!!!");
            // Waits up to 100 ticks so the text can be read, ending early when StopRequested is
            // set.
            WaitTicks(100, [this] { return StopRequested; });
            StartupFailed(StartOutcome::ClockNotSet);
            return outcome_;
        }
        if (!TablesPresent()) {
            StartupFailed(StartOutcome::TableMissing);
            return outcome_;
        }
        // Tables load only after all three required tables were found readable.
        LoadTablesAndLists();
        FinishStartup();
    } catch (...) {
        RecordException("FormCreate", std::current_exception());
        // Cut short before its timers run, the start would leave a window
        // never shown and a process with nothing to do: it stops as a
        // failed start does, its error on the screen.
        if (!Timer1SecEnabled) {
            StartupFailed(StartOutcome::Failed);
            // Showing the error may fail as well; that failure is swallowed so FormCreate still
            // returns its outcome.
            try {
                ShowTerminalText("Start-up failed: " + ErrorText().Peek());
            } catch (...) {
            }
        }
    }
    return outcome_;
}

bool ViewerCore::VerifyKestovaPath()
{
    bool result = true;
    try {
        // A trailing slash is removed, and a relative folder is made absolute against the current
        // folder.
        std::string rest = DataDir;
        if (!rest.empty() && rest.back() == '/')
            rest.pop_back();
        if (rest.empty() || rest.front() != '/')
            rest = IncludeTrailingSlash(AbsoluteCleanPath(".")) + rest;
        // A failing level shows its own message but does not stop the walk, so several failures
        // each get a message.
        auto fail = [&](const std::string& level) {
            n_.Messages.Show(MsgKind::Error, "Kestova", "Error creating directory! " + level, MsgButtons::Ok);
            result = false;
        };
        int levels = 0;
        // Each slash after the first character ends one ancestor; doubled slashes are skipped. For
        // "/a/b/c", "/a" and "/a/b" are made here and "/a/b/c" below. At most ten levels are
        // walked.
        for (std::size_t i = 1; i < rest.size() && levels < 10; ++i) {
            if (rest[i] != '/' || rest[i - 1] == '/')
                continue;
            ++levels;
            const std::string level = rest.substr(0, i);
            // A failed mkdir is checked again for existence, so a folder made meanwhile by someone
            // else is not an error.
            if (!FolderPathExists(level) && ::mkdir(level.c_str(), 0777) != 0 && !FolderPathExists(level))
                fail(level);
        }
        if (!FolderPathExists(rest) && ::mkdir(rest.c_str(), 0777) != 0 && !FolderPathExists(rest))
            fail(rest);
        // DataDir is left absolute with exactly one trailing slash.
        DataDir = rest + "/";
    } catch (...) {
        RecordExceptionUnspaced("VerifyKestovaPath", std::current_exception());
    }
    return result;
}

bool ViewerCore::FileCopy1(const std::string& source, const std::string& dest)
{
    // Returns false when closing, for a copy onto itself, for a source that is not a regular file,
    // or when the copy fails; only the last case is logged.
    if (ProgramClosing || source == dest)
        return false;
    try {
        if (!IsRegularFile(source))
            return false;
        if (CopyWholeFile(source, dest))
            return true;
        AppendErrorLog(DataDir, "FileCopy1: " + source + " could not be copied to " + dest);
    } catch (...) {
        RecordExceptionUnspaced("FileCopy1", std::current_exception());
    }
    return false;
}

void ViewerCore::CopyMissingFiles()
{
    const auto copyMissing = [this](const std::string& name, bool program) {
        // Program files are looked up with FindProgramFile, other files with case-insensitive
        // lookup.
        const auto source = program ? FindProgramFile(ProgramDir, name) : FindPathNoCase(ProgramDir, name);
        if (!source)
            return;
        // The copy keeps the spelling of the source's name; presence in the data folder is checked
        // with the same lookup as the source.
        const std::string base = source->substr(source->rfind('/') + 1);
        const bool present = program ? FindProgramFile(DataDir, name).has_value() : FindPathNoCase(DataDir, name).has_value();
        if (!present)
            FileCopy1(*source, DataDir + base);
    };
    for (const char* name : {"Kestova.Rrn", "Kestova.Fil", "Kestova.Exc"})
        copyMissing(name, false);
    // The help file is copied every time, replacing the data folder's copy.
    if (const auto help = FindPathNoCase(ProgramDir, "Kestova.Hlp"))
        FileCopy1(*help, DataDir + help->substr(help->rfind('/') + 1));
    for (const char* name : {"Kestovac.Ini", "Kestova.Snd"})
        copyMissing(name, false);
    for (const char* name : {"Plavex.exe", "PlavexG.exe", "Plavex_CH.exe", "Plavextkg.exe", "PlavexQXR.exe"})
        copyMissing(name, true);

    // An existing "n7" folder is reused in whatever case it is spelt; otherwise "n7" is made.
    // mkdir's result is ignored, since an existing folder is fine.
    const std::string n7 = FindPathNoCase(DataDir, "n7").value_or(DataDir + "n7");
    ::mkdir(n7.c_str(), 0777);
    const auto sourceN7 = FindPathNoCase(ProgramDir, "n7");
    if (!sourceN7)
        return;
    // Only ".txt" files in any case are copied, hidden entries are skipped, and files already
    // present in any spelling are kept.
    for (const std::string& name : ListFolder(*sourceN7, EntryKind::Any, HiddenEntries::Skip)) {
        if (name.size() < 4 || Lower(name.substr(name.size() - 4)) != ".txt")
            continue;
        if (!FindPathNoCase(n7, name))
            FileCopy1(*sourceN7 + "/" + name, n7 + "/" + name);
    }
}

std::string ViewerCore::MessageFolder() const
{
    // An empty lock folder from the start-up falls back to InstanceLockFolder.
    return start_.LockFolder.empty() ? InstanceLockFolder() : start_.LockFolder;
}

bool ViewerCore::CheckSingleInstance()
{
    // The lock text joins the data folder's name with the first 20 characters of the title, so two
    // viewers with the same name on the same folder collide.
    const std::string text = DataFolderName + "_" + AppTitle().substr(0, 20);
    // Only a first argument of "/skip" counts here, although FormCreate skips "/skip" in any
    // position.
    const bool skip = !start_.Arguments.empty() && Lower(start_.Arguments.front()) == "/skip";
    // The lock is still taken when it is free, even with "/skip".
    if (instance_.TryAcquire(MessageFolder(), text))
        return true;
    // "/skip" lets this instance run beside the live one, without the lock.
    return skip;
}

// Run on the defaults, the viewer would take reports from another port than
// the operator's, and the file could not hold a change.
bool ViewerCore::SettingsReadable()
{
    // Any non-empty error text counts as unreadable, which ends the start as a failure.
    const std::string error = settingsFile_.SettingsIni.ReadErrorText();
    if (error.empty())
        return true;
    n_.Messages.Show(MsgKind::Error, "Kestova", error, MsgButtons::Ok);
    StartupFailed(StartOutcome::SettingsUnreadable);
    return false;
}

bool ViewerCore::TablesPresent()
{
    const struct {
        const char* name;
        const char* message;
        const char* unreadable;
    } required[] = {
        {"Kestova.rrn", " Kestova.rrn not found !!", " Kestova.rrn cannot be read !!"},
        {"Kestova.Fil", " Kestova.fil not found !!", " Kestova.fil cannot be read !!"},
        {"Kestova.Exc", " Kestova.Exc not found !!", " Kestova.Exc cannot be read !!"},
    };
    for (const auto& table : required) {
        const std::optional<std::string> path = FindPathNoCase(DataDir, table.name);
        // A table read as empty would be saved over with the defaults.
        std::string text;
        // A missing table gives the "not found" text, a nonzero read result gives the "cannot be
        // read" text, and a readable one gives none.
        const char* message = !path ? table.message : ReadWholeFile(*path, text) != 0 ? table.unreadable : nullptr;
        if (message) {
            ShowTerminalText("File " + DataDir + message);
            // Waits like the clock check so the message stays readable.
            WaitTicks(100, [this] { return StopRequested; });
            return false;
        }
    }
    return true;
}

void ViewerCore::LoadTablesAndLists()
{
    tables_.DeleteMonths = ClassificationTables::DefaultDeleteMonths();
    n_.Analysis.ClearKpiTimers();
    // The view state is reset first, so its day-following hook must be set after the reset.
    view_ = ViewState{};
    view_.Nav.FollowMonitorDay = [this](const std::string& day) { n_.AnalysisNotice.SetMonitorDay(day); };
    OutOfDiskSpace = false;

    // The lists and buffers of the report road, and the store on them.
    wiring_ = std::make_unique<ViewerStoreWiring>(StoreWiringParts{DataDir, settings_, *this, n_.CallOutNotice,
                                                                   n_.CallOutWindow, n_.AnalysisNotice, server_,
                                                                   view_, printQueue_});
    // Set before Attach so the store's listeners see the hook.
    wiring_->ExtractServerStatusData = [this](const TThreadStringList& lines) {
        n_.ViewingWindow.ExtractServerStatusData(lines);
    };
    ReportStoreLinks links{DataDir,
                           settings_,
                           tables_,
                           mnemonics_,
                           *this,
                           n_.Sounds,
                           wiring_->Activity(),
                           statusLine_,
                           housekeeping_,
                           port_.Framer().SeqArmed,
                           port_.Framer().SeqNumber,
                           [this] { return import_ && (import_->ImportActive || import_->ImportPause > 0); },
                           [this] { return ProgramClosing; },
                           &n_.Messages,
                           [this] { return storingImport_; }};
    store_ = std::make_unique<ReportStore>(std::move(links));
    // The clean-up is armed by the first report from two o'clock of a new
    // day, which a viewer closed every night never sees. A start on a day
    // with no report stored from two o'clock yet leaves the day open, so its
    // first report from then arms it too; only when an older day is there to
    // clean, so no start waits on a run with nothing to do.
    const std::string today = TodayYYYYMMDD();
    const bool storedToday = StoredTodayFromTwo(ReportIndexFile(DayFolder(DataDir, today), today));
    // LastStoreDay is left empty only when nothing was stored today from two o'clock and an older
    // day folder exists; then the day's first report from two o'clock arms the clean-up. In every
    // other case it is set to today and nothing is armed.
    store_->State().LastStoreDay = !storedToday && StoreHoldsDayBefore(DataDir, today) ? std::string() : today;
    // Listeners attach after LastStoreDay is set, so none sees the temporary state.
    wiring_->Attach(*store_);
    // From here the port's framed reports can reach the store.
    gate_.Store = store_.get();
    n_.Viewing.StartViewEngine(ViewEngineParts{.View = view_,
                                               .DataDir = DataDir,
                                               .Settings = settings_,
                                               .Tables = tables_,
                                               .LockDayStore = [this](bool request) { port_.LockDayStore(request); },
                                               .WriteLine = [this](const std::string& text) { WriteTerminal(text); },
                                               .ProgramClosing = [this] { return ProgramClosing; },
                                               .ProcessEvents = [] { QCoreApplication::processEvents(); },
                                               .EditableTables = &tables_,
                                               .SettingsFile = &settingsFile_,
                                               .Sounds = &n_.Sounds,
                                               .DdeBusy = [this] { return DdeBusy(); },
                                               .BehaviorReloadBusy = [this] { return n_.Analysis.BehaviorReloadBusy(); },
                                               .PrintQueue = &printQueue_});
    import_ = std::make_unique<TReportImport>(DataDir, static_cast<ImportHost&>(*this));
    pacing_ = std::make_unique<ReportImportPacing>(
        *import_,
        [this] { return multiPort_ ? multiPort_->Channel(Channel33).Queue.Count() : 0; },
        [this] {
            if (multiPort_)
                DiscardStrayChannelLines(multiPort_->Channel(Channel33), multiPortLock_);
        });
    port_.SetImportPacing(pacing_.get());
    port_.SetDataDir(DataDir);
    // All framing buffers start empty before the holds are lifted.
    port_.Framer().ReportLines.Clear();
    fileFramer_.FileReportLines.Clear();
    fileFramer_.FileCommLine.clear();
    port_.Framer().CommLine.clear();
    BuffersReady = true;

    tables_.ReadRrnLstFromFile(DataDir);
    view_.Nav.CurrentDay = TodayYYYYMMDD();
    n_.Viewing.ClearCopyQueue();
    tables_.SetSystemDefaults();
    // The settings are read and then written back at once.
    tables_.ReadSettings(DataDir);
    tables_.SaveSettings(DataDir);
    TablesLoaded = true;
    InitColorTable(settings_.Color);
    import_->ImportActive = false;
    // The holds set in FormCreate are lifted only now, with the store, tables and buffers in
    // place.
    port_.Framer().PortStorePending = false;
    fileFramer_.StorePending = false;
    import_->ImportFeedBusy = false;
    n_.Window.ApplyTerminalLook();
}

void ViewerCore::FinishStartup()
{
    const std::vector<std::string> load1 = SplitCommandLine(settings_.Load1);
    // When Load1's program is an existing file, the window starts minimised and waits 30 instead
    // of 3 before fitting to its font.
    if (!load1.empty() && IsRegularFile(load1.front())) {
        SizeToFontTimer = 30;
        n_.Window.HideMinimised();
    } else {
        SizeToFontTimer = 3;
    }

    view_.CopyActive = false;
    Status("On Line");
    statusLine_.StatusChanged = false;
    n_.Window.SetMenuVisible(MenuItem::Print1, false);
    n_.Window.SetMenuEnabled(MenuItem::Print1, false);
    n_.Window.SetMenuVisible(MenuItem::PrintJob1, false);
    n_.Window.SetMenuEnabled(MenuItem::PrintJob1, false);
    n_.Window.SetMenuEnabled(MenuItem::Printer1, false);

    for (std::size_t i = 0; i < StatisticsProgramFiles.size(); ++i) {
        const bool present = FindProgramFile(DataDir, std::string(StatisticsProgramFiles[i])).has_value();
        // Each found program adds its menu item and sets the availability flag at the same index.
        if (present)
            n_.Window.AddStatisticsMenuItem(static_cast<int>(i), kStatisticsCaptions[i]);
        wiring_->Availability.StatisticsProgramFlags[i] = present;
    }
    Cmd7703Active = false;
    Cmd7703List.clear();
    // The command list is active whenever CallOverFlowDir is set; a missing or unreadable list
    // leaves it empty but still active.
    if (!settings_.CallOverFlowDir.empty()) {
        Cmd7703Active = true;
        std::string text;
        // A byte order mark is removed before the text is split into lines.
        if (const auto path = FindPathNoCase(DataDir, "Cmd7703List.txt"); path && ReadWholeFile(*path, text) == 0)
            Cmd7703List = SplitLines(WithoutByteOrderMark(text));
    }
    wiring_->Availability.Cmd7703Active = Cmd7703Active;

    // Programs of the settings start with their own arguments, never
    // through a shell; one that cannot start is ignored.
    if (!settings_.Load1.empty())
        StartCommandLine(settings_.Load1);
    if (!settings_.Load2.empty())
        StartCommandLine(settings_.Load2);

    const AdvarsState& a = Advars();
    // Without colour the terminal uses the fixed pair 0 and 15.
    terminal_.SetColors(settings_.Color ? ColorPair{a.FontFgColor, a.FontBgColor} : ColorPair{0, 15});
    std::string blank;
    // Forty rows of 113 spaces blank the terminal; "\x1b[H" then moves the cursor home.
    for (int i = 0; i < 40; ++i)
        blank += std::string(113, ' ') + "\r\n";
    terminal_.Receive(blank + "\r\n\x1b[H");
    OpenPortFirstTime = 4;
    ShowTerminal();

    ApplyOptionalWindowMenus();
    StartupInitPrinter = true;
    port_.IpAddressIndex = 1;
    if (settings_.AlarmCtrActive)
        n_.CallOutMenu.ResetCallFromButton();

    T_Filter_rec& def = tables_.FilterTable[60];
    // A filter 60 whose 40-character mask is all '0' is replaced by an all-'1' "Default Filter"
    // and saved.
    if (def.Mask == std::string(40, '0')) {
        def.Name = "Default Filter";
        def.Mask = std::string(40, '1');
        tables_.SaveSettings(DataDir);
    }
    // DefaultFilter selects filter 60, otherwise filter 0.
    n_.Viewing.SelectFilter(settings_.DefaultFilter ? 60 : 0, tables_);

    n_.Viewing.LoadIpAddressList();
    // Every exchange and group starts with status true.
    server_.ServerExchStatus.fill(true);
    server_.ServerGroupStatus.fill(true);

    n_.Window.SetCaption("Kestova " + settings_.KestovaName);
    n_.Window.SetApplicationTitle(settings_.KestovaName);
    // Turned on only now; FormCreate's catch relies on this to tell a finished start from one cut
    // short.
    Timer1SecEnabled = true;
    // Lifts the hold on the weekly export set at the start of FormCreate.
    n_.Viewing.AllowWeeklyFlatFile();
    AppendErrorLog(DataDir, "Kestova Program Opened" + ErrorText().Peek());
    n_.Analysis.SetMonitorHidden(true);
}

void ViewerCore::ApplyOptionalWindowMenus()
{
    // Each menu is shown or hidden by its flag, so calling this again after a settings change is
    // harmless.
    n_.Window.SetMenuVisible(MenuItem::CallOut11, settings_.AlarmCtrActive);
    n_.Window.SetMenuVisible(MenuItem::ResetCallout1, settings_.AlarmCtrActive);
    n_.Window.SetMenuVisible(MenuItem::Server11, settings_.ServerActive);
    n_.Window.SetMenuVisible(MenuItem::FlatFile2, settings_.FlatFileFlag);
    n_.Window.SetMenuVisible(MenuItem::PopUp1, settings_.PopUpFlag);
    n_.Window.SetMenuVisible(MenuItem::Behavior1, settings_.BehaviorValues);
}

void ViewerCore::ShowTerminalText(const std::string& text)
{
    ShowTerminal();
    terminal_.WriteLine(text);
}

// ---------------------------------------------------------------------------
// Close

bool ViewerCore::FormCloseQuery(bool askConfirm)
{
    // Returns whether the window may close; each early return below refuses or defers the close.
    bool canClose = false;
    // Read before anything else, since the branches below clear exitLeftView_.
    const bool exitFromView = exitLeftView_;
    try {
        // In view mode a close request only leaves the view.
        if (view_.ViewMode) {
            exitLeftView_ = false;
            n_.ViewingMenu.Esc1Click();
            return false;
        }
        // The close already running finishes it.
        if (closeRunning_)
            return false;
        // The question already open answers this request too; a stop
        // signal does not wait for it.
        if (closeAsking_ && askConfirm)
            return false;
        canClose = true;
        // A close already finished needs no second shutdown.
        if (ProgramClosing)
            return true;
        if (askConfirm && settings_.ConfirmClose) {
            // The flag marks the question as open while the box is up and is cleared when it is
            // answered.
            ScopedFlag asking(closeAsking_);
            canClose = n_.Messages.Show(MsgKind::Warning, "Kestova",
                                        "Do you really want to exit Kestova and loose all next D44 reports!!!",
                                        MsgButtons::YesNo) == MsgResult::Yes;
            if (!canClose) {
                // The report stays on the screen; so does the view with it.
                view_.ViewMode = view_.ViewMode || exitFromView;
                exitLeftView_ = false;
                return false;
            }
            // A stop signal may have closed the viewer while the box was open.
            if (ProgramClosing || closeRunning_)
                return false;
        }
        // Marks the shutdown as running so a nested close request returns at once.
        ScopedFlag running(closeRunning_);
        port_.CloseForExit();
        // The import's waiting report is stored while the store still exists.
        StoreWaitingImport();
        // The multi-port intake stores what its sources sent as it stops, so
        // it stops while the store still takes reports.
        const bool intakeRan = multiPort_ != nullptr;
        // FreeMultiPort runs while the store can still take the intake's reports.
        FreeMultiPort();
        // Only when no intake ran are the queued lines counted as lost.
        if (!intakeRan)
            LogUnstoredMultiPortReports();
        // Geometry is saved only once the main window had been ready.
        if (MainWindowReady) {
            const PopUpRect& pop = n_.CallOut.PopUpGeometry();
            settings_.PopUpScreenLeft = pop.Left;
            settings_.PopUpScreenWidth = pop.Width;
            settings_.PopUpScreenTop = pop.Top;
            settings_.PopUpScreenHeight = pop.Height;
            // The main window's stage writes the section only when that
            // window moved; the pop-up's place and its "Show with each
            // alarm", which nothing else writes, would be lost otherwise.
            settingsFile_.WriteTerminalSection();
            GetWindowRectStage();
        }
        // A bad data folder has no preferences worth writing.
        if (outcome_ != StartOutcome::BadDataFolder)
            settingsFile_.WritePreferences();
        MainWindowReady = false;
        // From here every hook that reads ProgramClosing sees true.
        ProgramClosing = true;

        if (settings_.ServerActive) {
            n_.ViewingWindow.CloseConnections();
            // Gives the connections 20 ticks to close before the server window is freed.
            WaitTicks(20);
            n_.ViewingWindow.FreeServer1();
            settings_.ServerActive = false;
        }
        settings_.UseMulti = false;
        Cmd7703List.clear();
        // Tables are saved only if they were loaded, so defaults never overwrite them.
        if (TablesLoaded)
            tables_.SaveSettings(DataDir);

        std::string lines;
        if (!ErrorText().Empty())
            lines += ErrorText().Take() + "\r\n";
        lines += ErrorLogLine(CurrentClock().Now(), "Kestova Program closed") + "\r\n";
        // With a bad data folder the log could not be written there, so nothing is appended.
        if (outcome_ != StartOutcome::BadDataFolder)
            AppendErrorLogLines(DataDir, lines);
    } catch (...) {
        RecordException("FormCloseQuery", std::current_exception());
    }
    return canClose;
}

// An imported report that waits for a busy store is stored before the
// store goes, as the port's are: the import has counted it as done.
void ViewerCore::StoreWaitingImport()
{
    // Marks the store's work as an import for the time of this call.
    ScopedFlag importing(storingImport_);
    // Tries at most ClosePortTicks times, one tick apart.
    for (int wait = 0; wait < ClosePortTicks; ++wait) {
        fileFramer_.StorePendingReport();
        // The start-up's hold has no lines.
        if (!fileFramer_.StorePending || fileFramer_.FileReportLines.Count() == 0) {
            LogImportDrops(true);
            return;
        }
        // Only a busy store is worth the wait; a report it kept (its write
        // failed) is not written by waiting.
        if (!gate_.StoreBlocked())
            break;
        WaitTicks(1);
    }
    // The store still cannot write it: it goes with the run, told as the
    // port's are.
    fileFramer_.Drops.Count(DropCause::NotStored);
    LogImportDrops(true);
}

void ViewerCore::LogImportDrops(bool now)
{
    // now takes every drop; otherwise only those Due returns.
    const std::string dropped = now ? fileFramer_.Drops.Take() : fileFramer_.Drops.Due();
    if (!dropped.empty())
        AppendErrorLog(DataDir, "Import: " + dropped);
}

// Reports the store could not take when multi-port mode was switched off
// wait for the next intake; none comes now, so they go with the run.
void ViewerCore::LogUnstoredMultiPortReports()
{
    int left = 0;
    for (TThreadStringList* list : {&multiPortQueue_, &multiPortReportLines_}) {
        // Each list stays locked only while its lines are counted.
        const std::span<std::string> lines = list->LockLines();
        left += static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            // A line holding ETX counts as one report.
            return l.find(ctl::ETX) != std::string::npos;
        }));
        list->UnlockList();
    }
    if (left == 0)
        return;
    DropTally drops;
    // Logged as a tally under "MultiPort: ".
    drops.Count(DropCause::NotStored, left);
    AppendErrorLog(DataDir, "MultiPort: " + drops.Take());
}

void ViewerCore::ExitF41Click()
{
    // The view is left before the close is asked for, so FormCloseQuery does not stop at view
    // mode.
    LeaveViewForClose();
    n_.Window.RequestClose();
}

void ViewerCore::LeaveViewForClose()
{
    // A stop signal while Exit's question is open: the view was left already.
    exitLeftView_ = exitLeftView_ || view_.ViewMode;
    view_.ViewMode = false;
}

void ViewerCore::FormDestroy()
{
    try {
        // The call-out line is closed only with an open port and an active alarm centre.
        if (port_.IsOpen() && settings_.AlarmCtrActive)
            n_.CallOut.CloseTapiWithWait();
        n_.Viewing.CloseOutputFiles();
        BuffersReady = false;
        // The store is unhooked from the gate before anything is freed, so no report is stored
        // during teardown.
        gate_.Store = nullptr;
        // On a full disk only messaging and the lock are released; the windows are not freed and
        // nothing more is written.
        if (OutOfDiskSpace) {
            ShowTerminalText("Kestova aborted: Disk full!!!!");
            n_.Sounds.PlaySystemSound(SystemSound::Default);
            WaitTicks(200);
            if (messaging_)
                messaging_->Close();
            instance_.Release();
            return;
        }
        n_.CallOutWindow.FreePopUpForm();
        if (n_.CallOutWindow.Alarmctr1Exists())
            n_.CallOutWindow.FreeAlarmctr1();
        settings_.AlarmCtrActive = false;
        if (settings_.ServerActive && n_.ViewingWindow.Server1Exists()) {
            n_.ViewingWindow.CloseConnections();
            n_.ViewingWindow.FreeServer1();
            settings_.ServerActive = false;
        }
        if (n_.CallOutWindow.CalloutAlarmListFormExists())
            n_.CallOutWindow.FreeCalloutAlarmListForm();
        if (n_.AnalysisWindow.OverView1Exists())
            n_.AnalysisWindow.FreeOverView1();
        if (n_.CallOutWindow.DoublePaging1Exists())
            n_.CallOutWindow.FreeDoublePaging1();
        if (n_.AnalysisWindow.BehaviorFormExists())
            n_.AnalysisWindow.FreeBehaviorForm();
        // The intake is freed after the windows, then messaging closes and the lock is released
        // last.
        FreeMultiPort();
        if (messaging_)
            messaging_->Close();
        instance_.Release();
    } catch (...) {
        RecordException("FormDestroy", std::current_exception());
    }
}

} // namespace kestova
