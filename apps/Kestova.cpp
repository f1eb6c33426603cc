// The viewer. Every argument but "/skip" names the data folder (the last one
// wins); "/skip" as the first argument lets it run beside a viewer that
// already runs on the same data folder. SIGTERM or SIGINT closes it through
// the normal close, without the confirmation box, also while a start-up
// message is open. A start that cannot make its data folder exits with 1.

#include "analysis/AnalysisServices.h"
#include "callout/CallOutSubsystem.h"
#include "callout/NoModemTelephony.h"
#include "callout/widgets/CallOutSetupDlg.h"
#include "callout/widgets/CallOutWindow.h"
#include "viewer/widgets/MainForm.h"
#include "platform/Clock.h"
#include "platform/CommandLine.h"
#include "platform/Paths.h"
#include "platform/sound/CanberraSound.h"
#include "platform/StopSignals.h"
#include "platform/widgets/QtMessageBox.h"
#include "viewing/ViewingSubsystem.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

const char* const Usage =
    "Usage: Kestova [/skip] [DATA-FOLDER]\n"
    "  DATA-FOLDER  folder of the settings, tables and day store, made when missing;\n"
    "               without it the program folder (or ~/Kestova when that is not local)\n"
    "  /skip        run beside a viewer that already runs on the same data folder\n"
    "  --help       show this text\n";

} // namespace

int main(int argc, char** argv)
{
    // Before anything is made, and before a display is needed.
    std::string mistyped;
    const auto verdict = kestova::CheckArguments(std::vector<std::string>(argv + 1, argv + argc), {}, &mistyped);
    if (const int rc = kestova::ReportArguments(verdict, "Kestova", mistyped, Usage, std::cout, std::cerr); rc >= 0)
        return rc;

    QApplication app(argc, argv);
    QApplication::setApplicationName("Kestova");
    QApplication::setQuitOnLastWindowClosed(false);

    std::vector<std::string> args;
    const QStringList qtArgs = QApplication::arguments();
    for (qsizetype i = 1; i < qtArgs.size(); ++i)
        args.push_back(qtArgs[i].toLocal8Bit().toStdString());

    // The call-out reaches the main window's terminal once the window exists.
    kestova::TMainForm* mainForm = nullptr;
    kestova::CallOutWindow callOutWindow(
        [&mainForm](const std::string& text) {
            if (mainForm)
                mainForm->Core().Terminal().WriteLine(text);
        },
        [&mainForm] {
            if (mainForm)
                mainForm->Beep();
        });
    kestova::NoModemTelephony modem;
    kestova::NoCompanions companions;
    kestova::NoCallOutEmail email;
    kestova::NoVoiceMenu voiceMenu;
    kestova::CallOutSubsystem callOut(
        kestova::CallOutDeviceParts{kestova::CurrentClock(), modem, companions, callOutWindow, email, voiceMenu});
    // The channels' lists, SMS test and modem set-up are not linked yet.
    callOut.SetSetupWindow(
        [&mainForm](kestova::CallOutSetup& setup) { return kestova::ExecCallOutSetup(setup, mainForm); }, {});
    kestova::NullAnalysisServices analysis;
    kestova::ViewingSubsystem viewing;
    kestova::CanberraSoundOutput sounds;
    kestova::QtMessageBoxes messages;
    kestova::SetMessageBoxService(&messages);

    kestova::TMainForm form({kestova::ProgramDir(), args, {}}, {viewing, viewing, viewing, callOut, callOut, callOut, callOut, analysis, analysis,
                                  analysis, analysis}, sounds,
                           messages);
    mainForm = &form;
    // A stop signal during the start-up closes its message boxes too.
    if (!kestova::InstallStopSignals(&form, [&form, &messages] {
            messages.CloseAll();
            form.CloseFromSignal();
        })) {
        std::perror("Kestova: cannot install signal handlers");
        return 1;
    }
    const kestova::StartOutcome outcome = form.FormCreate();
    if (outcome == kestova::StartOutcome::SecondInstance) {
        std::fprintf(stderr, "Kestova: another viewer runs on this data folder; start with /skip to run beside it\n");
        return 2;
    }
    if (outcome == kestova::StartOutcome::BadDataFolder) {
        kestova::SetMessageBoxService(nullptr);
        return 1;
    }
    const int rc = app.exec();
    kestova::SetMessageBoxService(nullptr);
    return rc;
}
