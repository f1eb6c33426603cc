// The viewer. Every argument but "/skip" names the data folder (the last one
// wins); "/skip" as the first argument lets it run beside a viewer that
// already runs on the same data folder. SIGTERM or SIGINT closes it through
// the normal close, without the confirmation box, also while a start-up
// message is open. A start that cannot make its data folder, or its
// single-viewer lock, exits with 1; a start refused for another viewer on
// the folder, an unknown switch or an argument that is not UTF-8, with 2.

#include "analysis/AnalysisSubsystem.h"
#include "analysis/widgets/MonListDlg.h"
#include "analysis/widgets/ReportMonitorForm.h"
#include "apps/BehaviorWiring.h"
#include "apps/CallOutSetupWiring.h"
#include "apps/ReportServerWiring.h"
#include "callout/CallOutSubsystem.h"
#include "callout/LocalCompanionLink.h"
#include "callout/widgets/AlarmWindowLinks.h"
#include "callout/SmtpEmail.h"
#include "callout/SpokenMenu.h"
#include "callout/V253Modem.h"
#include "callout/widgets/CallOutSetupDlg.h"
#include "callout/widgets/CallOutWindow.h"
#include "callout/widgets/ModemConfigDialog.h"
#include "viewer/widgets/MainForm.h"
#include "platform/Clock.h"
#include "platform/CommandLine.h"
#include "platform/Paths.h"
#include "platform/sound/CanberraSound.h"
#include "platform/StopSignals.h"
#include "platform/widgets/QtMessageBox.h"
#include "viewing/ViewingSubsystem.h"
#include "viewing/widgets/OperatorDialogWindows.h"
#include "viewing/widgets/CopyWindows.h"
#include "viewing/widgets/PrintWindows.h"

#include <QApplication>
#include <QByteArrayView>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

const char* const Usage =
    "Usage: Kestova [/skip] [DATA-FOLDER...]\n"
    "  DATA-FOLDER  folder of the settings, tables and day store, made when missing; the last one\n"
    "               given wins. Without it the program folder, or ~/Kestova when no argument is\n"
    "               given and the program folder is on a network file system or not writable\n"
    "  /skip        run beside a viewer that already runs on the same data folder\n"
    "  --help       show this text\n";

} // namespace

int main(int argc, char** argv)
{
    // An output whose reader has gone (a pipeline or log reader that ended)
    // must fail the write, not end the viewer; programs it starts get the
    // default back.
    std::signal(SIGPIPE, SIG_IGN);
    // Before anything is made, and before a display is needed.
    std::string mistyped;
    const auto verdict = kestova::CheckArguments(std::vector<std::string>(argv + 1, argv + argc), {}, &mistyped);
    if (const int rc = kestova::ReportArguments(verdict, "Kestova", mistyped, Usage, std::cout, std::cerr); rc >= 0)
        return rc;

    // File names reach the files as UTF-8: a folder named in another
    // encoding would turn into a folder of another name.
    for (int i = 1; i < argc; ++i) {
        if (!QByteArrayView(argv[i]).isValidUtf8()) {
            std::fprintf(stderr, "Kestova: the folder name %s is not UTF-8; give the folder a UTF-8 name\n", argv[i]);
            return 2;
        }
    }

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
    const auto dataDir = [&mainForm] { return mainForm ? mainForm->Core().DataDir : std::string(); };
    kestova::V253Modem modem(kestova::CurrentClock(), dataDir);
    modem.SetConfigDialog([](std::vector<uint8_t>& block) { return kestova::EditModemBlock(block); });
    // The companion programs answer on the local message layer, to the
    // caption the viewer listens under once it has started.
    kestova::LocalCompanionLink companions(kestova::LocalMessages(), [&mainForm] {
        const kestova::ViewerMessaging* m = mainForm ? mainForm->Core().Messaging() : nullptr;
        return m ? m->Caption() : std::string();
    });
    kestova::SmtpEmail email(kestova::CurrentClock());
    kestova::SpokenMenu voiceMenu([&mainForm](uint8_t exchange) {
        return mainForm ? mainForm->Core().Tables().ExchangeNames[exchange] : std::string();
    });
    kestova::CallOutSubsystem callOut(
        kestova::CallOutDeviceParts{kestova::CurrentClock(), modem, companions, callOutWindow, email, voiceMenu});
    callOut.SetWindowLinks(kestova::AlarmWindowLinks());
    // The settings dialog reaches the channels through these.
    callOut.SetSetupWindow(
        [&mainForm](kestova::CallOutSetup& dialog) { return kestova::ExecCallOutSetup(dialog, mainForm); },
        kestova::CallOutChannelLinks(callOut, dataDir));
    kestova::AnalysisSubsystem analysis;
    analysis.SetMonitorWidgets({kestova::MakeReportMonitorForm,
                                [](const std::string& dataDir, std::function<void()> listChanged) {
                                    return kestova::RunMonitorTriggerEditor(dataDir, std::move(listChanged));
                                }});
    kestova::ViewingSubsystem viewing;
    kestova::QtPrintCanvas printCanvas;
    {
        auto print = kestova::MakePrintWindowLinks([&mainForm]() -> QWidget* { return mainForm; }, printCanvas);
        print.Print.File.Status = [&mainForm](const std::string& text) {
            if (mainForm)
                mainForm->Core().Status(text);
        };
        print.Print.ProgramClosing = [&mainForm] { return mainForm && mainForm->Core().ProgramClosing; };
        print.Print.ProcessEvents = [] { QCoreApplication::processEvents(); };
        viewing.SetPrintLinks(std::move(print));
    }
    kestova::CanberraSoundOutput sounds;
    kestova::QtMessageBoxes messages;
    kestova::SetMessageBoxService(&messages);

    kestova::TMainForm form({kestova::ProgramDir(), args, {}}, {viewing, viewing, viewing, callOut, callOut, callOut, callOut, analysis, analysis,
                                  analysis, analysis}, sounds,
                           messages);
    mainForm = &form;
    viewing.SetDialogLinks(kestova::MakeOperatorDialogLinks(&form));
    kestova::ReportServerWiring serverWiring(form.Core(), viewing, analysis);
    kestova::WireBehavior(analysis, form, viewing, callOut);
    // The copy windows over the main window; the copy part exists once the
    // start-up made it, before any of its windows can be asked for.
    kestova::CopyWindowLinks copyWindows = kestova::MakeCopyWindowLinks(
        &form, [&viewing]() -> kestova::CopyServices& { return *viewing.Copy(); },
        [&form](bool enabled) { form.SetMenuEnabled(kestova::MenuItem::CopyFunction1, enabled); });
    copyWindows.Copy.Status = [&form](const std::string& text) { form.Core().Status(text); };
    viewing.SetCopyWindowLinks(std::move(copyWindows));
    form.AttachViewing(viewing);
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
    if (outcome == kestova::StartOutcome::LockFailed) {
        const kestova::InstanceLock& lock = form.Core().Instance();
        std::fprintf(stderr, "Kestova: cannot make the single-viewer lock %s: %s\n", lock.Path().c_str(),
                     std::strerror(lock.LastError()));
        kestova::SetMessageBoxService(nullptr);
        return 1;
    }
    // Both told the operator in a box and left no window.
    if (outcome == kestova::StartOutcome::BadDataFolder || outcome == kestova::StartOutcome::SettingsUnreadable) {
        kestova::SetMessageBoxService(nullptr);
        return 1;
    }
    const int rc = app.exec();
    kestova::SetMessageBoxService(nullptr);
    return rc;
}
