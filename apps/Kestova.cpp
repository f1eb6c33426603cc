// The viewer. Every argument but "/skip" names the data folder (the last one
// wins); "/skip" as the first argument lets it run beside a viewer that
// already runs on the same data folder. SIGTERM or SIGINT closes it through
// the normal close, without the confirmation box.

#include "analysis/AnalysisServices.h"
#include "callout/CallOutServices.h"
#include "viewer/widgets/MainForm.h"
#include "platform/Paths.h"
#include "platform/sound/CanberraSound.h"
#include "platform/StopSignals.h"
#include "platform/widgets/QtMessageBox.h"
#include "viewing/ViewingServices.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Kestova");
    QApplication::setQuitOnLastWindowClosed(false);

    std::vector<std::string> args;
    const QStringList qtArgs = QApplication::arguments();
    for (qsizetype i = 1; i < qtArgs.size(); ++i)
        args.push_back(qtArgs[i].toLocal8Bit().toStdString());

    kestova::NullCallOutServices callOut;
    kestova::NullAnalysisServices analysis;
    kestova::NullViewingServices viewing;
    kestova::CanberraSoundOutput sounds;
    kestova::QtMessageBoxes messages;
    kestova::SetMessageBoxService(&messages);

    kestova::TMainForm form({kestova::ProgramDir(), args, {}}, {viewing, viewing, viewing, callOut, callOut, callOut, callOut, analysis, analysis,
                                  analysis, analysis}, sounds,
                           messages);
    if (form.FormCreate() == kestova::StartOutcome::SecondInstance) {
        std::fprintf(stderr, "Kestova: another viewer runs on this data folder; start with /skip to run beside it\n");
        return 2;
    }
    if (!kestova::InstallStopSignals(&form, [&form] { form.CloseFromSignal(); })) {
        std::perror("Kestova: cannot install signal handlers");
        return 1;
    }
    const int rc = app.exec();
    kestova::SetMessageBoxService(nullptr);
    return rc;
}
