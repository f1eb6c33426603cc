#pragma once
// A viewer core on a temporary program folder and data folder, with a manual
// clock and tick waiter, headless message boxes and a window that records
// what it is asked.

#include "analysis/AnalysisServices.h"
#include "callout/CallOutServices.h"
#include "viewer/ViewerCore.h"
#include "platform/Clock.h"
#include "platform/ErrorLog.h"
#include "platform/MessageBox.h"
#include "platform/SoundOutput.h"
#include "platform/TickWait.h"
#include "tests/TestFiles.h"
#include "viewing/ViewingServices.h"
#include "viewing/ViewingSubsystem.h"

#include <QDir>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestova::test {

class RecordingWindow final : public ViewerWindow {
public:
    std::string Caption, Title, ParametersCaption;
    std::map<MenuItem, bool> Visible, Enabled;
    std::map<int, std::string> Panels;
    bool Panel2Marked = false;
    std::vector<std::string> StatisticsItems;
    int Shown = 0, CloseRequests = 0, Quits = 0, Beeps = 0, MultiPortFreed = 0;
    // The window's rectangle as the window manager has it; none: not taken.
    std::optional<WindowRect> Rect;

    void SetCaption(const std::string& text) override { Caption = text; }
    void SetApplicationTitle(const std::string& text) override { Title = text; }
    void SetMenuVisible(MenuItem item, bool visible) override { Visible[item] = visible; }
    void SetMenuEnabled(MenuItem item, bool enabled) override { Enabled[item] = enabled; }
    void SetParametersCaption(const std::string& caption) override { ParametersCaption = caption; }
    void AddStatisticsMenuItem(int, const std::string& caption) override { StatisticsItems.push_back(caption); }
    void SetStatusPanel(int panel, const std::string& text) override { Panels[panel] = text; }
    void SetStatusPanel2Marked(bool marked) override { Panel2Marked = marked; }
    void ShowNormal() override { ++Shown; }
    void Beep() override { ++Beeps; }
    void RequestClose() override { ++CloseRequests; }
    void Quit() override { ++Quits; }
    void FreeMultiPort1() override { ++MultiPortFreed; }
    bool GetWindowRect(WindowRect& rect) const override
    {
        if (Rect)
            rect = *Rect;
        return Rect.has_value();
    }
};

// A viewing subsystem whose preferences dialog runs a test's edit.
class ScriptedViewing final : public ViewingSteps, public ViewingCommands, public ViewingWindows {
public:
    std::function<void()> OnPreferences;
    std::function<bool()> OnCheckPrintQueue;
    std::function<bool()> OnCheckCopyQueue;
    int ServersCreated = 0, ServersFreed = 0, EscClicks = 0;

    void PreferencesDialog() override
    {
        if (OnPreferences)
            OnPreferences();
    }
    bool CheckPrintQueue() override { return OnCheckPrintQueue ? OnCheckPrintQueue() : true; }
    bool CheckCopyQueue() override { return OnCheckCopyQueue ? OnCheckCopyQueue() : true; }
    void CreateServer1() override { ++ServersCreated; }
    void FreeServer1() override { ++ServersFreed; }
    void Esc1Click() override { ++EscClicks; }
};

// Tables that start-up accepts.
inline void WriteShippedTables(const std::string& folder)
{
    WriteBytes(folder + "Kestova.RRN", " 00011 01 00 N\r\n 00168 02 00 N\r\n");
    WriteBytes(folder + "Kestova.Fil", "FILTER01=" + std::string(40, '1') + " : All\r\n");
    WriteBytes(folder + "Kestova.Exc", "EXCH01=NORTH\r\n");
}

class ViewerRig {
public:
    ViewerRig()
    {
        Root = IncludeSlash(tmp.path().toStdString());
        ProgramDir = Root + "program/";
        DataDir = Root + "data/";
        LockDir = Root + "locks/";
        QDir().mkpath(QString::fromStdString(ProgramDir));
        QDir().mkpath(QString::fromStdString(LockDir));
        SetCurrentClock(&Clock);
        SetTickWaiter(&Waiter);
        SetMessageBoxService(&Boxes);
        ErrorText().Take();
    }
    ~ViewerRig()
    {
        Core.reset();
        SetCurrentClock(nullptr);
        SetTickWaiter(nullptr);
        SetMessageBoxService(nullptr);
        ErrorText().Take();
    }

    static std::string IncludeSlash(std::string s) { return s.back() == '/' ? s : s + "/"; }

    ViewerCore& Make(std::vector<std::string> args)
    {
        Core = std::make_unique<ViewerCore>(ViewerStartInfo{ProgramDir, std::move(args), LockDir},
                                            ViewerNeighbours{{*ViewingUsed.Steps, *ViewingUsed.Commands, *ViewingUsed.Windows,
                                                               *CallOutUsed, *CallOutUsed, *CallOutUsed,
                                                               *CallOutUsed, *AnalysisUsed,
                                                               *AnalysisUsed, *AnalysisUsed, *AnalysisUsed},
                                                             Window, Sounds, *BoxesUsed});
        return *Core;
    }
    // A started viewer on DataDir with the shipped tables and the given
    // settings file text in the data folder.
    ViewerCore& Start(const std::string& ini = "")
    {
        WriteShippedTables(ProgramDir);
        QDir().mkpath(QString::fromStdString(DataDir));
        WriteBytes(DataDir + "Kestovac.INI", ini);
        ViewerCore& core = Make({DataDir});
        core.FormCreate();
        return core;
    }

    std::string ErrorLog() const { return ReadBytes(DataDir + "Errorlog.txt"); }
    std::string TerminalText() const
    {
        std::string text;
        for (int r = 0; r < TerminalRows; ++r)
            text += Core->Terminal().RowText(r) + "\n";
        return text;
    }

    QTemporaryDir tmp;
    std::string Root, ProgramDir, DataDir, LockDir;
    ManualClock Clock{QDateTime(QDate(2026, 12, 14), QTime(12, 0))};
    ManualTickWaiter Waiter{Clock};
    HeadlessMessageBoxes Boxes;
    // The message boxes the core is made with; a test may put its own here.
    MessageBoxService* BoxesUsed = &Boxes;
    RecordingWindow Window;
    NullCallOutServices CallOut;
    // The call-out the core is made with; a test may put the real one here.
    NullCallOutServices* CallOutUsed = &CallOut;
    NullAnalysisServices Analysis;
    // The analysis the core is made with; a test may put the real one here.
    NullAnalysisServices* AnalysisUsed = &Analysis;
    ScriptedViewing Viewing;
    // The viewing subsystem the core is made with; a test may put the real
    // one here with UseViewing.
    struct {
        ViewingSteps* Steps;
        ViewingCommands* Commands;
        ViewingWindows* Windows;
    } ViewingUsed{&Viewing, &Viewing, &Viewing};
    template <class V>
    void UseViewing(V& viewing)
    {
        ViewingUsed = {&viewing, &viewing, &viewing};
    }
    NullSoundOutput Sounds;
    std::unique_ptr<ViewerCore> Core;
};

} // namespace kestova::test
